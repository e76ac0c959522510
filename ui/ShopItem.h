#pragma once
// The record on each entry of the customization lists: which catalogue position the entry shows
// and of which list. `text` is the entry's second text (under its name), for a price or owned label.
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/ui/Graphic.h"

class ShopItem : public vm::Component {
    VM_COMPONENT(ShopItem)
public:
    // The record kind of the entry's list; the gem and material lists leave it unset.
    enum class Type { None, Items, Skins, Arenas, Destructibles, Poses };

    int id = 0;
    Type type = Type::None;
    vm::Ref<vm::UIText> text;

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("id", id);
        v.Visit("text", text);
    }
    void Awake() override {
        std::vector<vm::UIText*> texts;
        gameObject()->GetComponentsInChildren(texts, true);
        if (texts.size() > 1) text = texts[1];
    }
};
