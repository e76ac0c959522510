// Ad pacing on the game's own start scene with the desktop's house ads: interstitials by rounds
// and by time, the rewarded video's souls, the consent flag and the callbacks' order.
#include "AdsFixture.h"

#include "engine/core/Input.h"
#include "engine/ui/Widgets.h"
#include "ui/ManagerUserInterface.h"
#include "ui/UIPause.h"

using namespace vm;

namespace {
// Runs the real game frame by frame, 60 frames to a second, and checks what the ad manager
// decides, what the house ads put on screen and what is logged as events. Most tests start with
// Play, force the static pacing counters to a due value, ask for a decision and then read the
// events, the open view and the counters. Those counters are shared state that a decision itself
// resets, so the order of calls within a test matters. The last helper struct records raw service
// callbacks for a test that drives its own ad service without the manager.
struct PacingTest : AdsFixture {
    void Play() {
        StartGame();
        StartPlaying();
        ASSERT_FALSE(ManagerGameplay::instance->isDemo);
        // The house ads have their first interstitial and video ready.
        ASSERT_TRUE(FramesUntil([&] { return houseAds->IsLoaded(kAdInterstitial) && ManagerAds::instance->rewardedVideoDidLoad; }, 600));
    }
    // Counts only the events whose "shown" is true. A due interstitial that was not ready also
    // logs an event, with "shown" false, and is left out here.
    int Shown() const {
        int n = 0;
        for (const auto& e : EventsNamed("interstitial")) n += e["shown"].get<bool>();
        return n;
    }
    // Waits the 3 s a card stays, then closes it as a player would.
    void CloseCard() {
        ASSERT_NE(houseAds->View(), nullptr);
        // Five frames beyond the 180 of the three seconds, so the close does not fall on the exact
        // boundary. With the two frames after it a call takes 187 frames, about 3.1 s, which the
        // interval tests count in.
        Frames(3 * 60 + 5);
        houseAds->View()->CloseByPlayer();
        Frames(2);
        ASSERT_EQ(houseAds->View(), nullptr);
    }
    // Real seconds pass; during the first `slowSeconds` the game runs at 0.05.
    void RunSeconds(float seconds, float slowSeconds = 0) {
        // Adding 0.5 before the cast rounds to the nearest frame, so a product just under a whole
        // number does not lose one.
        const int frames = static_cast<int>(seconds * 60 + 0.5f);
        for (int i = 0; i < frames; ++i) {
            // The slow scale is set again before each slow frame, and normal speed is set once on
            // the first frame after them. With slowSeconds at 60, frames 0 to 3599 run at 0.05 and
            // frame 3600 sets 1. With the default 0, frame 0 sets the scale to 1.
            if (i < slowSeconds * 60) Time::SetTimeScale(0.05f);
            else if (i < slowSeconds * 60 + 1) Time::SetTimeScale(1);
            engine->Frame(kFrame);
        }
    }
};
} // namespace

TEST_F(PacingTest, ByRoundsTheThirdDefeatBringsTheInterstitialAndTheCountStartsAgain) {
    remote->Set("using_rounds_before_ad", true);
    remote->Set("rounds_before_ad", 3);
    Play();
    ASSERT_TRUE(ManagerAds::IsUsingRoundsBeforeAd);
    ASSERT_EQ(ManagerAds::roundsLeftBeforeAd, 3);
    // Kept to show that two seconds of play do not move the clock in this mode.
    const float countdown = ManagerAds::secondsLeftBeforeAd;
    RunSeconds(2);
    EXPECT_FLOAT_EQ(ManagerAds::secondsLeftBeforeAd, countdown) << "pacing by rounds leaves the clock alone";
    for (int played = 0; played < 3; ++played) {
        // The count is written directly in place of playing rounds. 0, 1 and 2 stay below the
        // limit of 3, and a refusal must not use them up.
        ManagerGameplay::roundsPlayed = played;
        EXPECT_FALSE(ManagerAds::instance->InterstitialDecision()) << played << " rounds";
        EXPECT_EQ(ManagerGameplay::roundsPlayed, played) << "not due: the count stays";
    }
    ManagerGameplay::roundsPlayed = 3;
    EXPECT_TRUE(ManagerAds::instance->InterstitialDecision());
    // A granted decision sets the count back to 0, so the next interstitial needs three more
    // rounds.
    EXPECT_EQ(ManagerGameplay::roundsPlayed, 0);
    EXPECT_EQ(Shown(), 1);
    CloseCard();
}

