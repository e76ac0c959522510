#pragma once
// The joystick's aim marker: it sits on the player's gem until the pointer is held, then moves
// with the on-screen joystick and never leaves the screen.
#include "engine/core/Camera.h"
#include "engine/core/Engine.h"
#include "engine/ui/Joystick.h"

class StayInsideOfScreen : public vm::Component {
    VM_COMPONENT(StayInsideOfScreen)
public:
    float movementSpeed = 1; // world units per second at full deflection
    vm::Ref<vm::Joystick> simpleJoystick;

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("movementSpeed", movementSpeed);
        v.Visit("simpleJoystick", simpleJoystick);
    }
    void Update() override;

    // Moves `position` by the joystick over dt and keeps it inside the camera's view (z 0 after a
    // correction). The frame's rule without the fighter checks; tests use it directly.
    static vm::Vec3 Step(vm::Vec3 position, vm::Vec2 axes, float speed, float dt, const vm::Camera& camera);

private:
    vm::Camera* SceneCamera();
    vm::Ref<vm::Camera> camera_;
};
