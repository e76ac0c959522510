// The opponent controller: when it wakes, what its wake draw does, how it paces its aims, and
// how it flies at the opponent once it has no guns.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "tests/ai/AIFixture.h"

using namespace ai_test;

namespace {

bool Near(vm::Vec2 a, vm::Vec2 b, float eps = 1e-4f) { return (a - b).Length() <= eps; }

bool AllKinematic(const Character* c) {
    for (const auto& r : c->rigidbodies)
        if (const vm::Rigidbody2D* rb = r.get(); rb && !rb->isKinematic()) return false;
    return true;
}

const char* ModeName(Mode m) {
    switch (m) {
    case Mode::Demo: return "demo";
    case Mode::Tutorial: return "tutorial";
    case Mode::Play: return "play";
    }
    return "?";
}

} // namespace

// ---- Waking ----

TEST(AIWake, InPlayTheOpponentWaitsForThePlayersFirstAction) {
    Arena a({.mode = Mode::Play});
    a.Frames(300); // five seconds with nobody touching anything

    EXPECT_FALSE(a.rightAI->isAwake);
    EXPECT_EQ(a.CountEvents("ai_wake"), 0);
    EXPECT_FALSE(a.right->isRagdoll);
    EXPECT_TRUE(AllKinematic(a.right));
    EXPECT_TRUE(a.right->backArm->item) << "kept its gun";
    // The aim point starts at the origin, so finding it there stands for no aim so far; the check
    // after waking reads the same mark the other way round.
    EXPECT_TRUE(Near(a.right->lastAimPoint, {0, 0})) << "never aimed";
    EXPECT_FALSE(a.right->backArm->isAiming || a.right->backArm->isRecoiling || a.right->backArm->isRestoring);

    // The player's first action wakes it, and it acts on that same frame or the next.
    a.rightAI->WakeUp();
    a.rightAI->WakeUp(); // a second call changes nothing
    ASSERT_EQ(a.CountEvents("ai_wake"), 1);
    // A copy, not a reference: the frames that follow append to events and may move its elements.
    const auto wake = a.events.back();
    EXPECT_EQ(wake.value("side", ""), "right");
    const int draw = wake.value("draw", -1);
    a.Frames(2);
    // Draw 2 disarms the fighter, so it takes to flying; the other draws leave it armed, and an
    // armed fighter shows it is awake by moving its aim point.
    if (draw == 2) {
        EXPECT_FALSE(a.right->backArm->item) << "the drop draw lets go of the gun";
        EXPECT_TRUE(a.right->isRagdoll) << "and without guns it flies";
    } else {
        EXPECT_FALSE(Near(a.right->lastAimPoint, {0, 0})) << "draw " << draw << ": it aims at once";
    }
}

class AIDemoWake : public ::testing::TestWithParam<float> {};

TEST_P(AIDemoWake, BothFightersWakeHalfAGameSecondAfterTheyStart) {
    const float scale = GetParam();
    Arena a({.mode = Mode::Demo});
    vm::Time::SetTimeScale(scale);
    // Half a game second in frames: 30 at full speed, 60 at half and 120 at a quarter.
    const float framesToWake = 0.5f / (kFrame * scale);

    // One frame short of the mark and then three more, 29 and 32 at full speed, which leaves room
    // for rounding in the summed frame times.
    a.Frames(static_cast<int>(std::floor(framesToWake)) - 1);
    EXPECT_FALSE(a.leftAI->isAwake);
    EXPECT_FALSE(a.rightAI->isAwake);
    EXPECT_EQ(a.CountEvents("ai_wake"), 0);

    a.Frames(3);
    EXPECT_TRUE(a.leftAI->isAwake);
    EXPECT_TRUE(a.rightAI->isAwake);
    std::vector<std::string> sides;
    for (const auto& e : a.events)
        if (e.value("event", "") == "ai_wake") sides.push_back(e.value("side", ""));
    std::sort(sides.begin(), sides.end());
    EXPECT_EQ(sides, (std::vector<std::string>{"left", "right"}));
}

