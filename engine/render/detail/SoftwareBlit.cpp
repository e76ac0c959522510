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

// SDL's generic blit arithmetic (SDL_blit_slow) for a run of texels in one uniform colour, four
// pixels at a time. Per channel: the texel tinted (x * m / 255), then times its alpha (x * a /
// 255, the alpha itself first times the colour's alpha), then blended (s + d * (255 - a) / 255,
// alpha likewise) or added (min(255, s + d), alpha kept). A pixel's four bytes are taken as two
// pairs of 16-bit lanes (bytes 0 and 2, bytes 1 and 3), so every step is a plain lane operation;
// a product of two bytes fits 16 bits and (x + 1 + (x >> 8)) >> 8 is x / 255 for every such x,
// so the lanes give exactly SDL's integers. Tint 255 or alpha 255 change nothing in that
// arithmetic, so one form serves every case; texels with alpha 0 leave an ARGB pixel as it is
// and are skipped four at a time, opaque untinted ones are copied.
using U16x8 = uint16_t __attribute__((vector_size(16)));
using S16x8 = int16_t __attribute__((vector_size(16)));
using U32x4 = uint32_t __attribute__((vector_size(16)));

inline U16x8 Div255(U16x8 x) { return (x + 1 + (x >> 8)) >> 8; }
inline U16x8 Min255(U16x8 x) { // x <= 510
    const U16x8 over = (U16x8)((S16x8)x > 255);
    return (x & ~over) | (over & 255);
}

// Byte order in memory (little-endian): ARGB8888 is B G R A, ABGR8888 R G B A.
constexpr bool kLittleEndian = SDL_BYTEORDER == SDL_LIL_ENDIAN;

class RowBlender {
public:
    RowBlender(SDL_Color c, Uint32 srcFormat, Uint32 dstFormat, SDL_BlendMode blend)
        : tintEven_((U16x8)(U32x4{1, 1, 1, 1} * (c.b | static_cast<Uint32>(c.r) << 16))),
          tintOdd_((U16x8)(U32x4{1, 1, 1, 1} * (c.g | 255u << 16))), ma_(c.a),
          plain_(c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255) {
        const bool swap = srcFormat == SDL_PIXELFORMAT_ABGR8888, add = blend == SDL_BLENDMODE_ADD,
                   dstAlpha = dstFormat == SDL_PIXELFORMAT_ARGB8888;
        run_ = swap ? (add ? (dstAlpha ? &Run<true, true, true> : &Run<true, true, false>)
                           : (dstAlpha ? &Run<true, false, true> : &Run<true, false, false>))
                    : (add ? (dstAlpha ? &Run<false, true, true> : &Run<false, true, false>)
                           : (dstAlpha ? &Run<false, false, true> : &Run<false, false, false>));
    }
    // n texels (the source's format) over n pixels (the target's).
    void operator()(const Uint32* texels, Uint32* out, int n) const { run_(*this, texels, out, n); }

private:
    template <bool Swap, bool Add, bool DstAlpha>
    void Four(const Uint32* texels, Uint32* out) const {
        const Uint32 any = texels[0] | texels[1] | texels[2] | texels[3];
        if (DstAlpha && any >> 24 == 0) return; // nothing to add
        if (!Add && plain_ && (texels[0] & texels[1] & texels[2] & texels[3]) >> 24 == 255) {
            for (int k = 0; k < 4; ++k) {
                const Uint32 t = texels[k];
                const Uint32 rgb = Swap ? (t & 0xff) << 16 | (t & 0xff00) | (t >> 16 & 0xff) : t & 0xffffff;
                out[k] = DstAlpha ? rgb | 0xff000000u : rgb;
            }
            return;
        }
        U32x4 s, d;
        std::memcpy(&s, texels, sizeof s);
        std::memcpy(&d, out, sizeof d);
        const U32x4 low = U32x4{1, 1, 1, 1} * 0x00ff00ffu;
        U32x4 even = s & low;                  // B R (ARGB) or R B (ABGR)
        U32x4 odd = (s >> 8) & low;            // G A
        if constexpr (Swap) even = (even << 16) | (even >> 16);
        U16x8 a = Div255((U16x8)(odd >> 16) * ma_);  // alpha in each pixel's low lane
        a |= (U16x8)((U32x4)a << 16);                // and in both
        odd = (odd & 0xffffu) | (255u << 16);        // alpha lane 255: it comes out as alpha itself
        const U16x8 e = Div255(Div255((U16x8)even * tintEven_) * a), o = Div255(Div255((U16x8)odd * tintOdd_) * a);
        const U16x8 de = (U16x8)(d & low), dodd = (U16x8)((d >> 8) & low);
        U32x4 re, ro;
        if constexpr (Add) {
            re = (U32x4)Min255(e + de);
            ro = ((U32x4)Min255(o + dodd) & 0xffffu) | (DstAlpha ? (U32x4)dodd & 0xffff0000u : U32x4{});
        } else {
            const U16x8 k = 255 - a;
            re = (U32x4)(e + Div255(de * k));
            ro = (U32x4)(o + Div255(dodd * k));
            if constexpr (!DstAlpha) ro &= 0xffffu;
        }
        const U32x4 r = re | (ro << 8);
        std::memcpy(out, &r, sizeof r);
    }

