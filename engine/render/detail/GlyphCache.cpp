/*
 * Renders glyphs into shared texture pages and can combine a whole layout with its outline into
 * one texture of its own, a picture. Glyph crops a rendered character, lets Place find room for it
 * and keeps its coverage bytes; Picture stamps those bytes into a buffer and uploads the result
 * under a key made of everything visible. Both results are reused until they go unused. BeginFrame
 * advances the frame counter, and whatever carries the current number is not recycled. Callers
 * receive texture ids, which Texture turns back into SDL textures.
 */
#include "engine/render/detail/GlyphCache.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/render/Text.h"
#include "engine/render/detail/Fonts.h"

namespace vm::detail {
namespace {
// Once this many pages exist, Place empties an old one instead of adding another.
constexpr int kMaxPages = 6;
// One free texel to the right of and below each glyph keeps linear filtering from picking up its
// neighbour.
constexpr int kGap = 1;
// Boldness is bit 0, the size bits 1 to 19, the character the rest: A (65) at 24 pixels bold is 65
// shifted left by 20, plus 48, plus 1.
uint64_t KeyOf(char32_t cp, int px, bool bold) {
    return (static_cast<uint64_t>(cp) << 20) | (static_cast<uint64_t>(px & 0x7ffff) << 1) | (bold ? 1 : 0);
}
} // namespace

GlyphCache::GlyphCache(SDL_Renderer* r) : renderer_(r) {
    SDL_RendererInfo info;
    // A reported maximum of 0 means the limit is unknown, and then the default size stays.
    if (SDL_GetRendererInfo(r, &info) == 0 && info.max_texture_width > 0)
        pageSize_ = std::min(pageSize_, std::min(info.max_texture_width, info.max_texture_height));
    if (SDL_GetRendererInfo(r, &info) == 0 && info.max_texture_width > 0)
        maxTexture_ = std::min(info.max_texture_width, info.max_texture_height);
    // The software renderer blits upright quads itself and reads the pixels through a lock.
    if (SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE)) access_ = SDL_TEXTUREACCESS_STREAMING;
}

// Must run while the SDL renderer is still alive, because destroying a renderer also destroys its
// textures.
GlyphCache::~GlyphCache() { Reset(); }

// Drops every texture together with the tables that point to them. Ids handed out before no longer
// refer to the same textures.
void GlyphCache::Reset() {
    for (auto& p : pages_)
        if (p.texture) SDL_DestroyTexture(p.texture);
    pages_.clear();
    entries_.clear();
    for (auto& [k, p] : pictures_)
        if (p.texture) SDL_DestroyTexture(p.texture);
    pictures_.clear();
    slots_.clear();
    freeSlots_.clear();
    picturePixels_ = 0;
}

// Has to run once per frame before any drawing. If the counter stood still, everything would look
// used in the current frame and neither Place nor MakeRoom could reclaim anything.
void GlyphCache::BeginFrame() {
    ++frame_;
    for (auto it = pictures_.begin(); it != pictures_.end();) {
        if (frame_ - it->second.lastUsed > kPictureKeepFrames) {
            FreePicture(it->second);
            it = pictures_.erase(it);
        } else {
            ++it;
        }
    }
}

// Releases the texture, slot and pixel count but leaves the map entry, which the caller must
// erase. The slot is emptied rather than removed, so the ids of other pictures do not shift.
void GlyphCache::FreePicture(Picture_& p) {
    if (p.texture) SDL_DestroyTexture(p.texture);
    p.texture = nullptr;
    slots_[p.slot] = nullptr;
    freeSlots_.push_back(p.slot);
    picturePixels_ -= static_cast<long>(p.w) * p.h;
}

// Frees the pictures used least recently (never one of this frame) until `pixels` more fit.
bool GlyphCache::MakeRoom(long pixels) {
    // Both the number of pictures and their total pixels are limited. If all that remain belong to
    // this frame, the request fails rather than pulling a texture from under a pending draw.
    while (static_cast<int>(pictures_.size()) >= kMaxPictures || picturePixels_ + pixels > kPicturePixelBudget) {
        auto oldest = pictures_.end();
        for (auto it = pictures_.begin(); it != pictures_.end(); ++it)
            if (it->second.lastUsed < frame_ && (oldest == pictures_.end() || it->second.lastUsed < oldest->second.lastUsed))
                oldest = it;
        if (oldest == pictures_.end()) return false;
        FreePicture(oldest->second);
        pictures_.erase(oldest);
    }
    return true;
}

