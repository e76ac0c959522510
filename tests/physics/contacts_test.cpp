// Contacts: which pairs touch, what the callbacks carry, and how handlers may react.
#include <cmath>

#include "engine/core/Camera.h"
#include "tests/physics/PhysicsFixture.h"

namespace vm::test {
namespace {

using ContactsTest = PhysicsTest;

TEST_F(ContactsTest, IgnoredPairNeverTouchesAndTouchesAgainOnceLifted) {
    Wall("Floor", {0, -5}, {20, 1});
    GameObject* shelf = Wall("Shelf", {0, 0}, {4, 0.5f});
    GameObject* crate = Box("Crate", {0, 0.5f}, {0.5f, 0.5f});
    auto* rec = crate->AddComponent<Recorder>();
    Frames(30);
    ASSERT_EQ(rec->enters, 1);
    ASSERT_NEAR(crate->transform.position().y, 0.5f, 0.02f);

    // Ignored while resting on the shelf: the touch ends and the crate falls through.
    Physics2D::IgnoreCollision(Col(crate), Col(shelf));
    EXPECT_TRUE(Physics2D::GetIgnoreCollision(Col(shelf), Col(crate)));
    Frames(90);
    EXPECT_EQ(rec->exits, 1);
    EXPECT_NEAR(crate->transform.position().y, -4.25f, 0.02f);

    // Put back above the shelf, still ignored: it passes through again.
    Body(crate)->SetPosition({0, 1});
    Body(crate)->SetVelocity({0, 0});
    Frames(90);
    EXPECT_NEAR(crate->transform.position().y, -4.25f, 0.02f);
    EXPECT_EQ(rec->enters, 3); // the shelf once, then only the floor, twice

    // Lifted: the shelf holds it.
    Physics2D::IgnoreCollision(Col(crate), Col(shelf), false);
    EXPECT_FALSE(Physics2D::GetIgnoreCollision(Col(crate), Col(shelf)));
    Body(crate)->SetPosition({0, 1});
    Body(crate)->SetVelocity({0, 0});
    Frames(60);
    EXPECT_NEAR(crate->transform.position().y, 0.5f, 0.02f);
    EXPECT_EQ(rec->enters, 4);
}

// A stack of crates told to ignore each other as one group falls through itself, yet lands on
// the floor and holds up a crate outside the group; lifting one pair makes only that pair meet.
TEST_F(ContactsTest, AGroupIgnoresItsOwnPairsAndLiftingOnePairLeavesTheRest) {
    Wall("Floor", {0, -0.5f}, {20, 1});
    GameObject* a = Box("A", {0, 0.25f}, {0.5f, 0.5f});
    GameObject* b = Box("B", {0, 0.3f}, {0.5f, 0.5f});
    GameObject* c = Box("C", {0, 0.35f}, {0.5f, 0.5f});
    GameObject* other = Box("Other", {0, 2}, {0.5f, 0.5f});
    Physics2D::IgnoreCollisionsAmong({Col(a), Col(b), Col(c)});
    for (auto [x, y] : {std::pair{a, b}, {b, c}, {a, c}}) EXPECT_TRUE(Physics2D::GetIgnoreCollision(Col(x), Col(y)));
    EXPECT_FALSE(Physics2D::GetIgnoreCollision(Col(a), Col(other)));
    Frames(120);
    for (GameObject* o : {a, b, c}) EXPECT_NEAR(o->transform.position().y, 0.25f, 0.02f) << o->name << " rests on the floor";
    EXPECT_NEAR(other->transform.position().y, 0.75f, 0.03f) << "the group holds up what is not in it";

    // A and B meet again: B is pushed off A; C still passes through both.
    Physics2D::IgnoreCollision(Col(a), Col(b), false);
    EXPECT_FALSE(Physics2D::GetIgnoreCollision(Col(a), Col(b)));
    EXPECT_TRUE(Physics2D::GetIgnoreCollision(Col(a), Col(c)));
    EXPECT_TRUE(Physics2D::GetIgnoreCollision(Col(b), Col(c)));
    Body(b)->WakeUp(); // resting bodies meet once they move
    Frames(120);
    EXPECT_GT(std::fabs(a->transform.position().x - b->transform.position().x) +
                  std::fabs(a->transform.position().y - b->transform.position().y),
              0.4f)
        << "A and B no longer overlap";

    // A member destroyed: the others keep their ignores.
    engine.Destroy(a);
    Frames(1);
    EXPECT_TRUE(Physics2D::GetIgnoreCollision(Col(b), Col(c)));
}

TEST_F(ContactsTest, LayerMatrixDecidesWhichLayersMeet) {
    const int limb = Layers::NameToLayer("Limb"), arena = Layers::NameToLayer("Arena");
    const int garbage = Layers::NameToLayer("Garbage"), inactive = Layers::NameToLayer("Inactive Limb");
    Physics2D::IgnoreLayerCollision(garbage, limb);
    Physics2D::IgnoreLayerCollision(inactive, inactive);
    EXPECT_TRUE(Physics2D::GetIgnoreLayerCollision(limb, garbage));
    EXPECT_FALSE(Physics2D::GetIgnoreLayerCollision(limb, arena));

    struct Case {
        int crate, floor;
        bool lands;
    };
    const Case cases[] = {{limb, arena, true}, {garbage, limb, false}, {limb, garbage, false},
                          {garbage, arena, true}, {inactive, inactive, false}, {inactive, limb, true}};
    float x = -8;
    for (const Case& c : cases) {
        SCOPED_TRACE(Layers::LayerToName(c.crate) + " on " + Layers::LayerToName(c.floor));
        GameObject* floor = Wall("Floor", {x, 0}, {1, 0.5f});
        floor->layer = c.floor;
        GameObject* crate = engine.CreateObject("Crate");
        crate->layer = c.crate;
        crate->transform.localPosition = {x, 1, 0};
        crate->AddComponent<Rigidbody2D>();
        crate->AddComponent<BoxCollider2D>()->SetSize({0.5f, 0.5f});
        Frames(60);
        EXPECT_EQ(crate->transform.position().y > 0, c.lands);
        x += 3;
    }
}

TEST_F(ContactsTest, ChangingAnObjectsLayerTakesEffectOnTheNextStep) {
    const int arena = Layers::NameToLayer("Arena"), garbage = Layers::NameToLayer("Garbage");
    Physics2D::IgnoreLayerCollision(garbage, arena);
    Wall("Floor", {0, 0}, {10, 0.5f}, "Arena");
    GameObject* debris = Box("Debris", {0, 1}, {0.5f, 0.5f});
    Frames(60);
    ASSERT_GT(debris->transform.position().y, 0.0f);
    debris->layer = garbage; // as debris is moved to "Garbage"
    Frames(60);
    EXPECT_LT(debris->transform.position().y, -1.0f);
    debris->layer = arena;
    Body(debris)->SetPosition({0, 1});
    Frames(60);
    EXPECT_GT(debris->transform.position().y, 0.0f);
}

TEST_F(ContactsTest, TriggerReportsEnterOnceStayEachStepAndExitOnce) {
    Physics2D::SetGravity({0, 0});
    GameObject* zone = Wall("Zone", {0, 0}, {2, 2});
    Col(zone)->SetIsTrigger(true);
    auto* zoneRec = zone->AddComponent<Recorder>();
    GameObject* ball = Ball("Ball", {-4, 0}, 0.25f);
    auto* ballRec = ball->AddComponent<Recorder>();
    Body(ball)->SetVelocity({6, 0});

    int inside = 0;
    for (int i = 0; i < 90; ++i) {
        engine.Frame(kFrame);
        if (std::fabs(ball->transform.position().x) < 1.0f + 0.25f) ++inside;
    }
    ASSERT_GT(inside, 20);
    for (Recorder* r : {zoneRec, ballRec}) {
        EXPECT_EQ(r->triggerEnters, 1);
        EXPECT_EQ(r->triggerExits, 1);
        EXPECT_NEAR(r->triggerStays, inside - 1, 2); // every step after the first one inside
        EXPECT_EQ(r->enters, 0);                      // a trigger is never a collision
    }
    ASSERT_EQ(zoneRec->triggerOthers.size(), 1u);
    EXPECT_EQ(zoneRec->triggerOthers[0], Col(ball));
    EXPECT_EQ(ballRec->triggerOthers[0], Col(zone));
    EXPECT_NEAR(Body(ball)->velocity().x, 6, 1e-4f); // and it does not slow anything down
}

TEST_F(ContactsTest, TriggerHearsOfAColliderThatLeavesByBeingSwitchedOffOrDestroyed) {
    enum How { Deactivated, ColliderDisabled, BodyRemoved, Destroyed };
    for (How how : {Deactivated, ColliderDisabled, BodyRemoved, Destroyed}) {
        SCOPED_TRACE(how);
        Physics2D::SetGravity({0, 0});
        GameObject* zone = Wall("Zone", {0, 0}, {2, 2});
        Col(zone)->SetIsTrigger(true);
        auto* rec = zone->AddComponent<Recorder>();
        GameObject* limb = Ball("Limb", {0, 0}, 0.25f);
        Frames(3);
        ASSERT_EQ(rec->triggerEnters, 1);
        switch (how) {
        case Deactivated: limb->SetActive(false); break;
        case ColliderDisabled: Col(limb)->SetEnabled(false); break;
        case BodyRemoved: engine.Destroy(Body(limb)); break;
        case Destroyed: engine.Destroy(limb); break;
        }
        Frames(3);
        ASSERT_EQ(rec->triggerExits, 1);
        EXPECT_EQ(rec->exitedNames[0], "Limb");
        if (how == BodyRemoved) {
            // Its collider stays, as a fixed shape now, and is inside again.
            EXPECT_EQ(rec->triggerEnters, 1); // fixed shapes do not meet fixed triggers
        }
        engine.DestroyImmediate(zone);
        if (how != Destroyed) engine.DestroyImmediate(limb);
    }
}

TEST_F(ContactsTest, CollisionReachesTheBodysObjectAndTheCollidersOwnObject) {
    GameObject* floor = Wall("Floor", {0, -0.25f}, {10, 0.5f});
    auto* floorRec = floor->AddComponent<Recorder>();
    GameObject* limb = engine.CreateObject("Limb");
    limb->transform.localPosition = {0, 2, 0};
    limb->AddComponent<Rigidbody2D>();
    auto* limbRec = limb->AddComponent<Recorder>();
    GameObject* skin = engine.CreateObject("Skin", limb); // the collider sits on a child
    skin->AddComponent<CircleCollider2D>()->SetRadius(0.25f);
    auto* skinRec = skin->AddComponent<Recorder>();
    Frames(60);

    ASSERT_EQ(limbRec->enters, 1);
    ASSERT_EQ(skinRec->enters, 1);
    ASSERT_EQ(floorRec->enters, 1);
    const Collision& mine = limbRec->collisions[0];
    EXPECT_EQ(mine.collider, Col(floor));
    EXPECT_EQ(mine.otherCollider, Col(skin));
    EXPECT_EQ(mine.rigidbody, nullptr);
    EXPECT_EQ(mine.gameObject, floor);
    EXPECT_EQ(mine.otherRigidbody, Body(limb));
    ASSERT_GE(mine.contactCount, 1);
    EXPECT_NEAR(mine.contacts[0].normal.y, 1, 1e-3f); // from the floor towards us
    EXPECT_NEAR(mine.contacts[0].point.y, 0, 0.02f);
    EXPECT_GT(mine.relativeVelocity.y, 3); // the floor comes at us fast
    // The floor sees the body's object, not the child carrying the collider.
    const Collision& theirs = floorRec->collisions[0];
    EXPECT_EQ(theirs.gameObject, limb);
    EXPECT_EQ(theirs.collider, Col(skin));
    EXPECT_EQ(theirs.rigidbody, Body(limb));
    EXPECT_NEAR(theirs.contacts[0].normal.y, -1, 1e-3f);
    EXPECT_NEAR(theirs.relativeVelocity.y, -mine.relativeVelocity.y, 1e-4f);
    EXPECT_GT(limbRec->stays, 10);
}

TEST_F(ContactsTest, HandlersMayDestroyAndRebuildBodiesDuringDispatch) {
    GameObject* floor = Wall("Floor", {0, -0.25f}, {20, 0.5f});
    // Three balls land in the same step; the handlers react in different ways.
    GameObject* a = Ball("Destroyed", {-2, 0.5f}, 0.2f);
    GameObject* b = Ball("TurnsStatic", {0, 0.5f}, 0.2f);
    GameObject* c = Ball("SpawnsOne", {2, 0.5f}, 0.2f);
    for (GameObject* o : {a, b, c}) Body(o)->SetVelocity({0, -5});
    auto* aRec = a->AddComponent<Recorder>();
    floor->AddComponent<Recorder>()->onEnter = [this](const Collision& col) {
        if (col.gameObject->name == "Destroyed") engine.DestroyImmediate(col.gameObject); // before or after it hears of it
    };
    b->AddComponent<Recorder>()->onEnter = [b](const Collision&) {
        b->GetComponent<Rigidbody2D>()->SetBodyType(RigidbodyType2D::Static);
        b->GetComponent<Collider>()->SetEnabled(false);
    };
    int spawned = 0;
    auto* cRec = c->AddComponent<Recorder>();
    cRec->onEnter = [this, &spawned](const Collision& col) {
        if (spawned++) return;
        Ball("Spawned", col.contacts[0].point + Vec2{2, 3}, 0.2f);
    };
    (void)aRec;
    Frames(90);
    EXPECT_EQ(engine.Find("Destroyed"), nullptr);
    EXPECT_EQ(Body(b)->bodyType(), RigidbodyType2D::Static);
    EXPECT_NEAR(b->transform.position().y, 0.2f, 0.05f); // held where it landed
    GameObject* s = engine.Find("Spawned");
    ASSERT_NE(s, nullptr);
    EXPECT_NEAR(s->transform.position().y, 0.2f, 0.02f); // the new body fell and landed
    EXPECT_EQ(cRec->enters, 1);
}

TEST_F(ContactsTest, BouncinessChangeTakesEffectOnTheNextBounce) {
    struct Case {
        const char* name;
        bool deactivate; // the settings' four steps, or only sleep and wake
    };
    for (Case k : {Case{"deactivate, set, reactivate, sleep and wake", true}, Case{"set, sleep and wake", false}}) {
        SCOPED_TRACE(k.name);
        Physics2D::SetGravity({0, 0});
        auto material = PhysicsMaterial2D::Create(0, 0, "Wall");
        GameObject* wall = Box("Wall", {3, 0}, {0.5f, 6}, RigidbodyType2D::Static);
        Col(wall)->SetSharedMaterial(material);
        GameObject* ball = Ball("Ball", {0, 0}, 0.25f);
        auto throwAt = [&]() {
            Body(ball)->SetPosition({0, 0});
            Body(ball)->SetVelocity({8, 0});
            Frames(40);
            return Body(ball)->velocity().x;
        };
        EXPECT_NEAR(throwAt(), 0, 0.05f); // dead wall

        material->bounciness = 1;
        if (k.deactivate) {
            wall->SetActive(false);
            wall->SetActive(true);
        }
        Body(wall)->Sleep();
        Body(wall)->WakeUp();
        EXPECT_NEAR(throwAt(), -8, 0.1f); // springs back at once

        material->bounciness = 0.5f;
        if (k.deactivate) {
            wall->SetActive(false);
            wall->SetActive(true);
        }
        Body(wall)->Sleep();
        Body(wall)->WakeUp();
        EXPECT_NEAR(throwAt(), -4, 0.1f);
        engine.DestroyImmediate(wall);
        engine.DestroyImmediate(ball);
    }
}

TEST_F(ContactsTest, LeavingTheCamerasViewIsReportedOnce) {
    Screen::Set(1280, 720);
    GameObject* camObj = engine.CreateObject("Camera");
    camObj->tag = "MainCamera";
    camObj->AddComponent<Camera>()->orthographicSize = 5;
    GameObject* falling = Ball("Falling", {0, 0}, 0.25f);
    auto* fallingRec = falling->AddComponent<Recorder>();
    GameObject* outside = Ball("NeverSeen", {0, -20}, 0.25f);
    auto* outsideRec = outside->AddComponent<Recorder>();
    Frames(30);
    EXPECT_EQ(fallingRec->invisible, 0);
    Frames(60); // past the bottom of the view
    ASSERT_LT(falling->transform.position().y, -5.25f);
    EXPECT_EQ(fallingRec->invisible, 1);
    Frames(30);
    EXPECT_EQ(fallingRec->invisible, 1);
    EXPECT_EQ(outsideRec->invisible, 0);
}

} // namespace
} // namespace vm::test
