#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "app/replay/PlaybackControl.h"

using vm::Vec2;
using vm::replay::PlaybackControl;
using Command = PlaybackControl::Command;

namespace {
// Shows `shows` frames of `show` wall seconds; returns the recorded frames that ran, taken in
// order from `frames` (cycled).
int Show(PlaybackControl& c, int shows, double show, const std::vector<double>& frames, size_t& at) {
    int ran = 0;
    for (int i = 0; i < shows; ++i) {
        c.Advance(show);
        while (c.TakeFrame(frames[at % frames.size()])) {
            ++at;
            ++ran;
        }
    }
    return ran;
}
} // namespace

// The pace follows the speed on the wall clock; each recorded frame is still taken whole.
TEST(PlaybackControl, SpeedsPauseAndStepPaceTheRecordedFrames) {
    struct Case {
        const char* what;
        std::vector<Command> commands;
        std::vector<double> frames; // recorded time steps
        double show;                // wall seconds a shown frame
        int shows, expect;
    };
    const double f60 = 1.0 / 60, f144 = 1.0 / 144;
    const Case cases[] = {
        {"1x at 60 Hz", {}, {f60}, f60, 120, 120},
        {"1/4x", {Command::Speed0}, {f60}, f60, 120, 30},
        {"1/2x by slower", {Command::Slower}, {f60}, f60, 120, 60},
        {"2x by faster", {Command::Faster}, {f60}, f60, 120, 240},
        {"faster stops at 2x", {Command::Faster, Command::Faster, Command::Faster}, {f60}, f60, 60, 120},
        {"slower stops at 1/4x", {Command::Slower, Command::Slower, Command::Slower, Command::Slower}, {f60}, f60, 120, 30},
        {"paused", {Command::TogglePause}, {f60}, f60, 120, 0},
        {"paused and resumed", {Command::TogglePause, Command::TogglePause}, {f60}, f60, 60, 60},
        {"a step pauses after one frame", {Command::Step}, {f60}, f60, 60, 1},
        {"uneven recorded frames at 1x", {}, {1.0 / 30, f144, 1.0 / 24}, f60, 600, 366},
        {"a 144 Hz display at 1x", {}, {f60}, f144, 144, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlaybackControl pc;
        for (Command cmd : c.commands) pc.Apply(cmd);
        size_t at = 0;
        const int ran = Show(pc, c.shows, c.show, c.frames, at);
        EXPECT_NEAR(ran, c.expect, 1);
    }
}

TEST(PlaybackControl, StepsOneFrameAtATimeAndNeverRushesAfterAStall) {
    PlaybackControl pc;
    size_t at = 0;
    pc.Apply(Command::TogglePause);
    EXPECT_EQ(Show(pc, 30, 1.0 / 60, {1.0 / 60}, at), 0);
    for (int i = 0; i < 5; ++i) {
        pc.Apply(Command::Step);
        EXPECT_EQ(Show(pc, 10, 1.0 / 60, {1.0 / 60}, at), 1);
    }
    EXPECT_TRUE(pc.paused());
    // Resumed: the pause is not made up for.
    pc.Apply(Command::TogglePause);
    EXPECT_EQ(Show(pc, 1, 1.0 / 60, {1.0 / 60}, at), 1);
    // A stall of five seconds plays at most the catch-up limit, spread over shown frames.
    pc.Advance(5);
    int first = 0;
    while (pc.TakeFrame(1.0 / 60)) ++first;
    EXPECT_EQ(first, PlaybackControl::kMaxFramesPerShow);
    EXPECT_LE(first + Show(pc, 20, 0, {1.0 / 60}, at), static_cast<int>(PlaybackControl::kMaxBehind * 60) + 1);
    // A recorded frame longer than the limit still comes, once per limit of wall time.
    PlaybackControl slow;
    EXPECT_EQ(Show(slow, 30, 1.0 / 60, {1.0}, at), 2);
    EXPECT_DOUBLE_EQ(slow.playedSeconds(), 2.0);
}

// The bar fits the screen at every shape, its buttons do not overlap, and a press finds each.
TEST(PlaybackControl, BarButtonsAreOnScreenAndFoundByAPress) {
    const int sizes[][2] = {{1280, 720}, {1024, 768}, {2400, 1080}, {720, 1600}, {320, 240}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]));
        const auto l = PlaybackControl::LayOut(s[0], s[1]);
        EXPECT_GE(l.bar.x, 0);
        EXPECT_LE(l.bar.x + l.bar.w, s[0]);
        EXPECT_LE(l.bar.y + l.bar.h, s[1]);
        EXPECT_GT(l.bar.y, s[1] / 2); // along the top
        std::set<int> found;
        for (size_t i = 0; i < l.buttons.size(); ++i) {
            const auto& b = l.buttons[i];
            EXPECT_GT(b.w, 8);
            const auto hit = PlaybackControl::Hit(l, {b.x + b.w / 2, b.y + b.h / 2});
            ASSERT_TRUE(hit);
            found.insert(static_cast<int>(*hit));
            EXPECT_EQ(static_cast<size_t>(*hit), i);
        }
        EXPECT_EQ(found.size(), l.buttons.size());
        EXPECT_FALSE(PlaybackControl::Hit(l, {static_cast<float>(s[0]) / 2, static_cast<float>(s[1]) / 2}));
        EXPECT_LE(l.timeLine.x + l.timeLine.w, l.bar.x + l.bar.w);
        EXPECT_GT(l.timeLine.w, 40 * l.unit);
    }
}
