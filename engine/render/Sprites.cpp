/*
 * Turns folders of SVG pictures into atlas pages of RGBA pixels and answers lookups by name or id.
 * Build hashes its inputs and tries the cache file first; otherwise worker threads rasterize one
 * Job per picture, the results are packed onto shelves, copied into pages, sorted by name and
 * handed to a writer thread that saves the cache. The results live in the one AtlasState returned
 * by State(), whose version goes up each time the atlas is replaced, so cached ids can be
 * refreshed. Code that replaces the pages joins the writer thread first, because that thread reads
 * them in place. Pixels can be given up page by page after upload, and RestorePixels brings them
 * back by running Build again with the last options.
 */
#include "engine/render/Sprites.h"

#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__GLIBC__) || defined(__ANDROID__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "engine/core/ContentNumbers.h"
#include "engine/core/Log.h"

namespace vm {
namespace {

// Far above any index in the pictures list, so the white block keeps the same id across builds.
// Get must test for it before its range check, which would answer nullptr.
constexpr int kWhiteId = 0x7fffffff;
// The most a picture may cost. Our own pictures stay far below: under 20 KB, 200 elements and
// 2,200 numbers each.
constexpr size_t kMaxSvgBytes = 256 * 1024;
// Both counts come from CountCost and are checked before the rasterizer sees the text.
constexpr size_t kMaxSvgElements = 5000;
constexpr size_t kMaxSvgNumbers = 20000;
// The longest side Length accepts, after conversion to pixels: "1100in" is 105600 px and is
// refused.
constexpr float kMaxSvgPixels = 100000;

// What CountCost finds in one pass over the text, without parsing the XML.
struct SvgCost {
    size_t elements = 0, numbers = 0;
};
// Elements are opening tags; numbers are runs of digits (coordinates, mostly).
SvgCost CountCost(const std::string& text) {
    SvgCost c;
    bool inNumber = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        // A letter must follow the '<', so closing tags, comments and <? ?> headers are not
        // counted.
        if (ch == '<' && i + 1 < text.size() && std::isalpha(static_cast<unsigned char>(text[i + 1]))) ++c.elements;
        const bool digit = ch >= '0' && ch <= '9';
        if (digit && !inNumber) ++c.numbers;
        // A point keeps a number going but does not start one: "M10.5 20" counts two numbers. An
        // exponent counts as a second one, so "1e5" is two; the count is an estimate of cost, not
        // a parse.
        inNumber = digit || (inNumber && ch == '.');
    }
    return c;
}
// The largest number a picture may hold. Past it the picture library's float arithmetic
// overflows (a y1="1e308%" brought the whole start down); our pictures stay far below it.
constexpr double kMaxSvgNumber = 1e6;

// Checks the numbers of one run of text: a number starts at a digit (or a point before one) that
// does not continue a name, so "#1e3000" and "b9a3e51" are skipped; in path data a command letter
// may come right before it.
std::string BadNumberIn(std::string_view v, bool pathData) {
    // Characters that can continue a name. A digit right after one of these belongs to the name,
    // except after a letter in path data, where "M10" is a command and its number.
    auto nameChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; };
    for (size_t i = 0; i < v.size(); ++i) {
        const char c = v[i];
        // Skips a colour or a reference whole, so that its digits and any 'e' among them are not
        // read as a number with an exponent.
        if (c == '#') {
            while (i + 1 < v.size() && (std::isalnum(static_cast<unsigned char>(v[i + 1])) || v[i + 1] == '_')) ++i;
            continue;
        }
        const bool starts = std::isdigit(static_cast<unsigned char>(c)) ||
                            (c == '.' && i + 1 < v.size() && std::isdigit(static_cast<unsigned char>(v[i + 1])));
        if (!starts) continue;
        if (i > 0 && nameChar(v[i - 1]) && !(pathData && std::isalpha(static_cast<unsigned char>(v[i - 1])))) {
            while (i + 1 < v.size() && nameChar(v[i + 1])) ++i; // the rest of the name
            continue;
        }
        // strtod needs a terminated string and a view has none, so a copy is made. The cap of 64
        // characters keeps the copy small when a long list follows.
        const std::string token(v.substr(i, std::min<size_t>(v.size() - i, 64)));
        char* end = nullptr;
        const double number = std::strtod(token.c_str(), &end);
        // At least 1, so that the step at the end of the loop never goes backwards.
        const size_t used = end > token.c_str() ? static_cast<size_t>(end - token.c_str()) : 1;
        // Written as a negated <= so that NaN is refused as well as infinity and large values of
        // either sign.
        if (!(std::fabs(number) <= kMaxSvgNumber)) {
            size_t shown = used;
            // Takes the percent sign into the message: "1e308%" is reported whole, not as "1e308".
            if (shown < token.size() && token[shown] == '%') ++shown;
            return token.substr(0, shown);
        }
        // Moves to the number's last character; the loop's own ++i then steps past it.
        i += used - 1;
    }
    return "";
}

// The first number of an SVG's attributes and text that the picture library must not be given,
// or "" when every one is fine. Names (ids, classes, references) are not numbers.
std::string FirstBadNumber(const std::string& text) {
    // The scan has two states. Outside a tag, the text since textStart is checked as one run when
    // the next '<' arrives; inside a tag, only quoted attribute values are checked.
    bool inTag = false;
    size_t textStart = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '<') {
            if (!inTag) {
                if (std::string bad = BadNumberIn(std::string_view(text).substr(textStart, i - textStart), false);
                    !bad.empty())
                    return bad;
            }
            inTag = true;
            continue;
        }
        if (c == '>' && inTag) {
            inTag = false;
            textStart = i + 1;
            continue;
        }
        // Inside a tag, work starts at an '=': the name is read backwards from it and the value
        // forwards.
        if (!inTag || c != '=') continue;
        size_t e = i;
        while (e > 0 && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
        size_t b = e;
        while (b > 0 && !std::isspace(static_cast<unsigned char>(text[b - 1])) && text[b - 1] != '<') --b;
        const std::string name = text.substr(b, e - b);
        size_t q = i + 1;
        while (q < text.size() && std::isspace(static_cast<unsigned char>(text[q]))) ++q;
        // With no quote there is no value to cut out, and the scan goes on with the next
        // character.
        if (q >= text.size() || (text[q] != '"' && text[q] != '\'')) continue;
        size_t close = text.find(text[q], q + 1);
        // An unclosed quote makes the value run to the end of the text, so its numbers are still
        // checked.
        if (close == std::string::npos) close = text.size();
        const std::string_view value = std::string_view(text).substr(q + 1, close - q - 1);
        // Jumping to the closing quote also keeps a '>' or '=' inside the value from being taken
        // for markup.
        i = close;
        if (name == "id" || name == "class" || name == "href" || name == "xlink:href") continue;
        // Only "d" and "points" may have a letter directly before a number, as in "M10 20L30 40".
        if (std::string bad = BadNumberIn(value, name == "d" || name == "points"); !bad.empty()) return bad;
    }
    // Text after the last tag has no '<' behind it to trigger the check in the loop, so it is
    // checked here.
    if (!inTag) return BadNumberIn(std::string_view(text).substr(std::min(textStart, text.size())), false);
    return "";
}

// Side of the white block in pixels. It must fit the 8x8 page of ResetToEmpty, and Build reserves
// this size plus the padding on page 0.
constexpr int kWhiteSize = 4;

