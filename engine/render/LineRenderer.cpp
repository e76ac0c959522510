/*
 * Turns a list of points into one strip whose width and colour change with the distance travelled
 * along the line.
 */
#include "engine/render/LineRenderer.h"

#include "engine/core/GameObject.h"
#include "engine/render/Sprites.h"
#include "engine/render/detail/Strip.h"

namespace vm {

void LineRenderer::Fields(FieldVisitor& v) {
    v.Visit("positions", positions);
    v.Visit("useWorldSpace", useWorldSpace);
    v.Visit("startWidth", startWidth);
    v.Visit("endWidth", endWidth);
    v.Visit("startColor", startColor);
    v.Visit("endColor", endColor);
    v.Visit("picture", picture);
    v.Visit("blend", blend);
    RenderableFields(v);
}

void LineRenderer::SetPosition(int index, Vec2 p) {
    if (index < 0) return;
    // Writing past the end grows the list; the points in between are default ones.
    if (index >= static_cast<int>(positions.size())) positions.resize(index + 1);
    positions[index] = p;
}

void LineRenderer::Submit(DrawList& out, const DrawContext& ctx) {
    if (positions.size() < 2) return;
    int pic = picture.empty() ? Sprites::White() : Sprites::FindOrWarn(picture, "line");
    if (!Sprites::Get(pic)) return;
    // The object's matrix moves local points only. The width below uses the camera's scale alone,
    // so scaling the object does not thicken the line.
    Affine2 m = useWorldSpace ? ctx.worldToPixels : ctx.worldToPixels * transform().WorldMatrix();
    std::vector<detail::StripPoint> pts;
    pts.reserve(positions.size());
    float total = 0;
    std::vector<float> along(positions.size(), 0);
    for (size_t i = 1; i < positions.size(); ++i) {
        total += Vec2::Distance(positions[i], positions[i - 1]);
        along[i] = total;
    }
    for (size_t i = 0; i < positions.size(); ++i) {
        // Points at x = 0, 3 and 4 get t = 0, 0.75 and 1. When all points coincide there is no
        // length to divide by, so the index decides.
        float t = total > 0 ? along[i] / total : static_cast<float>(i) / static_cast<float>(positions.size() - 1);
        pts.push_back({m.Apply(positions[i]), 0.5f * Lerp(startWidth, endWidth, t) * ctx.pixelsPerUnit,
                       Color::Lerp(startColor, endColor, t), t});
    }
    detail::AddStrip(out, pic, pts, Key(blend));
}

} // namespace vm
