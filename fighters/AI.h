#pragma once
// The computer opponent's controller. It sleeps until woken (the player's first action in play,
// half a second after start in the menu demo, the tutorial's steps), then each frame either aims
// its guns at the opponent's gem or, with no guns left, flies at it as a ragdoll.
#include "engine/core/Camera.h"
#include "engine/core/Engine.h"
#include "fighters/Character.h"

class Limb;

class AI : public vm::Component {
    VM_COMPONENT(AI)
public:
    static constexpr float kDemoWakeDelay = 0.5f; // game seconds after start
    // A computer fighter whose guns hurt nobody (air guns, or shots always blown aside) would
    // hold a round for ever: once its opponent has taken no damage for this many game seconds,
    // it drops its guns and flies at it (not in the tutorial, nor in weapons-only play).
    static constexpr float kStallSeconds = 20;
    // Guns that only graze (shots blown aside, hits on the feet) drag a demo round out just as
    // well: after this long awake, the demo fighters fly at each other in any case.
    static constexpr float kDemoGunSeconds = 60;

    vm::Ref<Character> character;
    vm::Ref<Limb> backHand;
    bool isAwake = false;
    float startAimingDelay = 0; // 0 at first, so the first aim comes at once
    bool hasDecidedToCopycatPlayerFlyingThisRound = false;
    bool droppedItems = false;
    bool gotMelee = false;
    bool didFakeRam = false;
    bool hasBeenDamagedForTutorial = false;
    vm::ObjRef meleeTemplate; // stowed weapon's template, taken when flying

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("character", character);
        v.Visit("meleeTemplate", meleeTemplate);
    }
    void Awake() override;
    void Start() override;
    void Update() override;

    void WakeUp();
    vm::Routine WaitABit(float seconds);

    double awakeSince() const { return awakeSince_; } // game time of the wake

    // "left" or "right" of the arena, for the events log.
    const char* Side() const;

private:
    void Copycat(Character& self, const Character& opponent);
    void EndStall(Character& self, const Character& opponent);
    void Aim(Character& self, const Character& opponent);
    void Fly(Character& self, const Character& opponent);
    void TakeMeleeWeapon(Character& self);
    void ApplyGemPicture();
    vm::Camera* AimCamera();

    int gemPicture_ = -1; // drawn at start; put on the gem once its picture is known
    vm::Ref<vm::Camera> camera_;
    bool searchedCamera_ = false;
    double awakeSince_ = 0; // game time of the wake
    bool stallDropped_ = false;
};
