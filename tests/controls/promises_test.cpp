// What the fight's controls promise a newcomer, tried through the pointer on the simulated clock
// with the game's own start scene: clicks on controls stay in the UI, a jump flies in slow
// motion, the joystick moves a fighter whatever it holds, and the fight gem's strikes land.
#include "PlayFixture.h"

#include <cmath>

#include "engine/ui/UI.h"
#include "engine/ui/Widgets.h"
#include "engine/ui/Canvas.h"
#include "progression/ManagerData.h"
#include "fighters/CharacterFinder.h"
#include "ui/NewTutorial.h"
#include "ui/Screens.h"

using namespace vm;

namespace {

Vec2 Pos(const ObjRef& o) { return o ? o->transform.position() : Vec2{0, 0}; }

struct Promises : PlayFixture {
    // A mouse click: down and up in the same frame.
    void Click(Vec2 px) {
        Input::SetPointer(px);
        Input::PressButton(0);
        Input::ReleaseButton(0);
        Frame();
    }
    // Runs a pointer script (its times from now) a few frames past its last step.
    bool Script(const std::string& text) {
        InputScript script;
        std::string err;
        if (!script.Parse(text, &err)) return Fail(err.c_str());
        script.SetNodeLocator([](const std::string& n, Vec2 f, Vec2& p) { return UI::FindVisibleNode(n, f, p); });
        double last = 0;
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);)
            if (double t; std::istringstream(l) >> t) last = std::max(last, t);
        for (int i = 0; i < static_cast<int>(last * 60) + 6; ++i) {
            if (!script.Apply(i / 60.0, &err)) {
                ADD_FAILURE() << err;
                return false;
            }
            Frame();
        }
        return true;
    }
    int Aims() const { return Count("player_action", "kind", "aim"); }
};

} // namespace

