// The tutorial in the real game: its pages over a real fight in the first arena, driven with the
// pointer by the names of the pages' buttons.
#include "GameRun.h"

#include "engine/core/Camera.h"
#include "engine/ui/RectTransform.h"
#include "fighters/AI.h"
#include "fighters/Character.h"
#include "fighters/Limb.h"
#include "progression/ManagerContent.h"
#include "ui/ManagerUserInterface.h"
#include "ui/NewTutorial.h"
#include "ui/Screens.h"

using namespace vm;

namespace {
// Plays the tutorial through real frames and checks its page order, the fighters' health, the
// saved flag and the logged events. WalkTo carries most of it: it waits for a page with
// UntilShown, does what that page asks through Tap or TapAt, and stops with the target page still
// up. The tests then read the game's shared singletons and the events list, which grows in logging
// order. Apart from the consent page test, they start with PlayFromTheMenu.
struct Tutorial : GameRun {
    NewTutorial* tutorial() const { return NewTutorial::instance; }
    static Character* Opponent() { return ManagerGameplay::instance->rightCharacter.get(); }
    static Character* Me() { return ManagerGameplay::instance->leftCharacter.get(); }
    // Runs a one-line script at time 0. ASSERT_TRUE leaves only this helper, so after a failed tap
    // the calling test still goes on.
    void Tap(const std::string& name) {
        std::string error;
        ASSERT_TRUE(Script("0 tap " + name, &error)) << error;
    }
    // A finger down and up at a screen point.
    void TapAt(Vec2 p) {
        // Down and up go into separate frames, each opened by BeginFrame, so the game sees a held
        // button before it sees the release.
        Input::BeginFrame();
        Input::SetPointer(p);
        Input::PressButton(0);
        eng->Frame(1 / 60.f);
        Input::BeginFrame();
        Input::ReleaseButton(0);
        eng->Frame(1 / 60.f);
    }
    // The point holds only for the current frame, because fighters move; work it out again before
    // each shot.
    static Vec2 ScreenOf(GameObject* o) {
        Camera* cam = ManagerScene::sceneCamera.get();
        return cam->WorldToScreenPoint(o->transform.position());
    }
    // The step number alone is not enough: between two pages ShownPage() is null, as right after
    // the tap on page 6.
    bool Shown(int step) const { return tutorial()->ShownPage() && tutorial()->step == step; }
    void UntilShown(int step, int budget = 1200) {
        ASSERT_TRUE(Until([&] { return Shown(step); }, budget)) << "page " << step << " (at step " << tutorial()->step << ")";
    }
    // The weakest limb, so a lower bound on it holds for every limb. Empty references are skipped,
    // and a fighter with no limbs gives 1e9.
    static float MinHealth(Character* c) {
        float m = 1e9f;
        for (const Ref<Limb>& l : c->activeLimbs)
            if (l) m = std::min(m, l->health);
        return m;
    }
    // The strongest limb, so an upper bound on it holds for every limb. With no limbs it gives 0.
    static float MaxHealth(Character* c) {
        float m = 0;
        for (const Ref<Limb>& l : c->activeLimbs)
            if (l) m = std::max(m, l->health);
        return m;
    }
    // An event without a step number becomes -1, which makes the comparison with the expected list
    // fail rather than pass unnoticed.
    std::vector<int> Steps() const {
        std::vector<int> out;
        for (const auto& e : events)
            if (e.value("event", "") == "tutorial_step") out.push_back(e.value("step", -1));
        return out;
    }
    // Searches from the newest event back. The result points into events itself, so read it before
    // running more frames, and check it for null first.
    const nlohmann::json* Last(const char* event) const {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->value("event", "") == event) return &*it;
        return nullptr;
    }
    // From the greeting to the page of `step`, doing what each page asks, checking on the way that
    // nobody can be hurt for good before the final fight.
    void WalkTo(int target) {
        UntilShown(0);
        if (target == 0) return;
        Tap("AgreeToTutorial");
        // Each page is awaited, checked and only then acted on. WalkTo(2), for example, agrees to
        // the greeting, taps NextStep(0) on page 1 and returns with page 2 untouched.
        for (int s = 1; s <= target; ++s) {
            UntilShown(s, 60 * 12);
            // Pages 1 to 6 come before the final fight. The bound is 99000 and not an exact value,
            // which leaves room for hits such as the shots on page 2.
            if (s <= 6) {
                EXPECT_GT(MinHealth(Opponent()), 99000) << "step " << s;
                EXPECT_GT(MinHealth(Me()), 99000) << "step " << s;
                EXPECT_FALSE(ManagerGameplay::instance->ai->isAwake) << "step " << s;
            }
            if (s == target) return;
            switch (s) {
            case 2: // shoot the opponent until a shot lands
                // At most 20 shots, each aimed afresh and given 20 frames to land. The loop ends
                // once page 2 goes; if no shot lands, the wait for page 3 reports it.
                for (int i = 0; i < 20 && Shown(2); ++i) {
                    TapAt(ScreenOf(Opponent()->chest.get()));
                    Frames(20);
                }
                break;
            case 4: TapAt(ScreenOf(Me()->chest.get())); break; // the melee weapon
            case 6: TapAt({640, 500}); break;
            // Closing the page starts the fight, so it comes first. Defeat() then ends the fight
            // directly, and the walk does not hang on how the fight goes.
            case 7:
                Tap("CloseScreen");
                Opponent()->Defeat();
                break;
            // The number is part of the button's name, so it must match the page exactly; pages
            // not listed here use NextStep(0).
            case 3: Tap("NextStep(7)"); break;
            case 5: Tap("NextStep(10)"); break;
            default: Tap("NextStep(0)"); break;
            }
        }
    }
};
} // namespace

