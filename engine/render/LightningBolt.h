#pragma once
// A jagged electric line from its object to a target (an object, or a world point when there is
// none), with a glow. The jags change every few frames; the ends always sit on the object and
// the target, even while they move. Hidden until Show().
#include <vector>

#include "engine/render/Renderable.h"
#include "engine/render/detail/VisualRandom.h"

namespace vm {

class LightningBolt : public Renderable {
    VM_COMPONENT(LightningBolt)
public:
    ObjRef target;
    Vec2 targetPoint;     // world; used while `target` is none
    int segments = 14;
    float jaggedness = 0.07f; // largest sideways step, as a fraction of the bolt's length
    int refreshFrames = 3;    // new jags every this many frames
    float width = 0.04f;      // world units
    float glowWidth = 0.4f;
    Color color{0.95f, 0.97f, 1, 1};
    Color glowColor{0.45f, 0.65f, 1, 0.9f}; // blended, not added, so it shows on light skies too
    bool showOnStart = false;

    LightningBolt() { sortingLayerName = "Effects"; }

    void Fields(FieldVisitor& v) override;
    void Start() override;
    void LateUpdate() override;
    void Submit(DrawList& out, const DrawContext& ctx) override;

    void Show();
    void Hide();
    bool isShown() const { return shown_; }
    void SetTarget(GameObject* obj) { target = ObjRef(obj); }
    void SetTarget(Vec2 worldPoint) {
        target.reset();
        targetPoint = worldPoint;
    }
    Vec2 TargetPosition() const;
    // The bolt's points in the world, from the object to the target (brought up to date).
    const std::vector<Vec2>& Points();

private:
    void Rejitter();
    std::vector<float> offsets_; // sideways, as a fraction of the length
    std::vector<Vec2> points_;
    int jitterFrame_ = -1000;
    bool shown_ = false;
    detail::OwnRandom rng_;
};

} // namespace vm
