#pragma once
// The price-or-owned label of one entry of the customization lists. The customization screen adds
// it to an entry and sets the entry's list and position; the label is the entry's second text.
#include <string>

#include "engine/core/Engine.h"
#include "engine/ui/Graphic.h"

class ShopItem : public vm::Component {
    VM_COMPONENT(ShopItem)
public:
    // The catalogue list an entry belongs to. Gems and materials have no label.
    enum class Type { items, skins, arenas, destructibles, poses, gems, materials };

    int id = 0; // position in its list
    Type type = Type::items;
    vm::Ref<vm::UIText> text;

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("id", id);
        v.Visit("text", text);
    }
    void Awake() override;
    void LateUpdate() override;

    // What the label reads for a price and an owned state in a language.
    static std::string Label(int price, bool owned, const std::string& language);
};
