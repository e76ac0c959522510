/*
 * Steers a computer fighter through its Character, that Character's arms and its loose body parts.
 * WakeUp starts the clocks and opens with a random move; before it, Update does no more than
 * finish the gem's picture. Once awake, Update lets Copycat and EndStall drop the guns before it
 * reads hasItems, then goes on to Aim or Fly. Aim picks an arm and hands it a target, and Arm
 * carries out the shot. The flags stallDropped_, gotMelee and didFakeRam are set here but not
 * cleared here, so those steps don't repeat.
 */
#include "fighters/AI.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Events.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/physics/Physics2D.h"
#include "engine/render/SpriteRenderer.h"
#include "fighters/Arm.h"
#include "fighters/Limb.h"
#include "flow/ManagerGameplay.h"
#include "flow/ManagerScene.h"
#include "progression/ManagerContent.h"
#include "rules/ManagerSettings.h"
#include "rules/Names.h"

namespace {

// The match manager's modes; without one the fighters are in the menu demo.
bool InDemo() { return ManagerGameplay::IsDemo(); }
bool InTutorial() { return ManagerGameplay::instance && ManagerGameplay::instance->isTutorial; }
// With no match manager the mode reads as 3, so tests for mode 3 pass and tests for mode 2 fail.
int GameMode() { return ManagerGameplay::instance ? ManagerGameplay::instance->gameMode : 3; }

bool Contains(const std::string& hay, const char* needle) { return hay.find(needle) != std::string::npos; }


} // namespace

void AI::Awake() {
    character = GetComponent<Character>();
    if (!character) vm::Log::Warn("AI on '%s' has no Character to drive", gameObject()->name.c_str());
    hasDecidedToCopycatPlayerFlyingThisRound = vm::Random::Range(0, 2) == 1;
}

void AI::Start() {
    Character* c = character.get();

    // The opponent's pictures draw on their own layer; eyes, ropes and held items keep theirs.
    std::vector<vm::SpriteRenderer*> sprites;
    gameObject()->GetComponentsInChildren(sprites, true);
    for (vm::SpriteRenderer* sr : sprites) {
        const vm::GameObject* o = sr->gameObject();
        if (Contains(o->name, "Eye") || Contains(o->name, Names::Object::Rope) || o->CompareTag(Names::Tag::Item)) continue;
        sr->sortingLayerName = Names::Sorting::OpponentLimb;
    }

    // The menu demo has no player to wake the fighters.
    if (!ManagerGameplay::instance || !ManagerGameplay::instance->player) StartRoutine(WaitABit(kDemoWakeDelay));

    if (c)
        if (Arm* back = c->backArm.get())
            if (vm::GameObject* hand = back->hand.get()) backHand = hand->GetComponent<Limb>();
    if (!backHand) vm::Log::Dev("AI on '%s': no back hand, it will fly unarmed", gameObject()->name.c_str());

    const ManagerContent* content = ManagerContent::instance;
    const int count = content ? static_cast<int>(content->gemsSprites.size()) : 0;
    if (count > 0) {
        gemPicture_ = vm::Random::Range(0, count);
        ApplyGemPicture();
    } else {
        vm::Log::Dev("AI on '%s': no gem pictures in the catalogue, the gem keeps its own", gameObject()->name.c_str());
    }
}

// The fighter finds its gem's picture when it starts, which may come after this controller's start.
void AI::ApplyGemPicture() {
    if (gemPicture_ < 0) return;
    const Character* c = character.get();
    vm::SpriteRenderer* sr = c ? c->gemSpriteRenderer.get() : nullptr;
    const ManagerContent* content = ManagerContent::instance;
    // Returning here keeps gemPicture_ set, so Update tries again next frame.
    if (!sr || !content) return;
    if (gemPicture_ < static_cast<int>(content->gemsSprites.size())) {
        // The catalogue's gem pictures are menu-sized: keep the spot's drawn size.
        const vm::Vec2 before = sr->size();
        sr->sprite = content->gemsSprites[static_cast<size_t>(gemPicture_)];
        const vm::Vec2 after = sr->size();
        // One factor for both axes keeps the new picture's proportions. A spot drawn 2 wide whose
        // new picture comes out 8 wide gets k = 0.25. The checks keep a zero width from dividing
        // by zero or shrinking the spot to nothing.
        if (before.x > 0 && after.x > 0) {
            const float k = before.x / after.x;
            sr->transform().localScale.x *= k;
            sr->transform().localScale.y *= k;
        }
    }
    // Cleared even when the index no longer fits the catalogue, so a stale draw is given up
    // instead of being retried every frame.
    gemPicture_ = -1;
}

