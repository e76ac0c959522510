/*
 * Drives what a weapon launches, from bullets, nails, grenades and air blasts to thrown weapons,
 * with flags choosing the behaviour. FixedUpdate records heading and speed for the collision code,
 * Update runs the countdowns and LateUpdate turns spent shots into clutter. Solid contacts go
 * through the numbered steps of OnCollisionEnter, where an early return decides what survives,
 * while nails, air and fire work through the trigger callbacks, which also gather the limbs for a
 * blast. The shooter is found through the launching item, so SetItem has to come before anything
 * that asks for it. Nails share one table of pinned limbs.
 */
#include "world/Projectile.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/physics/Physics2D.h"
#include "fighters/Arm.h"
#include "fighters/Character.h"
#include "fighters/Limb.h"
#include "flow/ManagerScene.h"
#include "rules/ManagerSettings.h"
#include "rules/Names.h"
#include "world/Disassembler.h"
#include "world/Item.h"
#include "world/PutsOnFire.h"
#include "world/Janitor.h"
#include "world/WeaponsSupport.h"

using namespace vm;

namespace {

bool Tagged(const Collider* c, const char* tag) { return c && c->gameObject()->CompareTag(tag); }

// The limb a collider belongs to: on its own object, else on the object of its body.
Limb* LimbOf(const Collider* c) {
    if (!c) return nullptr;
    if (auto* l = c->gameObject()->GetComponent<Limb>()) return l;
    if (Rigidbody2D* rb = c->attachedRigidbody()) return rb->gameObject()->GetComponent<Limb>();
    return nullptr;
}

Projectile* ProjectileOf(const Collider* c) {
    if (!c) return nullptr;
    if (Rigidbody2D* rb = c->attachedRigidbody())
        if (auto* p = rb->gameObject()->GetComponent<Projectile>()) return p;
    return c->gameObject()->GetComponentInParent<Projectile>();
}

bool IsCustomizationLimb(const Limb* limb) {
    const Character* c = limb ? limb->character.get() : nullptr;
    return c && c->isCustomizeable;
}

// Gives the slope of the flight line as if it pointed right, so a shot to the left is not turned
// upside down: (-10, 0) gives 180 + 180 = 360, and (-10, 10) gives 135 + 180 = 315. A zero
// velocity gives 0.
float VelocityAngle(Vec2 v) {
    float a = std::atan2(v.y, v.x) * kRad2Deg;
    if (v.x < 0) a += 180;
    return a;
}

// A melee item with an owner on the object or below it (a back hand holding its weapon).
Item* ParryingItem(GameObject* o) {
    if (!o) return nullptr;
    for (const auto& c : o->components())
        if (auto* it = dynamic_cast<Item*>(c.get()); it && it->isMelee && it->character) return it;
    for (GameObject* ch : o->children())
        if (Item* it = ParryingItem(ch)) return it;
    return nullptr;
}

// OnCollisionEnter tells "other" from the rest by its first letter alone, so a further name that
// begins with o would drop out of the log as well.
const char* TargetName(const Collider* other) {
    if (Tagged(other, Names::Tag::Limb)) return "limb";
    if (Tagged(other, Names::Tag::Arena)) return "arena";
    if (Tagged(other, Names::Tag::Projectile) || Tagged(other, Names::Tag::Damager)) return "projectile";
    if (Tagged(other, Names::Tag::Item) || Tagged(other, Names::Tag::Melee)) return "item";
    return "other";
}

// Limbs pinned by nails: the mass they had before the first nail, so that several nails in one
// limb give back the limb's own mass and not the pinning mass of the nail before.
struct Pin {
    Ref<Rigidbody2D> body;
    const Rigidbody2D* ptr = nullptr; // guards against a handle of an earlier engine
    float mass = 1;
    bool autoMass = false;
    int nails = 0;
};
// Shared by the nails of all projectiles; an entry lives from the first nail in a limb until the
// last one lets go, or until it is purged as stale.
std::vector<Pin> g_pins;

// The returned pointer goes into g_pins, so it must not be kept across a push_back or an erase.
Pin* FindPin(const Rigidbody2D* body) {
    const Ref<Rigidbody2D> ref(body);
    for (Pin& p : g_pins)
        if (p.body == ref && p.ptr == body) return &p;
    return nullptr;
}

constexpr float kPinMass = 1000;

} // namespace

