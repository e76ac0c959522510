#pragma once
// The on-screen fight controls: the jump arrows offered at the start of every arena
// (UIControls), the same jumps as a gem power (UIJumps), and the punch and kick of the fight gem
// (UIMelee). A jump plays the fighter's jump state, whose take-off event adds the velocity, and
// slows time so the player can shoot in mid-air.
#include "engine/core/Engine.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/ui/Widgets.h"
#include "fighters/Character.h"

namespace fight_controls {
// Plays "Jump Left" or "Jump Right" on the player's fighter (in a duel, on that side's fighter),
// wakes the opponent outside the tutorial and starts the jump's slow motion.
void Jump(bool left, int side = 0);

// A duel side's gem power pressed by its gamepad or keyboard, while its half shows it: a jump of
// the jump gem, or the fight gem's punch or kick. True when the power answered.
enum class Power { Jump, Punch, Kick };
bool PressPower(int side, Power power, bool left = true);
} // namespace fight_controls

class UIControls : public vm::Component {
    VM_COMPONENT(UIControls)
public:
    static inline UIControls* instance = nullptr;
    vm::ObjRef jumpButtons;  // the arrows' root
    vm::Ref<vm::Button> jumpLeft, jumpRight;
    bool disabledOnce = false;
    // A duel's arrows: a pair in each bottom corner, the right one mirrored; each pair answers
    // only its own side's presses and goes at its own fighter's first fall.
    vm::ObjRef duelJumps[2];
    vm::Ref<vm::Button> duelJumpLeft[2], duelJumpRight[2];
    bool duelJumpOffered[2] = {false, false};

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("jumpButtons", jumpButtons);
        v.Visit("jumpLeft", jumpLeft);
        v.Visit("jumpRight", jumpRight);
        v.Visit("duelJumpsLeft", duelJumps[0]);
        v.Visit("duelJumpsRight", duelJumps[1]);
    }
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Start() override { Reset(); }
    void Update() override;

    void JumpLeft();
    void JumpRight();
    void Reset();
    // One side's jump by its arrows (or its gamepad's button) while they are offered; false
    // when they are not.
    bool DuelJump(int side, bool left);
};

class UIJumps : public vm::Component {
    VM_COMPONENT(UIJumps)
public:
    vm::Ref<vm::Button> button1, button2; // left, right
    int side = -1; // a duel side's powers (0 left, 1 right); -1 the single game's player
    // Drawn mirrored (the duel's right side): the left-hand arrow, now pointing right, jumps right.
    bool mirrored = false;

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("button1", button1);
        v.Visit("button2", button2);
    }
    void Awake() override;
    void Update() override;

    void JumpLeft();
    void JumpRight();
    bool IsOffered() const; // shown, its fighter still standing

private:
    void Hide();
};

class UIMelee : public vm::Component {
    VM_COMPONENT(UIMelee)
public:
    vm::Ref<vm::Button> punch, kick;
    vm::Ref<Character> player;
    vm::Ref<vm::Rigidbody2D> hands[2]; // back, front
    vm::Ref<vm::Rigidbody2D> feet[2];  // back, front
    float handsForce = 100; // the impulse of a punch
    float feetForce = 100;  // the impulse of a kick
    int side = -1; // a duel side's powers (0 left, 1 right); -1 the single game's player

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("punch", punch);
        v.Visit("kick", kick);
        v.Visit("handsForce", handsForce);
        v.Visit("feetForce", feetForce);
    }
    void Awake() override;
    void Start() override;
    void Update() override;

    void Punch();
    void Kick();
    // The button is there to press (shown and interactable).
    bool CanPunch() const;
    bool CanKick() const;
    void FixedUpdate() override;

private:
    vm::Ref<vm::Rigidbody2D> striking_;
    vm::Ref<const vm::Rigidbody2D> strikeTarget_;
    float strikeImpulse_ = 0, strikeLeft_ = 0; // the strike under way and its game time left
    void Strike(vm::Ref<vm::Rigidbody2D> (&limbs)[2], float force, vm::Button* button, bool preferWeaponHand,
                const char* kind);
};

// A stand-alone mover driven by a joystick widget (a sample of the widget).
class PlayerExample : public vm::Component {
    VM_COMPONENT(PlayerExample)
public:
    float moveSpeed = 1;
    vm::ObjRef joystick; // carries a vm::Joystick
    void Fields(vm::FieldVisitor& v) override {
        v.Visit("moveSpeed", moveSpeed);
        v.Visit("joystick", joystick);
    }
    void Update() override;
};

// Marks an on-screen control; it has no behaviour of its own.
class CommonOnScreenControl : public vm::Component {
    VM_COMPONENT(CommonOnScreenControl)
};
