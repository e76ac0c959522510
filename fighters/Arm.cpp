/*
 * Poses and fires one of a fighter's two arms. AimAt sets a start, a goal and the aiming flag;
 * from LateUpdate, MoveIK then moves the ik target through aiming, recoil and restoring, and sets
 * off the item when the aim arrives. UpdateIK turns the target's position into shoulder and elbow
 * angles with SolveTwoBone, using the bone lengths Awake measured. GiveItem and DropItem switch
 * the arm between posed and limp, and together with AimAt and MoveIK they pass isMyTurn between
 * the arms.
 */
#include "fighters/Arm.h"

#include <cmath>

#include "engine/core/Camera.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "fighters/Limb.h"
#include "flow/ManagerScene.h"
#include "rules/ManagerSettings.h"
#include "rules/Names.h"

namespace {

constexpr float kRad2DegExact = 57.29578f;

vm::Camera* SceneCamera() {
    if (auto* c = ManagerScene::sceneCamera.get()) return c;
    return vm::Camera::main();
}

vm::Vec2 PositionOf(const vm::ObjRef& o) {
    const vm::GameObject* g = o.get();
    return g ? g->transform.position() : vm::Vec2{};
}

// A missing limb counts as dead, so an arm lacking any of its three limbs loses its IK at the next
// Update.
bool Dead(const vm::Ref<Limb>& l) {
    const Limb* limb = l.get();
    return !limb || limb->isDeactivated;
}

void GatherColliders(vm::GameObject* o, std::vector<vm::Collider*>& out) {
    if (o) o->GetComponentsInChildren(out, true);
}

} // namespace

void Arm::Fields(vm::FieldVisitor& v) {
    v.Visit("character", character);
    v.Visit("otherArm", otherArm);
    v.Visit("upperArm", upperArm);
    v.Visit("forearm", forearm);
    v.Visit("hand", hand);
    v.Visit("mount", mount);
    v.Visit("ik", ik);
    v.Visit("rigidbodies", rigidbodies);
    v.Visit("upperArmLimb", upperArmLimb);
    v.Visit("forearmLimb", forearmLimb);
    v.Visit("handLimb", handLimb);
    v.Visit("isIKInverted", isIKInverted);
    v.Visit("item", item);
}

// aimPoint is in screen units when there is a camera, so the world point is worked out anew at
// each call and follows a camera that has moved.
vm::Vec2 Arm::AimPoint() const {
    vm::Camera* cam = SceneCamera();
    return cam ? cam->ScreenToWorldPoint(aimPoint) : aimPoint;
}

bool Arm::holdsItem() const { return static_cast<bool>(item); }

bool Arm::IsPlayerArm() const {
    const Character* c = character.get();
    return c && c->aimsLikePlayer();
}

// From (0, 0) towards (6, 8) with a limit of 5, the length is 10 and the result (3, 4). A goal
// within the limit is returned as it is, and the tiny-length check keeps a zero length out of the
// division.
vm::Vec2 Arm::MoveTowards(vm::Vec2 from, vm::Vec2 to, float maxDistance) {
    const vm::Vec2 d = to - from;
    const float len = d.Length();
    if (len <= maxDistance || len < 1e-6f) return to;
    return from + d / len * maxDistance;
}

// Law of cosines: c is the cosine of the elbow's bend, and the shoulder angle is the target's
// direction corrected for that bend. With both bones 1 long and the target at (1, 1), c is 0, so
// the elbow bends 90 degrees and the shoulder stays at 0; inverted, they are -90 and 90.
bool Arm::SolveTwoBone(float dx, float dy, float l1, float l2, bool inverted, float& shoulderDeg, float& elbowDeg) {
    float c = 0;
    if (l1 > 0 && l2 > 0) c = (dx * dx + dy * dy - l1 * l1 - l2 * l2) / (2 * l1 * l2);
    const bool outOfRange = std::fabs(c) > 1;
    // Outside -1 to 1 acos has no answer. Bones of 1 and 1 with a target 3 away give c = 3.5,
    // clamped to 1: the arm points straight at the target and the result is false.
    c = vm::Clamp(c, -1.0f, 1.0f);
    float theta = std::acos(c);
    if (inverted) theta = -theta;
    const float k1 = l1 + l2 * std::cos(theta);
    const float k2 = l2 * std::sin(theta);
    const float phi = (dx == 0 && dy == 0) ? 0.0f : std::atan2(dy * k1 - dx * k2, dx * k1 + dy * k2);
    shoulderDeg = phi * kRad2DegExact;
    elbowDeg = theta * kRad2DegExact;
    return !outOfRange;
}