// explodeContacts_, colliders_, exploded_, missed_ and pickedOnce_ are not visited. Awake rebuilds
// colliders_, and the trigger callbacks refill explodeContacts_ to the length of limbsToExplode.
void Projectile::Fields(FieldVisitor& v) {
    v.Visit("limbsToExplode", limbsToExplode);
    v.Visit("airForce", airForce);
    v.Visit("autoforce", autoforce);
    v.Visit("collider", collider);
    v.Visit("collisionSounds", collisionSounds);
    v.Visit("ricochetSounds", ricochetSounds);
    v.Visit("explosionSounds", explosionSounds);
    v.Visit("damage", damage);
    v.Visit("disappearTimer", disappearTimer);
    v.Visit("explosion", explosion);
    v.Visit("fireParticles", fireParticles);
    v.Visit("grenadeTimer", grenadeTimer);
    v.Visit("grenadeRadius", grenadeRadius);
    v.Visit("hasCollided", hasCollided);
    v.Visit("hasReturned", hasReturned);
    v.Visit("heading", heading);
    v.Visit("isAir", isAir);
    v.Visit("isAutoTarget", isAutoTarget);
    v.Visit("isCharacterMirrored", isCharacterMirrored);
    v.Visit("isExplosive", isExplosive);
    v.Visit("isFire", isFire);
    v.Visit("isFreezer", isFreezer);
    v.Visit("isGrenade", isGrenade);
    v.Visit("isLaser", isLaser);
    v.Visit("isNail", isNail);
    v.Visit("isNailInsideOfLimb", isNailInsideOfLimb);
    v.Visit("isNailed", isNailed);
    v.Visit("nailedLimbMass", nailedLimbMass);
    v.Visit("isStuckable", isStuckable);
    v.Visit("isDestroyable", isDestroyable);
    v.Visit("isSuckingGrenade", isSuckingGrenade);
    v.Visit("isSucking", isSucking);
    v.Visit("item", item);
    v.Visit("knockback", knockback);
    v.Visit("stuckDepth", stuckDepth);
    v.Visit("limbToNail", limbToNail);
    v.Visit("nailTimer", nailTimer);
    v.Visit("pickedLimb", pickedLimb);
    v.Visit("rigidbody", rigidbody);
    v.Visit("speed", speed);
    v.Visit("spriteRenderers", spriteRenderers);
    v.Visit("suckforce", suckforce);
}

// ---- Life ----

void Projectile::Awake() {
    GameObject* self = gameObject();
    rigidbody = self->GetComponent<Rigidbody2D>();
    std::vector<Collider*> cols;
    weapons::CollectColliders(self, cols);
    colliders_.clear();
    for (Collider* c : cols) colliders_.emplace_back(c);
    collider = cols.empty() ? Ref<Collider>() : Ref<Collider>(cols.front());
    std::vector<SpriteRenderer*> sprites;
    self->GetComponentsInChildren(sprites, true);
    spriteRenderers.clear();
    for (SpriteRenderer* s : sprites) spriteRenderers.emplace_back(s);
    isDestroyable = self->GetComponent<Disassembler>() != nullptr;
    // Each pair is met once, so three colliders give three calls. Without this, parts of one
    // projectile could push against each other.
    for (size_t i = 0; i < cols.size(); ++i)
        for (size_t j = i + 1; j < cols.size(); ++j) Physics2D::IgnoreCollision(cols[i], cols[j]);
}

void Projectile::OnEnable() {
    ManagerScene::OnLoaded.Remove(this); // never twice
    ManagerScene::OnLoaded.Add(this, [this] { Loaded(); });
}

void Projectile::OnDisable() { ManagerScene::OnLoaded.Remove(this); }

void Projectile::Loaded() { Engine::Get().Destroy(gameObject()); }

void Projectile::SetItem(Item* launcher) { item = launcher; }

// The owner is read from the item at each call and not stored, so the answer turns to none when
// the item is gone or has no owner. Callers have to test it.
Character* Projectile::Shooter() const {
    const Item* it = item.get();
    return it ? it->character.get() : nullptr;
}

bool Projectile::IsThrown() const {
    const Item* it = item.get();
    return it && it->isThrowable;
}

// The order of the tests decides for mixed kinds: a thrown grenade is reported as a grenade, since
// the throw is tested near the end.
const char* Projectile::KindName() const {
    if (isNail) return "nail";
    if (isAir) return "air";
    if (isGrenade) return "grenade";
    if (isExplosive) return "explosive";
    if (isFire) return "fire";
    if (isLaser) return "laser";
    if (isAutoTarget) return "homing";
    if (IsThrown()) return "throw";
    return "bullet";
}

