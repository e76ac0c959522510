#pragma once
// Inside the renderer only: the open fonts, one per pixel size and weight.
#include <SDL_ttf.h>

namespace vm::detail {

struct FontMetrics {
    int ascent = 0, descent = 0, lineSkip = 0;
};

// nullptr when no font file can be opened. Valid until Text::EndFrame.
TTF_Font* FontFor(int pixelSize, bool bold);
bool Metrics(int pixelSize, bool bold, FontMetrics& out);
// Advance and left bearing of a glyph, cached.
bool GlyphAdvance(char32_t cp, int pixelSize, bool bold, int& advance, int& minx);

} // namespace vm::detail
