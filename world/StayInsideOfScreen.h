#pragma once
// The joystick's aim marker: it sits on the player's gem until the pointer is held, then moves
// with the on-screen joystick and never leaves the screen. The single game has one; a duel one a
// side, each following its side's fighter and pointer.
#include "engine/core/Camera.h"
#include "engine/core/Engine.h"
#include "engine/ui/Joystick.h"

class StayInsideOfScreen : public vm::Component {
    VM_COMPONENT(StayInsideOfScreen)
public:
    float movementSpeed = 1; // world units per second at full deflection
    vm::Ref<vm::Joystick> simpleJoystick;
    int side = -1; // -1 the single game's marker; 0 or 1 a duel side's

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("movementSpeed", movementSpeed);
        v.Visit("simpleJoystick", simpleJoystick);
        v.Visit("side", side);
    }
    void Update() override;

    // Moves `position` by the joystick over dt and keeps it inside the camera's view (z 0 after a
    // correction). The frame's rule without the fighter checks; tests use it directly.
    static vm::Vec3 Step(vm::Vec3 position, vm::Vec2 axes, float speed, float dt, const vm::Camera& camera);

private:
    vm::Camera* SceneCamera();
    vm::Ref<vm::Camera> camera_;
};