void Projectile::Start() {
    if (isAir) {
        Engine::Get().Destroy(gameObject(), 0.25f);
        return;
    }
    Rigidbody2D* rb = rigidbody.get();
    const Vec2 v = rb ? rb->velocity() : Vec2{};
    const float angle = VelocityAngle(v);
    if (rb) rb->SetRotation(angle);
    else transform().SetRotation(angle);
    if (rb && isNail) {
        rb->SetUseAutoMass(false);
        rb->SetMass(100);
        rb->SetGravityScale(1);
    }
    if (rb && isLaser) rb->SetGravityScale(0);
    if (Character* shooter = Shooter()) isCharacterMirrored = shooter->isMirrored;
}

void Projectile::FixedUpdate() {
    if (isAir) return;
    Rigidbody2D* rb = rigidbody.get();
    if (!rb) return;
    const Vec2 v = rb->velocity();
    // Both values outlive this step: the collision code uses them as the motion of the flight,
    // because the body's own velocity may already be changed by the impact.
    heading = v.Normalized();
    speed = v.Length();

    if (isNailInsideOfLimb && limbToNail) {
        // The nail leads and the limb follows: at each step the limb is set onto the nail. This
        // goes on after NailTo, where the body becomes kinematic again but stays put since its
        // velocity was zeroed, and ends when ReleasePinnedLimb clears limbToNail.
        rb->SetBodyType(RigidbodyType2D::Kinematic);
        if (Rigidbody2D* limb = limbToNail.get()) {
            limb->SetPosition(transform().position());
            limb->SetUseAutoMass(false);
            limb->SetMass(kPinMass);
        }
        // A kinematic body meets no fixed surface on its own; the wall ahead is looked up.
        if (!isNailed) CheckWallAhead();
    }

    if (isAutoTarget) {
        if (rb->bodyType() == RigidbodyType2D::Dynamic)
            rb->SetRotation(std::atan2(v.y, v.x) * kRad2Deg + (isCharacterMirrored ? 180.0f : 0.0f));
        // A limb is drawn only once; while there is no opponent or no active limb the draw is
        // tried again at the next step.
        if (!pickedOnce_) {
            Character* shooter = Shooter();
            Character* opponent = shooter ? shooter->opponent.get() : nullptr;
            if (opponent && !opponent->activeLimbs.empty()) {
                const int at = Random::Range(0, static_cast<int>(opponent->activeLimbs.size()));
                pickedLimb = opponent->activeLimbs[static_cast<size_t>(at)];
                pickedOnce_ = true;
            }
        }
        Limb* target = pickedLimb.get();
        if (target && !target->isDeactivated)
            if (Rigidbody2D* body = target->rigidbody.get())
                // A velocity: the shrunken step of slow motion slows it already, so the step's
                // real length sets its size.
                rb->SetVelocity((body->position() - rb->position()).Normalized() * autoforce *
                                Time::fixedUnscaledDeltaTime());
    }
}

bool Projectile::CheckWallAhead() {
    static const int arenaMask = Layers::Mask({Names::Layer::Arena});
    // The ray covers the next step and a small margin: at speed 50 with a step of 0.02 seconds it
    // is 1.05 units long.
    const float reach = speed * Time::fixedDeltaTime() + 0.05f;
    if (heading.SqrLength() < 0.5f || reach <= 0) return false;
    RaycastHit2D hit = Physics2D::Raycast(transform().position(), heading, reach, arenaMask);
    if (!hit || !Tagged(hit.collider, Names::Tag::Arena)) return false;
    NailTo(hit.collider->gameObject());
    weapons::EmitProjectileHit(KindName(), "arena");
    return true;
}

void Projectile::Update() {
    if (isAir) return;
    const float dt = Time::deltaTime();
    if (isNailed) {
        nailTimer -= dt;
        // isNailed stays true after the release, so the janitor test is what keeps this block from
        // running a second time.
        if (nailTimer <= 0 && !weapons::HasJanitor(gameObject())) {
            Rigidbody2D* rb = rigidbody.get();
            if (rb) rb->SetBodyType(RigidbodyType2D::Dynamic);
            gameObject()->SetParent(nullptr, true);
            if (rb) {
                const float u = Random::Range(-10.0f, 10.0f);
                const float w = Random::Range(0.0f, 10.0f);
                rb->SetVelocity({u, w});
                rb->SetAngularVelocity(Random::Range(-2500.0f, 2500.0f));
            }
            weapons::AddJanitor(gameObject());
            // Starts the countdown below: the loose nail is destroyed about two seconds later.
            disappearTimer = 2;
            // Has to clear limbToNail, or the next FixedUpdate would make the nail kinematic again
            // and drag the limb along.
            ReleasePinnedLimb();
        }
    }
    if (isNail && disappearTimer != -1) {
        if (disappearTimer > 0) disappearTimer -= dt;
        else Engine::Get().Destroy(gameObject());
    }
    if (isGrenade) {
        grenadeTimer -= dt;
        // Explode on a neighbouring grenade sets this timer to 0, so a chain goes off here, in
        // each grenade's own Update.
        if (grenadeTimer <= 0) Explode();
    }
}