// The SVG rasterizer inside SDL_image strokes the last dash of a dashed path with directions it
// never computed: whatever its scratch buffer held, so the same picture came out a few pixels
// different from one build to the next. Handing SDL memory that is always zeroed makes what it
// reads the same on every start. Installed before main, before any thread allocates through SDL;
// the functions stay on the system heap, so blocks SDL allocated before are freed as ever.
#if defined(__GLIBC__) || defined(__ANDROID__)
void* ZeroedMalloc(size_t n) { return std::calloc(1, n ? n : 1); }
void* ZeroedCalloc(size_t count, size_t n) { return std::calloc(count, n); }
void* ZeroedRealloc(void* p, size_t n) {
    if (!p) return ZeroedMalloc(n);
    // The block's real size, which may exceed what was asked for. Bytes up to here were zeroed
    // when the block was handed out or have been written since, so only what lies beyond needs
    // clearing.
    const size_t had = malloc_usable_size(p);
    void* q = std::realloc(p, n);
    // Zero up to the block's real end: a later growth in place would hand out that slack too.
    if (q) {
        const size_t has = malloc_usable_size(q);
        // Growing from 24 usable bytes to 56 clears bytes 24 to 55. A block that shrank or stayed
        // the same has nothing new to clear.
        if (has > had) std::memset(static_cast<char*>(q) + had, 0, has - had);
    }
    return q;
}
void ZeroedFree(void* p) { std::free(p); }
// The constant exists for its initializer, which runs the call at program start; its value is not
// read.
[[maybe_unused]] const bool kZeroedSdlMemory = SDL_SetMemoryFunctions(ZeroedMalloc, ZeroedCalloc, ZeroedRealloc, ZeroedFree) == 0;
#endif

// The rasterizing threads' arenas keep freed pictures resident; hand them back to the system.
void ReturnFreedMemory() {
#if defined(__GLIBC__)
    // Asks glibc to give free heap memory back to the system. On other platforms the function does
    // nothing.
    malloc_trim(0);
#endif
}

// Everything known about the current atlas. It has no destructor that closes cacheFd, so the
// descriptor is handed over or closed by hand: Build moves it out of its temporary state.
struct AtlasState {
    std::vector<PictureInfo> pictures;
    // Picture name to id, where the id is the index in pictures. It must be filled after the list
    // has its final order.
    std::unordered_map<std::string, int> byName;
    // Names FindOrWarn has already logged. Emptied with each new atlas, so a name still missing
    // then is reported once more.
    std::unordered_set<std::string> warned;
    PictureInfo white;
    std::vector<AtlasPage> pages;
    AtlasStats stats;
    // Starts above 0 and only grows, so a caller whose cached version starts at 0 looks its id up
    // the first time.
    int version = 1;
    // True as soon as one page has given up its pixels; a build or a reset clears it.
    bool pixelsReleased = false;
    AtlasOptions lastOptions; // what RestorePixels builds again
    // The cache file the pages' pixels are read from (pixelsInCache): kept open, so a newer
    // cache moved into its place meanwhile does not change what is read.
    int cacheFd = -1;
    // Clears the inCache marks together with the descriptor, since a page's offset means nothing
    // without the open file. Calling it twice does no harm.
    void CloseCache() {
        if (cacheFd >= 0) close(cacheFd);
        cacheFd = -1;
        for (AtlasPage& p : pages) p.inCache = false;
    }
};

AtlasState& State();

// The white block sits at the top left of page 0. Its UVs point at its centre so filtering never
// reaches its edges.
void PlaceWhite(AtlasState& s, int offset) {
    s.white = PictureInfo{};
    s.white.name = "White";
    s.white.page = 0;
    s.white.x = offset;
    s.white.y = offset;
    s.white.w = kWhiteSize;
    s.white.h = kWhiteSize;
    // Page 0 must exist with its final size, because the UVs divide by it: set the page sizes
    // first, then call this.
    const AtlasPage& p = s.pages[0];
    // Both corners get the same point, so every vertex samples one spot. On the empty 8x8 page
    // with offset 0 that is (0 + 2) / 8 = 0.25, the middle of the 4x4 block.
    s.white.u0 = s.white.u1 = (offset + kWhiteSize * 0.5f) / static_cast<float>(p.width);
    s.white.v0 = s.white.v1 = (offset + kWhiteSize * 0.5f) / static_cast<float>(p.height);
    // One world unit on a side, whatever the block measures in pixels.
    s.white.worldSize = {1, 1};
    s.white.opaque = s.white.flat = true;
    std::memset(s.white.flatRgba, 255, 4);
}

// Leaves one 8x8 transparent page with the white block in its corner, so plain coloured rectangles
// have something to sample before any Build and after Clear. The caller must have joined the cache
// writer, as the pages are replaced.
void ResetToEmpty(AtlasState& s) {
    s.CloseCache();
    s.pictures.clear();
    s.byName.clear();
    s.warned.clear();
    s.pages.assign(1, AtlasPage{});
    s.pages[0].width = s.pages[0].height = 8;
    s.pages[0].rgba.assign(8 * 8 * 4, 0);
    for (int y = 0; y < kWhiteSize; ++y)
        for (int x = 0; x < kWhiteSize; ++x) std::memset(&s.pages[0].rgba[(y * 8 + x) * 4], 255, 4);
    PlaceWhite(s, 0);
    // An id cached from the old atlas may now point at nothing, so the version has to change here
    // too.
    s.version++;
    s.pixelsReleased = false;
}

AtlasState& State() {
    // Made on first use, already holding the empty atlas, so pages[0] exists for every caller.
    static AtlasState s = [] {
        AtlasState st;
        ResetToEmpty(st);
        return st;
    }();
    return s;
}

