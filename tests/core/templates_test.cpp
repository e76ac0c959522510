/*
 * Checks how a template object tree becomes live copies. Components name their fields to a
 * visitor, and references that point inside the template must end up pointing at the matching
 * parts of the copy, while those that point outside stay as they are. Copies are placed before
 * their Awake runs, and Start waits for the next frame. Objects switched off in the template stay
 * off and silent in the copy until they are switched on.
 */
#include <gtest/gtest.h>

#include "TestComponents.h"

using namespace vm;

namespace {
class Part : public Component {
    VM_COMPONENT(Part)
    int health = 4;
    void Fields(FieldVisitor& v) override { v.Visit("health", health); }
};

class Body : public Component {
    VM_COMPONENT(Body)
    Ref<Part> chest;
    ObjRef hand;
    ObjRef outside;
    std::vector<Ref<Part>> parts;
    // Starts at -1, which neither copy's x position equals, so an Awake that never ran would show.
    // It is not among the visited fields, since each copy sets it for itself.
    float awakeX = -1;
    void Awake() override { awakeX = transform().position().x; }
    void Fields(FieldVisitor& v) override {
        v.Visit("chest", chest);
        v.Visit("hand", hand);
        v.Visit("outside", outside);
        v.Visit("parts", parts);
    }
};
} // namespace

TEST(Templates, CopyRemapsInternalReferencesAndKeepsOutsideOnes) {
    Engine eng;
    GameObject* world = eng.CreateObject("World");
    GameObject* t = eng.CreateTemplate("Fighter");
    GameObject* chestObj = eng.CreateObject("Chest", t);
    GameObject* handObj = eng.CreateObject("Hand", chestObj);
    EXPECT_TRUE(chestObj->isTemplate());
    auto* chest = chestObj->AddComponent<Part>();
    auto* handPart = handObj->AddComponent<Part>();
    handPart->health = 2;
    auto* body = t->AddComponent<Body>();
    body->chest = chest;
    body->hand = handObj;
    body->outside = world;
    // The list holds the chest a second time and a part two levels down, so remapping must work
    // inside a vector and at depth.
    body->parts = {chest, handPart};

    // Two copies are made so that the test can also tell whether they share parts with each other.
    GameObject* a = eng.Instantiate(t, {3, 1}, 0);
    GameObject* b = eng.Instantiate(t, {-3, 1}, 0);
    for (GameObject* copy : {a, b}) {
        auto* cb = copy->GetComponent<Body>();
        ASSERT_NE(cb, nullptr);
        EXPECT_FALSE(copy->isTemplate());
        EXPECT_TRUE(copy->activeInHierarchy());
        EXPECT_EQ(cb->chest->gameObject()->parent(), copy);
        EXPECT_NE(cb->chest.get(), chest);
        EXPECT_EQ(cb->hand.get(), copy->transform.Find("Chest/Hand")->gameObject());
        EXPECT_EQ(cb->outside.get(), world) << "a reference outside the template stays";
        ASSERT_EQ(cb->parts.size(), 2u);
        // The value 2 was set on the template's hand after the component was added; the default of
        // 4 would mean that field values are not copied.
        EXPECT_EQ(cb->parts[1]->health, 2);
        EXPECT_TRUE(cb->parts[1]->gameObject()->IsChildOf(copy));
    }
    EXPECT_NE(a->GetComponent<Body>()->chest.get(), b->GetComponent<Body>()->chest.get());
    EXPECT_FLOAT_EQ(a->GetComponent<Body>()->awakeX, 3) << "copies are placed before they wake";
    // Changing a copy leaves the template alone.
    a->GetComponent<Body>()->parts[0]->health = 99;
    EXPECT_EQ(chest->health, 4);
}

TEST(Templates, CopyUnderParentAndStartBeforeFirstUpdate) {
    Journal j; // outlives the engine, whose teardown still reports hooks
    Engine eng;
    GameObject* t = eng.CreateTemplate("Shell");
    t->AddComponent<Recorder>()->journal = &j;
    GameObject* holder = eng.CreateObject("Holder");
    holder->transform.localPosition = {10, 0, 0};
    GameObject* c = eng.Instantiate(t, {11, 0}, 45, holder);
    EXPECT_EQ(c->parent(), holder);
    // The position passed in is a world position: 11 under a holder at 10 leaves 1 as the local x.
    EXPECT_NEAR(c->transform.localPosition.x, 1, 1e-5);
    EXPECT_NEAR(c->transform.rotation(), 45, 1e-4);
    EXPECT_EQ(j.Count("r:Awake"), 1);
    // Awake has already run inside Instantiate, but Start has not.
    EXPECT_EQ(j.Count("r:Start"), 0);
    eng.Frame(1 / 60.f);
    EXPECT_LT(j.IndexOf("r:Start"), j.IndexOf("r:Update"));
}

TEST(Templates, InactiveObjectsInTemplateStayInactiveInCopy) {
    Journal j; // outlives the engine, whose teardown still reports hooks
    Engine eng;
    GameObject* t = eng.CreateTemplate("T");
    GameObject* off = eng.CreateObject("Off", t);
    off->SetActive(false);
    // Added while its object is off, so no hook reaches the journal from the template either.
    off->AddComponent<Recorder>()->journal = &j;
    GameObject* c = eng.Instantiate(t);
    GameObject* offCopy = c->transform.Find("Off")->gameObject();
    EXPECT_FALSE(offCopy->activeSelf());
    EXPECT_TRUE(j.lines.empty());
    offCopy->SetActive(true);
    // The first switch-on brings the Awake that was held back.
    EXPECT_EQ(j.Count("r:Awake"), 1);
}