    template <bool Swap, bool Add, bool DstAlpha>
    static void Run(const RowBlender& b, const Uint32* texels, Uint32* out, int n) {
        int i = 0;
        for (; i + 4 <= n; i += 4) b.Four<Swap, Add, DstAlpha>(texels + i, out + i);
        if (i < n) { // the last one to three, padded with clear texels
            Uint32 t[4] = {0, 0, 0, 0}, o[4] = {0, 0, 0, 0};
            std::memcpy(t, texels + i, static_cast<size_t>(n - i) * 4);
            std::memcpy(o, out + i, static_cast<size_t>(n - i) * 4);
            b.Four<Swap, Add, DstAlpha>(t, o);
            std::memcpy(out + i, o, static_cast<size_t>(n - i) * 4);
        }
    }

    U16x8 tintEven_, tintOdd_;
    uint16_t ma_;
    bool plain_;
    void (*run_)(const RowBlender&, const Uint32*, Uint32*, int);
};

// Texels gathered a piece of a row at a time before they are blended.
constexpr int kRun = 256;

bool Supported(SDL_Surface* target, const BlitSource& src, SDL_BlendMode blend) {
    if (!kLittleEndian || !target || !src.pixels || (blend != SDL_BLENDMODE_BLEND && blend != SDL_BLENDMODE_ADD))
        return false;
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
    if (!Texels(xa, su[0], xb, su[1], x0_, x1_, texW, column_) || !Texels(ya, sv[0], yb, sv[1], y0_, y1_, texH, row_))
        return false;
    unscaled_ = true; // one texel a column, left to right: the row is read in place
    for (size_t i = 1; i < column_.size() && unscaled_; ++i) unscaled_ = column_[i] == column_[0] + static_cast<int>(i);
    return true;
}

