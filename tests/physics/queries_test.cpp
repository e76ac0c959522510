// Ray casts, circle overlaps and the shapes colliders are made of.
#include <algorithm>
#include <cmath>

#include "tests/physics/PhysicsFixture.h"

namespace vm::test {
namespace {

using QueriesTest = PhysicsTest;

// Half the sum of the cross products of neighbouring corners, so the sign tells the winding:
// positive for counter-clockwise, negative for clockwise. The unit square (0,0), (1,0), (1,1),
// (0,1) gives 0 + 1 + 1 + 0 = 2, halved to 1. An empty list gives 0.
float Area(const std::vector<Vec2>& p) {
    float a = 0;
    for (size_t i = 0; i < p.size(); ++i) a += Vec2::Cross(p[i], p[(i + 1) % p.size()]);
    return a * 0.5f;
}

// True when no corner turns right, going round in list order. Straight corners pass, with 1e-6
// allowed for rounding, and a clockwise outline fails. Fewer than three corners can pass too,
// which is why the caller checks the size of a piece separately.
bool Convex(const std::vector<Vec2>& p) {
    for (size_t i = 0; i < p.size(); ++i) {
        Vec2 a = p[i], b = p[(i + 1) % p.size()], c = p[(i + 2) % p.size()];
        if (Vec2::Cross(b - a, c - b) < -1e-6f) return false;
    }
    return true;
}

TEST_F(QueriesTest, RayAgainstArenaSeesOnlyTheArena) {
    const int arena = Layers::NameToLayer("Arena");
    // Its top is at -2 + 0.5 = -1.5, so a ray from y = 3 travels 4.5 to reach it, 0.45 of a length
    // of 10. The ray of length 4 further down stops at y = -1, short of it.
    Wall("Floor", {0, -2}, {10, 1}, "Arena");
    GameObject* limb = Box("Limb", {0, 0}, {1, 1}, RigidbodyType2D::Kinematic);
    limb->layer = Layers::NameToLayer("Limb");
    // Spans y from 1 to 2, above the limb's -0.5 to 0.5, so a ray coming down meets the flame,
    // then the limb, then the floor. The mask must skip the first two.
    GameObject* flame = Wall("Flame", {0, 1.5f}, {1, 1});
    Col(flame)->SetIsTrigger(true);

    RaycastHit2D hit = Physics2D::Raycast({0, 3}, {0, -1}, 10, 1 << arena);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit.collider->gameObject()->name, "Floor");
    EXPECT_NEAR(hit.point.y, -1.5f, 0.02f);
    EXPECT_NEAR(hit.normal.y, 1, 1e-4f);
    EXPECT_NEAR(hit.distance, 4.5f, 0.02f);
    EXPECT_NEAR(hit.fraction, 0.45f, 0.002f);
    EXPECT_EQ(hit.rigidbody, nullptr);

    // Too short to reach it.
    EXPECT_FALSE(Physics2D::Raycast({0, 3}, {0, -1}, 4, 1 << arena));

    // Without a mask the nearest thing is hit, triggers included unless switched off.
    RaycastHit2D any = Physics2D::Raycast({0, 3}, {0, -1});
    EXPECT_EQ(any.collider, Col(flame));
    // Stays in force for the rest of the test. The limb is now the first thing the same ray can
    // report.
    Physics2D::SetQueriesHitTriggers(false);
    any = Physics2D::Raycast({0, 3}, {0, -1});
    EXPECT_EQ(any.collider, Col(limb));
    EXPECT_EQ(any.rigidbody, Body(limb));

    // Nearest first, each collider once; a ray starting inside a collider hits it at once.
    auto all = Physics2D::RaycastAll({0, 0}, {0, -1}, 10);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].collider, Col(limb));
    EXPECT_EQ(all[0].distance, 0);
    EXPECT_EQ(all[1].collider->gameObject()->name, "Floor");
}