// ---- Wake, start, frame ----

void Arm::Awake() {
    inaccuracy = vm::Random::Range(0.0f, 0.8f);
    upperArmLength = vm::Vec2::Distance(PositionOf(upperArm), PositionOf(forearm));
    forearmLength = vm::Vec2::Distance(PositionOf(forearm), PositionOf(hand));
    if (upperArm) upperArmLimb = upperArm->GetComponent<Limb>();
    if (forearm) forearmLimb = forearm->GetComponent<Limb>();
    if (hand) handLimb = hand->GetComponent<Limb>();
}

void Arm::Start() {
    Character* c = character.get();
    vm::Camera* cam = SceneCamera();
    auto toScreen = [cam](vm::Vec2 w) { return cam ? cam->WorldToScreenPoint(w) : w; };
    Character* o = c ? c->opponent.get() : nullptr;
    if (!o && c) // the fighter may start after its arms: find the other fighter the same way
        for (Character* other : vm::Engine::Get().FindObjectsOfType<Character>())
            if (other != c) {
                o = other;
                break;
            }
    if (c && o && o->gem && !c->isCustomizeable)
        aimPoint = toScreen(o->gem->transform.position());
    else if (c && c->hips)
        aimPoint = toScreen(c->hips->transform.position() + vm::Vec2{1, 0});
}

void Arm::Update() {
    if (Dead(upperArmLimb) || Dead(forearmLimb) || Dead(handLimb)) isIKEnabled = false;
    Character* c = character.get();
    vm::Animator* anim = c ? c->animator.get() : nullptr;
    // Saved before the animator poses the bones and put back in LateUpdate ahead of the IK, so an
    // animation doesn't swing an arm that holds an item.
    if (item && anim && anim->enabled()) SaveArmRotationBeforeAnimation();
    if (c && c->isDefeated) Relax();
}

void Arm::LateUpdate() {
    Character* c = character.get();
    vm::Animator* anim = c ? c->animator.get() : nullptr;
    if (item && anim && anim->enabled()) RestoreArmRotationBeforeAnimation();
    if (!isIKEnabled) return;
    if (item && (isAiming || isRecoiling || isRestoring)) MoveIK();
    // A hand supporting the other arm's two-handed item follows a target parented to that item's
    // grip, so it is solved every frame, aim or no aim.
    if (const Arm* other = otherArm.get(); other && other->item && other->item->isTwoHanded) UpdateIK();
}

void Arm::SaveArmRotationBeforeAnimation() {
    if (upperArm) savedUpperArmRotation = upperArm->transform.rotation();
    if (forearm) savedForearmRotation = forearm->transform.rotation();
    if (hand) savedHandRotation = hand->transform.rotation();
}

void Arm::RestoreArmRotationBeforeAnimation() {
    if (upperArm) upperArm->transform.SetRotation(savedUpperArmRotation);
    if (forearm) forearm->transform.SetRotation(savedForearmRotation);
    if (hand) hand->transform.SetRotation(savedHandRotation);
}

// ---- Aiming ----

void Arm::AimAt(vm::Vec2 target) {
    Character* c = character.get();
    Arm* other = otherArm.get();
    // The arm gives up its turn only if the other one holds something; MoveIK hands the other arm
    // its turn when the movement arrives, which makes the two alternate.
    if (other && other->item) isMyTurn = false;
    aimPoint = target;
    const vm::Vec2 world = AimPoint();
    if (c) c->lastAimPoint = world;

    // Turn first, so the movement starts from where the hand and shoulder are after turning.
    if (c && c->hips) {
        const float hx = c->hips->transform.position().x;
        const Limb* hipsLimb = c->hips->GetComponent<Limb>();
        const bool hipsAlive = !hipsLimb || !hipsLimb->isDeactivated;
        if (hipsAlive && c->isMirrored && world.x > hx)
            c->TurnAround();
        else if (!c->isMirrored && world.x < hx)
            c->TurnAround();
    }

    const bool throwable = item && item->isThrowable;
    startPoint = throwable ? PositionOf(upperArm) : PositionOf(hand);
    goalPoint = MoveTowards(PositionOf(upperArm), world, Reach());
    innacuratePoint = {0, vm::Random::Range(-inaccuracy, inaccuracy)};
    // A new aim cancels any phase under way. Called again before lerp reaches 1, it starts over
    // and the earlier shot is not fired.
    lerp = 0;
    isAiming = true;
    isRecoiling = false;
    isRestoring = false;
}

