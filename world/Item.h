#pragma once
// Anything a fighter holds in an arm: a firearm, a melee weapon or a throwable. The arm creates
// the item under its hand mount, names its owner, moves it while aiming and calls Action at
// the release; Drop turns it into a loose body that the clean-up later clears away.
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/SpriteRenderer.h"

class Character;
class Arm;

class Item : public vm::Component {
    VM_COMPONENT(Item)
public:
    std::string actionSound;  // sound set played on every action
    std::string misfireSound; // sound set; nothing plays it
    // Colliders of every live projectile this item launched (each projectile takes its own out
    // when it goes).
    std::vector<vm::Ref<vm::Collider>> allItemProjectilesColliders;
    int ammo = 1;
    vm::Ref<Character> character; // owner; none when loose
    float closeToBodyFactor = 0;
    std::string collisionSounds;
    std::vector<vm::ObjRef> containerTemplates; // each ejected twice per action
    float containerVelocity = 0;
    float containerAngularVelocity = 0; // degrees per second
    float firerate = 1;
    bool hasHitSurface = false;
    bool isFireball = false;
    bool isMelee = false;
    bool isWeapon = false;
    bool isTwoHanded = false;
    bool isAutomatic = false;
    bool isThrowable = false;
    bool isOneThrowThrowable = false;
    bool isDestroyable = false;      // set at wake: carries a Disassembler
    bool isUsingAmmoFeature = false; // set at start from the saved switch
    std::vector<vm::Ref<vm::Collider>> itemColliders; // set at wake, inactive ones included
    float meleeDamage = 1;
    vm::ObjRef muzzle, ejector, grip;
    vm::Ref<vm::SpriteRenderer> muzzleFlash;
    float muzzleFlashTurnOffTimer = 0.01f;
    vm::Vec3 muzzleOriginalScale{1, 1, 1};
    vm::ObjRef projectileTemplate;
    vm::ObjRef containerTemplate; // one shell per action
    int projectilesPerShot = 0;
    float projectileVelocity = 0;
    bool randomColor = false;
    float recoilForce = 0;
    vm::Ref<vm::Rigidbody2D> rigidbody;
    float spreadAngle = 0; // world units of vertical aim scatter
    vm::Ref<vm::SpriteRenderer> spriteRenderer;
    std::vector<std::string> sprites; // alternative looks
    float throwableMaxAngularVelocity = 3500;
    float throwableMinAngularVelocity = 750;
    float throwingAngle = 0; // 0 stands for -90
    vm::ObjRef worldText;    // the "Ammo Count" template
    bool tesler = false;
    bool eater = false;
    float meleeDamageTimer = 0; // 0: ready

    // The item's place in the catalogue (1..51), for the events log; 0 when unknown.
    int cataloguePosition = 0;

    void Fields(vm::FieldVisitor& v) override;
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void Update() override;
    void LateUpdate() override;
    void OnCollisionEnter(const vm::Collision& c) override;

    void SetOwnerAndSortingOrder(Character* owner);
    void Action();
    void Drop();
    void MakeInactive();
    void BuildRigidbody();

    // The ammunition rule: an owner that is not the customization fighter, not melee, the saved
    // switch on and the normal game mode.
    bool IsAmmoRuleActive() const;
    // The arm of `owner` that holds this item, or none.
    Arm* HoldingArm(const Character* owner) const;

private:
    void EjectShell(const vm::GameObject* shellTemplate);
    void ShowMuzzleFlash();
    void HideMuzzleFlash();
    void LaunchProjectile(Character* owner, Arm* arm, bool& droppedForThrow);
    vm::Vec2 AimedVelocity(const Character* owner, const Arm* arm) const;
    void PruneDeadColliders();

    std::vector<vm::Collider*> scratch_;          // this projectile's colliders
    std::vector<vm::Ref<vm::Collider>> action_;   // this action's colliders
};
