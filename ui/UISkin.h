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
    // The object's first control. Components only join at the end of the list, so one found
    // stays the first while it lives; a copy's memo names the original's, hence the owner test.
    const vm::Selectable* Control() const {
        if (const vm::Selectable* s = control_.get(); s && s->gameObject() == gameObject()) return s;
        control_ = nullptr;
        for (auto& c : gameObject()->components())
            if (auto* s = dynamic_cast<vm::Selectable*>(c.get())) {
                control_ = s;
                return s;
            }
        return nullptr;
    }

    mutable vm::Ref<vm::Selectable> control_;
};
