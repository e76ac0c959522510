// Talking bubbles on the real fighters of the menu's demo and of the customization arena.
#include "GameRun.h"

#include "fighters/Character.h"
#include "fighters/Limb.h"
#include "fighters/Emoji.h"
#include "rules/ManagerSettings.h"

using namespace vm;

namespace {
// Reads the talking bubbles of live fighters through GameRun's frame loop. Each test waits for a
// settled arena and runs two more frames before it looks at a bubble, then checks the countdown,
// fade and position fields directly.
struct Bubbles : GameRun {
    std::vector<Emoji*> All() const { return eng->FindObjectsOfType<Emoji>(true); }
    static Emoji* Of(const Ref<Character>& c) {
        return c.get() ? c->gameObject()->GetComponentInChildren<Emoji>(true) : nullptr;
    }
};
} // namespace

TEST_F(Bubbles, StillWhileTalkingIsOffAndTalkingOnceItIsOn) {
    // Set before the arena comes in, so no countdown has run by the time the starting values are
    // taken.
    ManagerSettings::talking(false);
    ASSERT_TRUE(Until([] { return Settled(); }));
    Frames(2);
    const auto bubbles = All();
    ASSERT_EQ(bubbles.size(), 2u) << "one in each demo fighter";
    std::vector<float> countdowns;
    for (Emoji* e : bubbles) countdowns.push_back(e->currentTime);
    // Two seconds of play: a countdown still running would end 2 lower than its saved value.
    Frames(120);
    for (size_t i = 0; i < bubbles.size(); ++i) {
        EXPECT_FLOAT_EQ(bubbles[i]->currentTime, countdowns[i]) << "off: no countdown";
        EXPECT_FLOAT_EQ(bubbles[i]->image->color.a, 0) << "off: nothing shows";
    }
    ManagerSettings::talking(true);
    Frames(2);
    for (size_t i = 0; i < bubbles.size(); ++i) {
        ASSERT_TRUE(bubbles[i]->otherEmoji) << "each finds the other";
        EXPECT_NE(bubbles[i]->otherEmoji.get(), bubbles[i]);
        EXPECT_LT(bubbles[i]->currentTime, countdowns[i]) << "on: the countdown runs";
    }
    // The sooner one speaks: a face, full, at the start of its rise, over its fighter's head.
    Emoji* first = bubbles[0]->currentTime < bubbles[1]->currentTime ? bubbles[0] : bubbles[1];
    // Speaking shows as a countdown just restarted near chosenTime with the fade still almost
    // full. The frame budget follows from the time left: 2.5 s gives 150 + 30 = 180 frames.
    ASSERT_TRUE(Until([&] { return first->currentTime > first->chosenTime - 0.05f && first->fadeTime > 0.9f; },
                      static_cast<int>(first->currentTime * 60) + 30));
    EXPECT_FALSE(first->image->sprite.empty());
    EXPECT_GE(first->currentTime, first->minDelay);
    EXPECT_LE(first->currentTime, first->maxDelay);
    Frames(30); // half a second later it has risen and faded by half
    EXPECT_NEAR(first->image->color.a, 0.5f, 0.05f);
    EXPECT_NEAR(first->image->transform().localPosition.y, first->movingSpeed * 0.5f, 0.05f);
    Limb* head = first->head.get();
    ASSERT_NE(head, nullptr);
    const Vec2 at = first->transform().position(), h = head->transform().position();
    // Only the distance counts sideways, so the bubble may sit on either side of the head; the
    // height below keeps its sign.
    EXPECT_NEAR(std::fabs(at.x - h.x), first->offset.x, 1e-3f);
    EXPECT_NEAR(at.y - h.y, first->offset.y, 1e-3f);
}

TEST_F(Bubbles, AKnockedOffHeadStopsOneFighterAndTheOtherKeepsTalking) {
    ManagerSettings::talking(true);
    ASSERT_TRUE(Until([] { return Settled(); }));
    Frames(2);
    Emoji* left = Of(ManagerGameplay::instance->leftCharacter);
    Emoji* right = Of(ManagerGameplay::instance->rightCharacter);
    ASSERT_TRUE(left && right && left->head);
    left->head->isDeactivated = true; // as when the head is knocked off
    Frame();
    EXPECT_FALSE(left->gameObject()->activeSelf()) << "done for good";
    const float before = right->currentTime;
    Frames(10);
    EXPECT_TRUE(right->gameObject()->activeSelf());
    // Ten frames take about 0.167 s, so 3.0 becomes 2.833. If less than that was left, the
    // countdown restarted on the way and the value is compared with itself.
    EXPECT_NEAR(right->currentTime, before > 10 / 60.f ? before - 10 / 60.f : right->currentTime, 1e-3f);
}

TEST_F(Bubbles, ThePartnerAnswersSoonAboutHalfTheTime) {
    ManagerSettings::talking(true);
    ASSERT_TRUE(Until([] { return Settled(); }));
    Frames(2);
    Emoji* a = Of(ManagerGameplay::instance->leftCharacter);
    Emoji* b = Of(ManagerGameplay::instance->rightCharacter);
    ASSERT_TRUE(a && b && a->otherEmoji.get() == b);
    int answered = 0;
    for (int i = 0; i < 400; ++i) {
        // Put back to 5 on each pass, and no frame runs in the loop, so a 1 can come only from
        // Speak.
        b->currentTime = 5;
        a->Speak();
        answered += b->currentTime == 1;
    }
    // Even odds over 400 tries give 200 with a standard deviation of 10, so both limits lie six
    // deviations out.
    EXPECT_GT(answered, 140);
    EXPECT_LT(answered, 260);
    b->currentTime = 0.8f; // an answer already near is left alone
    a->Speak();
    EXPECT_FLOAT_EQ(b->currentTime, 0.8f);
}

TEST_F(Bubbles, TheLoneCustomizationFighterSilencesItsBubble) {
    ASSERT_TRUE(Until([] { return Settled(); }));
    ManagerSettings::talking(false);
    ManagerGameplay::instance->LoadCustomizationArena();
    // Settled(3) also holds in the fight arena being left, whose index is higher, so the exact
    // index is needed to wait for the change.
    ASSERT_TRUE(Until([] { return Settled(3) && ManagerScene::instance->currentSceneIndex == 3; }));
    Frames(2);
    const auto bubbles = All();
    ASSERT_EQ(bubbles.size(), 1u);
    EXPECT_TRUE(bubbles[0]->gameObject()->activeSelf()) << "talking off: left alone";
    ManagerSettings::talking(true);
    Frame();
    EXPECT_FALSE(bubbles[0]->gameObject()->activeSelf());
}
