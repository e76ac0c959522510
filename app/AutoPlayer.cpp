/*
 * Plays the game by itself by feeding it simulated pointer, key and gamepad input. Step is the
 * only driver: it takes the first situation that applies, from the consent prompt and the menu
 * through ads, stray windows and the tutorial down to the fight itself. The pointer moves between
 * Up, Tapping and Holding and plays one fighter; in a duel PadFight plays the right-hand one with
 * the gamepad and its own timers in pad_. The pointer's code shares wait_, the pause before its
 * next action, which Step counts down. Choices are drawn from a seeded private stream, so adding
 * or reordering draws changes how a given seed plays.
 */
#include "app/AutoPlayer.h"

#include <algorithm>
#include <cmath>

#include "controls/FightControls.h"
#include "controls/ManagerInput.h"
#include "controls/Player.h"
#include "engine/core/Camera.h"
#include "engine/core/Input.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Widgets.h"
#include "fighters/AI.h"
#include "fighters/Arm.h"
#include "fighters/Gem.h"
#include "flow/ManagerGameplay.h"
#include "flow/ManagerScene.h"
#include "flow/ManagerTime.h"
#include "platform/AdMediation.h"
#include "progression/MatchMode.h"
#include "progression/SaveDataBundle.h"
#include "ads/HouseAds.h"
#include "ads/ManagerAds.h"
#include "rules/Names.h"
#include "ui/UIDuel.h"
#include "ui/UIPause.h"
#include "world/Fly.h"
#include "ui/ManagerUserInterface.h"
#include "ui/NewTutorial.h"
#include "ui/ArenaSelectorUI.h"
#include "ui/GoalSelectionUI.h"
#include "engine/ui/UI.h"

using namespace vm;

