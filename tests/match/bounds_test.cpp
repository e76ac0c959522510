// The screen-edge walls: on the screen's edges, moved in by their offsets, the floor switched off
// in the customization arena, and the side walls' bounciness.
#include "MatchFixture.h"

#include "content/ArenaScenes.h"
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
    float halfWidth() const { return 5.0f * 1920 / 1080; }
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
        b->fieldHalfWidth = 0; // the screen's edges, as the phone has them
        b->enableOffset = c.offsets;
        b->sidesOffset = c.sides;
        b->topOffset = c.top;
        Camera* cam = Camera::main();
        cam->transform().localPosition.x = 3; // the view has slid sideways
        Frames(1);
        const float ppu = 1080 / 10.0f;
        const float in = c.offsets ? c.sides / ppu : 0, down = c.offsets ? c.top / ppu : 0;
        EXPECT_NEAR(b->leftBoundary->transform.position().x, 3 - halfWidth() + in, 1e-3f);
        EXPECT_NEAR(b->rightBoundary->transform.position().x, 3 + halfWidth() - in, 1e-3f);
        EXPECT_NEAR(b->topBoundary->transform.position().y, 5 - down, 1e-3f);
        EXPECT_NEAR(b->topBoundary->transform.position().x, 3, 1e-3f);
        EXPECT_NEAR(b->leftBoundary->transform.position().y, 0, 1e-3f);
        for (GameObject* o : std::vector<GameObject*>(engine->roots())) engine->DestroyImmediate(o);
        scene = engine->CreateObject("Managers")->AddComponent<ManagerScene>();
        scene->currentSceneIndex = 4;
    }
}

// A fight arena keeps its own field: on a screen wider than the field the side walls stand the
// field's half width from the view's centre, on a narrower one the screen's edges hold.
TEST_F(BoundsTest, ArenaSideWallsKeepToTheFieldOnAWideScreen) {
    Arena();
    ScreenBoundaries* b = ScreenBoundaries::instance;
    ASSERT_NE(b, nullptr);
    ASSERT_GT(b->fieldHalfWidth, 0);
    ASSERT_LT(b->fieldHalfWidth, halfWidth()) << "the test screen is wider than the field";
    Camera::main()->transform().localPosition.x = -2;
    Frames(1);
    EXPECT_NEAR(b->leftBoundary->transform.position().x, -2 - b->fieldHalfWidth, 1e-3f);
    EXPECT_NEAR(b->rightBoundary->transform.position().x, -2 + b->fieldHalfWidth, 1e-3f);
    EXPECT_NEAR(b->topBoundary->transform.position().y, 5, 1e-3f) << "the top wall keeps to the screen";
    b->fieldHalfWidth = halfWidth() + 3; // a field wider than the screen
    Frames(1);
    EXPECT_NEAR(b->leftBoundary->transform.position().x, -2 - halfWidth(), 1e-3f);
    EXPECT_NEAR(b->rightBoundary->transform.position().x, -2 + halfWidth(), 1e-3f);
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
