#include "fighters/Character.h"

#include <cmath>

#include "engine/core/Camera.h"
#include "engine/core/Events.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "fighters/Arm.h"
#include "fighters/Limb.h"
#include "flow/ManagerGameplay.h"
#include "flow/ManagerScene.h"
#include "flow/ManagerTime.h"
#include "progression/ManagerContent.h"
#include "progression/ManagerData.h"
#include "rules/ManagerSettings.h"
#include "rules/Names.h"
#include "world/Rope.h"

namespace {

constexpr float kRad2DegExact = 57.29578f;

// Draws hue, saturation and value in the given ranges and converts them to RGB by splitting the
// colour wheel into six sectors. For h = 0.5, s = 1, v = 1 the sector is 3 and f is 0, so p = 0, q
// = 1 and the result is {0, 1, 1}, cyan.
vm::Color RandomHsv(float hMin, float hMax, float sMin, float sMax, float vMin, float vMax) {
    const float h = vm::Random::Range(hMin, hMax);
    const float s = vm::Random::Range(sMin, sMax);
    const float v = vm::Random::Range(vMin, vMax);
    // Hue 1 is the same colour as hue 0; folding it back keeps the sector within 0 to 5.
    const float h6 = (h >= 1.0f ? 0.0f : h) * 6.0f;
    const int sector = static_cast<int>(std::floor(h6));
    const float f = h6 - static_cast<float>(sector);
    const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (sector) {
    case 0: return {v, t, p, 1};
    case 1: return {q, v, p, 1};
    case 2: return {p, v, t, 1};
    case 3: return {p, q, v, 1};
    case 4: return {t, p, v, 1};
    default: return {v, p, q, 1};
    }
}

// An empty needle would be found in every string, so it is refused; otherwise an unnamed picture
// would fit each layer.
bool Contains(const std::string& hay, const std::string& needle) {
    return !needle.empty() && hay.find(needle) != std::string::npos;
}

// A clothing picture fits a layer when the layer's name holds the picture's name, or when the
// picture is "<skin> <layer>" for the layer ("Skin <layer>") it dresses.
bool SkinPictureFits(const std::string& layerName, const std::string& picture) {
    if (Contains(layerName, picture)) return true;
    const std::string prefix = "Skin ";
    if (layerName.size() <= prefix.size() || layerName.compare(0, prefix.size(), prefix) != 0) return false;
    // The leading space makes the layer's part match whole words: for the layer "Skin Hand" the
    // tail is " Hand", so "Knight Hand" fits and "Knight Backhand" doesn't.
    const std::string tail = " " + layerName.substr(prefix.size());
    return picture.size() > tail.size() && picture.compare(picture.size() - tail.size(), tail.size(), tail) == 0;
}

Limb* LimbOn(const vm::ObjRef& o) {
    vm::GameObject* g = o.get();
    return g ? g->GetComponent<Limb>() : nullptr;
}

vm::Rigidbody2D* BodyOn(const vm::ObjRef& o) {
    vm::GameObject* g = o.get();
    return g ? g->GetComponent<vm::Rigidbody2D>() : nullptr;
}

// Runs while the fighter wakes, before its children are live: "active" is the objects' own flag.
void CollectActiveNamed(vm::GameObject* o, const std::string& name, std::vector<vm::ObjRef>& out) {
    // An inactive object ends the search for its whole subtree. A match doesn't end it, so spots
    // nested under another spot are found too.
    if (!o->activeSelf()) return;
    if (o->name == name) out.push_back(o->ref());
    for (auto* ch : o->children()) CollectActiveNamed(ch, name, out);
}

void CollectLimbSprites(vm::GameObject* o, std::vector<vm::SpriteRenderer*>& out) {
    if (!o->activeInHierarchy()) return;
    if (o->CompareTag(Names::Tag::Limb))
        if (auto* s = o->GetComponent<vm::SpriteRenderer>()) out.push_back(s);
    for (auto* ch : o->children()) CollectLimbSprites(ch, out);
}

vm::Camera* SceneCamera() {
    if (auto* c = ManagerScene::sceneCamera.get()) return c;
    return vm::Camera::main();
}

} // namespace

