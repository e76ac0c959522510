#pragma once
// The fighter's root: references to every body part, both arms, the gem and the clothing layers,
// and the fighter-wide states (ragdoll, mirrored, defeated).
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/Engine.h"
#include "engine/core/Event.h"
#include "engine/physics/Physics2D.h"
#include "engine/render/SpriteRenderer.h"

class Arm;
class Limb;
class Item;

class Character : public vm::Component {
    VM_COMPONENT(Character)
public:
    // The body material, stored as an int by the save record and the catalogue.
    enum Materials : int { Wood = 0, Metal = 1, Grass = 2, Rubber = 3, Plastic = 4, Glass = 5, Rock = 6, Carton = 7, Cotton = 8 };
    static constexpr int kMaterialCount = 9;

    // The body pictures of one material.
    struct SpriteArray {
        std::vector<std::string> sprites;
        void Fields(vm::FieldVisitor& v) { v.Visit("sprites", sprites); }
    };

    // What the stabilizer's ray found (kept as handles, never raw pointers).
    struct RayHit {
        vm::Vec2 point, normal;
        float distance = 0, fraction = 0;
        vm::Ref<vm::Collider> collider;
        explicit operator bool() const { return static_cast<bool>(collider); }
    };

    // Raised once per defeat, with the defeated fighter.
    static inline vm::Event<Character*> OnGemDestroyed;

    Materials material = Wood;
    std::vector<SpriteArray> materialsSprites; // indexed by material value
    std::vector<vm::Ref<Limb>> activeLimbs;
    vm::Ref<vm::Animator> animator;
    int appliedPose = 0; // 1..8, 0 = none
    vm::Ref<Arm> backArm, frontArm;
    std::vector<vm::Ref<vm::Collider>> colliders;
    float distanceToFlip = 0.5f;
    vm::ObjRef gem;
    std::vector<vm::ObjRef> gems;
    vm::Ref<vm::SpriteRenderer> gemSpriteRenderer;
    vm::Ref<vm::Rigidbody2D> headRigidbody, chestRigidbody;

    vm::ObjRef hips, spine, chest, neck, head;
    vm::ObjRef backUpperArm, backForearm, backHand, frontUpperArm, frontForearm, frontHand;
    vm::ObjRef backThigh, backShin, backFoot, frontThigh, frontShin, frontFoot;

    bool isCustomizeable = false;
    bool isPlayer = false;
    // A person's hands drive it (the player's fighter, or both in a duel): it aims where it is
    // told and looks where it aims, where a computer's fighter finds its opponent by itself.
    bool isPlayerControlled = false;
    bool aimsLikePlayer() const { return isPlayer || isPlayerControlled; }
    bool isMirrored = false;
    bool isRagdoll = false;
    bool isDefeated = false;
    double lastDamageTime = -1; // game time of the last damage to a body part; -1: none yet
    std::vector<vm::Ref<vm::HingeJoint2D>> joints;
    vm::Vec2 lastAimPoint{0, 0};
    vm::ObjRef meleeSpawn;
    vm::Ref<Character> opponent;
    RayHit rayFromHeadToSurface;
    std::vector<vm::Ref<vm::Rigidbody2D>> rigidbodies;
    vm::ObjRef ropeTemplate;
    vm::ObjRef chipsParticlesTemplate;
    vm::ObjRef woodenChips, metalSparks, grassPieces, rubberPieces, plasticPieces, glassPieces, rockPieces,
        cartonPieces, cottonPieces;
    std::vector<vm::Ref<vm::SpriteRenderer>> skins;
    vm::ObjRef soulTemplate;
    float stabilizerForce = 10;
    float stabilizerRayDistanceFromHeadToGround = 0.725f;
    bool updatedIKforLyingPose = false;
    vm::ObjRef surface;
    bool updatedPointersSprites = false;
    vm::Color chosenColorForPlasticMaterial = vm::Color::White();

    void Fields(vm::FieldVisitor& v) override;
    void Awake() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;
    bool OnMessage(const std::string& name) override; // animation events

    // False whenever the back arm holds a melee weapon; otherwise true when either arm holds an item.
    bool hasItems() const;
    bool isInRagdollFightState() const { return isRagdoll && !hasItems(); }

    void GiveItem(const vm::GameObject* itemTemplate);
    void DropItem(Item* item);
    void DropItems();

    void Ragdoll();
    void PartialRagdoll(const std::vector<vm::Ref<vm::Rigidbody2D>>& list);
    void Jump(vm::Vec2 direction);
    void JumpLeftAnimationEvent();
    void JumpRightAnimationEvent();

    void TurnAround();
    void LookAtAimPointOrOpponent();

    void ApplyPose(int value);
    void ApplySkin(const std::vector<std::string>& sprites);
    void ApplySkinPartially(const std::string& sprite);
    void RemoveSkin();
    void ChangeMaterial(Materials value);
    void ChangeMaterial(int value); // a stored value; out of range is logged and ignored

    void Defeat();

    // Where the match manager built this fighter, as the events log names it: "left" or
    // "right" ("customization" in the customization arena).
    const char* SpawnSide() const;

    // Per-material table.
    static float HealthChange(Materials m);
    vm::ObjRef HitEffectTemplate(Materials m) const;
    static const char* MaterialName(Materials m); // "Wood" ... "Cotton"

private:
    void CacheParts();
    void SetUpLyingPose();
    void Stabilize();
    void FacingRule();
    bool PartAlive(const vm::Ref<Limb>& limb) const;

    // Cached at wake.
    vm::Ref<Limb> backUpperArmLimb_, backForearmLimb_, backHandLimb_;
    vm::Ref<Limb> frontUpperArmLimb_, frontForearmLimb_, frontHandLimb_;
    vm::Ref<Limb> neckLimb_, headLimb_, backShinLimb_, frontShinLimb_, hipsLimb_;
    std::vector<vm::Ref<vm::Rigidbody2D>> frontArmBodies_, legBodies_;
    int arenaMask_ = 0;
};