TEST_F(QueriesTest, CircleOverlapFindsWhatTouchesTheCircle) {
    const int limbLayer = Layers::NameToLayer("Limb");
    struct Item {
        const char* name;
        Vec2 pos;
        bool limb;
        bool inside; // of the circle at the origin with radius 2
    };
    // "edge" has its centre outside the circle but reaches in to 2.2 - 0.25 = 1.95. "diagonal" is
    // 2.263 away and stops at 2.013, just short, although the corner of its bounding box is within
    // 2: a test on boxes alone would report it wrongly.
    const Item items[] = {{"near", {1, 0}, true, true},    {"edge", {2.2f, 0}, true, true},
                          {"far", {3, 0}, true, false},     {"diagonal", {1.6f, 1.6f}, true, false},
                          {"otherLayer", {0, 1}, false, true}};
    for (const Item& it : items) {
        // No frame runs before the queries below, so they must see colliders that have only just
        // been made.
        GameObject* o = Ball(it.name, it.pos, 0.25f, RigidbodyType2D::Static);
        if (it.limb) o->layer = limbLayer;
    }
    // A concave piece made of several convex parts is reported once.
    GameObject* ell = engine.CreateObject("ell");
    ell->layer = limbLayer;
    ell->transform.localPosition = {-1.5f, -1.5f, 0};
    // Both arms of the L come within 1.3 of the origin, so more than one convex part overlaps the
    // circle and a collider listed once per part would show up twice.
    ell->AddComponent<PolygonCollider2D>()->SetPoints({{0, 0}, {1, 0}, {1, 0.3f}, {0.3f, 0.3f}, {0.3f, 1}, {0, 1}});

    // Sorted because the order of the results is not being checked. Repeats are kept, so a
    // collider reported twice fails the comparison.
    auto names = [](const std::vector<Collider*>& cs) {
        std::vector<std::string> n;
        for (auto* c : cs) n.push_back(c->gameObject()->name);
        std::sort(n.begin(), n.end());
        return n;
    };
    EXPECT_EQ(names(Physics2D::OverlapCircleAll({0, 0}, 2, 1 << limbLayer)),
              (std::vector<std::string>{"edge", "ell", "near"}));
    EXPECT_EQ(names(Physics2D::OverlapCircleAll({0, 0}, 2)),
              (std::vector<std::string>{"edge", "ell", "near", "otherLayer"}));
    EXPECT_TRUE(Physics2D::OverlapCircleAll({10, 10}, 1).empty());
    EXPECT_EQ(Physics2D::OverlapPoint({1.1f, 0.1f})->gameObject()->name, "near");
}

// A plain TEST without the fixture: splitting an outline needs no objects and no simulation.
TEST(PolygonPieces, ConcaveOutlinesSplitIntoConvexPiecesOfAtMostEightCorners) {
    std::vector<Vec2> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.push_back({std::cos(static_cast<float>(i) * kPi / 6), std::sin(static_cast<float>(i) * kPi / 6)});
    // Radii 1 and 0.4 alternate every 36 degrees, giving five points with a concave corner between
    // each two. Ten corners cut wholly into triangles make 10 - 2 = 8 pieces, the upper limit in
    // the table.
    std::vector<Vec2> star;
    for (int i = 0; i < 10; ++i) {
        float r = i % 2 ? 0.4f : 1.0f, a = static_cast<float>(i) * kPi / 5;
        star.push_back({r * std::cos(a), r * std::sin(a)});
    }
    std::vector<Vec2> clockwiseL{{0, 0}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}};
    struct Case {
        const char* name;
        std::vector<Vec2> outline;
        size_t minPieces, maxPieces;
    };
    // Twelve corners need two pieces, since a cut adds its two ends to both sides: 14 corners in
    // all, 8 + 6 for example. The outline with repeats is just a 2 by 1 rectangle once the
    // doubled, straight and closing corners are dropped. Outlines without area must give no
    // pieces.
    const Case cases[] = {
        {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 1, 1},
        {"twelve-sided", twelve, 2, 2},
        {"clockwise L", clockwiseL, 2, 2},
        {"star", star, 3, 8},
        {"with repeats and a straight corner", {{0, 0}, {1, 0}, {1, 0}, {2, 0}, {2, 1}, {0, 1}, {0, 0}}, 1, 1},
        {"flat", {{0, 0}, {1, 0}, {2, 0}}, 0, 0},
        {"too few", {{0, 0}, {1, 1}}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto pieces = PolygonCollider2D::Decompose(c.outline);
        EXPECT_GE(pieces.size(), c.minPieces);
        EXPECT_LE(pieces.size(), c.maxPieces);
        float total = 0;
        for (auto& p : pieces) {
            EXPECT_GE(p.size(), 3u);
            EXPECT_LE(p.size(), 8u);
            EXPECT_TRUE(Convex(p));
            EXPECT_GT(Area(p), 0); // counter-clockwise
            total += Area(p);
        }
        if (!pieces.empty()) {
            // The pieces must cover the outline exactly, as a gap or an overlap would change the
            // sum. The outline's own area needs fabs because the clockwise L comes out as -3.
            EXPECT_NEAR(total, std::fabs(Area(c.outline)), 1e-4f);
        }
    }
}