// Game time, not real time: slow motion stretches the wait.
INSTANTIATE_TEST_SUITE_P(TimeScales, AIDemoWake, ::testing::Values(1.0f, 0.5f, 0.25f));

// ---- The wake draw ----

struct DrawCase {
    Mode mode;
    int gameMode;
    bool dropAllowed;
};

class AIWakeDraw : public ::testing::TestWithParam<DrawCase> {};

// Builds a fresh arena for each of 160 seeds, wakes the fighter once in it, and names the outcome
// from what the fighter does before comparing it with the logged number.
TEST_P(AIWakeDraw, JumpsDropsOrAimsAQuarterOfTheTimeEach) {
    const DrawCase p = GetParam();
    constexpr int kSeeds = 160;
    std::map<std::string, int> seen;
    int copycats = 0;
    for (int seed = 1; seed <= kSeeds; ++seed) {
        Arena a({.mode = p.mode, .gameMode = p.gameMode}, static_cast<uint64_t>(seed));
        // One frame lets the controller start and toss its copycat coin, which is counted before
        // the wake draw.
        a.Frames(1);
        copycats += a.rightAI->hasDecidedToCopycatPlayerFlyingThisRound ? 1 : 0;
        a.rightAI->WakeUp();
        ASSERT_EQ(a.CountEvents("ai_wake"), 1);
        const int draw = a.events.back().value("draw", -1);
        // Read with no frame in between, so the jump has to begin inside WakeUp itself.
        const std::string state = a.right->animator->currentStateName();
        const bool dropped = !a.right->backArm->item;
        std::string outcome = "nothing";
        if (state == "Jump Left") outcome = "jump left";
        else if (state == "Jump Right") outcome = "jump right";
        else if (dropped) outcome = "drop";
        ++seen[outcome];

        // The logged draw names what happened.
        static const char* const expected[] = {"jump left", "jump right", "drop", "nothing"};
        // Draw 2 where dropping is not allowed must come to nothing, as in play with gameMode 1,
        // even though the logged number is still 2.
        const std::string want = draw == 2 && !p.dropAllowed ? "nothing" : expected[draw];
        EXPECT_EQ(outcome, want) << "seed " << seed << " draw " << draw;
    }
    // With 160 seeds a quarter is 40, and 0.11 lets 23 to 57 pass, a little over three standard
    // deviations. The seeds are fixed, so a change in the order of random draws can shift these
    // counts.
    const double n = kSeeds, tol = 0.11;
    EXPECT_NEAR(seen["jump left"] / n, 0.25, tol);
    EXPECT_NEAR(seen["jump right"] / n, 0.25, tol);
    // Where the drop is barred the tolerance is zero, so a single drop fails the test.
    EXPECT_NEAR(seen["drop"] / n, p.dropAllowed ? 0.25 : 0.0, p.dropAllowed ? tol : 0.0);
    EXPECT_NEAR(seen["nothing"] / n, p.dropAllowed ? 0.25 : 0.5, tol);
    EXPECT_NEAR(copycats / n, 0.5, 0.13) << "the copycat coin is fair";
}

INSTANTIATE_TEST_SUITE_P(Modes, AIWakeDraw,
                         ::testing::Values(DrawCase{Mode::Demo, 3, true}, DrawCase{Mode::Tutorial, 2, true},
                                           DrawCase{Mode::Play, 3, true}, DrawCase{Mode::Play, 1, false},
                                           DrawCase{Mode::Play, 2, false}),
                         [](const auto& info) {
                             return std::string(ModeName(info.param.mode)) + "_mode" +
                                    std::to_string(info.param.gameMode);
                         });

// ---- Aiming ----

TEST(AIAim, TheFirstAimComesOnTheFirstAwakeFrame) {
    Arena a({.mode = Mode::Play});
    a.Frames(2);
    a.rightAI->isAwake = true; // as the tutorial switches it on: no wake draw
    a.Frames(1);
    EXPECT_TRUE(a.right->backArm->isAiming);
    EXPECT_GT(a.rightAI->startAimingDelay, 0.0f);
    // It aims at the opponent's gem (through the scene camera and back).
    EXPECT_TRUE(Near(a.right->backArm->AimPoint(), a.GemOf(a.left), 0.02f));
}

