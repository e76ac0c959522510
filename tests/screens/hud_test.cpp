// The fight HUD in the real game: built from its screen file in the start scene, shown in a
// fight under the player's control, and its rules.
#include "GameRun.h"

#include "engine/core/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Widgets.h"
#include "fighters/Character.h"
#include "flow/ManagerTime.h"
#include "progression/ManagerContent.h"
#include "progression/ManagerData.h"
#include "progression/MatchMode.h"
#include "ui/ManagerUserInterface.h"
#include "ui/Screens.h"
#include "ui/UIGameplay.h"
#include "ui/UIUnlocks.h"

using namespace vm;

namespace {
// Runs the real game through GameRun and checks that the fight HUD agrees with the state behind
// it: the soul count, the goal line, the pause button, the gem markers and manual slow motion. A
// test usually enters a fight with PlayFromTheMenu, changes the record, time control or a fighter,
// and then reads the HUD's widgets. Some checks run a frame first because the HUD catches up
// there; others leave it out on purpose, to prove that the change lands within the call. The
// helpers look up the static instances anew on each use, so they still hold after a test rebuilds
// the game or loads another arena.
struct Hud : GameRun {
    UIGameplay* hud() const { return UIGameplay::instance; }
    ManagerTime* timeControl() const { return ManagerTime::instance; } // owns manual slow motion
    // The position found goes into p and is dropped; only whether the node can be seen counts
    // here.
    bool Visible(const std::string& name) const {
        Vec2 p;
        return UI::FindVisibleNode(name, {0.5f, 0.5f}, p);
    }
    // Only fills the field. The scale changes when the switch is used afterwards, so tests follow
    // this with SwitchSlowMotion or a tap.
    void Type(const std::string& text) { hud()->slowMotionField->SetText(text); }
};
} // namespace

TEST_F(Hud, ShownInTheFightAndItsPauseButtonOpensTheMenuByName) {
    ASSERT_NE(hud(), nullptr) << "the start scene holds the HUD";
    EXPECT_FALSE(hud()->gameObject()->activeSelf()) << "hidden over the demo";
    for (const char* node : {"souls", "goalDescription", "goalMessage", "goalResetButton", "pause", "gemIcon",
                             "gemFill", "slowMotionField", "manualSlowMotionIcon"})
        EXPECT_NE(screens::Find(hud()->gameObject(), node), nullptr) << node;
    PlayFromTheMenu();
    // Asks about the whole chain of parents, where the check over the demo asked only about the
    // HUD's own switch.
    ASSERT_TRUE(hud()->gameObject()->activeInHierarchy());
    Frames(2);
    EXPECT_TRUE(Visible("pause"));
    EXPECT_TRUE(Visible("souls"));
    EXPECT_EQ(hud()->souls->text, std::to_string(ManagerData::souls()));
    EXPECT_EQ(hud()->gemFill->color, ManagerData::color()) << "the gauge wears the player's colour";
    std::string error;
    // The tap finds its button by node name, so renaming "pause" in the screen file fails here
    // with the script's own message.
    ASSERT_TRUE(Script("0 tap pause", &error)) << error;
    EXPECT_TRUE(ManagerUserInterface::instance->IsPauseMenuOpen());
    EXPECT_FLOAT_EQ(Time::timeScale(), 0);
}

TEST_F(Hud, ThePauseButtonGoesWhenAFighterIsDefeatedButStaysInTheTutorial) {
    for (bool tutorial : {false, true}) {
        SCOPED_TRACE(tutorial ? "tutorial" : "normal fight");
        // The first pass uses the game the fixture already set up. The second must replace it,
        // since that game has a defeated fighter in it, and the calls stay paired: the fixture's
        // last TearDown closes the game opened here.
        if (tutorial) {
            TearDown(); // a fresh game for each
            SetUp();
        }
        PlayFromTheMenu(tutorial);
        ASSERT_EQ(ManagerGameplay::instance->isTutorial, tutorial);
        Frames(2);
        ASSERT_TRUE(Visible("pause"));
        Character* loser = ManagerGameplay::instance->rightCharacter.get();
        ASSERT_NE(loser, nullptr);
        loser->Defeat();
        // The defeat is called directly on the fighter; the button is looked at only after one
        // more frame has run.
        Frame();
        // After the defeat the button is expected to be visible exactly when the fight is a
        // tutorial: false in the first pass, true in the second.
        EXPECT_EQ(Visible("pause"), tutorial);
    }
}