// A click on a control (pressed and released in one frame, as a mouse gives it) is a click on the
// control, even when the control hides itself or closes its screen in that frame.
TEST_F(Promises, AClickOnAControlNeverAimsOrWakesTheOpponent) {
    struct Case {
        const char* what;
        const char* script;
        int jumps;
    };
    const Case cases[] = {
        {"a jump arrow", "0 click Jump Right", 1},
        {"the slow-motion switch", "0 click manualSlowMotion\n0.2 click manualSlowMotion", 0},
        {"the goal list, opened and closed", "0 click OpenGoals\n0.5 click CloseGoals", 0},
        {"the pause menu, opened and closed", "0 click pause\n0.5 click Continue", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        ASSERT_TRUE(PressPlay());
        ASSERT_TRUE(Me()->hasItems());
        events.clear();
        ASSERT_TRUE(Script(c.script));
        EXPECT_EQ(Aims(), 0) << "no shot at the control";
        EXPECT_EQ(Count("player_action", "kind", "jump"), c.jumps);
        EXPECT_EQ(Opponent()->isAwake, c.jumps > 0) << "only the jump wakes the opponent";
        EXPECT_TRUE(errors.empty()) << errors.front();
    }
}

// Both kinds of press on the fight itself still aim: a finger (up a frame later) and a click.
TEST_F(Promises, AClickOrATapOnTheFightAims) {
    ASSERT_TRUE(PressPlay());
    Click(OnScreen(Pos(Them()->chest)));
    EXPECT_EQ(Aims(), 1);
    EXPECT_TRUE(Opponent()->isAwake);
    Frames(90);
    Tap(OnScreen(Pos(Them()->chest)));
    EXPECT_EQ(Aims(), 2);
}

// The choice is made when the pointer goes down and kept for that press: a press that began on a
// control and is held off it does not fire automatic guns; a new press on the fight does.
TEST_F(Promises, OverTheUIIsDecidedAtThePress) {
    ASSERT_TRUE(PressPlay());
    Down(CentreOf(UIControls::instance->jumpLeft->gameObject()));
    EXPECT_TRUE(ManagerInput::pressOverUI);
    Move(OnScreen(Pos(Them()->chest)));
    EXPECT_TRUE(ThePlayer()->isTouchingUI) << "still the press that began on the arrow";
    Up();
    EXPECT_TRUE(ManagerInput::pressOverUI) << "kept until the next press";
    Down(OnScreen(Pos(Them()->chest)));
    EXPECT_FALSE(ManagerInput::pressOverUI);
    Up();
    EXPECT_EQ(Aims(), 1);
}

namespace {
// No body part of the fighter touches the floor or another fixed surface.
bool Airborne(const Character& c) {
    std::vector<Collider*> colliders;
    c.gameObject()->GetComponentsInChildren(colliders, false);
    const int arena = Layers::Mask({"Arena"});
    for (const Collider* col : colliders)
        if (col->enabled() && col->IsTouchingLayers(arena)) return false;
    return !colliders.empty();
}
int FrameOf(const std::vector<nlohmann::json>& events, const std::string& name) {
    for (const auto& e : events)
        if (e.value("event", "") == name) return e.value("frame", -1);
    return -1;
}
} // namespace

// The opening jump slows time so the player can shoot in mid-air: the take-off comes early in the
// slow motion, and the fighter is off the ground for most of it.
TEST_F(Promises, AJumpTakesOffEarlyAndFliesThroughMostOfTheSlowMotion) {
    for (const char* arrow : {"Jump Left", "Jump Right"}) {
        SCOPED_TRACE(arrow);
        TearDown();
        SetUp();
        ASSERT_TRUE(PressPlay());
        Character* me = Me();
        ASSERT_TRUE(me && !me->isRagdoll);
        events.clear();
        ASSERT_TRUE(Script(std::string("0 click ") + arrow));
        // Step through the slow motion, counting the frames in the air.
        int slow = 0, inAir = 0;
        while (ManagerTime::instance->isSlowMotionEnabled && slow < 600) {
            ++slow;
            if (Airborne(*me)) ++inAir;
            Frame();
        }
        ASSERT_GT(slow, 30);
        ASSERT_EQ(Count("jump_takeoff", "side", "left"), 1);
        // The player's take-off: the opponent, woken by the jump, may jump in the same frames.
        const nlohmann::json* takeoff = nullptr;
        for (const auto& e : events)
            if (e.value("event", "") == "jump_takeoff" && e.value("side", "") == "left") takeoff = &e;
        ASSERT_TRUE(takeoff);
        EXPECT_EQ(takeoff->value("direction", ""), std::string(arrow) == "Jump Left" ? "left" : "right");
        EXPECT_LT(takeoff->value("timeScale", 1.0), 0.9) << "the slow motion has begun at the take-off";
        const int press = FrameOf(events, "slow_motion");
        const int up = takeoff->value("frame", -1);
        const int end = FrameOf(events, "slow_motion_end");
        ASSERT_GE(press, 0);
        ASSERT_GE(end, 0);
        EXPECT_LE(up - press, 12) << "off the ground within a fifth of a second";
        EXPECT_GE(inAir * 10, slow * 7) << inAir << " of " << slow << " slow frames in the air";
        EXPECT_TRUE(me->isRagdoll);
        std::printf("%s: take-off %d frames after the press, slow motion %d frames, %d in the air\n", arrow,
                    up - press, end - press, inAir);
    }
}

// The stick flies the fighter whatever it holds: with the melee weapon in the back hand a second
// of full stick carries the drag point (and the fighter after it) across the arena, and the drag
// point never leaves the screen however long the stick is held.
TEST_F(Promises, TheJoystickMovesAFighterThatHoldsAMeleeWeaponWithinTheScreen) {
    SaveDataBundle::saveData.gameMode = 1; // melee only: the stick from the start
    SaveDataBundle::saveData.selectedMeleeItem = MeleePosition();
    Match().gameMode = 1;
    ASSERT_TRUE(PressPlay());
    Frame();
    ASSERT_TRUE(ManagerInput::instance->joystick->activeInHierarchy());
    const Vec2 centre{600, 400};
    Down(centre);
    Move(centre + Vec2{5, 0});
    Character* me = Me();
    ASSERT_TRUE(me->backArm->item && me->backArm->item->isMelee) << "the stick's first touch takes the weapon";
    const Vec2 start = Pos(ManagerInput::instance->joystickDrag);
    const Vec2 chestBefore = Pos(me->chest);
    for (int i = 0; i < 60; ++i) Move(centre + Vec2{300, 0}); // one second of full stick to the right
    const Vec2 after = Pos(ManagerInput::instance->joystickDrag);
    EXPECT_GT(after.x - start.x, 5) << "the drag point travels with the stick";
    EXPECT_GT(Pos(me->chest).x - chestBefore.x, 1) << "and the fighter follows it";
    // Held on: the drag point stops at the screen's edges.
    Camera* cam = ManagerScene::sceneCamera.get();
    ASSERT_NE(cam, nullptr);
    const Vec2 topRight = cam->ScreenToWorldPoint({static_cast<float>(Screen::width()), static_cast<float>(Screen::height())});
    for (int i = 0; i < 240; ++i) Move(centre + Vec2{300, 300});
    const Vec2 corner = Pos(ManagerInput::instance->joystickDrag);
    EXPECT_NEAR(corner.x, topRight.x, 1e-3f);
    EXPECT_NEAR(corner.y, topRight.y, 1e-3f);
    Up();
    EXPECT_TRUE(errors.empty()) << errors.front();
}

namespace {
bool Touching(const GameObject* part, const Character& other) {
    std::vector<Collider*> mine, theirs;
    const_cast<GameObject*>(part)->GetComponentsInChildren(mine, false);
    other.gameObject()->GetComponentsInChildren(theirs, false);
    for (const Collider* a : mine)
        for (const Collider* b : theirs)
            if (a->enabled() && b->enabled() && a->IsTouching(b)) return true;
    return false;
}
} // namespace

// A punch or a kick of the fight gem throws the hand or foot at the opponent: standing within arm's
// reach, the opponent is hit by most strikes.
TEST_F(Promises, FightGemStrikesLandOnAnOpponentWithinArmsReach) {
    int landed = 0, damaging = 0, strikes = 0;
    for (int i = 0; i < 20; ++i) {
        TearDown();
        SetUp();
        Random::Seed(100 + i);
        SaveDataBundle::saveData.selectedGem = 1;
        Gem::currentEnergy = 1;
        ASSERT_TRUE(PressPlay());
        UIMelee* controls = Gem::instantiatedInterface ? Gem::instantiatedInterface->GetComponent<UIMelee>() : nullptr;
        ASSERT_NE(controls, nullptr);
        Character* me = Me();
        Character* them = Them();
        // Walk the player's fighter up to the opponent: chests an arm's length and a body apart.
        constexpr float kBodyWidth = 0.8f;
        const float reach = me->backArm->upperArmLength + me->backArm->forearmLength;
        const Vec2 gap = Pos(them->chest) - Pos(me->chest);
        me->transform().SetPosition(me->transform().position() + Vec2{gap.x - reach - kBodyWidth, 0});
        Frames(2);
        events.clear();
        const bool punch = i % 2 == 0;
        Click(CentreOf((punch ? controls->punch : controls->kick)->gameObject()));
        std::string limb;
        for (const auto& e : events)
            if (e.value("event", "") == "player_action" && (e.value("kind", "") == "punch" || e.value("kind", "") == "kick"))
                limb = e.value("limb", "");
        ASSERT_FALSE(limb.empty());
        ++strikes;
        const GameObject* part = nullptr;
        for (const ObjRef* o : {&me->backHand, &me->frontHand, &me->backFoot, &me->frontFoot})
            if (o->get() && o->get()->name == limb) part = o->get();
        ASSERT_NE(part, nullptr) << limb;
        // Landed: the part itself meets the opponent at a speed that hurts, within half a second.
        const Rigidbody2D* body = part->GetComponent<Rigidbody2D>();
        bool hit = false;
        for (int f = 0; f < 30 && !hit; ++f) {
            Frame();
            hit = Touching(part, *them) && body->velocity().SqrLength() >= ManagerSettings::characterLimbSpeedToDoDamage;
        }
        if (hit) ++landed;
        if (Count("limb_damaged", "side", "right") > 0) ++damaging;
    }
    std::printf("figure strikes_landed %d of %d (%d dealt damage)\n", landed, strikes, damaging);
    EXPECT_GE(landed, 14) << "of " << strikes;
}

// Manual slow motion is as the player left it: on at the typed scale after a visit to the
// customization screen, and still on in the next round (a defeat switches it off for the soul's
// flight, the next arena brings it back) without any tap.
TEST_F(Promises, ManualSlowMotionSurvivesTheCustomizationScreen) {
    ASSERT_TRUE(PressPlay());
    // A tap on the time field selects its number: typing 0.5 gives 0.5, not the old text plus it.
    ASSERT_TRUE(Script("0 tap slowMotionField\n0.1 text 0.5\n0.2 key return\n0.3 click manualSlowMotion"));
    EXPECT_EQ(UIGameplay::instance->slowMotionField->text(), "0.5");
    ASSERT_TRUE(ManagerTime::instance->isSlowMoted);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.5f);

    ASSERT_TRUE(Script("0 click pause\n0.3 click EditCharacter"));
    ASSERT_TRUE(FramesUntil([] { return ManagerScene::instance->currentSceneIndex == 3; }, 600));
    ASSERT_TRUE(CurtainUp());
    ASSERT_TRUE(Script("0 click Apply"));
    ASSERT_TRUE(NextArena());
    EXPECT_TRUE(ManagerTime::instance->isSlowMoted) << "back from the customization screen";
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.5f);

    // A round ends and the next one starts with no tap on the switch.
    for (auto& l : std::vector<Ref<Limb>>(Them()->activeLimbs))
        if (Limb* limb = l.get(); limb && limb->isVital) limb->Damage(limb->transform().position(), 1000, false, false);
    ASSERT_TRUE(NextArena());
    EXPECT_TRUE(ManagerTime::instance->isSlowMoted) << "a round later";
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.5f);
    // Off by the player's tap, and off it stays.
    ASSERT_TRUE(Script("0 click manualSlowMotion"));
    EXPECT_FALSE(ManagerTime::instance->isSlowMoted);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// A stored gameplay speed that would freeze or break the clock plays at 1 wherever the game