// `ok` says whether the file could be opened. When it could not, the result is an empty string,
// which by itself looks the same as an empty file.
std::string ReadText(const std::filesystem::path& p, bool& ok) {
    std::ifstream in(p, std::ios::binary);
    ok = static_cast<bool>(in);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The opening tag of the root <svg> element, or "" when there is none.
std::string RootTag(const std::string& text) {
    size_t pos = 0;
    while ((pos = text.find('<', pos)) != std::string::npos) {
        // The character after "<svg" must end the name, so an element whose name merely begins
        // with "svg" does not match.
        if (text.compare(pos, 4, "<svg") == 0 && pos + 4 < text.size() &&
            (std::isspace(static_cast<unsigned char>(text[pos + 4])) || text[pos + 4] == '>')) {
            size_t end = text.find('>', pos);
            if (end == std::string::npos) return "";
            return text.substr(pos, end - pos + 1);
        }
        // Tested before the general "<!" case, which would match too and stop at the first '>'
        // inside the comment.
        if (text.compare(pos, 4, "<!--") == 0) {
            size_t end = text.find("-->", pos);
            if (end == std::string::npos) return "";
            pos = end + 3;
            continue;
        }
        if (text.compare(pos, 2, "<?") == 0 || text.compare(pos, 2, "<!") == 0) {
            pos = text.find('>', pos);
            if (pos == std::string::npos) return "";
            continue;
        }
        // The root has to be the first real element, so an <svg> nested in another document is not
        // found.
        return ""; // some other element comes first
    }
    return "";
}

// Finds name="value" or name='value' in an opening tag and copies the text between the quotes.
// `out` is left alone when the result is false.
bool Attr(const std::string& tag, const char* name, std::string& out) {
    std::string key = std::string(name) + "=";
    size_t pos = 0;
    while ((pos = tag.find(key, pos)) != std::string::npos) {
        // White space must come before the name; otherwise "width" would match the end of
        // "stroke-width".
        bool boundary = pos > 0 && std::isspace(static_cast<unsigned char>(tag[pos - 1]));
        size_t q = pos + key.size();
        if (boundary && q < tag.size() && (tag[q] == '"' || tag[q] == '\'')) {
            size_t end = tag.find(tag[q], q + 1);
            if (end == std::string::npos) return false;
            out = tag.substr(q + 1, end - q - 1);
            return true;
        }
        // Not the attribute itself, so the search goes on behind this match.
        pos = q;
    }
    return false;
}

// A length in CSS pixels; false for percentages and junk.
bool Length(const std::string& s, float& px) {
    char* end = nullptr;
    float v = std::strtof(s.c_str(), &end);
    // Nothing was read as a number, as with "auto" or an empty string.
    if (end == s.c_str()) return false;
    std::string unit(end);
    unit.erase(std::remove_if(unit.begin(), unit.end(), [](unsigned char c) { return std::isspace(c); }), unit.end());
    // CSS puts 96 pixels in an inch, so "72pt", "25.4mm" and "1in" each come to 96 px.
    float k = 1;
    if (unit.empty() || unit == "px") k = 1;
    else if (unit == "pt") k = 96.0f / 72.0f;
    else if (unit == "pc") k = 16;
    else if (unit == "mm") k = 96.0f / 25.4f;
    else if (unit == "cm") k = 96.0f / 2.54f;
    else if (unit == "in") k = 96;
    else return false;
    px = v * k;
    // Zero, negative, infinite and very long sizes are refused, so the caller can divide by the
    // result.
    return std::isfinite(px) && px > 0 && px <= kMaxSvgPixels;
}

// Reads numbers separated by spaces or commas: "0 0 24,24" gives four. It stops at the first thing
// that is not a number and keeps what came before, so callers must check the count they need.
std::vector<float> Numbers(const std::string& s) {
    std::vector<float> out;
    const char* p = s.c_str();
    while (*p) {
        while (*p && (std::isspace(static_cast<unsigned char>(*p)) || *p == ',')) ++p;
        if (!*p) break;
        char* end = nullptr;
        float v = std::strtof(p, &end);
        if (end == p) break;
        if (!std::isfinite(v)) return {}; // an overflowed number makes the whole list unusable
        out.push_back(v);
        p = end;
    }
    return out;
}

// Settings for one picture from the JSON file. They win over the attributes in the SVG itself.
struct Override {
    bool hasPivot = false;
    Vec2 pivot{0.5f, 0.5f};
    // 0 means not set, and Rasterize then looks further.
    float ppu = 0;
};

// One picture on its way into the atlas. Build fills path, name and ov before the threads start;
// after that one worker alone writes the job until the threads are joined, so it needs no lock.
struct Job {
    std::filesystem::path path;
    std::string name;
    Override ov;
    // results
    bool ok = false;
    std::string error;
    std::string note; // logged after the parallel part
    Vec2 svgSize;
    Vec2 pivot{0.5f, 0.5f};
    float ppu = 100;
    int w = 0, h = 0;           // picture pixels, without the border
    std::vector<uint8_t> rgba;  // (w + 2 pad) x (h + 2 pad), RGBA
    bool opaque = false, flat = false;
    uint8_t flatRgba[4] = {0, 0, 0, 0};
};

// Whether every pixel inside the border is opaque, and whether all are one colour.
void Classify(Job& job, int pad) {
    // Row length with the border on both sides. With a border of 1 and w = 10 it is 12, and the
    // first picture pixel is number 1 * 12 + 1 = 13.
    const int bw = job.w + 2 * pad;
    const uint8_t* first = &job.rgba[(static_cast<size_t>(pad) * bw + pad) * 4];
    bool opaque = true, flat = true;
    // Stops after the row in which both answers have become no.
    for (int y = 0; y < job.h && (opaque || flat); ++y) {
        const uint8_t* row = &job.rgba[(static_cast<size_t>(y + pad) * bw + pad) * 4];
        for (int x = 0; x < job.w; ++x) {
            const uint8_t* p = row + 4 * x;
            opaque = opaque && p[3] == 255;
            flat = flat && std::memcmp(p, first, 4) == 0;
        }
    }
    job.opaque = opaque;
    job.flat = flat;
    // Copied even when the picture is not flat; it is then just the first pixel, so read it
    // together with `flat`.
    std::memcpy(job.flatRgba, first, 4);
}

// Spreads colour into fully transparent pixels next to visible ones, so that filtering across an
// edge blends towards the edge's own colour instead of black.
void BleedColour(uint8_t* px, int w, int h, int passes) {
    // Marks pixels that hold a usable colour: at first those with any alpha, later also those
    // filled by earlier passes.
    std::vector<uint8_t> filled(static_cast<size_t>(w) * h);
    for (int i = 0; i < w * h; ++i) filled[i] = px[i * 4 + 3] != 0;
    std::vector<int> todo;
    // Each pass grows the colour by one pixel in all eight directions.
    for (int pass = 0; pass < passes; ++pass) {
        todo.clear();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int i = y * w + x;
                if (filled[i]) continue;
                int r = 0, g = 0, b = 0, n = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                        int j = ny * w + nx;
                        if (!filled[j]) continue;
                        r += px[j * 4];
                        g += px[j * 4 + 1];
                        b += px[j * 4 + 2];
                        ++n;
                    }
                if (n) {
                    // The plain average of the filled neighbours, so 200 and 100 give 150. Alpha
                    // is not touched: the pixel stays invisible and only lends its colour to
                    // filtering.
                    px[i * 4] = static_cast<uint8_t>(r / n);
                    px[i * 4 + 1] = static_cast<uint8_t>(g / n);
                    px[i * 4 + 2] = static_cast<uint8_t>(b / n);
                    todo.push_back(i);
                }
            }
        if (todo.empty()) break;
        // Marked after the whole pass. Marking at once would let a new pixel feed its neighbour in
        // the same pass, and the colour would run along the scan direction.
        for (int i : todo) filled[i] = 1;
    }
}