TEST_F(QueriesTest, MirroredCollidersStillHoldWhatLandsOnThem) {
    // A concave ramp under a mirrored parent: its pieces flip and keep working.
    for (float mirror : {1.0f, -1.0f}) {
        SCOPED_TRACE(mirror);
        GameObject* parent = engine.CreateObject("Arena");
        parent->transform.localScale = {mirror, 1, 1};
        GameObject* ramp = engine.CreateObject("Ramp", parent);
        auto* poly = ramp->AddComponent<PolygonCollider2D>();
        // The only concave corner is (0, 0.4), hence two pieces. A scale of -1 in x reverses the
        // winding of their corners.
        poly->SetPoints({{-2, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 0.4f}, {-2, 0.4f}});
        EXPECT_EQ(poly->pieceCount(), 2);
        // Dropped over the flat top between x = 1 and 2, at height 1, where it rests with its
        // centre at 1 + 0.2. The x follows the mirror; a ramp left unflipped would have its low
        // end here.
        GameObject* crate = Box("Crate", {1.5f * mirror, 3}, {0.4f, 0.4f});
        Frames(90);
        EXPECT_NEAR(crate->transform.position().y, 1.2f, 0.03f); // on the ramp's high end
        EXPECT_NEAR(crate->transform.position().x, 1.5f * mirror, 0.1f);
        Bounds2D b = Col(ramp)->bounds();
        EXPECT_NEAR(b.min.x, -2, 0.02f);
        EXPECT_NEAR(b.max.x, 2, 0.02f);
        // Takes the ramp with it, so the next round does not find the old one in the way.
        engine.DestroyImmediate(parent);
        engine.DestroyImmediate(crate);
    }
}

} // namespace
} // namespace vm::test

namespace vm::test {
namespace {
// A projectile is mirrored to its thrower and then turned along its flight through its body,
// all before its first step: its sharp child collider must still lead the way it is drawn.
TEST_F(QueriesTest, ChildColliderOfABodyMirroredThenTurnedByHandStaysWhereItIsDrawn) {
    // The tip sits 0.3 ahead, so a collider that missed the mirroring would be about 0.6 off. At 5
    // degrees, turning it the wrong way shifts it by about 0.05 in y, still more than the 0.02
    // allowed.
    for (float turn : {0.0f, 5.0f, 185.0f}) {
        for (bool steppedBefore : {false, true}) {
            SCOPED_TRACE(testing::Message() << "turn " << turn << ", stepped before " << steppedBefore);
            GameObject* dart = engine.CreateObject("Dart");
            auto* rb = dart->AddComponent<Rigidbody2D>();
            rb->SetGravityScale(0);
            rb->interpolation = RigidbodyInterpolation2D::Interpolate;
            rb->SetCollisionDetectionMode(CollisionDetectionMode2D::Continuous);
            auto* handle = dart->AddComponent<BoxCollider2D>();
            handle->SetSize({0.6f, 0.1f});
            handle->SetOffset({-0.1f, 0});
            GameObject* tip = engine.CreateObject("Tip", dart);
            tip->transform.localPosition = {0.3f, 0, 0};
            tip->AddComponent<BoxCollider2D>()->SetSize({0.2f, 0.1f});
            if (steppedBefore) Frames(1);
            // Scale and rotation change with no frame between them, so the next step has to take
            // up both together.
            dart->transform.localScale.x *= -1;
            rb->SetRotation(turn);
            rb->SetVelocity({-3, 0});
            for (int i = 0; i < 3; ++i) {
                Frames(1);
                Bounds2D b = tip->GetComponent<Collider>()->bounds();
                // The middle of a box's bounds is the box's own centre at any angle. The tip's
                // collider has no offset, so this must match the tip's position.
                Vec2 shape = (b.min + b.max) * 0.5f;
                Vec2 drawn = tip->transform.position();
                EXPECT_NEAR(shape.x, drawn.x, 0.02f) << "frame " << i;
                EXPECT_NEAR(shape.y, drawn.y, 0.02f) << "frame " << i;
            }
            engine.DestroyImmediate(dart);
        }
    }
}
} // namespace
} // namespace vm::test

