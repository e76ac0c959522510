#pragma once
// A colour picker: a saturation/value square with a hue bar at its right. The colour reads and
// sets as RGB; inside it keeps hue, saturation and value, so a grey keeps the hue it had.
#include <functional>
#include <vector>

#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"

namespace vm {

struct HSV {
    float h = 0, s = 0, v = 0; // each 0..1
};
HSV RGBToHSV(Color c);
Color HSVToRGB(HSV hsv, float alpha = 1);

class ColorPicker : public Graphic, public PointerHandler {
    VM_COMPONENT(ColorPicker)
public:
    float hueBarWidth = 60; // canvas units
    float gap = 16;
    std::vector<std::function<void(Color)>> onValueChanged;

    ColorPicker() = default;
    ColorPicker(const ColorPicker& o)
        : Graphic(o), PointerHandler(), hueBarWidth(o.hueBarWidth), gap(o.gap), onValueChanged(o.onValueChanged),
          hsv_(o.hsv_), alpha_(o.alpha_) {}
    void Fields(FieldVisitor& v) override {
        GraphicFields(v);
        v.Visit("hueBarWidth", hueBarWidth);
        v.Visit("gap", gap);
        v.Visit("hue", hsv_.h);
        v.Visit("saturation", hsv_.s);
        v.Visit("value", hsv_.v);
        v.Visit("alpha", alpha_);
    }

    Color currentColor() const { return HSVToRGB(hsv_, alpha_); }
    void SetColor(Color c); // handlers run when it changes
    HSV hsv() const { return hsv_; }
    void SetHSV(float h, float s, float v);
    void AddListener(std::function<void(Color)> fn) { onValueChanged.push_back(std::move(fn)); }

    // The two areas in the picker's own space.
    Rect SquareRect() const;
    Rect HueRect() const;

    void Draw(const UiDrawState& s) override;
    bool HandlesPress() const override { return true; }
    void OnPointerDown(const PointerEvent& e) override;
    void OnPointerHeld(const PointerEvent& e) override;
    void OnPointerUp(const PointerEvent&) override { grabbing_ = Grab::None; }

private:
    enum class Grab { None, Square, Hue };
    void Pick(Vec2 px);
    void Changed(HSV before);
    HSV hsv_{0, 1, 1};
    float alpha_ = 1;
    Grab grabbing_ = Grab::None;
};

} // namespace vm
