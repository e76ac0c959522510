#include "engine/render/detail/SoftwareBlit.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/render/detail/SoftwareSplit.h"

namespace vm::detail {
namespace {

bool SameColor(const SDL_Color& a, const SDL_Color& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// SDL's software renderer copies a pair of triangles as a rectangle of its own when they meet
// along the top-left to bottom-right diagonal of an upright rectangle (SDL_render.c); those keep
// that path, which samples differently.
bool SdlCopiesAsRectangle(const SDL_Vertex q[4]) {
    const int cur[3] = {0, 2, 3}, prev[3] = {0, 1, 2};
    auto X = [&](int k) { return q[k].position.x; };
    auto Y = [&](int k) { return q[k].position.y; };
    const int k0 = cur[0], k1 = cur[1], k2 = cur[2];
    int a, b;
    if (X(k0) <= X(k1) && Y(k0) <= Y(k1)) a = X(k0) <= X(k2) && Y(k0) <= Y(k2) ? k0 : k2;
    else a = X(k1) <= X(k2) && Y(k1) <= Y(k2) ? k1 : k2;
    if (X(k0) >= X(k1) && Y(k0) >= Y(k1)) b = X(k0) >= X(k2) && Y(k0) >= Y(k2) ? k0 : k2;
    else b = X(k1) >= X(k2) && Y(k1) >= Y(k2) ? k1 : k2;
    auto other = [&](const int* t) { return t[0] != a && t[0] != b ? t[0] : t[1] != a && t[1] != b ? t[1] : t[2]; };
    const int c = other(cur), c2 = other(prev);
    auto right = [&](int k) { return (X(a) == X(k) && Y(b) == Y(k)) || (Y(a) == Y(k) && X(b) == X(k)); };
    if (!right(c) || !right(c2)) return false;
    for (int k : {a, b, c, c2})
        if (!(q[k].tex_coord.x >= 0.0f && q[k].tex_coord.x <= 1.0f)) return false;
    return true;
}

// The texel of each pixel centre along one axis: the corners' whole pixel coordinates p (twice,
// the filler's fixed point) and whole texel coordinates s; floor of the exact linear map, as the
// filler's 64-bit division gives it.
bool Texels(int pa, int sa, int pb, int sb, int from, int to, int size, std::vector<int>& out) {
    int64_t den = 2 * static_cast<int64_t>(pb - pa);
    const int64_t base = static_cast<int64_t>(sa) * den;
    int64_t slope = sb - sa;
    out.resize(static_cast<size_t>(std::max(0, to - from)));
    for (int i = from; i < to; ++i) {
        int64_t num = base + (2 * static_cast<int64_t>(i) + 1 - 2 * static_cast<int64_t>(pa)) * slope;
        int64_t d = den;
        if (d < 0) num = -num, d = -d;
        const int64_t t = num / d; // truncates toward zero, like the filler
        if (t < 0 || t >= size) return false;
        out[static_cast<size_t>(i - from)] = static_cast<int>(t);
    }
    return true;
}

} // namespace

bool QuadBlitter::Plan(const SDL_Vertex q[4], int texW, int texH, const SDL_Rect& bounds) {
    empty_ = false;
    if (texW <= 0 || texH <= 0) return false;
    color_ = q[0].color;
    for (int k = 1; k < 4; ++k)
        if (!SameColor(q[k].color, color_)) return false;
    for (int k = 0; k < 4; ++k)
        if (!(q[k].tex_coord.x >= 0.0f && q[k].tex_coord.x <= 1.0f && q[k].tex_coord.y >= 0.0f &&
              q[k].tex_coord.y <= 1.0f))
            return false;
    if (SdlCopiesAsRectangle(q)) return false;
    static const int kIndices[6] = {0, 1, 2, 0, 2, 3};
    if (SoftwareSplitNeed(q, kIndices, 6, texW, texH) > 1) return false;

    // What the filler sees: whole pixels and whole texels.
    int px[4], py[4], sx[4], sy[4];
    for (int k = 0; k < 4; ++k) {
        px[k] = static_cast<int>(q[k].position.x);
        py[k] = static_cast<int>(q[k].position.y);
        sx[k] = static_cast<int>(q[k].tex_coord.x * static_cast<float>(texW));
        sy[k] = static_cast<int>(q[k].tex_coord.y * static_cast<float>(texH));
    }
    const int xa = px[0], ya = py[0];
    int xb = xa, yb = ya;
    for (int k = 1; k < 4; ++k) {
        if (px[k] != xa) xb = px[k];
        if (py[k] != ya) yb = py[k];
    }
    if (xa == xb || ya == yb) { // both triangles flat: nothing drawn
        empty_ = true;
        return true;
    }
    // An upright rectangle with each corner once, and the texture not turned against it.
    bool seen[4] = {false, false, false, false};
    int su[2] = {0, 0}, sv[2] = {0, 0};
    for (int k = 0; k < 4; ++k) {
        if ((px[k] != xa && px[k] != xb) || (py[k] != ya && py[k] != yb)) return false;
        const int cx = px[k] == xb, cy = py[k] == yb;
        if (seen[cx * 2 + cy]) return false;
        seen[cx * 2 + cy] = true;
        su[cx] = sx[k];
        sv[cy] = sy[k];
    }
    for (int k = 0; k < 4; ++k)
        if (sx[k] != su[px[k] == xb] || sy[k] != sv[py[k] == yb]) return false;
    // The filler reads up to its last texel included, so the largest coordinate steps back one.
    if (su[0] != su[1]) (su[0] > su[1] ? su[0] : su[1])--;
    if (sv[0] != sv[1]) (sv[0] > sv[1] ? sv[0] : sv[1])--;

    x0_ = std::max(std::min(xa, xb), bounds.x);
    x1_ = std::min(std::max(xa, xb), bounds.x + bounds.w);
    y0_ = std::max(std::min(ya, yb), bounds.y);
    y1_ = std::min(std::max(ya, yb), bounds.y + bounds.h);
    if (x0_ >= x1_ || y0_ >= y1_) {
        empty_ = true;
        return true;
    }
    return Texels(xa, su[0], xb, su[1], x0_, x1_, texW, column_) && Texels(ya, sv[0], yb, sv[1], y0_, y1_, texH, row_);
}

bool QuadBlitter::Draw(SDL_Surface* target, const BlitSource& src, SDL_BlendMode blend) const {
    if (empty_) return true;
    if (!target || !src.pixels || (blend != SDL_BLENDMODE_BLEND && blend != SDL_BLENDMODE_ADD)) return false;
    const Uint32 df = target->format->format;
    if (df != SDL_PIXELFORMAT_ARGB8888 && df != SDL_PIXELFORMAT_RGB888) return false;
    if (src.format != SDL_PIXELFORMAT_ABGR8888 && src.format != SDL_PIXELFORMAT_ARGB8888) return false;
    if (x1_ > target->w || y1_ > target->h || x0_ < 0 || y0_ < 0) return false;
    const bool dstAlpha = df == SDL_PIXELFORMAT_ARGB8888;
    const bool abgr = src.format == SDL_PIXELFORMAT_ABGR8888;
    const bool add = blend == SDL_BLENDMODE_ADD;
    const Uint32 mr = color_.r, mg = color_.g, mb = color_.b, ma = color_.a;
    const bool modColor = mr != 255 || mg != 255 || mb != 255, modAlpha = ma != 255;
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return false;
    const int* cols = column_.data();
    for (int y = y0_; y < y1_; ++y) {
        const auto* srow =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(src.pixels) + row_[static_cast<size_t>(y - y0_)] * src.pitch);
        auto* drow = reinterpret_cast<Uint32*>(static_cast<Uint8*>(target->pixels) + y * target->pitch);
        for (int x = x0_; x < x1_; ++x) {
            const Uint32 s = srow[cols[x - x0_]];
            Uint32 sA = s >> 24;
            if (modAlpha) sA = sA * ma / 255;
            if (sA == 0 && dstAlpha) continue; // adds nothing and leaves the pixel as it is
            Uint32 sR, sG, sB;
            if (abgr) sR = s & 0xff, sG = (s >> 8) & 0xff, sB = (s >> 16) & 0xff;
            else sB = s & 0xff, sG = (s >> 8) & 0xff, sR = (s >> 16) & 0xff;
            if (modColor) {
                sR = sR * mr / 255;
                sG = sG * mg / 255;
                sB = sB * mb / 255;
            }
            if (sA < 255) {
                sR = sR * sA / 255;
                sG = sG * sA / 255;
                sB = sB * sA / 255;
            }
            const Uint32 d = drow[x];
            Uint32 dR = (d >> 16) & 0xff, dG = (d >> 8) & 0xff, dB = d & 0xff, dA = dstAlpha ? d >> 24 : 255;
            if (add) {
                dR = std::min<Uint32>(255, sR + dR);
                dG = std::min<Uint32>(255, sG + dG);
                dB = std::min<Uint32>(255, sB + dB);
            } else {
                const Uint32 k = 255 - sA;
                dR = sR + k * dR / 255;
                dG = sG + k * dG / 255;
                dB = sB + k * dB / 255;
                dA = sA + k * dA / 255;
            }
            drow[x] = (dstAlpha ? dA << 24 : 0) | dR << 16 | dG << 8 | dB;
        }
    }
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    return true;
}

bool BlitQuad(SDL_Surface* target, const SDL_Rect* clip, const SDL_Vertex quad[4], const BlitSource& source,
              SDL_BlendMode blend) {
    if (!target) return false;
    SDL_Rect bounds{0, 0, target->w, target->h};
    if (clip && !SDL_IntersectRect(&bounds, clip, &bounds)) bounds = {0, 0, 0, 0};
    QuadBlitter b;
    return b.Plan(quad, source.width, source.height, bounds) && b.Draw(target, source, blend);
}

} // namespace vm::detail
