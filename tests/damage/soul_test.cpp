// A soul's flight from the loser to the winner's gem, and what its arrival settles.
#include "engine/anim/Animator.h"
#include "fighters/Gem.h"
#include "tests/damage/DamageFixture.h"
#include "world/Soul.h"

namespace {

using vm::Vec2;

// Drives a soul from the defeat that releases it to the winner's gem, checking its pace, starting
// place, colour and what its arrival settles. Defeat breaks the loser's vital limb and hands back
// the soul; the tests then step frames and compare the save data, the gem gauge, the animations
// and the recorded events and sounds. The save data and Gem::currentEnergy are static, so each
// test sets the values it depends on and TearDown clears the energy.
class SoulFlight : public DamageFixture {
protected:
    void SetUp() override {
        DamageFixture::SetUp();
        SpawnFighters();
        // The player's gem core, whose gauge an arriving soul refreshes.
        core = engine.CreateObject("Gem Core")->AddComponent<Gem>();
    }
    void TearDown() override {
        Gem::currentEnergy = 0;
        DamageFixture::TearDown();
    }
    // Breaks the gem of `loser` and returns the soul it releases.
    Soul* Defeat(Character* loser) {
        // Damage equal to the limb's whole health breaks it in one hit. The search afterwards
        // returns a single Soul, so one left over from an earlier defeat could be picked up
        // instead.
        Limb* vital = VitalLimb(loser);
        vital->Damage(vital->transform().position(), vital->health, true, false);
        return engine.FindObjectOfType<Soul>();
    }
    Gem* core = nullptr;
};

TEST_F(SoulFlight, SpeedFactorSetsTheFlightTime) {
    struct Case {
        float speed; // after the random factor
        // The flight lasts 1 / speed seconds: at 0.5 the progress needs 2 s, or 120 frames at 60
        // per second.
        float seconds;
    } cases[] = {{0.5f, 2.0f}, {2.0f, 0.5f}, {1.0f, 1.0f}};
    for (const Case& c : cases) {
        vm::GameObject* o = engine.Instantiate(DamageContent::SoulTemplate(), Vec2{4, 4}, 0);
        Soul* soul = o->GetComponent<Soul>();
        // The argument is the loser: passing the opponent sends the soul to the player's gem,
        // which is where the landing is measured below.
        soul->SetTargetAndColor(opponent);
        Frames(1); // starts (and draws its factor)
        // Set only after the first frame, because the start draws a random factor and would
        // overwrite it. Zeroing lerpTime drops the progress that frame made.
        soul->speed = c.speed;
        soul->lerpTime = 0;
        int frames = 0;
        // The small slack absorbs rounding in the summed steps, and the cap of 600 frames keeps a
        // stuck soul from hanging the test.
        while (soul->lerpTime < 1 - 1e-4f && frames < 600) {
            Frames(1);
            ++frames;
        }
        EXPECT_NEAR(static_cast<float>(frames) * kFrame, c.seconds, 1.5f * kFrame) << "speed " << c.speed;
        const Vec2 gem = player->gem->transform.position();
        EXPECT_NEAR(Vec2::Distance(soul->transform().position(), gem), 0, 1e-3f);
        engine.DestroyImmediate(o);
    }
}

TEST_F(SoulFlight, StartsNearWhereItAppearedAndDrawsItsPace) {
    std::vector<float> speeds;
    for (int i = 0; i < 40; ++i) {
        vm::GameObject* o = engine.Instantiate(DamageContent::SoulTemplate(), Vec2{1, 2}, 0);
        Soul* soul = o->GetComponent<Soul>();
        // Read before any frame has run, so the offset must already be chosen when the soul is
        // instantiated; the pace is drawn one frame later.
        const Vec2 d = soul->startPosition - Vec2{1, 2};
        EXPECT_GE(d.x, 0);
        EXPECT_LE(d.x, 0.5f);
        EXPECT_GE(d.y, 0);
        EXPECT_LE(d.y, 0.5f);
        Frames(1);
        speeds.push_back(soul->speed);
        engine.DestroyImmediate(o);
    }
    for (float s : speeds) {
        EXPECT_GE(s, 0.5f);
        EXPECT_LE(s, 2.0f);
    }
    // A constant factor of 1 would pass the range checks above; these two bounds demand that the
    // 40 draws really spread.
    EXPECT_LT(*std::min_element(speeds.begin(), speeds.end()), 0.9f);
    EXPECT_GT(*std::max_element(speeds.begin(), speeds.end()), 1.5f);
}

TEST_F(SoulFlight, ArrivalSettlesTheFightOnce) {
    struct Case {
        bool playerLoses;
        int difficulty;
        // A losing player pays by difficulty: at 1 one soul goes (3 to 2), at 2 all of them go (3
        // to 0).
        int soulsBefore, soulsAfter;
        bool demo;
    } cases[] = {
        {false, 0, 5, 6, false}, // a win adds one whatever the difficulty
        {false, 2, 0, 1, false}, {true, 1, 3, 2, false}, {true, 2, 3, 0, false},
        {false, 1, 5, 5, true}, // the menu's background fights change nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.playerLoses ? "player" : "opponent") << " loses, difficulty "
                                          << c.difficulty << (c.demo ? ", demo" : ""));
        // The previous case broke one fighter's gem, so each case gets a new pair. The records are
        // cleared after the spawn so that the counts below cover this fight alone.
        for (Character* f : {player, opponent}) engine.DestroyImmediate(f->gameObject());
        SpawnFighters();
        events.clear();
        sounds.clear();
        readyCalls = 0;
        core->start = false;
        gameplay->isDemo = c.demo;
        SaveDataBundle::saveData.difficulty = c.difficulty;
        SaveDataBundle::saveData.souls = c.soulsBefore;

        Character* loser = c.playerLoses ? player : opponent;
        Character* winner = c.playerLoses ? opponent : player;
        Soul* soul = Defeat(loser);
        ASSERT_NE(soul, nullptr);
        int frames = 0;
        while (!soul->hasArrived() && frames < 300) { // the slowest soul takes 2 s
            Frames(1);
            ++frames;
        }
        ASSERT_TRUE(soul->hasArrived());
        // In a demo the soul still flies, arrives and moves the gauge, but the souls and the match
        // stay untouched, so readiness is expected only of real fights.
        if (!c.demo) {
            EXPECT_TRUE(gameplay->isReadyForNextArena) << "the match manager heard the settlement";
        }
        EXPECT_TRUE(core->start) << "the arrival moves the gem gauge";
        EXPECT_FLOAT_EQ(core->goal, Gem::currentEnergy / core->maximumEnergy);
        // Lowered by hand so that a second refresh during the next 180 frames would show up as
        // true again.
        core->start = false;
        // The winner's gem blinks with its own picture and holds the arrival burst.
        vm::GameObject* gem = winner->gem.get();
        vm::Transform* burst = gem->transform.Find("Soul Received");
        ASSERT_NE(burst, nullptr);
        EXPECT_EQ(burst->localScale, (vm::Vec3{1, 1, 1}));
        auto* animator = gem->GetComponent<vm::Animator>();
        ASSERT_NE(animator, nullptr);
        EXPECT_EQ(animator->currentStateName(), "Blink");
        vm::Transform* blink = gem->transform.Find("Gem Blink");
        ASSERT_NE(blink, nullptr);
        EXPECT_EQ(blink->gameObject()->GetComponent<vm::SpriteRenderer>()->sprite, winner->gemSpriteRenderer->sprite);
        EXPECT_TRUE(soul->hasPlayedAnimation);

        Frames(180); // and nothing more happens after
        EXPECT_LT(Vec2::Distance(soul->transform().position(), gem->transform.position()), 0.1f);
        EXPECT_EQ(SaveDataBundle::saveData.souls, c.soulsAfter);
        EXPECT_EQ(CountEvents("soul_arrived"), 1);
        EXPECT_EQ(CountEvents("souls_changed"), c.demo ? 0 : 1);
        EXPECT_EQ(readyCalls, c.demo ? 0 : 1);
        EXPECT_EQ(CountSounds("Soul Received"), 1);
        EXPECT_FALSE(core->start) << "the gauge was refreshed once, on arrival";
        EXPECT_FALSE(soul->ps->isPlaying()) << "its emission ends on arrival";

        // Removed so that the next case's Defeat finds its own soul.
        engine.DestroyImmediate(soul->gameObject());
    }
}