TEST_F(PacingTest, ByTime119SecondsShowNoneAnd121ShowOneWithSlowMotionCountingFully) {
    Play();
    ASSERT_FALSE(ManagerAds::IsUsingRoundsBeforeAd);
    // An interstitial now starts the interval.
    ManagerAds::secondsLeftBeforeAd = 0;
    // Zero seconds left already counts as due, and the decision puts the clock back to the full
    // 120.
    ASSERT_TRUE(ManagerAds::instance->InterstitialDecision());
    ASSERT_EQ(Shown(), 1);
    EXPECT_FLOAT_EQ(ManagerAds::secondsLeftBeforeAd, 120);
    CloseCard(); // 3 s of the interval
    // The interval runs on real time. Counted in game time, the slow minute would add only 3 s and
    // the whole call 59 s, so the check at 121 s below would fail.
    RunSeconds(116, 60); // 119 s since: a minute of it in deep slow motion
    EXPECT_FALSE(ManagerAds::instance->InterstitialDecision()) << "119 s: not yet";
    EXPECT_EQ(Shown(), 1);
    RunSeconds(2); // 121 s
    EXPECT_TRUE(ManagerAds::instance->InterstitialDecision());
    EXPECT_EQ(Shown(), 2);
    EXPECT_EQ(Log::ErrorCount(), 0);
}

TEST_F(PacingTest, ARemoteIntervalTakesEffectAfterTheNextInterstitial) {
    Play();
    ManagerAds::secondsLeftBeforeAd = 0;
    ASSERT_TRUE(ManagerAds::instance->InterstitialDecision());
    CloseCard();
    remote->Set("seconds_before_ad", 60.0);
    // The remote value changes the default at once, but the running countdown takes it over only
    // when the next interstitial resets it.
    EXPECT_FLOAT_EQ(ManagerAds::secondsLeftBeforeAdDefaultValue, 60);
    EXPECT_GT(ManagerAds::secondsLeftBeforeAd, 110) << "the running countdown is not cut short";
    // With the card's 3 s this makes about 65 s: past the new interval of 60 but short of the old
    // 120, so the refusal shows which one is in force.
    RunSeconds(62);
    EXPECT_FALSE(ManagerAds::instance->InterstitialDecision()) << "the old interval still runs";
    RunSeconds(56); // 121 s after the first
    EXPECT_TRUE(ManagerAds::instance->InterstitialDecision());
    EXPECT_FLOAT_EQ(ManagerAds::secondsLeftBeforeAd, 60) << "the next interval is the new one";
    CloseCard();
    // About 58 s with the card's time, just under the new 60. The three seconds that follow bring
    // it to about 61.
    RunSeconds(55);
    EXPECT_FALSE(ManagerAds::instance->InterstitialDecision());
    RunSeconds(3);
    EXPECT_TRUE(ManagerAds::instance->InterstitialDecision());
    EXPECT_EQ(Shown(), 3);
}

TEST_F(PacingTest, NeverInTheDemoOrTheTutorial) {
    StartGame();
    // Both the clock and the round count are made overdue, so a refusal can come only from the
    // demo or tutorial state, whichever pacing is in use.
    ManagerAds::secondsLeftBeforeAd = -5;
    ManagerGameplay::roundsPlayed = 99;
    ASSERT_TRUE(ManagerGameplay::instance->isDemo);
    EXPECT_FALSE(ManagerAds::instance->InterstitialDecision());
    ManagerGameplay::instance->isDemo = false;
    ManagerGameplay::instance->isTutorial = true;
    EXPECT_FALSE(ManagerAds::instance->InterstitialDecision());
    // A refusal leaves both counters as they were. No frame runs after they are set, so the clock
    // can be compared with exactly -5.
    EXPECT_EQ(ManagerGameplay::roundsPlayed, 99);
    EXPECT_FLOAT_EQ(ManagerAds::secondsLeftBeforeAd, -5 - 0.0f);
    EXPECT_TRUE(EventsNamed("interstitial").empty());
}

