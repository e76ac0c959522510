#pragma once
// A polyline with a width and a colour from start to end (lerped along the points).
#include <string>
#include <vector>

#include "engine/render/Renderable.h"

namespace vm {

class LineRenderer : public Renderable {
    VM_COMPONENT(LineRenderer)
public:
    std::vector<Vec2> positions;
    bool useWorldSpace = true; // false: points are local to the object
    float startWidth = 0.1f, endWidth = 0.1f; // world units
    Color startColor = Color::White(), endColor = Color::White();
    std::string picture; // "" = plain colour; a picture is stretched along the line
    BlendMode blend = BlendMode::Alpha;

    void Fields(FieldVisitor& v) override;
    void Submit(DrawList& out, const DrawContext& ctx) override;

    void SetPositions(std::vector<Vec2> points) { positions = std::move(points); }
    void SetPosition(int index, Vec2 p);
    int positionCount() const { return static_cast<int>(positions.size()); }
};

} // namespace vm