vm::Routine AI::WaitABit(float seconds) {
    co_await vm::WaitSeconds(seconds);
    WakeUp();
}

const char* AI::Side() const {
    if (const Character* c = character.get()) return c->SpawnSide();
    return transform().position().x < 0 ? "left" : "right";
}

void AI::WakeUp() {
    if (isAwake) return;
    isAwake = true;
    awakeSince_ = vm::Time::time();

    const int k = vm::Random::Range(0, 4);
    Character* c = character.get();
    vm::Events::Emit("ai_wake", {{"side", Side()}, {"draw", k}});
    if (!c) return;
    switch (k) {
    case 0:
    case 1:
        // The jump itself comes from the state's take-off event.
        if (vm::Animator* a = c->animator.get()) a->Play(k == 0 ? "Jump Left" : "Jump Right");
        break;
    case 2:
        if (InTutorial() || InDemo() || GameMode() == 3) c->DropItems();
        break;
    default: break;
    }
}

void AI::Update() {
    if (gemPicture_ >= 0) ApplyGemPicture();
    if (!isAwake) return;
    Character* self = character.get();
    if (!self || self->isDefeated) return;
    const Character* opponent = self->opponent.get();
    if (!opponent || opponent->isDefeated) return;

    Copycat(*self, *opponent);
    EndStall(*self, *opponent);
    if (self->hasItems()) Aim(*self, *opponent);
    else Fly(*self, *opponent);
}

// Waits until the opponent holds nothing, then drops this fighter's items too, at most once and
// only if the draw in Awake said so.
void AI::Copycat(Character& self, const Character& opponent) {
    if (droppedItems || !hasDecidedToCopycatPlayerFlyingThisRound || opponent.hasItems()) return;
    if (!(InTutorial() || InDemo() || GameMode() != 2)) return;
    droppedItems = true;
    self.DropItems();
}

void AI::EndStall(Character& self, const Character& opponent) {
    // The tutorial runs its own script; in weapons-only play an opponent without guns would only
    // stand there.
    if (stallDropped_ || InTutorial() || !self.hasItems()) return;
    const bool demo = InDemo();
    if (!demo && GameMode() == 2) return;
    const double now = vm::Time::time();
    // The quiet time starts at the wake or at the opponent's last damage, whichever is later.
    // Awake at 10 and damage at 25: the guns drop at 45; with no damage at all they drop at 30.
    const double quietSince = std::max(awakeSince_, opponent.lastDamageTime);
    const bool harmless = now - quietSince >= kStallSeconds;
    // This clock ignores damage: a demo fighter awake since 10 drops its guns by 70 even if it
    // scored a hit at 69.
    const bool demoDragsOn = demo && now - awakeSince_ >= kDemoGunSeconds;
    if (!harmless && !demoDragsOn) return;
    stallDropped_ = true;
    vm::Events::Emit("ai_stall", {{"side", Side()}});
    self.DropItems();
}

vm::Camera* AI::AimCamera() {
    if (vm::Camera* cam = ManagerScene::sceneCamera.get()) return cam;
    if (vm::Camera* cam = camera_.get()) return cam;
    if (!searchedCamera_) {
        searchedCamera_ = true;
        camera_ = vm::Camera::main();
    }
    return camera_.get();
}

