#pragma once
// One of a fighter's two arms: the item it holds, the aiming state machine (aim, recoil,
// restore), turn passing with the other arm, and the two-bone solver that puts the hand on `ik`.
#include <vector>

#include "engine/core/Engine.h"
#include "engine/physics/Physics2D.h"
#include "fighters/Character.h"

class Limb;
class Item;

class Arm : public vm::Component {
    VM_COMPONENT(Arm)
public:
    vm::Ref<Character> character;
    vm::Ref<Arm> otherArm;
    vm::ObjRef upperArm, forearm, hand;
    vm::ObjRef mount; // where a held item is attached (under the hand)
    vm::ObjRef ik;    // position: where the hand goes; local rotation: the hand's local rotation
    std::vector<vm::Ref<vm::Rigidbody2D>> rigidbodies;
    vm::Ref<Limb> upperArmLimb, forearmLimb, handLimb;
    float upperArmLength = 0, forearmLength = 0;
    bool isIKInverted = false;
    vm::Ref<Item> item;

    vm::Vec2 aimPoint{0, 0};  // screen pixels
    vm::Vec2 startPoint{0, 0}, goalPoint{0, 0};
    float lerp = 0;
    vm::Vec2 handPositionOnThrow{0, 0};
    float inaccuracy = 0;
    vm::Vec2 innacuratePoint{0, 0};
    bool isAiming = false, isRecoiling = false, isRestoring = false;
    bool isFakeAim = false;
    bool isMyTurn = false;
    bool isRelaxed = false;
    bool isIKEnabled = false;
    bool isIKOutOfRange = false;
    float savedUpperArmRotation = 0, savedForearmRotation = 0, savedHandRotation = 0;

    // `aimPoint` in world units through the scene camera (depth 0).
    vm::Vec2 AimPoint() const;

    void Fields(vm::FieldVisitor& v) override;
    void Awake() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;

    void AimAt(vm::Vec2 target); // screen pixels
    void GiveItem(const vm::GameObject* itemTemplate);
    void DropItem();
    void Relax();
    void UnRelax();
    void MoveIK();
    void UpdateIK();
    void SaveArmRotationBeforeAnimation();
    void RestoreArmRotationBeforeAnimation();

    bool holdsItem() const;

    // The point reached from `from` towards `to` by at most `maxDistance`.
    static vm::Vec2 MoveTowards(vm::Vec2 from, vm::Vec2 to, float maxDistance);
    // The two-bone solve: the shoulder angle (degrees, unmirrored frame) and the elbow angle for a
    // target at (dx, dy) from the shoulder. Returns false when the target is out of reach.
    static bool SolveTwoBone(float dx, float dy, float l1, float l2, bool inverted, float& shoulderDeg,
                             float& elbowDeg);

private:
    float Reach() const { return upperArmLength + forearmLength + 0.15f; }
    bool IsPlayerArm() const;
};

// The held item: arms read its flags and call its actions.
#include "world/Item.h"
