#include "controls/ManagerInput.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Camera.h"
#include "engine/core/Input.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics2D.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/UI.h"
#include "fighters/Limb.h"
#include "flow/ManagerGameplay.h"
#include "flow/ManagerScene.h"
#include "rules/Names.h"

using namespace vm;

namespace {

void Show(const ObjRef& ref, bool on) {
    if (GameObject* o = ref.get(); o && o->activeSelf() != on) o->SetActive(on);
}

Vec2 OnScreen(Vec2 p) {
    // A pointer outside the window (or a script's odd numbers) is read at the nearest edge.
    const float w = static_cast<float>(std::max(Screen::width(), 1) - 1);
    const float h = static_cast<float>(std::max(Screen::height(), 1) - 1);
    if (!std::isfinite(p.x)) p.x = 0;
    if (!std::isfinite(p.y)) p.y = 0;
    return {std::clamp(p.x, 0.0f, w), std::clamp(p.y, 0.0f, h)};
}

void DamageUnderPointer() {
    const int mask = Layers::Mask({Names::Layer::Limb});
    Collider* hit = Physics2D::OverlapPoint(ManagerInput::worldPoint, mask);
    if (!hit) return;
    GameObject* o = hit->gameObject();
    Limb* limb = o ? o->GetComponentInParent<Limb>() : nullptr;
    if (limb) limb->Damage(ManagerInput::worldPoint, 1, true, false);
}

} // namespace

void ManagerInput::Awake() {
    instance = this;
    Clear();
    if (!system_) system_ = Engine::Get().AddSystem(Phase::BeforeUpdate, [](float) { Sample(); });
}

void ManagerInput::OnDestroy() {
    if (system_) Engine::Get().RemoveSystem(system_);
    system_ = 0;
    if (instance == this) instance = nullptr;
}

void ManagerInput::Clear() {
    screenPoint = worldPoint = {0, 0};
    hasTap = hasHold = hasRelease = pressOverUI = false;
}

void ManagerInput::Sample() {
    screenPoint = OnScreen(Input::mousePosition());
    Camera* cam = ManagerScene::sceneCamera.get();
    if (!cam) cam = Camera::main();
    worldPoint = cam ? cam->ScreenToWorldPoint(screenPoint) : screenPoint;
    hasTap = Input::GetMouseButtonDown(0);
    hasHold = Input::GetMouseButton(0);
    hasRelease = Input::GetMouseButtonUp(0);
    if (hasTap) pressOverUI = EventSystem::current() && UI::Raycast(screenPoint) != nullptr;
    if (Log::IsDevelopmentBuild() && Input::GetMouseButtonDown(1)) DamageUnderPointer();
}

void ManagerInput::EnableJoystick() {
    const ManagerGameplay* g = ManagerGameplay::instance;
    const bool tutorial = g && g->isTutorial;
    const int mode = g ? g->gameMode : 3;
    Show(joystick, tutorial || mode != 2);
}

void ManagerInput::DisableJoystick() { Show(joystick, false); }

bool ManagerInput::isJoystickTouched() const {
    const GameObject* o = joystick.get();
    if (!o || !o->activeInHierarchy() || o->children().empty()) return false;
    return o->children().front()->activeSelf();
}
