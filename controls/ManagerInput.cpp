#include "controls/ManagerInput.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Camera.h"
#include "engine/core/Input.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics2D.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/UI.h"
#include "engine/ui/Widgets.h"
#include "fighters/Arm.h"
#include "fighters/Character.h"
#include "fighters/Limb.h"
#include "progression/MatchMode.h"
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
    // A width of 1080 allows 0 to 1079. The inner max keeps the limit at 0 for an empty window,
    // since clamp needs its high end not below its low end.
    const float h = static_cast<float>(std::max(Screen::height(), 1) - 1);
    // Clamp cannot repair a NaN, so it is replaced first. Infinity also becomes 0, not the far
    // edge.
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

// The button under a screen point, when it can be pressed.
Button* ButtonAt(Vec2 p) {
    for (GameObject* o = UI::Raycast(p); o; o = o->parent())
        if (Button* b = o->GetComponent<Button>()) return b->IsInteractable() ? b : nullptr;
    return nullptr;
}

int HalfOf(Vec2 p) { return p.x < static_cast<float>(Screen::width()) * 0.5f ? 0 : 1; }

constexpr float kStickAtRest = 0.35f; // a stick pushed less than this is at rest

} // namespace

int ManagerInput::ClickingSide() {
    if (clickSide_ >= 0) return clickSide_;
    return MatchMode::duel ? pointerSide_ : 0;
}

void ManagerInput::SampleDuel(Camera* cam) {
    for (Side& s : sides) {
        s.hasTap = s.hasRelease = false;
        s.jump = s.punch = s.kick = false;
        s.byPad = s.flying = false;
    }
    auto toWorld = [cam](Vec2 p) { return cam ? cam->ScreenToWorldPoint(p) : p; };
    // A press belongs to the side it lands on (the mouse: always the left one); a side already
    // held by another finger ignores it, as one finger plays one fighter.
    auto press = [&](int kind, long long id, Vec2 p, int side) {
        Side& s = sides[side];
        if (s.ownerKind != 0) return;
        s.ownerKind = kind;
        s.ownerId = id;
        s.screenPoint = p;
        s.worldPoint = toWorld(p);
        s.hasTap = s.hasHold = true;
        // The UI takes the pointer's own presses; a finger's press on a control is clicked by us
        // when it lifts over the same control.
        Button* b = kind == 2 ? ButtonAt(p) : nullptr;
        s.pressedControl = b ? b->gameObject()->ref() : ObjRef();
        s.onUI = kind == 2 ? static_cast<bool>(b) || UI::Raycast(p) != nullptr : UI::Raycast(p) != nullptr;
    };
    auto owns = [](const Side& s, int kind, long long id) { return s.ownerKind == kind && s.ownerId == id; };
    auto follow = [&](int kind, long long id, Vec2 p, bool lifted) {
        for (int i = 0; i < 2; ++i) {
            Side& s = sides[i];
            if (!owns(s, kind, id)) continue;
            s.screenPoint = p;
            s.worldPoint = toWorld(p);
            if (!lifted) continue;
            s.hasHold = false;
            s.hasRelease = true;
            s.ownerKind = 0;
            if (GameObject* pressed = s.pressedControl.get()) {
                s.pressedControl.reset();
                if (Button* b = ButtonAt(p); b && b->gameObject() == pressed) {
                    clickSide_ = i;
                    b->Press();
                    clickSide_ = -1;
                }
            }
        }
    };

    // The pointer: the mouse, or the first finger down.
    const Vec2 p = screenPoint;
    if (Input::GetMouseButtonDown(0)) {
        pointerSide_ = Input::pointerIsTouch() ? HalfOf(p) : 0;
        press(1, 0, p, pointerSide_);
        if (Input::GetMouseButtonUp(0) && !Input::GetMouseButton(0)) follow(1, 0, p, true); // a click
    } else {
        follow(1, 0, p, Input::GetMouseButtonUp(0) || !Input::GetMouseButton(0));
    }
    // The other fingers, each by its id.
    for (const Finger& f : Input::fingers()) {
        const Vec2 at = OnScreen(f.position);
        if (f.down) press(2, f.id, at, HalfOf(at));
        if (!f.down || f.up) follow(2, f.id, at, f.up || !f.held);
    }
    // A finger that vanished without a lift (the list was reset) lets go too.
    for (Side& s : sides) {
        if (s.ownerKind != 2) continue;
        bool present = false;
        for (const Finger& f : Input::fingers()) present = present || f.id == s.ownerId;
        if (!present) {
            s.ownerKind = 0;
            s.hasHold = false;
            s.hasRelease = true;
            s.pressedControl.reset();
        }
    }
    // No finger on the right half: the gamepad (or the keyboard) plays the right fighter.
    if (sides[1].ownerKind == 0 && !sides[1].hasRelease) SamplePad(sides[1], cam);
    FeedDuelSticks();
}