TEST_F(PacingTest, AnInterstitialNotReadyIsSkippedAndTheNextIsAFullIntervalAway) {
    if (!Log::IsDevelopmentBuild()) GTEST_SKIP() << "failures are forced only in the ads' test mode of a development build";
    // Set before the game starts, so that the very first load already fails.
    houseAds->ForceFailures(kAdInterstitial);
    StartGame();
    StartPlaying();
    Frames(3 * 60);
    ASSERT_FALSE(houseAds->IsLoaded(kAdInterstitial));
    ManagerAds::secondsLeftBeforeAd = -1;
    // True means the interstitial was due, not that one appeared. The turn is spent: the event
    // records the reason and the clock restarts at 120 with no view open.
    EXPECT_TRUE(ManagerAds::instance->InterstitialDecision());
    const auto ev = EventsNamed("interstitial");
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0]["shown"], false);
    EXPECT_EQ(ev[0]["reason"], "not ready");
    EXPECT_FLOAT_EQ(ManagerAds::secondsLeftBeforeAd, 120);
    EXPECT_EQ(houseAds->View(), nullptr);
}

TEST_F(PacingTest, TheCardShowsALockedPieceOfContentAndClosesOnlyAfterThreeSeconds) {
    Play();
    // Read before the card opens, because the card sets the scale to 0 and closing it must bring
    // this value back.
    const float scale = Time::timeScale();
    ManagerAds::secondsLeftBeforeAd = 0;
    ASSERT_TRUE(ManagerAds::instance->InterstitialDecision());
    HouseAdView* view = houseAds->View();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Time::timeScale(), 0) << "the game stands still under the card";
    GameObject* picture = view->gameObject()->transform.Find("Card")->Find("Picture")->gameObject();
    const std::string sprite = picture->GetComponent<Image>()->sprite;
    // Becomes true if any locked entry in the four catalogue lists has the card's sprite. An
    // unlocked entry with the same sprite does not count.
    bool offered = false;
    for (const auto& e : ManagerContent::instance->items) offered |= !e.isUnlocked && e.sprite == sprite;
    for (const auto& e : ManagerContent::instance->poses) offered |= !e.isUnlocked && e.sprite == sprite;
    for (const auto& e : ManagerContent::instance->arenas) offered |= !e.isUnlocked && e.sprite == sprite;
    for (const auto& e : ManagerContent::instance->gems) offered |= !e.isUnlocked && e.sprite == sprite;
    EXPECT_TRUE(offered) << sprite << " is not a locked catalogue entry";
    Button* close = view->closeButton.get();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->gameObject()->name, HouseAds::kCloseButtonName);
    Frames(2 * 60);
    // Both ways of closing, the button and Escape, are tried at 2 s, and neither may work yet.
    close->Press();
    Input::PressKey(Key::Escape);
    Frames(2);
    Input::BeginFrame();
    Input::ReleaseKey(Key::Escape);
    EXPECT_NE(houseAds->View(), nullptr) << "2 s: not closable yet";
    // 120, 2 and 65 frames make 187, just over the 180 after which the button becomes
    // interactable.
    Frames(65);
    ASSERT_TRUE(close->interactable);
    // Escape closes it now, and opens no pause menu on the way.
    Input::PressKey(Key::Escape);
    Frames(1);
    Input::BeginFrame();
    Input::ReleaseKey(Key::Escape);
    Frames(2);
    EXPECT_EQ(houseAds->View(), nullptr);
    EXPECT_FALSE(ManagerUserInterface::instance->IsPauseMenuOpen());
    EXPECT_FLOAT_EQ(Time::timeScale(), scale) << "the game goes on";
}

