#include "engine/render/detail/GlyphCache.h"

#include <SDL_ttf.h>

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/render/detail/Fonts.h"

namespace vm::detail {
namespace {
constexpr int kMaxPages = 6;
constexpr int kGap = 1;
uint64_t KeyOf(char32_t cp, int px, bool bold) {
    return (static_cast<uint64_t>(cp) << 20) | (static_cast<uint64_t>(px & 0x7ffff) << 1) | (bold ? 1 : 0);
}
} // namespace

GlyphCache::GlyphCache(SDL_Renderer* r) : renderer_(r) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(r, &info) == 0 && info.max_texture_width > 0)
        pageSize_ = std::min(pageSize_, std::min(info.max_texture_width, info.max_texture_height));
}

GlyphCache::~GlyphCache() {
    for (auto& p : pages_)
        if (p.texture) SDL_DestroyTexture(p.texture);
}

void GlyphCache::Reset() {
    for (auto& p : pages_)
        if (p.texture) SDL_DestroyTexture(p.texture);
    pages_.clear();
    entries_.clear();
}

SDL_Texture* GlyphCache::Texture(int id) const {
    int i = id - kGlyphTextureBase;
    return i >= 0 && i < static_cast<int>(pages_.size()) ? pages_[i].texture : nullptr;
}

int GlyphCache::NewPage() {
    Page p;
    p.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, pageSize_, pageSize_);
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

bool GlyphCache::PlaceIn(Page& p, int w, int h, int& x, int& y) {
    for (auto& s : p.shelves)
        if (h <= s.h && s.h <= h + h / 2 + 2 && s.x + w <= pageSize_) {
            x = s.x;
            y = s.y;
            s.x += w;
            return true;
        }
    if (p.used + h > pageSize_ || w > pageSize_) return false;
    p.shelves.push_back({p.used, h, w});
    x = 0;
    y = p.used;
    p.used += h;
    return true;
}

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
    for (uint64_t k : p.keys) entries_.erase(k);
    p.keys.clear();
    p.shelves.clear();
    p.used = 0;
    if (!PlaceIn(p, w, h, x, y)) return false;
    page = oldest;
    return true;
}

bool GlyphCache::Glyph(char32_t cp, int px, bool bold, GlyphQuad& out) {
    uint64_t key = KeyOf(cp, px, bold);
    if (auto it = entries_.find(key); it != entries_.end()) {
        if (it->second.page >= 0) pages_[it->second.page].lastUsed = frame_;
        out = it->second.quad;
        return true;
    }
    TTF_Font* font = FontFor(px, bold);
    if (!font) return false;
    Entry e{-1, {}};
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
        if (bx1 >= 0) {
            int w = bx1 - bx0 + 1, h = by1 - by0 + 1;
            int page = -1, x = 0, y = 0;
            if (Place(w + kGap, h + kGap, page, x, y)) {
                SDL_Rect dst{x, y, w, h};
                const uint8_t* src = static_cast<const uint8_t*>(s->pixels) + by0 * s->pitch + bx0 * 4;
                SDL_UpdateTexture(pages_[page].texture, &dst, src, s->pitch);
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
                e.quad.offsetY = static_cast<float>(by0 - m.ascent);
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
    entries_.emplace(key, e);
    out = e.quad;
    return true;
}

} // namespace vm::detail