// Limits and mean are in game seconds. The automatic's are a third of the pistol's (1/18 to 1/3
// against 1/6 to 1), and slow motion leaves them unchanged.
struct DelayCase {
    const char* name;
    bool automatic;
    float timeScale;
    float lo, hi, mean;
};

class AIAimDelay : public ::testing::TestWithParam<DelayCase> {};

TEST_P(AIAimDelay, PausesBetweenAimsStayInTheirRangeAndRunOnGameTime) {
    const DelayCase p = GetParam();
    Arena a({.mode = Mode::Play, .rightAutomatic = p.automatic}, 11);
    vm::Time::SetTimeScale(p.timeScale);
    a.Frames(2);
    a.rightAI->isAwake = true;

    const float dt = kFrame * p.timeScale;
    std::vector<float> delays;
    int lastDraw = -1;
    float lastDelay = 0;
    // Gives 50 game seconds at either speed: 3000 frames at full speed, 6000 at half.
    const int frames = static_cast<int>(50 / p.timeScale) * 60;
    for (int f = 0; f < frames && !a.right->isDefeated; ++f) {
        // Without this stamp, renewed before each frame, the 20 s stall rule tested further down
        // would take the guns away in the middle of the run.
        a.left->lastDamageTime = vm::Time::time(); // these shots count as hits: the guns stay
        const float before = a.rightAI->startAimingDelay;
        a.Frames(1);
        const float after = a.rightAI->startAimingDelay;
        // A new pause shows as the delay going from zero or less to above zero; frames where it
        // counts down or waits are skipped.
        if (before > 0 || after <= 0) continue;
        // A new pause was drawn this frame; the last one lasted its length in game time.
        if (lastDraw >= 0) {
            // A pause of 0.5 at 1/60 per frame takes 30 frames, and one more goes by before the
            // next draw, so 31. The 1e-3 keeps a quotient like 30.0001 from being rounded up to
            // 31.
            const int expectedGap = static_cast<int>(std::ceil(lastDelay / dt - 1e-3f)) + 1;
            EXPECT_NEAR(f - lastDraw, expectedGap, 1) << "pause " << lastDelay;
        }
        delays.push_back(after);
        lastDraw = f;
        lastDelay = after;
    }
    ASSERT_GE(delays.size(), 60u);
    const auto [mn, mx] = std::minmax_element(delays.begin(), delays.end());
    double sum = 0;
    for (float d : delays) sum += d;
    EXPECT_GE(*mn, p.lo - 1e-4f);
    EXPECT_LE(*mx, p.hi + 1e-4f);
    // For the pistol this asks for more than 0.6 * 5/6 = 0.5, so a pause stuck near one value
    // fails even though it stays inside the limits.
    EXPECT_GT(*mx - *mn, 0.6f * (p.hi - p.lo)) << "the pauses spread over their range";
    EXPECT_NEAR(sum / delays.size(), p.mean, 0.12 * (p.hi - p.lo) + 0.02);
}