void Projectile::LateUpdate() {
    if (isAir) return;
    GameObject* self = gameObject();
    if (self->parent()) return;
    Rigidbody2D* rb = rigidbody.get();
    // A static body is not taken for a spent shot: a grenade fixed in a wall still waits for its
    // timer.
    if (rb && speed == 0 && rb->IsSleeping() && rb->bodyType() != RigidbodyType2D::Static &&
        !weapons::HasJanitor(self))
        weapons::AddJanitor(self);
    // A throw that has slowed to a crawl changes layer once; missed_ then stays set and keeps the
    // cap below in force for the rest of its life.
    if (IsThrown() && speed > 0 && speed <= 0.1f && !missed_) {
        missed_ = true;
        weapons::SetLayerRecursive(self, Layers::NameToLayer(Names::Layer::MissedProjectile));
        if (rb) rb->SetCollisionDetectionMode(CollisionDetectionMode2D::Discrete);
    }
    // A spent throw is clutter already, clean-up or not.
    if (missed_ && rb) Janitor::CapSpeed(*rb);
}

void Projectile::OnBecameInvisible() {
    // Clutter is left to its janitor and nails to their own timers; the rest ends once off screen.
    if (weapons::HasJanitor(gameObject()) || isNail) return;
    Engine::Get().Destroy(gameObject());
}

void Projectile::OnDestroy() {
    // A nail can vanish while it still holds a limb, for example at a scene load; without this the
    // limb would keep the pinning mass.
    ReleasePinnedLimb();
    if (Item* it = item.get()) {
        auto& list = it->allItemProjectilesColliders;
        std::erase_if(list, [this](const Ref<Collider>& r) {
            if (!r) return true;
            return std::find(colliders_.begin(), colliders_.end(), r) != colliders_.end();
        });
    }
}

void Projectile::ReleasePinnedLimb() {
    Rigidbody2D* limb = limbToNail.get();
    // Cleared before anything else, so a second call, such as OnDestroy after Update, returns
    // early and does not count the same nail twice.
    limbToNail.reset();
    if (!limb) return;
    Pin* pin = FindPin(limb);
    // With two nails in a limb the first release takes the count from 2 to 1 and stops here; the
    // second reaches 0 and restores the limb.
    if (pin && --pin->nails > 0) return; // another nail still holds it
    limb->SetBodyType(RigidbodyType2D::Dynamic);
    const float mass = pin ? pin->mass : nailedLimbMass;
    const bool autoMass = pin ? pin->autoMass : true;
    if (autoMass) {
        limb->SetUseAutoMass(true);
    } else {
        limb->SetUseAutoMass(false);
        limb->SetMass(mass);
    }
    if (pin) std::erase_if(g_pins, [limb](const Pin& p) { return p.ptr == limb || p.body.get() != p.ptr; });
}

// ---- Hits ----

bool Projectile::FastAndTipFirst(const Collider* own) const {
    const Item* it = item.get();
    const float launch = it ? it->projectileVelocity : 0.0f;
    // With a launch velocity of 40 the shot must still do 20, and the part that touched must carry
    // the Damager tag.
    return speed >= 0.5f * launch && Tagged(own, Names::Tag::Damager);
}

// Adds a fixed change of velocity along the flight, so light and heavy bodies gain the same speed.
void Projectile::Knockback(Rigidbody2D* body) const {
    if (!body) return;
    body->SetVelocity(body->velocity() + heading * ManagerSettings::projectilesKnockback());
}

void Projectile::DamageLimb(Limb* limb, bool freeze) const {
    if (!limb || IsCustomizationLimb(limb)) return;
    if (freeze) limb->isFrozen = true;
    limb->Damage(transform().position(), damage, true, false);
}

void Projectile::DisableColliders() {
    for (const auto& r : colliders_)
        if (Collider* c = r.get()) c->SetEnabled(false);
}