TEST_F(Hud, TypedSlowMotionValues) {
    PlayFromTheMenu();
    // 0.8 differs from 1 and from every scale in the table, so finding it after the switch-off
    // proves a return to the gameplay speed and not to some default.
    SaveDataBundle::saveData.gameplaySpeed = 0.8f;
    struct Case {
        const char* typed;
        float scale;
    };
    // Values from 0 to 2 are taken, both ends included, and a comma serves as the decimal point.
    // Other text falls back to 0.1: "2.01" is just past the end, and "1e-2" gives 0.1 rather than
    // 0.01. "0" is a real choice, so time stands still while the switch counts as on.
    const Case cases[] = {{"3", 0.1f}, {"abc", 0.1f}, {"0.5", 0.5f}, {"0", 0.0f}, {"", 0.1f},
                          {"2", 2.0f}, {"2.01", 0.1f}, {"-1", 0.1f}, {"0,25", 0.25f}, {"1e-2", 0.1f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        hud()->slowMotionField->SetTextWithoutNotify(c.typed); // as typed: the field's own filter is bypassed
        ASSERT_FALSE(timeControl()->isSlowMoted);
        std::string error;
        ASSERT_TRUE(Script("0 tap manualSlowMotion", &error)) << error;
        EXPECT_TRUE(timeControl()->isSlowMoted);
        EXPECT_TRUE(timeControl()->manuallyPressed);
        EXPECT_FLOAT_EQ(Time::timeScale(), c.scale);
        EXPECT_EQ(hud()->manualSlowMotionIcon->color, Color::White());
        // SwitchSlowMotion toggles, and its argument tells whether the player did it. With false
        // the state flips but manuallyPressed stays as it was.
        hud()->SwitchSlowMotion(false); // as a defeat does: off, the last tap stays remembered
        EXPECT_FALSE(timeControl()->isSlowMoted);
        EXPECT_TRUE(timeControl()->manuallyPressed);
        EXPECT_FLOAT_EQ(Time::timeScale(), 0.8f);
        EXPECT_EQ(hud()->manualSlowMotionIcon->color, hud()->disabledManualSlowmotionColor);
        // Cleared by hand so that the next pass sees true only if its own tap set it.
        timeControl()->manuallyPressed = false;
    }
    // Asked directly, without the field or a tap. Number parsers such as strtod accept "nan" and
    // "inf", yet both must give the fallback; blanks around a number do no harm.
    EXPECT_FLOAT_EQ(UIGameplay::TypedTimeScale("nan"), 0.1f);
    EXPECT_FLOAT_EQ(UIGameplay::TypedTimeScale("inf"), 0.1f);
    EXPECT_FLOAT_EQ(UIGameplay::TypedTimeScale(" 1.5 "), 1.5f);
}

// Keeps two facts apart: isSlowMoted is the state now, manuallyPressed the player's last choice. A
// load must follow the choice, so each half enters it with the two in disagreement.
TEST_F(Hud, ASceneLoadKeepsManualSlowMotionOnlyWhenThePlayerTurnedItOn) {
    PlayFromTheMenu();
    SaveDataBundle::saveData.gameplaySpeed = 1.0f;
    Type("0.3");
    hud()->SwitchSlowMotion(true);
    ASSERT_TRUE(timeControl()->manuallyPressed);
    hud()->SwitchSlowMotion(false); // the round's defeat switches it off
    ASSERT_FALSE(timeControl()->isSlowMoted);
    // Goes into the load with slow motion off but the player's choice on.
    ManagerScene::instance->LoadLevel(5);
    ASSERT_TRUE(Until([] { return Settled(5); }));
    EXPECT_TRUE(timeControl()->isSlowMoted) << "the player's slow motion carries on in the next arena";
    // The typed 0.3 is in force again, neither the 0.1 fallback nor the gameplay speed of 1.0.
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.3f);
    EXPECT_EQ(hud()->manualSlowMotionIcon->color, Color::White());

    hud()->SwitchSlowMotion(true); // the player turns it off
    EXPECT_FALSE(timeControl()->manuallyPressed);
    // The toggle turns slow motion back on without marking it as the player's, the reverse of the
    // first half: on now, but not chosen.
    hud()->SwitchSlowMotion(false); // then something else turns it on
    ASSERT_TRUE(timeControl()->isSlowMoted);
    ManagerScene::instance->LoadLevel(6);
    ASSERT_TRUE(Until([] { return Settled(6); }));
    EXPECT_FALSE(timeControl()->isSlowMoted);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
    EXPECT_EQ(hud()->manualSlowMotionIcon->color, hud()->disabledManualSlowmotionColor);
}

