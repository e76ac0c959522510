#include "app/FramePacer.h"

#include <algorithm>
#include <thread>

namespace {
// A present that takes this share of a period on average waits for the display; one that falls
// below the lower share no longer does (a copy to the screen takes a few percent, a copy to a
// busy X server up to a third).
constexpr double kWaitsAbove = 0.4;
constexpr double kCopiesBelow = 0.15;
constexpr double kSmoothing = 1.0 / 16;
// With the display pacing, the next frame may begin this much of a period early: its refresh
// runs on its own clock (59.94 Hz, 60.05 Hz), and a deadline a hair after a refresh would wait
// for the next one.
constexpr double kEarlyShare = 1.0 / 32;
} // namespace

FramePacer::Clock::time_point FramePacer::PresentAt(Clock::time_point now) {
    if (displayPaces_) return now;
    if (!scheduled_) {
        scheduled_ = true;
        due_ = now;
        return now;
    }
    due_ += period_;
    // A frame late by a whole period starts the count again rather than hurry to catch up; one
    // late by less is shown at once and the next ones keep their moments.
    if (now >= due_ + period_) due_ = now;
    return std::max(due_, now);
}

FramePacer::Clock::time_point FramePacer::Presented(Clock::time_point before, Clock::time_point after) {
    const double took = std::chrono::duration<double>(after - before).count() /
                        std::chrono::duration<double>(period_).count();
    presentPeriods_ += (took - presentPeriods_) * kSmoothing;
    if (!displayPaces_ && presentPeriods_ > kWaitsAbove) {
        displayPaces_ = true;
    } else if (displayPaces_ && presentPeriods_ < kCopiesBelow) {
        displayPaces_ = false;
        scheduled_ = false; // the timer's count begins at the next present
    }
    if (!displayPaces_) return after;
    const auto early = std::chrono::duration_cast<Clock::duration>(period_ * kEarlyShare);
    return std::max(after, began_ + period_ - early);
}

void WaitUntil(FramePacer::Clock::time_point when) {
    using Clock = FramePacer::Clock;
    // On a busy machine a sleeper is woken a millisecond or two late one time in ten.
    constexpr auto kSpin = std::chrono::microseconds(2000);
    const auto now = Clock::now();
    if (now >= when) return;
    if (when - now > kSpin) std::this_thread::sleep_until(when - kSpin);
    while (Clock::now() < when) {
    }
}
