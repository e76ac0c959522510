#pragma once
// The pointer as the game reads it: sampled once a frame, before any controller's update, into
// static values (screen and world position, tap, hold, release). Also shows and hides the
// on-screen joystick, and in a development build the secondary button hurts the body part under
// the pointer.
#include "engine/core/Engine.h"

namespace vm {
class Camera;
}

// One fighter's pointer this frame. Outside a duel the left one is the pointer itself.
struct InputSide {
    vm::Vec2 screenPoint{0, 0};
    vm::Vec2 worldPoint{0, 0};
    bool hasTap = false, hasHold = false, hasRelease = false;
    bool onUI = false;  // the press began on a control: it stays the control's
    bool byPad = false; // the gamepad or the keyboard drives it
    bool flying = false; // pad: the stick is held out (the joystick's part)
    vm::Vec2 stick{0, 0}; // pad: the stick, y up
    bool jump = false, jumpLeft = false; // pad: the jump button went down, and which way
    bool punch = false, kick = false;    // pad: a gem power's button went down
    int ownerKind = 0;  // 0 nobody, 1 the pointer, 2 a finger
    long long ownerId = 0;
    vm::ObjRef pressedControl; // a finger's press on a control, clicked when it lifts there
};

class ManagerInput : public vm::Component {
    VM_COMPONENT(ManagerInput)
public:
    static inline ManagerInput* instance = nullptr;
    static inline vm::Vec2 screenPoint{0, 0}; // pixels, inside the screen
    static inline vm::Vec2 worldPoint{0, 0};  // through the scene camera, depth 0
    static inline bool hasTap = false;        // went down this frame
    static inline bool hasHold = false;       // is down this frame
    static inline bool hasRelease = false;    // went up this frame
    // The press began over a UI element. Decided when the pointer goes down, before any update of
    // that frame can hide the control under it, and kept until the next press: a click on a
    // control is a click on the control, even when the control closes itself in the same frame.
    static inline bool pressOverUI = false;

    using Side = InputSide;
    static inline Side sides[2];
    // The side whose press a control's click comes from (the pointer's or a finger's), -1 none.
    static int ClickingSide();
    static constexpr float kPadAimReach = 4; // world units from the chest a gamepad aims at
    static constexpr float kPadFlyReach = 3; // and flies towards

    vm::ObjRef joystick;     // the on-screen joystick; its first child is active while touched
    vm::ObjRef joystickDrag; // its world position is the drag point while the joystick is used
    // In a duel each side has its own joystick on its half (fed by the side's own finger, as the
    // UI's pointer is only one of them) and its own drag marker.
    vm::ObjRef duelSticks[2];
    vm::ObjRef duelDrags[2];

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("joystick", joystick);
        v.Visit("joystickDrag", joystickDrag);
        v.Visit("duelStickLeft", duelSticks[0]);
        v.Visit("duelStickRight", duelSticks[1]);
        v.Visit("duelDragLeft", duelDrags[0]);
        v.Visit("duelDragRight", duelDrags[1]);
    }
    void Awake() override;
    void OnDestroy() override;

    // One frame's sample; the engine runs it before the frame's updates.
    static void Sample();
    // Clears the values (a new game, a test).
    static void Clear();

    // Shows the joystick in the tutorial and unless the game is weapons only; hides it otherwise.
    void EnableJoystick();
    void DisableJoystick();
    bool isJoystickTouched() const; // its first child is active
    // A duel side's joystick: shown (unless the game is weapons only) or hidden, whether its
    // side's finger is on it, and the marker it moves (the single game's joystickDrag outside a duel).
    void ShowDuelStick(int side, bool on);
    bool isDuelStickTouched(int side) const;
    vm::GameObject* DragMarker(int side) const;

    // What the sides' pointers carry from one frame to the next (the pressed control aside): a
    // recorded round keeps it, playback puts it back.
    struct Carried {
        Side sides[2];
        int pointerSide = 0;
        vm::Vec2 padAim{-1, 0};
        bool padFire = false, padDrop = false;
    };
    static Carried CarriedState();
    static void RestoreCarried(const Carried& c);

private:
    static void SampleDuel(vm::Camera* cam);
    static void SamplePad(Side& side, vm::Camera* cam);
    static void FeedDuelSticks();
    static inline int pointerSide_ = 0;
    static inline int clickSide_ = -1;
    static inline vm::Vec2 padAim_{-1, 0};
    static inline bool padFire_ = false, padDrop_ = false;
    int system_ = 0;
};
