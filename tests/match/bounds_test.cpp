// The screen-edge walls: on the screen's edges, moved in by their offsets, the floor switched off
// in the customization arena, and the side walls' bounciness.
#include "MatchFixture.h"

#include "scenes/ArenaScenes.h"
#include "world/ScreenBoundaries.h"

using namespace vm;

struct BoundsTest : MatchFixture {
    ManagerScene* scene = nullptr;

    void SetUp() override {
        MatchFixture::SetUp();
        scene = engine->CreateObject("Managers")->AddComponent<ManagerScene>();
        scene->currentSceneIndex = 4;
    }
    void Arena() {
        BuildArenaScene(4);
        ManagerScene::sceneCamera = Camera::main();
        Frames(1);
    }
    static float halfWidth() { return Camera::main()->halfWidth(); }
    static float halfHeight() { return Camera::main()->orthographicSize; }
};

TEST_F(BoundsTest, WallsSitOnTheScreenEdgesAndMoveInByTheirOffsets) {
    struct Case {
        bool offsets;
        float sides, top; // pixels
    };
    for (const Case c : {Case{false, 96, 54}, Case{true, 96, 54}, Case{true, 0, 216}}) {
        SCOPED_TRACE(c.offsets ? "offsets on" : "offsets off");
        Arena();
        ScreenBoundaries* b = ScreenBoundaries::instance;
        ASSERT_NE(b, nullptr);
        b->enableOffset = c.offsets;
        b->sidesOffset = c.sides;
        b->topOffset = c.top;
        Camera* cam = Camera::main();
        cam->transform().localPosition.x = 3; // the view has slid sideways
        Frames(1);
        const float ppu = 1080 / (2 * halfHeight());
        const float in = c.offsets ? c.sides / ppu : 0, down = c.offsets ? c.top / ppu : 0;
        EXPECT_NEAR(b->leftBoundary->transform.position().x, 3 - halfWidth() + in, 1e-3f);
        EXPECT_NEAR(b->rightBoundary->transform.position().x, 3 + halfWidth() - in, 1e-3f);
        EXPECT_NEAR(b->topBoundary->transform.position().y, halfHeight() - down, 1e-3f);
        EXPECT_NEAR(b->topBoundary->transform.position().x, 3, 1e-3f);
        EXPECT_NEAR(b->leftBoundary->transform.position().y, 0, 1e-3f);
        for (GameObject* o : std::vector<GameObject*>(engine->roots())) engine->DestroyImmediate(o);
        scene = engine->CreateObject("Managers")->AddComponent<ManagerScene>();
        scene->currentSceneIndex = 4;
    }
}

// Every screen shape frames the same field: the side walls on the screen's edges, the field's
// width between them, the floor where the arena's art has it, and room above the fighters' heads
// below the HUD's top line.
TEST_F(BoundsTest, EveryScreenShapeFramesTheFieldWithTheWallsOnItsEdges) {
    struct Shape {
        int w, h;
    };
    for (const Shape sh : {Shape{1920, 1080}, Shape{1280, 720}, Shape{2340, 1080}, Shape{2048, 1536}}) {
        SCOPED_TRACE(std::to_string(sh.w) + "x" + std::to_string(sh.h));
        Screen::Set(sh.w, sh.h);
        for (int index = 4; index <= 8; ++index) {
            SCOPED_TRACE(index);
            scene->currentSceneIndex = index;
            BuildArenaScene(index);
            ManagerScene::sceneCamera = Camera::main();
            Frames(3);
            ScreenBoundaries* b = ScreenBoundaries::instance;
            ASSERT_NE(b, nullptr);
            Camera* cam = Camera::main();
            const float left = b->leftBoundary->transform.position().x;
            const float right = b->rightBoundary->transform.position().x;
            EXPECT_NEAR(left, cam->transform().position().x - cam->halfWidth(), 1e-3f) << "on the left edge";
            EXPECT_NEAR(right, cam->transform().position().x + cam->halfWidth(), 1e-3f) << "on the right edge";
            EXPECT_NEAR(right - left, 2 * kFightFieldHalfWidth, 1e-3f) << "the same field on every shape";
            EXPECT_NEAR(b->topBoundary->transform.position().y, cam->transform().position().y + halfHeight(), 1e-3f);
            // The floor at the art's floor line; a standing doll (about 2.5 units) and the HUD's
            // top line (the goal bar, 80 of 1080 reference pixels) fit above it.
            const float floorY = b->surfaceCollider->transform().position().y;
            const float bottom = cam->transform().position().y - halfHeight();
            EXPECT_NEAR((floorY - bottom) / (2 * halfHeight()), ArenaLookFor(index).floorLine, 1e-3f);
            const float hudLine = cam->transform().position().y + halfHeight() * (1 - 2 * 80.0f / 1080);
            EXPECT_GT(hudLine - floorY, 2.5f + 1) << "room for a doll and its jump";
            for (GameObject* o : std::vector<GameObject*>(engine->roots()))
                if (o != scene->gameObject()) engine->DestroyImmediate(o);
        }
    }
}

