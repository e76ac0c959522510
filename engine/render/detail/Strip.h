#pragma once
// Inside the renderer only: a polyline as a band of triangles with mitred joints.
#include <vector>

#include "engine/render/DrawList.h"

namespace vm::detail {

struct StripPoint {
    Vec2 pos;        // pixels
    float halfWidth; // pixels
    Color color;
    float u;         // along the band, 0..1
};

void AddStrip(DrawList& out, int picture, const std::vector<StripPoint>& points, const DrawKey& key);

} // namespace vm::detail