// Returns the texture id, the place and a colour factor to draw with. False means there is no
// picture, for instance because the text is empty, invisible or too large.
bool GlyphCache::Picture(const TextLayout& layout, Color tint, const TextOutline* outline, TextPicture& out) {
    if (layout.glyphs.empty()) return false;
    // Colours are kept relative to the strongest alpha, and to the text's one colour when it has
    // one (and the outline is black): fading, blinking and tinted texts find the same picture.
    float alpha = outline ? outline->color.a : 0;
    const Color first = layout.glyphs[0].color * tint;
    bool oneColour = true;
    for (const TextGlyph& g : layout.glyphs) {
        Color c = g.color * tint;
        alpha = std::max(alpha, c.a);
        if (std::fabs(c.r - first.r) > 1e-3f || std::fabs(c.g - first.g) > 1e-3f || std::fabs(c.b - first.b) > 1e-3f)
            oneColour = false;
    }
    // Below half a step of an 8-bit alpha nothing would show. This also keeps the divisions by
    // alpha further down away from zero.
    if (alpha <= 0.5f / 255) return false;
    // The factor multiplies the outline as well, and only black comes through that unchanged.
    const bool factorColour = oneColour && (!outline || outline->color.r + outline->color.g + outline->color.b < 1e-3f);
    // A red text with a black outline is stored as white on black and drawn with a red factor.
    // Fading both from alpha 0.4 to 0.2 leaves the stored alphas at 1 and changes only the factor,
    // so the key stays the same.
    const Color factor = factorColour ? Color{first.r, first.g, first.b, alpha} : Color{1, 1, 1, alpha};
    auto relative = [&](Color c, bool fill) {
        return Color32::From(fill && factorColour ? Color{1, 1, 1, c.a / alpha} : Color{c.r, c.g, c.b, c.a / alpha});
    };

    // The key is everything that changes the pixels: glyphs, their places and colours, the outline.
    std::string key;
    key.reserve(layout.glyphs.size() * 17 + 48);
    auto put = [&](const auto& v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); };
    for (const TextGlyph& g : layout.glyphs) {
        put(static_cast<uint32_t>(g.codepoint));
        // Size and weight share one number: 24 bold is 49, 24 regular 48.
        put(static_cast<int32_t>(g.pixelSize * 2 + (g.bold ? 1 : 0)));
        // Positions are rounded just as they are when stamping, so 11.8 and 12.3 both count as 12
        // and find the same picture.
        put(static_cast<int32_t>(std::lround(g.x)));
        put(static_cast<int32_t>(std::lround(g.baseline)));
        put(relative(g.color * tint, true));
    }
    int offsets[5][2] = {{0, 0}};
    int passes = 0;
    if (outline) {
        // The marker and colour go in even when there are no passes, so outlined and plain texts
        // keep different keys.
        key += 'o';
        put(relative(outline->color, false));
        passes = std::clamp(outline->count, 0, 4);
        for (int k = 0; k < passes; ++k) {
            offsets[k][0] = static_cast<int>(std::lround(outline->offsets[k].x));
            offsets[k][1] = static_cast<int>(std::lround(outline->offsets[k].y));
            put(offsets[k][0]);
            put(offsets[k][1]);
        }
    }
    // A hit does not touch the glyph pages: the picture has its own pixels, so its glyphs may be
    // recycled while it lives on.
    if (auto it = pictures_.find(key); it != pictures_.end()) {
        Picture_& p = it->second;
        p.lastUsed = frame_;
        out = {kTextTextureBase + p.slot, static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.w),
               static_cast<float>(p.h), factor};
        return true;
    }

    // New: stamp the outline passes, then the glyphs, into one picture.
    struct Stamp {
        const Entry* e;
        int x, y;
        Color32 c;
    };
    std::vector<Stamp> stamps;
    stamps.reserve(layout.glyphs.size());
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    for (const TextGlyph& g : layout.glyphs) {
        GlyphQuad q;
        if (!Glyph(g.codepoint, g.pixelSize, g.bold, q) || q.w <= 0 || q.h <= 0) continue;
        auto it = entries_.find(KeyOf(g.codepoint, g.pixelSize, g.bold));
        if (it == entries_.end() || it->second.coverage.size() != static_cast<size_t>(q.w * q.h)) return false;
        int gx = static_cast<int>(std::lround(g.x) + q.offsetX), gy = static_cast<int>(std::lround(g.baseline) + q.offsetY);
        stamps.push_back({&it->second, gx, gy, relative(g.color * tint, true)});
        // The extra last round has offset 0 and stands for the fill, so the bounds cover ring and
        // letters. A glyph at 10, 8 wide, with offsets of 2 either way spans 8 to 20.
        for (int k = 0; k <= passes; ++k) {
            int ox = k < passes ? offsets[k][0] : 0, oy = k < passes ? offsets[k][1] : 0;
            x0 = std::min(x0, gx + ox);
            y0 = std::min(y0, gy + oy);
            x1 = std::max(x1, gx + ox + static_cast<int>(q.w));
            y1 = std::max(y1, gy + oy + static_cast<int>(q.h));
        }
    }
    if (stamps.empty()) return false;
    // A clear texel around it, so filtering at the edges fades out.
    x0 -= 1;
    y0 -= 1;
    // x1 and y1 lie one past the last pixel, so adding 1 provides the clear column and row on the
    // far side: 8 to 20 becomes 7 through 20, 14 wide.
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    const long pixels = static_cast<long>(w) * h;
    // No single picture may take more than a quarter of the budget. MakeRoom comes last so that
    // nothing is thrown out for a picture that is refused for its size.
    if (w > maxTexture_ || h > maxTexture_ || pixels > kPicturePixelBudget / 4 || !MakeRoom(pixels)) return false;

    std::vector<float> buf(static_cast<size_t>(pixels) * 4, 0.0f); // premultiplied
    auto stamp = [&](const Stamp& s, int dx, int dy, Color32 c) {
        const int gw = static_cast<int>(s.e->quad.w), gh = static_cast<int>(s.e->quad.h);
        // Alpha is divided by 255 twice, once for itself and once for the coverage byte it is
        // multiplied with in the loop.
        const float r = c.r / 255.0f, g = c.g / 255.0f, b = c.b / 255.0f, a = c.a / 255.0f / 255.0f;
        for (int yy = 0; yy < gh; ++yy) {
            // Subtracting x0 and y0 turns layout positions into buffer positions; they cannot be
            // negative, since the bounds took in each pass.
            float* row = &buf[(static_cast<size_t>(s.y + dy - y0 + yy) * w + static_cast<size_t>(s.x + dx - x0)) * 4];
            const uint8_t* cov = &s.e->coverage[static_cast<size_t>(yy) * gw];
            for (int xx = 0; xx < gw; ++xx) {
                const float sa = a * cov[xx];
                if (sa <= 0) continue;
                float* p = row + xx * 4;
                // The share of what lies beneath that still shows. Half-covered white over opaque
                // black gives colour 0.5 and alpha 0.5 + 0.5 = 1.
                const float k = 1 - sa;
                p[0] = r * sa + p[0] * k;
                p[1] = g * sa + p[1] * k;
                p[2] = b * sa + p[2] * k;
                p[3] = sa + p[3] * k;
            }
        }
    };
    if (outline) {
        const Color32 ring = relative(outline->color, false);
        // Every ring pass goes down before any fill, otherwise the ring of one letter would cover
        // part of the letter before it.
        for (int k = 0; k < passes; ++k)
            for (const Stamp& s : stamps) stamp(s, offsets[k][0], offsets[k][1], ring);
    }
    for (const Stamp& s : stamps) stamp(s, 0, 0, s.c);
    std::vector<uint32_t> argb(static_cast<size_t>(pixels), 0x00FFFFFFu);
    for (size_t i = 0; i < argb.size(); ++i) {
        const float* p = &buf[i * 4];
        // Pixels that would round to zero alpha keep the clear white, which also avoids dividing
        // by zero.
        if (p[3] < 0.5f / 255) continue;
        auto byte = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
        // Dividing by alpha goes back to straight colour, as the blend mode expects: 0.25 at alpha
        // 0.5 is colour 0.5, stored as 128.
        argb[i] = byte(p[3]) << 24 | byte(p[0] / p[3]) << 16 | byte(p[1] / p[3]) << 8 | byte(p[2] / p[3]);
    }
    SDL_Texture* tex = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, access_, w, h);
    if (!tex) {
        Log::Error("text: cannot make a text texture %dx%d: %s", w, h, SDL_GetError());
        return false;
    }
    SDL_UpdateTexture(tex, nullptr, argb.data(), w * 4);
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
    int slot;
    // The slot number is part of the texture id, so freed slots are filled first and the list does
    // not grow with every new picture.
    if (!freeSlots_.empty()) {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
        slots_[slot] = tex;
    } else {
        slot = static_cast<int>(slots_.size());
        slots_.push_back(tex);
    }
    pictures_.emplace(std::move(key), Picture_{tex, slot, w, h, x0, y0, frame_});
    picturePixels_ += pixels;
    ++picturesMade_;
    out = {kTextTextureBase + slot, static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(w),
           static_cast<float>(h), factor};
    return true;
}

