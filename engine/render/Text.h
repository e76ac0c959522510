#pragma once
// Text layout shared by world text (TextMesh) and the UI: UTF-8 with line breaks ("\n" and
// wrapping to a width), alignment, colour and markup:
//   <size=N>...</size>   font size N (same unit as TextStyle::size)
//   <color=#rrggbb>...</color>, <color=#rrggbbaa>, <color=red> (a few names)
//   <b>...</b>           bold; <i>...</i> is accepted and drawn upright
// Unknown tags are shown as typed. Fonts are DejaVu Sans (Cyrillic included).
//
// Layout happens at the final pixel size (size x scale, rounded per run), so glyphs are
// rasterized exactly as big as they are drawn: the UI passes its canvas scale, world text the
// pixels per font unit. Positions in a layout are pixels, y down from the top of the block.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace vm {

enum class TextAlign { Left, Center, Right };
// Where the block sits relative to the point or rectangle it is drawn at.
enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight,
                        LowerLeft, LowerCenter, LowerRight };

struct TextStyle {
    float size = 24;          // em height in pixels, before scale
    Color color = Color::White();
    TextAlign align = TextAlign::Left; // of the lines inside the block
    float wrapWidth = 0;      // pixels before scale; 0 = break only at "\n"
    float lineSpacing = 1;    // times the font's line height
    bool bold = false;
    bool richText = true;     // markup on; off shows tags as typed
};

struct TextGlyph {
    char32_t codepoint = 0;
    int pixelSize = 0;
    bool bold = false;
    float x = 0;        // pen position (left of the advance)
    float baseline = 0; // y of the baseline, down from the top of the block
    Color color;
};

struct TextLine {
    float top = 0, height = 0, baseline = 0, width = 0;
    int firstGlyph = 0, glyphCount = 0;
};

struct TextLayout {
    std::vector<TextGlyph> glyphs; // visible glyphs only (no spaces)
    std::vector<TextLine> lines;
    float width = 0;  // widest line, pixels
    float height = 0; // all lines, pixels
};

namespace Text {

// Regular and bold font files. By default content/fonts/DejaVuSans*.ttf, then the system's DejaVu.
bool SetFontFiles(const std::string& regular, const std::string& bold);
bool Available(); // a font could be opened (logged once when not)

TextLayout Layout(std::string_view utf8, const TextStyle& style, float scale = 1);
// The same, remembered for a while: per-frame callers with unchanged text pay nothing.
std::shared_ptr<const TextLayout> LayoutCached(std::string_view utf8, const TextStyle& style, float scale = 1);
// Width and height of the laid-out block in final pixels.
Vec2 Measure(std::string_view utf8, const TextStyle& style, float scale = 1);
// The text without markup.
std::string StripMarkup(std::string_view utf8);
// Top-left corner of a block of this size placed at `at` with `anchor` (y up, like the screen).
Vec2 AnchorOffset(TextAnchor anchor, Vec2 blockSize);

// Frees layouts and fonts unused for a while. The renderer calls it once per frame.
void EndFrame();
size_t CachedLayoutCount();
// Decodes UTF-8; bad bytes become U+FFFD.
std::u32string DecodeUtf8(std::string_view utf8);

} // namespace Text
} // namespace vm