namespace vm::test {
namespace {

using CapsuleTest = PhysicsTest;

// A standing capsule 0.2 wide and 1 tall: round ends of radius 0.1 centred at y = +-0.4.
GameObject* StandingCapsule(Engine& engine, RigidbodyType2D type) {
    GameObject* o = engine.CreateObject("Capsule");
    auto* rb = o->AddComponent<Rigidbody2D>();
    rb->SetBodyType(type);
    // Lets the mass follow from the collider's shape, which the mass check relies on.
    rb->SetUseAutoMass(true);
    auto* c = o->AddComponent<CapsuleCollider2D>();
    c->SetSize({0.2f, 1.0f});
    c->SetDirection(CapsuleDirection2D::Vertical);
    return o;
}

TEST_F(CapsuleTest, IsOnePieceWithTheRoundShapeAndTheMassOfTwoCirclesAndABox) {
    GameObject* cap = StandingCapsule(engine, RigidbodyType2D::Kinematic);
    Frames(1);
    EXPECT_EQ(Physics2D::stats().fixtures, 1);
    const Bounds2D b = Col(cap)->bounds();
    EXPECT_NEAR(b.min.x, -0.1f, 1e-4f);
    EXPECT_NEAR(b.max.y, 0.5f, 1e-4f);
    EXPECT_NEAR(b.min.y, -0.5f, 1e-4f);

    struct Ray {
        Vec2 from, dir, point, normal;
    };
    // At y = 0.45 the ray is 0.05 above the centre of the round end, so it hits at x = sqrt(0.1² -
    // 0.05²) = 0.0866. The normal is that offset divided by the radius: (0.866, 0.5).
    const float endX = std::sqrt(0.01f - 0.0025f); // the round end at y = 0.45
    for (const Ray& r : {Ray{{0, 2}, {0, -1}, {0, 0.5f}, {0, 1}}, Ray{{1, 0}, {-1, 0}, {0.1f, 0}, {1, 0}},
                         Ray{{-1, -0.2f}, {1, 0}, {-0.1f, -0.2f}, {-1, 0}},
                         Ray{{1, 0.45f}, {-1, 0}, {endX, 0.45f}, {endX / 0.1f, 0.5f}}}) {
        RaycastHit2D hit = Physics2D::Raycast(r.from, r.dir, 5);
        ASSERT_TRUE(hit) << r.from.x << "," << r.from.y;
        EXPECT_NEAR(hit.point.x, r.point.x, 1e-3f);
        EXPECT_NEAR(hit.point.y, r.point.y, 1e-3f);
        EXPECT_NEAR(hit.normal.x, r.normal.x, 1e-3f);
        EXPECT_NEAR(hit.normal.y, r.normal.y, 1e-3f);
    }
    // Past the round end's corner, where a box would have been hit.
    EXPECT_FALSE(Physics2D::Raycast({1, 0.495f}, {-1, 0}, 0.95f)) << "the corner is round";
    // Measured from the end's centre at (0, 0.4), the first point is 0.094 away, inside the radius
    // of 0.1. The second is 0.12 away, outside although still within the bounds.
    EXPECT_TRUE(Col(cap)->OverlapPoint({0.08f, 0.45f}));
    EXPECT_FALSE(Col(cap)->OverlapPoint({0.09f, 0.48f}));

    cap->GetComponent<Rigidbody2D>()->SetBodyType(RigidbodyType2D::Dynamic);
    const float r = 0.1f, h = 0.4f;
    // Two whole circles plus the box: 0.0628 + 0.16 = 0.2228. The half of each circle that lies
    // inside the box counts twice, so this is more than the 0.1914 area of the outline.
    EXPECT_NEAR(cap->GetComponent<Rigidbody2D>()->mass(), 2 * kPi * r * r + 2 * r * 2 * h, 1e-4f);
}

TEST_F(CapsuleTest, LyingOnTheFloorItRestsOnItsSideAndStandingItRollsOffItsRoundEnd) {
    Wall("Floor", {0, -0.5f}, {20, 1});
    GameObject* lying = StandingCapsule(engine, RigidbodyType2D::Dynamic);
    lying->transform.localPosition = {-3, 0.5f, 0};
    lying->transform.localEulerAngles = {0, 0, 90};
    GameObject* standing = StandingCapsule(engine, RigidbodyType2D::Dynamic);
    // Tilted by 8 degrees its lowest point is 0.4 * cos(8°) + 0.1 = 0.496 below the middle, so it
    // starts just clear of the floor. Once toppled, its middle ends at the same height as the
    // lying one's.
    standing->transform.localPosition = {3, 0.52f, 0};
    standing->transform.localEulerAngles = {0, 0, 8}; // a little off balance
    Frames(240);
    EXPECT_NEAR(lying->transform.position().y, 0.1f, 0.015f) << "its side is its radius from the middle";
    EXPECT_NEAR(standing->transform.position().y, 0.1f, 0.015f) << "a round end does not hold it up";
}

} // namespace
} // namespace vm::test
