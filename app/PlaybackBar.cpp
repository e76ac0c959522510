#include "app/PlaybackBar.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/core/Input.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprites.h"
#include "rules/GameTexts.h"
#include "rules/Localization.h"

using namespace vm;
using vm::replay::PlaybackControl;

namespace playback_bar {
namespace {
// Above everything the game draws on screen.
constexpr int kOrder = 1 << 24;

Rect ToRect(const PlaybackControl::Box& b) { return {b.x, b.y, b.w, b.h}; }

std::string Seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", std::max(0.0, s));
    return buf;
}
} // namespace

PlaybackControl::Command ReadCommand(const PlaybackControl::Layout& layout) {
    using C = PlaybackControl::Command;
    if (Input::GetKeyDown(Key::Escape) || Input::GetKeyDown(Key::Back)) return C::Quit;
    if (Input::GetKeyDown(Key::Space)) return C::TogglePause;
    if (Input::GetKeyDown(Key::Right)) return C::Step;
    if (Input::GetKeyDown(Key::Up)) return C::Faster;
    if (Input::GetKeyDown(Key::Down)) return C::Slower;
    // A finger is button 0 as the mouse's left one; a press on a button is the tap.
    if (Input::GetMouseButtonDown(0))
        if (auto b = PlaybackControl::Hit(layout, Input::mousePosition())) return PlaybackControl::CommandOf(*b);
    return C::None;
}

void Draw(Renderer& r, const PlaybackControl::Layout& l, const PlaybackControl& c, const Shown& shown) {
    const Language lang = TextLanguage(Localization::CurrentLanguage());
    const int white = Sprites::White();
    const float u = l.unit;
    r.DrawScreenRect(white, ToRect(l.bar), {0.05f, 0.06f, 0.09f, 0.9f}, kOrder);
    // The round's progress along the bar's foot.
    const float done = shown.roundLength > 0 ? static_cast<float>(std::clamp(shown.roundTime / shown.roundLength, 0.0, 1.0)) : 0;
    r.DrawScreenRect(white, ToRect(l.progress), {1, 1, 1, 0.18f}, kOrder + 1);
    Rect fill = ToRect(l.progress);
    fill.w *= done;
    r.DrawScreenRect(white, fill, {0.95f, 0.70f, 0.20f, 1}, kOrder + 2);

    TextStyle st;
    st.size = 26 * u;
    st.bold = true;
    st.richText = false;
    st.align = TextAlign::Center;
    auto button = [&](PlaybackControl::Button b, std::string_view label, bool lit) {
        const Rect box = ToRect(l.buttons[static_cast<size_t>(b)]);
        r.DrawScreenRect(white, box, lit ? Color{0.95f, 0.70f, 0.20f, 1} : Color{1, 1, 1, 0.14f}, kOrder + 1);
        st.color = lit ? Color{0.08f, 0.08f, 0.10f, 1} : Color::White();
        r.DrawScreenText(label, st, box, TextAnchor::MiddleCenter, kOrder + 2);
    };
    using B = PlaybackControl::Button;
    button(B::Pause, c.paused() ? GameTexts::Get("replay.play", lang) : GameTexts::Get("replay.pause", lang), c.paused());
    button(B::Step, GameTexts::Get("replay.step", lang), false);
    static constexpr const char* kSpeedLabels[] = {"¼×", "½×", "1×", "2×"};
    for (size_t i = 0; i < PlaybackControl::kSpeeds.size(); ++i)
        button(static_cast<B>(static_cast<size_t>(B::Speed0) + i), kSpeedLabels[i], c.speedIndex() == i);
    st.bold = false;
    st.size = 24 * u;
    st.align = TextAlign::Right;
    st.color = Color::White();
    const std::string total = Seconds(shown.roundLength);
    const std::string line = shown.finished
                                 ? GameTexts::Fill(GameTexts::Get("replay.ended", lang), {{"total", total}})
                                 : GameTexts::Fill(GameTexts::Get("replay.time", lang),
                                                   {{"now", Seconds(shown.roundTime)}, {"total", total}});
    r.DrawScreenText(line, st, ToRect(l.timeLine), TextAnchor::MiddleRight, kOrder + 2);
}
} // namespace playback_bar