// returns to the gameplay speed: the arena's start, manual slow motion switched off, the next
// arenas.
TEST_F(Promises, AStoredGameplaySpeedThatWouldFreezeAFightPlaysAtOne) {
    for (const float stored : {0.0f, -1.0f, std::nanf(""), 1e9f}) {
        SCOPED_TRACE(stored);
        TearDown();
        SetUp();
        SaveDataBundle::saveData.gameplaySpeed = stored;
        ASSERT_TRUE(PressPlay());
        EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f) << "the first arena";
        ASSERT_TRUE(Script("0 click manualSlowMotion\n0.2 click manualSlowMotion"));
        EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f) << "manual slow motion switched off";
        for (auto& l : std::vector<Ref<Limb>>(Them()->activeLimbs))
            if (Limb* limb = l.get(); limb && limb->isVital) limb->Damage(limb->transform().position(), 1000, false, false);
        ASSERT_TRUE(NextArena());
        EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f) << "the next arena";
        Frames(60);
        EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
    }
}

// A control on the screen works or looks disabled. A jump arrow answers while the next arena is
// still fading in (a click and a finger alike); a full gauge does not outlive the defeat that
// emptied the gem.
TEST_F(Promises, TheJumpArrowsWorkWhileTheArenaFadesIn) {
    for (const bool click : {true, false}) {
        SCOPED_TRACE(click ? "click" : "finger");
        TearDown();
        SetUp();
        ASSERT_TRUE(PressPlay());
        const Ref<Player> before = Match().player;
        Match().LoadNextRandomUnlockedArena();
        ASSERT_TRUE(FramesUntil([&] { return ThePlayer() && ThePlayer() != before.get() && ManagerScene::instance->isFadingFromBlack; }, 600));
        Frames(3); // the curtain is still mostly black; the arrows show through it
        ASSERT_TRUE(ManagerScene::instance->isFadingFromBlack);
        events.clear();
        const Vec2 arrow = CentreOf(UIControls::instance->jumpRight->gameObject());
        if (click) Click(arrow);
        else Tap(arrow);
        Frames(2);
        EXPECT_EQ(Count("player_action", "kind", "jump"), 1);
        EXPECT_EQ(Aims(), 0);
    }
}