// Text ids are tested first, so the ids of glyph pages must stay below kTextTextureBase. A freed
// slot or an unknown page gives nullptr.
SDL_Texture* GlyphCache::Texture(int id) const {
    if (id >= kTextTextureBase) {
        int slot = id - kTextTextureBase;
        return slot < static_cast<int>(slots_.size()) ? slots_[slot] : nullptr;
    }
    int i = id - kGlyphTextureBase;
    return i >= 0 && i < static_cast<int>(pages_.size()) ? pages_[i].texture : nullptr;
}

// Returns the index of the new page, or -1 when the texture cannot be made.
int GlyphCache::NewPage() {
    Page p;
    p.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, access_, pageSize_, pageSize_);
    if (!p.texture) {
        Log::Error("text: cannot make a glyph texture: %s", SDL_GetError());
        return -1;
    }
    // White with zero alpha, so filtering at glyph edges keeps the glyph's colour.
    std::vector<uint32_t> clear(static_cast<size_t>(pageSize_) * pageSize_, 0x00FFFFFFu);
    SDL_UpdateTexture(p.texture, nullptr, clear.data(), pageSize_ * 4);
    SDL_SetTextureBlendMode(p.texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(p.texture, SDL_ScaleModeLinear);
    pages_.push_back(std::move(p));
    return static_cast<int>(pages_.size()) - 1;
}

