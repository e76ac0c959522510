/*
 * Turns one side's sampled input into what its fighter does each frame: aiming, dropping guns,
 * taking the stowed melee weapon, using gem powers and being dragged by a body part. Update runs
 * gunplay and powers first, and reaches dragging when the fighter has no items and is not being
 * customized. A drag goes through grabbedLimb, the part chosen, and targetJoint, the joint that
 * Pull hangs on it and steers. ReleaseCheck ends the drag when the input lifts or the part or
 * weapon is lost, and Release clears both references together.
 */
#include "controls/Player.h"

#include <algorithm>
#include <vector>

#include "controls/FightControls.h"
#include "controls/ManagerInput.h"
#include "engine/core/Events.h"
#include "engine/core/Input.h"
#include "engine/render/SpriteRenderer.h"
#include "fighters/AI.h"
#include "fighters/Arm.h"
#include "fighters/Limb.h"
#include "flow/ManagerGameplay.h"
#include "progression/ManagerData.h"
#include "progression/MatchMode.h"
#include "rules/ManagerSettings.h"

using namespace vm;

namespace {

constexpr float kChestReach = 1; // a tap this close to the chest is a tap on the fighter

bool InTutorial() { return ManagerGameplay::instance && ManagerGameplay::instance->isTutorial; }
// Without a gameplay manager the mode reads 3, which permits dropping guns and dragging but does
// not let an unarmed tap take the melee weapon.
int GameMode() { return ManagerGameplay::instance ? ManagerGameplay::instance->gameMode : 3; }

void Report(const char* kind, const char* side) { Events::Emit("player_action", {{"kind", kind}, {"side", side}}); }

// A missing chest counts as extremely far away, so a tap is then read as aiming and never as a
// drop.
float DistanceToChest(const Character& c, Vec2 p) {
    const GameObject* chest = c.chest.get();
    if (!chest) return 1e9f;
    return Vec2::Distance(p, chest->transform.position());
}

bool Lives(const Ref<Limb>& l) { return l && !l->isDeactivated; }

// The part is one of its own fighter's living parts.
bool AmongActiveParts(const GameObject* part) {
    // A null part, or one without a limb or an owner, gives false, which makes ReleaseCheck let go
    // of it.
    if (!part) return false;
    const Limb* limb = part->GetComponent<Limb>();
    const Character* owner = limb ? limb->character.get() : nullptr;
    if (!owner) return false;
    for (const auto& l : owner->activeLimbs)
        if (l.get() == limb) return true;
    return false;
}

} // namespace

// Any side value other than 1 reads the left entry, which outside a duel holds the pointer itself.
const InputSide& Player::In() const { return ManagerInput::sides[side == 1 ? 1 : 0]; }

void Player::Awake() {
    character = GetComponent<Character>();
    if (Character* c = character.get()) c->isPlayerControlled = true;
    if (Character* c = character.get())
        if (GameObject* hand = c->backHand.get()) backHandLimb = hand->GetComponent<Limb>();
}

void Player::Start() {
    // The player's fighter draws in front of everything on its layers.
    std::vector<SpriteRenderer*> sprites;
    gameObject()->GetComponentsInChildren(sprites, true);
    // The shift keeps the sprites' order among themselves up to the cap: 5 becomes 1005, while
    // 32000 stops at 32767.
    for (SpriteRenderer* sr : sprites) sr->sortingOrder = static_cast<int>(std::min(sr->sortingOrder + 1000, 32767));

    const ManagerGameplay* g = ManagerGameplay::instance;
    if (g && !g->isDemo && !g->isTutorial && !MatchMode::duel) OnRoundStarted.Raise();
    gameObject()->name = side == 1 ? "Player 2" : "Player";
}

void Player::WakeOpponent() const {
    if (InTutorial()) return;
    if (ManagerGameplay* g = ManagerGameplay::instance)
        if (AI* ai = g->ai.get()) ai->WakeUp();
}

void Player::Update() {
    // Each side's press was looked up once, where it landed (in a duel, by its own finger).
    isTouchingUI = MatchMode::duel ? In().onUI : ManagerInput::pressOverUI;
    // This return comes before any release, so a part held when time stops stays held.
    if (Time::timeScale() == 0 || !isAllowedToDoAnything) return;
    Character* c = character.get();
    if (!c) return;
    // Defeat is handled before any input is read, so a beaten fighter drops out of a drag at once
    // and cannot shoot or use powers.
    if (c->isDefeated) {
        Release();
        ShowJoystick(false);
        return;
    }
    if (!isTouchingUI) Gunplay(*c);
    // A gamepad's jump button presses this side's jump arrows, or once they are gone the jump
    // gem's; its punch and kick buttons the fight gem's, while this side's half shows them.
    if (In().jump) {
        UIControls* controls = UIControls::instance;
        if (!(controls && controls->DuelJump(side, In().jumpLeft)))
            fight_controls::PressPower(side, fight_controls::Power::Jump, In().jumpLeft);
    }
    if (In().punch) fight_controls::PressPower(side, fight_controls::Power::Punch);
    if (In().kick) fight_controls::PressPower(side, fight_controls::Power::Kick);

    // Gunplay has already run, so this reads the state that the current tap left behind.
    if (c->hasItems() || c->isCustomizeable) {
        ShowJoystick(false);
        return;
    }
    ShowJoystick(ManagerData::isUsingJoystick());
    if (GameMode() != 2) Drag();
}