void Arm::MoveIK() {
    Character* c = character.get();
    Item* it = item.get();
    vm::GameObject* target = ik.get();
    if (!c || !it || !target) return;
    Arm* other = otherArm.get();
    const bool player = c->aimsLikePlayer();

    // A computer fighter keeps following the gem while it aims, off by innacuratePoint in height;
    // a player's goal stays where AimAt put it.
    if (!player && isAiming)
        if (Character* o = c->opponent.get(); o && o->gem)
            goalPoint = MoveTowards(PositionOf(upperArm), o->gem->transform.position() + innacuratePoint, Reach());

    // lerp is the share of the way covered. The player's arm runs on unscaled time, so slowed game
    // time doesn't slow the aiming, while a computer fighter's runs on game time.
    if (player)
        lerp += ManagerSettings::playerAimingSpeed * it->firerate * vm::Random::Range(0.5f, 1.0f) *
                vm::Time::unscaledDeltaTime();
    else if (it->isAutomatic)
        lerp += ManagerSettings::aiAimingSpeed * 5 * it->firerate * vm::Random::Range(0.5f, 1.0f) * vm::Time::deltaTime();
    else
        lerp += ManagerSettings::aiAimingSpeed * vm::Random::Range(1.0f, 2.5f) * vm::Time::deltaTime();

    if (lerp < 1) {
        target->transform.SetPosition(vm::Vec2::Lerp(startPoint, goalPoint, lerp));
    } else {
        if (other && other->item) other->isMyTurn = true;
        lerp = 1;
        target->transform.SetPosition(goalPoint);
    }

    if (lerp == 1) {
        if (isAiming) {
            // Brings the bones to the goal first, so that the item acts from its final pose.
            UpdateIK();
            // Read before Action, which may let the item go.
            const bool throwable = it->isThrowable;
            const float recoil = it->recoilForce;
            if (isFakeAim) {
                isFakeAim = false;
            } else {
                it->Action();
                // The action may have let the item go (a one-throw throwable).
                if (!item) {
                    isAiming = false;
                    lerp = 0;
                    return;
                }
            }
            handPositionOnThrow = startPoint = PositionOf(hand);
            // With the hand 1 unit from the shoulder, a recoil of 0.3 leaves it 0.7 away; a recoil
            // above 1 stops at the shoulder.
            goalPoint = MoveTowards(PositionOf(hand), PositionOf(upperArm), recoil);
            if (throwable) {
                // The throwable is hidden while the arm draws back and shown again when the recoil
                // ends.
                item->gameObject()->SetActive(false);
                const bool chestAlive = c->chest && [&] {
                    const Limb* l = c->chest->GetComponent<Limb>();
                    if (!l) return false;
                    for (auto& a : c->activeLimbs)
                        if (a.get() == l) return true;
                    return false;
                }();
                goalPoint = MoveTowards(PositionOf(hand), chestAlive ? PositionOf(c->chest) : PositionOf(upperArm), 1);
            }
            lerp = 0;
            isAiming = false;
            isRecoiling = true;
        } else if (isRecoiling) {
            // Restoring starts from the target rather than the hand, and leads back to the aim
            // point, which may lie beyond reach; UpdateIK then stretches the arm towards it.
            startPoint = target->transform.position();
            goalPoint = AimPoint();
            if (it->isThrowable) {
                it->gameObject()->SetActive(true);
                goalPoint = MoveTowards(PositionOf(upperArm), handPositionOnThrow, 0.3f);
            }
            lerp = 0;
            isRecoiling = false;
            isRestoring = true;
        } else if (isRestoring) {
            lerp = 0;
            isRestoring = false;
        }
    }
    UpdateIK();
}

void Arm::UpdateIK() {
    Character* c = character.get();
    vm::GameObject* up = upperArm.get();
    vm::GameObject* fore = forearm.get();
    vm::GameObject* target = ik.get();
    if (!c || !up || !target) return;
    const bool mirrored = c->isMirrored;
    float dx = target->transform.position().x - up->transform.position().x;
    const float dy = target->transform.position().y - up->transform.position().y;
    if (mirrored) dx = -dx;

    float phi = 0, theta = 0;
    isIKOutOfRange = !SolveTwoBone(dx, dy, upperArmLength, forearmLength, isIKInverted, phi, theta);

    // phi + 90 fits a bone that hangs straight down at rotation 0. For phi = 30 the upper arm gets
    // 120, or -120 when mirrored.
    up->transform.SetRotation(mirrored ? -90 - phi : phi + 90);
    if (fore) fore->transform.SetLocalRotation(theta);
    if (vm::GameObject* h = hand.get()) {
        const vm::Vec3 r = target->transform.localEulerAngles;
        h->transform.localEulerAngles = mirrored ? vm::Vec3{-r.x, -r.y, -r.z} : r;
    }
}

