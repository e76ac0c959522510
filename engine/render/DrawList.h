#pragma once
// What is drawn in one frame, before it is sorted and sent to the GPU. Positions are pixels with
// the origin at the bottom left (y up), like screen points and the pointer.
//
// The world list sorts by sorting layer rank, then order (-32768..32767), then submission; the
// screen list (UI) by order (any int), then submission. Consecutive items that share a texture,
// blend mode and clip rectangle are drawn by one geometry call.
#include <cstdint>
#include <vector>

#include "engine/core/Handle.h"
#include "engine/core/Math.h"

namespace vm {

struct TextLayout;

// Pixels, origin bottom left, y up.
struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float w_, float h_) : x(x_), y(y_), w(w_), h(h_) {}
    bool Contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x < x + w && p.y < y + h; }
    Rect Intersect(const Rect& o) const;
    constexpr bool operator==(const Rect&) const = default;
};

struct Color32 {
    uint8_t r = 255, g = 255, b = 255, a = 255;
    static Color32 From(Color c);
};

// Laid out like SDL's vertex, so a batch is a copy.
struct Vertex {
    Vec2 pos;
    Color32 color;
    Vec2 uv;
};

enum class BlendMode : uint8_t { Alpha, Additive };

struct DrawKey {
    int layer = 0; // sorting layer rank (world list); ignored by the screen list
    int order = 0;
    BlendMode blend = BlendMode::Alpha;
    const Rect* clip = nullptr; // screen list: copied
    ObjRef source;              // who drew it (tests, debugging)
};

// Atlas pages are textures 0..; glyph pages start here, pictures of whole texts after them.
constexpr int kGlyphTextureBase = 1 << 16;
constexpr int kTextTextureBase = kGlyphTextureBase + (1 << 12);

struct DrawItem {
    uint64_t key = 0;
    int layer = 0, order = 0;
    uint32_t seq = 0;
    int texture = 0;
    int picture = -1; // the picture of a sprite or rect; -1 for meshes and text
    BlendMode blend = BlendMode::Alpha;
    bool clipped = false;
    Rect clip;
    uint32_t firstVertex = 0, vertexCount = 0, firstIndex = 0, indexCount = 0;
    ObjRef source;
};

// Glyph bitmaps for text items (the renderer's glyph cache).
struct GlyphQuad {
    int texture = 0;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    float w = 0, h = 0;             // bitmap pixels; 0 for blank glyphs
    float offsetX = 0, offsetY = 0; // bitmap top left from the pen (x right) and baseline (y down)
};
// Passes under a text: its glyphs moved by each offset (layout pixels, y down) in one colour.
struct TextOutline {
    Color color;
    Vec2 offsets[4];
    int count = 0;
};
// A whole text (with its outline) drawn once into a picture of its own.
struct TextPicture {
    int texture = 0;
    float x = 0, y = 0, w = 0, h = 0; // the picture's top left in layout pixels, and its size
    Color tint = Color::White();      // multiplies the picture's pixels
};
class GlyphSource {
public:
    virtual ~GlyphSource() = default;
    virtual bool Glyph(char32_t cp, int pixelSize, bool bold, GlyphQuad& out) = 0;
    // The text as one picture, its colours times `tint`; false draws it glyph by glyph.
    virtual bool Picture(const TextLayout&, Color /*tint*/, const TextOutline*, TextPicture&) { return false; }
};

class DrawList {
public:
    enum class Kind { World, Screen };
    explicit DrawList(Kind kind = Kind::World) : kind_(kind) {}

    void Clear();
    void SetViewport(int width, int height); // items entirely outside are dropped
    void SetGlyphSource(GlyphSource* g) { glyphs_ = g; }
    Kind kind() const { return kind_; }

    // A picture's rectangle (its world size and pivot) mapped through `toPixels`. flipX/flipY
    // mirror it about the pivot. False when the picture id is bad.
    bool AddSprite(int picture, const Affine2& toPixels, Color color, bool flipX, bool flipY, const DrawKey& key);
    // An axis-aligned rectangle; `uv` is the part of the picture shown (0..1 from its bottom left).
    bool AddRect(int picture, Rect pixels, Color color, const DrawKey& key, Rect uv = {0, 0, 1, 1});
    // Triangles. Vertex uv is in the picture's 0..1 space (from its bottom left).
    bool AddMesh(int picture, const Vertex* vertices, size_t vertexCount, const uint32_t* indices,
                 size_t indexCount, const DrawKey& key);
    // Laid-out text. `toPixels` maps layout pixels (y down from the block's top left) to pixels;
    // when it is a plain 1:1 placement, glyphs land on whole pixels. Colour multiplies the text's.
    // The outline's passes are drawn under the text, in its colour (not times the tint).
    void AddText(const TextLayout& layout, const Affine2& toPixels, Color tint, const DrawKey& key,
                 const TextOutline* outline = nullptr);

    void Sort(); // by key; stable for equal layer and order
    const std::vector<DrawItem>& items() const { return items_; }
    const std::vector<Vertex>& vertices() const { return vertices_; }
    const std::vector<uint32_t>& indices() const { return indices_; }
    size_t culled() const { return culled_; }

private:
    DrawItem& Begin(int texture, int picture, const DrawKey& key);
    bool Commit(DrawItem& item); // culls; false when dropped
    void AddGlyphs(const TextLayout& layout, const Affine2& t, Color tint, const Color* only, const DrawKey& key);

    Kind kind_;
    std::vector<DrawItem> items_;
    std::vector<Vertex> vertices_;
    std::vector<uint32_t> indices_;
    int width_ = 0, height_ = 0;
    size_t culled_ = 0;
    uint32_t seq_ = 0;
    GlyphSource* glyphs_ = nullptr;
};

} // namespace vm
