// Hinges (with limits and mirroring), the target joint, and jointed templates.
#include <algorithm>
#include <cmath>

#include "tests/physics/PhysicsFixture.h"

namespace vm::test {
namespace {

class JointsTest : public PhysicsTest {
protected:
    // A fixed base with an arm hanging on a limited hinge at the base's right side.
    void BuildArm(float lower, float upper) {
        root = engine.CreateObject("Fighter");
        base = Box("Base", {0, 0}, {0.4f, 0.4f}, RigidbodyType2D::Kinematic, root);
        arm = Box("Arm", {0.6f, 0}, {1.0f, 0.1f}, RigidbodyType2D::Dynamic, base);
        hinge = arm->AddComponent<HingeJoint2D>();
        hinge->SetConnectedBody(Body(base));
        hinge->SetAnchor({-0.5f, 0});
        hinge->SetUseLimits(true);
        hinge->SetLimits(lower, upper);
    }

    struct Swing {
        float min = 1e9f, max = -1e9f, rest = 0;
    };
    // Lets the arm fall, then kicks it the other way (in the arm's local sense), recording
    // the local turn it reaches.
    Swing Exercise() {
        Swing s;
        auto track = [&](int frames) {
            for (int i = 0; i < frames; ++i) {
                engine.Frame(kFrame);
                float z = WrapAngle(arm->transform.localEulerAngles.z);
                s.min = std::min(s.min, z);
                s.max = std::max(s.max, z);
            }
        };
        track(120);
        s.rest = WrapAngle(arm->transform.localEulerAngles.z);
        // A local upward kick about the hinge; it shows reversed in the world under a mirror.
        float spin = (arm->transform.IsMirrored() ? -700.0f : 700.0f) * kDeg2Rad;
        Vec2 r = Body(arm)->position() - hinge->worldAnchor();
        Body(arm)->SetAngularVelocity(spin * kRad2Deg);
        Body(arm)->SetVelocity(Vec2{-r.y, r.x} * spin);
        track(15);
        return s;
    }