// Pairs members with names for the visitor. The cached limbs and the two body lists are left out,
// because CacheParts rebuilds them from the part references listed here.
void Character::Fields(vm::FieldVisitor& v) {
    v.Visit("material", material);
    v.Visit("materialsSprites", materialsSprites);
    v.Visit("activeLimbs", activeLimbs);
    v.Visit("animator", animator);
    v.Visit("appliedPose", appliedPose);
    v.Visit("backArm", backArm);
    v.Visit("frontArm", frontArm);
    v.Visit("colliders", colliders);
    v.Visit("distanceToFlip", distanceToFlip);
    v.Visit("gem", gem);
    v.Visit("gems", gems);
    v.Visit("gemSpriteRenderer", gemSpriteRenderer);
    v.Visit("headRigidbody", headRigidbody);
    v.Visit("chestRigidbody", chestRigidbody);
    v.Visit("hips", hips);
    v.Visit("spine", spine);
    v.Visit("chest", chest);
    v.Visit("neck", neck);
    v.Visit("head", head);
    v.Visit("backUpperArm", backUpperArm);
    v.Visit("backForearm", backForearm);
    v.Visit("backHand", backHand);
    v.Visit("frontUpperArm", frontUpperArm);
    v.Visit("frontForearm", frontForearm);
    v.Visit("frontHand", frontHand);
    v.Visit("backThigh", backThigh);
    v.Visit("backShin", backShin);
    v.Visit("backFoot", backFoot);
    v.Visit("frontThigh", frontThigh);
    v.Visit("frontShin", frontShin);
    v.Visit("frontFoot", frontFoot);
    v.Visit("isCustomizeable", isCustomizeable);
    v.Visit("isPlayer", isPlayer);
    v.Visit("joints", joints);
    v.Visit("meleeSpawn", meleeSpawn);
    v.Visit("opponent", opponent);
    v.Visit("rigidbodies", rigidbodies);
    v.Visit("ropeTemplate", ropeTemplate);
    v.Visit("chipsParticlesTemplate", chipsParticlesTemplate);
    v.Visit("woodenChips", woodenChips);
    v.Visit("metalSparks", metalSparks);
    v.Visit("grassPieces", grassPieces);
    v.Visit("rubberPieces", rubberPieces);
    v.Visit("plasticPieces", plasticPieces);
    v.Visit("glassPieces", glassPieces);
    v.Visit("rockPieces", rockPieces);
    v.Visit("cartonPieces", cartonPieces);
    v.Visit("cottonPieces", cottonPieces);
    v.Visit("skins", skins);
    v.Visit("soulTemplate", soulTemplate);
    v.Visit("stabilizerForce", stabilizerForce);
    v.Visit("stabilizerRayDistanceFromHeadToGround", stabilizerRayDistanceFromHeadToGround);
    v.Visit("surface", surface);
}

// ---- Wake and start ----

void Character::CacheParts() {
    // Looks the parts up once, so the checks made every frame don't search for components. It
    // needs the part references to be filled in. A part without a Limb leaves an empty reference,
    // which PartAlive reads as dead.
    backUpperArmLimb_ = LimbOn(backUpperArm);
    backForearmLimb_ = LimbOn(backForearm);
    backHandLimb_ = LimbOn(backHand);
    frontUpperArmLimb_ = LimbOn(frontUpperArm);
    frontForearmLimb_ = LimbOn(frontForearm);
    frontHandLimb_ = LimbOn(frontHand);
    neckLimb_ = LimbOn(neck);
    headLimb_ = LimbOn(head);
    backShinLimb_ = LimbOn(backShin);
    frontShinLimb_ = LimbOn(frontShin);
    hipsLimb_ = LimbOn(hips);
    // Both lists are emptied first, so a second call would not add the same bodies twice.
    frontArmBodies_.clear();
    for (const vm::ObjRef* o : {&frontUpperArm, &frontForearm, &frontHand})
        if (auto* rb = BodyOn(*o)) frontArmBodies_.push_back(rb);
    legBodies_.clear();
    for (const vm::ObjRef* o : {&backThigh, &backShin, &backFoot, &frontThigh, &frontShin, &frontFoot})
        if (auto* rb = BodyOn(*o)) legBodies_.push_back(rb);
    animator = GetComponent<vm::Animator>();
}

