#pragma once
// How a recorded round is paced on the wall clock while it plays back: paused, one frame at a
// time, or at 1/4, 1/2, 1 and 2 times its speed. Only the pacing changes: every recorded frame
// still runs with its own recorded time step, in order, none skipped or split, so the round's
// events are the same whatever was pressed. The same controller paces a window playback and a
// headless one driven by a script, so tests see what a player sees.
//
// The controls on screen form a bar along the bottom edge, clear of the HUD's score, gem and
// souls at the top; in a band below the picture when the window leaves one wide enough, else
// over the picture, where it fades out after a while without input and comes back at any
// pointer move, touch or key. LayOut() gives its buttons in pixels (origin bottom left, as the
// pointer's), so a tap can be matched without drawing anything.
#include <array>
#include <cstddef>
#include <optional>

#include "engine/core/Math.h"

namespace vm::replay {

class PlaybackControl {
public:
    static constexpr std::array<double, 4> kSpeeds{0.25, 0.5, 1.0, 2.0};
    static constexpr size_t kNormalSpeed = 2;
    // A frame never waits longer than this much wall time behind (a stall is not caught up on).
    static constexpr double kMaxBehind = 0.25;
    // At most this many recorded frames in one shown frame (2x of very short frames).
    static constexpr int kMaxFramesPerShow = 8;

    enum class Command { None, TogglePause, Step, Slower, Faster, Speed0, Speed1, Speed2, Speed3, Quit };

    void Apply(Command c);
    bool paused() const { return paused_; }
    size_t speedIndex() const { return speed_; }
    double speed() const { return kSpeeds[speed_]; }

    // The wall clock moved on by `seconds` (a shown frame).
    void Advance(double seconds);
    // Whether the next recorded frame, `frameDt` long, is due now; when it is, its time is
    // taken. Call until false each shown frame.
    bool TakeFrame(double frameDt);
    // Any pointer move, touch or key of the viewer: the bar shows again.
    void Woke() { idle_ = 0; }
    // How much of the bar shows, 0 to 1: whole while paused, at the round's end (`over`), in a
    // band of its own (`inBand`) and for kBarIdle seconds after the last input; then it fades.
    static constexpr double kBarIdle = 2.0, kBarFade = 0.4;
    double BarOpacity(bool over, bool inBand) const;
    // Recorded seconds played over wall seconds shown (both since the start).
    double playedSeconds() const { return played_; }
    double shownSeconds() const { return shown_; }

    // ---- The bar on screen ----
    struct Box {
        float x = 0, y = 0, w = 0, h = 0; // pixels, origin bottom left
        bool Contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x < x + w && p.y < y + h; }
    };
    enum class Button { Pause, Step, Speed0, Speed1, Speed2, Speed3, Count };
    struct Layout {
        Box bar;                                             // the whole strip
        std::array<Box, static_cast<size_t>(Button::Count)> buttons{};
        Box timeLine;                                        // where the time text goes
        Box progress;                                        // the round's progress line
        float unit = 1;                                       // pixels per layout unit
        bool inBand = false;                                  // below the picture, covering none of it
    };
    // `picture`: where the round lies in the window (shown whole in a window of another shape);
    // the bar goes into the band below it when it fits there at no less than 3/4 of its size,
    // else over the picture, sized by it. Without: the round fills the window.
    static Layout LayOut(int screenWidth, int screenHeight);
    static Layout LayOut(int screenWidth, int screenHeight, const Box& picture);
    // Where a round of picW x picH lies when shown whole and centred in a view of viewW x viewH.
    static Box PictureIn(int viewW, int viewH, int picW, int picH);
    // The button under a point, if any.
    static std::optional<Button> Hit(const Layout& l, Vec2 point);
    static Command CommandOf(Button b);

private:
    bool paused_ = false;
    bool stepPending_ = false;
    size_t speed_ = kNormalSpeed;
    double budget_ = 0; // recorded seconds due but not yet played
    int takenThisShow_ = 0;
    double played_ = 0, shown_ = 0;
    double idle_ = 0; // wall seconds since the viewer's last input
};

} // namespace vm::replay