    GameObject* root = nullptr;
    GameObject* base = nullptr;
    GameObject* arm = nullptr;
    HingeJoint2D* hinge = nullptr;
};

TEST_F(JointsTest, HingeLimitsHoldBeforeAndAfterTheBodyIsMirrored) {
    const float tol = 3.0f; // Box2D lets limits give by a couple of degrees
    BuildArm(-20, 45);
    Swing before = Exercise();
    EXPECT_GE(before.min, -20 - tol);
    EXPECT_NEAR(before.rest, -20, tol);
    EXPECT_LE(before.max, 45 + tol);
    EXPECT_GT(before.max, 40);
    EXPECT_NEAR(hinge->jointAngle(), WrapAngle(arm->transform.localEulerAngles.z), 0.5f);

    // Turning around as the fighter does: mirror the body, negate the limits.
    root->transform.localScale.x = -1;
    hinge->MirrorLimits();
    EXPECT_EQ(hinge->limits().min, 20);
    EXPECT_EQ(hinge->limits().max, -45);
    Swing after = Exercise();
    ASSERT_TRUE(arm->transform.IsMirrored());
    EXPECT_LT(arm->transform.position().x, 0); // it hangs on the other side now
    EXPECT_GE(after.min, -20 - tol);
    EXPECT_NEAR(after.rest, -20, tol);
    EXPECT_LE(after.max, 45 + tol);
    EXPECT_GT(after.max, 40);
    // Seen in the world the turn is reversed.
    EXPECT_NEAR(hinge->jointAngle(), -WrapAngle(arm->transform.localEulerAngles.z), 0.5f);

    // And back again.
    root->transform.localScale.x = 1;
    hinge->MirrorLimits();
    Swing back = Exercise();
    EXPECT_NEAR(back.rest, -20, tol);
    EXPECT_LE(back.max, 45 + tol);
    EXPECT_GT(back.max, 40);
}

TEST_F(JointsTest, MirroringWithoutNegatingTheLimitsSwapsTheRange) {
    // The limits are read in the world's sense of turning, so a mirrored body left with its
    // old limits swings over the mirrored range.
    BuildArm(-20, 45);
    Frames(30);
    root->transform.localScale.x = -1;
    Swing s = Exercise();
    EXPECT_NEAR(s.rest, -45, 3);
    EXPECT_LE(s.max, 20 + 3);
}

TEST_F(JointsTest, TargetJointBringsTheAnchorToTheTarget) {
    struct Case {
        Vec2 anchor, target;
    };
    for (Case c : {Case{{0, 0}, {3, 2}}, Case{{0.5f, 0}, {-2, 1}}, Case{{0, 0.1f}, {0, -1}}}) {
        SCOPED_TRACE(testing::Message() << "target " << c.target.x << "," << c.target.y);
        GameObject* limb = Box("Limb", {0, 0}, {1, 0.2f});
        auto* pull = limb->AddComponent<TargetJoint2D>();
        pull->SetAutoConfigureTarget(false);
        pull->SetAnchor(c.anchor);
        pull->SetDampingRatio(0.1f);
        pull->SetFrequency(10);
        pull->SetTarget(c.target);
        Frames(180);
        EXPECT_LT(Vec2::Distance(limb->transform.TransformPoint(c.anchor), c.target), 0.05f);

        // A new target each frame (a finger dragging) is followed.
        for (int i = 0; i < 60; ++i) {
            pull->SetTarget(c.target + Vec2{0.02f * static_cast<float>(i), 0});
            engine.Frame(kFrame);
        }
        Frames(60);
        EXPECT_LT(Vec2::Distance(limb->transform.TransformPoint(c.anchor), c.target + Vec2{1.18f, 0}), 0.05f);

        // Let go: it falls.
        engine.Destroy(pull);
        Frames(30);
        EXPECT_LT(limb->transform.position().y, c.target.y - 0.5f);
        engine.DestroyImmediate(limb);
    }
}

TEST_F(JointsTest, JointedTemplateInstantiatesIntoIndependentWorkingCopies) {
    GameObject* tpl = engine.CreateTemplate("Doll");
    GameObject* torso = engine.CreateObject("Torso", tpl);
    auto* torsoRb = torso->AddComponent<Rigidbody2D>();
    torsoRb->SetBodyType(RigidbodyType2D::Kinematic);
    torso->AddComponent<BoxCollider2D>()->SetSize({0.4f, 1});
    GameObject* armT = engine.CreateObject("Arm", torso);
    armT->transform.localPosition = {0.5f, 0.3f, 0};
    armT->AddComponent<Rigidbody2D>();
    armT->AddComponent<CapsuleCollider2D>()->SetSize({0.15f, 0.6f});
    armT->transform.localEulerAngles.z = 90;
    auto* h = armT->AddComponent<HingeJoint2D>();
    h->SetConnectedBody(torsoRb);
    h->SetAnchor({0, 0.3f});
    h->SetUseLimits(true);
    h->SetLimits(-30, 30);
    EXPECT_EQ(Physics2D::stats().bodies, 0); // a template is never simulated

    GameObject* one = engine.Instantiate(tpl, Vec2{-3, 0}, 0);
    GameObject* two = engine.Instantiate(tpl, Vec2{3, 0}, 0);
    auto armOf = [](GameObject* doll) { return doll->transform.Find("Torso/Arm")->gameObject(); };
    auto torsoOf = [](GameObject* doll) { return doll->transform.Find("Torso")->gameObject(); };
    for (GameObject* doll : {one, two}) {
        auto* hinge = armOf(doll)->GetComponent<HingeJoint2D>();
        EXPECT_EQ(hinge->connectedBody().get(), Body(torsoOf(doll))); // remapped into the copy
        EXPECT_TRUE(hinge->isLive());
    }
    EXPECT_EQ(Physics2D::stats().bodies, 4);
    EXPECT_EQ(Physics2D::stats().joints, 2);

    auto hanging = [&](GameObject* doll) {
        auto* hinge = armOf(doll)->GetComponent<HingeJoint2D>();
        Vec2 onArm = hinge->worldAnchor();
        Vec2 onTorso = torsoOf(doll)->transform.TransformPoint(hinge->connectedAnchor());
        return Vec2::Distance(onArm, onTorso);
    };
    Frames(120);
    for (GameObject* doll : {one, two}) {
        EXPECT_LT(hanging(doll), 0.02f);
        float swing = WrapAngle(armOf(doll)->transform.localEulerAngles.z - 90);
        EXPECT_LE(std::fabs(swing), 33.0f);
        EXPECT_LT(armOf(doll)->transform.position().y, 0.3f); // it fell as far as the hinge lets it
    }
    // Moving one doll's torso drags only its own arm along.
    Vec2 twoArm = armOf(two)->transform.position();
    one->transform.localPosition.x -= 1;
    Frames(60);
    EXPECT_LT(hanging(one), 0.02f);
    EXPECT_LT(Vec2::Distance(armOf(two)->transform.position(), twoArm), 1e-3f);

    engine.DestroyImmediate(one);
    Frames(30);
    EXPECT_EQ(Physics2D::stats().joints, 1);
    EXPECT_LT(hanging(two), 0.02f);
}

} // namespace
} // namespace vm::test
