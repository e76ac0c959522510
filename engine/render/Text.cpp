/*
 * Turns UTF-8 text with markup into positioned glyphs, measured with SDL_ttf at the final pixel
 * size. Layout takes the path through DecodeUtf8 and ParseRuns to measured items, fills lines with
 * them, and then sets heights, baselines and alignment. One shared TextState holds the open fonts,
 * the glyph advances and the finished layouts. Its frame counter, moved on only by EndFrame, tells
 * what is still in use, so EndFrame has to run once per frame for fonts and layouts to be let go.
 * There is no locking around that state.
 */
#include "engine/render/Text.h"

#include <SDL_ttf.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <unordered_map>

#include "engine/core/ContentFiles.h"
#include "engine/core/ContentNumbers.h"
#include "engine/core/Log.h"
#include "engine/render/detail/Fonts.h"

namespace vm {
namespace {

constexpr int kMinPixels = 1;
constexpr int kMaxPixels = 512;
// Lines further apart than this are a damaged value, not a layout.
constexpr float kMaxLineSpacing = 10;
// A soft limit: TrimFonts keeps more open while all of them are used in the current frame.
constexpr int kMaxFonts = 24;
// At 60 frames a second an unused layout lives about two seconds.
constexpr int kLayoutKeepFrames = 120;

// Copying an entry copies the bare pointer and nothing here closes it, so code that erases an
// entry must call TTF_CloseFont first.
struct FontEntry {
    TTF_Font* font = nullptr;
    detail::FontMetrics metrics;
    long lastUsed = 0;
};

// The layout is shared with callers, so one they still hold outlives its removal from the cache.
struct Layouts {
    std::shared_ptr<const TextLayout> layout;
    long lastUsed = 0;
};

// Fonts are keyed by pixel size and boldness. They sit in a std::map because Entry returns
// pointers into it, and those stay valid when other sizes are added.
struct TextState {
    bool triedInit = false, ttfReady = false, warned = false;
    std::string regular, bold;
    std::map<std::pair<int, bool>, FontEntry> fonts;
    std::unordered_map<uint64_t, std::pair<int, int>> advances;
    std::unordered_map<std::string, Layouts> layouts;
    long frame = 0;
    // Fonts must be closed before TTF_Quit, which shuts down the library they belong to.
    ~TextState() {
        for (auto& [k, f] : fonts)
            if (f.font) TTF_CloseFont(f.font);
        fonts.clear();
        if (ttfReady) TTF_Quit();
    }
};

TextState& S() {
    static TextState s;
    return s;
}

std::string FirstExisting(std::initializer_list<const char*> paths) {
    for (const char* p : paths)
        if (std::filesystem::path found = ContentPath(p); std::filesystem::exists(found)) return found.string();
    return "";
}

// Tries to start the library once. The result is remembered, so after a failure later calls return
// false at once without trying or logging again.
bool Init() {
    TextState& s = S();
    if (s.triedInit) return s.ttfReady;
    s.triedInit = true;
    if (TTF_Init() != 0) {
        Log::Error("text: cannot start the font library: %s", TTF_GetError());
        return false;
    }
    s.ttfReady = true;
    // Only empty names are filled in, so files given to SetFontFiles before the first use win over
    // the defaults.
    if (s.regular.empty())
        s.regular = FirstExisting({"content/fonts/DejaVuSans.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"});
    if (s.bold.empty())
        s.bold = FirstExisting({"content/fonts/DejaVuSans-Bold.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"});
    // Without a bold file, bold text is drawn with the regular face.
    if (s.bold.empty()) s.bold = s.regular;
    return true;
}

// Fonts are closed in least-recently-used order once there are too many sizes open.
void TrimFonts() {
    TextState& s = S();
    while (static_cast<int>(s.fonts.size()) > kMaxFonts) {
        auto oldest = s.fonts.begin();
        for (auto it = s.fonts.begin(); it != s.fonts.end(); ++it)
            if (it->second.lastUsed < oldest->second.lastUsed) oldest = it;
        // The oldest entry being in use means all are. With 30 sizes used in one frame all 30 stay
        // open, and six are closed once EndFrame has advanced the counter.
        if (oldest->second.lastUsed >= s.frame) break; // all in use this frame
        if (oldest->second.font) TTF_CloseFont(oldest->second.font);
        s.fonts.erase(oldest);
    }
}

// Finds or opens the font of one size and weight and marks it as used this frame. A failed open is
// not stored, so the next call tries the file again; only the log line is limited to one.
FontEntry* Entry(int px, bool bold) {
    if (!Init()) return nullptr;
    TextState& s = S();
    px = std::clamp(px, kMinPixels, kMaxPixels);
    auto key = std::make_pair(px, bold);
    auto it = s.fonts.find(key);
    if (it != s.fonts.end()) {
        it->second.lastUsed = s.frame;
        return it->second.font ? &it->second : nullptr;
    }
    const std::string& file = bold ? s.bold : s.regular;
    FontEntry e;
    e.lastUsed = s.frame;
    if (!file.empty()) e.font = TTF_OpenFont(file.c_str(), px);
    if (!e.font) {
        if (!s.warned) {
            s.warned = true;
            Log::Error("text: no font (tried '%s'): %s; text is not drawn", file.c_str(), TTF_GetError());
        }
        return nullptr;
    }
    e.metrics.ascent = TTF_FontAscent(e.font);
    e.metrics.descent = TTF_FontDescent(e.font);
    e.metrics.lineSkip = TTF_FontLineSkip(e.font);
    s.fonts.emplace(key, e);
    TrimFonts();
    // The new entry carries the current frame number, so the trim cannot have closed it. The
    // second lookup is for the address of the map's copy, since e is a local.
    auto again = s.fonts.find(key);
    return again == s.fonts.end() ? nullptr : &again->second;
}

// ---- markup ----

struct Run {
    // One character with the style in force where it stands; markup that was understood leaves no
    // run behind.
    char32_t cp;
    int size;   // before scale, rounded later
    float sizeF;
    bool bold;
    Color color;
};

// Accepts a # colour or one of the names below, with or without quotes. False makes ParseRuns show
// the tag as typed.
bool ParseColor(std::string v, Color& out) {
    // A leading quote removes the first and the last character, so 'red' in quotes becomes red. A
    // lone quote leaves nothing, which matches no name.
    if (!v.empty() && (v.front() == '"' || v.front() == '\'')) v = v.substr(1, v.size() >= 2 ? v.size() - 2 : 0);
    if (!v.empty() && v[0] == '#') return ParseContentColor(v, out);
    static const std::unordered_map<std::string, Color> names = {
        {"white", {1, 1, 1, 1}},       {"black", {0, 0, 0, 1}},     {"red", {1, 0, 0, 1}},
        {"green", {0, 0.5f, 0, 1}},    {"blue", {0, 0, 1, 1}},      {"yellow", {1, 0.92f, 0.016f, 1}},
        {"orange", {1, 0.65f, 0, 1}},  {"grey", {0.5f, 0.5f, 0.5f, 1}}, {"gray", {0.5f, 0.5f, 0.5f, 1}},
        {"cyan", {0, 1, 1, 1}},        {"magenta", {1, 0, 1, 1}}};
    // The match is exact, so Red with a capital is not a known colour.
    auto it = names.find(v);
    if (it == names.end()) return false;
    out = it->second;
    return true;
}

// Walks the text once, keeping a stack of sizes and one of colours. The style's own values lie at
// the bottom and are not popped, so back() always has something to return and a surplus closing
// tag changes nothing.
std::vector<Run> ParseRuns(const std::u32string& text, const TextStyle& style) {
    std::vector<Run> runs;
    runs.reserve(text.size());
    std::vector<float> sizes{style.size};
    std::vector<Color> colors{style.color};
    int boldDepth = style.bold ? 1 : 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c == U'<' && style.richText) {
            size_t end = text.find(U'>', i);
            // At most 38 characters may stand between the brackets. A longer stretch is taken as
            // text, so a stray < does not swallow a sentence up to some distant >.
            if (end != std::u32string::npos && end - i < 40) {
                std::string tag;
                bool ascii = true;
                for (size_t k = i + 1; k < end; ++k) {
                    // The cast below keeps only the low byte: U+0162 would turn into the letter b
                    // and pass for a bold tag. Any character above 127 therefore rules the tag
                    // out.
                    if (text[k] > 127) ascii = false;
                    tag.push_back(static_cast<char>(text[k]));
                }
                bool known = ascii;
                if (!ascii) {
                } else if (tag.rfind("size=", 0) == 0) {
                    char* e = nullptr;
                    std::string v = tag.substr(5);
                    if (!v.empty() && (v[0] == '"' || v[0] == '\'')) v = v.substr(1);
                    // strtof stops at the first character that is not part of the number, which
                    // also disposes of a closing quote. Zero, negative and NaN sizes fail the test
                    // below.
                    float n = std::strtof(v.c_str(), &e);
                    if (e != v.c_str() && n > 0) sizes.push_back(n);
                    else known = false;
                } else if (tag == "/size") {
                    if (sizes.size() > 1) sizes.pop_back();
                } else if (tag.rfind("color=", 0) == 0) {
                    Color col;
                    // The tag's alpha is multiplied by the style's, so coloured parts fade with
                    // the rest: 0.5 inside a text of alpha 0.5 gives 0.25.
                    if (ParseColor(tag.substr(6), col)) colors.push_back(col * Color{1, 1, 1, style.color.a});
                    else known = false;
                } else if (tag == "/color") {
                    if (colors.size() > 1) colors.pop_back();
                } else if (tag == "b") {
                    ++boldDepth;
                } else if (tag == "/b") {
                    // The count does not drop below the style's own bold, so a closing tag cannot
                    // make a bold style regular.
                    if (boldDepth > (style.bold ? 1 : 0)) --boldDepth;
                } else if (tag == "i" || tag == "/i") {
                } else {
                    known = false;
                }
                // Jumping to the closing bracket skips the whole tag. For an unknown one only the
                // < is added here, and the following characters go through the loop as ordinary
                // text.
                if (known) {
                    i = end;
                    continue;
                }
            }
        }
        runs.push_back({c, 0, sizes.back(), boldDepth > 0, colors.back()});
    }
    return runs;
}

