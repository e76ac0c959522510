#pragma once
// Gives its object a random colour within bounds when it wakes: the sprite and the start colour
// of the first two particle effects in its hierarchy take it (a chip burst and its dust).
#include "engine/core/Engine.h"

class RandomColor : public vm::Component {
    VM_COMPONENT(RandomColor)
public:
    float hueMin = 0, hueMax = 1;
    float satMin = 0, satMax = 1;
    float valMin = 0, valMax = 1;
    float alpMin = 1, alpMax = 1;

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("hueMin", hueMin);
        v.Visit("hueMax", hueMax);
        v.Visit("satMin", satMin);
        v.Visit("satMax", satMax);
        v.Visit("valMin", valMin);
        v.Visit("valMax", valMax);
        v.Visit("alpMin", alpMin);
        v.Visit("alpMax", alpMax);
    }
    void Awake() override;

    // A colour drawn within the bounds: hue, saturation, value, then alpha.
    vm::Color Draw() const;
};
