#pragma once
// The screen-edge walls (top, left, right) and the arena floor. The walls follow the camera's
// view after every frame; the side walls share one physics material whose bounciness is the
// player's "Boundaries Bounce" setting.
#include <memory>

#include "engine/core/Camera.h"
#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"

class ScreenBoundaries : public vm::Component {
    VM_COMPONENT(ScreenBoundaries)
public:
    static inline ScreenBoundaries* instance = nullptr;
    static inline vm::Ref<vm::Collider> topCollider;
    static inline vm::Ref<vm::Collider> leftCollider;
    static inline vm::Ref<vm::Collider> rightCollider;

    bool enableOffset = false;
    vm::Ref<vm::Collider> surfaceCollider;
    vm::ObjRef topBoundary, leftBoundary, rightBoundary;
    float topOffset = 0;   // pixels
    float sidesOffset = 0; // pixels

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("enableOffset", enableOffset);
        v.Visit("surfaceCollider", surfaceCollider);
        v.Visit("topBoundary", topBoundary);
        v.Visit("leftBoundary", leftBoundary);
        v.Visit("rightBoundary", rightBoundary);
        v.Visit("topOffset", topOffset);
        v.Visit("sidesOffset", sidesOffset);
    }
    void Awake() override;
    void LateUpdate() override;
    void OnDestroy() override;

    // The world point of a screen point in pixels, through the scene camera.
    vm::Vec2 ConvertToWorld(float x, float y);

    // The material the two side walls share across every arena. Its bounciness outlives scene
    // loads, as the settings expect.
    static const std::shared_ptr<vm::PhysicsMaterial2D>& WallsMaterial();
    // Lets the settings reach the side walls (ManagerSettings::ApplyBoundariesBounciness).
    static void RegisterWithSettings();
    // The walls of the current bounds take a bounciness (left, then right).
    static void ApplyBounciness(float bounciness);

private:
    vm::Camera* SceneCamera();
    vm::Ref<vm::Camera> camera_; // when there is no scene manager to name the scene camera
};