TEST_F(PacingTest, TheRewardedVideoPaysFiveSoulsWhenItRunsOutAndNoneWhenLeftEarly) {
    Play();
    ASSERT_TRUE(ManagerAds::instance->CanShowRewardedVideo());
    const int before = ManagerData::souls();
    ManagerAds::instance->showRewardedVideo();
    ASSERT_NE(houseAds->View(), nullptr);
    EXPECT_EQ(houseAds->View()->adType, kAdNonSkippableVideo);
    ManagerAds::instance->showRewardedVideo(); // a second press while it plays does nothing
    std::vector<int> hud;
    // Removes the subscription on every way out, including a failed ASSERT that returns early. The
    // callback writes to the local hud, which is declared first and so outlives this guard.
    struct Listening {
        ~Listening() { ManagerData::OnShowSouls.Remove(this); }
    } listening;
    ManagerData::OnShowSouls.Add(&listening, [&](int souls) { hud.push_back(souls); });
    // The video lasts 15 s. These 840 frames end a second before that, and the next 62 bring the
    // total to 902, just past 900.
    Frames(14 * 60);
    EXPECT_EQ(ManagerData::souls(), before) << "nothing before the end";
    Frames(62);
    EXPECT_EQ(houseAds->View(), nullptr);
    EXPECT_EQ(ManagerData::souls(), before + 5);
    // The emptiness check comes first, so back() is never called on an empty vector. It passes
    // only if the listener was called and the last value is the new total.
    EXPECT_FALSE(hud.empty() || hud.back() != before + 5) << "the HUD shows the new count";
    auto rewarded = EventsNamed("rewarded");
    ASSERT_EQ(rewarded.size(), 1u);
    EXPECT_EQ(rewarded[0]["finished"], true);

    // The next one, left after 5 s.
    ASSERT_TRUE(FramesUntil([] { return ManagerAds::instance->CanShowRewardedVideo(); }, 300));
    ManagerAds::instance->showRewardedVideo();
    Frames(5 * 60);
    houseAds->View()->CloseByPlayer();
    // Long enough for a whole video to have run out, so a late payment would show up here.
    Frames(20 * 60);
    EXPECT_EQ(ManagerData::souls(), before + 5) << "an early close pays nothing";
    rewarded = EventsNamed("rewarded");
    ASSERT_EQ(rewarded.size(), 2u);
    EXPECT_EQ(rewarded[1]["finished"], false);
}

TEST_F(PacingTest, AVideoThatFailsToLoadLeavesTheButtonOff) {
    houseAds->ForceFailures(kAdNonSkippableVideo);
    StartGame();
    Frames(5 * 60);
    EXPECT_EQ(houseAds->testMode(), Log::IsDevelopmentBuild()) << "development builds run the ads in test mode";
    // Forced failures work only in test mode, so without it the video may load and the checks
    // below do not apply.
    if (!houseAds->testMode()) return;
    EXPECT_FALSE(ManagerAds::instance->rewardedVideoDidLoad);
    EXPECT_FALSE(ManagerAds::instance->CanShowRewardedVideo());
    const int before = ManagerData::souls();
    // Called although no video is ready: no view may open and no souls may be paid, even after 20
    // s.
    ManagerAds::instance->showRewardedVideo();
    Frames(20 * 60);
    EXPECT_EQ(houseAds->View(), nullptr);
    EXPECT_EQ(ManagerData::souls(), before);
}

TEST_F(PacingTest, StartSetsTheServiceUpWithTheStoredConsent) {
    struct Case {
        int stored;
        bool consent;
    };
    // Only a stored 1 gives consent; 0 and 2 both count as refusal.
    for (Case c : {Case{1, true}, Case{0, false}, Case{2, false}}) {
        SCOPED_TRACE(c.stored);
        // The fixture is rebuilt by hand for each case, since the framework does it only once per
        // test. The preference must be stored before StartGame, which reads it while setting up
        // the ads.
        TearDown();
        SetUp();
        Prefs().SetInt("result_gdpr_sdk", c.stored);
        logs.clear();
        StartGame();
        EXPECT_TRUE(houseAds->initialized());
        EXPECT_EQ(houseAds->consent(), c.consent);
        int seen = 0;
        // Adds 1 for each line that matches exactly. The log was cleared for this case, so the
        // total of 1 means the value is logged once per start.
        for (const auto& l : logs) seen += l == "result_gdpr_sdk: " + std::to_string(c.stored);
        EXPECT_EQ(seen, 1);
        EXPECT_EQ(houseAds->disabledNetworks(), std::vector<std::string>{"admob"});
        EXPECT_FALSE(houseAds->childDirected());
        EXPECT_EQ(houseAds->autoCache(), kAdInterstitial | kAdNonSkippableVideo);
        EXPECT_EQ(App().Orientation(), ScreenOrientation::AutoRotation);
        EXPECT_EQ(App().AllowedRotations(), AutoRotation{});
        EXPECT_FALSE(App().AllowedRotations().portrait);
    }
}