TEST_F(Promises, ALostGemShowsAnEmptyGaugeAtOnce) {
    Gem::currentEnergy = 1; // full for both kinds
    ASSERT_TRUE(PressPlay());
    Image* fill = UIGameplay::instance->gemFill.get();
    ASSERT_NE(fill, nullptr);
    Frames(2);
    ASSERT_FLOAT_EQ(fill->fillAmount, 1);
    for (auto& l : std::vector<Ref<Limb>>(Me()->activeLimbs))
        if (Limb* limb = l.get(); limb && limb->isVital) limb->Damage(limb->transform().position(), 1000, false, false);
    ASSERT_TRUE(Me()->isDefeated);
    EXPECT_FALSE(Gem::instantiatedInterface) << "the powers went with the defeat";
    Frames(2);
    EXPECT_FLOAT_EQ(fill->fillAmount, 0) << "and the gauge says so";
    Frames(240); // the soul arrives: the gauge stays empty
    EXPECT_FLOAT_EQ(fill->fillAmount, 0);
}

// The tutorial through the pointer, as a newcomer meets it: the HUD's buttons look disabled while
// a page covers them and work while the fight shows; both jump arrows jump on the jump page; the
// fighter has only its gun, so the melee page's tap leaves it with nothing to hold; the jump and
// flying pages leave time to try before the next page; the markers wear the fighters' colours.
TEST_F(Promises, TheTutorialsControlsWorkOrLookDisabledAndItsPagesLeaveTimeToTry) {
    for (const bool left : {true, false}) {
        SCOPED_TRACE(left ? "left arrow" : "right arrow");
        TearDown();
        SetUp();
        SaveDataBundle::saveData.sawTutorial = false;
        ASSERT_TRUE(PressPlay());
        ASSERT_TRUE(Match().isTutorial);
        NewTutorial* t = NewTutorial::instance;
        ASSERT_NE(t, nullptr);
        auto pressable = [](const ObjRef& o) {
            const Button* b = o ? o->GetComponent<Button>() : nullptr;
            return b && b->IsInteractable();
        };
        const ObjRef pause = UIGameplay::instance->pause;
        Frames(2);
        EXPECT_TRUE(pause->activeInHierarchy()) << "the pause button shows in the tutorial";
        EXPECT_FALSE(pressable(pause)) << "under the greeting it looks disabled";
        Click(CentreOf(screens::Find(t->gameObject(), "AgreeToTutorial")));
        Frames(2);
        Click(CentreOf(screens::Find(t->tutorialScreens[1].get(), "NextStep(0)")));
        Frames(2);
        ASSERT_EQ(t->step, 2);
        EXPECT_TRUE(pressable(pause)) << "the shooting prompt lets the fight and the HUD through";
        // Shoot the opponent until the page moves on.
        ASSERT_TRUE(FramesUntil([&] {
            if (t->step == 3 && t->ShownPage()) return true;
            if (t->step == 2 && t->ShownPage() && Time::frameCount() % 40 == 0) Click(OnScreen(Them()->chest->transform.position()));
            return false;
        }, 1200));
        Frame();
        EXPECT_FALSE(pressable(pause)) << "the jump page covers it again";
        // The jump page: its button, then either arrow jumps (the left one is not under the blocker).
        Click(CentreOf(screens::Find(t->tutorialScreens[3].get(), "NextStep(7)")));
        Frames(30);
        events.clear();
        Click(CentreOf((left ? UIControls::instance->jumpLeft : UIControls::instance->jumpRight)->gameObject()));
        Frames(2);
        EXPECT_EQ(Count("player_action", "kind", "jump"), 1);
        // Time to fly through the slow motion and land before the next page.
        const float pressed = Time::time();
        ASSERT_TRUE(FramesUntil([&] { return t->step == 4 && t->ShownPage(); }, 1200));
        EXPECT_GT(Time::time() - pressed, 5.5f) << "game seconds between the jump and the next page";
        // The melee page: a tap on the own chest drops the gun; there is no melee weapon to take.
        EXPECT_EQ(ThePlayer()->meleeTemplate.get(), nullptr) << "the tutorial's fighter holds only its gun";
        ASSERT_TRUE(FramesUntil([&] {
            if (t->step == 5) return true;
            if (Time::frameCount() % 20 == 0) Click(OnScreen(Me()->chest->transform.position()));
            return false;
        }, 600));
        EXPECT_FALSE(Me()->hasItems());
        EXPECT_EQ(Me()->backArm->item.get(), nullptr) << "nothing in the hand the page promised nothing for";
        // The flying page: its button, then the player flies for a good while before the next page.
        ASSERT_TRUE(FramesUntil([&] { return t->ShownPage() != nullptr; }, 120));
        Click(CentreOf(screens::Find(t->tutorialScreens[5].get(), "NextStep(10)")));
        const float flying = Time::time();
        ASSERT_TRUE(FramesUntil([&] { return t->step == 6 && t->ShownPage(); }, 1200));
        EXPECT_GT(Time::time() - flying, 9.5f);
        // The markers: an arrow under each fighter, in the player's colour and the opponent's gem colour.
        for (const CharacterFinder* f : Engine::Get().FindObjectsOfType<CharacterFinder>()) {
            const Image* a = f->arrow.get();
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->sprite, "UI Icon Arrow Up");
            const Color want = f->isPlayerFinder ? ManagerData::color() : Them()->gemSpriteRenderer->color;
            EXPECT_NEAR(a->color.r, want.r, 1e-4);
            EXPECT_NEAR(a->color.g, want.g, 1e-4);
            EXPECT_NEAR(a->color.b, want.b, 1e-4);
        }
        EXPECT_TRUE(errors.empty()) << errors.front();
    }
}