// The match only says play was chosen; the screens put the menu's demo layer away themselves.
TEST_F(Hud, ChoosingPlayPutsTheDemoLayerAwayThroughTheMatchsEvent) {
    // Waits in the menu instead of calling PlayFromTheMenu, because the demo layer must still be
    // up when Play is tapped.
    ASSERT_TRUE(Until([] { return Settled(); }));
    ManagerUserInterface* ui = ManagerUserInterface::instance;
    ASSERT_NE(ui, nullptr);
    GameObject* demo = ui->uiDemo.get();
    ASSERT_NE(demo, nullptr);
    ASSERT_TRUE(demo->activeSelf());
    int raised = 0;
    ManagerGameplay::OnPlayStarted.Add(this, [&raised] { ++raised; });
    std::string error;
    ASSERT_TRUE(Script("0 tap Play", &error)) << error;
    ManagerGameplay::OnPlayStarted.Remove(this);
    // One tap raises the event once; a second raise would make the count 2.
    EXPECT_EQ(raised, 1);
    EXPECT_FALSE(demo->activeSelf());
    const Canvas* layer = demo->GetComponentInParent<Canvas>();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->sortingOrder, 32765) << "the demo's layer goes under the fight's";
}

// The hand-off at a defeat lives in time control: the HUD only shows what it did.
TEST_F(Hud, ADefeatSwitchesManualSlowMotionOffThroughTimeControlAndTheSwitchShowsIt) {
    PlayFromTheMenu();
    // 0.9 and the typed 0.4 are far apart, so the scale after the defeat tells which of the two is
    // in force.
    SaveDataBundle::saveData.gameplaySpeed = 0.9f;
    Type("0.4");
    std::string error;
    ASSERT_TRUE(Script("0 tap manualSlowMotion", &error)) << error;
    ASSERT_TRUE(timeControl()->isSlowMoted);
    ASSERT_FLOAT_EQ(Time::timeScale(), 0.4f);
    ASSERT_EQ(hud()->manualSlowMotionIcon->color, Color::White());

    Character* loser = ManagerGameplay::instance->rightCharacter.get();
    ASSERT_NE(loser, nullptr);
    loser->Defeat();
    // No frame runs after Defeat, so time control and the icon must both have changed inside that
    // call.
    EXPECT_FALSE(timeControl()->isSlowMoted);
    EXPECT_TRUE(timeControl()->manuallyPressed) << "the player's last tap stays remembered";
    EXPECT_EQ(hud()->manualSlowMotionIcon->color, hud()->disabledManualSlowmotionColor);
    // The gem's own slow motion follows the switch-off, so the scale falls from the gameplay speed.
    EXPECT_TRUE(timeControl()->isSlowMotionEnabled);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.9f);

    // The switch is a toggle, so a defeat that flipped it without first looking at its state would
    // turn slow motion on again here.
    ManagerGameplay::instance->leftCharacter->Defeat(); // a second defeat finds it off and leaves it
    EXPECT_FALSE(timeControl()->isSlowMoted);
    EXPECT_EQ(hud()->manualSlowMotionIcon->color, hud()->disabledManualSlowmotionColor);
}

