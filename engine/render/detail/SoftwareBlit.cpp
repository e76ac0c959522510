#include "engine/render/detail/SoftwareBlit.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/render/detail/SoftwareSplit.h"

namespace vm::detail {
namespace {

bool SameColor(const SDL_Color& a, const SDL_Color& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// SDL's software renderer copies a pair of consecutive triangles as a rectangle of its own when
// they share two corners and meet along the top-left to bottom-right diagonal of an upright
// rectangle in one colour (SDL_render.c); those keep that path, which samples differently.
bool SdlPairsAsRectangle(const SDL_Vertex* v, const int* prev, const int* cur) {
    int common = 0;
    for (int j = 0; j < 3; ++j) common += prev[j] == cur[0] || prev[j] == cur[1] || prev[j] == cur[2];
    if (common != 2) return false;
    auto X = [&](int k) { return v[k].position.x; };
    auto Y = [&](int k) { return v[k].position.y; };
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
    for (int k : {b, c, c2})
        if (!SameColor(v[k].color, v[a].color)) return false;
    for (int k : {a, b, c, c2})
        if (!(v[k].tex_coord.x >= 0.0f && v[k].tex_coord.x <= 1.0f)) return false;
    return true;
}

bool SdlCopiesAsRectangle(const SDL_Vertex q[4]) {
    static const int prev[3] = {0, 1, 2}, cur[3] = {0, 2, 3};
    return SdlPairsAsRectangle(q, prev, cur);
}

// One pixel of SDL's generic blit (SDL_blit_slow's arithmetic): the texel tinted by the uniform
// colour, its colour times its alpha, then blended or added.
struct PixelOp {
    Uint32 mr, mg, mb, ma;
    bool modColor, modAlpha, abgr, dstAlpha, add;
    PixelOp(SDL_Color c, Uint32 srcFormat, Uint32 dstFormat, SDL_BlendMode blend)
        : mr(c.r), mg(c.g), mb(c.b), ma(c.a), modColor(c.r != 255 || c.g != 255 || c.b != 255), modAlpha(c.a != 255),
          abgr(srcFormat == SDL_PIXELFORMAT_ABGR8888), dstAlpha(dstFormat == SDL_PIXELFORMAT_ARGB8888),
          add(blend == SDL_BLENDMODE_ADD) {}
    void operator()(Uint32 s, Uint32& out) const {
        Uint32 sA = s >> 24;
        if (modAlpha) sA = sA * ma / 255;
        if (sA == 0 && dstAlpha) return; // adds nothing and leaves the pixel as it is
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
        const Uint32 d = out;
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
        out = (dstAlpha ? dA << 24 : 0) | dR << 16 | dG << 8 | dB;
    }
};

bool Supported(SDL_Surface* target, const BlitSource& src, SDL_BlendMode blend) {
    if (!target || !src.pixels || (blend != SDL_BLENDMODE_BLEND && blend != SDL_BLENDMODE_ADD)) return false;
    const Uint32 df = target->format->format;
    if (df != SDL_PIXELFORMAT_ARGB8888 && df != SDL_PIXELFORMAT_RGB888) return false;
    return src.format == SDL_PIXELFORMAT_ABGR8888 || src.format == SDL_PIXELFORMAT_ARGB8888;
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
    if (!Supported(target, src, blend)) return false;
    if (x1_ > target->w || y1_ > target->h || x0_ < 0 || y0_ < 0) return false;
    const PixelOp op(color_, src.format, target->format->format, blend);
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return false;
    const int* cols = column_.data();
    for (int y = y0_; y < y1_; ++y) {
        const auto* srow = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(src.pixels) +
                                                           row_[static_cast<size_t>(y - y0_)] * src.pitch);
        auto* drow = reinterpret_cast<Uint32*>(static_cast<Uint8*>(target->pixels) + y * target->pitch);
        for (int x = x0_; x < x1_; ++x) op(srow[cols[x - x0_]], drow[x]);
    }
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    return true;
}

bool TrianglesBlittable(const SDL_Vertex* v, const int* idx, size_t count) {
    if (count < 3 || count % 3 != 0) return false;
    for (size_t i = 0; i < count; i += 3) {
        for (int j = 0; j < 3; ++j) {
            const SDL_Vertex& p = v[idx[i + j]];
            if (!(p.tex_coord.x >= 0.0f && p.tex_coord.x <= 1.0f && p.tex_coord.y >= 0.0f && p.tex_coord.y <= 1.0f))
                return false;
        }
        if (!SameColor(v[idx[i]].color, v[idx[i + 1]].color) || !SameColor(v[idx[i]].color, v[idx[i + 2]].color))
            return false;
        if (i >= 3 && SdlPairsAsRectangle(v, idx + i - 3, idx + i)) return false;
    }
    return true;
}

namespace {

struct Point {
    int x, y;
};
int Cross(Point a, Point b, int cx, int cy) { return (b.x - a.x) * (cy - a.y) - (b.y - a.y) * (cx - a.x); }
bool TopLeft(Point a, Point b, bool clockwise) {
    if (clockwise) return (a.y == b.y && a.x < b.x) || b.y < a.y;
    return (a.y == b.y && b.x < a.x) || a.y < b.y;
}

int64_t FloorDiv(int64_t n, int64_t d) { // d > 0
    int64_t q = n / d;
    if ((n % d) < 0) --q;
    return q;
}

// floor(n / d) and its remainder, d > 0, stepped by a constant: no division per pixel.
struct Stepper {
    int64_t q = 0, r = 0, dq = 0, dr = 0, d = 1;
    static void Div(int64_t n, int64_t d, int64_t& q, int64_t& r) {
        q = n / d;
        r = n % d;
        if (r < 0) r += d, --q;
    }
    void Start(int64_t n, int64_t step, int64_t den) {
        d = den;
        Div(n, d, q, r);
        Div(step, d, dq, dr);
    }
    void Next() {
        q += dq;
        r += dr;
        if (r >= d) r -= d, ++q;
    }
};

// One triangle, step by step as SDL_SW_BlitTriangle and its slow blit do it.
void BlitTriangle(SDL_Surface* target, const SDL_Rect& bounds, const SDL_Vertex& a, const SDL_Vertex& b,
                  const SDL_Vertex& c, const BlitSource& src, SDL_BlendMode blend) {
    const SDL_Vertex* v[3] = {&a, &b, &c};
    Point d[3], s[3];
    for (int k = 0; k < 3; ++k) {
        d[k] = {static_cast<int>(v[k]->position.x) * 2, static_cast<int>(v[k]->position.y) * 2};
        s[k] = {static_cast<int>(v[k]->tex_coord.x * static_cast<float>(src.width)),
                static_cast<int>(v[k]->tex_coord.y * static_cast<float>(src.height))};
    }
    int area = Cross(d[0], d[1], d[2].x, d[2].y);
    if (area == 0) return;
    const int minX = std::min({d[0].x, d[1].x, d[2].x}), maxX = std::max({d[0].x, d[1].x, d[2].x});
    const int minY = std::min({d[0].y, d[1].y, d[2].y}), maxY = std::max({d[0].y, d[1].y, d[2].y});
    SDL_Rect box{minX >> 1, minY >> 1, (maxX - minX) >> 1, (maxY - minY) >> 1};
    if (!SDL_IntersectRect(&box, &bounds, &box)) return;
    {   // the filler reads up to its last texel included
        const int sx0 = std::min({s[0].x, s[1].x, s[2].x}), sx1 = std::max({s[0].x, s[1].x, s[2].x});
        const int sy0 = std::min({s[0].y, s[1].y, s[2].y}), sy1 = std::max({s[0].y, s[1].y, s[2].y});
        for (Point& p : s) {
            if (sx1 > sx0 && p.x == sx1) --p.x;
            if (sy1 > sy0 && p.y == sy1) --p.y;
        }
    }
    const bool clockwise = area > 0;
    area = std::abs(area);
    int e0x = (d[1].y - d[2].y) * 2, e1x = (d[2].y - d[0].y) * 2, e2x = (d[0].y - d[1].y) * 2;
    int e0y = (d[2].x - d[1].x) * 2, e1y = (d[0].x - d[2].x) * 2, e2y = (d[1].x - d[0].x) * 2;
    const int px = box.x * 2 + 1, py = box.y * 2 + 1;
    int w0row = Cross(d[1], d[2], px, py), w1row = Cross(d[2], d[0], px, py), w2row = Cross(d[0], d[1], px, py);
    if (!clockwise) {
        e0x = -e0x, e1x = -e1x, e2x = -e2x, e0y = -e0y, e1y = -e1y, e2y = -e2y;
        w0row = -w0row, w1row = -w1row, w2row = -w2row;
    }
    const int b0 = TopLeft(d[1], d[2], clockwise) ? 0 : -1, b1 = TopLeft(d[2], d[0], clockwise) ? 0 : -1,
              b2 = TopLeft(d[0], d[1], clockwise) ? 0 : -1;
    const int64_t s20x = s[0].x - s[2].x, s21x = s[1].x - s[2].x, s20y = s[0].y - s[2].y, s21y = s[1].y - s[2].y;
    const int64_t baseX = static_cast<int64_t>(s[2].x) * area, baseY = static_cast<int64_t>(s[2].y) * area;
    const int64_t stepX = e0x * s20x + e1x * s21x, stepY = e0x * s20y + e1x * s21y;
    const PixelOp op(a.color, src.format, target->format->format, blend);
    const auto* texels = static_cast<const Uint8*>(src.pixels);
    for (int y = 0; y < box.h; ++y) {
        // The run of this row inside all three edges, from the edge functions' linear steps.
        int64_t lo = 0, hi = box.w - 1;
        auto clamp = [&](int64_t w, int64_t e, int bias) {
            if (e > 0) lo = std::max(lo, FloorDiv(-bias - w + e - 1, e));
            else if (e < 0) hi = std::min(hi, FloorDiv(w + bias, -e));
            else if (w + bias < 0) hi = -1;
        };
        clamp(w0row, e0x, b0);
        clamp(w1row, e1x, b1);
        clamp(w2row, e2x, b2);
        if (lo <= hi) {
            const int64_t w0 = w0row + e0x * lo, w1 = w1row + e1x * lo;
            Stepper u, t;
            u.Start(w0 * s20x + w1 * s21x + baseX, stepX, area);
            t.Start(w0 * s20y + w1 * s21y + baseY, stepY, area);
            auto* drow = reinterpret_cast<Uint32*>(static_cast<Uint8*>(target->pixels) + (box.y + y) * target->pitch) + box.x;
            for (int64_t x = lo; x <= hi; ++x) {
                op(reinterpret_cast<const Uint32*>(texels + t.q * src.pitch)[u.q], drow[x]);
                u.Next();
                t.Next();
            }
        }
        w0row += e0y, w1row += e1y, w2row += e2y;
    }
}

} // namespace

bool BlitTriangles(SDL_Surface* target, const SDL_Rect& bounds, const SDL_Vertex* v, const int* idx, size_t count,
                   const BlitSource& src, SDL_BlendMode blend) {
    if (!Supported(target, src, blend)) return false;
    SDL_Rect box = bounds;
    const SDL_Rect all{0, 0, target->w, target->h};
    if (!SDL_IntersectRect(&box, &all, &box)) return true;
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return false;
    for (size_t i = 0; i + 2 < count; i += 3) BlitTriangle(target, box, v[idx[i]], v[idx[i + 1]], v[idx[i + 2]], src, blend);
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