// r / s with r in [0.25, 1] and s in [1, 1.5]: from 1/6 to 1, mean 0.625 * 2 ln 1.5.
INSTANTIATE_TEST_SUITE_P(
    Guns, AIAimDelay,
    ::testing::Values(DelayCase{"pistol", false, 1.0f, 1.0f / 6, 1.0f, 0.5068f},
                      DelayCase{"pistol_in_slow_motion", false, 0.5f, 1.0f / 6, 1.0f, 0.5068f},
                      DelayCase{"automatic", true, 1.0f, 1.0f / 18, 1.0f / 3, 0.1689f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AIAim, TwoGunsAlternateBetweenTheArms) {
    Arena a({.mode = Mode::Play, .rightFrontGun = true}, 5);
    a.Frames(2);
    a.rightAI->isAwake = true;
    std::vector<int> arms; // 0 back, 1 front, in order of aims
    bool wasBack = false, wasFront = false;
    for (int f = 0; f < 1200 && arms.size() < 8; ++f) {
        a.Frames(1);
        const bool back = a.right->backArm->isAiming, front = a.right->frontArm->isAiming;
        // An aim can last several frames, so it is counted on its first one, when the flag turns
        // from false to true.
        if (back && !wasBack) arms.push_back(0);
        if (front && !wasFront) arms.push_back(1);
        wasBack = back;
        wasFront = front;
    }
    ASSERT_GE(arms.size(), 4u);
    EXPECT_EQ(arms.front(), 0) << "the back arm has the first turn";
    for (size_t i = 1; i < arms.size(); ++i) EXPECT_NE(arms[i], arms[i - 1]) << "aim " << i;
}

// ---- The copycat drop ----

struct CopycatCase {
    const char* name;
    Mode mode;
    int gameMode;
    bool opponentArmed;
    bool drops;
};

class AICopycat : public ::testing::TestWithParam<CopycatCase> {};

TEST_P(AICopycat, DropsItsGunsWhenTheOpponentHasNone) {
    const CopycatCase p = GetParam();
    Arena a({.mode = p.mode, .gameMode = p.gameMode, .leftGun = p.opponentArmed});
    a.Frames(1);
    // Set after the first frame, when the round's own coin has been tossed, so the outcome hangs
    // on the case and not on the seed.
    a.rightAI->hasDecidedToCopycatPlayerFlyingThisRound = true;
    a.rightAI->isAwake = true;
    a.Frames(1);
    EXPECT_EQ(a.rightAI->droppedItems, p.drops);
    EXPECT_EQ(!a.right->backArm->item, p.drops);
}

// gameMode 2 keeps the guns in play but not in the demo, so the number alone does not settle it.
INSTANTIATE_TEST_SUITE_P(Cases, AICopycat,
                         ::testing::Values(CopycatCase{"unarmed_opponent", Mode::Play, 3, false, true},
                                           CopycatCase{"melee_only", Mode::Play, 1, false, true},
                                           CopycatCase{"weapons_only_keeps", Mode::Play, 2, false, false},
                                           CopycatCase{"weapons_only_demo", Mode::Demo, 2, false, true},
                                           CopycatCase{"armed_opponent", Mode::Play, 3, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Flying ----

struct StillCase {
    const char* name;
    Mode mode;
    int gameMode;
    bool flies;
};

class AIWithoutGuns : public ::testing::TestWithParam<StillCase> {};

TEST_P(AIWithoutGuns, FliesExceptInWeaponsOnlyPlay) {
    const StillCase p = GetParam();
    Arena a({.mode = p.mode, .gameMode = p.gameMode, .rightGun = false});
    a.Frames(2);
    const vm::Vec2 chestBefore = a.right->chest->transform.position();
    a.rightAI->isAwake = true;
    // Half a second, long enough for a flying fighter to pass the 0.05 mark while small settling
    // of a standing one stays under it.
    a.Frames(30);
    EXPECT_EQ(a.right->isRagdoll, p.flies);
    // The ragdoll flag and the bodies must agree: a fighter flagged as flying whose bodies were
    // all still kinematic would not feel gravity.
    EXPECT_EQ(AllKinematic(a.right), !p.flies);
    const vm::Vec2 moved = a.right->chest->transform.position() - chestBefore;
    if (p.flies) {
        EXPECT_GT(moved.Length(), 0.05f);
    } else {
        EXPECT_LT(moved.Length(), 0.05f) << "stands still";
        EXPECT_FALSE(a.right->isDefeated);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, AIWithoutGuns,
                         ::testing::Values(StillCase{"weapons_only", Mode::Play, 2, false},
                                           StillCase{"normal", Mode::Play, 3, true},
                                           StillCase{"melee_only", Mode::Play, 1, true},
                                           StillCase{"weapons_only_demo", Mode::Demo, 2, true},
                                           StillCase{"weapons_only_tutorial", Mode::Tutorial, 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

class AIMelee : public ::testing::TestWithParam<bool> {};

TEST_P(AIMelee, TakesTheStowedWeaponOnlyWithABackHand) {
    const bool handDestroyed = GetParam();
    Arena a({.mode = Mode::Play, .rightGun = false, .rightMelee = true});
    a.Frames(2);
    vm::GameObject* spawn = a.right->meleeSpawn.get();
    ASSERT_EQ(spawn->children().size(), 1u);
    if (handDestroyed) {
        Limb* hand = Arena::LimbOf(a.right->backHand);
        ASSERT_TRUE(hand);
        // The hand must not be vital, since losing a vital part could defeat the fighter before
        // its controller gets to act.
        ASSERT_FALSE(hand->isVital);
        hand->Damage(hand->transform().position(), hand->health, false, false);
        a.Frames(1);
        ASSERT_TRUE(hand->isDeactivated || !a.rightAI->backHand);
    }
    a.rightAI->isAwake = true;
    a.Frames(3);
    // The fighter flies in both cases, as it holds no gun; the hand decides just whether the
    // weapon comes along.
    ASSERT_TRUE(a.right->isRagdoll);
    const Item* held = a.right->backArm->item.get();
    if (handDestroyed) {
        EXPECT_FALSE(held);
        EXPECT_FALSE(a.rightAI->gotMelee);
        EXPECT_EQ(spawn->children().size(), 1u) << "the stowed weapon stays where it is";
    } else {
        ASSERT_TRUE(held);
        EXPECT_TRUE(held->isMelee);
        EXPECT_TRUE(a.rightAI->gotMelee);
        EXPECT_TRUE(spawn->children().empty()) << "the stowed copy is gone";
        EXPECT_FALSE(a.right->hasItems()) << "a melee weapon keeps it flying";
    }
}

INSTANTIATE_TEST_SUITE_P(BackHand, AIMelee, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "destroyed" : "intact"; });

class AIFirstRam : public ::testing::TestWithParam<uint64_t> {};

// Calls the controller's frame step directly between frames, so the only change to a velocity
// is its push.
TEST_P(AIFirstRam, TheFirstPushJumpsAwayFromTheGemAndTheNextRamsTowardsIt) {
    Arena a({.mode = Mode::Demo, .leftGun = false, .rightGun = false}, GetParam());
    a.Frames(2);
    a.right->Ragdoll();
    a.Frames(1);
    // Set after the last frame, so no push has happened yet and the first direct Update below
    // makes the first one.
    a.rightAI->isAwake = true;
    const vm::Vec2 gem = a.GemOf(a.left);
    const int count = static_cast<int>(a.right->activeLimbs.size());
    // One part is pushed per frame, so the push is multiplied by the number of parts: with 10
    // parts, one picked every tenth frame on average gains as much as if it were pushed by
    // aiMovingSpeed every frame.
    const float step = ManagerSettings::aiMovingSpeed * count * vm::Time::deltaTime();

    auto velocities = [&] {
        std::vector<vm::Vec2> v;
        for (auto& l : a.right->activeLimbs) v.push_back(l->rigidbody->velocity());
        return v;
    };
    // The one part whose velocity the step changed, and by how much.
    auto pushed = [&](const std::vector<vm::Vec2>& before, int& which) {
        const auto after = velocities();
        // Stays -1 when no velocity changed; the first push treats that as a failure, while the
        // loop further down simply goes on to the next call.
        which = -1;
        vm::Vec2 delta;
        for (int i = 0; i < count; ++i)
            if (!Near(after[i], before[i], 1e-5f)) {
                EXPECT_EQ(which, -1) << "one part per frame";
                which = i;
                delta = after[i] - before[i];
            }
        return delta;
    };

    auto before = velocities();
    a.rightAI->Update();
    int first = -1;
    const vm::Vec2 jump = pushed(before, first);
    ASSERT_GE(first, 0);
    Limb* part = a.right->activeLimbs[first].get();
    // Serves for both pushes: no engine frame runs between these Update calls, so the part and the
    // gem stay where they are.
    const vm::Vec2 d = (gem - part->transform().position()).Normalized();
    // A negative dot product means the push points more than 90 degrees off the direction to the
    // gem.
    EXPECT_LT(jump.x * d.x + jump.y * d.y, 0.0f) << "away from the gem";
    EXPECT_NEAR(jump.Length(), step * ManagerSettings::jumpBackForceBeforeRamMove, 1e-2f * step);
    EXPECT_TRUE(a.rightAI->didFakeRam);

    // Once the same part is picked again, it rams towards the gem.
    for (int call = 0; call < 2000; ++call) {
        before = velocities();
        a.rightAI->Update();
        int which = -1;
        const vm::Vec2 delta = pushed(before, which);
        if (which != first) continue;
        EXPECT_GT(delta.x * d.x + delta.y * d.y, 0.0f) << "towards the gem";
        EXPECT_NEAR(delta.Length(), step, 1e-2f * step);
        return;
    }
    FAIL() << "the first part was never picked again";
}

INSTANTIATE_TEST_SUITE_P(Seeds, AIFirstRam, ::testing::Values(1u, 2u, 3u, 4u, 5u));

TEST(AIFly, APartRightOnTheGemGetsNoPushAndNoBrokenVelocity) {
    Arena a({.mode = Mode::Demo, .leftGun = false, .rightGun = false});
    a.Frames(2);
    a.right->Ragdoll();
    a.rightAI->isAwake = true;
    // Marks the jump back as done, so Update goes for the ram towards the gem.
    a.rightAI->didFakeRam = true;
    Limb* only = a.right->activeLimbs.front().get();
    // With one part left in the list, it is sure to be the one picked.
    a.right->activeLimbs = {only};
    only->hasCollidedWithOpponentLimb = false;
    // Puts the gem exactly on the part, where the direction has length zero and dividing by that
    // length would give NaN.
    a.left->gem->transform.SetPosition(only->transform().position());
    const vm::Vec2 before = only->rigidbody->velocity();
    a.rightAI->Update();
    const vm::Vec2 after = only->rigidbody->velocity();
    EXPECT_TRUE(std::isfinite(after.x) && std::isfinite(after.y));
    EXPECT_TRUE(Near(after, before, 1e-5f));
}

// ---- Start ----

TEST(AIStart, OpponentPicturesMoveToTheirLayerButItemsKeepTheirs) {
    Arena a({.mode = Mode::Play});
    // The held gun has its own layer rule; mark it to see the controller leave it alone.
    vm::SpriteRenderer* gun = a.right->backArm->item->GetComponent<vm::SpriteRenderer>();
    gun->sortingLayerName = "Foreground";
    a.Frames(1);
    EXPECT_EQ(gun->sortingLayerName, "Foreground");
    int moved = 0;
    for (vm::SpriteRenderer* sr : a.right->gameObject()->GetComponentsInChildren<vm::SpriteRenderer>(true)) {
        const vm::GameObject* o = sr->gameObject();
        // Ropes and eyes are known by their names and held items by their tag, so a renamed part
        // would fall on the other side of this check.
        const bool kept = o->CompareTag("Item") || o->name.find("Rope") != std::string::npos ||
                          o->name.find("Eye") != std::string::npos;
        if (kept) {
            EXPECT_NE(sr->sortingLayerName, "Opponent Limb") << o->name;
        } else {
            EXPECT_EQ(sr->sortingLayerName, "Opponent Limb") << o->name;
            ++moved;
        }
    }
    EXPECT_GE(moved, 17);
    // The player's fighter has no controller of this kind and keeps its layers.
    for (vm::SpriteRenderer* sr : a.left->gameObject()->GetComponentsInChildren<vm::SpriteRenderer>(true))
        EXPECT_NE(sr->sortingLayerName, "Opponent Limb") << sr->gameObject()->name;
    // The controller's own hand reference, filled by the first frame, must be the hand the fighter
    // itself names.
    EXPECT_EQ(Arena::LimbOf(a.right->backHand), a.rightAI->backHand.get());
}

// The opponent's gem shows a random catalogue picture; the player's keeps its own.
TEST(AIStart, TheOpponentsGemTakesARandomCataloguePicture) {
    const std::vector<std::string> pictures{"Gem Ruby", "Gem Topaz", "Gem Jade"};
    std::map<std::string, int> seen;
    for (uint64_t seed = 1; seed <= 30; ++seed) {
        Arena a({.mode = Mode::Play, .gemPictures = pictures}, seed);
        // Read before any frame runs, so a change made by the controller at start would show up.
        const std::string playerPicture = a.left->gem->GetComponentInChildren<vm::SpriteRenderer>()->sprite;
        a.Frames(2);
        ASSERT_TRUE(a.right->gemSpriteRenderer);
        ++seen[a.right->gemSpriteRenderer->sprite];
        EXPECT_EQ(a.left->gemSpriteRenderer->sprite, playerPicture) << "the player's gem is not the controller's";
    }
    EXPECT_EQ(seen.size(), pictures.size());
    // 30 seeds over 3 pictures give 10 each on average; 3 is a loose floor.
    for (const auto& p : pictures) EXPECT_GE(seen[p], 3) << p;
}

TEST(AIStart, DamageToTheOpponentIsReportedForTheTutorial) {
    Arena a({.mode = Mode::Tutorial});
    a.Frames(1);
    EXPECT_FALSE(a.rightAI->hasBeenDamagedForTutorial);
    Limb* shin = Arena::LimbOf(a.right->backShin);
    // The flag must be set from inside Damage, as no frame runs before the check.
    shin->Damage(shin->transform().position(), 0.1f, false, false);
    EXPECT_TRUE(a.rightAI->hasBeenDamagedForTutorial);
}

// ---- Rounds that cannot end ----

// Guns that hurt nobody would hold a round for ever: a computer fighter whose opponent has taken
// no damage for 20 s drops its guns (and flies), and in the demo it does so anyway after 60 s
// awake. The tutorial and weapons-only play leave the opponent's guns alone.
struct StallCase {
    const char* name;
    Mode mode;
    int gameMode;
    bool grazeRight;  // the right fighter takes a little damage every 5 s
    float leftDrops;  // game seconds; 0: keeps its guns through the 70 s
    float rightDrops;
};

class AIStall : public ::testing::TestWithParam<StallCase> {};

TEST_P(AIStall, FightersWhoseGunsHurtNobodyDropThem) {
    const StallCase p = GetParam();
    Arena a({.mode = p.mode, .gameMode = p.gameMode});
    a.Frames(1);
    for (AI* ai : {a.leftAI, a.rightAI})
        if (ai) {
            // With the coin left on, one fighter's drop at 20 s could make the other follow it,
            // and the 60 s of the grazed demo would not be seen.
            ai->hasDecidedToCopycatPlayerFlyingThisRound = false;
            ai->isAwake = true; // no wake draw: it could drop the guns itself
        }
    // A part that is not vital, so the small hits do not end the round early.
    Limb* grazed = nullptr;
    for (const auto& r : a.right->activeLimbs)
        if (Limb* l = r.get(); l && !l->isVital && !grazed) grazed = l;
    ASSERT_NE(grazed, nullptr);
    float leftDropped = 0, rightDropped = 0;
    for (int frame = 1; frame <= 70 * 60; ++frame) {
        // 300 frames are 5 s, so the left fighter's 20 s clock keeps starting again and its guns
        // last until 60 s. At 0.01 a hit, the 14 hits of a full run add up to 0.14.
        if (p.grazeRight && frame % 300 == 0 && !grazed->isDeactivated)
            grazed->Damage(grazed->transform().position(), 0.01f, false, false);
        a.Frames(1);
        const float t = static_cast<float>(vm::Time::time());
        // Zero doubles as still armed, so the first drop is kept and later frames do not overwrite
        // it.
        if (!leftDropped && a.left->backArm && !a.left->backArm->item) leftDropped = t;
        if (!rightDropped && !a.right->backArm->item) rightDropped = t;
        if (a.left->isDefeated || a.right->isDefeated) break;
    }
    auto expectDrop = [](float dropped, float wanted, const char* side) {
        if (wanted == 0) {
            EXPECT_EQ(dropped, 0) << side << " keeps its guns";
        } else {
            EXPECT_NEAR(dropped, wanted, 0.2f) << side;
        }
    };
    if (p.mode == Mode::Demo) expectDrop(leftDropped, p.leftDrops, "left");
    expectDrop(rightDropped, p.rightDrops, "right");
    // Each comparison counts as 0 or 1, so two drops in the demo ask for two events, one in play
    // for one, and the rows without a drop for none.
    EXPECT_EQ(a.CountEvents("ai_stall"), (p.leftDrops > 0) + (p.rightDrops > 0));
}

INSTANTIATE_TEST_SUITE_P(Cases, AIStall,
                         ::testing::Values(StallCase{"demo_nobody_hurt", Mode::Demo, 3, false, 20, 20},
                                           StallCase{"demo_one_side_grazed", Mode::Demo, 3, true, 60, 20},
                                           StallCase{"play", Mode::Play, 3, false, 0, 20},
                                           StallCase{"play_melee_only", Mode::Play, 1, false, 0, 20},
                                           StallCase{"play_weapons_only", Mode::Play, 2, false, 0, 0},
                                           StallCase{"tutorial", Mode::Tutorial, 3, false, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- After the round ----

// Once its target is defeated the opponent goes quiet: no more aims or shots, no more rams.
class AIQuiet : public ::testing::TestWithParam<bool> {};

TEST_P(AIQuiet, TheOpponentStopsOnceItsTargetIsDefeated) {
    const bool armed = GetParam();
    Arena a({.mode = Mode::Play, .rightGun = armed});
    a.Frames(1);
    a.rightAI->hasDecidedToCopycatPlayerFlyingThisRound = false;
    a.rightAI->isAwake = true;
    a.Frames(90); // it aims (or flies) for a while
    if (armed) {
        // An armed fighter must have fired before the defeat, or its later silence would prove
        // nothing.
        ASSERT_GT(a.CountEvents("shot"), 0);
    }
    a.left->Defeat();
    a.Frames(1);
    // Taken one frame after the defeat, so a shot or push already under way in that frame is not
    // held against it.
    const int shots = a.CountEvents("shot");
    const float delay = a.rightAI->startAimingDelay;
    const vm::Vec2 aim = a.right->backArm->AimPoint();
    std::vector<vm::Vec2> before;
    for (const auto& r : a.right->rigidbodies) before.push_back(r->velocity());
    a.Frames(1);
    // A ram would have changed a part's velocity by far more than a frame of gravity does.
    size_t k = 0;
    for (const auto& r : a.right->rigidbodies) {
        const vm::Vec2 dv = r->velocity() - before[k++];
        // A frame of gravity adds 9.81 / 60 = 0.16; three times that, 0.49, leaves room for joints
        // and contacts.
        EXPECT_LT(dv.Length(), 9.81f / 60 * 3) << r->gameObject()->name;
    }
    // Three seconds, three times the longest pistol pause, so an armed controller still counting
    // down would have aimed again.
    a.Frames(180);
    EXPECT_EQ(a.CountEvents("shot"), shots) << "no shot after the defeat";
    EXPECT_FLOAT_EQ(a.rightAI->startAimingDelay, delay) << "the aiming pause stands still";
    EXPECT_TRUE(Near(a.right->backArm->AimPoint(), aim, 1e-4f)) << "no new aim";
    EXPECT_FALSE(a.right->isDefeated);
}

INSTANTIATE_TEST_SUITE_P(Both, AIQuiet, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "armed" : "flying"); });
