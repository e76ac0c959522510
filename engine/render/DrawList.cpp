/*
 * Gathers one frame's quads and triangles into shared vertex and index arrays, with an item per
 * submission that names its slice of both. Each add path opens an item with Begin, appends
 * geometry, then closes it with Commit, which fills in the counts or takes the item back. Taking
 * back cuts the tails of the arrays, so one item at most may be open at a time. The viewport must
 * be set before adding, since culling happens at Commit. Sort moves the items alone; the slices
 * stay where they were written.
 */
#include "engine/render/DrawList.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Sprites.h"
#include "engine/render/Text.h"

namespace vm {

// Rectangles that do not meet give zero width or height, not a negative one: x spans 0..10 and
// 20..30 give x = 20, w = 0. Commit relies on this to drop items with an empty clip.
Rect Rect::Intersect(const Rect& o) const {
    float x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    float x1 = std::min(x + w, o.x + o.w), y1 = std::min(y + h, o.y + o.h);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

Color32 Color32::From(Color c) {
    // Rounds to the nearest step instead of truncating, so 0.5 becomes 128 (from 127.5).
    auto b = [](float v) { return static_cast<uint8_t>(std::lround(Clamp01(v) * 255.0f)); };
    return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

// The viewport and glyph source survive, so they need not be set again for the next frame.
void DrawList::Clear() {
    items_.clear();
    vertices_.clear();
    indices_.clear();
    culled_ = 0;
    seq_ = 0;
}

void DrawList::SetViewport(int width, int height) {
    width_ = width;
    height_ = height;
}

// The reference points into items_, so it is good only until the next Begin or a Commit that drops
// the item.
DrawItem& DrawList::Begin(int texture, int picture, const DrawKey& key) {
    DrawItem& it = items_.emplace_back();
    it.layer = kind_ == Kind::World ? key.layer : 0;
    it.order = key.order;
    it.seq = seq_++;
    if (kind_ == Kind::World) {
        // World key: 16 bits of layer, 16 of order, 32 of sequence. The bias makes negative orders
        // sort first as unsigned numbers: layer 2, order -1 gives 2 and 32767 in the top fields.
        // Clamping keeps an out-of-range value from spilling into its neighbour.
        uint64_t layer = static_cast<uint64_t>(std::clamp(key.layer, 0, 0xFFFF));
        uint64_t order = static_cast<uint64_t>(std::clamp(key.order, -32768, 32767) + 32768);
        it.key = (layer << 48) | (order << 32) | it.seq;
    } else {
        // Widened to 64 bits before the bias, as adding it in int would overflow. The lowest int
        // maps to 0, and order 0 to 2147483648.
        uint64_t order = static_cast<uint64_t>(static_cast<int64_t>(key.order) + 2147483648LL);
        it.key = (order << 32) | it.seq;
    }
    it.texture = texture;
    it.picture = picture;
    it.blend = key.blend;
    if (key.clip) {
        it.clipped = true;
        it.clip = *key.clip;
    }
    it.source = key.source;
    it.firstVertex = static_cast<uint32_t>(vertices_.size());
    it.firstIndex = static_cast<uint32_t>(indices_.size());
    return it;
}

// The item must be the last one begun, because dropping it pops the back of items_ and cuts both
// arrays to where it started. After false the reference is dead.
bool DrawList::Commit(DrawItem& it) {
    it.vertexCount = static_cast<uint32_t>(vertices_.size()) - it.firstVertex;
    it.indexCount = static_cast<uint32_t>(indices_.size()) - it.firstIndex;
    bool drop = it.vertexCount == 0 || it.indexCount == 0;
    // Without a viewport nothing is culled. Empty items are dropped either way but do not count as
    // culled.
    if (!drop && width_ > 0 && height_ > 0) {
        float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
        for (uint32_t i = it.firstVertex; i < it.firstVertex + it.vertexCount; ++i) {
            const Vec2& p = vertices_[i].pos;
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
        Rect view{0, 0, static_cast<float>(width_), static_cast<float>(height_)};
        if (it.clipped) view = view.Intersect(it.clip);
        // The test uses the bounding box, so a rotated shape may be kept though no pixel of it
        // shows. A box that just touches the edge is kept too.
        drop = x1 < view.x || y1 < view.y || x0 > view.x + view.w || y0 > view.y + view.h || view.w <= 0 ||
               view.h <= 0;
        if (drop) ++culled_;
    }
    if (drop) {
        vertices_.resize(it.firstVertex);
        indices_.resize(it.firstIndex);
        items_.pop_back();
        return false;
    }
    return true;
}

namespace {
Vec2 AtlasUv(const PictureInfo& p, float s, float t) {
    // t runs up from the picture's bottom while v runs down, so t = 0 gives v1 and t = 1 gives v0.
    return {p.u0 + (p.u1 - p.u0) * s, p.v1 - (p.v1 - p.v0) * t};
}
} // namespace

// True means the picture exists; an item culled by Commit still returns true.
bool DrawList::AddSprite(int picture, const Affine2& m, Color color, bool flipX, bool flipY, const DrawKey& key) {
    const PictureInfo* p = Sprites::Get(picture);
    if (!p) return false;
    // The pivot is a fraction of the size and becomes the local origin: width 4 with pivot 0.25
    // spans -1..3, and flipped 1..-3.
    float x0 = -p->pivot.x * p->worldSize.x, x1 = (1 - p->pivot.x) * p->worldSize.x;
    float y0 = -p->pivot.y * p->worldSize.y, y1 = (1 - p->pivot.y) * p->worldSize.y;
    // A flip mirrors the corners about the pivot; the texture coordinates stay with them.
    if (flipX) x0 = -x0, x1 = -x1;
    if (flipY) y0 = -y0, y1 = -y1;
    DrawItem& it = Begin(p->page, picture, key);
    Color32 c = Color32::From(color);
    uint32_t base = static_cast<uint32_t>(vertices_.size());
    vertices_.push_back({m.Apply({x0, y0}), c, AtlasUv(*p, 0, 0)});
    vertices_.push_back({m.Apply({x1, y0}), c, AtlasUv(*p, 1, 0)});
    vertices_.push_back({m.Apply({x1, y1}), c, AtlasUv(*p, 1, 1)});
    vertices_.push_back({m.Apply({x0, y1}), c, AtlasUv(*p, 0, 1)});
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices_.push_back(base + i);
    Commit(it);
    return true;
}

bool DrawList::AddRect(int picture, Rect r, Color color, const DrawKey& key, Rect uv) {
    const PictureInfo* p = Sprites::Get(picture);
    if (!p) return false;
    DrawItem& it = Begin(p->page, picture, key);
    Color32 c = Color32::From(color);
    uint32_t base = static_cast<uint32_t>(vertices_.size());
    vertices_.push_back({{r.x, r.y}, c, AtlasUv(*p, uv.x, uv.y)});
    vertices_.push_back({{r.x + r.w, r.y}, c, AtlasUv(*p, uv.x + uv.w, uv.y)});
    vertices_.push_back({{r.x + r.w, r.y + r.h}, c, AtlasUv(*p, uv.x + uv.w, uv.y + uv.h)});
    vertices_.push_back({{r.x, r.y + r.h}, c, AtlasUv(*p, uv.x, uv.y + uv.h)});
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices_.push_back(base + i);
    Commit(it);
    return true;
}

// Incoming indices count from the mesh's own first vertex and are shifted by base into the shared
// array.
bool DrawList::AddMesh(int picture, const Vertex* v, size_t n, const uint32_t* idx, size_t m, const DrawKey& key) {
    const PictureInfo* p = Sprites::Get(picture);
    if (!p || n == 0 || m == 0) return false;
    DrawItem& it = Begin(p->page, -1, key);
    uint32_t base = static_cast<uint32_t>(vertices_.size());
    for (size_t i = 0; i < n; ++i) vertices_.push_back({v[i].pos, v[i].color, AtlasUv(*p, v[i].uv.x, v[i].uv.y)});
    for (size_t i = 0; i < m; ++i) {
        if (idx[i] >= n) { // a bad index would read past the mesh
            // Commit has not run yet, so the half-built item is undone by hand here.
            vertices_.resize(base);
            indices_.resize(it.firstIndex);
            items_.pop_back();
            return false;
        }
        indices_.push_back(base + idx[i]);
    }
    Commit(it);
    return true;
}

void DrawList::AddText(const TextLayout& layout, const Affine2& m, Color tint, const DrawKey& key,
                       const TextOutline* outline) {
    if (!glyphs_ || layout.glyphs.empty()) return;
    // A 1:1 placement (the usual case) snaps the block to whole pixels; glyph bitmaps are whole
    // pixels too, so every texel lands on one pixel.
    bool plain = std::fabs(m.b) < 1e-4f && std::fabs(m.c) < 1e-4f && std::fabs(m.a - 1) < 1e-3f &&
                 std::fabs(m.d + 1) < 1e-3f;
    // A plain placement has d near -1, not 1, because layout y runs down and pixel y runs up.
    Affine2 t = m;
    if (plain) {
        t.tx = std::round(t.tx);
        t.ty = std::round(t.ty);
    }
    // An outline without passes is treated as none from here on.
    if (outline && outline->count <= 0) outline = nullptr;
    // A text drawn before is one quad of its picture: drawing glyphs one by one (five times with
    // an outline) was the dearest part of a software frame.
    TextPicture pic;
    if (glyphs_->Picture(layout, tint, outline, pic)) {
        DrawItem& it = Begin(pic.texture, -1, key);
        Color32 c = Color32::From(pic.tint);
        float x0 = pic.x, y0 = pic.y, x1 = pic.x + pic.w, y1 = pic.y + pic.h;
        uint32_t base = static_cast<uint32_t>(vertices_.size());
        // The picture fills its own texture, so the coordinates run over the whole 0..1 range with
        // v = 0 at the top.
        vertices_.push_back({t.Apply({x0, y0}), c, {0, 0}});
        vertices_.push_back({t.Apply({x1, y0}), c, {1, 0}});
        vertices_.push_back({t.Apply({x1, y1}), c, {1, 1}});
        vertices_.push_back({t.Apply({x0, y1}), c, {0, 1}});
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices_.push_back(base + i);
        Commit(it);
        return;
    }
    // The outline goes first: with equal layer and order, its lower sequence numbers put it under
    // the text. Passes stop at 4, the size of the offsets array.
    if (outline)
        for (int k = 0; k < std::min(outline->count, 4); ++k) {
            Vec2 o = outline->offsets[k];
            AddGlyphs(layout, t * Affine2{1, 0, 0, 1, std::round(o.x), std::round(o.y)}, tint, &outline->color, key);
        }
    AddGlyphs(layout, t, tint, nullptr, key);
}

void DrawList::AddGlyphs(const TextLayout& layout, const Affine2& t, Color tint, const Color* only,
                         const DrawKey& key) {
    DrawItem* it = nullptr;
    for (const TextGlyph& g : layout.glyphs) {
        GlyphQuad q;
        if (!glyphs_->Glyph(g.codepoint, g.pixelSize, g.bold, q) || q.w <= 0 || q.h <= 0) continue;
        // Each run of glyphs on one texture becomes an item, so pages A A B A make three. The old
        // item must be committed before Begin, which may move items_ and leave the pointer
        // dangling.
        if (!it || it->texture != q.texture) {
            if (it) Commit(*it);
            it = &Begin(q.texture, -1, key);
        }
        float x0 = std::round(g.x) + q.offsetX, y0 = std::round(g.baseline) + q.offsetY;
        float x1 = x0 + q.w, y1 = y0 + q.h;
        // An outline colour replaces both the glyph's own colour and the tint.
        Color32 c = Color32::From(only ? *only : g.color * tint);
        uint32_t base = static_cast<uint32_t>(vertices_.size());
        vertices_.push_back({t.Apply({x0, y0}), c, {q.u0, q.v0}});
        vertices_.push_back({t.Apply({x1, y0}), c, {q.u1, q.v0}});
        vertices_.push_back({t.Apply({x1, y1}), c, {q.u1, q.v1}});
        vertices_.push_back({t.Apply({x0, y1}), c, {q.u0, q.v1}});
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices_.push_back(base + i);
    }
    if (it) Commit(*it);
}

void DrawList::Sort() {
    // std::sort is not stable, but the sequence in the low bits makes keys differ, so ties keep
    // submission order.
    std::sort(items_.begin(), items_.end(), [](const DrawItem& a, const DrawItem& b) { return a.key < b.key; });
}

} // namespace vm