void AI::Aim(Character& self, const Character& opponent) {
    if (startAimingDelay > 0) {
        startAimingDelay -= vm::Time::deltaTime();
        return;
    }
    const vm::GameObject* gem = opponent.gem.get();
    if (!gem) return;
    const vm::Vec2 world = gem->transform.position();
    const vm::Camera* cam = AimCamera();
    // Arm::AimAt takes screen points and Arm::AimPoint turns them back into world points; with no
    // camera both sides stay in world units.
    const vm::Vec2 target = cam ? cam->WorldToScreenPoint(world) : world;

    const float minDelay = ManagerSettings::aiAimingDelayMin, maxDelay = ManagerSettings::aiAimingDelayMax;
    // The pause is set before an arm is chosen, so it also runs when neither arm can aim. With
    // limits of 1 and 3, a draw of 3 divided by 1.5 gives 2 seconds.
    startAimingDelay = vm::Random::Range(minDelay, maxDelay) / vm::Random::Range(1.0f, 1.5f);

    Arm* back = self.backArm.get();
    Arm* front = self.frontArm.get();
    const Item* backItem = back ? back->item.get() : nullptr;
    Arm* chosen = nullptr;
    // A back gun that isn't automatic goes first when it has the turn, then the front arm on its
    // own turn. An automatic back gun is the last choice but needs no turn, so it can fill the
    // wait.
    if (backItem && back->isMyTurn && !backItem->isAutomatic) {
        chosen = back;
    } else if (front && front->item && front->isMyTurn) {
        chosen = front;
    } else if (backItem && backItem->isAutomatic) {
        // An automatic gun keeps firing while the other arm waits: a much shorter pause.
        chosen = back;
        startAimingDelay = vm::Random::Range(minDelay / 3, maxDelay / 3) / vm::Random::Range(1.0f, 1.5f);
    }
    if (chosen) chosen->AimAt(target);
}

// Swaps the stowed weapon on the body for a held one. A check that fails leaves gotMelee false, so
// a later flying frame tries again.
void AI::TakeMeleeWeapon(Character& self) {
    const Limb* hand = backHand.get();
    if (gotMelee || !hand || hand->isDeactivated) return;
    vm::GameObject* spawn = self.meleeSpawn.get();
    if (!spawn || spawn->children().empty()) return;
    vm::GameObject* stowed = spawn->children().front();
    if (stowed->isDestroying()) return;
    gotMelee = true;
    vm::Engine::Get().Destroy(stowed);
    self.GiveItem(meleeTemplate.get());
}

void AI::Fly(Character& self, const Character& opponent) {
    const int count = static_cast<int>(self.activeLimbs.size());
    if (count == 0) return;
    if (!InTutorial() && !InDemo() && GameMode() == 2) return; // weapons only: no flying

    self.Ragdoll();
    TakeMeleeWeapon(self);

    Limb* part = self.activeLimbs[static_cast<size_t>(vm::Random::Range(0, count))].get();
    const vm::GameObject* gem = opponent.gem.get();
    if (!part || !gem) return;
    // A part sitting right on the gem has no direction to go; Normalized gives it none.
    const vm::Vec2 d = (gem->transform.position() - part->transform().position()).Normalized();
    // Only one random part is pushed per frame, so the push is multiplied by the number of parts.
    // With 10 parts, each is picked about one frame in ten and gets ten times the push, which
    // keeps the average per part the same as limbs are lost.
    const vm::Vec2 push = d * (ManagerSettings::aiMovingSpeed * static_cast<float>(count) * vm::Time::deltaTime());

    // The first flying frame makes every part jump back before its first ram.
    if (!didFakeRam) {
        for (auto& l : self.activeLimbs)
            if (Limb* limb = l.get()) limb->hasCollidedWithOpponentLimb = true;
        didFakeRam = true;
    }

    vm::Rigidbody2D* body = part->rigidbody.get();
    const bool movable = body && body->bodyType() != vm::RigidbodyType2D::Static;
    // A part marked as having hit is first pushed away from the gem, scaled by
    // jumpBackForceBeforeRamMove; clearing the mark sends it forward the next time it is picked.
    if (part->hasCollidedWithOpponentLimb) {
        if (movable) body->SetVelocity(body->velocity() - push * ManagerSettings::jumpBackForceBeforeRamMove);
        part->hasCollidedWithOpponentLimb = false;
    } else if (movable) {
        body->SetVelocity(body->velocity() + push);
    }
}
