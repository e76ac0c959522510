#pragma once
// SDL's mouse and touch events as the engine's pointer and fingers: the mouse as it is, the first
// finger down until it lifts (the mouse events SDL makes up from touches are dropped); the
// fingers that land beside it are the engine's other fingers, each by its SDL id (a duel on one
// phone reads them; the rest of the game reads the pointer only). Positions are drawable pixels
// with the origin at the bottom left. Losing the window's focus releases the pointer and every
// finger, so no drag stays stuck.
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
