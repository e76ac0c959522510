#pragma once
// The pointer as the game reads it: sampled once a frame, before any controller's update, into
// static values (screen and world position, tap, hold, release). Also shows and hides the
// on-screen joystick, and in a development build the secondary button hurts the body part under
// the pointer.
#include "engine/core/Engine.h"

class ManagerInput : public vm::Component {
    VM_COMPONENT(ManagerInput)
public:
    static inline ManagerInput* instance = nullptr;
    static inline vm::Vec2 screenPoint{0, 0}; // pixels, inside the screen
    static inline vm::Vec2 worldPoint{0, 0};  // through the scene camera, depth 0
    static inline bool hasTap = false;        // went down this frame
    static inline bool hasHold = false;       // is down this frame
    static inline bool hasRelease = false;    // went up this frame
    // The press began over a UI element. Decided when the pointer goes down, before any update of
    // that frame can hide the control under it, and kept until the next press: a click on a
    // control is a click on the control, even when the control closes itself in the same frame.
    static inline bool pressOverUI = false;

    vm::ObjRef joystick;     // the on-screen joystick; its first child is active while touched
    vm::ObjRef joystickDrag; // its world position is the drag point while the joystick is used

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("joystick", joystick);
        v.Visit("joystickDrag", joystickDrag);
    }
    void Awake() override;
    void OnDestroy() override;

    // One frame's sample; the engine runs it before the frame's updates.
    static void Sample();
    // Clears the values (a new game, a test).
    static void Clear();

    // Shows the joystick in the tutorial and unless the game is weapons only; hides it otherwise.
    void EnableJoystick();
    void DisableJoystick();
    bool isJoystickTouched() const; // its first child is active

private:
    int system_ = 0;
};