void Character::Awake() {
    CacheParts();

    // The fighter never collides with itself: one group, which the contact filter reads from
    // the fixtures without looking up pairs.
    std::vector<vm::Collider*> own;
    for (auto& c : colliders)
        if (c) own.push_back(c.get());
    vm::Physics2D::IgnoreCollisionsAmong(own);

    gems.clear();
    for (auto* ch : gameObject()->children()) CollectActiveNamed(ch, Names::Object::Gem, gems);
    gem.reset();
    for (auto& g : gems)
        if (g && g->parent() && Contains(g->parent()->name, Names::Part::Chest)) {
            gem = g;
            break;
        }

    chosenColorForPlasticMaterial = RandomHsv(0, 1, 0.25f, 1, 0.25f, 1);
    surface = vm::Engine::Get().Find(Names::Object::Surface);
    arenaMask_ = vm::Layers::Mask({Names::Layer::Arena});
}

void Character::Start() {
    // 1. The gem spot.
    if (!isCustomizeable && !gems.empty()) gem = gems[static_cast<size_t>(vm::Random::Range(0, static_cast<int>(gems.size())))];
    if (!gem && !gems.empty()) gem = gems.front(); // a template without a chest spot still gets a gem
    if (vm::GameObject* g = gem.get()) {
        for (vm::GameObject* p = g->parent(); p; p = p->parent())
            if (auto* limb = p->GetComponent<Limb>()) {
                limb->isVital = true;
                break;
            }
    }
    for (auto& g : gems)
        if (g && !(g == gem)) vm::Engine::Get().Destroy(g.get());
    gems.clear();

    // 2. The player's gem kind brings its core. In a duel both fighters are people's and each
    //    carries one; the right one is of the player's kind too, as the opponent setup it wears
    //    has no gem of its own (and the player's kind is one the record owns).
    const bool carriesCore = isPlayer || (isPlayerControlled && MatchMode::duel);
    if (carriesCore && gem && ManagerContent::instance) {
        const auto& list = ManagerContent::instance->gemsTemplates;
        const int kind = ManagerData::CheckedPosition(ManagerData::chosenGemType(), static_cast<int>(list.size()), 0,
                                                      "chosen gem type");
        if (kind >= 0 && list[static_cast<size_t>(kind)]) {
            const vm::GameObject* t = list[static_cast<size_t>(kind)].get();
            vm::Engine::Get().Instantiate(t, gem->transform.position(), gem->transform.rotation(), gem.get());
        }
    }

    // 3. The gem's colour.
    if (vm::GameObject* g = gem.get()) {
        gemSpriteRenderer = g->GetComponentInChildren<vm::SpriteRenderer>();
        if (auto* sr = gemSpriteRenderer.get()) {
            sr->color = ManagerData::color();
            if (!isPlayer) {
                const float r = vm::Random::Value();
                const float gg = vm::Random::Value();
                const float b = vm::Random::Value();
                sr->color = vm::Color{r, gg, b, 1};
            }
        }
    }

    // 4. The opponent.
    opponent = nullptr;
    for (Character* c : vm::Engine::Get().FindObjectsOfType<Character>())
        if (c != this) {
            opponent = c;
            break;
        }

    // 5. Face the opponent.
    if (Character* o = opponent.get(); o && o->transform().position().x < transform().position().x) {
        TurnAround();
        if (appliedPose == 7) transform().localEulerAngles.z = -25.5f;
    }

    // 6. A lower chest balance point keeps a ragdoll upright longer.
    headRigidbody = BodyOn(head);
    chestRigidbody = BodyOn(chest);
    if (auto* rb = chestRigidbody.get()) {
        vm::Physics2D::SyncTransforms(); // the body's own centre is known once it is built
        rb->SetCenterOfMass(rb->centerOfMass() + vm::Vec2{0, 0.25f});
    }

    // 7. A rope for every joint.
    if (vm::GameObject* rope = ropeTemplate.get()) {
        for (auto& j : joints) {
            vm::HingeJoint2D* joint = j.get();
            if (!joint) continue;
            vm::GameObject* at = joint->gameObject();
            vm::GameObject* copy =
                vm::Engine::Get().Instantiate(rope, rope->transform.position(), rope->transform.rotation(), at);
            if (!copy) continue;
            if (auto* r = copy->GetComponent<Rope>()) r->joint = vm::Ref<vm::HingeJoint2D>(joint);
        }
    }
}

