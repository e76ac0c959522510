#include "app/replay/PlaybackControl.h"

#include <algorithm>

namespace vm::replay {

void PlaybackControl::Apply(Command c) {
    switch (c) {
    case Command::TogglePause:
        paused_ = !paused_;
        stepPending_ = false;
        budget_ = 0; // the time spent paused is not played later in a rush
        break;
    case Command::Step:
        paused_ = true;
        stepPending_ = true;
        budget_ = 0;
        break;
    case Command::Slower: speed_ = speed_ > 0 ? speed_ - 1 : 0; break;
    case Command::Faster: speed_ = std::min(speed_ + 1, kSpeeds.size() - 1); break;
    case Command::Speed0: speed_ = 0; break;
    case Command::Speed1: speed_ = 1; break;
    case Command::Speed2: speed_ = 2; break;
    case Command::Speed3: speed_ = 3; break;
    case Command::None:
    case Command::Quit: break;
    }
}

void PlaybackControl::Advance(double seconds) {
    seconds = std::max(0.0, seconds);
    shown_ += seconds;
    idle_ += seconds;
    takenThisShow_ = 0;
    if (paused_) return;
    budget_ = std::min(budget_ + seconds * speed(), kMaxBehind);
}

bool PlaybackControl::TakeFrame(double frameDt) {
    if (stepPending_) {
        stepPending_ = false;
        played_ += frameDt;
        return true;
    }
    if (paused_ || takenThisShow_ >= kMaxFramesPerShow) return false;
    // A frame longer than the catch-up limit still comes once the limit is reached.
    const double need = std::min(frameDt, kMaxBehind);
    if (budget_ + 1e-7 < need) return false;
    budget_ -= need;
    played_ += frameDt;
    ++takenThisShow_;
    return true;
}

double PlaybackControl::BarOpacity(bool over, bool inBand) const {
    if (paused_ || over || inBand) return 1;
    return std::clamp(1 - (idle_ - kBarIdle) / kBarFade, 0.0, 1.0);
}

PlaybackControl::Layout PlaybackControl::LayOut(int screenWidth, int screenHeight) {
    return LayOut(screenWidth, screenHeight,
                  {0, 0, static_cast<float>(std::max(screenWidth, 1)), static_cast<float>(std::max(screenHeight, 1))});
}

PlaybackControl::Layout PlaybackControl::LayOut(int screenWidth, int screenHeight, const Box& picture) {
    Layout l;
    // Made for 1280x720 and scaled to fit; a tall phone narrows it by its width.
    constexpr float kWidth = 860, kHeight = 72, kMargin = 6, kGap = 8, kPad = 8, kBandPad = 6;
    const float w = static_cast<float>(std::max(screenWidth, 1)), h = static_cast<float>(std::max(screenHeight, 1));
    // At most 58% of the round's width, so that both pairs of jump arrows in its corners stay clear.
    const float pw = std::max(picture.w, 1.0f), bandBelow = std::max(picture.y, 0.0f);
    float u = std::min({h / 720.0f, (w - 2 * kMargin) / kWidth, w / 1280.0f * 1.6f, 0.58f * pw / kWidth});
    const float bandUnit = bandBelow / (kHeight + 2 * kBandPad);
    if (bandUnit >= 0.75f * u) {
        u = std::min(u, bandUnit);
        l.inBand = true;
    }
    l.unit = u;
    // Bottom centre: the HUD keeps its score, gem and souls at the top, and has only the jump
    // arrows in the bottom corners and the finder markers at the very edge.
    const float y0 = l.inBand ? (bandBelow - kHeight * u) / 2 : bandBelow + kMargin * u;
    l.bar = {picture.x + (pw - kWidth * u) / 2, y0, kWidth * u, kHeight * u};
    float x = l.bar.x + kPad * u;
    const float y = l.bar.y + kPad * u + 6 * u, bh = (kHeight - 2 * kPad - 6) * u;
    auto place = [&](Button b, float width) {
        l.buttons[static_cast<size_t>(b)] = {x, y, width * u, bh};
        x += (width + kGap) * u;
    };
    place(Button::Pause, 130);
    place(Button::Step, 130);
    place(Button::Speed0, 82);
    place(Button::Speed1, 82);
    place(Button::Speed2, 82);
    place(Button::Speed3, 82);
    l.timeLine = {x, y, l.bar.x + l.bar.w - kPad * u - x, bh};
    l.progress = {l.bar.x + kPad * u, l.bar.y + 5 * u, l.bar.w - 2 * kPad * u, 4 * u};
    return l;
}

PlaybackControl::Box PlaybackControl::PictureIn(int viewW, int viewH, int picW, int picH) {
    const float vw = static_cast<float>(std::max(viewW, 1)), vh = static_cast<float>(std::max(viewH, 1));
    if (picW <= 0 || picH <= 0) return {0, 0, vw, vh};
    const float s = std::min(vw / picW, vh / picH);
    return {(vw - picW * s) / 2, (vh - picH * s) / 2, picW * s, picH * s};
}

std::optional<PlaybackControl::Button> PlaybackControl::Hit(const Layout& l, Vec2 point) {
    for (size_t i = 0; i < l.buttons.size(); ++i)
        if (l.buttons[i].Contains(point)) return static_cast<Button>(i);
    return std::nullopt;
}

PlaybackControl::Command PlaybackControl::CommandOf(Button b) {
    switch (b) {
    case Button::Pause: return Command::TogglePause;
    case Button::Step: return Command::Step;
    case Button::Speed0: return Command::Speed0;
    case Button::Speed1: return Command::Speed1;
    case Button::Speed2: return Command::Speed2;
    case Button::Speed3: return Command::Speed3;
    case Button::Count: break;
    }
    return Command::None;
}

} // namespace vm::replay