// Does one job from file to bordered RGBA pixels, on a worker thread. Failures go to job.error and
// remarks to job.note instead of the log, and Build logs them later in picture order. The cheap
// checks on size, cost and number range come before the rasterizer is called.
void Rasterize(Job& job, float density, float defaultPpu, int maxSide, int pad) {
    bool readOk = false;
    std::string text = ReadText(job.path, readOk);
    if (!readOk) {
        job.error = "cannot be read";
        return;
    }
    // What a picture may cost: the rasterizer's time grows with the number of path points and
    // elements, and one damaged or hostile file must not hold up the start for minutes.
    if (text.size() > kMaxSvgBytes) {
        job.error = "is larger than " + std::to_string(kMaxSvgBytes) + " bytes";
        return;
    }
    if (const SvgCost cost = CountCost(text); cost.numbers > kMaxSvgNumbers || cost.elements > kMaxSvgElements) {
        job.error = "is too costly to draw (" + std::to_string(cost.elements) + " elements, " +
                    std::to_string(cost.numbers) + " numbers; at most " + std::to_string(kMaxSvgElements) + " and " +
                    std::to_string(kMaxSvgNumbers) + ")";
        return;
    }
    if (const std::string bad = FirstBadNumber(text); !bad.empty()) {
        job.error = "holds the number " + bad + ", past what a picture may hold (" +
                    std::to_string(static_cast<long>(kMaxSvgNumber)) + ")";
        return;
    }
    std::string root = RootTag(text);
    Vec2 size;
    if (root.empty() || !Sprites::ParseSvgSize(text, size)) {
        job.error = "is not an SVG with a size (width/height or viewBox)";
        return;
    }
    // The size from the SVG, not the pixel size. World size is worked out from it, so density or
    // shrinking changes only sharpness, not how large the picture is in the world.
    job.svgSize = size;
    // Pixels per unit come from the picture's JSON entry first, then the SVG attribute read below,
    // then the default.
    job.ppu = job.ov.ppu > 0 ? job.ov.ppu : defaultPpu;
    job.pivot = job.ov.hasPivot ? job.ov.pivot : Vec2{0.5f, 0.5f};
    std::string v;
    if (!(job.ov.ppu > 0) && Attr(root, "data-pixels-per-unit", v)) {
        float f = 0;
        if (ParseContentFloat(v, f) && f > 0) job.ppu = f;
        else job.note = "atlas: '" + job.name + "': data-pixels-per-unit=\"" + v.substr(0, 40) + "\" is not a number above 0; 100 is used";
    }
    if (!job.ov.hasPivot && Attr(root, "data-pivot", v)) {
        auto n = Numbers(v);
        // Anything but two numbers within 100 either way leaves the pivot at the centre.
        if (n.size() == 2 && std::fabs(n[0]) <= 100 && std::fabs(n[1]) <= 100) job.pivot = {n[0], n[1]};
    }

    float tw = size.x * density, th = size.y * density;
    // One factor for both sides keeps the shape. With maxSide 2046, a target of 3000x1500 shrinks
    // by 0.682 to 2046x1023.
    float shrink = std::min(1.0f, static_cast<float>(maxSide) / std::max(tw, th));
    if (shrink < 1.0f) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "atlas: '%s' is too big for a page (%.0fx%.0f px); drawing it smaller",
                      job.name.c_str(), tw, th);
        job.note = buf;
        tw *= shrink;
        th *= shrink;
    }
    // A side that rounds to 0 still gets one pixel.
    int iw = std::max(1, static_cast<int>(std::lround(tw)));
    int ih = std::max(1, static_cast<int>(std::lround(th)));
    // Reads from `text` without copying it, so `text` has to live until the stream is closed.
    SDL_RWops* rw = SDL_RWFromConstMem(text.data(), static_cast<int>(text.size()));
    SDL_Surface* raw = rw ? IMG_LoadSizedSVG_RW(rw, iw, ih) : nullptr;
    if (rw) SDL_RWclose(rw);
    if (!raw) {
        job.error = std::string("did not rasterize: ") + SDL_GetError();
        return;
    }
    // RGBA32 means the bytes R, G, B, A in memory order on any machine, which is the layout the
    // pages use.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    if (!s) {
        job.error = std::string("did not convert: ") + SDL_GetError();
        return;
    }
    // Keeps the picture plus its border within one page even if the surface came back larger than
    // asked.
    job.w = std::min(s->w, maxSide);
    job.h = std::min(s->h, maxSide);
    int bw = job.w + 2 * pad, bh = job.h + 2 * pad;
    // The border starts as transparent black; BleedColour below gives it colour.
    job.rgba.assign(static_cast<size_t>(bw) * bh * 4, 0);
    SDL_LockSurface(s);
    // Copied row by row because the surface's pitch may be wider than the pixels and the target
    // rows include the border.
    for (int y = 0; y < job.h; ++y)
        std::memcpy(&job.rgba[(static_cast<size_t>(y + pad) * bw + pad) * 4],
                    static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch,
                    static_cast<size_t>(job.w) * 4);
    SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
    Classify(job, pad);
    // Each pass covers one pixel, so `pad` passes already carry an opaque edge's colour to the
    // outside of the border.
    BleedColour(job.rgba.data(), bw, bh, pad + 1);
    job.ok = true;
}

// One horizontal strip of a page: its top row, its height and the next free column.
struct Shelf {
    int y, h, x;
};
// Packs rectangles onto shelves stacked from the top of a page. It tracks space only; the pixels
// are copied later.
struct PageBuilder {
    int width, height;
    std::vector<Shelf> shelves;
    int usedHeight = 0;
    bool Place(int w, int h, int& ox, int& oy) {
        // Takes the first shelf that is tall enough and has room, else opens a new one below. On a
        // page 64 wide, 40x20 lands at (0, 0) and 20x16 at (40, 0); 10x10 would reach column 70,
        // so it starts a shelf at y = 20.
        for (auto& s : shelves)
            if (h <= s.h && s.x + w <= width) {
                ox = s.x;
                oy = s.y;
                s.x += w;
                return true;
            }
        // No room is left on this page, and nothing has been changed, so the caller can try
        // another.
        if (usedHeight + h > height || w > width) return false;
        shelves.push_back({usedHeight, h, w});
        ox = 0;
        oy = usedHeight;
        usedHeight += h;
        return true;
    }
};

// The smallest power of two not below v: 300 gives 512, and 0 or 1 gives 1.
int NextPow2(int v) {
    int p = 1;
    while (p < v) p <<= 1;
    return p;
}

// Reads the optional settings file. A missing file is normal and silent, while a bad value is
// logged and dropped without losing the other entries.
void LoadOverrides(const std::string& path, float& defaultPpu, std::unordered_map<std::string, Override>& out) {
    if (path.empty() || !std::filesystem::exists(path)) return;
    bool ok = false;
    std::string text = ReadText(path, ok);
    // With exceptions turned off, bad JSON comes back as a discarded value, tested on the next
    // line.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (!ok || j.is_discarded() || !j.is_object()) {
        Log::Warn("atlas: %s is not valid JSON; picture settings ignored", path.c_str());
        return;
    }
    if (auto it = j.find("pixelsPerUnit"); it != j.end()) {
        if (float ppu = 0; ContentFloat(*it, ppu) && ppu > 0) defaultPpu = ppu;
        else Log::Error("atlas: %s: pixelsPerUnit must be a number above 0; 100 is used", path.c_str());
    }
    auto pics = j.find("pictures");
    if (pics == j.end() || !pics->is_object()) return;
    for (auto& [name, e] : pics->items()) {
        if (!e.is_object()) {
            Log::Warn("atlas: %s: entry '%s' is not an object", path.c_str(), name.c_str());
            continue;
        }
        Override o;
        if (auto p = e.find("pivot"); p != e.end()) {
            Vec2 pivot;
            if (p->is_array() && p->size() == 2 && ContentFloat((*p)[0], pivot.x) && ContentFloat((*p)[1], pivot.y)) {
                o.hasPivot = true;
                o.pivot = pivot;
            } else {
                Log::Warn("atlas: %s: pivot of '%s' must be [x, y]", path.c_str(), name.c_str());
            }
        }
        if (auto p = e.find("pixelsPerUnit"); p != e.end()) {
            if (float ppu = 0; ContentFloat(*p, ppu) && ppu > 0) o.ppu = ppu;
            else Log::Warn("atlas: %s: pixelsPerUnit of '%s' must be above 0", path.c_str(), name.c_str());
        }
        // Stored even when its fields were refused, so Build can still warn about an entry that
        // has no picture.
        out[name] = o;
    }
}

} // namespace