// Fills a page with shelves, rows of fixed height that grow to the right. Single places are not
// given back; room returns only when Place empties the whole page.
bool GlyphCache::PlaceIn(Page& p, int w, int h, int& x, int& y) {
    // A shelf may be somewhat taller than the glyph but not much, so small glyphs do not waste
    // tall rows: height 20 fits shelves from 20 to 32.
    for (auto& s : p.shelves)
        if (h <= s.h && s.h <= h + h / 2 + 2 && s.x + w <= pageSize_) {
            x = s.x;
            y = s.y;
            s.x += w;
            return true;
        }
    // p.used is the top of the free area below the last shelf.
    if (p.used + h > pageSize_ || w > pageSize_) return false;
    p.shelves.push_back({p.used, h, w});
    x = 0;
    y = p.used;
    p.used += h;
    return true;
}

// Tries the existing pages, then a new one, then recycling. False means that no room can be had at
// present.
bool GlyphCache::Place(int w, int h, int& page, int& x, int& y) {
    for (size_t i = 0; i < pages_.size(); ++i)
        if (PlaceIn(pages_[i], w, h, x, y)) {
            page = static_cast<int>(i);
            return true;
        }
    if (static_cast<int>(pages_.size()) < kMaxPages) {
        int n = NewPage();
        if (n >= 0 && PlaceIn(pages_[n], w, h, x, y)) {
            page = n;
            return true;
        }
        return false;
    }
    // Recycle the page used least recently, unless this frame still needs it.
    int oldest = -1;
    for (size_t i = 0; i < pages_.size(); ++i)
        if (pages_[i].lastUsed < frame_ && (oldest < 0 || pages_[i].lastUsed < pages_[oldest].lastUsed))
            oldest = static_cast<int>(i);
    if (oldest < 0) return false;
    Page& p = pages_[oldest];
    // The old glyphs' places are about to be overwritten, so their entries must go; they are
    // rendered again when next asked for.
    for (uint64_t k : p.keys) entries_.erase(k);
    p.keys.clear();
    p.shelves.clear();
    p.used = 0;
    if (!PlaceIn(p, w, h, x, y)) return false;
    page = oldest;
    return true;
}

