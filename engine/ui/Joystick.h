#pragma once
// The on-screen joystick. Touching its area shows its first child (the background, which jumps
// under the finger when `floating`) with a knob (the background's first child) that follows the
// finger within the background's radius. Horizontal and Vertical read -1..1 while touched and 0
// otherwise. The joystick's object needs a raycast target (an Image, clear if it should not show)
// to receive touches.
#include <string>

#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"

namespace vm {

class Joystick : public Component, public PointerHandler {
    VM_COMPONENT(Joystick)
public:
    enum class AxisOptions { Both, Horizontal, Vertical };
    float handleRange = 1; // knob travel as a fraction of the background's radius
    float deadZone = 0;    // inputs shorter than this read 0
    AxisOptions axisOptions = AxisOptions::Both;
    bool floating = true;
    Ref<RectTransform> background; // the first child when not set
    Ref<RectTransform> handle;     // the background's first child when not set
    ObjRef dragPoint;              // optional: a world object kept under the finger (main camera)

    Joystick() = default;
    Joystick(const Joystick& o)
        : Component(o), PointerHandler(), handleRange(o.handleRange), deadZone(o.deadZone),
          axisOptions(o.axisOptions), floating(o.floating), background(o.background), handle(o.handle),
          dragPoint(o.dragPoint) {}
    void Fields(FieldVisitor& v) override {
        v.Visit("handleRange", handleRange);
        v.Visit("deadZone", deadZone);
        v.Visit("axisOptions", axisOptions);
        v.Visit("floating", floating);
        v.Visit("background", background);
        v.Visit("handle", handle);
        v.Visit("dragPoint", dragPoint);
    }
    void Awake() override;
    void OnDisable() override { Release(); }

    float Horizontal() const { return input_.x; }
    float Vertical() const { return input_.y; }
    Vec2 Direction() const { return input_; }
    // "Horizontal" or "Vertical"; 0 (and a log line) for anything else.
    float Axis(const std::string& name) const;
    bool isTouched() const { return touched_; }
    // The touch going on, kept with a recorded round.
    void SetTouch(bool touched, Vec2 input) {
        touched_ = touched;
        input_ = input;
    }

    bool HandlesPress() const override { return true; }
    void OnPointerDown(const PointerEvent& e) override;
    void OnPointerHeld(const PointerEvent& e) override { Follow(e.position); }
    void OnPointerUp(const PointerEvent&) override { Release(); }

private:
    void Follow(Vec2 px);
    void Release();
    Vec2 input_{0, 0};
    bool touched_ = false;
};

} // namespace vm