namespace Sprites {

// The drawing size in CSS pixels, taken from the root tag. `size` is written only on success.
bool ParseSvgSize(const std::string& svgText, Vec2& size) {
    std::string root = RootTag(svgText);
    if (root.empty()) return false;
    std::string ws, hs, vb;
    float w = 0, h = 0;
    // A percentage or an unknown unit counts as no width at all, so width="100%" falls through to
    // the viewBox.
    bool hasW = Attr(root, "width", ws) && Length(ws, w);
    bool hasH = Attr(root, "height", hs) && Length(hs, h);
    if (Attr(root, "viewBox", vb)) {
        auto n = Numbers(vb);
        if (n.size() == 4 && n[2] > 0 && n[3] > 0) {
            if (!hasW && !hasH) {
                w = n[2];
                h = n[3];
            } else if (!hasW) {
                // One side is missing and follows from the viewBox's proportions. In the mirrored
                // case, width 48 with viewBox "0 0 24 12" gives a height of 48 * 12 / 24 = 24.
                w = h * n[2] / n[3];
            } else if (!hasH) {
                h = w * n[3] / n[2];
            }
            hasW = hasH = true;
        }
    }
    if (!hasW || !hasH || w <= 0 || h <= 0) return false;
    size = {w, h};
    return true;
}

float DensityForScreen(int screenHeightPixels) {
    // Density 1 belongs to a screen 720 pixels high: 1080 gives 1.5, 300 is raised to 0.5 and
    // anything above 2160 stays at 3.
    return std::clamp(static_cast<float>(screenHeightPixels) / 720.0f, 0.5f, 3.0f);
}

// ---- The cache file ----
// Little-endian machine words as they are: the file is only read back by the same build.
constexpr char kCacheMagic[8] = {'V', 'M', 'A', 'T', 'L', 'S', '0', '2'};

// A running hash over the inputs of the atlas. The result depends on the order of the bytes, so
// Build must add them in a fixed order.
struct Fnv {
    uint64_t h = 1469598103934665603ull;
    void Add(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    void Add(const std::string& s) {
        // The length goes in first, so "ab" then "c" does not hash the same as "a" then "bc".
        const uint64_t n = s.size();
        Add(&n, sizeof n);
        Add(s.data(), s.size());
    }
};

// Collects the file's header in memory. Put copies the raw bytes of a value, so use it only for
// plain numbers; strings go through Str, which writes a 32-bit length first.
class Writer {
public:
    void Raw(const void* p, size_t n) { bytes.insert(bytes.end(), static_cast<const char*>(p), static_cast<const char*>(p) + n); }
    template <class T> void Put(const T& v) { Raw(&v, sizeof v); }
    void Str(const std::string& s) {
        Put(static_cast<uint32_t>(s.size()));
        Raw(s.data(), s.size());
    }
    std::vector<char> bytes;
};

// Reads straight from the file, so the pages land in their own buffers with no second copy.
class Reader {
public:
    explicit Reader(std::FILE* f) : f_(f) {}
    bool Raw(void* out, size_t n) {
        // A failure sticks: later reads fail too, so a caller may do several and check ok() once
        // at the end.
        if (!ok_ || std::fread(out, 1, n, f_) != n) return ok_ = false;
        return true;
    }
    template <class T> bool Get(T& v) { return Raw(&v, sizeof v); }
    bool Str(std::string& s) {
        uint32_t n = 0;
        // The limit keeps a damaged length from asking for a huge string.
        if (!Get(n) || n > 4096) return ok_ = false;
        s.resize(n);
        return Raw(s.data(), n);
    }
    bool ok() const { return ok_; }

private:
    std::FILE* f_;
    bool ok_ = true;
};

// GetPicture must read the same fields in the same order and types. When either changes, change
// kCacheMagic too, so files in the old layout are turned away.
void PutPicture(Writer& w, const PictureInfo& p) {
    w.Str(p.name);
    w.Str(p.path);
    for (int v : {p.page, p.x, p.y, p.w, p.h}) w.Put(v);
    for (float v : {p.u0, p.v0, p.u1, p.v1, p.worldSize.x, p.worldSize.y, p.pivot.x, p.pivot.y, p.pixelsPerUnit,
                    p.svgSize.x, p.svgSize.y})
        w.Put(v);
    w.Put(static_cast<uint8_t>(p.opaque));
    w.Put(static_cast<uint8_t>(p.flat));
    w.Raw(p.flatRgba, 4);
}

bool GetPicture(Reader& r, PictureInfo& p) {
    // The flags travel as bytes and are compared with 0, since a bool must not be given an
    // arbitrary byte.
    uint8_t opaque = 0, flat = 0;
    r.Str(p.name);
    r.Str(p.path);
    for (int* v : {&p.page, &p.x, &p.y, &p.w, &p.h}) r.Get(*v);
    for (float* v : {&p.u0, &p.v0, &p.u1, &p.v1, &p.worldSize.x, &p.worldSize.y, &p.pivot.x, &p.pivot.y,
                     &p.pixelsPerUnit, &p.svgSize.x, &p.svgSize.y})
        r.Get(*v);
    r.Get(opaque);
    r.Get(flat);
    r.Raw(p.flatRgba, 4);
    p.opaque = opaque != 0;
    p.flat = flat != 0;
    return r.ok();
}

// The atlas as it was written, when the file is there and was made from the same inputs.
bool LoadCache(const std::string& path, uint64_t hash, AtlasState& st, AtlasStats& stats, int pad, bool leavePixels) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return false;
    Reader r(file.get());
    char magic[8];
    uint64_t fileHash = 0;
    // A wrong magic or hash just means the cache does not apply; Build then rasterizes the
    // pictures.
    if (!r.Raw(magic, 8) || std::memcmp(magic, kCacheMagic, 8) != 0 || !r.Get(fileHash) || fileHash != hash) return false;
    int32_t skipped = 0;
    uint32_t pictureCount = 0, pageCount = 0;
    r.Get(skipped);
    r.Get(pictureCount);
    r.Get(pageCount);
    // Checked before the counts are used to size the vectors.
    if (!r.ok() || pictureCount > 100000 || pageCount == 0 || pageCount > 64) return false;
    std::vector<PictureInfo> pictures(pictureCount);
    for (auto& p : pictures)
        if (!GetPicture(r, p)) return false;
    std::vector<AtlasPage> pages(pageCount);
    struct stat info {};
    if (leavePixels && fstat(fileno(file.get()), &info) != 0) return false;
    for (auto& page : pages) {
        r.Get(page.width);
        r.Get(page.height);
        if (!r.ok() || page.width <= 0 || page.height <= 0 || page.width > 16384 || page.height > 16384) return false;
        const size_t bytes = static_cast<size_t>(page.width) * page.height * 4;
        if (leavePixels) {
            // The page's pixels start here, right after its width and height. Take the position
            // before the seek moves past them.
            const long at = std::ftell(file.get());
            // fseek can succeed beyond the end of a file, so a cut-off page is caught by comparing
            // with the file's real size.
            if (at < 0 || static_cast<uint64_t>(at) + bytes > static_cast<uint64_t>(info.st_size) ||
                std::fseek(file.get(), static_cast<long>(bytes), SEEK_CUR) != 0)
                return false;
            page.inCache = true;
            page.cacheOffset = static_cast<uint64_t>(at);
            continue;
        }
        page.rgba.resize(bytes);
        if (!r.Raw(page.rgba.data(), page.rgba.size())) return false;
    }
    // Other code indexes the pages with this number, so one bad entry rejects the whole file.
    for (const auto& p : pictures)
        if (p.page < 0 || p.page >= static_cast<int>(pageCount)) return false;
    if (leavePixels) {
        // fclose will close the original descriptor when this function returns, so a duplicate is
        // kept for ReadPagePixels. It comes after the last check that can fail, so no earlier
        // return can leak it.
        st.cacheFd = fcntl(fileno(file.get()), F_DUPFD_CLOEXEC, 0);
        if (st.cacheFd < 0) return false;
    }
    st.pictures = std::move(pictures);
    st.pages = std::move(pages);
    st.byName.clear();
    st.warned.clear();
    for (size_t i = 0; i < st.pictures.size(); ++i) st.byName.emplace(st.pictures[i].name, static_cast<int>(i));
    PlaceWhite(st, pad);
    // Taken from the build that wrote the file, so the statistics still show how many pictures
    // were left out.
    stats.skipped = skipped;
    return true;
}

// The cache is written on a thread of its own, so the first frame does not wait for 50 MB to
// reach the disk. The pages stay as they are meanwhile: pixels given up while it writes are freed
// when it is done, and anything that changes the pages waits for it first.
struct CacheWriter {
    std::thread thread;
    // Guards `writing`, releaseWhenWritten and the freeing of page pixels while the thread runs.
    std::mutex mutex;
    bool writing = false;
    std::vector<bool> releaseWhenWritten; // per page: pixels given up while it writes
    void Join() {
        if (thread.joinable()) thread.join();
    }
    // Destroying a std::thread that is still joinable ends the program, so exit waits for the
    // write to finish.
    ~CacheWriter() { Join(); }
};
CacheWriter& Writing() {
    State(); // made first, so it is destroyed after the writer has been joined at exit
    static CacheWriter w;
    return w;
}

// Written beside (under a name of this process: the cache folder is shared) and moved into
// place, so a half-written file is never read as a cache.
void SaveCache(const std::string& path, uint64_t hash, AtlasState& st, const AtlasStats& stats) {
    CacheWriter& cw = Writing();
    // An earlier write must end first: assigning over a joinable thread would end the program, and
    // the flags below belong to one write at a time.
    cw.Join();
    // Built here on the calling thread, so the writer needs only the pages from `st`. The shared
    // pointer keeps it alive inside the thread's copy of the lambda.
    auto head = std::make_shared<Writer>();
    head->Raw(kCacheMagic, 8);
    head->Put(hash);
    head->Put(static_cast<int32_t>(stats.skipped));
    head->Put(static_cast<uint32_t>(st.pictures.size()));
    head->Put(static_cast<uint32_t>(st.pages.size()));
    for (const auto& p : st.pictures) PutPicture(*head, p);
    {
        std::lock_guard<std::mutex> lock(cw.mutex);
        // Set before the thread starts, so a release requested right after this function returns
        // is already deferred.
        cw.writing = true;
        cw.releaseWhenWritten.assign(st.pages.size(), false);
    }
    // `st` is captured by reference. That holds because Build and Clear join the writer before
    // they touch the pages.
    cw.thread = std::thread([path, head, &st, &cw] {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        const std::string tmp = path + ".part-" + std::to_string(static_cast<long>(getpid()));
        std::FILE* f = std::fopen(tmp.c_str(), "wb");
        bool wrote = f && std::fwrite(head->bytes.data(), 1, head->bytes.size(), f) == head->bytes.size();
        // Goes through all pages even after a failed write, because pages waiting to be released
        // must be freed either way.
        for (size_t i = 0; i < st.pages.size(); ++i) {
            AtlasPage& page = st.pages[i];
            if (wrote) {
                Writer w;
                w.Put(page.width);
                w.Put(page.height);
                wrote = std::fwrite(w.bytes.data(), 1, w.bytes.size(), f) == w.bytes.size() &&
                        std::fwrite(page.rgba.data(), 1, page.rgba.size(), f) == page.rgba.size();
            }
            std::lock_guard<std::mutex> lock(cw.mutex); // a page already uploaded goes at once
            if (cw.releaseWhenWritten[i]) std::vector<uint8_t>().swap(page.rgba);
        }
        // Buffered bytes may reach the disk only at fclose, so its result decides success as well.
        const bool closed = f && std::fclose(f) == 0;
        if (wrote && closed) std::filesystem::rename(tmp, path, ec);
        if (!wrote || !closed || ec) {
            Log::Warn("atlas: cannot keep the atlas in %s; the next start builds it again", path.c_str());
            std::filesystem::remove(tmp, ec);
        }
        std::lock_guard<std::mutex> lock(cw.mutex);
        // Catches pages released after their turn in the loop above. Doing this and clearing
        // `writing` under one lock leaves no gap: a release comes either before and is served
        // here, or after and frees its page itself.
        for (size_t i = 0; i < st.pages.size(); ++i)
            if (cw.releaseWhenWritten[i]) std::vector<uint8_t>().swap(st.pages[i].rgba);
        cw.writing = false;
    });
}

AtlasStats Build(const AtlasOptions& options) {
    Writing().Join(); // the pages are about to change
    auto t0 = std::chrono::steady_clock::now();
    AtlasState& st = State();
    AtlasStats stats;
    // At least one pixel of border, so filtering at a picture's edge does not reach its neighbour.
    const int pad = std::max(1, options.padding);
    const int pageSize = std::max(64, options.pageSize);
    const float density = options.density > 0 ? options.density : 1.0f;

    float defaultPpu = 100;
    std::unordered_map<std::string, Override> overrides;
    LoadOverrides(options.picturesJson, defaultPpu, overrides);

    // Gather the files, in a fixed order so names and packing never depend on the file system.
    std::vector<std::filesystem::path> files;
    for (const auto& folder : options.folders) {
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec)) {
            Log::Warn("atlas: no folder %s", folder.c_str());
            continue;
        }
        // Uses the error_code forms, so a folder that cannot be read ends the walk instead of
        // throwing.
        for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_regular_file()) continue;
            std::string ext = it->path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
            if (ext == ".svg") files.push_back(it->path());
        }
    }
    // The order also decides which of two pictures with the same name is kept: the one whose path
    // sorts first.
    std::sort(files.begin(), files.end());

    // What the atlas is made from: every picture's name and bytes, the settings and the density.
    uint64_t hash = 0;
    if (!options.cacheFile.empty()) {
        Fnv fnv;
        // The magic is part of the hash, so a new file layout gives a new hash as well.
        fnv.Add(std::string(kCacheMagic, 8));
        for (float v : {density, static_cast<float>(pageSize), static_cast<float>(pad)}) fnv.Add(&v, sizeof v);
        bool ok = false;
        fnv.Add(options.picturesJson.empty() ? std::string() : ReadText(options.picturesJson, ok));
        for (const auto& f : files) {
            // The path counts too, so moving or renaming a picture rebuilds the atlas even when
            // its bytes are the same.
            fnv.Add(f.string());
            fnv.Add(ReadText(f, ok));
        }
        hash = fnv.h;
        // Loaded into a state of its own, so a cache that fails halfway leaves the current atlas
        // as it was.
        AtlasState loaded;
        if (LoadCache(options.cacheFile, hash, loaded, stats, pad, options.pixelsInCache)) {
            // Must come before the new descriptor is stored: it closes the old file, and later it
            // would close the new one and clear the new pages' inCache marks.
            st.CloseCache();
            st.pictures = std::move(loaded.pictures);
            st.byName = std::move(loaded.byName);
            st.pages = std::move(loaded.pages);
            st.cacheFd = loaded.cacheFd;
            loaded.cacheFd = -1;
            st.warned.clear();
            PlaceWhite(st, pad);
            st.version++;
            st.pixelsReleased = false;
            st.lastOptions = options;
            stats.pictures = static_cast<int>(st.pictures.size());
            stats.pages = static_cast<int>(st.pages.size());
            stats.fromCache = true;
            stats.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            st.stats = stats;
            Log::Info("atlas: %d pictures from %s in %.0f ms (%d pages, density %.2f)", stats.pictures,
                      options.cacheFile.c_str(), stats.milliseconds, stats.pages, density);
            return stats;
        }
    }

    std::vector<Job> jobs;
    std::unordered_map<std::string, std::string> seen;
    for (const auto& f : files) {
        std::string name = f.stem().string();
        // emplace does not replace an existing entry, so on a duplicate `it` still gives the path
        // of the picture that was kept.
        auto [it, fresh] = seen.emplace(name, f.string());
        if (!fresh) {
            Log::Warn("atlas: two pictures named '%s' (%s and %s); keeping the first", name.c_str(),
                      it->second.c_str(), f.string().c_str());
            stats.skipped++;
            continue;
        }
        Job j;
        j.path = f;
        j.name = name;
        if (auto o = overrides.find(name); o != overrides.end()) j.ov = o->second;
        jobs.push_back(std::move(j));
    }
    for (const auto& [name, o] : overrides)
        if (!seen.count(name)) Log::Warn("atlas: settings for '%s' but no such picture", name.c_str());

    // Rasterize in parallel: each picture is independent. A cold start's first frame waits for
    // this (each thread holds one picture at a time), so up to 8 of a phone's cores take part.
    const int maxSide = pageSize - 2 * pad;
    int threads = options.threads > 0 ? options.threads
                                      : std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 8);
    // No more threads than pictures, and still one when there are none.
    threads = std::clamp(threads, 1, std::max(1, static_cast<int>(jobs.size())));
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    auto work = [&] {
        // fetch_add hands each index to exactly one worker. The stop flag is looked at before a
        // new picture is taken, so a picture already begun is finished.
        for (size_t i; !stop && (i = next.fetch_add(1)) < jobs.size();) {
            Rasterize(jobs[i], density, defaultPpu, maxSide, pad);
            // Called from the worker threads, possibly several at once, so the callback has to
            // allow that.
            if (options.cancelled && options.cancelled()) stop = true;
        }
    };
    if (threads <= 1) {
        work();
    } else {
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t) pool.emplace_back(work);
        for (auto& t : pool) t.join();
    }

    // Nothing in `st` has been changed by this build so far, so a cancelled one leaves the
    // previous atlas in use.
    if (stop) {
        stats.cancelled = true;
        Log::Info("atlas: stopped before all pictures were drawn");
        return stats;
    }

    // Pack: tallest first onto shelves; the white block goes first on page 0.
    std::vector<size_t> order;
    for (size_t i = 0; i < jobs.size(); ++i) {
        if (!jobs[i].note.empty()) Log::Warn("%s", jobs[i].note.c_str());
        if (jobs[i].ok) {
            order.push_back(i);
        } else {
            Log::Warn("atlas: skipping %s: it %s", jobs[i].path.string().c_str(), jobs[i].error.c_str());
            stats.skipped++;
        }
    }
    // Tallest first, so later pictures fit the shelves already opened. The stable sort keeps equal
    // heights in path order, which makes the packing repeatable.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return jobs[a].h > jobs[b].h; });
    std::vector<PageBuilder> builders;
    builders.push_back({pageSize, pageSize, {}, 0});
    int wx, wy;
    // As the first rectangle on an empty page it lands at (0, 0). The white fill and
    // PlaceWhite(st, pad) below count on that position.
    builders[0].Place(kWhiteSize + 2 * pad, kWhiteSize + 2 * pad, wx, wy);
    struct Placed {
        int page, x, y;
    };
    // Entries of failed jobs stay unset, so test job.ok before reading one.
    std::vector<Placed> placed(jobs.size());
    for (size_t i : order) {
        int bw = jobs[i].w + 2 * pad, bh = jobs[i].h + 2 * pad;
        bool done = false;
        // Tries the older pages first, so small pictures fill gaps left there.
        for (size_t p = 0; p < builders.size() && !done; ++p)
            if (builders[p].Place(bw, bh, placed[i].x, placed[i].y)) {
                placed[i].page = static_cast<int>(p);
                done = true;
            }
        if (!done) {
            builders.push_back({pageSize, pageSize, {}, 0});
            // Fits on the fresh page, because Rasterize limits each side to the page size less
            // both borders.
            builders.back().Place(bw, bh, placed[i].x, placed[i].y);
            placed[i].page = static_cast<int>(builders.size() - 1);
        }
    }

    // Copy into pages, a page at a time, each picture's pixels freed once copied: the pictures
    // and the pages are never all held at once. A page is only as tall as it needs to be.
    st.CloseCache();
    st.pictures.clear();
    st.byName.clear();
    st.warned.clear();
    st.pages.clear();
    for (auto& b : builders) {
        AtlasPage page;
        page.width = pageSize;
        // 300 used rows give a page 512 high. The page size is the upper limit, as it need not be
        // a power of two itself.
        page.height = std::min(pageSize, NextPow2(std::max(b.usedHeight, 8)));
        st.pages.push_back(std::move(page));
    }
    for (size_t p = 0; p < st.pages.size(); ++p) {
        AtlasPage& page = st.pages[p];
        page.rgba.assign(static_cast<size_t>(page.width) * page.height * 4, 0);
        if (p == 0)
            for (int y = 0; y < kWhiteSize + 2 * pad; ++y)
                std::memset(&page.rgba[(static_cast<size_t>(y) * page.width) * 4], 255,
                            static_cast<size_t>(kWhiteSize + 2 * pad) * 4);
        for (size_t i = 0; i < jobs.size(); ++i) {
            Job& j = jobs[i];
            // The `ok` test has to stand first, because placed[i] holds nothing useful for a
            // failed job.
            if (!j.ok || placed[i].page != static_cast<int>(p)) continue;
            const int bw = j.w + 2 * pad;
            for (int y = 0; y < j.h + 2 * pad; ++y)
                std::memcpy(&page.rgba[(static_cast<size_t>(placed[i].y + y) * page.width + placed[i].x) * 4],
                            &j.rgba[static_cast<size_t>(y) * bw * 4], static_cast<size_t>(bw) * 4);
            // Swapping with an empty vector frees the memory, where clear() would keep it
            // reserved.
            std::vector<uint8_t>().swap(j.rgba);
        }
        ReturnFreedMemory();
    }
    PlaceWhite(st, pad);
    for (size_t i = 0; i < jobs.size(); ++i) {
        const Job& j = jobs[i];
        if (!j.ok) continue;
        const AtlasPage& page = st.pages[placed[i].page];
        PictureInfo info;
        info.name = j.name;
        info.path = j.path.string();
        info.page = placed[i].page;
        // Past the border, so the rectangle and its UVs cover only the picture's own pixels.
        info.x = placed[i].x + pad;
        info.y = placed[i].y + pad;
        info.w = j.w;
        info.h = j.h;
        info.u0 = static_cast<float>(info.x) / page.width;
        info.v0 = static_cast<float>(info.y) / page.height;
        info.u1 = static_cast<float>(info.x + info.w) / page.width;
        info.v1 = static_cast<float>(info.y + info.h) / page.height;
        info.svgSize = j.svgSize;
        info.pixelsPerUnit = j.ppu;
        // An SVG 200 pixels wide at 100 pixels per unit is 2 world units wide, at any density.
        info.worldSize = j.svgSize / j.ppu;
        info.pivot = j.pivot;
        info.opaque = j.opaque;
        info.flat = j.flat;
        std::memcpy(info.flatRgba, j.flatRgba, 4);
        st.pictures.push_back(std::move(info));
    }
    // Ids in name order, whatever the packing.
    std::sort(st.pictures.begin(), st.pictures.end(),
              [](const PictureInfo& a, const PictureInfo& b) { return a.name < b.name; });
    // Must follow the sort, since the index stored here is the picture's id.
    for (size_t i = 0; i < st.pictures.size(); ++i) st.byName.emplace(st.pictures[i].name, static_cast<int>(i));
    st.version++;

    stats.pictures = static_cast<int>(st.pictures.size());
    stats.pages = static_cast<int>(st.pages.size());
    stats.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    st.stats = stats;
    Log::Info("atlas: %d pictures in %.0f ms (%d pages, density %.2f, %d threads)", stats.pictures,
              stats.milliseconds, stats.pages, density, threads);
    st.pixelsReleased = false;
    st.lastOptions = options;
    // Comes last because the writer thread reads the pages from here on, so they must be final.
    if (!options.cacheFile.empty()) SaveCache(options.cacheFile, hash, st, stats);
    return stats;
}

