#pragma once
// The player's controller on the player's fighter. With guns, a tap aims the arm whose turn it is
// (it fires when the aim ends), a held pointer keeps automatic guns firing, and a tap on the
// fighter's own chest throws the guns away for the stowed melee weapon. Without guns the player
// flies the fighter: with the on-screen joystick, or by putting a finger on the gem and dragging,
// while a spring pulls the grabbed body part. The first action wakes the opponent.

#include "engine/core/Engine.h"
#include "engine/core/Event.h"
#include "engine/physics/Joints.h"
#include "controls/ManagerInput.h"
#include "fighters/Character.h"

class Limb;

class Player : public vm::Component {
    VM_COMPONENT(Player)
public:
    // Master switch of the player's input; nothing in the game clears it.
    static inline bool isAllowedToDoAnything = true;
    // A player's round starts (outside the demo and the tutorial): the ad pacing decides whether
    // an interstitial is due.
    static inline vm::Event<> OnRoundStarted;

    vm::Ref<Character> character;
    vm::Ref<Limb> backHandLimb;
    vm::ObjRef meleeTemplate;
    bool gotMelee = false;
    bool fixedWhenNoMelee = false;
    vm::ObjRef grabbedLimb;
    vm::Ref<vm::TargetJoint2D> targetJoint;
    bool isTouchingUI = false; // the press under way began over the UI (ManagerInput::pressOverUI)
    int side = 0; // 0 the left fighter, 1 the right one (a second person's, in a duel)

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("side", side);
        v.Visit("character", character);
        v.Visit("backHandLimb", backHandLimb);
        v.Visit("meleeTemplate", meleeTemplate);
    }
    void Awake() override;
    void Start() override;
    void Update() override;

    // The flying step, while the fighter stands without guns.
    void Drag();

    // This fighter's pointer this frame.
    const InputSide& In() const;
    const char* SideName() const { return side == 0 ? "left" : "right"; }

private:
    void Gunplay(Character& c);
    void TakeMelee(Character& c);
    void TakeAndGrab(Character& c);
    void GrabNearestPart(const Character& c);
    void Pull(vm::Vec2 target, bool anchorAtOrigin);
    void ReleaseCheck(Character& c);
    void Release();
    void WakeOpponent() const;
    void ShowJoystick(bool on) const; // the single game's, or this side's in a duel
};