namespace {
Joystick* StickOf(const ObjRef& ref) {
    GameObject* o = ref.get();
    return o && o->activeInHierarchy() ? o->GetComponent<Joystick>() : nullptr;
}
} // namespace

void ManagerInput::FeedDuelSticks() {
    const ManagerInput* self = instance;
    if (!self) return;
    for (int i = 0; i < 2; ++i) {
        Joystick* stick = StickOf(self->duelSticks[i]);
        if (!stick) continue;
        const Side& s = sides[i];
        // A press that began on a control is the control's; the gamepad has its own stick.
        if (s.hasTap && !s.onUI && !s.byPad) stick->OnPointerDown({s.screenPoint, s.screenPoint, {0, 0}});
        else if (s.hasHold && !s.byPad && stick->isTouched()) stick->OnPointerHeld({s.screenPoint, s.screenPoint, {0, 0}});
        if (stick->isTouched() && (!s.hasHold || s.byPad)) stick->OnPointerUp({s.screenPoint, s.screenPoint, {0, 0}});
    }
}

void ManagerInput::ShowDuelStick(int side, bool on) {
    if (side < 0 || side > 1) return;
    const ManagerGameplay* g = ManagerGameplay::instance;
    Show(duelSticks[side], on && MatchMode::duel && (!g || g->gameMode != 2));
}

bool ManagerInput::isDuelStickTouched(int side) const {
    if (side < 0 || side > 1) return false;
    const Joystick* stick = StickOf(duelSticks[side]);
    return stick && stick->isTouched();
}

GameObject* ManagerInput::DragMarker(int side) const {
    if (!MatchMode::duel) return joystickDrag.get();
    return duelDrags[side == 1 ? 1 : 0].get();
}

