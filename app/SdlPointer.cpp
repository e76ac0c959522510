/*
 * Translates each SDL event into calls on the static Input state. Handle scales mouse positions
 * from window units and finger positions from 0..1, then flips y before passing them on. primary_
 * carries the touch state between events and decides whether a finger drives the pointer or goes
 * to the finger calls. A true result tells the caller to skip its own handling.
 */
#include "app/SdlPointer.h"

#include "engine/core/Input.h"

using vm::Input;

namespace {
// SDL's origin is the top left; the game's the bottom left.
vm::Vec2 ToScreen(float x, float y, int ph) { return {x, static_cast<float>(ph) - y}; }
} // namespace

// Clearing primary_ lets the next finger that lands become the pointer, even if the old one's lift
// never arrives.
void SdlPointer::LoseFocus() {
    Input::ReleaseButton(0);
    Input::ReleaseButton(1);
    Input::ReleaseButton(2);
    Input::ReleaseFingers();
    primary_ = kNoFinger;
}

bool SdlPointer::Handle(const SDL_Event& e, int pw, int ph, int ww, int wh) {
    // Pixels per window unit: 1600 pixels over 800 units gives 2, so mouse x 100 becomes 200. A
    // zero window size falls back to 1.
    const float sx = ww > 0 ? static_cast<float>(pw) / static_cast<float>(ww) : 1;
    const float sy = wh > 0 ? static_cast<float>(ph) / static_cast<float>(wh) : 1;
    switch (e.type) {
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) return true; // the finger events carry it
        Input::SetPointer(ToScreen(e.motion.x * sx, e.motion.y * sy, ph));
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (e.button.which == SDL_TOUCH_MOUSEID) return true;
        Input::SetPointer(ToScreen(e.button.x * sx, e.button.y * sy, ph));
        if (e.type == SDL_MOUSEBUTTONDOWN) Input::SetPointerIsTouch(false);
        // Any button other than left or right counts as button 2.
        const int b = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
        if (e.type == SDL_MOUSEBUTTONDOWN) Input::PressButton(b);
        else Input::ReleaseButton(b);
        return true;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
        Input::SetTouchSupported(true);
        // Only a landing finger can take the free place; one already down beside the old primary
        // stays an extra finger.
        if (e.type == SDL_FINGERDOWN && primary_ == kNoFinger) primary_ = e.tfinger.fingerId;
        if (e.tfinger.fingerId != primary_) {
            const vm::Vec2 at = ToScreen(e.tfinger.x * static_cast<float>(pw), e.tfinger.y * static_cast<float>(ph), ph);
            const long long id = static_cast<long long>(e.tfinger.fingerId);
            if (e.type == SDL_FINGERDOWN) Input::PressFinger(id, at);
            else if (e.type == SDL_FINGERUP) Input::ReleaseFinger(id, at);
            else Input::MoveFinger(id, at);
            return true;
        }
        // The position is set before the press, so the press lands where the finger is.
        Input::SetPointer(ToScreen(e.tfinger.x * static_cast<float>(pw), e.tfinger.y * static_cast<float>(ph), ph));
        if (e.type == SDL_FINGERDOWN) {
            Input::SetPointerIsTouch(true);
            Input::PressButton(0);
        }
        if (e.type == SDL_FINGERUP) {
            Input::ReleaseButton(0);
            primary_ = kNoFinger;
        }
        return true;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_MINIMIZED) LoseFocus();
        return false; // the window's own handling goes on
    default: return false;
    }
}