TEST_F(Tutorial, DecliningTheGreetingMarksItSeenAndLoadsAFreshArena) {
    PlayFromTheMenu(true);
    ASSERT_TRUE(ManagerGameplay::instance->isTutorial);
    EXPECT_EQ(ManagerScene::instance->currentSceneIndex, ManagerContent::instance->arenas[0].buildIndex)
        << "the tutorial is held in the first arena";
    UntilShown(0);
    for (const char* blocker : {"tapBlockOverlay", "tapBlockScreen", "tapBlockLeftSideOfScreen"})
        EXPECT_TRUE(screens::Find(tutorial()->gameObject(), blocker)->activeInHierarchy()) << blocker;
    // One maximum and one minimum: no limb of the opponent is above the safe health, and none of
    // the player's is below it.
    EXPECT_EQ(MaxHealth(Opponent()), NewTutorial::kSafeHealth);
    EXPECT_EQ(MinHealth(Me()), NewTutorial::kSafeHealth);
    // Earlier scene loads are in the list too, so only a rise above this count proves a new load.
    const int loadsBefore = static_cast<int>(std::count_if(events.begin(), events.end(), [](const auto& e) {
        return e.value("event", "") == "scene_loaded";
    }));
    Tap("DeclineTutorial");
    EXPECT_TRUE(SaveDataBundle::saveData.sawTutorial);
    EXPECT_FALSE(ManagerGameplay::instance->isTutorial);
    ASSERT_NE(Last("tutorial_end"), nullptr);
    // The default is the wrong answer, so a missing field fails the check. The test that finishes
    // the tutorial uses true for the same reason.
    EXPECT_TRUE(Last("tutorial_end")->value("declined", false));
    EXPECT_EQ(tutorial()->ShownPage(), nullptr);
    // Settled() may still hold for the old arena just after the tap, so the wait also needs the
    // load count to rise.
    ASSERT_TRUE(Until([&] {
        return Settled() && std::count_if(events.begin(), events.end(), [](const auto& e) {
                                return e.value("event", "") == "scene_loaded";
                            }) > loadsBefore;
    })) << "a fresh arena";
    EXPECT_FALSE(tutorial()->IsRunning()) << "not offered again";
    // Play again from anywhere: still no tutorial.
    ManagerGameplay::instance->StartPlaying();
    EXPECT_FALSE(ManagerGameplay::instance->isTutorial);
    // A single 0 shows that the greeting came once and that neither the reload nor StartPlaying
    // brought it back.
    EXPECT_EQ(Steps(), std::vector<int>{0});
}

TEST_F(Tutorial, EveryStepInOrderThenTheEndMarksItSeenAndPlayGoesOn) {
    PlayFromTheMenu(true);
    WalkTo(NewTutorial::kLastStep);
    Tap("NextStep(0)");
    EXPECT_TRUE(SaveDataBundle::saveData.sawTutorial);
    ASSERT_NE(Last("tutorial_end"), nullptr);
    EXPECT_FALSE(Last("tutorial_end")->value("declined", true));
    // The exact list from 0 to kLastStep rules out a skipped, repeated or swapped step.
    std::vector<int> all;
    for (int s = 0; s <= NewTutorial::kLastStep; ++s) all.push_back(s);
    EXPECT_EQ(Steps(), all);
    ASSERT_TRUE(Until([] { return Settled() && !ManagerGameplay::instance->isTutorial && ManagerGameplay::instance->player; }));
    EXPECT_FALSE(tutorial()->IsRunning());
}

