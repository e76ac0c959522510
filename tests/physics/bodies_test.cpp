// Bodies and their objects: following, writing back, switching type, coming and going.
#include <cmath>
#include <memory>

#include "tests/physics/PhysicsFixture.h"

namespace vm::test {
namespace {

using BodiesTest = PhysicsTest;

TEST_F(BodiesTest, KinematicBodyFollowsItsAnimatedTransformAndPushesDynamicBodies) {
    Wall("Floor", {0, -0.5f}, {40, 1});
    GameObject* pusher = Box("Pusher", {-2, 0.5f}, {1, 1}, RigidbodyType2D::Kinematic);
    GameObject* crate = Box("Crate", {0, 0.5f}, {1, 1});
    Frames(30); // the crate settles

    const float speed = 3.0f; // units per second, as an animation would move it
    for (int i = 0; i < 90; ++i) {
        pusher->transform.localPosition.x += speed * kFrame;
        engine.Frame(kFrame);
        ASSERT_NEAR(Body(pusher)->position().x, pusher->transform.localPosition.x, 1e-4f) << "frame " << i;
        ASSERT_NEAR(Body(pusher)->position().y, 0.5f, 1e-4f);
    }
    EXPECT_NEAR(Body(pusher)->velocity().x, speed, 1e-3f);
    // The crate was pushed ahead of the pusher, not passed through.
    float gap = crate->transform.position().x - pusher->transform.position().x;
    EXPECT_GT(gap, 0.95f);
    EXPECT_LT(gap, 1.2f);
    EXPECT_GT(Body(crate)->velocity().x, 1.0f);

    // When the animation stops, so does the kinematic body.
    Frames(2);
    EXPECT_NEAR(Body(pusher)->velocity().x, 0.0f, 1e-6f);
}

TEST_F(BodiesTest, KinematicBodyTurnedDynamicMidMotionKeepsItsMotion) {
    struct Case {
        const char* name;
        Vec2 step;      // per frame
        float turn;     // degrees per frame
    };
    const Case cases[] = {{"sliding", {0.05f, 0.0f}, 0}, {"rising", {0.0f, 0.04f}, 0}, {"spinning", {0, 0}, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Physics2D::SetGravity({0, 0});
        GameObject* part = Box(c.name, {0, 0}, {0.5f, 0.5f}, RigidbodyType2D::Kinematic);
        Rigidbody2D* rb = Body(part);
        for (int i = 0; i < 10; ++i) {
            part->transform.localPosition.x += c.step.x;
            part->transform.localPosition.y += c.step.y;
            part->transform.localEulerAngles.z += c.turn;
            engine.Frame(kFrame);
        }
        rb->SetBodyType(RigidbodyType2D::Dynamic); // as a fighter going limp in its frame update
        EXPECT_NEAR(rb->velocity().x, c.step.x / kFrame, 1e-3f);
        EXPECT_NEAR(rb->velocity().y, c.step.y / kFrame, 1e-3f);
        EXPECT_NEAR(rb->angularVelocity(), c.turn / kFrame, 0.05f);

        // Now physics moves the object: it carries on without the animation.
        Vec3 before = part->transform.localPosition;
        float turnBefore = part->transform.localEulerAngles.z;
        Frames(10);
        EXPECT_NEAR(part->transform.localPosition.x - before.x, c.step.x * 10, 1e-3f);
        EXPECT_NEAR(part->transform.localPosition.y - before.y, c.step.y * 10, 1e-3f);
        EXPECT_NEAR(DeltaAngle(turnBefore, part->transform.localEulerAngles.z), WrapAngle(c.turn * 10), 1.0f);
        engine.DestroyImmediate(part);
    }
}

TEST_F(BodiesTest, DeactivatedBodyComesBackAtThePoseItHasThen) {
    GameObject* crate = Box("Crate", {0, 5}, {1, 1});
    Frames(20);
    ASSERT_LT(Body(crate)->velocity().y, -1.0f);
    Vec3 atSwitchOff = crate->transform.localPosition;

    crate->SetActive(false);
    Frames(20); // out of the world: it does not fall
    EXPECT_EQ(crate->transform.localPosition, atSwitchOff);
    EXPECT_EQ(Physics2D::stats().bodies, 0);

    // Moved while away: it comes back where its object is now, at rest.
    crate->transform.localPosition = {3, 2, 0};
    crate->transform.localEulerAngles.z = 30;
    crate->SetActive(true);
    EXPECT_NEAR(Body(crate)->position().x, 3, 1e-5f);
    EXPECT_NEAR(Body(crate)->position().y, 2, 1e-5f);
    EXPECT_NEAR(Body(crate)->rotation(), 30, 1e-3f);
    EXPECT_EQ(Body(crate)->velocity(), Vec2(0, 0));
    engine.Frame(kFrame);
    EXPECT_LT(crate->transform.localPosition.y, 2.0f); // and falls from there
    EXPECT_NEAR(crate->transform.localEulerAngles.z, 30, 1e-3f);
}

TEST_F(BodiesTest, DynamicBodyWritesItsPoseUnderAMirroredRotatedParent) {
    Wall("Floor", {0, -3.5f}, {40, 1});
    GameObject* root = engine.CreateObject("Fighter");
    root->transform.localPosition = {1, 0, 0};
    root->transform.localScale = {-1, 1, 1};
    root->transform.localEulerAngles.z = 20;
    GameObject* part = Box("Part", {0, 0}, {1, 0.4f}, RigidbodyType2D::Dynamic, root);
    part->transform.localPosition = {0.5f, 1, 0};
    part->transform.localEulerAngles.z = 15;
    Physics2D::SyncTransforms();
    Rigidbody2D* rb = Body(part);
    rb->SetAngularVelocity(90);
    for (int i = 0; i < 120; ++i) {
        engine.Frame(kFrame);
        Affine2 w = part->transform.WorldMatrix();
        ASSERT_NEAR(w.tx, rb->position().x, 1e-4f) << "frame " << i;
        ASSERT_NEAR(w.ty, rb->position().y, 1e-4f) << "frame " << i;
        ASSERT_NEAR(DeltaAngle(rb->rotation(), w.AngleDegrees()), 0, 0.01f) << "frame " << i;
        ASSERT_TRUE(w.Mirrored());
    }
    // It came to rest on the floor, lying flat, in the mirrored frame.
    EXPECT_NEAR(part->transform.position().y, -3.0f + 0.2f, 0.05f);
}

TEST_F(BodiesTest, CollidersAttachToTheNearestBodyAsBodiesComeAndGo) {
    GameObject* hand = Box("Hand", {0, 0}, {0.3f, 0.3f}, RigidbodyType2D::Kinematic);
    GameObject* item = engine.CreateObject("Item", hand);
    item->transform.localPosition = {0.5f, 0, 0};
    auto* blade = item->AddComponent<BoxCollider2D>();
    blade->SetSize({1, 0.1f});
    EXPECT_EQ(blade->attachedRigidbody(), Body(hand)); // a held item reports its hand
    EXPECT_NEAR(blade->bounds().center().x, 0.5f, 0.02f);

    // The held item follows its hand's transform as part of the hand's body.
    hand->transform.localEulerAngles.z = 90;
    Frames(1);
    EXPECT_NEAR(blade->bounds().center().x, 0.0f, 0.02f);
    EXPECT_NEAR(blade->bounds().center().y, 0.5f, 0.02f);

    // Dropped: its own body, then loose from the hand.
    auto* own = item->AddComponent<Rigidbody2D>();
    EXPECT_EQ(blade->attachedRigidbody(), own);
    EXPECT_EQ(Body(hand)->attachedColliderCount(), 1);
    item->SetParent(nullptr);
    hand->transform.localPosition.x = 5; // out of the way
    Frames(30);
    EXPECT_LT(item->transform.position().y, -0.5f); // it fell

    // Its body removed again (as a held item has none): the collider is a fixed shape now.
    engine.Destroy(own);
    Frames(1);
    EXPECT_EQ(blade->attachedRigidbody(), nullptr);
    float y = item->transform.position().y;
    Frames(10);
    EXPECT_EQ(item->transform.position().y, y);
}

TEST_F(BodiesTest, FastSmallBodiesNeedContinuousDetectionAgainstThinMovingOnes) {
    struct Case {
        CollisionDetectionMode2D mode;
        bool stopped;
    };
    for (Case c : {Case{CollisionDetectionMode2D::Continuous, true}, Case{CollisionDetectionMode2D::Discrete, false}}) {
        SCOPED_TRACE(c.stopped ? "continuous" : "discrete");
        Physics2D::SetGravity({0, 0});
        GameObject* plank = Box("Plank", {0, 0}, {0.05f, 3});
        Body(plank)->SetMass(1000);
        GameObject* bullet = Ball("Bullet", {-3, 0}, 0.05f);
        Body(bullet)->SetCollisionDetectionMode(c.mode);
        Body(bullet)->SetVelocity({110, 0});
        Frames(6);
        EXPECT_EQ(bullet->transform.position().x < 0, c.stopped);
        engine.DestroyImmediate(plank);
        engine.DestroyImmediate(bullet);
    }
}

TEST_F(BodiesTest, ForcesActForOneStepAndImpulsesAtOnce) {
    Physics2D::SetGravity({0, 0});
    GameObject* o = Box("Chest", {0, 0}, {1, 1});
    Rigidbody2D* rb = Body(o);
    rb->SetMass(2);
    EXPECT_FLOAT_EQ(rb->mass(), 2);
    rb->SetAngularDrag(0);

    rb->AddForce({120, 0});
    Frames(3);
    EXPECT_NEAR(rb->velocity().x, 120 / 2.0f * kFrame, 1e-4f); // one step's worth, not three
    rb->AddForce({0, 4}, ForceMode2D::Impulse);
    EXPECT_NEAR(rb->velocity().y, 2, 1e-5f);

    // Pushed at its centre of mass a body does not turn; the centre can be moved.
    rb->SetCenterOfMass({0, 0.25f});
    EXPECT_NEAR(rb->worldCenterOfMass().y - rb->position().y, 0.25f, 1e-5f);
    rb->AddForceAtPosition({50, 0}, rb->worldCenterOfMass());
    Frames(1);
    EXPECT_NEAR(rb->angularVelocity(), 0, 1e-3f);
    rb->AddForceAtPosition({50, 0}, rb->position()); // pushed right below the centre: turns left
    Frames(1);
    EXPECT_GT(rb->angularVelocity(), 1);
}

TEST_F(BodiesTest, StaticAndBodilessShapesFollowTheirTransforms) {
    GameObject* shelf = Box("Shelf", {0, 0}, {4, 0.5f}, RigidbodyType2D::Static);
    GameObject* wall = Wall("Wall", {3, 0}, {0.5f, 4});
    GameObject* crate = Box("Crate", {0, 1}, {0.5f, 0.5f});
    Frames(60);
    EXPECT_NEAR(crate->transform.position().y, 0.5f, 0.02f);
    EXPECT_EQ(Body(shelf)->position(), Vec2(0, 0)); // static: gravity does not move it

    shelf->transform.localPosition.y = -2;
    wall->transform.localPosition.x = 0.4f; // the wall moves into the crate's way
    Frames(60);
    EXPECT_NEAR(crate->transform.position().y, -1.5f, 0.05f);
    EXPECT_LT(crate->transform.position().x, -0.05f);
    EXPECT_NEAR(Col(wall)->bounds().center().x, 0.4f, 0.02f);
}


// Frozen debris (static, colliders off, at the root) rests out of the step's work; whatever
// brings it back makes it take part again as if it had never left. Each case has its own engine.
TEST(BodiesRest, FrozenPiecesRestAndComeBackWhenAnythingAboutThemChanges) {
    auto box = [](Engine& e, const char* name, Vec2 pos, RigidbodyType2D type, GameObject* parent = nullptr) {
        GameObject* o = e.CreateObject(name, parent);
        o->transform.SetPosition(pos);
        o->AddComponent<Rigidbody2D>()->SetBodyType(type);
        o->AddComponent<BoxCollider2D>()->SetSize({0.5f, 0.5f});
        return o;
    };
    auto body = [](GameObject* o) { return o->GetComponent<Rigidbody2D>(); };
    auto collider = [](GameObject* o) { return o->GetComponent<Collider>(); };
    struct Case {
        const char* name;
        std::function<void(Engine&, GameObject* piece)> wake;
        std::function<void(Engine&, GameObject* piece)> check; // a second later
    };
    const std::vector<Case> cases = {
        {"turned dynamic with its collider back, it falls onto the floor",
         [&](Engine&, GameObject* p) {
             body(p)->SetBodyType(RigidbodyType2D::Dynamic);
             collider(p)->SetEnabled(true);
         },
         [](Engine&, GameObject* p) { EXPECT_NEAR(p->transform.position().y, 0.25f, 0.03f); }},
        {"moved by hand, its body follows",
         [](Engine&, GameObject* p) { p->transform.localPosition = {5, 6, 0}; },
         [&](Engine&, GameObject* p) { EXPECT_EQ(body(p)->position(), Vec2(5, 6)); }},
        {"its collider back on, a box lands on it",
         [&](Engine& e, GameObject* p) {
             collider(p)->SetEnabled(true);
             box(e, "Crate", {0, 5}, RigidbodyType2D::Dynamic);
         },
         [](Engine& e, GameObject*) {
             GameObject* crate = e.Find("Crate");
             ASSERT_TRUE(crate);
             EXPECT_NEAR(crate->transform.position().y, 3.5f, 0.03f);
         }},
        {"a body made below it falls, written back under it",
         [&](Engine& e, GameObject* p) { box(e, "Child", {0, 3}, RigidbodyType2D::Dynamic, p); },
         [](Engine& e, GameObject*) {
             GameObject* child = e.Find("Child");
             ASSERT_TRUE(child);
             EXPECT_NEAR(child->transform.position().y, 0.25f, 0.03f);
         }},
        {"put under a moved object, its body moves with it",
         [](Engine& e, GameObject* p) {
             GameObject* carrier = e.CreateObject("Carrier");
             p->SetParent(carrier, true);
             carrier->transform.localPosition = {-4, 0, 0};
         },
         [&](Engine&, GameObject* p) { EXPECT_NEAR(body(p)->position().x, -4.0f, 1e-4f); }},
        {"a hinge holds a dynamic body from it",
         [&](Engine& e, GameObject* p) {
             GameObject* bob = box(e, "Bob", {1, 3}, RigidbodyType2D::Dynamic);
             bob->AddComponent<HingeJoint2D>()->SetConnectedBody(body(p));
         },
         [](Engine& e, GameObject*) {
             GameObject* bob = e.Find("Bob");
             ASSERT_TRUE(bob);
             EXPECT_GT(bob->transform.position().y, 1.5f); // swings on the hinge, never reaches the floor
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layers::ResetToDefaults();
        Engine e;
        GameObject* floor = e.CreateObject("Floor");
        floor->transform.localPosition = {0, -0.5f, 0};
        floor->AddComponent<BoxCollider2D>()->SetSize({40, 1});
        GameObject* piece = box(e, "Piece", {0, 3}, RigidbodyType2D::Static);
        collider(piece)->SetEnabled(false);
        for (int i = 0; i < 2; ++i) e.Frame(kFrame);
        ASSERT_EQ(Physics2D::stats().restingBodies, 1);
        c.wake(e, piece);
        for (int i = 0; i < 60; ++i) e.Frame(kFrame);
        c.check(e, piece);
    }
}

// A piece that rests and then comes back dynamic among moving bodies gives the very poses it
// gives when it never rested (kept out of rest by a plain parent object that never moves).
TEST(PhysicsDeterminism, ARestingPieceComesBackInItsPlace) {
    auto run = [](bool underParent, std::vector<float>& out, int& rested) {
        Layers::ResetToDefaults();
        Engine e;
        GameObject* floor = e.CreateObject("Floor");
        floor->transform.localPosition = {0, -1, 0};
        floor->AddComponent<BoxCollider2D>()->SetSize({20, 1});
        GameObject* holder = underParent ? e.CreateObject("Holder") : nullptr;
        std::vector<GameObject*> all;
        GameObject* frozen = nullptr;
        for (int i = 0; i < 10; ++i) {
            GameObject* o = e.CreateObject("Piece", i == 4 ? holder : nullptr);
            o->transform.localPosition = {-2.5f + 0.5f * static_cast<float>(i), 0.5f + 0.6f * static_cast<float>(i % 3), 0};
            auto* rb = o->AddComponent<Rigidbody2D>();
            o->AddComponent<BoxCollider2D>()->SetSize({0.45f, 0.4f});
            if (i == 4) {
                rb->SetBodyType(RigidbodyType2D::Static);
                o->GetComponent<Collider>()->SetEnabled(false);
                frozen = o;
            }
            all.push_back(o);
        }
        for (int f = 0; f < 240; ++f) {
            if (f == 30) rested = Physics2D::stats().restingBodies;
            if (f == 60) {
                frozen->GetComponent<Rigidbody2D>()->SetBodyType(RigidbodyType2D::Dynamic);
                frozen->GetComponent<Collider>()->SetEnabled(true);
                frozen->GetComponent<Rigidbody2D>()->SetAngularVelocity(200);
            }
            e.Frame(kFrame);
            for (auto* o : all) {
                const Vec3 p = o->transform.position();
                out.push_back(p.x);
                out.push_back(p.y);
                out.push_back(o->transform.rotation());
            }
        }
    };
    std::vector<float> resting, kept;
    int restedA = 0, restedB = 0;
    run(false, resting, restedA);
    run(true, kept, restedB);
    EXPECT_EQ(restedA, 1);
    EXPECT_EQ(restedB, 0);
    ASSERT_EQ(resting.size(), kept.size());
    EXPECT_TRUE(resting == kept);
}
} // namespace

// Same inputs, same poses, frame for frame. Each run owns the only engine.
TEST(PhysicsDeterminism, TwoIdenticalRunsGiveIdenticalPoses) {
    auto run = [](std::vector<float>& out) {
        Layers::ResetToDefaults();
        Engine e;
        GameObject* floor = e.CreateObject("Floor");
        floor->transform.localPosition = {0, -1, 0};
        floor->AddComponent<BoxCollider2D>()->SetSize({20, 1});
        std::vector<GameObject*> all;
        for (int i = 0; i < 12; ++i) {
            GameObject* o = e.CreateObject("Piece");
            o->transform.localPosition = {-3.0f + 0.55f * static_cast<float>(i), 1.0f + 0.7f * static_cast<float>(i % 4), 0};
            o->transform.localEulerAngles.z = 13.0f * static_cast<float>(i);
            o->AddComponent<Rigidbody2D>()->SetAngularVelocity(40.0f * static_cast<float>(i % 3));
            if (i % 2) o->AddComponent<CircleCollider2D>()->SetRadius(0.3f);
            else o->AddComponent<BoxCollider2D>()->SetSize({0.5f, 0.4f});
            all.push_back(o);
        }
        for (int f = 0; f < 240; ++f) {
            if (f == 60) all[3]->GetComponent<Rigidbody2D>()->AddForce({300, 200});
            e.Frame(kFrame);
            for (auto* o : all) {
                out.push_back(o->transform.localPosition.x);
                out.push_back(o->transform.localPosition.y);
                out.push_back(o->transform.localEulerAngles.z);
            }
        }
    };
    std::vector<float> a, b;
    run(a);
    run(b);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_TRUE(a == b);
    // And something did happen.
    EXPECT_NE(a[1], a[a.size() - 3 * 12 + 1]);
}

} // namespace vm::test