void Projectile::StickInto(Limb* limb) {
    if (!limb) return;
    weapons::MakeSound(collisionSounds, transform(), weapons::SoundGroup::Collisions);
    DamageLimb(limb, false);
    Knockback(limb->rigidbody.get());
    // With its colliders off the stuck projectile makes no more contacts; the parent set below is
    // what LateUpdate and the collision steps read as being stuck.
    DisableColliders();
    if (Rigidbody2D* rb = rigidbody.get()) {
        rb->SetBodyType(RigidbodyType2D::Kinematic);
        rb->SetVelocity({0, 0}); // a kinematic body would otherwise carry on away from the limb
        rb->SetAngularVelocity(0);
    }
    gameObject()->SetParent(limb->gameObject(), true);
    weapons::SortAgainstSkin(limb->gameObject(), spriteRenderers);
}

void Projectile::FixInWall(bool fix) {
    if (!fix) return;
    DisableColliders();
    if (Rigidbody2D* rb = rigidbody.get()) rb->SetBodyType(RigidbodyType2D::Static);
}

// From here on the janitor decides the end: hits are no longer logged and leaving the screen no
// longer makes this class destroy the object. A blade fixed in a wall has a static body, so its
// fade begins without the resting time.
void Projectile::BecomeClutter() {
    weapons::SetLayerRecursive(gameObject(), Layers::NameToLayer(Names::Layer::Garbage));
    weapons::AddJanitor(gameObject());
}

// Lets p pass through its shooter's active limbs and held items. With firstItemColliderOnly the
// loop leaves after one collider per held item, so the remaining ones can still be hit.
void Projectile::IgnoreShooterOf(Projectile* p, bool firstItemColliderOnly) const {
    if (!p) return;
    Character* shooter = p->Shooter();
    if (!shooter) return;
    for (const auto& r : p->colliders_) {
        Collider* mine = r.get();
        if (!mine) continue;
        for (const auto& limbRef : shooter->activeLimbs)
            if (Limb* l = limbRef.get())
                if (Collider* lc = l->collider.get()) Physics2D::IgnoreCollision(mine, lc);
        for (Arm* arm : {shooter->backArm.get(), shooter->frontArm.get()})
            if (Item* held = arm ? arm->item.get() : nullptr)
                for (const auto& ic : held->itemColliders) {
                    if (Collider* c = ic.get()) Physics2D::IgnoreCollision(mine, c);
                    if (firstItemColliderOnly) break;
                }
    }
}

