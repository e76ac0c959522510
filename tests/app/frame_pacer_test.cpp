// When a window shows its frames, on a made-up clock: a timer shows them evenly however long each
// took to draw; a display that waits for its refresh is left to pace them.
#include "app/FramePacer.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using Clock = FramePacer::Clock;
using Ms = std::chrono::duration<double, std::milli>;

Clock::duration ToDuration(double ms) { return std::chrono::duration_cast<Clock::duration>(Ms(ms)); }
double ToMs(Clock::duration d) { return Ms(d).count(); }
const Clock::duration kPeriod = ToDuration(1000.0 / 60);

// A present: the moment it returns, given the moment it began.
using Display = std::function<Clock::time_point(Clock::time_point)>;

// A copy to the screen that takes a fixed time (a virtual display, a driver without vsync).
Display Copying(double ms) {
    return [ms](Clock::time_point t) { return t + ToDuration(ms); };
}
// A present that waits for the next refresh of a display at `hz`.
Display Refreshing(double hz) {
    return [hz](Clock::time_point t) {
        const double ms = ToMs(t.time_since_epoch()), each = 1000.0 / hz;
        const double next = (static_cast<long long>(ms / each) + 1) * each;
        return Clock::time_point(ToDuration(next));
    };
}

// Runs frames that take draw(i) ms to draw through the main loop's steps; the moments they were
// shown.
std::vector<double> Play(FramePacer& pacer, int frames, const std::function<double(int)>& draw, const Display& display,
                         Clock::time_point& t) {
    std::vector<double> shown;
    for (int i = 0; i < frames; ++i) {
        pacer.Began(t);
        t += ToDuration(draw(i));
        t = std::max(t, pacer.PresentAt(t));
        const Clock::time_point before = t;
        t = display(t);
        shown.push_back(ToMs(t.time_since_epoch()));
        t = std::max(t, pacer.Presented(before, t));
    }
    return shown;
}

std::vector<double> Periods(const std::vector<double>& shown, size_t from = 1) {
    std::vector<double> p;
    for (size_t i = std::max<size_t>(from, 1); i < shown.size(); ++i) p.push_back(shown[i] - shown[i - 1]);
    return p;
}

// Draw times as uneven as a software GL's on a busy machine: 1 to 13 ms, in no order.
double Uneven(int i) { return 1.0 + static_cast<double>((i * 7919) % 13); }

TEST(FramePacer, ATimerShowsFramesEvenlyHoweverLongEachTookToDraw) {
    for (double copy : {0.3, 3.0}) {
        SCOPED_TRACE(copy);
        FramePacer pacer(kPeriod);
        Clock::time_point t{ToDuration(1000)};
        const std::vector<double> shown = Play(pacer, 240, Uneven, Copying(copy), t);
        EXPECT_FALSE(pacer.displayPaces());
        for (double p : Periods(shown)) EXPECT_NEAR(p, 1000.0 / 60, 0.01);
    }
}

// A late frame is shown at once and the next keeps its moment; one late by a whole period
// starts the count again from itself, rather than rushing frames out to catch up.
TEST(FramePacer, ALateFrameIsShownAtOnceAndALongOneRestartsTheCount) {
    struct Case {
        double lateDraw;
        std::vector<double> periodsAfter; // the late frame's period, then the next ones
    };
    const double T = 1000.0 / 60;
    const Case cases[] = {
        // Drawn 20 ms after the last present: 3.6 ms late; the next is due on the old count.
        {20.0, {20.3, T - 3.63, T}},
        // A scene build of 50 ms: the count starts again at its present.
        {50.0, {50.3, T, T}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lateDraw);
        FramePacer pacer(kPeriod);
        Clock::time_point t{ToDuration(1000)};
        const std::vector<double> shown =
            Play(pacer, 40, [&](int i) { return i == 35 ? c.lateDraw : 2.0; }, Copying(0.3), t);
        ASSERT_FALSE(pacer.displayPaces());
        const std::vector<double> p = Periods(shown, 35);
        for (size_t i = 0; i < c.periodsAfter.size(); ++i) EXPECT_NEAR(p[i], c.periodsAfter[i], 0.02) << i;
    }
}

// A present that waits for the refresh paces the game: frames are shown as soon as they are
// drawn, at the display's rate, whether a 60 Hz timer would drift past its refreshes one way
// or the other. A faster display does not run the game faster. When the presents stop waiting,
// the timer takes over again.
TEST(FramePacer, ADisplayThatWaitsForItsRefreshPacesTheGame) {
    struct Case {
        double hz;
        bool displayPaces; // false: either may pace
        double minPeriod, maxPeriod;
    };
    const Case cases[] = {{59.94, true, 16.68, 16.69}, {60.02, true, 16.66, 16.67}, {144, false, 13.8, 20.9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        FramePacer pacer(kPeriod);
        Clock::time_point t{ToDuration(1000)};
        // Long enough for the timer to drift a whole refresh.
        Play(pacer, 1200, Uneven, Refreshing(c.hz), t);
        if (c.displayPaces) {
            EXPECT_TRUE(pacer.displayPaces());
        }
        const std::vector<double> shown = Play(pacer, 3600, Uneven, Refreshing(c.hz), t);
        for (double p : Periods(shown)) {
            EXPECT_GE(p, c.minPeriod);
            ASSERT_LE(p, c.maxPeriod);
        }
        EXPECT_LE((shown.size() - 1) * 1000.0 / (shown.back() - shown.front()), 60.1) << "no faster than 60 fps";

        const std::vector<double> after = Play(pacer, 120, Uneven, Copying(0.3), t);
        EXPECT_FALSE(pacer.displayPaces());
        for (double p : Periods(after, 60)) EXPECT_NEAR(p, 1000.0 / 60, 0.01);
    }
}

} // namespace
