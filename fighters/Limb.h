#pragma once
// A body part of a fighter: its health, cracks, burning and freezing, collision damage, and its
// destruction, which drops it from the body, lets go of what hangs on it and, for the part that
// holds the gem, defeats the fighter and releases a soul. All damage enters through Damage.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/physics/Physics2D.h"
#include "engine/render/SpriteRenderer.h"
#include "fighters/Arm.h"
#include "fighters/Character.h"
#include "rules/ManagerSettings.h"

class Limb : public vm::Component {
    VM_COMPONENT(Limb)
public:
    static constexpr float kMaxSpeed = 30;            // world units per second
    static constexpr float kFireDamage = 0.5f;        // per tick
    static constexpr float kFireInterval = 0.5f;      // seconds between ticks
    static constexpr float kCameraLeaveDelay = 0.5f;  // seconds a dead part stays framed
    static constexpr vm::Color kFrozenColor{88.0f / 255.0f, 143.0f / 255.0f, 1, 1};
    static constexpr vm::Color kDestroyedColor{0.5f, 0.5f, 0.5f, 1};

    vm::Ref<Character> character;
    vm::Ref<vm::Collider> collider;
    vm::Ref<vm::Rigidbody2D> rigidbody;
    vm::Ref<vm::SpriteRenderer> spriteRenderer;
    vm::Ref<vm::SpriteRenderer> cracksSpriteRenderer;
    vm::Ref<vm::HingeJoint2D> hj2d;
    float health = 4;
    float speed = 0; // squared
    vm::Color initialColor = vm::Color::White();
    float colorFadeTimer = 0;
    float damageTimer = 0.5f;
    float damageDelay = 0.5f;
    float fireDamageTimer = 0.5f;
    float minSpeedToPlayCollisionSound = 25;
    bool isVital = false;
    bool isOnFire = false;
    bool isFrozen = false;
    bool isDeactivated = false;
    bool hasCollidedWithOpponentLimb = false;
    bool checkedDamageForTutorial = false;
    bool coloredPlasticeMaterial = false;
    vm::ObjRef juice;
    // Sound sets by name.
    std::vector<std::string> damageSounds, metalDamageSounds, grassDamageSounds, rubberDamageSounds,
        plasticDamageSounds, glassDamageSounds, rockDamageSounds, cartonDamageSounds, cottonDamageSounds;
    std::vector<std::string> collisionSounds, destructionSounds, gemBreakSounds;

    // What a body part needs of the opponent controller; its owner fills these when it wakes.
    // Without them the controller counts as awake and the tutorial hears of no damage.

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("character", character);
        v.Visit("collider", collider);
        v.Visit("rigidbody", rigidbody);
        v.Visit("spriteRenderer", spriteRenderer);
        v.Visit("cracksSpriteRenderer", cracksSpriteRenderer);
        v.Visit("hj2d", hj2d);
        v.Visit("health", health);
        v.Visit("damageDelay", damageDelay);
        v.Visit("minSpeedToPlayCollisionSound", minSpeedToPlayCollisionSound);
        v.Visit("juice", juice);
        v.Visit("damageSounds", damageSounds);
        v.Visit("metalDamageSounds", metalDamageSounds);
        v.Visit("grassDamageSounds", grassDamageSounds);
        v.Visit("rubberDamageSounds", rubberDamageSounds);
        v.Visit("plasticDamageSounds", plasticDamageSounds);
        v.Visit("glassDamageSounds", glassDamageSounds);
        v.Visit("rockDamageSounds", rockDamageSounds);
        v.Visit("cartonDamageSounds", cartonDamageSounds);
        v.Visit("cottonDamageSounds", cottonDamageSounds);
        v.Visit("collisionSounds", collisionSounds);
        v.Visit("destructionSounds", destructionSounds);
        v.Visit("gemBreakSounds", gemBreakSounds);
    }

    void Awake() override;
    void Start() override;
    void OnDisable() override;
    void Update() override;
    void OnCollisionEnter(const vm::Collision& c) override;

    // The single entry for damage. `chipsPosition` is the world point of the hit.
    void Damage(vm::Vec2 chipsPosition, float damage, bool withSound, bool damageByFire);
    void SetOnFire() { isOnFire = true; }
    void DestroyLimb();
    // Dead weight: the part leaves every list of its fighter.
    void Deactivate();
    // After `seconds` of game time the part leaves the camera's framing.
    vm::Routine RemoveFromCamera(float seconds);

    // The hit sounds of a body material; an unknown material has none.
    const std::vector<std::string>* DamageSoundsFor(int material) const;
    // The fighter's spawn side ("left" or "right"), for the events log.
    const char* Side() const;
    bool IsPlayers() const; // the part belongs to the player's fighter

private:
    void ReportDamage(float damage) const;
    void ShowCracks();
    void HideCracks();
    void LeaveCamera();
    void DestroyStowedMeleeWeapon();
    void ScatterStuckProjectiles();
    void ReleaseHangingParts();
    void DeactivateDeadChunks();
    void BreakGem();

    // Pictures that darken with this part once it is dead, gathered when it dies.
    std::vector<vm::Ref<vm::SpriteRenderer>> fadeSprites_;
    bool destroyed_ = false;
};