// The order of the steps matters: a parry ends the matter before any damage, grenades leave before
// the step that destroys ordinary shots, and gravity is restored before the hit is dealt with by
// kind. heading and speed still describe the flight before this contact.
void Projectile::OnCollisionEnter(const Collision& c) {
    Collider* other = c.collider;
    Collider* own = c.otherCollider;
    GameObject* otherObj = c.gameObject;
    if (!other || !otherObj) return;
    Character* shooter = Shooter();

    // 1. The gift target breaks under the player's shots.
    if (shooter && shooter->isPlayer && Tagged(other, Names::Tag::GiftGem)) otherObj->SendMessage("Break");
    // 2. Air blasts and nails act through their trigger areas only.
    if (isAir || isNail) return;

    // The log tells of hits in flight; clutter nudging clutter is not news.
    if (const char* target = TargetName(other); target[0] != 'o' && !weapons::HasJanitor(gameObject()))
        weapons::EmitProjectileHit(KindName(), target);

    // 3. Parry by a melee weapon in the back hand.
    if (otherObj->name == Names::Object::BackHand)
        if (Item* parrying = ParryingItem(otherObj)) {
            if (isLaser) Engine::Get().Destroy(gameObject());
            weapons::MakeSound(ricochetSounds, transform(), weapons::SoundGroup::Collisions);
            Vec3& s = transform().localScale;
            // Negating both axes looks like half a turn, which fits the reversed flight without
            // touching the body's rotation.
            s = {-s.x, -s.y, -s.z};
            Rigidbody2D* rb = rigidbody.get();
            if (rb && rb->bodyType() == RigidbodyType2D::Dynamic) {
                rb->SetAngularVelocity(-rb->angularVelocity());
                rb->SetVelocity(rb->velocity() * -1.0f);
                if (c.contactCount > 0) {
                    Character* guard = parrying->character.get();
                    if (GameObject* sparks = guard ? guard->metalSparks.get() : nullptr)
                        for (const ContactPoint2D& p : c.points()) Engine::Get().Instantiate(sparks, p.point, 0);
                    weapons::MakeMeleeClashSound(transform());
                }
            }
            if (rb) rb->SetGravityScale(1);
            IgnoreShooterOf(this, true); // a parried shot flies back past its own shooter
            return;
        }

    const bool thrown = IsThrown();

    // 4. Grenades: a touch of another projectile sets them off; otherwise they only stick or wait.
    if (isGrenade) {
        if (Tagged(other, Names::Tag::Projectile)) {
            Explode();
            return;
        }
        if (thrown && isStuckable) {
            if (Tagged(other, Names::Tag::Limb) && FastAndTipFirst(own)) StickInto(otherObj->GetComponent<Limb>());
            else if (Tagged(other, Names::Tag::Arena) && Tagged(own, Names::Tag::Damager)) FixInWall(true);
        }
        // Grenades end here, so a plain bounce off a limb or a wall neither damages nor destroys
        // them; the timer does the rest.
        return;
    }

    // 5. A thrown projectile already stuck in something is done.
    if (thrown && gameObject()->parent()) return;

    // 6. Whatever it touched, it falls from now on.
    if (Rigidbody2D* rb = rigidbody.get(); rb && rb->gravityScale() != 1) rb->SetGravityScale(1);

    // 7. A loose breakable item breaks.
    if (Tagged(other, Names::Tag::Item))
        if (Item* hit = otherObj->GetComponent<Item>(); hit && hit->isDestroyable) {
            if (Character* holder = hit->character.get()) holder->DropItem(hit);
            if (auto* d = hit->GetComponent<Disassembler>()) d->Break();
        }

    // 8. Bullet on bullet.
    Projectile* otherProjectile = otherObj->GetComponent<Projectile>();
    if (!thrown && Tagged(other, Names::Tag::Projectile) && otherProjectile && !otherProjectile->IsThrown())
        weapons::MakeSound(ricochetSounds, transform(), weapons::SoundGroup::Collisions);

    // 9. Bullet on a flying thrown weapon.
    if (!thrown && (Tagged(other, Names::Tag::Projectile) || Tagged(other, Names::Tag::Damager)) && otherProjectile &&
        otherProjectile->IsThrown() && !otherProjectile->gameObject()->parent()) {
        Item* otherItem = otherProjectile->item.get();
        if (otherItem && otherItem->isDestroyable) {
            if (auto* d = otherProjectile->GetComponent<Disassembler>()) d->Break();
        } else if (!otherProjectile->hasReturned) {
            // A thrown weapon is turned back by a shot once only; an air blast sets the same flag,
            // so a shot after it no longer reverses the flight.
            otherProjectile->hasReturned = true;
            weapons::MakeSound(ricochetSounds, transform(), weapons::SoundGroup::Collisions);
            otherProjectile->transform().localScale.x *= -1;
            if (Rigidbody2D* orb = otherProjectile->rigidbody.get(); orb && orb->bodyType() == RigidbodyType2D::Dynamic) {
                orb->SetAngularVelocity(-orb->angularVelocity());
                orb->SetVelocity(orb->velocity() * -1.0f);
            }
            IgnoreShooterOf(otherProjectile);
        }
    }

    // 10. Limbs.
    if (Tagged(other, Names::Tag::Limb)) {
        Limb* limb = otherObj->GetComponent<Limb>();
        if (limb) {
            // Outcomes for a throw: a fast blade sticks, a blunt object only deals damage and a
            // push, and a blade that touched with another part turns to clutter. A slow blade tip
            // does nothing and the flight goes on.
            if (thrown) {
                if (isStuckable && FastAndTipFirst(own)) {
                    StickInto(limb);
                } else if (!isStuckable) {
                    DamageLimb(limb, false);
                    Knockback(limb->rigidbody.get());
                } else if (!Tagged(own, Names::Tag::Damager) && !gameObject()->parent()) {
                    BecomeClutter();
                }
            } else {
                DamageLimb(limb, isFreezer);
                Knockback(limb->rigidbody.get());
                if (isStuckable && FastAndTipFirst(own)) StickInto(limb);
            }
        }
    }

    // 11. Walls take thrown blades.
    if (Tagged(other, Names::Tag::Arena) && thrown && isStuckable) {
        FixInWall(Tagged(own, Names::Tag::Damager));
        BecomeClutter();
    }

    // 12. The ending.
    if (isStuckable) return;
    if (isDestroyable) {
        if (auto* d = GetComponent<Disassembler>()) d->Break();
        return;
    }
    if (isExplosive) {
        // limbsToExplode was filled by the trigger callbacks, so the blast reaches what is inside
        // the trigger area now, not only the limb that was touched.
        for (const auto& r : limbsToExplode) {
            Limb* limb = r.get();
            if (!limb) continue;
            if (Rigidbody2D* body = limb->rigidbody.get())
                body->SetVelocity(body->velocity() + Vec2{Random::Range(-50.0f, 50.0f), Random::Range(-50.0f, 50.0f)});
            DamageLimb(limb, false);
        }
        ShowExplosion(true);
    } else if (explosion) {
        ShowExplosion(false);
    }
    Engine::Get().Destroy(gameObject());
}

