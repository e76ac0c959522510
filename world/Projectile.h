#pragma once
// Whatever an item launches: a bullet, a laser bolt, a nail, a thrown object, a grenade, a burst
// of air, a flame, a homing shot. Its flags pick the behaviours; its owner is the launching
// item, through which it knows the shooting fighter.
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/SpriteRenderer.h"

class Item;
class Limb;
class Character;

class Projectile : public vm::Component {
    VM_COMPONENT(Projectile)
public:
    std::vector<vm::Ref<Limb>> limbsToExplode; // limbs inside the trigger area
    float airForce = 0;
    float autoforce = 0;
    vm::Ref<vm::Collider> collider; // own first collider, found at wake
    std::string collisionSounds;    // sound sets
    std::string ricochetSounds;
    std::string explosionSounds;
    float damage = 1;
    float disappearTimer = -1; // nails: -1 off, else seconds left
    vm::ObjRef explosion;
    vm::ObjRef fireParticles;
    float grenadeTimer = 0;
    float grenadeRadius = 0.6f;
    bool hasCollided = false;
    bool hasReturned = false;
    vm::Vec2 heading{0, 0};
    bool isAir = false;
    bool isAutoTarget = false;
    bool isCharacterMirrored = false;
    bool isExplosive = false;
    bool isFire = false;
    bool isFreezer = false;
    bool isGrenade = false;
    bool isLaser = false;
    bool isNail = false;
    bool isNailInsideOfLimb = false;
    bool isNailed = false;
    float nailedLimbMass = 0;
    bool isStuckable = false;
    bool isDestroyable = false;
    bool isSuckingGrenade = false;
    bool isSucking = false;
    vm::Ref<Item> item;
    float knockback = 0;
    float stuckDepth = 0;
    vm::Ref<vm::Rigidbody2D> limbToNail;
    float nailTimer = 0.5f;
    vm::Ref<Limb> pickedLimb;
    vm::Ref<vm::Rigidbody2D> rigidbody;
    float speed = 0;
    std::vector<vm::Ref<vm::SpriteRenderer>> spriteRenderers;
    float suckforce = 0;

    void Fields(vm::FieldVisitor& v) override;
    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void FixedUpdate() override;
    void Update() override;
    void LateUpdate() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnBecameInvisible() override;
    void OnCollisionEnter(const vm::Collision& c) override;
    void OnTriggerEnter(vm::Collider* other) override;
    void OnTriggerStay(vm::Collider* other) override;
    void OnTriggerExit(vm::Collider* other) override;

    void SetItem(Item* launcher);
    void Explode();
    void Loaded();

    // The fighter whose item launched it, or none.
    Character* Shooter() const;
    // The launching item is a throwable (the projectile is the thrown thing itself).
    bool IsThrown() const;
    // A short name of what it is, for the events log.
    const char* KindName() const;

private:
    bool FastAndTipFirst(const vm::Collider* own) const;
    void Knockback(vm::Rigidbody2D* body) const;
    void StickInto(Limb* limb);
    void DisableColliders();
    void FixInWall(bool fix);
    void BecomeClutter();
    void ShowExplosion(bool blast); // blast: an explosion proper (shake, events), else a hit effect
    void ReleasePinnedLimb();
    void NailTo(vm::GameObject* surface);
    void IgnoreShooterOf(Projectile* p, bool firstItemColliderOnly = false) const;
    void DamageLimb(Limb* limb, bool freeze) const;
    bool CheckWallAhead(); // a nail dragging a limb meets the wall by query

    std::vector<vm::Ref<vm::Collider>> colliders_; // every own collider, inactive ones included
    bool missed_ = false;     // moved to the resting layer
    bool exploded_ = false;
    // How many of each limb's colliders are inside the trigger area (a hand and the item it
    // holds are two): the limb leaves the list when the last of them leaves.
    std::vector<int> explodeContacts_;
    bool pickedOnce_ = false; // a homing shot chooses its limb once
};