void ManagerInput::SamplePad(Side& side, Camera* cam) {
    const ManagerGameplay* g = ManagerGameplay::instance;
    const Character* me = g ? g->rightCharacter.get() : nullptr;
    const GameObject* chest = me ? me->chest.get() : nullptr;
    const bool pad = Input::padConnected();
    Vec2 stick{0, 0};
    if (pad) stick = {Input::GetPadAxis(PadAxis::LeftX), -Input::GetPadAxis(PadAxis::LeftY)};
    // The keyboard: arrows for the stick, Return to fire, L to drop, K to jump, I and O for the
    // fight gem's punch and kick.
    if (Input::GetKey(Key::Left)) stick.x -= 1;
    if (Input::GetKey(Key::Right)) stick.x += 1;
    if (Input::GetKey(Key::Up)) stick.y += 1;
    if (Input::GetKey(Key::Down)) stick.y -= 1;
    if (stick.Length() > 1) stick = stick.Normalized();
    const bool fire = (pad && (Input::GetPadAxis(PadAxis::RightTrigger) > 0.5f || Input::GetPadAxis(PadAxis::LeftTrigger) > 0.5f ||
                               Input::GetPadButton(PadButton::RightShoulder))) ||
                      Input::GetKey(Key::Return);
    const bool drop = (pad && (Input::GetPadButton(PadButton::B) || Input::GetPadButton(PadButton::X))) || Input::GetKey(Key::L);
    const bool jump = (pad && Input::GetPadButtonDown(PadButton::A)) || Input::GetKeyDown(Key::K);
    side.punch = (pad && Input::GetPadButtonDown(PadButton::Y)) || Input::GetKeyDown(Key::I);
    side.kick = (pad && Input::GetPadButtonDown(PadButton::LeftShoulder)) || Input::GetKeyDown(Key::O);

    const bool atRest = stick.Length() < kStickAtRest;
    if (!atRest) padAim_ = stick.Normalized();
    side.stick = atRest ? Vec2{0, 0} : stick;
    side.flying = !atRest;
    side.jump = jump;
    // Without a push either way the jump goes towards the left fighter: the mirror of the arrows.
    side.jumpLeft = stick.x > kStickAtRest ? false : true;
    side.onUI = false;
    if (!chest) {
        padFire_ = padDrop_ = false;
        side.hasHold = false;
        return;
    }
    const Vec2 from = chest->transform.position();
    // Dropping is a tap on the fighter's own chest; firing a tap (or a hold) where it aims.
    const bool wasDown = padFire_ || padDrop_;
    if (!wasDown) {
        padDrop_ = drop;
        padFire_ = !drop && fire;
    } else if (padDrop_) {
        padDrop_ = drop;
    } else {
        padFire_ = fire;
    }
    const bool isDown = padFire_ || padDrop_;
    const Vec2 world = padDrop_ ? from : from + padAim_ * kPadAimReach;
    side.worldPoint = world;
    side.screenPoint = OnScreen(cam ? cam->WorldToScreenPoint(world) : world);
    side.hasTap = isDown && !wasDown;
    side.hasHold = isDown;
    side.hasRelease = wasDown && !isDown;
    side.byPad = true;
}

void ManagerInput::Awake() {
    instance = this;
    Clear();
    // A nonzero id means Sample is already registered, so it is not added twice.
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
    for (Side& s : sides) s = Side{};
    pointerSide_ = 0;
    clickSide_ = -1;
    padAim_ = {-1, 0};
    padFire_ = padDrop_ = false;
}

ManagerInput::Carried ManagerInput::CarriedState() {
    Carried c;
    for (int i = 0; i < 2; ++i) {
        c.sides[i] = sides[i];
        c.sides[i].pressedControl.reset();
    }
    c.pointerSide = pointerSide_;
    c.padAim = padAim_;
    c.padFire = padFire_;
    c.padDrop = padDrop_;
    return c;
}

void ManagerInput::RestoreCarried(const Carried& c) {
    for (int i = 0; i < 2; ++i) {
        sides[i] = c.sides[i];
        sides[i].pressedControl.reset();
        if (sides[i].ownerKind < 0 || sides[i].ownerKind > 2) sides[i].ownerKind = 0;
    }
    pointerSide_ = c.pointerSide == 1 ? 1 : 0;
    clickSide_ = -1;
    const float len = c.padAim.Length();
    padAim_ = std::isfinite(len) && len > 0.01f ? c.padAim * (1.0f / len) : Vec2{-1, 0};
    padFire_ = c.padFire;
    padDrop_ = c.padDrop;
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
    if (MatchMode::duel) {
        SampleDuel(cam);
    } else {
        // The duel's own joysticks go with the duel.
        if (instance)
            for (const ObjRef& stick : instance->duelSticks) Show(stick, false);
        Side& s = sides[0];
        s.screenPoint = screenPoint;
        s.worldPoint = worldPoint;
        s.hasTap = hasTap;
        s.hasHold = hasHold;
        s.hasRelease = hasRelease;
    }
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
    // A hidden joystick's child can still be active in itself, so the whole hierarchy is checked
    // first.
    if (!o || !o->activeInHierarchy() || o->children().empty()) return false;
    return o->children().front()->activeSelf();
}