// ---- Frame ----

bool Character::PartAlive(const vm::Ref<Limb>& limb) const {
    // A missing limb counts as dead. The callers then drop the item or skip the movement instead
    // of reading an empty reference.
    const Limb* l = limb.get();
    return l && !l->isDeactivated;
}

// An arm holds its item just as long as its upper arm, forearm and hand all live. The drop goes
// through the fighter's DropItem rather than the arm's, because that one also checks whether the
// last weapon is gone.
void Character::Update() {
    if (Arm* arm = backArm.get(); arm && arm->item)
        if (!PartAlive(backUpperArmLimb_) || !PartAlive(backForearmLimb_) || !PartAlive(backHandLimb_))
            DropItem(arm->item.get());
    if (Arm* arm = frontArm.get(); arm && arm->item)
        if (!PartAlive(frontUpperArmLimb_) || !PartAlive(frontForearmLimb_) || !PartAlive(frontHandLimb_))
            DropItem(arm->item.get());
}

void Character::LateUpdate() {
    if (isDefeated) return;
    if (!updatedIKforLyingPose && appliedPose == 5 && !isCustomizeable) SetUpLyingPose();

    if (head && neck && head->parent() == neck.get() && PartAlive(neckLimb_) && PartAlive(headLimb_))
        LookAtAimPointOrOpponent();

    FacingRule();
    Stabilize();

    // The HUD's pointer pair reads the gem's picture from gemSpriteRenderer from now on.
    updatedPointersSprites = true;
}

// Prepares pose 5, in which the fighter aims from the floor with part of its body limp. The flag
// is set first, so this runs a single time even if there is no opponent yet.
void Character::SetUpLyingPose() {
    updatedIKforLyingPose = true;
    if (auto* a = animator.get()) a->SetEnabled(false);

    Character* o = opponent.get();
    if (o && o->gem) {
        const float floorY = surface ? surface->transform.position().y : transform().position().y;
        // Aims at the floor beneath the opponent's gem: a gem at (4, 2) over a floor at y = -3
        // gives (4, -3). AimAt expects screen pixels, so the point is then converted through the
        // camera.
        const vm::Vec2 world{o->gem->transform.position().x, floorY};
        vm::Camera* cam = SceneCamera();
        const vm::Vec2 target = cam ? cam->WorldToScreenPoint(world) : world;
        Arm* back = backArm.get();
        Arm* front = frontArm.get();
        if (back && back->item) {
            back->isFakeAim = true;
            back->AimAt(target);
        }
        // The front arm joins in when it has an item of its own and the back item leaves it free.
        if (back && front && back->item && front->item && !back->item->isTwoHanded) {
            front->isFakeAim = true;
            front->AimAt(target);
        }
    }
    // An empty front arm and both legs go limp, while the other parts stay under kinematic
    // control.
    if (Arm* front = frontArm.get(); front && !front->item) PartialRagdoll(frontArmBodies_);
    PartialRagdoll(legBodies_);
}

// Turns the fighter once the opponent's gem has passed the hips by more than distanceToFlip. With
// hips at 2 and a distance of 0.5, it turns left below 1.5 and back right above 2.5; the gap keeps
// it from flipping back and forth when both stand close together.
void Character::FacingRule() {
    Character* o = opponent.get();
    if (!o || o->isDefeated || !hips || !o->gem) return;
    const float hx = hips->transform.position().x;
    const float gx = o->gem->transform.position().x;
    if ((!isMirrored && gx < hx - distanceToFlip) || (isMirrored && gx > hx + distanceToFlip)) TurnAround();
}