TEST_F(Tutorial, TheFinalFightHasAFragileOpponentThatFightsBackAndItsDefeatMovesOnAfterTwoSeconds) {
    PlayFromTheMenu(true);
    WalkTo(7);
    EXPECT_GT(MinHealth(Me()), 99000);
    Tap("CloseScreen");
    // The health drops only when page 7 closes, so this check has to follow the tap.
    EXPECT_EQ(MaxHealth(Opponent()), NewTutorial::kFinalFightHealth);
    EXPECT_GT(MinHealth(Me()), 99000) << "the player's fighter stays safe";
    Frames(2);
    EXPECT_TRUE(ManagerGameplay::instance->ai->isAwake) << "it fights back";
    Opponent()->Defeat();
    const double defeatedAt = Time::time();
    // The budget is three times the default, because slow motion makes 2 s of game time take more
    // frames.
    UntilShown(8, 60 * 60);
    EXPECT_GE(Time::time() - defeatedAt, 2.0) << "2 s of game time, slow motion included";
    EXPECT_LT(Time::time() - defeatedAt, 2.2);
    EXPECT_FALSE(ManagerGameplay::instance->isReadyForNextArena) << "no arena change while the tutorial runs";
}

TEST_F(Tutorial, ATapAnywhereOnTheSoulsPageMovesOnAfterTwoSeconds) {
    PlayFromTheMenu(true);
    WalkTo(6);
    Frames(30);
    EXPECT_TRUE(Shown(6)) << "waits for the tap";
    TapAt({300, 600});
    const double tappedAt = Time::time();
    EXPECT_EQ(tutorial()->ShownPage(), nullptr) << "the page goes at once";
    UntilShown(7, 60 * 10);
    // TapAt has run two frames by the time tappedAt is read, up to 2/60 = 0.033 s after the press.
    // A 2 s wait can thus measure about 1.967 s, hence the bound below 2.
    EXPECT_GE(Time::time() - tappedAt, 1.95);
    EXPECT_LT(Time::time() - tappedAt, 2.2);
}

TEST_F(Tutorial, ThePauseMenuRestartsIt) {
    PlayFromTheMenu(true);
    UntilShown(0);
    // Declining first sets sawTutorial, so the later check that it is false shows that the reset
    // cleared it.
    Tap("DeclineTutorial");
    ASSERT_TRUE(Until([] { return Settled() && !ManagerGameplay::instance->isTutorial; }));
    Frames(5);
    Tap("pause");
    ASSERT_TRUE(ManagerUserInterface::instance->IsPauseMenuOpen());
    Tap("ResetTutorial");
    UntilShown(0);
    EXPECT_FALSE(SaveDataBundle::saveData.sawTutorial);
    EXPECT_TRUE(ManagerGameplay::instance->isTutorial);
    EXPECT_EQ(ManagerScene::instance->currentSceneIndex, ManagerContent::instance->arenas[0].buildIndex);
    EXPECT_FALSE(ManagerUserInterface::instance->IsPauseMenuOpen());
    EXPECT_EQ(Steps(), (std::vector<int>{0, 0}));
}

TEST_F(Tutorial, ANewPlayerGoesFromTheConsentPageStraightToTheGreeting) {
    // The old engine goes before the new one is made; assigning alone would construct the second
    // while the first still lived.
    eng.reset();
    eng = std::make_unique<Engine>();
    InstallGame({true, ""});
    eng->LoadSceneNow(1);
    Frames(5);
    Tap("AgreeNotPersonalised");
    ASSERT_TRUE(Until([] { return ManagerGameplay::instance && !ManagerGameplay::IsDemo() && Settled(); }));
    UntilShown(0);
    EXPECT_TRUE(ManagerGameplay::instance->isTutorial);
    // A record that has seen it goes to the menu instead.
    eng.reset();
    // Both the record in memory and the stored preference are set before the new engine starts, so
    // the two agree.
    SaveDataBundle::saveData.sawTutorial = true;
    Prefs().SetInt("Saw Tutorial", 1);
    eng = std::make_unique<Engine>();
    InstallGame({true, ""});
    eng->LoadSceneNow(1);
    Frames(5);
    Tap("AgreeNotPersonalised");
    // The wait does not ask for the demo, so a wrong turn into play fails at the check below and
    // not as a timeout.
    ASSERT_TRUE(Until([] { return ManagerGameplay::instance && Settled(); }));
    EXPECT_TRUE(ManagerGameplay::IsDemo());
}