// ---- Explosions ----

void Projectile::ShowExplosion(bool blast) {
    const Vec2 at = transform().position();
    if (GameObject* tmpl = explosion.get()) {
        if (GameObject* copy = Engine::Get().Instantiate(tmpl, at, transform().rotation())) {
            // The copy has no parent, so it needs the template's world scale, and it is switched
            // on in case the template is kept inactive.
            const Vec2 s = tmpl->transform.lossyScale();
            copy->transform.localScale = {s.x, s.y, 1};
            copy->SetActive(true);
            Engine::Get().Destroy(copy, 0.016f);
        }
    }
    weapons::MakeSound(explosionSounds, transform(), weapons::SoundGroup::Destructions);
    if (!blast) return;
    weapons::Shake("Explosion");
    weapons::EmitExplosion(at, grenadeRadius);
}

void Projectile::Explode() {
    // The timer and a touch by another projectile can both ask for the blast; the flag lets it
    // happen once.
    if (exploded_) return;
    exploded_ = true;
    const Vec2 at = transform().position();
    std::vector<Collider*> hits = Physics2D::OverlapCircleAll(at, grenadeRadius);
    std::vector<Limb*> struck;
    for (Collider* c : hits) {
        if (Limb* limb = LimbOf(c); limb && !limb->isDeactivated && !IsCustomizationLimb(limb)) {
            // A limb with two colliders in the circle appears twice among the hits but is pushed
            // and damaged once.
            if (std::find(struck.begin(), struck.end(), limb) != struck.end()) continue;
            struck.push_back(limb);
            if (Rigidbody2D* body = limb->rigidbody.get())
                body->SetVelocity(body->velocity() + Vec2{Random::Range(-50.0f, 50.0f), Random::Range(-50.0f, 50.0f)});
            limb->Damage(at, damage, true, false);
        }
        // The other grenade is not exploded from here; its timer runs out in its own Update, which
        // avoids one blast nesting inside another.
        if (Projectile* p = ProjectileOf(c); p && p != this && p->isGrenade) p->grenadeTimer = 0;
    }
    ShowExplosion(true);
    Engine::Get().Destroy(gameObject());
}

// ---- Trigger areas ----

void Projectile::NailTo(GameObject* surface) {
    if (Rigidbody2D* rb = rigidbody.get()) {
        // The velocity must be zeroed, since FixedUpdate may turn the body kinematic again and it
        // would then drift.
        rb->SetVelocity({0, 0});
        rb->SetAngularVelocity(0);
        rb->SetBodyType(RigidbodyType2D::Static);
    }
    gameObject()->SetParent(surface, true);
    if (Collider* c = collider.get()) c->SetEnabled(false);
    // Starts the nailTimer countdown in Update and ends both the wall look-up and further trigger
    // hits.
    isNailed = true;
}