// Helps a limp fighter stay upright while it still has a gun, a living head and shins, and an
// opponent to fight. Losing any of these lets it fall.
void Character::Stabilize() {
    Character* o = opponent.get();
    if (isDefeated || !isRagdoll || !hasItems() || !o || o->isDefeated) return;
    if (!headRigidbody || !head || !backShin || !frontShin) return;
    if (!PartAlive(headLimb_) || !PartAlive(backShinLimb_) || !PartAlive(frontShinLimb_)) return;

    const vm::RaycastHit2D hit = vm::Physics2D::Raycast(head->transform.position(), {0, -1},
                                                        stabilizerRayDistanceFromHeadToGround, arenaMask_);
    rayFromHeadToSurface = RayHit{hit.point, hit.normal, hit.distance, hit.fraction, vm::Ref<vm::Collider>(hit.collider)};
    // With no ground within reach below the head, the fighter is in the air and gets no help.
    if (!hit) return;
    if (auto* rb = chestRigidbody.get()) {
        // Cancels gravity for the chest and adds a lift of half stabilizerForce, scaled by frame
        // time. With gravity at -10, a force of 20 and a 0.02 s frame, the chest gains (10 + 10) *
        // 0.02 = 0.4 units per second upwards.
        const vm::Vec2 help = (-vm::Physics2D::gravity() + vm::Vec2{0, 1} * stabilizerForce * 0.5f) * vm::Time::deltaTime();
        rb->SetVelocity(rb->velocity() + help);
    }
}

// Routes animation events by name. The strings must match the event names exactly; an unknown name
// returns false and does nothing.
bool Character::OnMessage(const std::string& name) {
    if (name == "JumpLeftAnimationEvent") {
        JumpLeftAnimationEvent();
        return true;
    }
    if (name == "JumpRightAnimationEvent") {
        JumpRightAnimationEvent();
        return true;
    }
    return false;
}

// ---- Items ----

bool Character::hasItems() const {
    const Arm* back = backArm.get();
    const Arm* front = frontArm.get();
    const Item* backItem = back ? back->item.get() : nullptr;
    // A melee weapon in the back arm makes the answer false whatever the front arm holds.
    // Stabilize and the weapons-only rule in DropItem both rely on this.
    if (backItem && backItem->isMelee) return false;
    return backItem || (front && front->item);
}

void Character::GiveItem(const vm::GameObject* itemTemplate) {
    if (!itemTemplate) return;
    Arm* back = backArm.get();
    Arm* front = frontArm.get();
    if (back && !back->item) {
        back->GiveItem(itemTemplate);
        return;
    }
    const Item* t = itemTemplate->GetComponent<Item>();
    if (front && !front->item && t && t->isTwoHanded) front->GiveItem(itemTemplate);
}

// Lets go of the item through whichever arm holds it, then checks whether the fighter is out of
// weapons. In game mode 2, outside demo, tutorial and pause, that costs it all its active limbs.
void Character::DropItem(Item* item) {
    if (!item) return;
    if (Arm* back = backArm.get(); back && back->item.get() == item)
        back->DropItem();
    else if (Arm* front = frontArm.get(); front && front->item.get() == item)
        front->DropItem();
    if (hasItems()) return;

    // Weapons only: a fighter that has lost its last weapon is out.
    ManagerGameplay* g = ManagerGameplay::instance;
    const bool paused = ManagerTime::instance && ManagerTime::instance->isPaused;
    if (!g || g->isDemo || g->isTutorial || g->gameMode != 2 || paused) return;
    // Works on a copy, because damaging a limb may change activeLimbs and upset a loop over the
    // list itself. Each limb is dealt exactly the health it has left.
    const std::vector<vm::Ref<Limb>> snapshot = activeLimbs;
    for (auto& l : snapshot)
        if (Limb* limb = l.get()) limb->Damage(limb->transform().position(), limb->health, true, false);
}

