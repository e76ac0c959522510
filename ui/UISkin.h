#pragma once
// The skin's state pictures: a control's plate shows its own picture while pressed or disabled
// (the colour tint alone reads poorly on the flat skin).
#include <string>

#include "engine/core/Engine.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Widgets.h"

class SpriteSwap : public vm::Component {
    VM_COMPONENT(SpriteSwap)
public:
    vm::Ref<vm::Image> image;
    std::string normal, pressed, disabled;

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("image", image);
        v.Visit("normal", normal);
        v.Visit("pressed", pressed);
        v.Visit("disabled", disabled);
    }
    void LateUpdate() override {
        vm::Image* img = image.get();
        if (!img) return;
        const vm::Selectable* s = Control();
        const std::string* want = &normal;
        if (s) {
            if (!s->IsInteractable() && !disabled.empty()) want = &disabled;
            else if (s->isPressed() && !pressed.empty()) want = &pressed;
        }
        if (img->sprite != *want) img->sprite = *want;
    }

private:
    const vm::Selectable* Control() const {
        for (auto& c : gameObject()->components())
            if (auto* s = dynamic_cast<const vm::Selectable*>(c.get())) return s;
        return nullptr;
    }
};