namespace {
// Callbacks as they come, by name.
struct Recorder : InterstitialListener, NonSkippableVideoListener {
    std::vector<std::string> heard;
    void OnInterstitialLoaded(bool) override { heard.push_back("i.loaded"); }
    void OnInterstitialFailedToLoad() override { heard.push_back("i.failed"); }
    void OnInterstitialShown() override { heard.push_back("i.shown"); }
    void OnInterstitialClosed() override { heard.push_back("i.closed"); }
    void OnNonSkippableVideoLoaded(bool) override { heard.push_back("v.loaded"); }
    void OnNonSkippableVideoFailedToLoad() override { heard.push_back("v.failed"); }
    void OnNonSkippableVideoShown() override { heard.push_back("v.shown"); }
    void OnNonSkippableVideoFinished() override { heard.push_back("v.finished"); }
    // The sign keeps the finished flag in the recorded name, so the expected lists can tell a
    // watched video from one left early.
    void OnNonSkippableVideoClosed(bool finished) override { heard.push_back(finished ? "v.closed+" : "v.closed-"); }
};
} // namespace

TEST_F(AdsFixture, HouseAdCallbacksComeInTheOrderOfAMediationService) {
    struct Case {
        const char* name;
        // Mask of ad types whose loading is made to fail; 0 lets them all load.
        int fail;
        bool leaveEarly;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"video watched", 0, false, {"i.loaded", "v.loaded", "v.shown", "v.finished", "v.closed+", "v.loaded"}},
        {"video left", 0, true, {"i.loaded", "v.loaded", "v.shown", "v.closed-", "v.loaded"}},
        {"video fails", kAdNonSkippableVideo, false, {"i.loaded", "v.failed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HouseAds ads;
        // Declared after the service and so destroyed before it, which is why the listeners are
        // taken off at the end of each pass.
        Recorder rec;
        ads.SetTestMode(true);
        ads.ForceFailures(c.fail);
        ads.SetAutoCache(kAdInterstitial | kAdNonSkippableVideo, true);
        ads.SetInterstitialCallbacks(&rec);
        ads.SetNonSkippableVideoCallbacks(&rec);
        ads.Initialize("key", kAdInterstitial | kAdNonSkippableVideo, false);
        EXPECT_TRUE(rec.heard.empty()) << "loading takes a moment";
        // This local service is stepped by hand, one update per engine frame. 100 frames, about
        // 1.7 s, are enough for both ad types to load or fail.
        for (int i = 0; i < 100; ++i) {
            ads.Update(kFrame);
            Frames(1);
        }
        if (!c.fail) {
            ASSERT_TRUE(ads.Show(kAdNonSkippableVideo));
            EXPECT_FALSE(ads.Show(kAdNonSkippableVideo)) << "one at a time";
            // 1060 frames cover the 15 s video and leave time for the automatic reload, which
            // gives the last "v.loaded" in the expected lists.
            for (int i = 0; i < 16 * 60 + 100; ++i) {
                // Leaves the video after 2 s, so "v.closed-" comes without a "v.finished" before
                // it.
                if (c.leaveEarly && i == 120) ads.View()->CloseByPlayer();
                ads.Update(kFrame);
                Frames(1);
            }
        }
        EXPECT_EQ(rec.heard, c.expected);
        // Not the same object at the end of the loop: the service must not call a gone listener.
        ads.SetInterstitialCallbacks(nullptr);
        ads.SetNonSkippableVideoCallbacks(nullptr);
    }
}

TEST_F(PacingTest, ThePauseMenusWatchAdButtonShowsTheVideoAndPaysOnItsEnd) {
    Play();
    ManagerUserInterface::instance->EnablePauseMenu();
    Frames(2);
    UIPause* menu = UIPause::instance;
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(UIPause::rewardedVideo);
    EXPECT_TRUE(UIPause::rewardedVideo->RewardedVideoReady()) << "a video is ready";
    const int before = ManagerData::souls();
    menu->WatchAdGetSouls();
    ASSERT_NE(houseAds->View(), nullptr);
    Frames(2);
    EXPECT_FALSE(UIPause::rewardedVideo->RewardedVideoReady()) << "off while it plays";
    // With the two frames above this is 912, just past the 900 of the video.
    Frames(15 * 60 + 10);
    EXPECT_EQ(houseAds->View(), nullptr);
    EXPECT_EQ(ManagerData::souls(), before + 5);
    // The video must give back the scale it found, which is the pause menu's 0 and not normal
    // speed.
    EXPECT_EQ(Time::timeScale(), 0) << "the menu is still open over a paused game";
}