// Calls the arms directly, so emptying both hands this way doesn't set off the weapons-only rule
// in DropItem.
void Character::DropItems() {
    if (Arm* back = backArm.get(); back && back->item) back->DropItem();
    if (Arm* front = frontArm.get(); front && front->item) front->DropItem();
}

// ---- Physics ----

void Character::Ragdoll() {
    // Nothing in this class turns the flag back, so repeated calls return here. The animator stops
    // before the bodies are freed; otherwise it would keep pulling parts that physics now moves.
    if (isRagdoll) return;
    isRagdoll = true;
    if (auto* a = animator.get()) a->SetEnabled(false);
    for (auto& r : rigidbodies)
        if (auto* rb = r.get()) rb->SetIsKinematic(false);
    if (appliedPose == 7) transform().localEulerAngles.z = 0;
}

void Character::PartialRagdoll(const std::vector<vm::Ref<vm::Rigidbody2D>>& list) {
    // Frees just the given bodies and leaves isRagdoll unset, so a later full Ragdoll still does
    // its work.
    for (auto& r : list)
        if (auto* rb = r.get()) rb->SetIsKinematic(false);
}

void Character::Jump(vm::Vec2 direction) {
    // Goes limp first, since kinematic bodies don't answer to gravity or contacts. The direction
    // is a change of velocity, not a force, so heavy and light parts gain the same: a part moving
    // at (1, 0) with a jump of (3, 5) leaves at (4, 5).
    Ragdoll();
    for (auto& r : rigidbodies)
        if (auto* rb = r.get()) rb->SetVelocity(rb->velocity() + direction);
}

void Character::JumpLeftAnimationEvent() {
    const vm::Vec2 j = ManagerSettings::characterJumpForce;
    Jump({-j.x, j.y});
    vm::Events::Emit("jump_takeoff", {{"side", SpawnSide()}, {"direction", "left"}, {"timeScale", vm::Time::timeScale()}});
}

void Character::JumpRightAnimationEvent() {
    Jump(ManagerSettings::characterJumpForce);
    vm::Events::Emit("jump_takeoff", {{"side", SpawnSide()}, {"direction", "right"}, {"timeScale", vm::Time::timeScale()}});
}

// ---- Facing and looking ----

void Character::TurnAround() {
    // Mirrors the fighter by flipping the hips' horizontal scale, which its child objects follow.
    // Without hips, or with the hips limb deactivated, nothing changes.
    vm::GameObject* h = hips.get();
    if (!h) return;
    if (Limb* l = hipsLimb_.get(); l && l->isDeactivated) return;
    h->transform.localScale.x = -h->transform.localScale.x;
    // Mirroring reverses the sense of the joint angles, so limits must be mirrored along with the
    // scale or the limbs would bend the wrong way. Joints without limits need nothing.
    for (auto& j : joints)
        if (auto* joint = j.get(); joint && joint->useLimits()) joint->MirrorLimits();
    // Read back from the scale instead of toggled, so the flag can't drift away from what is on
    // screen.
    isMirrored = h->transform.localScale.x < 0;
}

void Character::LookAtAimPointOrOpponent() {
    Character* o = opponent.get();
    if (!aimsLikePlayer() && o && o->isDefeated) return;
    vm::GameObject* h = head.get();

    if (isPlayer && isCustomizeable && lastAimPoint == vm::Vec2{0, 0} && h)
        lastAimPoint = h->transform.position() + vm::Vec2{100, 0};

    auto towardsOpponent = [&]() -> vm::Vec2 {
        const vm::Vec2 own = h->transform.position();
        const vm::Vec2 theirs = o->head->transform.position();
        return isMirrored ? own - theirs : theirs - own;
    };

    vm::Vec2 d{0, 0};
    const Arm* back = backArm.get();
    const Arm* front = frontArm.get();
    const bool backHoldsGun = back && back->item && !back->item->isMelee;
    const bool frontHolds = front && front->item;
    if (!isRagdoll && lastAimPoint == vm::Vec2{0, 0} && h && o && o->head) {
        d = towardsOpponent();
    } else if (h && (backHoldsGun || frontHolds)) {
        const vm::Vec2 own = h->transform.position();
        d = isMirrored ? own - lastAimPoint : lastAimPoint - own;
    }
    if (!aimsLikePlayer() && !isRagdoll && h && o && o->head && !o->isDefeated) d = towardsOpponent();

    if (!(d == vm::Vec2{0, 0}) && h) h->transform.SetRotation(std::atan2(d.y, d.x) * kRad2DegExact);
}