TEST_F(SoulFlight, ThePlayersSoulTakesThePlayersColour) {
    SaveDataBundle::saveData.difficulty = 1;
    SaveDataBundle::saveData.souls = 2;
    SaveDataBundle::saveData.color_r = 0.2f;
    SaveDataBundle::saveData.color_g = 0.4f;
    SaveDataBundle::saveData.color_b = 0.9f;
    Soul* soul = Defeat(player);
    ASSERT_NE(soul, nullptr);
    // Checked without stepping a frame: colour, direction and target are all set by the defeat
    // itself.
    EXPECT_EQ(soul->ps->startColor, (vm::Color{0.2f, 0.4f, 0.9f, 1}));
    EXPECT_FALSE(soul->toPlayer);
    EXPECT_TRUE(soul->target == opponent->gem);
}

TEST_F(SoulFlight, ASoulWhoseTargetIsGoneSettlesNothing) {
    SaveDataBundle::saveData.souls = 4;
    Soul* soul = Defeat(opponent);
    ASSERT_NE(soul, nullptr);
    // Two frames put the soul in flight while it is still far from done, as even the fastest needs
    // half a second.
    Frames(2);
    engine.Destroy(player->gem.get());
    // Destroy takes effect with a frame, so the resting place is sampled only after this one.
    Frames(1);
    const Vec2 where = soul->transform().position();
    // Five seconds, well beyond the slowest flight of 2 s, so a soul that was still moving would
    // have arrived.
    Frames(300);
    EXPECT_FALSE(soul->hasArrived());
    EXPECT_EQ(soul->transform().position(), where) << "it stops where it is";
    EXPECT_EQ(SaveDataBundle::saveData.souls, 4);
    EXPECT_EQ(CountEvents("soul_arrived"), 0);
    EXPECT_EQ(CountEvents("souls_changed"), 0);
    EXPECT_FALSE(core->start) << "no soul arrived to move the gem gauge";
    EXPECT_EQ(readyCalls, 1) << "the match still goes on to the next arena";
}

} // namespace