void Player::ShowJoystick(bool on) const {
    ManagerInput* input = ManagerInput::instance;
    if (!input) return;
    // Two people share the screen: each side has its own joystick on its half.
    if (MatchMode::duel) {
        input->DisableJoystick();
        input->ShowDuelStick(side, on);
    } else if (on) {
        input->EnableJoystick();
    } else {
        input->DisableJoystick();
    }
}

// A tap aims one arm or drops both guns, depending on its distance from the chest: at 3 units it
// aims, at 0.8 it drops. The hold loop below is separate and can aim both arms in one frame.
void Player::Gunplay(Character& c) {
    Arm* back = c.backArm.get();
    Arm* front = c.frontArm.get();
    const Vec2 world = In().worldPoint;
    const Vec2 screen = In().screenPoint;

    if (In().hasTap && c.hasItems()) {
        if (DistanceToChest(c, world) > kChestReach) {
            // An empty back hand cannot use its turn, so the turn passes to the front arm;
            // otherwise the tap might find no arm ready.
            if (back && !back->item && front) front->isMyTurn = true;
            Arm* arm = nullptr;
            if (back && back->item && back->isMyTurn) arm = back;
            else if (front && front->item && front->isMyTurn) arm = front;
            if (arm) {
                arm->AimAt(screen);
                WakeOpponent();
                Report("aim", SideName());
            }
        } else if (!c.isCustomizeable && GameMode() != 2) {
            if (back && back->item) back->DropItem();
            if (front && front->item) front->DropItem();
            Report("drop", SideName());
            TakeMelee(c);
        }
    } else if (In().hasTap && !c.isCustomizeable && GameMode() == 1) {
        TakeMelee(c);
    }

    // Automatic guns keep firing while the pointer is held away from the chest.
    if (In().hasHold && DistanceToChest(c, world) > kChestReach) {
        for (Arm* arm : {back, front}) {
            if (!arm || !arm->item || !arm->item->isAutomatic) continue;
            // A busy arm is skipped, so holding the pointer aims it again once its previous shot
            // has run its course.
            if (arm->isAiming || arm->isRecoiling || arm->isRestoring || !arm->isMyTurn) continue;
            arm->AimAt(screen);
            WakeOpponent();
        }
    }
}

// Swaps the stowed weapon for one made from the template, once: gotMelee turns later calls away.
// If the hand, spawn, template or stowed object is missing, the flag stays false and a later call
// can still succeed.
void Player::TakeMelee(Character& c) {
    if (gotMelee || !Lives(backHandLimb)) return;
    GameObject* spawn = c.meleeSpawn.get();
    const GameObject* weapon = meleeTemplate.get();
    if (!spawn || !weapon) return;
    GameObject* stowed = nullptr;
    for (GameObject* ch : spawn->children())
        if (!ch->isDestroying()) {
            stowed = ch;
            break;
        }
    if (!stowed) return;
    gotMelee = true;
    Engine::Get().Destroy(stowed);
    c.GiveItem(weapon);
    Report("melee", SideName());
}

// Chooses the part to drag by: the back hand once the melee weapon has been taken, otherwise the
// part carrying the gem. The gem also takes over when the weapon's loss has been recorded and the
// hand is dead.
void Player::TakeAndGrab(Character& c) {
    TakeMelee(c);
    const bool handGone = !Lives(backHandLimb);
    if (gotMelee && !(handGone && fixedWhenNoMelee) && c.backHand) {
        grabbedLimb = c.backHand;
    } else if (GameObject* gem = c.gem.get()) {
        grabbedLimb = gem->parent() ? gem->parent()->ref() : ObjRef();
    }
}

void Player::GrabNearestPart(const Character& c) {
    const Vec2 p = In().worldPoint;
    float best = ManagerSettings::playerDragDistance;
    const Limb* nearest = nullptr;
    for (const auto& l : c.activeLimbs) {
        const Limb* limb = l.get();
        if (!limb) continue;
        const float d = Vec2::Distance(limb->transform().position(), p);
        // The distance limit is inclusive for the first match, and ties keep the earlier part.
        // With a limit of 2, a part at exactly 2 is accepted, another at 2 does not replace it,
        // and one at 1.5 does.
        if (d <= best && (!nearest || d < best)) {
            best = d;
            nearest = limb;
        }
    }
    if (nearest) grabbedLimb = nearest->gameObject()->ref();
}

