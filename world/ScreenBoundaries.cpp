/*
 * Pins the three screen-edge walls to the view each frame and feeds the bounciness setting into
 * the material of the side walls. Awake makes the newest object the current one and fills the
 * static collider handles; the settings handler holds no object and finds the walls through
 * `instance`. That is why the handler can stay registered across scene loads, and why OnDestroy
 * must leave the statics alone once another object has taken over.
 */
#include "world/ScreenBoundaries.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/physics/Rigidbody2D.h"
#include "flow/ManagerScene.h"
#include "rules/ManagerSettings.h"

using namespace vm;

namespace {
constexpr int kCustomizationArena = 3;

Collider* ColliderOf(const ObjRef& wall) {
    GameObject* o = wall.get();
    return o ? o->GetComponentInChildren<Collider>(true) : nullptr;
}
} // namespace

// The reference is to a function static, so its address is the same on every call;
// RegisterWithSettings relies on that for its key.
const std::shared_ptr<PhysicsMaterial2D>& ScreenBoundaries::WallsMaterial() {
    static const std::shared_ptr<PhysicsMaterial2D> material = PhysicsMaterial2D::Create(0.4f, 2.0f, "Boundaries");
    return material;
}

void ScreenBoundaries::RegisterWithSettings() {
    // One handler for the whole run, keyed by the shared material: the current bounds answer.
    const void* key = &WallsMaterial();
    // Every Awake comes through here, so the earlier entry goes first; otherwise each arena would
    // add one more handler, and each would switch the walls off and on again.
    ManagerSettings::OnBoundariesBounciness.Remove(key);
    ManagerSettings::OnBoundariesBounciness.Add(key, [](float bounciness) { ApplyBounciness(bounciness); });
}

void ScreenBoundaries::ApplyBounciness(float bounciness) {
    ScreenBoundaries* b = instance;
    if (!b) return;
    for (bool left : {true, false}) {
        GameObject* wall = (left ? b->leftBoundary : b->rightBoundary).get();
        if (!wall) continue;
        // Off and on again, then a sleep and a wake, so the physics takes up the material at once.
        wall->SetActive(false);
        if (Collider* c = wall->GetComponentInChildren<Collider>(true)) {
            // Only a missing material is filled in. A wall with a material of its own keeps it,
            // and that one takes the bounciness.
            if (!c->sharedMaterial()) c->SetSharedMaterial(WallsMaterial());
            c->sharedMaterial()->bounciness = bounciness;
        } else {
            Log::Warn("Screen wall '%s' has no collider for its bounciness", wall->name.c_str());
        }
        wall->SetActive(true);
        Collider* c = wall->GetComponentInChildren<Collider>(true);
        if (Rigidbody2D* body = c ? c->attachedRigidbody() : nullptr) {
            body->Sleep();
            body->WakeUp();
        }
    }
}

void ScreenBoundaries::Awake() {
    instance = this;
    topCollider = ColliderOf(topBoundary);
    leftCollider = ColliderOf(leftBoundary);
    rightCollider = ColliderOf(rightBoundary);
    // The walls of every arena take the saved bounciness, not only those present when the
    // settings started.
    WallsMaterial()->bounciness = ManagerSettings::boundariesBounciness();
    for (Collider* c : {leftCollider.get(), rightCollider.get()})
        if (c) c->SetSharedMaterial(WallsMaterial());
    RegisterWithSettings();
}

void ScreenBoundaries::OnDestroy() {
    // The next arena's bounds may wake before these are destroyed. The statics then already belong
    // to the newer object, and clearing them would cut its walls off.
    if (instance != this) return;
    instance = nullptr;
    topCollider.reset();
    leftCollider.reset();
    rightCollider.reset();
}

Camera* ScreenBoundaries::SceneCamera() {
    if (Camera* c = ManagerScene::sceneCamera.get()) return c;
    // The fallback camera is looked up only while the handle is empty, so a lost camera is
    // replaced on the next call.
    if (!camera_) camera_ = Camera::main();
    return camera_.get();
}

Vec2 ScreenBoundaries::ConvertToWorld(float x, float y) {
    Camera* cam = SceneCamera();
    if (!cam) return {x, y};
    return cam->ScreenToWorldPoint({x, y});
}

void ScreenBoundaries::LateUpdate() {
    const int w = Screen::width(), h = Screen::height();
    // Pixels count from the bottom left, so the top edge is the full height. With a 1920x1080
    // screen, topOffset 40 and sidesOffset 20, the walls go to (960, 1040), (20, 540) and (1900,
    // 540).
    const float top = enableOffset ? static_cast<float>(h) - topOffset : static_cast<float>(h);
    const float left = enableOffset ? sidesOffset : 0.0f;
    const float right = enableOffset ? static_cast<float>(w) - sidesOffset : static_cast<float>(w);
    const float midX = static_cast<float>(w / 2), midY = static_cast<float>(h / 2);
    if (GameObject* o = topBoundary.get()) o->transform.SetPosition(ConvertToWorld(midX, top));
    if (GameObject* o = leftBoundary.get()) o->transform.SetPosition(ConvertToWorld(left, midY));
    if (GameObject* o = rightBoundary.get()) o->transform.SetPosition(ConvertToWorld(right, midY));
    if (Collider* floor = surfaceCollider.get()) {
        // Without a scene manager the floor stays solid.
        const bool on = !(ManagerScene::instance && ManagerScene::instance->currentSceneIndex == kCustomizationArena);
        if (floor->enabled() != on) floor->SetEnabled(on);
    }
}
