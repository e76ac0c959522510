/*
 * Draws a flickering bolt as textured strips between the object and its target. Rejitter makes the
 * sideways offsets, Points turns them into world positions, and Submit builds the glow and the
 * core from those. The offsets are kept for a few frames, but both ends are read again on each
 * Points call, so a kept shape stretches and turns with moving ends.
 */
#include "engine/render/LightningBolt.h"

#include <cmath>

#include "engine/core/Engine.h"
#include "engine/render/Sprites.h"
#include "engine/render/detail/Strip.h"

namespace vm {

void LightningBolt::Fields(FieldVisitor& v) {
    v.Visit("target", target);
    v.Visit("targetPoint", targetPoint);
    v.Visit("segments", segments);
    v.Visit("jaggedness", jaggedness);
    v.Visit("refreshFrames", refreshFrames);
    v.Visit("width", width);
    v.Visit("glowWidth", glowWidth);
    v.Visit("color", color);
    v.Visit("glowColor", glowColor);
    v.Visit("showOnStart", showOnStart);
    RenderableFields(v);
}

void LightningBolt::Start() {
    if (showOnStart) shown_ = true;
}

void LightningBolt::Show() {
    if (!shown_) jitterFrame_ = -1000; // a fresh shape each time it flashes
    shown_ = true;
}

void LightningBolt::Hide() { shown_ = false; }

Vec2 LightningBolt::TargetPosition() const {
    if (GameObject* t = target.get()) return t->transform.position();
    return targetPoint;
}

void LightningBolt::Rejitter() {
    // Zero or negative segments count as 1, which leaves just the two ends and a straight line.
    int n = std::max(1, segments);
    offsets_.assign(static_cast<size_t>(n) + 1, 0.0f);
    // A random walk pinned to zero at both ends, so the bolt always leaves and lands exactly.
    float walk = 0;
    for (int i = 1; i < n; ++i) {
        walk += rng_.Range(-1.0f, 1.0f) * jaggedness;
        walk = Clamp(walk, -jaggedness * 1.5f, jaggedness * 1.5f);
        float t = static_cast<float>(i) / static_cast<float>(n);
        float envelope = std::sin(t * kPi); // calm near the ends
        // With 14 segments the middle keeps the full walk, while point 1 keeps about half of it
        // (0.35 + 0.65 * 0.22).
        offsets_[i] = walk * (0.35f + 0.65f * envelope);
    }
}

const std::vector<Vec2>& LightningBolt::Points() {
    int frame = Engine::Exists() ? Engine::Get().time().frameCount : 0;
    // New offsets are due when the segment count changed, when the shape is old enough, or when
    // the frame counter went backwards.
    if (offsets_.size() != static_cast<size_t>(std::max(1, segments)) + 1 ||
        frame - jitterFrame_ >= std::max(1, refreshFrames) || frame < jitterFrame_) {
        Rejitter();
        jitterFrame_ = frame;
    }
    Vec2 a = transform().position(), b = TargetPosition();
    Vec2 d = b - a;
    float len = d.Length();
    // The unit normal; a bolt of no length gets a zero one instead of a division by zero.
    Vec2 n = len > 1e-6f ? Vec2{-d.y / len, d.x / len} : Vec2{0, 0};
    size_t count = offsets_.size();
    points_.resize(count);
    for (size_t i = 0; i < count; ++i) {
        float t = static_cast<float>(i) / static_cast<float>(count - 1);
        points_[i] = a + d * t + n * (offsets_[i] * len);
    }
    // Rounding in a + d * t could miss the ends by a little.
    points_.front() = a;
    points_.back() = b;
    return points_;
}

void LightningBolt::LateUpdate() {
    if (shown_) Points();
}

void LightningBolt::Submit(DrawList& out, const DrawContext& ctx) {
    if (!shown_) return;
    const auto& pts = Points();
    std::vector<detail::StripPoint> strip;
    strip.reserve(pts.size());
    // The glow samples the middle column of the soft dot, so it fades out across its width.
    int soft = Sprites::Find("Soft Dot");
    auto band = [&](int picture, bool soften, float w, Color c) {
        strip.clear();
        for (size_t i = 0; i < pts.size(); ++i) {
            float t = static_cast<float>(i) / static_cast<float>(pts.size() - 1);
            float taper = 0.55f + 0.45f * std::sin(t * kPi); // thinner at the ends
            // The value is half the width: 0.04 units at 100 pixels per unit is 2 pixels in the
            // middle and 1.1 at the ends.
            strip.push_back({ctx.worldToPixels.Apply(pts[i]), std::max(0.75f, 0.5f * w * taper * ctx.pixelsPerUnit), c,
                             soften ? 0.5f : t});
        }
        detail::AddStrip(out, picture, strip, Key());
    };
    // The glow goes in before the core with the same key, so the core lies on top.
    if (soft >= 0) band(soft, true, glowWidth, glowColor);
    else band(Sprites::White(), false, glowWidth * 0.6f, glowColor * Color{1, 1, 1, 0.6f});
    band(Sprites::White(), false, width, color);
}

} // namespace vm
