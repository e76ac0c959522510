// Arms: the two-bone solver, reach, the aiming cycle, turn passing and giving items.
#include "tests/fighters/FighterFixture.h"

namespace fighter_test {
namespace {

using vm::Vec2;

// Unit vector at `deg` degrees, counter-clockwise from the positive x axis, so Dir(90) is (0, 1)
// up to rounding.
Vec2 Dir(float deg) { return {std::cos(deg * vm::kDeg2Rad), std::sin(deg * vm::kDeg2Rad)}; }

// Both bones are 1 long here, so the angles can be checked by hand. For target (1, 1), shoulder 0
// puts the elbow at (1, 0), and an elbow angle of 90 lifts the hand to (1, 1). Inverted, shoulder
// 90 puts the elbow at (0, 1) and -90 brings the forearm back to level, which ends at the same
// point.
TEST(TwoBoneSolver, KnownTargetsGiveKnownAngles) {
    struct Case {
        const char* name;
        Vec2 target;
        bool inverted;
        float shoulder, elbow;
        bool inRange;
    };
    const Case cases[] = {
        {"straight ahead", {2, 0}, false, 0, 0, true},
        {"straight up", {0, 2}, false, 90, 0, true},
        {"straight down", {0, -2}, false, -90, 0, true},
        {"right angle", {1, 1}, false, 0, 90, true},
        {"right angle, elbow the other way", {1, 1}, true, 90, -90, true},
        {"beyond reach", {3, 0}, false, 0, 0, false},
        {"folded onto the shoulder", {0, 0}, false, 0, 180, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 99 matches no expected angle, so an output the solver leaves unwritten fails the row.
        // That matters for the target beyond reach, where the call returns false and must still
        // give the straight pose pointing at the target.
        float shoulder = 99, elbow = 99;
        const bool ok = Arm::SolveTwoBone(c.target.x, c.target.y, 1, 1, c.inverted, shoulder, elbow);
        EXPECT_EQ(ok, c.inRange);
        // Wrapped before comparing, because angles a full turn apart describe the same pose.
        EXPECT_NEAR(Wrap(shoulder), c.shoulder, 1e-3f);
        EXPECT_NEAR(Wrap(elbow), c.elbow, 1e-3f);
    }
}

TEST(TwoBoneSolver, TheHandLandsOnEveryReachableTarget) {
    // These lengths reach from 0.03 (folded, 0.3 - 0.27) to 0.57 (stretched, 0.3 + 0.27). The
    // distances below, 0.05 to 0.56, stay just inside that ring, so each solve must succeed.
    const float l1 = 0.3f, l2 = 0.27f;
    for (bool inverted : {false, true})
        for (float angle = -180; angle < 180; angle += 15)
            for (float dist : {0.05f, 0.2f, 0.4f, 0.56f}) {
                const Vec2 target = Dir(angle) * dist;
                float phi = 0, theta = 0;
                ASSERT_TRUE(Arm::SolveTwoBone(target.x, target.y, l1, l2, inverted, phi, theta));
                const Vec2 elbow = Dir(phi) * l1;
                // The elbow angle is relative to the upper arm, so the forearm points along phi +
                // theta. Rebuilding the hand this way checks the angles without expecting one
                // particular pair.
                const Vec2 hand = elbow + Dir(phi + theta) * l2;
                EXPECT_NEAR(hand.x, target.x, 1e-4f) << angle << " " << dist;
                EXPECT_NEAR(hand.y, target.y, 1e-4f) << angle << " " << dist;
                // Pins the side the elbow bends to: theta may not be negative normally and may not
                // be positive when inverted. Zero, the straight arm, passes either way.
                EXPECT_EQ(theta >= 0, !inverted || theta == 0);
            }
}

// The near offsets lie roughly 0.4 to 0.46 from the shoulder and must be hit exactly. The far
// ones, over 4 away, must leave the arm fully stretched in their direction.
TEST_F(FighterTest, AnArmReachesANearTargetAndStretchesTowardsAFarOne) {
    struct Case {
        const char* name;
        bool faceLeft;
        Vec2 offset; // from the shoulder
        bool reached;
    };
    const Case cases[] = {
        {"near, right", false, {0.35f, 0.2f}, true},   {"near, right, low", false, {0.3f, -0.3f}, true},
        {"far, right", false, {4, 1}, false},          {"near, left", true, {-0.35f, 0.2f}, true},
        {"near, left, high", true, {-0.1f, 0.45f}, true}, {"far, left", true, {-4, -1}, false},
    };
    vm::GameObject* gun = ItemTemplate("Gun");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one gun template and therefore one catalogue number, so the count has to
        // restart for each case to end at 1.
        shots.clear();
        Character* f = Spawn({0, 0}, true);
        Frames(1);
        if (c.faceLeft) f->TurnAround();
        Arm* arm = f->backArm.get();
        arm->GiveItem(gun);
        Frames(1);
        const Vec2 shoulder = arm->upperArm->transform.position();
        const Vec2 target = shoulder + c.offset;
        arm->AimAt(ToScreen(target));
        // StepUntil tests before each frame, so it stops at the first frame that shows the recoil,
        // while the hand is still where the aim brought it.
        ASSERT_TRUE(StepUntil([&] { return arm->isRecoiling; }, 60));
        const Vec2 hand = arm->hand->transform.position();
        // The shoulder is read again because the animated body may have moved it since the aim
        // began. The target stays where it was, which is why the direction check below allows a
        // difference of 3.
        const Vec2 fromShoulder = hand - arm->upperArm->transform.position();
        if (c.reached) {
            EXPECT_NEAR(vm::Vec2::Distance(hand, target), 0, 0.01f);
            EXPECT_FALSE(arm->isIKOutOfRange);
        } else {
            EXPECT_TRUE(arm->isIKOutOfRange);
            EXPECT_NEAR(fromShoulder.Length(), arm->upperArmLength + arm->forearmLength, 0.01f);
            EXPECT_NEAR(vm::Vec2::SignedAngle(fromShoulder, target - shoulder), 0, 3);
        }
        EXPECT_EQ(Shots(arm), 1);
        engine.DestroyImmediate(f->gameObject());
    }
}

TEST_F(FighterTest, TwoGunsFireInTurns) {
    vm::GameObject* gun = ItemTemplate("Gun");
    // Shots are counted by catalogue number, so each arm needs a template of its own. With a
    // shared one, both arms would read the same total.
    vm::GameObject* otherGun = ItemTemplate("Other Gun");
    Character* f = Spawn({0, 0}, true);
    Arm* back = f->backArm.get();
    Arm* front = f->frontArm.get();
    back->GiveItem(gun);
    front->GiveItem(otherGun);
    EXPECT_TRUE(back->isMyTurn);
    EXPECT_FALSE(front->isMyTurn);
    Frames(1);

    const Vec2 target = ToScreen(f->chest->transform.position() + Vec2{3, 0.5f});
    // Each round the arm whose turn it is aims; the turn goes over as soon as its aim arrives.
    std::vector<Arm*> fired;
    for (int round = 0; round < 4; ++round) {
        Arm* shooter = back->isMyTurn ? back : front;
        Arm* other = shooter == back ? front : back;
        // Exactly one arm may hold the turn when a round starts. With both or neither set, the
        // choice of shooter above would mean nothing.
        ASSERT_NE(back->isMyTurn, front->isMyTurn) << "round " << round;
        shooter->AimAt(target);
        EXPECT_FALSE(shooter->isMyTurn) << "aiming takes the turn away";
        ASSERT_TRUE(StepUntil([&] { return shooter->isRecoiling; }, 60));
        EXPECT_TRUE(other->isMyTurn);
        fired.push_back(shooter);
        // The shooter finishes its recoil and return before the next round, so it is ready when
        // its turn comes again two rounds later.
        StepUntil([&] { return !shooter->isRecoiling && !shooter->isRestoring; }, 120);
    }
    ASSERT_EQ(fired.size(), 4u);
    EXPECT_EQ(fired[0], back);
    EXPECT_EQ(fired[1], front);
    EXPECT_EQ(fired[2], back);
    EXPECT_EQ(fired[3], front);
    EXPECT_EQ(Shots(back), 2);
    EXPECT_EQ(Shots(front), 2);

    // Dropping one gun hands the turn to the other arm.
    back->isMyTurn = true;
    // The turn is set by hand on both arms, so the drop below is made by the arm that holds it,
    // whatever the rounds left behind.
    front->isMyTurn = false;
    back->DropItem();
    EXPECT_TRUE(front->isMyTurn);
    EXPECT_FALSE(back->isMyTurn);
    EXPECT_TRUE(back->isRelaxed);
}

TEST_F(FighterTest, AMeleeWeaponJoinsTheHandWithoutTouchingItsState) {
    vm::GameObject* gun = ItemTemplate("Gun");
    vm::GameObject* sword = ItemTemplate("Sword", true);
    Character* f = Spawn({0, 0}, true);
    Frames(1);
    Arm* back = f->backArm.get();
    // Relaxing first gives the flags a known state: limp, no IK, no turn. The checks after the
    // sword is given then show that it altered none of them.
    back->Relax();
    back->GiveItem(sword);
    EXPECT_TRUE(back->isRelaxed);
    EXPECT_FALSE(back->isIKEnabled);
    EXPECT_FALSE(back->isMyTurn);
    EXPECT_FALSE(f->hasItems());

    // A gun takes the hand back under control and the first turn.
    Arm* front = f->frontArm.get();
    // The front arm has held and dropped a gun by the time the back arm gets one, so nothing left
    // from that may keep the turn from the back arm. The back arm still holds the sword when its
    // gun arrives.
    front->GiveItem(gun);
    front->DropItem();
    back->GiveItem(gun);
    EXPECT_FALSE(back->isRelaxed);
    EXPECT_TRUE(back->isIKEnabled);
    EXPECT_TRUE(back->isMyTurn);
    // Kinematic bodies are placed by the arm's pose and not by gravity or contacts, which aiming
    // depends on.
    for (auto& rb : back->rigidbodies) EXPECT_TRUE(rb->isKinematic());
}

TEST_F(FighterTest, ATwoHandedGunTakesBothHands) {
    vm::GameObject* gun = ItemTemplate("Gun");
    vm::GameObject* rifle = ItemTemplate("Rifle", false, true);
    Character* f = Spawn({0, 0}, true);
    Frames(1);
    Arm* back = f->backArm.get();
    Arm* front = f->frontArm.get();
    // The front hand gets its gun first, so that the rifle has something to push out.
    front->GiveItem(gun);
    back->GiveItem(rifle);
    EXPECT_FALSE(front->item) << "the other hand lets go of its own gun";
    ASSERT_TRUE(back->item);
    vm::GameObject* grip = back->item->gameObject()->transform.Find("Grip")->gameObject();
    // Parenting the front arm's IK target to the grip is what makes the free hand follow: when the
    // rifle moves, the target moves with it.
    EXPECT_EQ(front->ik->parent(), grip);
    EXPECT_TRUE(front->isIKEnabled);
    // The front arm cannot take an item while the rifle uses it.
    front->GiveItem(gun);
    EXPECT_FALSE(front->item);

    // The free hand follows the grip wherever the rifle goes.
    const Vec2 shoulder = back->upperArm->transform.position();
    for (Vec2 offset : {Vec2{0.6f, 0.0f}, Vec2{0.5f, 0.3f}, Vec2{0.55f, -0.25f}}) {
        back->AimAt(ToScreen(shoulder + offset));
        // The condition is tested before the first frame, so this wait relies on AimAt setting
        // isAiming within the call. Otherwise it would end at once with the rifle unmoved.
        ASSERT_TRUE(StepUntil([&] { return !back->isAiming && !back->isRecoiling && !back->isRestoring; }, 120));
        // One more frame lets the front hand settle on the grip's final position.
        Frames(1);
        EXPECT_FALSE(front->isIKOutOfRange);
        EXPECT_NEAR(vm::Vec2::Distance(front->hand->transform.position(), grip->transform.position()), 0, 0.02f);
    }

    // Dropping the rifle brings the front target home before the rifle goes.
    back->DropItem();
    EXPECT_EQ(front->ik->parent(), f->gameObject());
    EXPECT_TRUE(front->isRelaxed);
}

TEST_F(FighterTest, AHeldItemFacesTheWayItsFighterFaces) {
    vm::GameObject* gun = ItemTemplate("Gun");
    struct Case {
        const char* name;
        bool turnBefore, turnAfter;
        bool mirrored;
    };
    // Two turns cancel out: the item ends mirrored when exactly one of turnBefore and turnAfter is
    // set. An item given to a fighter facing left must pick up the mirroring on arrival, and one
    // already held must follow the turn.
    const Case cases[] = {{"right", false, false, false},
                          {"given facing left", true, false, true},
                          {"given, then turned left", false, true, true},
                          {"given facing left, then turned right", true, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Character* f = Spawn({0, 0}, true);
        Frames(1);
        if (c.turnBefore) f->TurnAround();
        f->backArm->GiveItem(gun);
        if (c.turnAfter) f->TurnAround();
        Frames(1);
        ASSERT_TRUE(f->backArm->item);
        EXPECT_EQ(f->backArm->item->transform().IsMirrored(), c.mirrored);
        EXPECT_EQ(f->hips->transform.IsMirrored(), c.mirrored);
        engine.DestroyImmediate(f->gameObject());
    }
}

TEST_F(FighterTest, AThrowableHidesWhenThrownAndShowsAgainOnTheWayBack) {
    vm::GameObject* ball = ItemTemplate("Snowball", false, false, true);
    Character* f = Spawn({0, 0}, true);
    Arm* back = f->backArm.get();
    back->GiveItem(ball);
    Frames(1);
    // The pointer is kept across the throw because the item is hidden and not destroyed, and the
    // same object must come back.
    vm::GameObject* item = back->item->gameObject();
    back->AimAt(ToScreen(f->chest->transform.position() + Vec2{3, 1}));
    ASSERT_TRUE(StepUntil([&] { return back->isRecoiling; }, 60));
    EXPECT_FALSE(item->activeSelf());
    EXPECT_EQ(Shots(back), 1);
    ASSERT_TRUE(StepUntil([&] { return back->isRestoring; }, 60));
    EXPECT_TRUE(item->activeSelf());
}

TEST_F(FighterTest, InSlowMotionThePlayersArmKeepsItsPaceAndTheComputersSlowsDown) {
    vm::GameObject* gun = ItemTemplate("Gun");
    Character* player = Spawn({0, 0}, true);
    Character* computer = Spawn({6, 0}, false);
    player->backArm->GiveItem(gun);
    computer->backArm->GiveItem(gun);
    Frames(1);
    // Each 1/60 s frame now advances game time by only 1/1200 s. An arm on scaled time needs
    // twenty times as many frames for the same movement.
    vm::Time::SetTimeScale(0.05f);
    player->backArm->AimAt(ToScreen(computer->gem->transform.position()));
    computer->backArm->AimAt(ToScreen(player->gem->transform.position()));
    int playerFrames = 0, computerFrames = 0;
    // Zero means that arm has not fired yet. The loop ends once both have, or after 600 frames,
    // which is 10 s of real time but 0.5 s of game time.
    for (int i = 0; i < 600 && (!playerFrames || !computerFrames); ++i) {
        Frames(1);
        if (!playerFrames && player->backArm->isRecoiling) playerFrames = i + 1;
        if (!computerFrames && computer->backArm->isRecoiling) computerFrames = i + 1;
    }
    // The scale is global and the fixture does not set it, so it is restored here, before an
    // ASSERT can leave the test early and slow down later ones.
    vm::Time::SetTimeScale(1);
    ASSERT_GT(playerFrames, 0);
    EXPECT_LE(playerFrames, 8) << "a real-time aim takes a handful of frames";
    // The computer's arm may not arrive within the 600 frames at all, which also proves it slowed
    // down. If it does arrive, it must take more than 60.
    EXPECT_TRUE(computerFrames == 0 || computerFrames > 60) << computerFrames;
}

TEST_F(FighterTest, AComputerArmTracksTheGemWithinItsVerticalError) {
    vm::GameObject* gun = ItemTemplate("Gun");
    Character* player = Spawn({0, 0}, true);
    Character* computer = Spawn({3, 0}, false);
    computer->backArm->GiveItem(gun);
    Frames(1);
    Arm* arm = computer->backArm.get();
    // Twenty shots sample the random error repeatedly. The fixture seeds the generator, so each
    // run draws the same values.
    for (int shot = 0; shot < 20; ++shot) {
        arm->AimAt(ToScreen(player->gem->transform.position()));
        EXPECT_LE(std::fabs(arm->innacuratePoint.y), arm->inaccuracy);
        EXPECT_EQ(arm->innacuratePoint.x, 0);
        ASSERT_TRUE(StepUntil([&] { return arm->isRecoiling; }, 120));
        // At the shot the hand points from the shoulder at the gem plus the error.
        const Vec2 shoulder = arm->upperArm->transform.position();
        const Vec2 aim = player->gem->transform.position() + arm->innacuratePoint - shoulder;
        const Vec2 hand = arm->hand->transform.position() - shoulder;
        EXPECT_NEAR(vm::Vec2::SignedAngle(hand, aim), 0, 3);
    }
    // The check inside the loop compares the error with the arm's own limit and would pass however
    // large that limit was. This one bounds the limit itself.
    EXPECT_LE(arm->inaccuracy, 0.8f);
}

} // namespace
} // namespace fighter_test
