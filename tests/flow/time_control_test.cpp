#include "FlowFixture.h"

#include <bit>
#include <cstdint>
#include <limits>

using namespace vm;

namespace {
// Frames until the slow motion ends; returns the real seconds it took.
float RunSlowMotion(FlowFixture& f, float* minScale = nullptr, float* reachedAt = nullptr) {
    // The lowest scale starts at 10, above those used with this helper, so the first frame
    // replaces it.
    float t = 0, lowest = 10;
    bool reached = false;
    // The cap of 2000 frames, about 33 s, turns a slow motion that does not end into a wrong
    // duration and not a hang.
    for (int i = 0; i < 2000 && f.time->isSlowMotionEnabled; ++i) {
        f.eng.Frame(1 / 60.f);
        t += 1 / 60.f;
        lowest = std::min(lowest, Time::timeScale());
        if (!reached && Time::timeScale() <= f.time->slowMotionTimeScale + 1e-6f) {
            reached = true;
            if (reachedAt) *reachedAt = t;
        }
    }
    if (minScale) *minScale = lowest;
    return t;
}
} // namespace

TEST_F(FlowFixture, JumpSlowMotionFallsHoldsAndReturns) {
    Settle();
    SaveDataBundle::saveData.gameplaySpeed = 1;
    // Falling from 1 to 0.1 at 5 per second takes 0.9 / 5 = 0.18 s, and the hold adds 1 s.
    time->EnableSlowMotion(true, 0.1f, 1, 5);
    float lowest = 0, reachedAt = 0;
    float total = RunSlowMotion(*this, &lowest, &reachedAt);
    EXPECT_NEAR(reachedAt, 0.18f, 0.03f);
    EXPECT_LE(lowest, 0.1f + 1e-6f);
    EXPECT_NEAR(total, 0.18f + 1.0f, 0.06f);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1);
}

TEST_F(FlowFixture, GemBreakDuringJumpReplacesIt) {
    Settle();
    time->EnableSlowMotion(true, 0.1f, 1, 5);
    // 5 frames are 0.083 s, so the scale is near 0.58 and still on its way down when the gem
    // breaks.
    Frames(5);
    time->GemDestroyed();
    eng.Frame(1 / 60.f);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.01f) << "1000 per second reaches the target in one frame";
    // The new hold of 1 s counts in full; nothing of the jump's hold is added.
    float total = RunSlowMotion(*this);
    EXPECT_NEAR(total, 1.0f, 0.05f);
}

TEST_F(FlowFixture, SpeedZeroFallsByDtSquared) {
    Settle();
    time->EnableSlowMotion(true, 0.1f, 1, 0);
    // A speed of 0 is replaced by one frame's time, 1/60. Each frame then lowers the scale by 1/60
    // times 1/60, so 60 frames take off just 1/60 and leave about 0.983.
    EXPECT_NEAR(time->slowMotionSpeed, 1 / 60.f, 1e-6);
    Frames(60);
    EXPECT_NEAR(Time::timeScale(), 1 - 60 * (1 / 60.f) * (1 / 60.f), 1e-4);
}

TEST_F(FlowFixture, LoadDuringSlowMotionResetsThenFallsAgain) {
    Settle();
    SaveDataBundle::saveData.gameplaySpeed = 1;
    time->EnableSlowMotion(true, 0.1f, 1, 5);
    // Half a second, well past the 0.18 s fall, so the load arrives during the hold.
    Frames(30);
    ASSERT_LT(Time::timeScale(), 0.2f);
    scene->LoadLevel(5);
    while (loads.empty()) eng.Frame(1 / 60.f);
    // The load puts the scale back to 1 but leaves the slow motion enabled, so it falls a second
    // time before it ends at 1.
    EXPECT_FLOAT_EQ(time->savedTimeScale, 1);
    EXPECT_TRUE(time->isSlowMotionEnabled);
    RunSlowMotion(*this);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1);
}

TEST_F(FlowFixture, ManualSlowMotionIsLeftAlone) {
    Settle();
    registry->uiGameplay->SetActive(true); // the HUD wakes with its root
    ASSERT_NE(UIGameplay::instance, nullptr);
    time->isSlowMoted = true;
    Time::SetTimeScale(0.3f);
    time->EnableSlowMotion(true, 0.1f, 0.2f, 5);
    RunSlowMotion(*this);
    EXPECT_LT(Time::timeScale(), 0.11f) << "the end of a slow motion does not reset under manual slow motion";
    time->isSlowMoted = false;
}

