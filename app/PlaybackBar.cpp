/*
 * Reads the viewer's wishes during a playback and draws the control bar over the round.
 * ReadCommand turns a key or a tap into one command, AnyInput reports activity of any kind, and
 * Draw paints the bar from the layout, the control's state and the times it is handed. Nothing
 * here changes the playback itself: the commands go back to the caller. The same layout must serve
 * ReadCommand and Draw, or taps would miss the buttons on screen.
 */
#include "app/PlaybackBar.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/core/Input.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprites.h"
#include "engine/render/Text.h"
#include "rules/GameTexts.h"
#include "rules/Localization.h"

using namespace vm;
using vm::replay::PlaybackControl;

namespace playback_bar {
namespace {
// Above everything the game draws on screen.
constexpr int kOrder = 1 << 24;

Rect ToRect(const PlaybackControl::Box& b) { return {b.x, b.y, b.w, b.h}; }

// Smaller when the text is wider than its place (a long line in one language).
float FitScale(std::string_view text, const TextStyle& st, float width) {
    // A label 300 wide in a place of 240 gets 240 / 300 = 0.8; one that fits stays at 1 and is not
    // enlarged.
    const float w = Text::LayoutCached(text, st)->width;
    return w > width && w > 0 ? width / w : 1.0f;
}

std::string Seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", std::max(0.0, s));
    return buf;
}
} // namespace

// Gives one command a call, and the first match wins: with Escape and Space pressed in the same
// frame, only Quit is returned. Keys come before the pointer.
PlaybackControl::Command ReadCommand(const PlaybackControl::Layout& layout, bool barShown) {
    using C = PlaybackControl::Command;
    if (Input::GetKeyDown(Key::Escape) || Input::GetKeyDown(Key::Back)) return C::Quit;
    if (Input::GetKeyDown(Key::Space)) return C::TogglePause;
    if (Input::GetKeyDown(Key::Right)) return C::Step;
    if (Input::GetKeyDown(Key::Up)) return C::Faster;
    if (Input::GetKeyDown(Key::Down)) return C::Slower;
    // A finger is button 0 as the mouse's left one; a press on a button is the tap.
    if (Input::GetMouseButtonDown(0) && barShown)
        if (auto b = PlaybackControl::Hit(layout, Input::mousePosition())) return PlaybackControl::CommandOf(*b);
    return C::None;
}

bool AnyInput(Vec2& lastPointer) {
    bool any = false;
    // A key counts in the frame it goes down; mouse buttons and fingers count while held too. The
    // walk takes the values between None and Count, so the keys must stay between those two.
    for (int k = static_cast<int>(Key::None) + 1; k < static_cast<int>(Key::Count) && !any; ++k)
        any = Input::GetKeyDown(static_cast<Key>(k));
    for (int b = 0; b < 3 && !any; ++b) any = Input::GetMouseButtonDown(b) || Input::GetMouseButton(b);
    for (const Finger& f : Input::fingers()) any = any || f.held || f.down;
    const Vec2 p = Input::mousePosition();
    if (p.x != lastPointer.x || p.y != lastPointer.y) any = true;
    // Stored even when a key already answered the question; otherwise this move would be reported
    // again by the next call.
    lastPointer = p;
    return any;
}

void Draw(Renderer& r, const PlaybackControl::Layout& l, const PlaybackControl& c, const Shown& shown) {
    // Multiplied into the alpha of each piece, so the whole bar fades together.
    const float a = static_cast<float>(std::clamp(shown.opacity, 0.0, 1.0));
    if (a <= 0) return;
    const Language lang = TextLanguage(Localization::CurrentLanguage());
    const int white = Sprites::White();
    const float u = l.unit;
    r.DrawScreenRect(white, ToRect(l.bar), {0.05f, 0.06f, 0.09f, 0.9f * a}, kOrder);
    // The round's progress along the bar's foot.
    const float done = shown.roundLength > 0 ? static_cast<float>(std::clamp(shown.roundTime / shown.roundLength, 0.0, 1.0)) : 0;
    r.DrawScreenRect(white, ToRect(l.progress), {1, 1, 1, 0.18f * a}, kOrder + 1);
    Rect fill = ToRect(l.progress);
    // At 30 s of a 120 s round `done` is 0.25, and the fill covers a quarter of the track. A round
    // of length 0 shows an empty one.
    fill.w *= done;
    r.DrawScreenRect(white, fill, {0.95f, 0.70f, 0.20f, a}, kOrder + 2);

    TextStyle st;
    st.size = 26 * u;
    st.bold = true;
    st.richText = false;
    st.align = TextAlign::Center;
    // Captures `st` by reference and changes only its colour, so size and weight must be set
    // before the first call. The time line reuses the style afterwards.
    auto button = [&](PlaybackControl::Button b, std::string_view label, bool lit) {
        const Rect box = ToRect(l.buttons[static_cast<size_t>(b)]);
        r.DrawScreenRect(white, box, lit ? Color{0.95f, 0.70f, 0.20f, a} : Color{1, 1, 1, 0.14f * a}, kOrder + 1);
        st.color = lit ? Color{0.08f, 0.08f, 0.10f, a} : Color{1, 1, 1, a};
        r.DrawScreenText(label, st, box, TextAnchor::MiddleCenter, kOrder + 2, nullptr, FitScale(label, st, box.w));
    };
    using B = PlaybackControl::Button;
    button(B::Pause, c.paused() ? GameTexts::Get("replay.play", lang) : GameTexts::Get("replay.pause", lang), c.paused());
    button(B::Step, GameTexts::Get("replay.step", lang), false);
    // Matched to kSpeeds by position, as are the buttons from Speed0 on: a new speed needs its
    // label and its button in the same place.
    static constexpr const char* kSpeedLabels[] = {"¼×", "½×", "1×", "2×"};
    for (size_t i = 0; i < PlaybackControl::kSpeeds.size(); ++i)
        button(static_cast<B>(static_cast<size_t>(B::Speed0) + i), kSpeedLabels[i], c.speedIndex() == i);
    st.bold = false;
    st.size = 24 * u;
    st.align = TextAlign::Right;
    st.color = {1, 1, 1, a};
    const std::string total = Seconds(shown.roundLength);
    const std::string line = shown.finished
                                 ? GameTexts::Fill(GameTexts::Get("replay.ended", lang), {{"total", total}})
                                 : GameTexts::Fill(GameTexts::Get("replay.time", lang),
                                                   {{"now", Seconds(shown.roundTime)}, {"total", total}});
    const Rect timeBox = ToRect(l.timeLine);
    r.DrawScreenText(line, st, timeBox, TextAnchor::MiddleRight, kOrder + 2, nullptr, FitScale(line, st, timeBox.w));
}
} // namespace playback_bar