// Gives -1 for an unknown name and stays silent. The white block has no entry here; use White()
// for it.
int Find(const std::string& name) {
    auto& s = State();
    auto it = s.byName.find(name);
    return it == s.byName.end() ? -1 : it->second;
}

int FindOrWarn(const std::string& name, const char* who) {
    int id = Find(name);
    // Before any atlas exists (headless runs that draw nothing) every name is missing: no news.
    if (id < 0 && !name.empty() && Count() > 0 && State().warned.insert(name).second)
        Log::Warn("%s: no picture named '%s'; drawing nothing", who, name.c_str());
    return id;
}

// Gives nullptr for an id that is out of range. The pointer goes stale when the atlas is built
// again or cleared.
const PictureInfo* Get(int id) {
    auto& s = State();
    if (id == kWhiteId) return &s.white;
    if (id < 0 || id >= static_cast<int>(s.pictures.size())) return nullptr;
    return &s.pictures[id];
}

// The white block is not included.
int Count() { return static_cast<int>(State().pictures.size()); }
const std::vector<PictureInfo>& All() { return State().pictures; }
int White() { return kWhiteId; }
const std::vector<AtlasPage>& Pages() { return State().pages; }

void ReleasePagePixels(int page) {
    AtlasState& st = State();
    if (page < 0 || page >= static_cast<int>(st.pages.size())) return;
    // Set even when the freeing is put off, so RestorePixels knows that this page will have to be
    // rebuilt.
    st.pixelsReleased = true;
    st.pages[static_cast<size_t>(page)].inCache = false;
    // Once no page reads from the cache file any more, the descriptor is closed.
    if (std::none_of(st.pages.begin(), st.pages.end(), [](const AtlasPage& p) { return p.inCache; })) st.CloseCache();
    CacheWriter& cw = Writing();
    std::lock_guard<std::mutex> lock(cw.mutex);
    if (cw.writing) {
        cw.releaseWhenWritten[static_cast<size_t>(page)] = true; // the writer frees it once it is on disk
        return;
    }
    std::vector<uint8_t>().swap(st.pages[static_cast<size_t>(page)].rgba);
}

