#pragma once
// SDL's game controller events as the engine's gamepad: the first controller plugged in is the
// one read (a second is ignored until the first goes), its buttons by SDL's names and its axes
// scaled to -1..1 (triggers 0..1). Unplugging it, or losing the window's focus, lets go of every
// button, so no trigger stays pulled.
#include <SDL.h>

class SdlGamepad {
public:
    // True when the event was the gamepad's.
    bool Handle(const SDL_Event& e);
    void LoseFocus();
    ~SdlGamepad();

private:
    SDL_JoystickID which_ = -1;
    SDL_GameController* open_ = nullptr;
};
