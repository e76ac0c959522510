#pragma once
// Shared by the render tests: the content atlas, a log catcher and a scratch folder.
#include "tests/support/Scratch.h"
#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/render/Sprites.h"

namespace vm::test {

// The atlas of the real content, built once per program (tests that build other atlases call
// this again to restore it).
inline void UseContentAtlas() {
    static int builtVersion = -1;
    if (builtVersion == Sprites::Version()) return;
    Sprites::Build({});
    builtVersion = Sprites::Version();
}
// RGBA of one pixel (x right, y down) of a surface.
inline SDL_Color PixelAt(SDL_Surface* s, int x, int y) {
    SDL_Color c{0, 0, 0, 0};
    Uint32 p = 0;
    SDL_LockSurface(s);
    const Uint8* row = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
    std::memcpy(&p, row + x * s->format->BytesPerPixel, s->format->BytesPerPixel);
    SDL_UnlockSurface(s);
    SDL_GetRGBA(p, s->format, &c.r, &c.g, &c.b, &c.a);
    return c;
}

} // namespace vm::test