void ReleasePixels() {
    for (int i = 0; i < static_cast<int>(State().pages.size()); ++i) ReleasePagePixels(i);
}

// Copies one page into the caller's buffer, from memory if it is there, else from the open cache
// file. `pitch` is the distance between target rows in bytes and must be at least width * 4.
bool ReadPagePixels(int page, uint8_t* out, int pitch) {
    AtlasState& st = State();
    if (page < 0 || page >= static_cast<int>(st.pages.size()) || !out) return false;
    const AtlasPage& p = st.pages[static_cast<size_t>(page)];
    const size_t row = static_cast<size_t>(p.width) * 4;
    const size_t bytes = row * static_cast<size_t>(p.height);
    // The size test also tells whether the pixels are in memory: a released page or one left in
    // the file has an empty vector.
    if (p.rgba.size() == bytes) {
        for (int y = 0; y < p.height; ++y)
            std::memcpy(out + static_cast<size_t>(y) * static_cast<size_t>(pitch), &p.rgba[y * row], row);
        return true;
    }
    if (!p.inCache || st.cacheFd < 0) {
        Log::Error("atlas: page %d has no pixels", page);
        return false;
    }
    // Straight from the file into the caller's pixels; rows one by one only when they are apart.
    auto readAt = [&](uint8_t* to, size_t n, uint64_t at) {
        while (n > 0) {
            // pread takes its own offset and may return fewer bytes than asked, so the loop goes
            // on from where it stopped. A signal just repeats the call; 0 means the file ended
            // early.
            const ssize_t got = pread(st.cacheFd, to, n, static_cast<off_t>(at));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            to += got;
            n -= static_cast<size_t>(got);
            at += static_cast<uint64_t>(got);
        }
        return true;
    };
    bool ok = true;
    // Reaching the end of the file does not set errno, so a 0 left here lets the message below
    // tell a short file from a read error.
    errno = 0;
    if (static_cast<size_t>(pitch) == row) {
        ok = readAt(out, bytes, p.cacheOffset);
    } else {
        for (int y = 0; y < p.height && ok; ++y)
            ok = readAt(out + static_cast<size_t>(y) * static_cast<size_t>(pitch), row, p.cacheOffset + y * row);
    }
    if (!ok)
        Log::Error("atlas: cannot read page %d from %s (%s); it draws blank", page, st.lastOptions.cacheFile.c_str(),
                   errno ? std::strerror(errno) : "the file is shorter than it was");
    return ok;
}

// Returns at once when nothing is being written.
void WaitForCache() { Writing().Join(); }

bool PixelsReleased() { return State().pixelsReleased; }

bool RestorePixels() {
    AtlasState& st = State();
    if (!st.pixelsReleased) return true;
    // A full Build, from the cache file when it still matches. The version goes up, so ids and
    // page sizes must be taken afresh afterwards.
    const AtlasStats stats = Build(st.lastOptions);
    return !stats.cancelled && !st.pixelsReleased;
}
int Version() { return State().version; }
const AtlasStats& LastStats() { return State().stats; }
void Clear() {
    // The writer may still be reading the pages that the reset replaces.
    Writing().Join();
    ResetToEmpty(State());
}

} // namespace Sprites
} // namespace vm
