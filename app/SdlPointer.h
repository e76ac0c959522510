#pragma once
// SDL's mouse and touch events as the engine's one pointer: the mouse as it is, the first finger
// down until it lifts (other fingers are ignored, and the mouse events SDL makes up from touches
// are dropped), positions in drawable pixels with the origin at the bottom left. Losing the
// window's focus releases the pointer, so no drag stays stuck.
#include <SDL.h>

class SdlPointer {
public:
    // `pw`, `ph`: the drawable's size in pixels; `ww`, `wh`: the window's size in SDL's units.
    // True when the event was the pointer's.
    bool Handle(const SDL_Event& e, int pw, int ph, int ww, int wh);
    void LoseFocus();

private:
    static constexpr SDL_FingerID kNoFinger = -1;
    SDL_FingerID primary_ = kNoFinger;
};