// Returns the quad of a glyph, rendering it on first use. Fails without storing anything when
// there is no font or no room, so a later frame can try again.
bool GlyphCache::Glyph(char32_t cp, int px, bool bold, GlyphQuad& out) {
    uint64_t key = KeyOf(cp, px, bold);
    if (auto it = entries_.find(key); it != entries_.end()) {
        // Renewing the page's frame number protects it from recycling; blank glyphs have page -1
        // and nothing to protect.
        if (it->second.page >= 0) pages_[it->second.page].lastUsed = frame_;
        out = it->second.quad;
        return true;
    }
    TTF_Font* font = FontFor(px, bold);
    if (!font) return false;
    // Page -1 and an empty quad stand for a glyph without visible pixels, such as a space. It is
    // stored too, so it is not rendered each time.
    Entry e{-1, {}, {}};
    // Rendered in white so that one copy serves all colours; the shape is in the alpha.
    SDL_Surface* s = TTF_RenderGlyph32_Blended(font, cp, SDL_Color{255, 255, 255, 255});
    if (s && s->format->format != SDL_PIXELFORMAT_ARGB8888) {
        SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(s);
        s = c;
    }
    if (s && SDL_LockSurface(s) == 0) {
        // Crop to the visible pixels.
        int bx0 = s->w, by0 = s->h, bx1 = -1, by1 = -1;
        for (int y = 0; y < s->h; ++y) {
            const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
            for (int x = 0; x < s->w; ++x)
                if (row[x] >> 24) {
                    bx0 = std::min(bx0, x);
                    bx1 = std::max(bx1, x);
                    by0 = std::min(by0, y);
                    by1 = std::max(by1, y);
                }
        }
        // bx1 is still -1 when no pixel had any alpha, and then no page space is taken.
        if (bx1 >= 0) {
            int w = bx1 - bx0 + 1, h = by1 - by0 + 1;
            int page = -1, x = 0, y = 0;
            if (Place(w + kGap, h + kGap, page, x, y)) {
                SDL_Rect dst{x, y, w, h};
                // Points at the first visible pixel. The upload still steps by the full surface
                // pitch, which skips the cropped columns.
                const uint8_t* src = static_cast<const uint8_t*>(s->pixels) + by0 * s->pitch + bx0 * 4;
                SDL_UpdateTexture(pages_[page].texture, &dst, src, s->pitch);
                // A copy of the alpha bytes stays in memory, because Picture needs them and does
                // not read textures back.
                e.coverage.resize(static_cast<size_t>(w) * h);
                for (int yy = 0; yy < h; ++yy) {
                    const uint32_t* row = reinterpret_cast<const uint32_t*>(src + yy * s->pitch);
                    for (int xx = 0; xx < w; ++xx) e.coverage[static_cast<size_t>(yy) * w + xx] = row[xx] >> 24;
                }
                int minx = 0, adv = 0;
                GlyphAdvance(cp, px, bold, adv, minx);
                FontMetrics m;
                Metrics(px, bold, m);
                float inv = 1.0f / static_cast<float>(pageSize_);
                e.page = page;
                e.quad.texture = kGlyphTextureBase + page;
                e.quad.u0 = x * inv;
                e.quad.v0 = y * inv;
                e.quad.u1 = (x + w) * inv;
                e.quad.v1 = (y + h) * inv;
                e.quad.w = static_cast<float>(w);
                e.quad.h = static_cast<float>(h);
                // The rendered surface starts at the pen, or at the glyph's left edge when that is
                // left of the pen; its top is the line's ascent above the baseline.
                e.quad.offsetX = static_cast<float>(bx0 + std::min(0, minx));
                // Negative means above the baseline: with ascent 22 and the first visible row 5,
                // the quad starts 17 pixels above it.
                e.quad.offsetY = static_cast<float>(by0 - m.ascent);
                // The page lists its keys so that Place can erase exactly these entries when it
                // recycles the page.
                pages_[page].keys.push_back(key);
                pages_[page].lastUsed = frame_;
            } else {
                SDL_UnlockSurface(s);
                SDL_FreeSurface(s);
                return false;
            }
        }
        SDL_UnlockSurface(s);
    }
    if (s) SDL_FreeSurface(s);
    out = e.quad;
    entries_.emplace(key, std::move(e));
    return true;
}

} // namespace vm::detail