TEST_F(Hud, GoalLineInBothLanguagesWithOneWordForSouls) {
    struct Case {
        int souls;
        const char* language;
        const char* line;
    };
    // Russian would normally change the noun with the number, as in "21 душа", but the line keeps
    // "душ" for each count, just as English keeps "1 souls". German, which has no line of its own,
    // gets the English one.
    const Case cases[] = {
        {21, "Russian", "Следующее открытие за 21 душ: Катана (Оружие)"},
        {5, "Russian", "Следующее открытие за 5 душ: Катана (Оружие)"},
        {12, "Russian", "Следующее открытие за 12 душ: Катана (Оружие)"},
        {21, "English", "Next unlock for 21 souls: Katana (Weapons)"},
        {1, "German", "Next unlock for 1 souls: Katana (Weapons)"},
    };
    for (const Case& c : cases) {
        // GoalLine puts the names in as given and does not translate them, so the test hands over
        // names in the language of the line.
        const bool ru = std::string(c.language) == "Russian";
        EXPECT_EQ(UIGameplay::GoalLine(c.souls, ru ? "Катана" : "Katana", ru ? "Оружие" : "Weapons", c.language), c.line);
    }
    // In the game: the catalogue's goal, in the language of the record.
    PlayFromTheMenu();
    SaveDataBundle::saveData.chosenLanguage = "Russian";
    Frame();
    ASSERT_GE(ManagerData::goalItemID(), 0);
    EXPECT_TRUE(hud()->goalMessage->activeSelf());
    // Compared with a line made from the catalogue's own values, so a change of item or price does
    // not break the test.
    EXPECT_EQ(hud()->goalDescription->text,
              UIGameplay::GoalLine(ManagerContent::goalSoulsRequired, ManagerContent::goalNameToShow,
                                   ManagerContent::goalGroupToShow, "Russian"));
    EXPECT_EQ(hud()->goalResetButton->activeSelf(), !ManagerContent::isLastToUnlock);
    // A goal has an id of 0 or more; -1 stands for none, which hides the message and empties its
    // text.
    ManagerData::goalItemID(-1);
    Frame();
    EXPECT_FALSE(hud()->goalMessage->activeSelf());
    EXPECT_EQ(hud()->goalDescription->text, "");
}

TEST_F(Hud, SoulsNeverShowBelowZeroAndTheDevelopmentKeyUnlocksTheGoal) {
    PlayFromTheMenu();
    ManagerData::souls(-5);
    // Record and text are both read after a frame, so the test does not settle whether the setter
    // or the frame brings -5 up to 0.
    Frame();
    EXPECT_EQ(ManagerData::souls(), 0);
    EXPECT_EQ(hud()->souls->text, "0");
    const int goal = ManagerData::goalItemID();
    ASSERT_GE(goal, 0);
    // Drops what was logged before, so only unlocks caused by the key are counted.
    events.clear();
    // The frame is driven by hand: the press comes after BeginFrame and before the engine's frame,
    // so that frame sees it as new.
    Input::BeginFrame();
    Input::PressKey(Key::U);
    eng->Frame(1 / 60.f);
    Input::ReleaseKey(Key::U);
    int unlocks = 0;
    // Adds 1 for each matching event. The defaults "" and -2 keep events without these fields from
    // matching, since the goal is at least 0.
    for (const auto& e : events) unlocks += e.value("event", "") == "unlock" && e.value("id", -2) == goal;
    // Holds in both kinds of build, and outside development it proves that the key does nothing.
    EXPECT_EQ(unlocks, Log::IsDevelopmentBuild() ? 1 : 0);
}

