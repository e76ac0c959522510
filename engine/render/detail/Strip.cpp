/*
 * Turns a polyline into a mesh with two vertices per kept point, one on each side, and two
 * triangles per segment, then hands it to the draw list in one call.
 */
#include "engine/render/detail/Strip.h"

#include <cmath>

namespace vm::detail {

void AddStrip(DrawList& out, int picture, const std::vector<StripPoint>& in, const DrawKey& key) {
    // Drop points that do not move: they have no direction.
    std::vector<StripPoint> pts;
    pts.reserve(in.size());
    for (const StripPoint& p : in)
        if (pts.empty() || (p.pos - pts.back().pos).SqrLength() > 0.01f) pts.push_back(p);
    if (pts.size() < 2) return;
    std::vector<Vertex> v;
    std::vector<uint32_t> idx;
    v.reserve(pts.size() * 2);
    idx.reserve((pts.size() - 1) * 6);
    for (size_t i = 0; i < pts.size(); ++i) {
        Vec2 dPrev = i > 0 ? (pts[i].pos - pts[i - 1].pos).Normalized() : Vec2{};
        Vec2 dNext = i + 1 < pts.size() ? (pts[i + 1].pos - pts[i].pos).Normalized() : Vec2{};
        Vec2 dir = (dPrev + dNext).Normalized();
        // On a full turn back the two directions cancel out, so the outgoing one is used, or the
        // incoming one at the last point.
        if (dir.SqrLength() < 1e-6f) dir = dNext.SqrLength() > 0 ? dNext : dPrev;
        Vec2 n{-dir.y, dir.x};
        Vec2 seg = dNext.SqrLength() > 0 ? dNext : dPrev;
        // The mitre keeps the band's width across a joint; sharp turns are capped.
        float cosHalf = std::fabs(Vec2::Dot(n, Vec2{-seg.y, seg.x}));
        // A right-angle turn has cosHalf 0.707, so a half width of 10 becomes 14.1; the floor of
        // 0.35 stops it at 28.6.
        float len = pts[i].halfWidth / std::max(0.35f, cosHalf);
        Color32 c = Color32::From(pts[i].color);
        v.push_back({pts[i].pos + n * len, c, {pts[i].u, 1}});
        v.push_back({pts[i].pos - n * len, c, {pts[i].u, 0}});
        if (i > 0) {
            uint32_t b = static_cast<uint32_t>(i * 2);
            for (uint32_t k : {b - 2, b - 1, b + 1, b - 2, b + 1, b}) idx.push_back(k);
        }
    }
    out.AddMesh(picture, v.data(), v.size(), idx.data(), idx.size(), key);
}

} // namespace vm::detail
