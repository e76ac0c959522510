#pragma once
// A fading band behind a moving object: the points it passed in the last `time` seconds (game
// time), wide and `startColor` at the object, `endWidth` and `endColor` at the tail.
#include <string>
#include <vector>

#include "engine/render/Renderable.h"

namespace vm {

class TrailRenderer : public Renderable {
    VM_COMPONENT(TrailRenderer)
public:
    float time = 0.5f;               // seconds a point stays
    float startWidth = 0.2f, endWidth = 0; // world units
    Color startColor = Color::White();
    Color endColor{1, 1, 1, 0};
    float minVertexDistance = 0.05f; // world units between recorded points
    bool emitting = true;
    std::string picture;
    BlendMode blend = BlendMode::Alpha;

    void Fields(FieldVisitor& v) override;
    void OnEnable() override;
    void LateUpdate() override;
    void Submit(DrawList& out, const DrawContext& ctx) override;

    void Clear();
    int positionCount() const { return static_cast<int>(points_.size()); }
    Vec2 GetPosition(int i) const { return points_[i].pos; } // oldest first

private:
    struct Point {
        Vec2 pos;
        double at;
    };
    void Prune(double now);
    std::vector<Point> points_;
};

} // namespace vm
