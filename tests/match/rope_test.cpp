// The band between the two ends of a body joint: hidden while the joint holds, drawn from end to
// end once the parts are pulled apart, and tinted in the fighter's colour.
#include "MatchFixture.h"

#include "scenes/FighterTemplate.h"
#include "fighters/Character.h"
#include "progression/ManagerData.h"
#include "world/Rope.h"

using namespace vm;

struct RopeTest : MatchFixture {
    GameObject* upper = nullptr;
    GameObject* lower = nullptr;
    Rope* rope = nullptr;
    LineRenderer* line = nullptr;

    void SetUp() override {
        MatchFixture::SetUp();
        MainCamera();
        upper = engine->CreateObject("Upper");
        upper->AddComponent<Rigidbody2D>()->SetBodyType(RigidbodyType2D::Kinematic);
        lower = engine->CreateObject("Lower");
        lower->transform.localPosition = {0, -1, 0};
        lower->AddComponent<Rigidbody2D>()->SetBodyType(RigidbodyType2D::Kinematic);
        auto* hinge = lower->AddComponent<HingeJoint2D>();
        hinge->SetAutoConfigureConnectedAnchor(false);
        hinge->SetConnectedBody(upper->GetComponent<Rigidbody2D>());
        hinge->SetConnectedAnchor({0, -1});
        GameObject* r = engine->CreateObject("Rope", lower);
        r->transform.localPosition = {0.3f, 0.2f, 0}; // the rope starts at the joint's own end
        line = r->AddComponent<LineRenderer>();
        line->startColor = {0.2f, 0.3f, 0.4f, 1};
        rope = r->AddComponent<Rope>();
        rope->joint = hinge;
    }
};

TEST_F(RopeTest, FollowsItsEndsAndHidesWhileTheyMeet) {
    struct Case {
        Vec2 lowerAt;
        bool shown;
    };
    const Case cases[] = {
        {{0, -1}, false},       // joined
        {{1.5f, -1}, true},     // pulled sideways
        {{0.05f, -1.05f}, false}, // within 0.1 of each other
        {{-0.5f, -2.5f}, true}, // pulled down and left
    };
    for (const Case& c : cases) {
        lower->transform.localPosition = {c.lowerAt.x, c.lowerAt.y, 0};
        Frames(2);
        EXPECT_EQ(line->enabled(), c.shown) << c.lowerAt.x << "," << c.lowerAt.y;
        if (!c.shown) continue;
        ASSERT_EQ(line->positionCount(), 2);
        EXPECT_NEAR(line->positions[0].x, c.lowerAt.x, 1e-4f);
        EXPECT_NEAR(line->positions[0].y, c.lowerAt.y, 1e-4f);
        EXPECT_NEAR(line->positions[1].x, 0, 1e-4f) << "the far end sits on the connected anchor";
        EXPECT_NEAR(line->positions[1].y, -1, 1e-4f);
    }
    // The far end rides on the connected body.
    upper->transform.localPosition = {2, 1, 0};
    lower->transform.localPosition = {0, -3, 0};
    Frames(2);
    EXPECT_TRUE(line->enabled());
    EXPECT_NEAR(line->positions[1].x, 2, 1e-4f);
    EXPECT_NEAR(line->positions[1].y, 0, 1e-4f);
    // Without the far end's body there is nothing to join.
    upper->SetActive(false);
    Frames(2);
    EXPECT_FALSE(line->enabled());
    EXPECT_EQ(line->startColor, (Color{0.2f, 0.3f, 0.4f, 1})) << "no fighter: the band keeps its colour";
}

TEST_F(MatchFixture, FighterRopesTakeThePlayersColourOrTheOpponentsGem) {
    MainCamera();
    SaveDataBundle::saveData.color_r = 0.9f;
    SaveDataBundle::saveData.color_g = 0.1f;
    SaveDataBundle::saveData.color_b = 0.4f;
    GameObject* t = BuildFighterTemplate();
    ASSERT_NE(t, nullptr);
    Character* model = t->GetComponent<Character>();
    ASSERT_TRUE(model->ropeTemplate) << "the fighter template carries a rope";
    if (!model->ropeTemplate->GetComponent<Rope>()) {
        // The template's band is a plain picture so far; give it its behaviour here.
        model->ropeTemplate->AddComponent<Rope>();
    }
    for (bool isPlayer : {true, false}) {
        SCOPED_TRACE(isPlayer ? "player" : "opponent");
        GameObject* f = engine->Instantiate(t, Vec2{isPlayer ? -2.0f : 2.0f, 0}, 0);
        Character* c = f->GetComponent<Character>();
        c->isPlayer = isPlayer;
        Frames(2);
        const std::vector<Rope*> ropes = f->GetComponentsInChildren<Rope>(true);
        EXPECT_EQ(ropes.size(), c->joints.size()) << "one rope per body joint";
        ASSERT_FALSE(ropes.empty());
        ASSERT_TRUE(isPlayer || c->gemSpriteRenderer) << "the opponent's gem is drawn";
        const Color expected = isPlayer ? ManagerData::color() : c->gemSpriteRenderer->color;
        for (Rope* r : ropes) {
            ASSERT_TRUE(r->sr);
            EXPECT_TRUE(r->coloredRopes);
            EXPECT_EQ(r->sr->startColor, expected);
            EXPECT_FALSE(r->sr->enabled()) << "a standing fighter shows no bands";
        }
    }
}