void Projectile::OnTriggerEnter(Collider* other) {
    if (!other) return;
    Character* shooter = Shooter();

    if (isAir && shooter && !shooter->isCustomizeable) {
        if (Tagged(other, Names::Tag::Limb))
            if (Limb* limb = LimbOf(other))
                if (Character* c = limb->character.get()) c->Ragdoll();
        if (Tagged(other, Names::Tag::Projectile))
            if (Projectile* p = ProjectileOf(other)) {
                if (Rigidbody2D* prb = p->rigidbody.get()) prb->SetGravityScale(1);
                if (p->IsThrown() && !p->gameObject()->parent()) {
                    p->hasReturned = true;
                    IgnoreShooterOf(p);
                }
            }
        if (!Tagged(other, Names::Tag::Arena))
            if (Rigidbody2D* body = other->attachedRigidbody()) {
                const float m = body->mass();
                // With a mass of 2 and an airForce of 100 the x push lies between 102 and 202 and
                // the y push between -102 and 102, before k scales both.
                const float fx = Random::Range(m + airForce, m + 2 * airForce);
                const float fy = Random::Range(-m - airForce, m + airForce);
                float k = transform().TransformDirection(transform().right()).x;
                if (shooter->isMirrored) k = -k;
                body->AddForce(Vec2{fx, fy} * k);
            }
        return;
    }

    if (isNail) {
        if (isNailed) return;
        // The nail takes one limb only and passes colliders whose object name contains the skin
        // part.
        if (!isNailInsideOfLimb && Tagged(other, Names::Tag::Limb) && other->gameObject()->name.find(Names::Part::Skin) == std::string::npos) {
            if (Limb* limb = LimbOf(other)) {
                isNailInsideOfLimb = true;
                weapons::SortAgainstSkin(limb->gameObject(), spriteRenderers);
                DamageLimb(limb, false);
                if (Rigidbody2D* body = limb->rigidbody.get()) {
                    limbToNail = body;
                    nailedLimbMass = body->mass();
                    Pin* pin = FindPin(body);
                    if (!pin) {
                        // Entries whose bodies are gone are dropped before a new one is added, so
                        // the table does not grow with dead limbs.
                        std::erase_if(g_pins, [](const Pin& p) { return p.body.get() != p.ptr; });
                        g_pins.push_back({Ref<Rigidbody2D>(body), body, body->mass(), body->useAutoMass(), 0});
                        pin = &g_pins.back();
                    } else {
                        // The body may already weigh kPinMass here. For a limb of mass 3 the
                        // second nail reads 1000 from the body, but the entry still says 3.
                        nailedLimbMass = pin->mass;
                    }
                    ++pin->nails;
                }
                weapons::EmitProjectileHit(KindName(), "limb");
            }
        }
        if (Tagged(other, Names::Tag::Arena)) {
            NailTo(other->gameObject());
            weapons::EmitProjectileHit(KindName(), "arena");
            return;
        }
    }

    if (isExplosive && Tagged(other, Names::Tag::Limb))
        if (Limb* limb = LimbOf(other); limb && !limb->isDeactivated) {
            const Ref<Limb> ref(limb);
            // The counts run parallel to the limb list; limbs that have no count yet get 1.
            explodeContacts_.resize(limbsToExplode.size(), 1);
            const auto at = std::find(limbsToExplode.begin(), limbsToExplode.end(), ref);
            if (at == limbsToExplode.end()) {
                limbsToExplode.push_back(ref);
                explodeContacts_.push_back(1);
            } else {
                // A limb with two colliders in the area counts 2; it leaves the list only when
                // both have gone.
                ++explodeContacts_[static_cast<size_t>(at - limbsToExplode.begin())];
            }
        }

    if (isFire && Tagged(other, Names::Tag::Limb))
        if (Limb* limb = LimbOf(other); limb && !limb->isDeactivated && !IsCustomizationLimb(limb)) {
            limb->SetOnFire();
            // One flame picture per limb is enough; a stream of flames must not pile them up.
            GameObject* self = gameObject();
            if (!self->children().empty() && !limb->gameObject()->GetComponentInChildren<PutsOnFire>(true)) {
                if (GameObject* flame = Engine::Get().Instantiate(self->children().front(), limb->gameObject())) {
                    flame->transform.localPosition = {0, 0, 0};
                    flame->transform.localScale = {1, 1, 1};
                    flame->SetActive(true);
                    // The marker is what the search above looks for, so the next flame adds no
                    // second picture to this limb.
                    if (!flame->GetComponent<PutsOnFire>()) {
                        auto* marker = flame->AddComponent<PutsOnFire>();
                        marker->done = true;
                    }
                }
            }
        }
}

void Projectile::OnTriggerStay(Collider* other) {
    if (!other) return;
    Character* shooter = Shooter();
    if (!shooter || shooter->isCustomizeable) return;
    Character* opponent = shooter->opponent.get();
    if (!opponent) return;
    if (other->gameObject()->root() != opponent->gameObject()->root()) return;
    opponent->Ragdoll();
    if (Rigidbody2D* body = other->attachedRigidbody(); body && body->bodyType() != RigidbodyType2D::Static) {
        // The pull has the same strength at any distance: with a suckforce of 500 and a frame of
        // 0.02 seconds it adds 10 units per second towards the projectile.
        const Vec2 pull = (transform().position() - body->position()).Normalized() * suckforce * Time::deltaTime();
        body->SetVelocity(body->velocity() + pull);
    }
}

void Projectile::OnTriggerExit(Collider* other) {
    if (!isExplosive || !other) return;
    // Only what entered counts as leaving: a held item's collider never entered as its hand.
    if (!Tagged(other, Names::Tag::Limb)) return;
    if (Limb* limb = LimbOf(other)) {
        const Ref<Limb> ref(limb);
        explodeContacts_.resize(limbsToExplode.size(), 1);
        const auto at = std::find(limbsToExplode.begin(), limbsToExplode.end(), ref);
        if (at == limbsToExplode.end()) return;
        // The index is worked out before the erase makes the iterator invalid, because the same
        // position has to go from both lists.
        const size_t i = static_cast<size_t>(at - limbsToExplode.begin());
        if (--explodeContacts_[i] > 0) return; // another of its colliders is still inside
        limbsToExplode.erase(at);
        explodeContacts_.erase(explodeContacts_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}