// A run after its size has become whole pixels, with its advance in pixels. Line breaks keep an
// advance of 0.
struct Item {
    char32_t cp;
    int px;
    bool bold;
    Color color;
    float advance;
    int minx;
};

} // namespace

namespace detail {

TTF_Font* FontFor(int pixelSize, bool bold) {
    FontEntry* e = Entry(pixelSize, bold);
    return e ? e->font : nullptr;
}

bool Metrics(int pixelSize, bool bold, FontMetrics& out) {
    FontEntry* e = Entry(pixelSize, bold);
    if (!e) return false;
    out = e->metrics;
    return true;
}

// The key holds boldness in bit 0, the pixel size in bits 1 to 19 and the code point from bit 20
// up. Without a font it returns false and stores nothing, so a later call can still succeed.
bool GlyphAdvance(char32_t cp, int px, bool bold, int& advance, int& minx) {
    TextState& s = S();
    uint64_t key = (static_cast<uint64_t>(cp) << 20) | (static_cast<uint64_t>(px & 0x7ffff) << 1) | (bold ? 1 : 0);
    if (auto it = s.advances.find(key); it != s.advances.end()) {
        advance = it->second.first;
        minx = it->second.second;
        return true;
    }
    TTF_Font* f = FontFor(px, bold);
    if (!f) return false;
    int mnx = 0, mxx = 0, mny = 0, mxy = 0, adv = 0;
    // A glyph whose metrics cannot be read counts as zero wide and is remembered that way.
    if (TTF_GlyphMetrics32(f, cp, &mnx, &mxx, &mny, &mxy, &adv) != 0) adv = 0;
    // The whole table is dropped at once; callers got copies of the numbers, so nothing points
    // into it.
    if (s.advances.size() > 50000) s.advances.clear();
    s.advances.emplace(key, std::make_pair(adv, mnx));
    advance = adv;
    minx = mnx;
    return true;
}

} // namespace detail

