#pragma once
// Tints a picture with the player's colour; inside the opponent, with the opponent's gem tint.
#include "engine/core/Engine.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Graphic.h"

class AI;

class ColorLogoGem : public vm::Component {
    VM_COMPONENT(ColorLogoGem)
public:
    vm::Color dataColor = vm::Color::Clear(); // the last colour applied
    vm::Ref<vm::Image> image;
    vm::Ref<vm::SpriteRenderer> spriteRenderer;
    vm::Ref<AI> ai;
    vm::Ref<vm::SpriteRenderer> aiGemSpriteRenderer;

    void Fields(vm::FieldVisitor& v) override;
    void Start() override;
    void LateUpdate() override;
};