// ---- Items ----

void Arm::GiveItem(const vm::GameObject* itemTemplate) {
    if (!itemTemplate) return;
    Character* c = character.get();
    Arm* other = otherArm.get();
    const bool isFront = c && c->frontArm.get() == this;
    // The front hand is busy on the grip then, so the call is refused and nothing changes.
    if (isFront && other && other->item && other->item->isTwoHanded) return;
    const Item* model = itemTemplate->GetComponent<Item>();
    if (!model) {
        vm::Log::Warn("GiveItem: '%s' is not an item", itemTemplate->name.c_str());
        return;
    }

    // A melee item skips all this: nothing is dropped, the turn stays where it is, and a limp arm
    // stays limp.
    if (!model->isMelee) {
        DropItem();
        UnRelax();
        if (ik) ik->transform.SetRotation(0);
        if (model->isTwoHanded && other) {
            other->DropItem();
            other->UnRelax();
            if (other->ik) other->ik->transform.SetRotation(0);
        }
        const bool isBack = c && c->backArm.get() == this;
        // Whichever arm receives the item, the back arm ends up with the first turn.
        isMyTurn = isBack;
        if (other) other->isMyTurn = !isBack;
        isIKEnabled = true;
    }

    vm::GameObject* at = mount ? mount.get() : hand.get();
    vm::GameObject* copy = vm::Engine::Get().Instantiate(itemTemplate, itemTemplate->transform.position(),
                                                        itemTemplate->transform.rotation(), at);
    if (!copy) return;
    // The copy keeps the template's world look: under a mirrored body its own scale takes the
    // mirror out, and the item then mirrors itself to its owner's facing.
    if (at && at->transform.IsMirrored()) copy->transform.localScale.x = -copy->transform.localScale.x;
    Item* held = copy->GetComponent<Item>();
    item = held;
    if (!held) return;
    held->SetOwnerAndSortingOrder(c);

    if (held->isTwoHanded && other) {
        vm::GameObject* grip = held->grip.get();
        if (!grip)
            if (auto* g = copy->transform.Find(Names::Object::Grip)) grip = g->gameObject();
        // Puts the other hand's target right on the grip, so it moves with the item; DropItem
        // brings it back.
        if (grip && other->ik) {
            other->ik->SetParent(grip, false);
            other->ik->transform.localPosition = {0, 0, 0};
            other->ik->transform.localEulerAngles = {0, 0, 0};
        }
        other->isIKEnabled = true;
    }

    // Without these pairs the new item could collide with its owner's body or with the item in the
    // other arm.
    std::vector<vm::Collider*> mine;
    GatherColliders(copy, mine);
    if (c)
        for (auto& fc : c->colliders)
            if (vm::Collider* a = fc.get())
                for (vm::Collider* b : mine) vm::Physics2D::IgnoreCollision(a, b);
    if (other && other->item) {
        std::vector<vm::Collider*> theirs;
        GatherColliders(other->item->gameObject(), theirs);
        for (vm::Collider* a : mine)
            for (vm::Collider* b : theirs) vm::Physics2D::IgnoreCollision(a, b);
    }
}

void Arm::DropItem() {
    Item* it = item.get();
    if (!it) return;
    Relax();
    Arm* other = otherArm.get();
    if (it->isTwoHanded && other) {
        other->Relax();
        // The other hand's target sits on this item's grip: bring it home before the item goes.
        if (Character* c = character.get(); c && other->ik) other->ik->SetParent(c->gameObject(), true);
    }
    it->Drop();
    item = nullptr;
    isMyTurn = false;
    // Without this, an arm waiting for this one's shot could go on waiting.
    if (other && other->item) other->isMyTurn = true;
}

void Arm::Relax() {
    if (isRelaxed) return;
    isRelaxed = true;
    isIKEnabled = false;
    for (auto& r : rigidbodies)
        if (auto* rb = r.get()) rb->SetIsKinematic(false);
}

// Turns the IK on even if a limb is dead; the next Update turns it off again.
void Arm::UnRelax() {
    isRelaxed = false;
    isIKEnabled = true;
    for (auto& r : rigidbodies)
        if (auto* rb = r.get()) rb->SetIsKinematic(true);
}