// The first call creates the joint and fixes its anchor; later calls just move the target, so the
// part keeps being held by the same point until Release.
void Player::Pull(Vec2 target, bool anchorAtOrigin) {
    GameObject* part = grabbedLimb.get();
    if (!part) return;
    if (!targetJoint) {
        auto* joint = part->AddComponent<TargetJoint2D>();
        joint->SetAutoConfigureTarget(false);
        Vec2 anchor{0, 0};
        if (!anchorAtOrigin) {
            const Character* c = character.get();
            const GameObject* gem = c ? c->gem.get() : nullptr;
            // A part that carries the gem is held by the gem, wherever the finger landed.
            if (gem && gem->parent() == part) {
                anchor = part->transform.InverseTransformPoint(gem->transform.position());
            } else if (const auto* sr = part->GetComponent<SpriteRenderer>()) {
                // The point of the picture nearest to the finger.
                const Rect b = sr->WorldBounds();
                const Vec2 p = In().worldPoint;
                // With a picture spanning x 2 to 4 and y 0 to 1, a finger at (5, 0.5) holds it at
                // (4, 0.5).
                const Vec2 onPicture{std::clamp(p.x, b.x, b.x + b.w), std::clamp(p.y, b.y, b.y + b.h)};
                anchor = part->transform.InverseTransformPoint(onPicture);
            }
        }
        joint->SetAnchor(anchor);
        joint->SetDampingRatio(ManagerSettings::playerGrabDamping);
        joint->SetFrequency(ManagerSettings::playerGrabFrequency);
        targetJoint = joint;
        Report("grab", SideName());
    }
    if (TargetJoint2D* joint = targetJoint.get()) joint->SetTarget(target);
}

void Player::Drag() {
    Character* c = character.get();
    ManagerInput* input = ManagerInput::instance;
    if (!c) return;
    if (MatchMode::duel && In().byPad) {
        // The stick is the joystick: held out, the grabbed part is pulled that way.
        if (In().flying) {
            c->Ragdoll();
            TakeAndGrab(*c);
            if (const GameObject* part = grabbedLimb.get())
                Pull(part->transform.position() + In().stick * ManagerInput::kPadFlyReach, true);
        }
        ReleaseCheck(*c);
        // The pad's hasRelease follows its fire and drop buttons, not the stick, so a stick back
        // at rest has to end the drag here.
        if (!In().flying) Release();
        return;
    }
    if (ManagerData::isUsingJoystick()) {
        const bool touched = input && (MatchMode::duel ? input->isDuelStickTouched(side) : input->isJoystickTouched());
        if (touched && In().hasHold) {
            c->Ragdoll();
            WakeOpponent();
            TakeAndGrab(*c);
            const GameObject* drag = input->DragMarker(side);
            if (drag) Pull(drag->transform.position(), true);
        }
        ReleaseCheck(*c);
        return;
    }
    // The finger picks a part on the tap alone; a hold that began too far from the gem drags
    // nothing.
    if (In().hasTap) {
        const Character* o = c->opponent.get();
        if (o && o->isDefeated) {
            // The round is won: any living part of the fighter can be picked up and thrown.
            GrabNearestPart(*c);
        } else if (const GameObject* gem = c->gem.get();
                   gem && Vec2::Distance(In().worldPoint, gem->transform.position()) <=
                              ManagerSettings::playerDragDistance) {
            TakeAndGrab(*c);
        }
    }
    if (!grabbedLimb) return;
    if (In().hasHold) {
        WakeOpponent();
        c->Ragdoll();
        Pull(In().worldPoint, false);
    }
    ReleaseCheck(*c);
}

void Player::ReleaseCheck(Character& c) {
    const Arm* back = c.backArm.get();
    // The loss of the weapon counts once. It forces one release, then fixedWhenNoMelee keeps this
    // false so that the next grab can last.
    const bool meleeLost = gotMelee && !fixedWhenNoMelee && !(back && back->item);
    if (meleeLost) fixedWhenNoMelee = true;
    if (In().hasRelease || !AmongActiveParts(grabbedLimb.get()) || meleeLost) Release();
}

void Player::Release() {
    // Read before the joint is destroyed and reset, so that calls with nothing held, such as those
    // on each frame after defeat, report no release.
    const bool held = static_cast<bool>(targetJoint);
    if (TargetJoint2D* joint = targetJoint.get()) Engine::Get().Destroy(joint);
    targetJoint.reset();
    grabbedLimb.reset();
    if (held) Report("release", SideName());
}
