#include <gtest/gtest.h>

#include <cmath>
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
// It keeps to the bottom centre, clear of the HUD's top (score, gem, souls) and of the jump
// arrows in the bottom corners (the outer 20% of the width).
TEST(PlaybackControl, BarButtonsAreOnScreenAndFoundByAPress) {
    const int sizes[][2] = {{1280, 720}, {1024, 768}, {2400, 1080}, {720, 1600}, {320, 240}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]));
        const auto l = PlaybackControl::LayOut(s[0], s[1]);
        EXPECT_GE(l.bar.x, 0.2f * s[0]);
        EXPECT_LE(l.bar.x + l.bar.w, 0.8f * s[0]);
        EXPECT_GE(l.bar.y, 0);
        EXPECT_LT(l.bar.y + l.bar.h, s[1] * 0.2f); // along the bottom
        EXPECT_FALSE(l.inBand);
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

// A round shown in a window of another shape leaves bands; the bar goes into the one below the
// picture when it fits there at 3/4 of its size or more, covering none of the round.
TEST(PlaybackControl, BarSitsInTheBandBelowThePictureWhenItFits) {
    const struct {
        int viewW, viewH, picW, picH;
        bool inBand;
    } cases[] = {
        {1280, 720, 2400, 1080, true},  // a wide phone's round in the game's window
        {1024, 768, 1280, 720, true},   // a 16:9 round on a 4:3 screen
        {1000, 700, 2400, 1080, true},
        {1280, 720, 1280, 720, false},  // the same shape: no band
        {2400, 1080, 1280, 720, false}, // bands at the sides only
        {1280, 740, 1280, 720, false},  // a band too thin for the bar
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.picW) + "x" + std::to_string(c.picH) + " in " + std::to_string(c.viewW) + "x" +
                     std::to_string(c.viewH));
        const auto pic = PlaybackControl::PictureIn(c.viewW, c.viewH, c.picW, c.picH);
        EXPECT_NEAR(pic.w / pic.h, static_cast<float>(c.picW) / c.picH, 0.01f); // whole, not stretched
        EXPECT_TRUE(std::abs(pic.w - c.viewW) < 0.5f || std::abs(pic.h - c.viewH) < 0.5f);
        const auto l = PlaybackControl::LayOut(c.viewW, c.viewH, pic);
        EXPECT_EQ(l.inBand, c.inBand);
        if (l.inBand) {
            EXPECT_GE(l.bar.y, 0);
            EXPECT_LE(l.bar.y + l.bar.h, pic.y + 0.01f);
            EXPECT_GT(l.bar.h, 0.75f * PlaybackControl::LayOut(c.viewW, c.viewH).bar.h - 0.01f);
        } else {
            // Over the round: at its bottom centre, clear of the jump arrows in its corners.
            EXPECT_GE(l.bar.x, pic.x + 0.2f * pic.w);
            EXPECT_LE(l.bar.x + l.bar.w, pic.x + 0.8f * pic.w);
            EXPECT_GE(l.bar.y, pic.y);
        }
        for (const auto& b : l.buttons) EXPECT_TRUE(PlaybackControl::Hit(l, {b.x + b.w / 2, b.y + b.h / 2}));
    }
}

// Over the round the bar fades out two seconds after the viewer's last input and is back at the
// next; it stays while paused, at the round's end and in a band of its own.
TEST(PlaybackControl, BarFadesWithoutInputAndComesBackAtAny) {
    PlaybackControl pc;
    auto after = [&](double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) pc.Advance(1.0 / 60);
    };
    EXPECT_EQ(pc.BarOpacity(false, false), 1);
    after(1.9);
    EXPECT_EQ(pc.BarOpacity(false, false), 1);
    after(0.3);
    const double fading = pc.BarOpacity(false, false);
    EXPECT_GT(fading, 0);
    EXPECT_LT(fading, 1);
    after(0.5);
    EXPECT_EQ(pc.BarOpacity(false, false), 0);
    EXPECT_EQ(pc.BarOpacity(true, false), 1);  // the round is over
    EXPECT_EQ(pc.BarOpacity(false, true), 1);  // below the picture
    pc.Woke();
    EXPECT_EQ(pc.BarOpacity(false, false), 1);
    pc.Apply(Command::TogglePause);
    after(10);
    EXPECT_EQ(pc.BarOpacity(false, false), 1); // paused
    pc.Apply(Command::TogglePause);
    EXPECT_EQ(pc.BarOpacity(false, false), 0); // playing again after long without input
}
