#pragma once
// When a window shows its frames.
//
// A present that waits for the display's refresh (vsync) paces the game by itself: a drawn frame
// is shown at once, and the next one begins no sooner than about a period after this one began
// (a faster display does not run the game faster). Where the present does not wait (a virtual
// display, a driver without vsync), a timer stands in for the refresh: a drawn frame is held
// until its moment, one period after the last one's, so frames are shown evenly however long
// each one took to draw. Which of the two holds is told by how long the presents take: the frame's
// drawing is finished before its present, so a present that does not wait is only a copy. On a
// display that waits, the timer's presents wait more and more as its refresh drifts past them
// (or a whole refresh once it has), and the display takes over.
//
// Times are passed in, never read here: the pacing is tested on a made-up clock.
#include <chrono>

class FramePacer {
public:
    using Clock = std::chrono::steady_clock;
    explicit FramePacer(Clock::duration period) : period_(period) {}
    void SetPeriod(Clock::duration period) { period_ = period; }
    Clock::duration period() const { return period_; }

    // A frame began at `start` (before its input was read).
    void Began(Clock::time_point start) { began_ = start; }
    // The frame is drawn at `now`: when to present it.
    Clock::time_point PresentAt(Clock::time_point now);
    // Its present ran from `before` to `after`: when the next frame may begin.
    Clock::time_point Presented(Clock::time_point before, Clock::time_point after);
    // True while the presents wait for the display.
    bool displayPaces() const { return displayPaces_; }

private:
    Clock::duration period_;
    Clock::time_point began_{}, due_{};
    bool scheduled_ = false; // due_ holds the last present's moment
    bool displayPaces_ = false;
    double presentPeriods_ = 0; // how long presents take, in periods, smoothed
};

// Sleeps until `when` and spins the last 2 ms: a sleep alone wakes up late on a busy machine.
void WaitUntil(FramePacer::Clock::time_point when);
