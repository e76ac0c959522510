/*
 * Checks the transform arithmetic with numbers that can be worked by hand, then the camera's
 * mapping between screen and world. World poses are derived from local values up the parent chain,
 * so the tests write local values and read world ones, or the reverse. Mirroring by a negative
 * scale and changing the parent are the cases where the two differ most.
 */
#include <gtest/gtest.h>

#include "engine/core/Camera.h"
#include "engine/core/Engine.h"

using namespace vm;

TEST(Transform, LocalAndWorldConversions) {
    Engine eng;
    GameObject* p = eng.CreateObject("P");
    p->transform.localPosition = {2, 1, 0};
    p->transform.localEulerAngles = {0, 0, 90};
    p->transform.localScale = {2, 2, 1};
    GameObject* c = eng.CreateObject("C", p);
    c->transform.localPosition = {1, 0, 0};
    Vec2 w = c->transform.position();
    // The child's (1, 0) is scaled to (2, 0), turned by 90 degrees to (0, 2), then moved by (2, 1)
    // to (2, 3).
    EXPECT_NEAR(w.x, 2, 1e-5);
    EXPECT_NEAR(w.y, 3, 1e-5);
    EXPECT_NEAR(c->transform.rotation(), 90, 1e-4);
    c->transform.SetPosition(Vec2{0, 1});
    EXPECT_NEAR(c->transform.position().x, 0, 1e-5);
    EXPECT_NEAR(c->transform.position().y, 1, 1e-5);
    // The pair must undo each other under move, turn and scale together.
    Vec2 back = p->transform.InverseTransformPoint(p->transform.TransformPoint({0.3f, -0.7f}));
    EXPECT_NEAR(back.x, 0.3f, 1e-5);
    EXPECT_NEAR(back.y, -0.7f, 1e-5);
}

TEST(Transform, NegativeScaleMirrorsTheSubtree) {
    Engine eng;
    GameObject* hips = eng.CreateObject("Hips");
    GameObject* arm = eng.CreateObject("Arm", hips);
    arm->transform.localPosition = {1, 0, 0};
    arm->transform.localEulerAngles = {0, 0, 10};
    hips->transform.localScale = {-1, 1, 1};
    EXPECT_NEAR(arm->transform.position().x, -1, 1e-5);
    EXPECT_TRUE(arm->transform.IsMirrored());
    // A local +10 turn shows as -10 seen in the world.
    EXPECT_NEAR(arm->transform.rotation(), -10, 1e-4);
    arm->transform.SetRotation(-30);
    // Setting a world angle under a mirrored parent flips its sign on the way in: -30 in the world
    // is stored as +30.
    EXPECT_NEAR(arm->transform.localRotation(), 30, 1e-4);
    EXPECT_NEAR(arm->transform.rotation(), -30, 1e-4);
    EXPECT_NEAR(arm->transform.lossyScale().x, -1, 1e-5);
}

TEST(Transform, ReparentKeepsWorldPose) {
    Engine eng;
    GameObject* a = eng.CreateObject("A");
    a->transform.localPosition = {5, 0, 0};
    a->transform.localEulerAngles = {0, 0, 30};
    GameObject* b = eng.CreateObject("B");
    b->transform.localPosition = {1, 2, 0};
    b->SetParent(a);
    EXPECT_NEAR(b->transform.position().x, 1, 1e-4);
    EXPECT_NEAR(b->transform.position().y, 2, 1e-4);
    // The parent is turned by 30, so the local angle has to become -30 to keep the world angle at
    // 0.
    EXPECT_NEAR(b->transform.rotation(), 0, 1e-3);
    b->SetParent(nullptr);
    EXPECT_EQ(b->parent(), nullptr);
    EXPECT_NEAR(b->transform.position().y, 2, 1e-4);
    // B is at the root again, so A may go under it; B under A would then close a loop.
    a->SetParent(b);
    b->SetParent(a); // a cycle is refused
    EXPECT_EQ(b->parent(), nullptr);
}

TEST(Camera, ScreenWorldConversionAtTwoSizes) {
    Engine eng;
    GameObject* camObj = eng.CreateObject("Main Camera");
    camObj->tag = "MainCamera";
    auto* cam = camObj->AddComponent<Camera>();
    camObj->transform.localPosition = {1, 2, -10};
    cam->orthographicSize = 5;
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{2400, 1080}}) {
        Screen::Set(w, h);
        EXPECT_EQ(Camera::main(), cam);
        Vec2 centre = cam->ScreenToWorldPoint({w / 2.0f, h / 2.0f});
        EXPECT_NEAR(centre.x, 1, 1e-4);
        EXPECT_NEAR(centre.y, 2, 1e-4);
        Vec2 top = cam->ScreenToWorldPoint({w / 2.0f, static_cast<float>(h)});
        // The orthographic size is half the view's height: 2 + 5 = 7 at the top edge, whatever the
        // pixel size.
        EXPECT_NEAR(top.y, 7, 1e-4);
        Vec2 px = cam->WorldToScreenPoint({3, -1});
        Vec2 again = cam->ScreenToWorldPoint(px);
        EXPECT_NEAR(again.x, 3, 1e-4);
        EXPECT_NEAR(again.y, -1, 1e-4);
    }
    // The screen size is static state that outlives this engine, so it is put back for later
    // tests.
    Screen::Set(1280, 720);
}