namespace {

// Advances x in place, so repeated calls on one variable give successive words. The mixing is
// one-to-one, so the constructor's four words all differ and the state can never be all zero, a
// state xoshiro could not leave.
uint64_t SplitMix(uint64_t& x) {
    uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// k must lie between 1 and 63: with 0 the right shift would be by 64, which is undefined for a
// 64-bit value.
uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

Camera* SceneCamera() {
    if (Camera* c = ManagerScene::sceneCamera.get()) return c;
    return Camera::main();
}

// Without a camera the world point comes back unchanged, so the result is in pixels only when a
// camera exists.
Vec2 ToScreen(Vec2 world) {
    Camera* cam = SceneCamera();
    return cam ? cam->WorldToScreenPoint(world) : world;
}

// An object without a Button counts as usable while it is active; with one, the button must also
// accept presses.
bool Usable(const GameObject* o) {
    if (!o || !o->activeInHierarchy()) return false;
    const Button* b = o->GetComponent<Button>();
    return !b || b->IsInteractable();
}

// A null reference gives the world origin, so callers test a target's reference before aiming at
// it.
Vec2 PositionOf(const ObjRef& o) { return o ? o->transform.position() : Vec2{0, 0}; }

} // namespace

AutoPlayer::AutoPlayer(uint64_t seed) {
    uint64_t s = seed ^ 0x5eedb07ULL;
    for (auto& v : state_) v = SplitMix(s);
}

double AutoPlayer::Uniform() {
    // xoshiro256**, on its own stream so the bot never shifts the game's draws.
    const uint64_t result = Rotl(state_[1] * 5, 7) * 9;
    // Taken before state_[1] is changed below; the updates feed one another, so their order is
    // part of the generator.
    const uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = Rotl(state_[3], 45);
    // Keeps the top 53 bits and scales by 2^-53, which a double holds exactly. The result runs
    // from 0 up to but not including 1.
    return static_cast<double>(result >> 11) * (1.0 / 9007199254740992.0);
}

// The position is set before the press so that the press lands at p. A caller that means to keep
// holding sets holdLeft_ itself.
void AutoPlayer::Down(Vec2 p) {
    pointer_ = p;
    Input::SetPointer(p);
    Input::PressButton(0);
    hand_ = Hand::Holding;
}

void AutoPlayer::MoveTo(Vec2 p) {
    pointer_ = p;
    Input::SetPointer(p);
}

// Releases at the last recorded position, so a tap ends where it began. Clearing stickDrag_ here
// keeps the next hold from being taken for a joystick drag.
void AutoPlayer::Up() {
    Input::SetPointer(pointer_);
    Input::ReleaseButton(0);
    hand_ = Hand::Up;
    stickDrag_ = false;
}

// Only presses; the release comes at the start of the next Step, so the game sees press and
// release in separate steps.
void AutoPlayer::Tap(Vec2 p) {
    Down(p);
    hand_ = Hand::Tapping;
}

// True means a press was sent, not that the button reacted. The point is drawn from the middle 30%
// of each side: a button 200 pixels wide at x = 100 is pressed between 170 and 230. Braces
// evaluate left to right, so x is drawn before y.
bool AutoPlayer::TapButton(const GameObject* button) {
    if (!Usable(button)) return false;
    const RectTransform* rt = button->GetComponent<RectTransform>();
    if (!rt) return false;
    const Rect r = rt->ScreenRect();
    Tap({r.x + r.w * Range(0.35f, 0.65f), r.y + r.h * Range(0.35f, 0.65f)});
    return true;
}

void AutoPlayer::Step(float realDt) {
    if (!Engine::Exists()) return;
    // Finishing a tap uses up the whole step: no timer moves and nothing else is pressed.
    if (hand_ == Hand::Tapping) {
        Up();
        return;
    }
    ManagerGameplay* g = ManagerGameplay::instance;
    // Counted before any check for a pause, because Ads and CloseWindows wait on it while the game
    // stands still.
    wait_ -= realDt;
    if (!g) {
        Consent();
        return;
    }
    if (hand_ == Hand::Holding) holdLeft_ -= realDt;

    if (g->isDemo) {
        if (hand_ != Hand::Up) Up();
        if (wait_ <= 0) Menu();
        return;
    }
    if (g->isDuelOver()) {
        DuelResults();
        return;
    }
    Player* p = g->player.get();
    Character* me = p ? p->character.get() : nullptr;
    AI* ai = g->ai.get();
    Character* them = ai ? ai->character.get() : nullptr;
    if (g->isDuel) them = g->rightCharacter.get();
    const bool paused = Time::timeScale() == 0 || (ManagerTime::instance && ManagerTime::instance->isPaused);
    // Ads runs before CloseWindows because it lets go of the Escape key that either of them
    // pressed a step earlier, and because it opens the pause menu on purpose, which CloseWindows
    // would otherwise treat as a stray one. Both come before the paused check, since an open menu
    // may itself pause the game.
    if (Ads(paused)) return;
    if (CloseWindows()) return;
    if (!paused && Tutorial(me)) return;
    if (!me || !them || me->isDefeated || them->isDefeated || paused) {
        if (hand_ != Hand::Up) Up();
        if (g->isDuel) PadLetGo();
        return;
    }
    if (g->isDuel) {
        // Both players wait for the curtain: the mouse cannot press through it, and a thumb on a
        // gamepad would not play blind either.
        const ManagerScene* scene = ManagerScene::instance;
        const vm::Image* curtain = scene ? scene->fade.get() : nullptr;
        // Any of the scene's flags, or a curtain still more than 1% opaque, counts as closed.
        if (scene && (scene->isLoading || scene->isFadingFromBlack || scene->isFadingToBlack ||
                      (curtain && curtain->color.a > 0.01f))) {
            if (hand_ != Hand::Up) Up();
            PadLetGo();
            roundFighter_.reset(); // each side's round starts when it can see
            pad_.fighter.reset();
            return;
        }
    }
    // A round has no signal of its own here: a fighter object other than the remembered one marks
    // a new round.
    if (!(roundFighter_ == me->gameObject()->ref())) NewRound(*me);
    roundTime_ += realDt;
    Fight(*me, *them);
    // The arguments are swapped: for the gamepad the right fighter is "me" and the pointer's
    // fighter is the opponent.
    if (g->isDuel) PadFight(*them, *me, realDt);
}

void AutoPlayer::DuelResults() {
    if (hand_ != Hand::Up) Up();
    PadLetGo();
    const UIDuel* duel = UIDuel::instance;
    const GameObject* results = duel ? duel->results.get() : nullptr;
    if (!results || !results->activeInHierarchy()) {
        resultsSeen_ = false;
        return;
    }
    // The first step that sees the results only starts a wait of 1.5 to 3 seconds, as if reading
    // them. Hiding the results clears the flag, so the next ones are read again.
    if (!resultsSeen_) {
        resultsSeen_ = true;
        wait_ = Range(1.5f, 3.0f);
        return;
    }
    // One rematch is asked for at most. The count goes up only once the button is found, so a
    // missing button is looked for again on the next step.
    if (rematches_ >= 1 || wait_ > 0) return;
    Vec2 at;
    if (UI::FindVisibleNode("Rematch", {Range(0.35f, 0.65f), Range(0.35f, 0.65f)}, at)) {
        Tap(at);
        ++rematches_;
    }
}

// Brings the pad to rest and keeps it connected. Clearing the three flags sends PadFight back to
// making a fresh decision; its wait and its remembered fighter are left alone.
void AutoPlayer::PadLetGo() {
    Input::SetPadConnected(true);
    Input::SetPadAxis(PadAxis::LeftX, 0);
    Input::SetPadAxis(PadAxis::LeftY, 0);
    Input::SetPadAxis(PadAxis::RightTrigger, 0);
    for (PadButton b : {PadButton::A, PadButton::B, PadButton::Y, PadButton::LeftShoulder}) Input::ReleasePadButton(b);
    pad_.firing = pad_.flying = pad_.tapPending = false;
}

// Uses the power shown on the right side's interface and returns true only when a button was
// pressed. After a lost draw PadFight goes on to shoot or fly in the same step.
bool AutoPlayer::PadPowers(Character& me) {
    const GameObject* shown = Gem::duelInterface[1].get();
    if (!shown || !shown->activeInHierarchy()) return false;
    Pad& s = pad_;
    if (const UIJumps* jumps = shown->GetComponent<UIJumps>()) {
        if (me.isRagdoll || !jumps->IsOffered() || !Chance(0.5)) return false;
        // Mostly towards the other fighter: for the right side that is a jump to the left.
        const bool away = Chance(0.2);
        Input::SetPadAxis(PadAxis::LeftX, away ? 1.0f : 0.0f);
        Input::SetPadAxis(PadAxis::LeftY, 0);
        Input::PressPadButton(PadButton::A);
        s.tapPending = true;
        s.wait = Range(0.2f, 0.5f);
        return true;
    }
    if (const UIMelee* melee = shown->GetComponent<UIMelee>()) {
        if (!Chance(0.35)) return false;
        const bool punch = Chance(0.5);
        // The blow is chosen before it is checked, so an unavailable punch is not replaced by a
        // kick in this step.
        if (!(punch ? melee->CanPunch() : melee->CanKick())) return false;
        Input::PressPadButton(punch ? PadButton::Y : PadButton::LeftShoulder);
        s.tapPending = true;
        s.wait = Range(0.4f, 1.0f);
        return true;
    }
    return false;
}

// The gamepad's counterpart to Fight. Each step does one of three things: lets go of a tap, steers
// a burst or flight already under way, or, once s.wait has run out, picks the next action.
void AutoPlayer::PadFight(Character& me, Character& them, float realDt) {
    Input::SetPadConnected(true);
    Pad& s = pad_;
    if (!(s.fighter == me.gameObject()->ref())) {
        PadLetGo();
        s.fighter = me.gameObject()->ref();
        s.roundTime = 0;
        s.wait = Range(0.35f, 0.7f);
        // Early, or the left side's first shots have felled the fighter and the arrows are gone.
        s.jumpAt = Chance(0.7) ? Range(0.1f, 0.35f) : -1;
        // Without this the opening wait could hold the jump back: with jumpAt 0.2 and wait 0.5,
        // the wait becomes 0.2. A jumpAt of -1 means no jump this round and must stay out of the
        // minimum.
        if (s.jumpAt >= 0) s.wait = std::min(s.wait, s.jumpAt);
        s.meleeAt = Chance(0.3) ? Range(3.0f, 12.0f) : -1;
    }
    s.roundTime += realDt;
    s.wait -= realDt;
    // Buttons pressed in the last step are let go here, which turns them into taps; with firing
    // false the trigger is let go too, giving a single shot.
    if (s.tapPending) {
        for (PadButton b : {PadButton::A, PadButton::B, PadButton::Y, PadButton::LeftShoulder}) Input::ReleasePadButton(b);
        Input::SetPadAxis(PadAxis::RightTrigger, s.firing ? 1.0f : 0.0f);
        s.tapPending = false;
        return;
    }
    // Only the direction counts, because the vector is normalised: a target 3 right and 4 up gives
    // LeftX 0.6 and LeftY -0.8, near or far.
    auto stickTowards = [](Vec2 d) {
        d = d.Normalized();
        Input::SetPadAxis(PadAxis::LeftX, d.x);
        Input::SetPadAxis(PadAxis::LeftY, -d.y); // SDL's y is down
    };
    const Vec2 from = PositionOf(me.chest);
    if (s.firing || s.flying) {
        s.holdLeft -= realDt;
        // The direction is worked out again on every step while aimError stays as drawn, so the
        // stick follows a moving target with a steady miss.
        if (s.flying && me.gem && them.gem) stickTowards(PositionOf(them.gem) + s.aimError - PositionOf(me.gem));
        if (s.firing && them.chest) stickTowards(PositionOf(them.chest) + s.aimError - from);
        // A burst also ends as soon as the fighter has no items left, whatever time remains.
        if (s.holdLeft <= 0 || (s.firing && !me.hasItems())) {
            PadLetGo();
            s.wait = Range(0.2f, 0.6f);
        }
        return;
    }
    if (s.wait > 0) return;
    // The jump is tried once a round: the time is cleared before the press.
    if (s.jumpAt >= 0 && s.roundTime >= s.jumpAt) {
        s.jumpAt = -1;
        const bool away = Chance(0.2);
        Input::SetPadAxis(PadAxis::LeftX, away ? 1.0f : 0.0f);
        Input::SetPadAxis(PadAxis::LeftY, 0);
        Input::PressPadButton(PadButton::A);
        s.tapPending = true;
        s.wait = Range(0.15f, 0.4f);
        return;
    }
    if (PadPowers(me)) return;
    const ManagerGameplay* g = ManagerGameplay::instance;
    // Without a manager the mode counts as 3. Mode 2 is the one treated differently: no melee
    // press while armed and no flying when unarmed.
    const int mode = g ? g->gameMode : 3;
    if (me.hasItems()) {
        if (s.meleeAt >= 0 && s.roundTime >= s.meleeAt && mode != 2) {
            s.meleeAt = -1;
            Input::PressPadButton(PadButton::B);
            s.tapPending = true;
            s.wait = Range(0.3f, 0.6f);
            return;
        }
        if (!them.chest) return;
        // Some aim error either way, as a thumb on a stick has.
        s.aimError = {Range(-0.45f, 0.45f), Range(-0.45f, 0.45f)};
        stickTowards(PositionOf(them.chest) + s.aimError - from);
        const Arm* back = me.backArm.get();
        const Arm* front = me.frontArm.get();
        const bool automatic = (back && back->item && back->item->isAutomatic) || (front && front->item && front->item->isAutomatic);
        Input::SetPadAxis(PadAxis::RightTrigger, 1);
        // An automatic weapon gets a held burst 70% of the time; otherwise the trigger is pulled
        // for one step.
        if (automatic && Chance(0.7)) {
            s.firing = true;
            s.holdLeft = Range(0.6f, 1.8f);
        } else {
            s.tapPending = true; // let go next step: one shot
            s.wait = Range(0.3f, 0.9f);
        }
    } else if (mode != 2) {
        if (!me.gem || !them.gem) return;
        s.aimError = {Range(-0.6f, 0.6f), Range(-0.3f, 0.8f)};
        s.flying = true;
        s.holdLeft = Range(0.5f, 1.4f);
        stickTowards(PositionOf(them.gem) + s.aimError - PositionOf(me.gem));
    } else {
        s.wait = 0.5f;
    }
}

void AutoPlayer::Menu() {
    // Set before the checks, so a menu that is not ready is looked at again after about a second
    // instead of on every step.
    wait_ = Range(0.8f, 1.5f);
    const ManagerUserInterface* ui = ManagerUserInterface::instance;
    const GameObject* menu = ui ? ui->uiDemo.get() : nullptr;
    const ManagerScene* scene = ManagerScene::instance;
    if (!menu || !menu->activeInHierarchy() || (scene && (scene->isLoading || scene->isFadingFromBlack))) return;
    if (const Transform* play = menu->transform.Find(Names::Object::Play)) TapButton(play->gameObject());
}

// Draws the plan for the whole round. jumpAt_, meleeAt_ and videoAt_ are times on roundTime_, and
// -1 means the action does not happen this round.
void AutoPlayer::NewRound(Character& me) {
    roundFighter_ = me.gameObject()->ref();
    roundTime_ = 0;
    wait_ = Range(0.9f, 1.6f); // the curtain lifts first
    jumpAt_ = Chance(MatchMode::duel ? 0.7 : 0.4) ? Range(1.0f, 1.8f) : -1;
    jumpLeft_ = Chance(0.2);
    meleeAt_ = Chance(0.3) ? Range(3.0f, 12.0f) : -1;
    videoAt_ = Chance(0.12) ? Range(2.0f, 6.0f) : -1;
    if (MatchMode::duel) {
        // A duel has no ads, and its jumps come early: the other side's first shots would fell
        // the fighter and take the arrows away. The same draws, so a seed plays the same.
        videoAt_ = -1;
        // Squeezes the drawn 0.9 to 1.6 seconds into 0.35 to 0.7; the jump's 1.0 to 1.8 becomes
        // 0.1 to 0.34. A wait drawn as 1.3 gives 0.55 and a jump drawn as 1.5 gives 0.25, and the
        // minimum then lowers the wait to 0.25 so the jump is on time.
        wait_ = 0.35f + (wait_ - 0.9f) * 0.5f;
        if (jumpAt_ >= 0) {
            jumpAt_ = 0.1f + (jumpAt_ - 1.0f) * 0.3f;
            wait_ = std::min(wait_, jumpAt_);
        }
    }
    // A hold carried over from the last round would otherwise go on steering the new fighter.
    if (hand_ != Hand::Up) Up();
}

// Returns true while an advertisement or the steps around a rewarded video own this step. The
// video runs through videoStep_: Escape opens the pause menu, MenuOpening taps the watch button,
// and Watching closes the menu after the video.
bool AutoPlayer::Ads(bool paused) {
    if (escapeHeld_) {
        Input::ReleaseKey(Key::Escape);
        escapeHeld_ = false;
    }
    // The qualifier is needed: inside this class a plain Ads() names the member function.
    AdMediation* ads = vm::Ads();
    if (ads && ads->IsShowing()) {
        if (hand_ != Hand::Up) Up();
        // A card is closed once it lets go; a video is watched to its end.
        auto* house = dynamic_cast<HouseAds*>(ads);
        HouseAdView* view = house ? house->View() : nullptr;
        // When the ads do not come from HouseAds there is no view, so the bot just waits until
        // nothing is showing.
        if (view && view->adType == kAdInterstitial && view->Closable() && wait_ <= 0) {
            wait_ = Range(0.3f, 1.0f);
            if (const Button* close = view->closeButton.get()) TapButton(close->gameObject());
        }
        return true;
    }
    auto pressEscape = [this] {
        Input::PressKey(Key::Escape);
        escapeHeld_ = true;
    };
    switch (videoStep_) {
    case VideoStep::MenuOpening:
        if (wait_ > 0) return true;
        if (UIPause* menu = UIPause::instance; menu && ManagerUserInterface::instance &&
                                               ManagerUserInterface::instance->IsPauseMenuOpen()) {
            const Button* watch = menu->watchAdButton.get();
            if (!watch || !TapButton(watch->gameObject())) menu->WatchAdGetSouls(); // a menu without its screen
            videoStep_ = VideoStep::Watching;
        } else {
            // No menu screen to open in this build: ask for the video as its button would.
            UIPause::OnWatchAd.Raise();
            videoStep_ = VideoStep::None;
        }
        wait_ = Range(0.8f, 1.5f);
        return true;
    // While a video shows, the branch above returns first, so this is reached before it starts or
    // after it ends. The wait set with the tap gives it time to start; if none comes, the bot
    // moves on once the wait is over.
    case VideoStep::Watching:
        // The video is over: back to the fight.
        if (wait_ > 0) return true;
        videoStep_ = VideoStep::None;
        // Escape is pressed only if the menu is still open; otherwise the same key would open it
        // again.
        if (ManagerUserInterface::instance && ManagerUserInterface::instance->IsPauseMenuOpen()) pressEscape();
        wait_ = Range(0.5f, 1.0f);
        return true;
    case VideoStep::None: break;
    }
    // A video that has come due waits until the pointer is up. Its time is then cleared even if no
    // video is available, so there is one try a round.
    if (videoAt_ >= 0 && roundTime_ >= videoAt_ && !paused && hand_ == Hand::Up) {
        videoAt_ = -1;
        if (ManagerAds::instance && ManagerAds::instance->CanShowRewardedVideo()) {
            pressEscape(); // the pause menu opens
            wait_ = Range(0.4f, 0.8f);
            videoStep_ = VideoStep::MenuOpening;
            return true;
        }
    }
    return false;
}

// The pointer's side of the fight. A hold under way is continued first; otherwise, once wait_ is
// over, the order is the planned jump, an offered power, the melee tap, then shooting or flying.
void AutoPlayer::Fight(Character& me, Character& them) {
    if (hand_ == Hand::Holding) {
        // A hold is a burst only while the fighter has items and no joystick is dragged. Running
        // out of items in mid-burst turns the same hold into flight.
        if (stickDrag_ || !me.hasItems()) {
            Fly(me, them);
            return;
        }
        // An automatic gun keeps firing while held: follow the chest.
        if (holdLeft_ <= 0) {
            Up();
            wait_ = Range(0.2f, 0.6f);
        } else if (them.chest) {
            MoveTo(ToScreen(PositionOf(them.chest)));
        }
        return;
    }
    if (wait_ > 0) return;

    if (jumpAt_ >= 0 && roundTime_ >= jumpAt_) {
        // Cleared before the arrow is looked up, so a missing or disabled arrow uses up the
        // round's one jump and the fight goes on below.
        jumpAt_ = -1;
        const UIControls* controls = UIControls::instance;
        if (controls) {
            const Button* arrow = (jumpLeft_ ? controls->jumpLeft : controls->jumpRight).get();
            if (MatchMode::duel) arrow = (jumpLeft_ ? controls->duelJumpLeft[0] : controls->duelJumpRight[0]).get();
            if (arrow && TapButton(arrow->gameObject())) {
                wait_ = Range(0.15f, 0.4f);
                return;
            }
        }
    }
    if (PressPowers(me)) return;

    const ManagerGameplay* g = ManagerGameplay::instance;
    const int mode = g ? g->gameMode : 3;
    if (me.hasItems()) {
        if (meleeAt_ >= 0 && roundTime_ >= meleeAt_ && mode != 2) {
            meleeAt_ = -1;
            if (me.chest) {
                Tap(ToScreen(PositionOf(me.chest)) + Vec2{Range(-6, 6), Range(-6, 6)});
                wait_ = Range(0.3f, 0.6f);
                return;
            }
        }
        Shoot(me, them);
    } else if (mode != 2) {
        Fly(me, them);
    } else {
        wait_ = 0.5f;
    }
}

// Returns true only when a tap was sent. TapButton turns down inactive or disabled buttons, and
// Fight then goes on to another action in the same step.
bool AutoPlayer::PressPowers(Character& me) {
    // In a duel the mouse plays the left side, whose powers are on the left half.
    GameObject* shown = (MatchMode::duel ? Gem::duelInterface[0] : Gem::instantiatedInterface).get();
    if (!shown || !shown->activeInHierarchy()) return false;
    if (const UIJumps* jumps = shown->GetComponent<UIJumps>()) {
        if (me.isRagdoll || !Chance(0.5)) return false;
        const Button* b = (Chance(0.8) ? jumps->button2 : jumps->button1).get();
        if (b && TapButton(b->gameObject())) {
            wait_ = Range(0.2f, 0.5f);
            return true;
        }
        return false;
    }
    if (const UIMelee* melee = shown->GetComponent<UIMelee>()) {
        if (!Chance(0.35)) return false;
        const Button* b = (Chance(0.5) ? melee->punch : melee->kick).get();
        if (b && TapButton(b->gameObject())) {
            wait_ = Range(0.4f, 1.0f);
            return true;
        }
    }
    return false;
}

void AutoPlayer::Shoot(Character& me, const Character& them) {
    if (!them.chest) return;
    float error = 45; // pixels of aim error, either way
    Vec2 target = PositionOf(them.chest);
    // A gift target crossing the arena is worth a shot; aim a little ahead of it.
    if (const GameObject* gift = Engine::Get().FindWithTag(Names::Tag::GiftGem)) {
        const Vec2 at = gift->transform.position();
        // A gift more than 8.5 world units from the centre is ignored, and the opponent's chest
        // stays the target.
        if (std::fabs(at.x) < 8.5f) {
            const ::Fly* fly = gift->GetComponent<::Fly>();
            // The lead is in world units: a gift at x = 2 is aimed at 2.35 when willMoveOtherSide
            // is set and at 1.65 when it is not. The pixel error is added only after conversion to
            // the screen.
            target = at + Vec2{fly && fly->willMoveOtherSide ? 0.35f : -0.35f, 0};
            error = 25;
        }
    }
    const Vec2 aim = ToScreen(target) + Vec2{Range(-error, error), Range(-error, error)};
    const Arm* back = me.backArm.get();
    const Arm* front = me.frontArm.get();
    const bool automatic = (back && back->item && back->item->isAutomatic) || (front && front->item && front->item->isAutomatic);
    if (automatic && Chance(0.7)) {
        // Down leaves the pointer held; Step counts holdLeft_ down and Fight follows the chest
        // until it runs out.
        Down(aim);
        holdLeft_ = Range(0.6f, 1.8f);
        return;
    }
    Tap(aim);
    wait_ = Range(0.3f, 0.9f);
}

// Starts a flight when the pointer is up and steers it on later steps. The start only presses,
// either on the joystick's spot or on the fighter's own gem; the drag begins with the next step.
void AutoPlayer::Fly(Character& me, const Character& them) {
    const ManagerInput* input = ManagerInput::instance;
    // In a duel the mouse's side (the left) has its own joystick.
    const GameObject* stick = input ? (MatchMode::duel ? input->duelSticks[0] : input->joystick).get() : nullptr;
    const bool joystick = stick && stick->activeInHierarchy();
    const GameObject* gem = me.gem.get();
    if (!gem || !them.gem) return;
    const Vec2 from = gem->transform.position();
    if (hand_ == Hand::Holding) {
        if (holdLeft_ <= 0) {
            Up();
            wait_ = Range(0.15f, 0.5f);
            return;
        }
        // Keep heading for the opponent's gem, a little off so the blows vary.
        const Vec2 target = PositionOf(them.gem) + dragAim_;
        // On the joystick the pointer stays at a fixed distance from where it was pressed, so only
        // the direction matters: a direction of (0.6, 0.8) outside a duel puts it 72 and 96 pixels
        // away. Without the joystick the pointer goes to the target itself.
        if (stickDrag_) {
            const Vec2 d = (target - from).Normalized();
            const Vec2 centre = pressAt_;
            // In a duel the stick is pushed all the way, as the other side's gamepad stick is.
            MoveTo(centre + d * (MatchMode::duel ? 200.0f : 120.0f));
        } else {
            MoveTo(ToScreen(target));
        }
        return;
    }
    if (wait_ > 0) return;
    // Drawn once for each flight, so the offset stays steady while the opponent's gem moves.
    dragAim_ = {Range(-0.6f, 0.6f), Range(-0.3f, 0.8f)};
    holdLeft_ = Range(0.5f, 1.4f);
    if (joystick) {
        // The ring appears where the finger lands; away from the HUD's corners (in a duel, on
        // the left half).
        const float x = MatchMode::duel ? Range(0.15f, 0.4f) : Range(0.35f, 0.65f);
        pressAt_ = {Screen::width() * x, Screen::height() * Range(0.35f, 0.6f)};
        Down(pressAt_);
        stickDrag_ = true;
    } else {
        Down(ToScreen(from));
    }
}

void AutoPlayer::Consent() {
    if (hand_ != Hand::Up || wait_ > 0) return;
    // Set whether or not the button is found, which limits the search to about one a second.
    wait_ = Range(0.8f, 1.5f);
    Vec2 at;
    if (UI::FindVisibleNode("AgreeNotPersonalised", {Range(0.35f, 0.65f), Range(0.35f, 0.65f)}, at)) Tap(at);
}

// Returns true when the tutorial takes the step and the fight must not act. Resetting
// tutorialStep_ when it is not running makes the next run pause to read its first page.
bool AutoPlayer::Tutorial(Character* me) {
    const NewTutorial* tutorial = NewTutorial::instance;
    const ManagerGameplay* g = ManagerGameplay::instance;
    if (!tutorial || !g || !g->isTutorial || !tutorial->IsRunning()) {
        tutorialStep_ = -1;
        return false;
    }
    const GameObject* page = tutorial->ShownPage();
    if (!page) return false; // between pages: the fight goes on
    if (tutorialStep_ != tutorial->step) {
        // A new page: read it first.
        tutorialStep_ = tutorial->step;
        if (hand_ != Hand::Up) Up();
        wait_ = Range(1.0f, 2.0f);
    }
    // The reading pause set above still holds, because Fight waits on the same wait_ before its
    // first shot.
    if (tutorial->step == 2) return false; // shoot as usual
    if (tutorial->step == 4) {
        // Take the melee weapon: a tap on the fighter's own chest.
        if (wait_ > 0 || hand_ != Hand::Up || !me || !me->chest) return true;
        Tap(ToScreen(PositionOf(me->chest)) + Vec2{Range(-5, 5), Range(-5, 5)});
        wait_ = Range(0.5f, 1.0f);
        return true;
    }
    if (hand_ != Hand::Up || wait_ > 0) return true;
    wait_ = Range(0.6f, 1.2f);
    // The page's first button that can be pressed, the greeting's accept before its decline.
    const Button* pick = nullptr;
    // Searches depth first in child order and skips inactive branches whole. The lambda receives
    // itself as an argument because it cannot name itself, and a found button ends the search at
    // each level.
    auto visit = [&](auto&& self, const GameObject* o) -> void {
        for (const GameObject* c : o->children()) {
            if (pick || !c->activeInHierarchy()) continue;
            if (const Button* b = c->GetComponent<Button>(); b && b->IsInteractable() && c->name != "DeclineTutorial") {
                pick = b;
                return;
            }
            self(self, c);
        }
    };
    visit(visit, page);
    if (pick) TapButton(pick->gameObject());
    else Tap({Screen::width() * Range(0.4f, 0.6f), Screen::height() * Range(0.55f, 0.7f)}); // "tap anywhere"
    return true;
}

// Returns true for as long as something stray is open, even while only waiting, so no shot is
// aimed through it. One thing is closed at a time: the goal list, then the arena selector, then
// slow motion, and the pause menu last.
bool AutoPlayer::CloseWindows() {
    // A stray tap may open the goal list or the arena selector: look, then close it.
    const GameObject* goals = GoalSelectionUI::instance ? GoalSelectionUI::instance->gameObject() : nullptr;
    const GameObject* arenas = ArenaSelectorUI::instance ? ArenaSelectorUI::instance->gameObject() : nullptr;
    // And a shot near the top right may switch manual slow motion on, which stays on until
    // switched off: switch it off.
    const bool slowMoted = ManagerTime::instance && ManagerTime::instance->isSlowMoted && !ManagerTime::instance->isPaused;
    const char* close = goals && goals->activeInHierarchy()     ? "CloseGoals"
                        : arenas && arenas->activeInHierarchy() ? "CloseArenas"
                        : slowMoted                             ? "manualSlowMotion"
                                                                : nullptr;
    // So may a shot at an opponent flown up to the pause button.
    const ManagerUserInterface* ui = ManagerUserInterface::instance;
    const bool strayMenu = videoStep_ == VideoStep::None && ui && ui->IsPauseMenuOpen();
    if (!close && !strayMenu) return false;
    if (hand_ != Hand::Up) Up();
    if (wait_ > 0) return true;
    wait_ = Range(0.8f, 1.6f);
    if (!close) {
        Input::PressKey(Key::Escape); // Continue; let go on the next step
        // Makes the next call to Ads release the key.
        escapeHeld_ = true;
        return true;
    }
    Vec2 at;
    if (UI::FindVisibleNode(close, {Range(0.35f, 0.65f), Range(0.35f, 0.65f)}, at)) Tap(at);
    return true;
}
