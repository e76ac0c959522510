/*
 * Does the arithmetic for points, colours and 2D transforms with small structs passed by value and
 * inline functions that keep no state. Affine2 ties the parts together: TRS builds a matrix from
 * Vec2 parts and an angle, operator* chains matrices, Apply maps points, and Inverse, AngleDegrees
 * and Scale go back the other way. A product applies its right operand first, so an outer frame's
 * matrix stands on the left. Normalized, Inverse and InverseLerp return a neutral value where they
 * would divide by zero or nearly so; Vec2's operator/ has no such test.
 */
#pragma once
// Small value types for the 2D engine. Angles at interfaces are degrees.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vm {

// a + b held within int's range: counts from outside data stop at the ends instead of wrapping.
constexpr int SaturatingAdd(int a, int b) {
    // Summed in 64 bits, where two ints cannot overflow, so the range tests see the true total:
    // the largest int plus 1 gives the largest int.
    const std::int64_t sum = static_cast<std::int64_t>(a) + b;
    if (sum > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (sum < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(sum);
}

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDeg2Rad = kPi / 180.0f;
constexpr float kRad2Deg = 180.0f / kPi;

struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
    Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
    Vec2& operator*=(float s) { x *= s; y *= s; return *this; }
    constexpr bool operator==(const Vec2&) const = default;
    float Length() const { return std::sqrt(x * x + y * y); }
    constexpr float SqrLength() const { return x * x + y * y; }
    Vec2 Normalized() const { float l = Length(); return l > 1e-6f ? Vec2{x / l, y / l} : Vec2{}; }
    static constexpr float Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
    // Positive when b lies counter-clockwise of a, with y up: (1, 0) and (0, 1) give 1. The
    // winding tests of the polygon collider rest on this sign.
    static constexpr float Cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
    static float Distance(Vec2 a, Vec2 b) { return (a - b).Length(); }
    static constexpr Vec2 Lerp(Vec2 a, Vec2 b, float t) { return a + (b - a) * t; }
    // Signed angle in degrees from a to b.
    static float SignedAngle(Vec2 a, Vec2 b) { return std::atan2(Cross(a, b), Dot(a, b)) * kRad2Deg; }
};
constexpr Vec2 operator*(float s, Vec2 v) { return v * s; }

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
    constexpr Vec3(Vec2 v, float z_ = 0) : x(v.x), y(v.y), z(z_) {}
    constexpr Vec2 xy() const { return {x, y}; }
    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr bool operator==(const Vec3&) const = default;
    static constexpr Vec3 Lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
};

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr bool operator==(const Color&) const = default;
    static constexpr Color Lerp(Color x, Color y, float t) {
        return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
    }
    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
    constexpr Color operator*(Color o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
};

// A 2D affine transform: [a c tx; b d ty]. Columns (a,b) and (c,d) are the images of the x and y axes.
struct Affine2 {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Affine2 TRS(Vec2 t, float degrees, Vec2 s) {
        float cs, sn;
        CosSinDegrees(degrees, cs, sn);
        return TRS(t, cs, sn, s);
    }
    // With the cosine and sine of the angle already known.
    static constexpr Affine2 TRS(Vec2 t, float cs, float sn, Vec2 s) {
        // Scale acts first, then the turn, then the move: with t = (5, 0), 90 degrees and s = (2,
        // 1), the point (1, 0) goes to (2, 0), then (0, 2), and at last (5, 2).
        return {cs * s.x, sn * s.x, -sn * s.y, cs * s.y, t.x, t.y};
    }
    static void CosSinDegrees(float degrees, float& cs, float& sn) {
        const float r = degrees * kDeg2Rad;
        cs = std::cos(r);
        sn = std::sin(r);
    }
    Affine2 operator*(const Affine2& o) const {
        return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d, b * o.c + d * o.d,
                a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    Vec2 Apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Vec2 ApplyVector(Vec2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
    float Det() const { return a * d - b * c; }
    Affine2 Inverse() const {
        float det = Det();
        // A matrix squashed flat has no inverse; the identity comes back instead, with nothing to
        // tell the caller.
        if (std::fabs(det) < 1e-12f) return {};
        float id = 1.0f / det;
        Affine2 r{d * id, -b * id, -c * id, a * id, 0, 0};
        // r must send (tx, ty) back to the origin, so its own move is minus the image of that
        // point under r's linear part.
        r.tx = -(r.a * tx + r.c * ty);
        r.ty = -(r.b * tx + r.d * ty);
        return r;
    }
    bool Mirrored() const { return Det() < 0; }
    // Decomposes as R(angle) * diag(sx, sy) with sy > 0; sx < 0 when mirrored.
    float AngleDegrees() const {
        // When s.x was negative the x column points backwards, and dividing by the negative sx
        // turns it round again: TRS with 30 degrees and scale (-2, 1) reads back as 30. A flip
        // given in y, scale (1, -1) at 0 degrees, reads as a half turn with Scale() (-1, 1), which
        // is the same matrix.
        float sx = Mirrored() ? -std::sqrt(a * a + b * b) : std::sqrt(a * a + b * b);
        if (std::fabs(sx) < 1e-12f) return 0;
        return std::atan2(b / sx, a / sx) * kRad2Deg;
    }
    Vec2 Scale() const {
        float sx = std::sqrt(a * a + b * b), sy = std::sqrt(c * c + d * d);
        return {Mirrored() ? -sx : sx, sy};
    }
    Vec2 Translation() const { return {tx, ty}; }
};

inline float Clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }
inline float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }
inline float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
// Equal ends would divide by zero and give 0 instead. Ends may run downwards: from 20 to 10, the
// value 15 gives 0.5.
inline float InverseLerp(float a, float b, float v) { return a == b ? 0.0f : Clamp01((v - a) / (b - a)); }
// Wraps degrees into (-180, 180].
inline float WrapAngle(float deg) {
    // fmod keeps the sign and leaves a value strictly between -360 and 360, so one correction is
    // enough: 270 becomes -90, and -180 becomes 180.
    deg = std::fmod(deg, 360.0f);
    if (deg > 180.0f) deg -= 360.0f;
    if (deg <= -180.0f) deg += 360.0f;
    return deg;
}
inline float DeltaAngle(float from, float to) { return WrapAngle(to - from); }
inline float MoveTowards(float cur, float target, float maxDelta) {
    if (std::fabs(target - cur) <= maxDelta) return target;
    return cur + (target > cur ? maxDelta : -maxDelta);
}
inline float Sign(float v) { return v >= 0 ? 1.0f : -1.0f; }

} // namespace vm
