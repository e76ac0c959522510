#pragma once
// A seeded pointer bot for tests and for watching the game. It looks at the screen as a player
// would (where the buttons and the fighters are) and answers only with pointer downs, moves and
// ups fed to the engine's input before each frame, so it goes through every rule a person's
// finger meets. It presses Play, shoots at the opponent's chest with some aim error, now and then
// jumps at the start of a round or takes the melee weapon, flies the fighter at the opponent by
// joystick or by dragging the gem, and presses the gem's powers when they are shown. The same
// seed gives the same game.
#include <cstdint>

#include "engine/core/Engine.h"

class Character;

class AutoPlayer {
public:
    explicit AutoPlayer(uint64_t seed);
    // Feeds this frame's pointer; call after Input::BeginFrame and before Engine::Frame.
    void Step(float realDt);

private:
    enum class Hand { Up, Tapping, Holding };
    double Uniform(); // [0, 1)
    float Range(float lo, float hi) { return lo + static_cast<float>(Uniform()) * (hi - lo); }
    bool Chance(double p) { return Uniform() < p; }

    void Down(vm::Vec2 p);
    void MoveTo(vm::Vec2 p);
    void Up();
    void Tap(vm::Vec2 p); // down now, up on the next frame
    bool TapButton(const vm::GameObject* button);

    void Menu();
    // The privacy page of a first start: answered after a short read.
    void Consent();
    // Tutorial pages: read for a moment, then their button; the prompts are done as asked.
    // True while a page has the bot's attention.
    bool Tutorial(Character* me);
    // The goal list or the arena selector opened by a stray tap is closed again.
    bool CloseWindows();
    void Fight(Character& me, Character& them);
    void NewRound(Character& me);
    bool PressPowers(Character& me);
    void Shoot(Character& me, const Character& them);
    void Fly(Character& me, const Character& them);
    // Ads: closes a card once it can, and watches a rewarded video from the pause menu now and
    // then. True while they have the bot's attention.
    bool Ads(bool paused);

    // A duel's right fighter, through the gamepad: the stick aims and flies, the trigger fires,
    // A jumps, B drops the guns for the melee weapon, and the gem's powers have their buttons.
    void PadFight(Character& me, Character& them, float realDt);
    void PadLetGo();
    // The right side's gem powers while its half shows them: A for a jump gem's jump, Y or the
    // left shoulder for the fight gem's punch or kick.
    bool PadPowers(Character& me);
    // A finished duel's results: read for a moment, then Rematch, once (so a long run keeps
    // playing); a second finished duel stays on its results.
    void DuelResults();

    uint64_t state_[4];
    struct Pad {
        float wait = 1;
        float holdLeft = 0; // trigger or stick held out for this long
        bool firing = false, flying = false;
        bool tapPending = false; // a button pressed last step, let go now
        vm::ObjRef fighter;
        float roundTime = 0, jumpAt = -1, meleeAt = -1;
        vm::Vec2 aimError{0, 0};
    } pad_;
    Hand hand_ = Hand::Up;
    vm::Vec2 pointer_{0, 0};
    float wait_ = 1;       // real seconds until the next decision
    float holdLeft_ = 0;   // real seconds the pointer stays down
    vm::Vec2 dragAim_{0, 0}; // world point a drag heads for
    bool stickDrag_ = false;
    vm::Vec2 pressAt_{0, 0}; // where a joystick press began
    vm::ObjRef roundFighter_; // the fighter of the round being played
    float roundTime_ = 0;
    float jumpAt_ = -1;   // round time of a planned jump, -1 none
    bool jumpLeft_ = false;
    float meleeAt_ = -1;  // round time of a planned switch to melee, -1 none
    float videoAt_ = -1;  // round time of a planned rewarded video, -1 none
    enum class VideoStep { None, MenuOpening, Watching };
    VideoStep videoStep_ = VideoStep::None;
    bool escapeHeld_ = false;
    int tutorialStep_ = -1; // the page being read, -1 none
    bool resultsSeen_ = false;
    int rematches_ = 0;
};