TEST_F(FlowFixture, PauseFreezesSlowMotionAndResumeRestores) {
    Settle();
    Time::SetTimeScale(0.8f);
    time->Pause(true);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0);
    // Started while paused, it must not move the scale away from 0, nor replace the 0.8 that
    // resuming hands back.
    time->EnableSlowMotion(true, 0.1f, 1, 5);
    Frames(60);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0);
    time->Pause(false);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.8f);
}

// A pause taken during the slow motion's hold and kept longer than the hold stays paused: the
// hold waits for the game to resume, then finishes and hands back the gameplay speed.
TEST_F(FlowFixture, APauseThatOutlastsTheSlowMotionHoldStaysPaused) {
    Settle();
    SaveDataBundle::saveData.gameplaySpeed = 1;
    time->EnableSlowMotion(true, 0.1f, 1, 5);
    // Runs to the first frame at the target, so the hold is counted from here. The limit of 120
    // frames is far above the 0.18 s the fall needs.
    for (int i = 0; i < 120 && Time::timeScale() > 0.1f + 1e-6f; ++i) Frames(1);
    ASSERT_LE(Time::timeScale(), 0.1f + 1e-6f);
    Frames(15); // a quarter of the hold
    const float slow = Time::timeScale();
    time->Pause(true);
    Frames(60 * 3); // three times the hold
    EXPECT_TRUE(time->isPaused);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0) << "still paused after the hold would have ended";
    EXPECT_TRUE(time->isSlowMotionEnabled);
    time->Pause(false);
    EXPECT_FLOAT_EQ(Time::timeScale(), slow) << "back into the slow motion";
    // 15 of the hold's 60 frames were used before the pause, so 45 remain, which is 0.75 s. The
    // three paused seconds do not count.
    const float rest = RunSlowMotion(*this);
    EXPECT_NEAR(rest, 0.75f, 0.06f) << "the rest of the hold";
    EXPECT_FLOAT_EQ(Time::timeScale(), 1);
}

TEST_F(FlowFixture, StoredGameplaySpeedOutOfRangePlaysAtOne) {
    // Zero would freeze the game and a negative speed makes no sense. NaN compares false with
    // everything, so a range check written as "too low or too high" would let it through.
    for (float bad : {0.0f, -2.0f, std::nanf(""), 1e9f}) {
        SaveDataBundle::saveData.gameplaySpeed = bad;
        time->ResetTimeScale();
        EXPECT_FLOAT_EQ(Time::timeScale(), 1) << bad;
    }
    SaveDataBundle::saveData.gameplaySpeed = 1.5f;
    time->ResetTimeScale();
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.5f);
    // The save data is static, so the usual speed is put back for the tests that follow.
    SaveDataBundle::saveData.gameplaySpeed = 1;
}

// Every way back to normal play goes through the same range: leaving the manual slow motion and
// a new arena's start, not only a reset. The record keeps what it holds.
TEST_F(FlowFixture, EveryReturnToNormalPlayTakesTheStoredSpeedInRange) {
    for (float bad : {std::numeric_limits<float>::infinity(), 3.4e38f, std::nanf(""), 1e12f, -1.0f}) {
        SaveDataBundle::saveData.gameplaySpeed = bad;
        time->SwitchManualSlowMotion(true, 0.2f);
        ASSERT_TRUE(time->isSlowMoted);
        time->SwitchManualSlowMotion(true, 0.2f);
        EXPECT_FLOAT_EQ(Time::timeScale(), 1) << bad;
        time->ManualSlowMotionAtLoad(0.2f);
        EXPECT_FLOAT_EQ(Time::timeScale(), 1) << bad;
        EXPECT_EQ(std::bit_cast<uint32_t>(SaveDataBundle::saveData.gameplaySpeed), std::bit_cast<uint32_t>(bad));
        for (int i = 0; i < 3; ++i) eng.Frame(1 / 60.f); // a frame at the stored speed would never end
    }
    // The engine's clock has its own guard for whoever sets it directly.
    Time::SetTimeScale(std::nanf(""));
    EXPECT_FLOAT_EQ(Time::timeScale(), 1);
    Time::SetTimeScale(1e30f);
    EXPECT_FLOAT_EQ(Time::timeScale(), Time::kMaxTimeScale);
    Time::SetTimeScale(1);
    SaveDataBundle::saveData.gameplaySpeed = 1;
}