TEST_F(BoundsTest, FloorIsOffOnlyInTheCustomizationArena) {
    Arena();
    Collider* floor = ScreenBoundaries::instance->surfaceCollider.get();
    ASSERT_NE(floor, nullptr);
    for (int index : {4, 3, 5, 8, 3}) {
        scene->currentSceneIndex = index;
        Frames(1);
        EXPECT_EQ(floor->enabled(), index != 3) << index;
    }
}

// The pause menu's three bounce steps: a ball thrown at a side wall comes back at the wall's
// bounciness times its speed, right after the change.
TEST_F(BoundsTest, BouncinessStepsReachTheSideWallsAtOnce) {
    Arena();
    Physics2D::SetGravity({0, 0});
    GameObject* ball = engine->CreateObject("Ball");
    auto* rb = ball->AddComponent<Rigidbody2D>();
    auto* circle = ball->AddComponent<CircleCollider2D>();
    circle->SetRadius(0.2f);
    circle->SetSharedMaterial(PhysicsMaterial2D::Create(0, 0));
    const float speed = 4;
    for (float bounce : {1.0f, 0.0f, 2.0f, 1.0f}) {
        SCOPED_TRACE(bounce);
        ManagerSettings::boundariesBounciness(bounce);
        ManagerSettings::ApplyBoundariesBounciness();
        for (bool left : {true, false}) {
            GameObject* wall = (left ? ScreenBoundaries::instance->leftBoundary : ScreenBoundaries::instance->rightBoundary).get();
            ASSERT_NE(wall, nullptr);
            EXPECT_TRUE(wall->activeSelf());
            EXPECT_FLOAT_EQ(wall->GetComponent<Collider>()->bounciness(), bounce);
        }
        rb->SetPosition({ScreenBoundaries::instance->leftBoundary->transform.position().x + 2, 1});
        rb->SetVelocity({-speed, 0});
        ASSERT_TRUE(FramesUntil([&] { return rb->velocity().x > -speed * 0.5f; }, 120));
        Frames(2);
        EXPECT_NEAR(rb->velocity().x, speed * bounce, 0.15f * speed);
    }
}

TEST_F(BoundsTest, ANewArenaTakesTheSavedBounciness) {
    SaveDataBundle::saveData.bounciness = 0;
    Arena();
    EXPECT_FLOAT_EQ(ScreenBoundaries::leftCollider->bounciness(), 0);
    EXPECT_FLOAT_EQ(ScreenBoundaries::rightCollider->bounciness(), 0);
    EXPECT_EQ(ScreenBoundaries::leftCollider->sharedMaterial(), ScreenBoundaries::rightCollider->sharedMaterial());
}