// The catalogue sits below the HUD and the banner and only reports an unlock; the HUD's count
// and the banner must still change in the same call, before any frame runs.
TEST_F(Hud, AnUnlockShowsTheBannerAndTheNewCountAtOnce) {
    EXPECT_TRUE(MatchMode::demo) << "the catalogue sees the menu's demo";
    PlayFromTheMenu();
    EXPECT_FALSE(MatchMode::demo) << "and the player's fight";
    Frames(2);
    ManagerContent* content = ManagerContent::instance;
    ASSERT_NE(content, nullptr);
    ASSERT_GE(ManagerData::goalItemID(), 0);
    // Three souls above the price, so the unlock can be paid. No frame follows, so the HUD has not
    // yet had one in which to pick up this number; a match after Unlock comes from that call.
    ManagerData::souls(ManagerContent::goalSoulsRequired + 3);
    // The true asks for inactive children too; the banner is still inactive and would otherwise be
    // missed.
    UIUnlocks* banner = ManagerUserInterface::instance->uiUnlocks->GetComponentInChildren<UIUnlocks>(true);
    ASSERT_NE(banner, nullptr);
    ASSERT_FALSE(banner->gameObject()->activeInHierarchy());

    content->Unlock();
    EXPECT_EQ(hud()->souls->text, std::to_string(ManagerData::souls()));
    EXPECT_TRUE(banner->gameObject()->activeInHierarchy());
    EXPECT_EQ(banner->opacity(), 1.0f);
    EXPECT_FALSE(banner->unlockType->text.empty());
    EXPECT_FALSE(banner->unlockName->text.empty());
}

// The count follows the record every frame, not only when something is unlocked.
TEST_F(Hud, TheSoulCountFollowsTheRecordEveryFrame) {
    PlayFromTheMenu();
    // The values go up and down and include 0, so a count that only ever rises would fail. 1234 is
    // written without a separator.
    for (int souls : {1234, 7, 0, 99999}) {
        ManagerData::souls(souls);
        Frame();
        EXPECT_EQ(hud()->souls->text, std::to_string(souls));
    }
}

TEST_F(Hud, TheGemMarkersSitWhollyOnScreenUnderTheirGems) {
    for (auto [w, h] : {std::pair{1280, 720}, {1560, 720}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        TearDown(); // a fresh game at each size
        SetUp();
        // Set before the fight begins, so the frames measured later all ran at this size.
        vm::Screen::Set(w, h);
        PlayFromTheMenu();
        Frames(30);
        int markers = 0;
        for (Character* c : {ManagerGameplay::instance->leftCharacter.get(), ManagerGameplay::instance->rightCharacter.get()}) {
            ASSERT_NE(c, nullptr);
            // Chosen by who controls the fighter, not by side, so the test holds on whichever side
            // the player stands.
            GameObject* finder = screens::Find(hud()->gameObject(), c->isPlayer ? "Player Finder" : "Opponent Finder");
            ASSERT_NE(finder, nullptr);
            GameObject* marker = finder->transform.Find("Marker")->gameObject();
            ASSERT_TRUE(marker->activeInHierarchy());
            // y counts upward from the bottom edge: r.y is the marker's lower side and r.y + r.h
            // its upper one.
            const Rect r = RectTransform::Of(marker)->ScreenRect();
            EXPECT_GE(r.y, 0) << "cut by the bottom edge";
            EXPECT_LE(r.y + r.h, h);
            const float gemX = Camera::main()->WorldToScreenPoint(c->gem->transform.position()).x;
            // Compares centres: a marker at x 300 and 40 wide has its centre at 320, so its gem
            // must lie between 318 and 322.
            EXPECT_NEAR(r.x + r.w / 2, gemX, 2.0f);
            ++markers;
        }
        EXPECT_EQ(markers, 2);
    }
}
