// Draw order: sorting layer, then order inside the layer, then submission; the screen pass on top.
#include <gtest/gtest.h>

#include "RenderTestSupport.h"
#include "engine/core/Camera.h"
#include "engine/core/Engine.h"
#include "engine/render/Renderer.h"
#include "engine/render/SortingLayers.h"
#include "engine/render/SpriteRenderer.h"

namespace vm {
namespace {

// Checks the order and number of items in the renderer's draw lists; no pixels are read. Tests add
// tagged-by-name sprites through Sprite, run eng.Frame, and compare DrawnNames with the expected
// sequence. World items and screen items are kept in separate lists, read through lastWorld and
// lastScreen after the frame. The layer order is static state shared between tests, so SetUp
// resets it each time.
class DrawOrder : public ::testing::Test {
protected:
    void SetUp() override {
        test::UseContentAtlas();
        SortingLayers::SetOrder(SortingLayers::Defaults());
        renderer = Renderer::CreateHeadless(320, 180);
        ASSERT_TRUE(renderer);
        renderer->Attach(eng);
        GameObject* cam = eng.CreateObject("Camera");
        cam->tag = "MainCamera";
        // Ten units fill the 180 pixel height, so the view reaches about 8.9 units to each side.
        // Sprites placed within that range are drawn.
        cam->AddComponent<Camera>()->orthographicSize = 5;
    }
    // Returns the component so that a test can still change it before the frame. Sprites sit at
    // the origin by default and overlap, which does not matter because order is read from the
    // list.
    SpriteRenderer* Sprite(const std::string& name, const std::string& layer, int order, Vec2 at = {0, 0}) {
        GameObject* o = eng.CreateObject(name);
        o->transform.localPosition = {at.x, at.y, 0};
        auto* s = o->AddComponent<SpriteRenderer>();
        s->sprite = "Square";
        s->sortingLayerName = layer;
        s->sortingOrder = order;
        return s;
    }
    std::vector<std::string> DrawnNames() {
        std::vector<std::string> names;
        // The list is already sorted when the frame ends, so the names come out in drawing order.
        // An item without a source object shows as a question mark instead of being dropped.
        for (const DrawItem& it : renderer->lastWorld().items())
            names.push_back(it.source ? it.source->name : std::string("?"));
        return names;
    }
    Engine eng;
    std::unique_ptr<Renderer> renderer;
};

TEST_F(DrawOrder, LayerThenOrderThenSubmission) {
    // Created in an order unlike the expected one.
    Sprite("item", "Item", 0);
    Sprite("effects", "Effects", -100);
    Sprite("player high", "Player Limb", 5);
    Sprite("player low", "Player Limb", -3);
    // A large order cannot lift a sprite out of its layer: background is drawn first despite
    // 30000, and effects comes last despite -100.
    Sprite("background", "Background", 30000);
    Sprite("tie first", "Opponent Limb", 1);
    // Same layer and same order as the sprite before it, so submission has to decide. An unstable
    // sort could swap the two.
    Sprite("tie second", "Opponent Limb", 1);
    Sprite("garbage", "Garbage", 0);
    eng.Frame(1 / 60.f);
    EXPECT_EQ(DrawnNames(), (std::vector<std::string>{"background", "garbage", "player low", "player high",
                                                      "tie first", "tie second", "item", "effects"}));
    EXPECT_EQ(renderer->stats().worldItems, 8);
}

TEST_F(DrawOrder, FollowsContentLayerOrderAndChanges) {
    Sprite("a", "Foreground", 0);
    Sprite("b", "Background", 0);
    // Foreground now comes before Background, the reverse of the default order, so a is drawn
    // first.
    SortingLayers::SetOrder({"Foreground", "Default", "Background"});
    eng.Frame(1 / 60.f);
    EXPECT_EQ(DrawnNames(), (std::vector<std::string>{"a", "b"}));
    // The same sprites swap places on the next frame, which shows that layer names are resolved
    // again after the order changes and not fixed when a sprite is created.
    SortingLayers::SetOrder(SortingLayers::Defaults());
    eng.Frame(1 / 60.f);
    EXPECT_EQ(DrawnNames(), (std::vector<std::string>{"b", "a"}));
}

TEST_F(DrawOrder, UnknownLayerDrawsAsDefaultAndIsLoggedOnce) {
    test::LogCapture log;
    Sprite("default", "Default", 0);
    // The misspelt layer is deliberate. The sprite sorts as if in Default, and its order 1 puts it
    // after the one with order 0.
    Sprite("typo", "Efects", 1);
    Sprite("bg", "Background", 0);
    eng.Frame(1 / 60.f);
    // The second frame meets the unknown name again, and the log must still hold one message.
    eng.Frame(1 / 60.f);
    EXPECT_EQ(DrawnNames(), (std::vector<std::string>{"bg", "default", "typo"}));
    EXPECT_EQ(log.Count("'Efects'"), 1);
}

TEST_F(DrawOrder, HiddenDisabledAndMissingThingsAreNotDrawn) {
    test::LogCapture log;
    Sprite("shown", "Default", 0);
    Sprite("disabled", "Default", 0)->SetEnabled(false);
    Sprite("inactive", "Default", 0)->gameObject()->SetActive(false);
    Sprite("clear", "Default", 0)->color.a = 0;
    // x = 100 is far outside the view, so this sprite is the one that counts as culled. The
    // disabled, inactive, fully transparent and missing ones are left out without raising that
    // number.
    Sprite("offscreen", "Default", 0, {100, 0});
    Sprite("missing", "Default", 0)->sprite = "No Such Picture";
    eng.Frame(1 / 60.f);
    eng.Frame(1 / 60.f);
    EXPECT_EQ(DrawnNames(), (std::vector<std::string>{"shown"}));
    // Still 1 after two frames, so the count starts afresh with each frame.
    EXPECT_EQ(renderer->stats().culled, 1);
    EXPECT_EQ(log.Count("No Such Picture"), 1);
}

TEST_F(DrawOrder, SameTextureDrawsInOneBatch) {
    // Layers alternate and x runs from -2.5 to 2.4, so all 50 sprites are in view. They share a
    // texture, so neither the layer nor the order may split the batch.
    for (int i = 0; i < 50; ++i) Sprite("s" + std::to_string(i), i % 2 ? "Item" : "Effects", i, {i * 0.1f - 2.5f, 0});
    eng.Frame(1 / 60.f);
    EXPECT_EQ(renderer->stats().worldItems, 50);
    EXPECT_EQ(renderer->stats().batches, 1);
}

TEST_F(DrawOrder, ScreenPassSortsByOrderAndDrawsAfterTheWorld) {
    int square = Sprites::Find("Square");
    int pass = renderer->AddScreenPass([&](Renderer& r) { r.DrawScreenRect(square, {10, 10, 20, 20}, Color::White(), 5); });
    // These two calls are queued before the frame and join the pass's rectangle in one sorted
    // list: -2, 5, 7. The order in which they were submitted does not decide.
    renderer->DrawScreenRect(square, {0, 0, 20, 20}, Color::White(), 7);
    renderer->DrawScreenRect(square, {0, 0, 20, 20}, Color::White(), -2);
    Sprite("world", "Foreground", 32767);
    eng.Frame(1 / 60.f);
    const auto& items = renderer->lastScreen().items();
    // The world sprite has order 32767 but is not among these three, because the world is kept in
    // its own list.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].order, -2);
    EXPECT_EQ(items[1].order, 5);
    EXPECT_EQ(items[2].order, 7);
    // Calls made during a frame last for that frame only; passes repeat.
    eng.Frame(1 / 60.f);
    EXPECT_EQ(renderer->lastScreen().items().size(), 1u);
    // The id returned by AddScreenPass is what ends a pass; until then it runs in each frame.
    renderer->RemoveScreenPass(pass);
    eng.Frame(1 / 60.f);
    EXPECT_TRUE(renderer->lastScreen().items().empty());
}

TEST_F(DrawOrder, TurnedScreenPictureFollowsItsTransform) {
    // A 40 px picture turned a quarter left about its centre at (100, 100).
    Affine2 m = Affine2::TRS({100, 100}, 90, {40, 40}) * Affine2::TRS({-0.5f, -0.5f}, 0, {1, 1});
    renderer->DrawScreenPicture(Sprites::Find("Circle"), m, Color::White(), 0);
    eng.Frame(1 / 60.f);
    const DrawList& l = renderer->lastScreen();
    ASSERT_EQ(l.items().size(), 1u);
    Vec2 corner = l.vertices()[l.items()[0].firstVertex + 1].pos; // the picture's bottom right
    // Matrices apply from right to left. The bottom right corner (1, 0) becomes (0.5, -0.5), is
    // scaled to (20, -20), turned to (20, 20) and moved to (120, 120). Without the turn it would
    // be at (120, 80).
    EXPECT_NEAR(corner.x, 120, 1e-3f);
    EXPECT_NEAR(corner.y, 80 + 40, 1e-3f);
}

} // namespace
} // namespace vm
