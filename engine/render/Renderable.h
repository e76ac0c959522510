#pragma once
// The base of every component that draws in the world. Each frame the renderer visits the active
// objects (in hierarchy order) and asks each enabled Renderable to add its geometry to the world
// draw list; the list is then sorted by sorting layer, order and submission.
#include <string>

#include "engine/core/Component.h"
#include "engine/render/DrawList.h"

namespace vm {

// The frame's view of the world.
struct DrawContext {
    Affine2 worldToPixels;      // world units to pixels (origin bottom left, y up)
    float pixelsPerUnit = 100;  // of the camera
    Rect viewWorld;             // the visible part of the world
    int width = 0, height = 0;  // output pixels
    int frame = 0;
};

class Renderable : public Component {
public:
    std::string sortingLayerName = "Default";
    int sortingOrder = 0; // -32768..32767, higher draws on top

    // Adds this component's geometry. Called once per drawn frame, after LateUpdate.
    virtual void Submit(DrawList& out, const DrawContext& ctx) = 0;

protected:
    Renderable() = default;
    Renderable(const Renderable&) = default;
    void RenderableFields(FieldVisitor& v) {
        v.Visit("sortingLayerName", sortingLayerName);
        v.Visit("sortingOrder", sortingOrder);
    }
    // The sort key for this component's layer and order (the layer's rank is cached).
    DrawKey Key(BlendMode blend = BlendMode::Alpha) const;

private:
    mutable std::string rankName_;
    mutable int rank_ = -1, rankVersion_ = 0;
};

} // namespace vm
