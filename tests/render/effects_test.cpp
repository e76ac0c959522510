// Lines, trails and the lightning bolt.
#include <gtest/gtest.h>

#include "RenderTestSupport.h"
#include "engine/core/Camera.h"
#include "engine/core/Engine.h"
#include "engine/render/LightningBolt.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Renderer.h"
#include "engine/render/TextMesh.h"
#include "engine/render/TrailRenderer.h"

namespace vm {
namespace {

// Checks lines, trails, bolts and world text by the geometry they hand to the renderer, not by
// finished pixels. Each test sets up components, steps the engine with Run and then measures the
// vertices of the last world draw list through Drawn, so a change shows only after another frame.
// The camera sits at the world origin in the middle of a 400 px view, which puts world x at pixel
// 200 + 40 * x; the expected numbers below are built on that.
class Effects : public ::testing::Test {
protected:
    void SetUp() override {
        test::UseContentAtlas();
        renderer = Renderer::CreateHeadless(400, 400);
        renderer->Attach(eng);
        GameObject* cam = eng.CreateObject("Camera");
        cam->tag = "MainCamera";
        // The size is half the view height: 400 px / (2 * 5 units) = 40 px per unit.
        cam->AddComponent<Camera>()->orthographicSize = 5; // 40 px per unit
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) eng.Frame(1 / 60.f);
    }
    // Bounding box (pixels) of the world items drawn by `obj`.
    Rect Drawn(GameObject* obj) {
        const DrawList& l = renderer->lastWorld();
        // The box starts inside out, so the first vertex sets all four sides. If the object drew
        // nothing it stays that way, and the x1 < x0 test below turns it into an empty Rect with
        // width 0.
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (const DrawItem& it : l.items()) {
            if (it.source.get() != obj) continue;
            for (uint32_t i = it.firstVertex; i < it.firstVertex + it.vertexCount; ++i) {
                Vec2 p = l.vertices()[i].pos;
                x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
            }
        }
        return x1 < x0 ? Rect{} : Rect{x0, y0, x1 - x0, y1 - y0};
    }
    // Declared before the renderer, so it is destroyed after it: the renderer is attached to this
    // engine.
    Engine eng;
    std::unique_ptr<Renderer> renderer;
};

TEST_F(Effects, LightningReachesItsMovingTarget) {
    GameObject* from = eng.CreateObject("hitter");
    from->transform.localPosition = {-2, 1, 0};
    GameObject* limb = eng.CreateObject("limb");
    limb->transform.localPosition = {3, -1, 0};
    auto* bolt = from->AddComponent<LightningBolt>();
    bolt->SetTarget(limb);
    bolt->Show();
    std::vector<Vec2> first;
    for (int f = 0; f < 12; ++f) {
        limb->transform.localPosition = {3 + f * 0.1f, -1, 0};
        Run(1);
        const auto& pts = bolt->Points();
        ASSERT_EQ(pts.size(), static_cast<size_t>(bolt->segments) + 1);
        EXPECT_EQ(pts.front(), (Vec2{-2, 1}));
        // The target moves before each frame, so an exact match means the bolt reads the target's
        // position anew every frame.
        EXPECT_EQ(pts.back(), limb->transform.position());
        if (f == 0) first = pts;
    }
    // It is jagged, and the jags change.
    const auto& now = bolt->Points();
    float off = 0, changed = 0;
    Vec2 a = now.front(), d = (now.back() - a).Normalized();
    for (size_t i = 1; i + 1 < now.size(); ++i) {
        // d has length 1, so the cross product is the point's distance from the straight line
        // between the ends. The end points are left out, as they lie on it.
        off = std::max(off, std::fabs(Vec2::Cross(d, now[i] - a)));
        changed = std::max(changed, (now[i] - first[i]).Length());
    }
    EXPECT_GT(off, 0.05f);
    EXPECT_GT(changed, 0.05f);
    // Drawn from end to end, with a glow.
    Rect box = Drawn(from);
    // The left end at x = -2 is pixel 120 and the last target at x = 4.1 is pixel 364; the limits,
    // 122 and 358, leave some slack.
    EXPECT_LT(box.x, 200 - 2 * 40 + 2);
    EXPECT_GT(box.x + box.w, 200 + 4 * 40 - 2);
    int items = 0;
    for (const DrawItem& it : renderer->lastWorld().items()) items += it.source.get() == from;
    EXPECT_EQ(items, 2);
}

TEST_F(Effects, LightningHidesAndFallsBackToAPoint) {
    GameObject* from = eng.CreateObject("hitter");
    auto* bolt = from->AddComponent<LightningBolt>();
    GameObject* limb = eng.CreateObject("limb");
    limb->transform.localPosition = {-3, 0, 0};
    bolt->SetTarget(limb);
    bolt->targetPoint = {1, 2};
    Run(1);
    EXPECT_FALSE(bolt->isShown());
    EXPECT_EQ(Drawn(from).w, 0); // hidden until shown
    bolt->Show();
    Run(1);
    EXPECT_GT(Drawn(from).w, 0);
    bolt->Hide();
    eng.Destroy(limb);
    Run(1);
    EXPECT_EQ(Drawn(from).w, 0);
    // The points are kept up to date even while the bolt is hidden.
    EXPECT_EQ(bolt->Points().back(), (Vec2{1, 2})); // the target is gone: the point counts
}

TEST_F(Effects, TrailFollowsAndForgets) {
    GameObject* o = eng.CreateObject("eater");
    auto* trail = o->AddComponent<TrailRenderer>();
    trail->time = 0.5f;
    trail->startWidth = 0.5f;
    for (int f = 0; f < 30; ++f) {
        o->transform.localPosition = {f * 0.1f, 0, 0};
        Run(1);
    }
    // Half a second at 6 units per second: about 3 units of trail behind x = 2.9.
    Rect box = Drawn(o);
    EXPECT_NEAR(box.x + box.w, 200 + 2.9f * 40, 12);
    EXPECT_NEAR(box.w, 3.0f * 40, 20);
    EXPECT_LE(box.h, 0.5f * 40 + 1);
    int before = trail->positionCount();
    EXPECT_GT(before, 20);
    // 40 frames are 0.67 s, longer than the trail's 0.5 s.
    Run(40); // standing still: the points age out
    EXPECT_LE(trail->positionCount(), 1);
}

TEST_F(Effects, LineHasItsWidthAndColours) {
    GameObject* o = eng.CreateObject("rope");
    auto* line = o->AddComponent<LineRenderer>();
    line->positions = {{-2, 0}, {0, 0}, {2, 0}};
    line->startWidth = line->endWidth = 0.5f;
    line->startColor = {1, 0, 0, 1};
    line->endColor = {0, 0, 1, 1};
    Run(1);
    Rect box = Drawn(o);
    EXPECT_NEAR(box.w, 160, 1);
    EXPECT_NEAR(box.h, 20, 1);
    const DrawList& l = renderer->lastWorld();
    ASSERT_EQ(l.items().size(), 1u);
    const DrawItem& it = l.items()[0];
    // Vertices run from the start of the line to its end, so the first carries the start colour
    // and the last the end colour, as bytes from 0 to 255.
    EXPECT_EQ(l.vertices()[it.firstVertex].color.r, 255);
    EXPECT_EQ(l.vertices()[it.firstVertex + it.vertexCount - 1].color.b, 255);
    // In local space the line moves with its object.
    line->useWorldSpace = false;
    o->transform.localPosition = {1, 0, 0};
    Run(1);
    // The left end is now at -2 + 1 = -1, pixel 160; read as world positions it would still be at
    // 120.
    EXPECT_NEAR(Drawn(o).x, 200 - 40, 1);
}

TEST_F(Effects, WorldTextIsCrispAtAnyZoom) {
    GameObject* o = eng.CreateObject("ammo");
    auto* t = o->AddComponent<TextMesh>();
    t->text = "12";
    t->fontSize = 30;
    t->characterSize = 0.025f; // 30 font units = 0.75 world units = 30 px at 40 px per unit
    Run(1);
    const DrawList& l = renderer->lastWorld();
    // Without this, an empty list would let the loop below pass without checking a single vertex.
    ASSERT_FALSE(l.items().empty());
    for (const DrawItem& it : l.items())
        for (uint32_t i = it.firstVertex; i < it.firstVertex + it.vertexCount; ++i) {
            Vec2 p = l.vertices()[i].pos;
            EXPECT_FLOAT_EQ(p.x, std::round(p.x)); // whole pixels: no resampled glyphs
            EXPECT_FLOAT_EQ(p.y, std::round(p.y));
        }
    float small = Drawn(o).h;
    o->transform.localScale = {2, 2, 1};
    Run(1);
    // Glyph edges sit on whole pixels, so the height need not double exactly.
    EXPECT_NEAR(Drawn(o).h, 2 * small, 3);
}

} // namespace
} // namespace vm
