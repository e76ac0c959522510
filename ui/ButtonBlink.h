#pragma once
// Flashes a button's picture grey when it is pressed, then brings back its own tint.
#include "engine/core/Engine.h"
#include "engine/ui/Graphic.h"

class ButtonBlink : public vm::Component {
    VM_COMPONENT(ButtonBlink)
public:
    vm::Ref<vm::Image> image;                 // found when it starts
    vm::Color originalColor = vm::Color::White(); // taken when it starts
    float speed = 5;                          // flash decay per second
    float lerp = 1;                           // 0 = grey, 1 = own tint

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("image", image);
        v.Visit("originalColor", originalColor);
        v.Visit("speed", speed);
        v.Visit("lerp", lerp);
    }
    void Start() override;
    void Update() override;
    void StartLerp() { lerp = 0; }

private:
    bool bound_ = false;
};