bool QuadBlitter::Draw(SDL_Surface* target, const BlitSource& src, SDL_BlendMode blendMode) const {
    if (empty_) return true;
    if (!Supported(target, src, blendMode)) return false;
    if (x1_ > target->w || y1_ > target->h || x0_ < 0 || y0_ < 0) return false;
    const RowBlender blend(color_, src.format, target->format->format, blendMode);
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return false;
    const int* cols = column_.data();
    const int n = x1_ - x0_;
    Uint32 texels[kRun];
    for (int y = y0_; y < y1_; ++y) {
        const auto* srow = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(src.pixels) +
                                                           row_[static_cast<size_t>(y - y0_)] * src.pitch);
        auto* drow = reinterpret_cast<Uint32*>(static_cast<Uint8*>(target->pixels) + y * target->pitch) + x0_;
        if (unscaled_) {
            blend(srow + cols[0], drow, n);
            continue;
        }
        for (int x = 0; x < n; x += kRun) {
            const int m = std::min(kRun, n - x);
            for (int i = 0; i < m; ++i) texels[i] = srow[cols[x + i]];
            blend(texels, drow + x, m);
        }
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

// floor(n / d) and its remainder, d > 0, and the same of a constant step: the pixels then step
// both without a division.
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
    const RowBlender blendRow(a.color, src.format, target->format->format, blend);
    const auto* texels = static_cast<const Uint8*>(src.pixels);
    Uint32 run[kRun];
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
            // The texel's byte offset steps with both quotients; each remainder's carry adds a
            // texel or a row.
            const int64_t pitch = src.pitch, step = u.dq * 4 + t.dq * pitch;
            int64_t at = t.q * pitch + u.q * 4, ru = u.r, rt = t.r;
            for (int64_t x = lo; x <= hi; x += kRun) {
                const int m = static_cast<int>(std::min<int64_t>(kRun, hi + 1 - x));
                for (int i = 0; i < m; ++i) {
                    std::memcpy(&run[i], texels + at, 4);
                    ru += u.dr;
                    rt += t.dr;
                    at += step;
                    if (ru >= area) ru -= area, at += 4;
                    if (rt >= area) rt -= area, at += pitch;
                }
                blendRow(run, drow + x, m);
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

bool BlendFill(SDL_Surface* target, const SDL_Rect* clip, const SDL_FRect& rect, SDL_Color color, SDL_BlendMode blend) {
    if (!kLittleEndian || !target || (blend != SDL_BLENDMODE_BLEND && blend != SDL_BLENDMODE_ADD)) return false;
    const Uint32 df = target->format->format;
    if (df != SDL_PIXELFORMAT_ARGB8888 && df != SDL_PIXELFORMAT_RGB888) return false;
    const bool dstAlpha = df == SDL_PIXELFORMAT_ARGB8888, add = blend == SDL_BLENDMODE_ADD;
    constexpr float kFar = 1e9f; // beyond, whole pixels do not fit an int: SDL's business
    for (float f : {rect.x, rect.y, rect.w, rect.h})
        if (!(f > -kFar && f < kFar)) return false;
    // The software renderer's whole-pixel rectangle: corners truncated, at least a pixel a side.
    SDL_Rect box{static_cast<int>(rect.x), static_cast<int>(rect.y), std::max(static_cast<int>(rect.w), 1),
                 std::max(static_cast<int>(rect.h), 1)};
    SDL_Rect bounds{0, 0, target->w, target->h};
    if (clip && !SDL_IntersectRect(&bounds, clip, &bounds)) return true;
    if (!SDL_IntersectRect(&box, &bounds, &box)) return true;
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return false;
    // The colour is premultiplied by its alpha once; then each channel is d * (255 - a) / 255 plus
    // the colour's (alpha: plus a), or the colour's added up to 255 (alpha kept).
    const Uint32 a = color.a, inva = 255 - a;
    const Uint32 r = color.r * a / 255, g = color.g * a / 255, b = color.b * a / 255;
    const U32x4 one{1, 1, 1, 1}, low = one * 0x00ff00ffu;
    const U16x8 addEven = (U16x8)(one * (b | r << 16)), addOdd = (U16x8)(one * (g | (add ? 0 : a) << 16));
    const U16x8 k = (U16x8)(one * (inva | inva << 16));
    auto four = [&](Uint32* px) {
        U32x4 d;
        std::memcpy(&d, px, sizeof d);
        const U16x8 de = (U16x8)(d & low), dodd = (U16x8)((d >> 8) & low);
        U32x4 re, ro;
        if (add) {
            re = (U32x4)Min255(de + addEven);
            ro = ((U32x4)Min255(dodd + addOdd) & 0xffffu) | (dstAlpha ? (U32x4)dodd & 0xffff0000u : U32x4{});
        } else {
            re = (U32x4)(Div255(de * k) + addEven);
            ro = (U32x4)(Div255(dodd * k) + addOdd);
            if (!dstAlpha) ro &= 0xffffu;
        }
        const U32x4 out = re | (ro << 8);
        std::memcpy(px, &out, sizeof out);
    };
    for (int y = box.y; y < box.y + box.h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(target->pixels) + y * target->pitch) + box.x;
        int x = 0;
        for (; x + 4 <= box.w; x += 4) four(row + x);
        if (x < box.w) {
            Uint32 t[4] = {0, 0, 0, 0};
            std::memcpy(t, row + x, static_cast<size_t>(box.w - x) * 4);
            four(t);
            std::memcpy(row + x, t, static_cast<size_t>(box.w - x) * 4);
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