// ---- Appearance ----

void Character::ApplyPose(int value) {
    // Stored before the animator is looked for, because the special handling of poses 5 and 7
    // reads this number.
    appliedPose = value;
    vm::Animator* a = animator.get();
    // Lets a pose be applied even when the cached animator reference is still empty.
    if (!a) a = GetComponent<vm::Animator>();
    if (!a) return;
    a->SetInteger("Pose", value);
    // States are found by name, so value 3 needs a state called "Pose 3". Without one the bodies
    // are left where they are.
    if (!a->Play("Pose " + std::to_string(value))) return;
    if (isRagdoll || !a->isActiveAndEnabled()) return;
    // Take the pose at once. Left to the next frames, the kinematic parts would swing into it
    // at thousands of degrees a second and keep that spin if the fighter went limp right then.
    // The joints are built first, so they measure their angles from the rest pose.
    vm::Physics2D::SyncTransforms();
    a->Sample();
    // Read every pose before moving any body: moving a body rewrites its object.
    struct Pose {
        vm::Rigidbody2D* rb;
        vm::Vec2 position;
        float rotation;
    };
    std::vector<Pose> poses;
    poses.reserve(rigidbodies.size());
    // Bodies already under physics are left out, so a limb that has gone limp isn't pulled back
    // into the pose.
    for (auto& r : rigidbodies)
        if (vm::Rigidbody2D* rb = r.get(); rb && rb->isKinematic())
            poses.push_back({rb, rb->transform().position(), rb->transform().rotation()});
    for (const Pose& p : poses) {
        p.rb->SetPosition(p.position);
        p.rb->SetRotation(p.rotation);
    }
}

// Replaces the whole dress. When several pictures fit a layer the last one wins, and a layer that
// none fits is emptied, so nothing of an earlier skin shows through.
void Character::ApplySkin(const std::vector<std::string>& sprites) {
    for (auto& layer : skins) {
        vm::SpriteRenderer* sr = layer.get();
        if (!sr) continue;
        const std::string& name = sr->gameObject()->name;
        std::string chosen;
        for (const auto& picture : sprites)
            if (!picture.empty() && SkinPictureFits(name, picture)) chosen = picture;
        sr->sprite = chosen;
    }
}

// Changes just the layers this picture fits, so calls can be combined to build a dress from
// pieces.
void Character::ApplySkinPartially(const std::string& sprite) {
    if (sprite.empty()) return;
    for (auto& layer : skins)
        if (vm::SpriteRenderer* sr = layer.get(); sr && SkinPictureFits(sr->gameObject()->name, sprite))
            sr->sprite = sprite;
}

void Character::RemoveSkin() {
    for (auto& layer : skins)
        if (vm::SpriteRenderer* sr = layer.get()) sr->sprite.clear();
}

// Health added to each active limb by a material. Negative values weaken the fighter: Carton takes
// 1.5 from every limb, while Wood is the neutral base.
float Character::HealthChange(Materials m) {
    switch (m) {
    case Wood: return 0;
    case Metal: return 5;
    case Grass: return -1;
    case Rubber: return 1;
    case Plastic: return 2;
    case Glass: return 3;
    case Rock: return 4;
    case Carton: return -1.5f;
    case Cotton: return 0.5f;
    }
    return 0;
}

vm::ObjRef Character::HitEffectTemplate(Materials m) const {
    switch (m) {
    case Wood: return woodenChips;
    case Metal: return metalSparks;
    case Grass: return grassPieces;
    case Rubber: return rubberPieces;
    case Plastic: return plasticPieces;
    case Glass: return glassPieces;
    case Rock: return rockPieces;
    case Carton: return cartonPieces;
    case Cotton: return cottonPieces;
    }
    return {};
}