namespace Text {

// Fonts, advances and layouts all depend on the files, so all three are emptied together, and font
// pointers handed out earlier become invalid. The result only says whether the regular file
// exists; it is opened on first use.
bool SetFontFiles(const std::string& regular, const std::string& bold) {
    TextState& s = S();
    for (auto& [k, f] : s.fonts)
        if (f.font) TTF_CloseFont(f.font);
    s.fonts.clear();
    s.advances.clear();
    s.layouts.clear();
    s.regular = regular;
    s.bold = bold.empty() ? regular : bold;
    s.warned = false;
    bool ok = std::filesystem::exists(s.regular);
    if (!ok) Log::Warn("text: no font file %s", regular.c_str());
    return ok;
}

// Probes by really opening the regular font at 16 pixels, which then stays among the open fonts.
bool Available() { return Entry(16, false) != nullptr; }

// The top bits of the first byte give the sequence length: 110 means one more byte, 1110 two and
// 11110 three. Any other byte above 127 is replaced on its own.
std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        int extra;
        char32_t cp;
        if ((c >> 5) == 6) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c >> 4) == 14) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c >> 3) == 30) {
            extra = 3;
            cp = c & 0x07;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The last byte of the sequence must lie inside the string, or the loop below would read
        // past its end.
        bool bad = i + static_cast<size_t>(extra) >= s.size();
        // Each following byte must start with the bits 10 and adds six bits: C3 A9 gives 3 shifted
        // left by six plus 29 hex, which is U+00E9.
        for (int k = 1; !bad && k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 2) bad = true;
            else cp = (cp << 6) | (cc & 0x3F);
        }
        // Only the first byte is given up, so decoding resumes right after it: E2 followed by the
        // letter A yields U+FFFD and then A, not one lost letter.
        if (bad) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

