#pragma once
// The picture atlas. Every .svg under the content folders is a picture named by its file name
// (without ".svg"). At start the pictures are rasterized at the screen's density and packed into
// a few atlas pages; drawing refers to a picture by its id.
//
//   vm::AtlasOptions opt;                  // folders {"content"}, density 1
//   opt.density = vm::Sprites::DensityForScreen(Screen::height());
//   vm::Sprites::Build(opt);               // logs "atlas: N pictures in M ms"
//   int id = vm::Sprites::Find("Soft Dot"); // -1 when missing
//
// Sizes: a picture's world size is its SVG width/height over its pixels per unit (100 unless the
// SVG's root has data-pixels-per-unit="N" or content/pictures.json says otherwise). Its pivot is a
// fraction of its size from the bottom left (centre by default; data-pivot="x y" or pictures.json).
//
// pictures.json: { "pixelsPerUnit": 100, "pictures": { "Name": { "pivot": [0.5, 0.1],
//                  "pixelsPerUnit": 200 } } }
//
// Pixels are straight (not premultiplied) alpha; the colour of every picture is spread into its
// transparent border so filtered edges never darken.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace vm {

struct AtlasOptions {
    std::vector<std::string> folders{"content"}; // searched recursively
    std::string picturesJson = "content/pictures.json"; // optional
    float density = 1.0f; // atlas pixels per SVG pixel
    int pageSize = 2048;
    int padding = 2;
    int threads = 0; // 0 = pick from the machine
    // Asked between pictures: true stops the build, leaving the atlas as it was.
    std::function<bool()> cancelled;
    // A file that keeps the built atlas (pages and pictures). A later build whose pictures,
    // settings and density hash the same reads it instead of rasterizing. Empty: no cache.
    std::string cacheFile;
    // Read from the cache, the pages' pixels stay in the file until a renderer takes them
    // (ReadPagePixels), straight from it into its textures: no copy of the 50 MB in memory.
    bool pixelsInCache = false;
};

struct PictureInfo {
    std::string name;
    std::string path;
    int page = 0;
    int x = 0, y = 0, w = 0, h = 0;   // pixel rect in the page (y down)
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0; // the same rect normalized (v down)
    Vec2 worldSize{1, 1};             // world units
    Vec2 pivot{0.5f, 0.5f};           // fraction of the size from the bottom left
    float pixelsPerUnit = 100;        // SVG pixels per world unit
    Vec2 svgSize{0, 0};               // the SVG's own size in pixels
    // What the software renderer may draw faster: every pixel opaque (a plain copy needs no
    // blending), or every pixel the same (a filled rectangle of that colour, RGBA).
    bool opaque = false;
    bool flat = false;
    uint8_t flatRgba[4] = {0, 0, 0, 0};
};

struct AtlasStats {
    int pictures = 0;
    int skipped = 0;    // broken or duplicate files
    int pages = 0;
    double milliseconds = 0;
    bool cancelled = false;
    bool fromCache = false;
};

// One atlas page in memory: RGBA bytes (R,G,B,A order), straight alpha. With
// AtlasOptions::pixelsInCache `rgba` may be empty while the pixels wait in the cache file.
struct AtlasPage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    bool inCache = false;      // the pixels are at cacheOffset of the cache file
    uint64_t cacheOffset = 0;
};

namespace Sprites {

// (Re)builds the atlas from the folders. Pictures already built are replaced.
AtlasStats Build(const AtlasOptions& options = {});
// Atlas pixels per SVG pixel for a screen of this height (content is drawn for 720 lines).
float DensityForScreen(int screenHeightPixels);

int Find(const std::string& name); // -1 when missing
// Find() that logs once per missing name (for components drawing by name).
int FindOrWarn(const std::string& name, const char* who);
const PictureInfo* Get(int id); // nullptr for a bad id
int Count();
const std::vector<PictureInfo>& All();
// Solid white: the picture used for untextured shapes. Always present, not listed by All().
int White();
const std::vector<AtlasPage>& Pages();
// Frees the pages' pixels (the GPU keeps its copy); the pictures stay. PagePixels() brings them
// back (from the cache file, else by building again) for a renderer that must upload again.
void ReleasePixels();
void ReleasePagePixels(int page); // one page's, once it is uploaded
// Copies the page's pixels (rows of width * 4 bytes) to `out`, rows `pitch` bytes apart, from
// memory or straight from the cache file; false (after a log line) when there are none.
bool ReadPagePixels(int page, uint8_t* out, int pitch);
// Until the cache file being written in the background (by Build) is on disk.
void WaitForCache();
bool PixelsReleased();
bool RestorePixels();
// Changes whenever the atlas is rebuilt (renderers re-upload their textures).
int Version();
const AtlasStats& LastStats();
// Forgets every picture (tests).
void Clear();

// Size parsed from an SVG root (width/height, else viewBox). False when it is not an SVG.
bool ParseSvgSize(const std::string& svgText, Vec2& size);

} // namespace Sprites
} // namespace vm