const char* Character::MaterialName(Materials m) {
    // Indexed by the enum's number, so the order here must follow the order of Materials.
    static const char* const names[kMaterialCount] = {"Wood",  "Metal", "Grass",  "Rubber", "Plastic",
                                                      "Glass", "Rock",  "Carton", "Cotton"};
    const int i = static_cast<int>(m);
    return i >= 0 && i < kMaterialCount ? names[i] : "";
}

void Character::ChangeMaterial(int value) {
    // Checked while still a plain number, so a bad value is reported as it came in and never
    // turned into a material.
    if (value < 0 || value >= kMaterialCount) {
        vm::Log::Warn("ChangeMaterial: no body material %d, the fighter keeps %s", value, MaterialName(material));
        return;
    }
    ChangeMaterial(static_cast<Materials>(value));
}

void Character::ChangeMaterial(Materials value) {
    const int index = static_cast<int>(value);
    if (index < 0 || index >= kMaterialCount) {
        vm::Log::Warn("ChangeMaterial: no body material %d, the fighter keeps %s", index, MaterialName(material));
        return;
    }
    material = value;

    // Pictures are optional: a material without an entry keeps the old look, yet health and hit
    // effect still change below.
    if (static_cast<size_t>(index) < materialsSprites.size()) {
        const auto& pictures = materialsSprites[static_cast<size_t>(index)].sprites;
        std::vector<vm::SpriteRenderer*> parts;
        for (auto* ch : gameObject()->children()) CollectLimbSprites(ch, parts);
        for (auto* sr : parts) {
            // The test runs the other way from clothing: the picture's name must contain the
            // part's name, as "Metal Chest" does for "Chest". The last match wins, and a part
            // without one keeps its picture.
            const std::string& name = sr->gameObject()->name;
            for (const auto& picture : pictures)
                if (Contains(picture, name)) sr->sprite = picture;
        }
    } else {
        vm::Log::Dev("ChangeMaterial: no pictures for %s", MaterialName(value));
    }

    // The change adds up on every call.
    const float change = HealthChange(value);
    // Nothing is taken back from the former material: Glass twice gives 6 more health, and Metal
    // followed by Wood leaves the 5 from Metal.
    for (auto& l : activeLimbs)
        if (Limb* limb = l.get()) limb->health += change;
    chipsParticlesTemplate = HitEffectTemplate(value);
}

// ---- The end of the round ----

const char* Character::SpawnSide() const {
    // The match manager's own slots come first, because they hold even after the fighter has
    // moved.
    if (const ManagerGameplay* g = ManagerGameplay::instance) {
        if (g->leftCharacter.get() == this) return "left";
        if (g->rightCharacter.get() == this) return "right";
    }
    if (isCustomizeable) return "customization";
    // Built without the match manager: the root stays where the fighter was spawned.
    return transform().position().x < 0 ? "left" : "right";
}

void Character::Defeat() {
    if (isDefeated) return;
    isDefeated = true;

    if (ManagerTime* time = ManagerTime::instance) time->ManualSlowMotionOffAtDefeat();

    if (Character* o = opponent.get())
        for (auto& l : o->activeLimbs)
            if (Limb* limb = l.get()) limb->health = 1000;

    for (Arm* arm : {backArm.get(), frontArm.get()}) {
        if (!arm || !arm->item) continue;
        if (vm::Random::Value() <= ManagerSettings::itemDropOnDefeatChance)
            arm->DropItem();
        else if (Item* it = arm->item.get(); it && it->gameObject()->parent())
            it->MakeInactive();
    }

    if (ManagerGameplay* g = ManagerGameplay::instance; g && !g->isDemo && !g->isTutorial && !g->isDuel)
        ++ManagerGameplay::roundsPlayed;

    vm::Events::Emit("defeat", {{"side", SpawnSide()}, {"isPlayer", isPlayer}});
    OnGemDestroyed.Raise(this);
}