// Runs the same parser as Layout and encodes the surviving characters again, so unknown tags stay
// in the result exactly as they would be drawn.
std::string StripMarkup(std::string_view utf8) {
    std::u32string text = DecodeUtf8(utf8);
    TextStyle st;
    std::string out;
    for (const Run& r : ParseRuns(text, st)) {
        char32_t c = r.cp;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Measures every character first, then fills lines, then places them. When the scale is not
// positive or no font opens, the result is an empty layout of size zero.
TextLayout Layout(std::string_view utf8, const TextStyle& style, float scale) {
    TextLayout out;
    // Written as a negation so that NaN is turned away too.
    if (!(scale > 0)) return out;
    std::u32string text = DecodeUtf8(utf8);
    std::vector<Run> runs = ParseRuns(text, style);
    const float wrap = style.wrapWidth > 0 ? style.wrapWidth * scale : 0;
    // Sizes are clamped before they become whole pixels: a huge one would not fit an int.
    auto pixels = [&](float size) {
        const float px = size * scale;
        // std::clamp lets NaN through and lround has no defined result for it, hence the separate
        // case. Otherwise size 18 at scale 1.25 is 22.5 and becomes 23.
        return std::isnan(px) ? kMinPixels
                              : static_cast<int>(std::lround(std::clamp(px, static_cast<float>(kMinPixels),
                                                                        static_cast<float>(kMaxPixels))));
    };
    // NaN fails both comparisons and so also ends up as 1.
    const float spacing = style.lineSpacing > 0 && style.lineSpacing <= kMaxLineSpacing ? style.lineSpacing : 1;
    const int basePx = pixels(style.size);

    // Items with their advances at the final pixel size.
    std::vector<Item> items;
    items.reserve(runs.size());
    for (const Run& r : runs) {
        int px = pixels(r.sizeF);
        Item it{r.cp, px, r.bold, r.color, 0, 0};
        if (r.cp != U'\n' && r.cp != U'\r') {
            int adv = 0, minx = 0;
            if (!detail::GlyphAdvance(r.cp == U'\t' ? U' ' : r.cp, px, r.bold, adv, minx)) return out;
            // A tab is measured as a space and made four spaces wide; there are no tab stops.
            it.advance = static_cast<float>(r.cp == U'\t' ? adv * 4 : adv);
            it.minx = minx;
        }
        items.push_back(it);
    }

    auto kern = [&](const Item& a, const Item& b) -> float {
        // Kerning pairs exist within one font only, and a different size or weight is a different
        // font here.
        if (a.px != b.px || a.bold != b.bold) return 0;
        TTF_Font* f = detail::FontFor(a.px, a.bold);
        return f ? static_cast<float>(TTF_GetFontKerningSizeGlyphs32(f, a.cp, b.cp)) : 0.0f;
    };
    // The no-break space is not in this list, so it joins its neighbours into one word.
    auto isSpace = [](char32_t c) { return c == U' ' || c == U'\t' || c == 0x3000; };

    // Greedy line filling: lines are lists of item indexes with x positions.
    struct Placed {
        size_t item;
        float x;
    };
    // Starting with one line keeps lines.back() valid; even an empty text has one line and its
    // height.
    std::vector<std::vector<Placed>> lines(1);
    std::vector<int> lineSizes{basePx}; // size used for empty lines
    float pen = 0;
    size_t i = 0;
    while (i < items.size()) {
        const Item& it = items[i];
        if (it.cp == U'\r') {
            ++i;
            continue;
        }
        if (it.cp == U'\n') {
            lines.emplace_back();
            lineSizes.push_back(it.px);
            pen = 0;
            ++i;
            continue;
        }
        if (isSpace(it.cp)) {
            // With wrapping on, spaces at the start of a line are dropped; without it they indent
            // the text. A space never causes a break itself, even past the width.
            if (!lines.back().empty() || wrap <= 0) {
                lines.back().push_back({i, pen});
                pen += it.advance;
            }
            ++i;
            continue;
        }
        // A word: up to the next space or line break.
        size_t j = i;
        float w = 0;
        // Offsets of the letters from the start of the word, kerning included, so the word can be
        // moved to another line as a whole.
        std::vector<float> xs;
        while (j < items.size() && !isSpace(items[j].cp) && items[j].cp != U'\n' && items[j].cp != U'\r') {
            if (j > i) w += kern(items[j - 1], items[j]);
            xs.push_back(w);
            w += items[j].advance;
            ++j;
        }
        float startPen = pen;
        if (!lines.back().empty()) {
            const Item& prev = items[lines.back().back().item];
            // Words end at a space or a break, so the previous item is a letter only when a
            // skipped carriage return stood between the two.
            if (!isSpace(prev.cp)) startPen += kern(prev, it);
        }
        // With a width of 100, the pen at 80 and a word of 30, 110 is too much and the word moves
        // down. On an empty line it stays, since a new line would offer no more room.
        if (wrap > 0 && startPen + w > wrap && !lines.back().empty()) {
            // Move to a new line, dropping the trailing spaces of this one.
            while (!lines.back().empty() && isSpace(items[lines.back().back().item].cp)) lines.back().pop_back();
            lines.emplace_back();
            lineSizes.push_back(it.px);
            startPen = 0;
        }
        if (wrap > 0 && w > wrap) {
            // A word longer than the width breaks between letters.
            float x = startPen;
            for (size_t k = i; k < j; ++k) {
                // An empty line takes a letter even if that letter alone is too wide, so the loop
                // leaves no empty lines. At width 50 with letters of 20, each line gets two.
                if (x + items[k].advance > wrap && !lines.back().empty()) {
                    lines.emplace_back();
                    lineSizes.push_back(items[k].px);
                    x = 0;
                }
                lines.back().push_back({k, x});
                x += items[k].advance;
            }
            pen = x;
        } else {
            for (size_t k = i; k < j; ++k) lines.back().push_back({k, startPen + xs[k - i]});
            pen = startPen + w;
        }
        i = j;
    }

    // Vertical metrics per line, then alignment.
    float y = 0;
    // All widths are needed before any line is placed, because centring and right alignment refer
    // to the widest one. Trailing spaces are removed first and do not count.
    std::vector<float> widths(lines.size(), 0);
    for (size_t l = 0; l < lines.size(); ++l) {
        auto& ln = lines[l];
        while (!ln.empty() && isSpace(items[ln.back().item].cp)) ln.pop_back();
        if (!ln.empty()) widths[l] = ln.back().x + items[ln.back().item].advance;
        out.width = std::max(out.width, widths[l]);
    }
    for (size_t l = 0; l < lines.size(); ++l) {
        const auto& ln = lines[l];
        int maxAscent = 0, maxSkip = 0;
        auto take = [&](int px, bool bold) {
            detail::FontMetrics m;
            if (detail::Metrics(px, bold, m)) {
                maxAscent = std::max(maxAscent, m.ascent);
                maxSkip = std::max(maxSkip, m.lineSkip);
            }
        };
        // An empty line has no glyph to measure, so it takes the size in force at the line break
        // that opened it.
        if (ln.empty()) take(lineSizes[l], style.bold);
        for (const Placed& p : ln) take(items[p.item].px, items[p.item].bold);
        TextLine line;
        line.top = y;
        // Rounding keeps the following lines on whole pixels: a skip of 28 with spacing 1.2 is
        // 33.6 and becomes 34.
        line.height = std::round(static_cast<float>(maxSkip) * spacing);
        // The largest ascent of the line sets one baseline for all its sizes, so small and large
        // letters stand on the same level.
        line.baseline = y + static_cast<float>(maxAscent);
        line.width = widths[l];
        // Only halving can give a fraction: 79 spare pixels shift a centred line by 40. Advances
        // and kerning are whole numbers, so the right-aligned shift needs no rounding.
        float shift = style.align == TextAlign::Left     ? 0
                      : style.align == TextAlign::Center ? std::round((out.width - widths[l]) * 0.5f)
                                                         : out.width - widths[l];
        // Indexes and counts refer to the glyph list, from which spaces are left out, not to
        // characters of the text.
        line.firstGlyph = static_cast<int>(out.glyphs.size());
        for (const Placed& p : ln) {
            const Item& it = items[p.item];
            if (isSpace(it.cp)) continue;
            out.glyphs.push_back({it.cp, it.px, it.bold, p.x + shift, line.baseline, it.color});
        }
        line.glyphCount = static_cast<int>(out.glyphs.size()) - line.firstGlyph;
        out.lines.push_back(line);
        y += line.height;
    }
    out.height = y;
    return out;
}

// Returns the stored layout when text, style and scale match bit for bit, and renews its frame
// number so that EndFrame keeps it.
std::shared_ptr<const TextLayout> LayoutCached(std::string_view utf8, const TextStyle& st, float scale) {
    TextState& s = S();
    // The text, then the style's bytes: formatting eleven numbers for every text of every frame
    // cost more than finding the layout.
    struct Packed {
        // These are all four-byte fields without padding, so equal styles give equal bytes. A new
        // style field that affects the layout has to be added here too, or texts differing only in
        // it would share one layout.
        float size, r, g, b, a, wrapWidth, lineSpacing, scale;
        int align, flags;
    } packed{st.size, st.color.r, st.color.g, st.color.b, st.color.a, st.wrapWidth, st.lineSpacing, scale,
             static_cast<int>(st.align), (st.bold ? 1 : 0) | (st.richText ? 2 : 0)};
    std::string key;
    key.reserve(utf8.size() + 1 + sizeof packed);
    key.append(utf8);
    key += '\x1f';
    key.append(reinterpret_cast<const char*>(&packed), sizeof packed);
    auto it = s.layouts.find(key);
    if (it != s.layouts.end()) {
        it->second.lastUsed = s.frame;
        return it->second.layout;
    }
    auto layout = std::make_shared<const TextLayout>(Layout(utf8, st, scale));
    s.layouts.emplace(std::move(key), Layouts{layout, s.frame});
    return layout;
}

// Does a full layout each time and does not look in the cache.
Vec2 Measure(std::string_view utf8, const TextStyle& style, float scale) {
    TextLayout l = Layout(utf8, style, scale);
    return {l.width, l.height};
}

// Relies on the order of TextAnchor, three columns by three rows. MiddleCenter is 4, so column 1
// and row 1, and a block of 100 by 40 gets (-50, 20).
Vec2 AnchorOffset(TextAnchor anchor, Vec2 size) {
    int a = static_cast<int>(anchor);
    int col = a % 3, row = a / 3;
    return {-size.x * 0.5f * static_cast<float>(col), size.y * 0.5f * static_cast<float>(row)};
}

// The counter goes up first, so fonts used in the frame just ended may be closed by the trim. Font
// pointers must therefore not be kept across this call.
void EndFrame() {
    TextState& s = S();
    ++s.frame;
    for (auto it = s.layouts.begin(); it != s.layouts.end();) {
        if (s.frame - it->second.lastUsed > kLayoutKeepFrames) it = s.layouts.erase(it);
        else ++it;
    }
    TrimFonts();
}

size_t CachedLayoutCount() { return S().layouts.size(); }

} // namespace Text
} // namespace vm
