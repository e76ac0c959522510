/*
 * Records where an object has been and draws those points as one band. LateUpdate drops expired
 * points and adds new ones; Submit gives each a width and colour by age. The list runs from oldest
 * to newest, which expiry relies on.
 */
#include "engine/render/TrailRenderer.h"

#include "engine/core/Engine.h"
#include "engine/render/Sprites.h"
#include "engine/render/detail/Strip.h"

namespace vm {

void TrailRenderer::Fields(FieldVisitor& v) {
    v.Visit("time", time);
    v.Visit("startWidth", startWidth);
    v.Visit("endWidth", endWidth);
    v.Visit("startColor", startColor);
    v.Visit("endColor", endColor);
    v.Visit("minVertexDistance", minVertexDistance);
    v.Visit("emitting", emitting);
    v.Visit("picture", picture);
    v.Visit("blend", blend);
    RenderableFields(v);
}

// Points from before would otherwise join the band to wherever the object is when enabled again.
void TrailRenderer::OnEnable() { points_.clear(); }

void TrailRenderer::Clear() { points_.clear(); }

void TrailRenderer::Prune(double now) {
    size_t drop = 0;
    while (drop < points_.size() && now - points_[drop].at > time) ++drop;
    if (drop) points_.erase(points_.begin(), points_.begin() + static_cast<long>(drop));
}

void TrailRenderer::LateUpdate() {
    double now = Time::time();
    // Runs even when not emitting, so a stopped trail still dies away.
    Prune(now);
    if (!emitting) return;
    Vec2 p = transform().position();
    if (points_.empty() || Vec2::Distance(points_.back().pos, p) >= minVertexDistance) points_.push_back({p, now});
}

void TrailRenderer::Submit(DrawList& out, const DrawContext& ctx) {
    if (points_.empty() || time <= 0) return;
    int pic = picture.empty() ? Sprites::White() : Sprites::FindOrWarn(picture, "trail");
    if (!Sprites::Get(pic)) return;
    double now = Time::time();
    std::vector<detail::StripPoint> pts;
    pts.reserve(points_.size() + 1);
    auto add = [&](Vec2 p, double at) {
        // With time at 0.5, a point 0.2 seconds old has age 0.4, and the default widths give 0.12
        // units.
        float age = Clamp01(static_cast<float>((now - at) / time)); // 0 at the object, 1 at the tail
        pts.push_back({ctx.worldToPixels.Apply(p), 0.5f * Lerp(startWidth, endWidth, age) * ctx.pixelsPerUnit,
                       Color::Lerp(startColor, endColor, age), 1 - age});
    };
    for (const Point& p : points_) add(p.pos, p.at);
    // Ties the band to the object, which can have moved on since the last recorded point.
    if (emitting) add(transform().position(), now);
    detail::AddStrip(out, pic, pts, Key(blend));
}

} // namespace vm
