// The player's controls in the game's own start scene, arenas and templates, driven through the
// pointer on the simulated clock.
#include "PlayFixture.h"

#include "ui/NewTutorial.h"
#include "ui/Screens.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/physics/Joints.h"
#include "engine/ui/Widgets.h"
#include "progression/ManagerData.h"

using namespace vm;

namespace {
Vec2 Pos(const ObjRef& o) { return o ? o->transform.position() : Vec2{0, 0}; }
} // namespace

TEST_F(PlayFixture, PlayStartsARoundWhereATapAimsAndWakesTheOpponent) {
    ASSERT_TRUE(PressPlay());
    EXPECT_FALSE(Match().isDemo);
    EXPECT_FALSE(Match().isTutorial) << "the record has seen the tutorial";
    Character* me = Me();
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(me->gameObject()->name, "Player");
    ASSERT_TRUE(me->hasItems()) << "the default record arms the player with a gun";
    ASSERT_NE(Opponent(), nullptr);
    EXPECT_FALSE(Opponent()->isAwake) << "the opponent sleeps until the player acts";
    Frames(30);
    EXPECT_FALSE(Opponent()->isAwake);

    Tap(OnScreen(Pos(Them()->chest)));
    EXPECT_TRUE(Opponent()->isAwake);
    EXPECT_TRUE(me->backArm->isAiming || me->backArm->isRecoiling);
    EXPECT_EQ(Count("player_action", "kind", "aim"), 1);
    // The aim ends in a shot from the left.
    EXPECT_TRUE(FramesUntil([&] { return Count("shot", "side", "left") > 0; }, 120));
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(PlayFixture, AJumpArrowJumpsSlowsTimeAndNeitherAimsNorReturnsBeforeTheNextArena) {
    ASSERT_TRUE(PressPlay());
    UIControls* controls = UIControls::instance;
    ASSERT_NE(controls, nullptr);
    ASSERT_TRUE(controls->jumpButtons->activeInHierarchy()) << "the arrows are offered at the start";
    Button* right = controls->jumpRight.get();
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->gameObject()->name, "Jump Right");

    Tap(CentreOf(right->gameObject()));
    EXPECT_FALSE(controls->jumpButtons->activeSelf()) << "both arrows go at once";
    EXPECT_EQ(Count("player_action", "kind", "aim"), 0) << "a tap on a control does not aim";
    EXPECT_EQ(Count("player_action", "kind", "jump"), 1);
    EXPECT_TRUE(Opponent()->isAwake) << "outside the tutorial a jump wakes the opponent";
    EXPECT_TRUE(Me()->animator->IsInState("Jump Right"));
    ASSERT_TRUE(ManagerTime::instance->isSlowMotionEnabled);
    EXPECT_FLOAT_EQ(ManagerTime::instance->slowMotionTimeScale, 0.1f);
    EXPECT_TRUE(FramesUntil([&] { return Me()->isRagdoll; }, 240)) << "the take-off makes the fighter fly";

    // Ending the round brings the arrows back in the next arena.
    for (auto& l : std::vector<Ref<Limb>>(Them()->activeLimbs))
        if (Limb* limb = l.get(); limb && limb->isVital) limb->Damage(limb->transform().position(), 1000, false, false);
    ASSERT_TRUE(NextArena());
    EXPECT_TRUE(controls->jumpButtons->activeInHierarchy());
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(PlayFixture, NothingReactsWhilePaused) {
    ASSERT_TRUE(PressPlay());
    ManagerUserInterface::instance->EnablePauseMenu();
    Tap(OnScreen(Pos(Them()->chest)));
    Tap(OnScreen(Pos(Me()->chest)));
    EXPECT_FALSE(Opponent()->isAwake);
    EXPECT_FALSE(Me()->backArm->isAiming);
    EXPECT_TRUE(Me()->hasItems());
    EXPECT_EQ(Count("player_action"), 0);
}

// A tap on the fighter's own chest, by game mode: in normal play the guns go and the stowed
// melee weapon comes; in weapons-only games nothing happens.
TEST_F(PlayFixture, AChestTapSwitchesToMeleeOnlyOutsideWeaponsOnlyGames) {
    struct Case {
        int mode;
        bool switches;
    };
    for (const Case& c : {Case{3, true}, Case{2, false}}) {
        SCOPED_TRACE("game mode " + std::to_string(c.mode));
        TearDown();
        SetUp();
        SaveDataBundle::saveData.gameMode = c.mode;
        Match().gameMode = c.mode;
        const int melee = MeleePosition();
        ASSERT_GT(melee, 0);
        SaveDataBundle::saveData.selectedMeleeItem = melee;
        ASSERT_TRUE(PressPlay());
        Character* me = Me();
        ASSERT_TRUE(me->hasItems());
        Tap(OnScreen(Pos(me->chest)));
        EXPECT_EQ(!me->hasItems(), c.switches);
        EXPECT_EQ(ThePlayer()->gotMelee, c.switches);
        const Item* held = me->backArm->item.get();
        EXPECT_EQ(held && held->isMelee, c.switches) << "the melee weapon is in the back hand";
        EXPECT_EQ(Count("player_action", "kind", "drop"), c.switches ? 1 : 0);
        EXPECT_EQ(Count("player_action", "kind", "aim"), 0) << "a chest tap never aims";
    }
}

// Without the joystick: a finger on the gem grabs its body part, holding pulls it with the
// settings' spring, and lifting the finger lets go.
TEST_F(PlayFixture, AFingerOnTheGemDragsTheFighterWithTheSettingsSpring) {
    SaveDataBundle::saveData.gameMode = 1;
    SaveDataBundle::saveData.joystick = false;
    Match().gameMode = 1;
    ASSERT_TRUE(PressPlay());
    Character* me = Me();
    Player* player = ThePlayer();
    ASSERT_FALSE(me->hasItems()) << "melee-only games start without guns";
    EXPECT_FALSE(UIControls::instance->jumpButtons->activeSelf()) << "no arrows in melee-only games";
    const GameObject* joystick = ManagerInput::instance->joystick.get();
    ASSERT_NE(joystick, nullptr);

    const Vec2 gem = Pos(me->gem);
    Down(OnScreen(gem));
    EXPECT_FALSE(joystick->activeSelf()) << "the joystick is switched off";
    ASSERT_TRUE(player->grabbedLimb);
    EXPECT_EQ(player->grabbedLimb.get(), me->gem->parent()) << "the gem's body part is grabbed";
    TargetJoint2D* joint = player->targetJoint.get();
    ASSERT_NE(joint, nullptr);
    EXPECT_FLOAT_EQ(joint->dampingRatio(), ManagerSettings::playerGrabDamping);
    EXPECT_FLOAT_EQ(joint->frequency(), ManagerSettings::playerGrabFrequency);
    EXPECT_TRUE(me->isRagdoll);
    EXPECT_TRUE(Opponent()->isAwake);

    const Vec2 goal = gem + Vec2{0, 2.5f};
    for (int i = 0; i < 40; ++i) Move(OnScreen(goal));
    EXPECT_LT(Vec2::Distance(Pos(me->gem), goal), 1.0f) << "the spring pulls the gem to the finger";
    Up();
    EXPECT_FALSE(player->targetJoint);
    EXPECT_FALSE(player->grabbedLimb);
    EXPECT_EQ(Count("player_action", "kind", "grab"), 1);
    EXPECT_EQ(Count("player_action", "kind", "release"), 1);

    // A tap far from the gem grabs nothing.
    Down(OnScreen(gem + Vec2{3, 3}));
    EXPECT_FALSE(player->grabbedLimb);
    Up();
}

TEST_F(PlayFixture, TheJoystickAppearsWithoutGunsAndPullsTowardsItsDragPoint) {
    SaveDataBundle::saveData.gameMode = 1;
    Match().gameMode = 1;
    ASSERT_TRUE(ManagerData::isUsingJoystick()) << "the joystick is on by default";
    ASSERT_TRUE(PressPlay());
    Frame();
    const GameObject* joystick = ManagerInput::instance->joystick.get();
    ASSERT_TRUE(joystick && joystick->activeInHierarchy());
    const Vec2 centre{960, 540};
    Down(centre);
    EXPECT_TRUE(ManagerInput::instance->isJoystickTouched());
    Player* player = ThePlayer();
    for (int i = 0; i < 30; ++i) Move(centre + Vec2{0, 150});
    TargetJoint2D* joint = player->targetJoint.get();
    ASSERT_NE(joint, nullptr);
    const Vec2 drag = Pos(ManagerInput::instance->joystickDrag);
    EXPECT_NEAR(joint->target().x, drag.x, 1e-3f);
    EXPECT_NEAR(joint->target().y, drag.y, 1e-3f);
    EXPECT_GT(drag.y, Pos(Me()->gem).y - 0.5f) << "the drag point went up with the stick";
    Up();
    EXPECT_FALSE(player->targetJoint);
}

// In a weapons-only game the joystick stays hidden even when the guns are gone, except in the
// tutorial, which teaches flying whatever the game mode.
TEST_F(PlayFixture, AWeaponsOnlyGameShowsTheJoystickOnlyInTheTutorial) {
    for (const bool tutorial : {false, true}) {
        SCOPED_TRACE(tutorial ? "tutorial" : "play");
        TearDown();
        SetUp();
        SaveDataBundle::saveData.gameMode = 2;
        SaveDataBundle::saveData.sawTutorial = !tutorial;
        ASSERT_TRUE(ManagerData::isUsingJoystick());
        ASSERT_TRUE(PressPlay());
        ASSERT_EQ(Match().isTutorial, tutorial);
        Match().gameMode = 2;
        const GameObject* joystick = ManagerInput::instance->joystick.get();
        ASSERT_NE(joystick, nullptr);
        Frame();
        EXPECT_FALSE(joystick->activeSelf()) << "hidden while the fighter holds guns";
        Me()->DropItems(); // knocked out of its hands
        ASSERT_FALSE(Me()->hasItems());
        Frames(2);
        EXPECT_EQ(joystick->activeSelf(), tutorial);
    }
}

TEST_F(PlayFixture, PointerPositionsOffTheScreenAreReadAtItsEdge) {
    struct Case {
        Vec2 in, out;
    };
    for (const Case& c : {Case{{-50, 300}, {0, 300}}, Case{{5000, -7}, {1919, 0}}, Case{{100, 1e9f}, {100, 1079}}}) {
        Input::SetPointer(c.in);
        Frame();
        EXPECT_EQ(ManagerInput::screenPoint, c.out);
    }
}

// One win fills the default gem: the next round starts with its power controls, and either
// fighter's defeat takes them away; the player's own defeat empties the charge.
TEST_F(PlayFixture, AWinChargesTheGemAndTheNextRoundShowsItsPowers) {
    ASSERT_TRUE(PressPlay());
    ASSERT_NE(Gem::instance, nullptr) << "the player's fighter carries its gem kind";
    EXPECT_EQ(Gem::instance->gameObject()->name, "Jump Gem");
    auto breakGem = [](Character* c) {
        for (auto& l : std::vector<Ref<Limb>>(c->activeLimbs))
            if (Limb* limb = l.get(); limb && limb->isVital) limb->Damage(limb->transform().position(), 1000, false, false);
    };
    breakGem(Them());
    EXPECT_FLOAT_EQ(Gem::currentEnergy, 1);
    ASSERT_TRUE(NextArena());
    GameObject* powers = Gem::instantiatedInterface.get();
    ASSERT_NE(powers, nullptr);
    EXPECT_EQ(powers->parent(), UIGameplay::instance->gameObject());
    ASSERT_NE(powers->GetComponent<UIJumps>(), nullptr);
    EXPECT_EQ(Count("gem_powers", "gem", "Jump Gem"), 1);

    breakGem(Me());
    EXPECT_FLOAT_EQ(Gem::currentEnergy, 0);
    Frame();
    EXPECT_FALSE(Gem::instantiatedInterface) << "powers last one round at most";
    ASSERT_TRUE(NextArena());
    EXPECT_FALSE(Gem::instantiatedInterface);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The charge never passes the gem's maximum: a second win in a row leaves a full gem full, and
// the round after it still starts with the powers.
TEST_F(PlayFixture, TwoWinsInARowKeepTheChargeAtTheGemsMaximum) {
    ASSERT_TRUE(PressPlay());
    ASSERT_NE(Gem::instance, nullptr);
    ASSERT_FLOAT_EQ(Gem::instance->maximumEnergy, 1);
    for (int win = 1; win <= 2; ++win) {
        SCOPED_TRACE("win " + std::to_string(win));
        for (auto& l : std::vector<Ref<Limb>>(Them()->activeLimbs))
            if (Limb* limb = l.get(); limb && limb->isVital) limb->Damage(limb->transform().position(), 1000, false, false);
        EXPECT_FLOAT_EQ(Gem::currentEnergy, 1);
        ASSERT_TRUE(NextArena());
        EXPECT_NE(Gem::instantiatedInterface.get(), nullptr) << "a full gem shows its powers";
    }
    EXPECT_EQ(Count("gem_powers"), 2);
    Gem::instance->UpdateChargeUI();
    EXPECT_FLOAT_EQ(Gem::instance->goal, 1) << "the gauge is never asked to pass full";
}

TEST_F(PlayFixture, TheGaugeRisesAtHalfAndFallsAtThreeQuartersPerGameSecond) {
    ASSERT_TRUE(PressPlay());
    Image* fill = UIGameplay::instance->gemFill.get();
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->gameObject()->name, "gemFill");
    EXPECT_FLOAT_EQ(fill->fillAmount, 0);
    // The HUD draws the gem core's own gauge with the kind's icon.
    ASSERT_NE(Gem::instance, nullptr);
    EXPECT_EQ(fill->sprite, Gem::instance->icon);
    EXPECT_EQ(UIGameplay::instance->gemIcon->sprite, Gem::instance->icon);
    Gem::currentEnergy = 1;
    Gem::instance->UpdateChargeUI();
    Time::SetTimeScale(1);
    Frames(60);
    EXPECT_NEAR(fill->fillAmount, 0.5f, 0.02f);
    EXPECT_FLOAT_EQ(fill->fillAmount, Gem::instance->gauge);
    Frames(80);
    EXPECT_FLOAT_EQ(fill->fillAmount, 1) << "it settles on the goal";
    Gem::currentEnergy = 0;
    Gem::instance->UpdateChargeUI();
    Frames(60);
    EXPECT_NEAR(fill->fillAmount, 0.25f, 0.02f);
}

namespace {
void BreakGem(Character* c) {
    for (auto& l : std::vector<Ref<Limb>>(c->activeLimbs))
        if (Limb* limb = l.get(); limb && limb->isVital) limb->Damage(limb->transform().position(), 1000, false, false);
}
void Destroy(const ObjRef& part) {
    if (Limb* limb = part ? part->GetComponent<Limb>() : nullptr) limb->Damage(limb->transform().position(), 1000, false, false);
}
} // namespace

// The melee weapon knocked out of the hand during a drag ends the drag at once; once the back
// hand is gone too, later drags take the gem's body part.
TEST_F(PlayFixture, LosingTheMeleeWeaponMidDragLetsGoAndLaterDragsTakeTheGem) {
    SaveDataBundle::saveData.gameMode = 1;
    SaveDataBundle::saveData.joystick = false;
    SaveDataBundle::saveData.selectedMeleeItem = MeleePosition();
    Match().gameMode = 1;
    ASSERT_TRUE(PressPlay());
    Character* me = Me();
    Player* player = ThePlayer();
    Down(OnScreen(Pos(me->gem)));
    ASSERT_TRUE(player->gotMelee) << "grabbing takes the stowed weapon";
    ASSERT_TRUE(me->backArm->item && me->backArm->item->isMelee);
    EXPECT_EQ(player->grabbedLimb.get(), me->backHand.get()) << "the weapon hand is grabbed";
    ASSERT_TRUE(player->targetJoint);

    me->backArm->DropItem(); // knocked out
    Move(ManagerInput::screenPoint);
    EXPECT_FALSE(player->targetJoint) << "the drag ends although the finger is still down";
    EXPECT_TRUE(player->fixedWhenNoMelee);
    Up();

    Destroy(me->backHand);
    Frame();
    Down(OnScreen(Pos(me->gem)));
    EXPECT_EQ(player->grabbedLimb.get(), me->gem->parent());
    EXPECT_TRUE(player->targetJoint);
    Up();
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// Once the opponent is beaten, the player can pick up and throw the fighter by any living part.
TEST_F(PlayFixture, AfterAWinAnyLivingPartCanBeGrabbedAndHeld) {
    SaveDataBundle::saveData.gameMode = 1;
    SaveDataBundle::saveData.joystick = false;
    Match().gameMode = 1;
    ASSERT_TRUE(PressPlay());
    Character* them = Them();
    BreakGem(them);
    ASSERT_TRUE(them->isDefeated);
    Frame();
    Character* me = Me();
    const Limb* part = me->frontFoot->GetComponent<Limb>();
    ASSERT_NE(part, nullptr);
    ASSERT_FALSE(part->isDeactivated);
    const Vec2 at = part->transform().position() + Vec2{0.2f, 0};
    Down(OnScreen(at));
    Player* player = ThePlayer();
    EXPECT_EQ(player->grabbedLimb.get(), part->gameObject());
    for (int i = 0; i < 10; ++i) Move(OnScreen(at + Vec2{0, 0.2f * i}));
    EXPECT_TRUE(player->targetJoint) << "the foot stays held while it lives";
    EXPECT_TRUE(me->isRagdoll);
    Up();
    EXPECT_FALSE(player->targetJoint);

    // Farther than the drag distance, nothing is taken.
    Down(OnScreen(Vec2{-8, 4}));
    EXPECT_FALSE(player->grabbedLimb);
    Up();
}

// The drag distance is inclusive: a finger exactly that far from the gem (or, after a win, from
// a living part) grabs, and a hair farther does not. The distance is set to what the pointer's
// world point measures, so the boundary is exact whatever the pixels round to.
TEST_F(PlayFixture, AGrabExactlyAtTheDragDistanceTakesThePart) {
    const float setting = ManagerSettings::playerDragDistance;
    ASSERT_FLOAT_EQ(setting, 1);
    for (const bool won : {false, true}) {
        for (const bool farther : {false, true}) {
            SCOPED_TRACE(std::string(won ? "after a win" : "on the gem") + (farther ? ", a hair farther" : ", exactly"));
            TearDown();
            SetUp();
            SaveDataBundle::saveData.gameMode = 1;
            SaveDataBundle::saveData.joystick = false;
            Match().gameMode = 1;
            ASSERT_TRUE(PressPlay());
            if (won) {
                BreakGem(Them());
                ASSERT_TRUE(Them()->isDefeated);
                Frames(30);
            }
            Character* me = Me();
            // The pointer rests one unit above the head (or the gem), then the distance it
            // measures to the nearest part (or the gem) is the setting.
            Move(OnScreen(Pos(won ? me->head : me->gem) + Vec2{0, 1}));
            float d = 1e9f;
            if (won) {
                for (const auto& l : me->activeLimbs)
                    if (l) d = std::min(d, Vec2::Distance(ManagerInput::worldPoint, l->transform().position()));
            } else {
                d = Vec2::Distance(ManagerInput::worldPoint, Pos(me->gem));
            }
            ASSERT_NEAR(d, 1, 0.05f);
            ManagerSettings::playerDragDistance = farther ? std::nextafter(d, 0.0f) : d;
            Input::PressButton(0);
            Frame();
            ManagerSettings::playerDragDistance = setting;
            Player* player = ThePlayer();
            if (won) EXPECT_EQ(player->grabbedLimb.get() != nullptr, !farther);
            else EXPECT_EQ(player->grabbedLimb.get() == me->gem->parent(), !farther);
            Up();
        }
    }
}

// The customization fighter aims its guns at taps but never throws them away, and it never
// shows the joystick.
TEST_F(PlayFixture, TheCustomizationFighterAimsButNeverDropsItsGuns) {
    ASSERT_TRUE(FramesUntil([&] { return ManagerScene::instance->currentSceneIndex >= 4; }, 600) && CurtainUp());
    Match().isDemo = false;
    Match().LoadCustomizationArena();
    ASSERT_TRUE(FramesUntil([&] { return ThePlayer() != nullptr; }, 600) && CurtainUp());
    Character* me = Me();
    ASSERT_TRUE(me->isCustomizeable);
    ASSERT_TRUE(me->hasItems());
    Tap(OnScreen(Pos(me->chest)));
    EXPECT_TRUE(me->hasItems());
    EXPECT_EQ(Count("player_action", "kind", "drop"), 0);
    Tap(OnScreen(Pos(me->chest) + Vec2{3, 1}));
    EXPECT_TRUE(me->backArm->isAiming || me->backArm->isRecoiling);
    EXPECT_FALSE(ManagerInput::instance->joystick->activeSelf());
}

// Manual slow motion: outside the tutorial a jump leaves the time scale alone; in the tutorial it
// always slows time, and there it does not wake the opponent.
TEST_F(PlayFixture, AJumpUnderManualSlowMotionSlowsTimeOnlyInTheTutorial) {
    for (const bool tutorial : {false, true}) {
        SCOPED_TRACE(tutorial ? "tutorial" : "play");
        TearDown();
        SetUp();
        if (tutorial) SaveDataBundle::saveData.sawTutorial = false;
        ASSERT_TRUE(PressPlay());
        ASSERT_EQ(Match().isTutorial, tutorial);
        if (tutorial) {
            // Past the first pages to the one that lets the fight through (the left half stays
            // covered, so the right arrow).
            NewTutorial* pages = NewTutorial::instance;
            ASSERT_NE(pages, nullptr);
            Tap(CentreOf(screens::Find(pages->gameObject(), "AgreeToTutorial")));
            Frames(2);
            Tap(CentreOf(screens::Find(pages->tutorialScreens[1].get(), "NextStep(0)")));
            Frames(2);
            ASSERT_EQ(pages->step, 2);
        }
        ManagerTime::instance->isSlowMoted = true;
        const int wakes = Count("ai_wake"); // the demo's fighters woke before Play
        Tap(CentreOf((tutorial ? UIControls::instance->jumpRight : UIControls::instance->jumpLeft)->gameObject()));
        EXPECT_EQ(Count("player_action", "kind", "jump"), 1);
        EXPECT_EQ(ManagerTime::instance->isSlowMotionEnabled, tutorial);
        EXPECT_EQ(Opponent()->isAwake, !tutorial);
        // The tutorial puts a woken opponent back to sleep within the frame: the wake itself
        // (its draw of what to do) must not happen.
        EXPECT_EQ(Count("ai_wake") - wakes, tutorial ? 0 : 1);
        EXPECT_TRUE(Me()->animator->IsInState(tutorial ? "Jump Right" : "Jump Left"));
    }
}

// The fight gem's strikes: a punch with a melee weapon in the back hand always strikes with that
// hand; a kick with both feet gone disables the kick and only makes the fighter limp.
TEST_F(PlayFixture, TheFightGemStrikesPreferTheWeaponHandAndNeedAFoot) {
    SaveDataBundle::saveData.selectedGem = 1;
    SaveDataBundle::saveData.selectedMeleeItem = MeleePosition();
    Gem::currentEnergy = 1;
    ASSERT_TRUE(PressPlay());
    ASSERT_NE(Gem::instance, nullptr);
    EXPECT_EQ(Gem::instance->gameObject()->name, "Fight Gem");
    GameObject* powers = Gem::instantiatedInterface.get();
    ASSERT_NE(powers, nullptr) << "a full gem shows its powers at the start";
    UIMelee* strikes = powers->GetComponent<UIMelee>();
    ASSERT_NE(strikes, nullptr);
    EXPECT_EQ(Count("gem_powers", "gem", "Fight Gem"), 1);

    Character* me = Me();
    Tap(OnScreen(Pos(me->chest))); // the melee weapon into the back hand
    ASSERT_TRUE(me->backArm->item && me->backArm->item->isMelee);
    const Vec2 punch = CentreOf(strikes->punch->gameObject());
    for (int i = 0; i < 8; ++i) {
        Tap(punch);
        Frames(5);
    }
    EXPECT_TRUE(Opponent()->isAwake);
    int back = 0, other = 0;
    for (const auto& e : events)
        if (e.value("event", "") == "player_action" && e.value("kind", "") == "punch")
            (e.value("limb", "") == me->backHand->name ? back : other)++;
    EXPECT_EQ(back, 8);
    EXPECT_EQ(other, 0);

    Destroy(me->backFoot);
    Destroy(me->frontFoot);
    Frame();
    EXPECT_FALSE(strikes->kick->interactable) << "no foot left to kick with";
    EXPECT_TRUE(strikes->punch->interactable);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(PlayFixture, AFightGemPunchWithoutAWeaponUsesEitherHand) {
    SaveDataBundle::saveData.selectedGem = 1;
    Gem::currentEnergy = 1;
    ASSERT_TRUE(PressPlay());
    UIMelee* strikes = Gem::instantiatedInterface->GetComponent<UIMelee>();
    ASSERT_NE(strikes, nullptr);
    strikes->Kick();
    EXPECT_TRUE(Me()->isRagdoll) << "a strike makes the fighter limp";
    std::set<std::string> hands;
    // The woken opponent may fly in and end the round (and the strike controls with it) first.
    const vm::Ref<UIMelee> controls = strikes;
    for (int i = 0; i < 20 && controls && controls->punch && Me() && !Me()->isDefeated; ++i) {
        Tap(CentreOf(controls->punch->gameObject()));
        Frames(3);
    }
    for (const auto& e : events)
        if (e.value("event", "") == "player_action" && e.value("kind", "") == "punch") hands.insert(e.value("limb", ""));
    EXPECT_EQ(hands.size(), 2u);
}

TEST_F(PlayFixture, TheSecondaryButtonHurtsThePartUnderThePointerInADevelopmentBuild) {
    ASSERT_TRUE(PressPlay());
    events.clear();
    const Vec2 at = OnScreen(Pos(Them()->chest));
    Input::SetPointer(at);
    Input::PressButton(1);
    Frame();
    Input::ReleaseButton(1);
    Frame();
    int hits = 0;
    for (const auto& e : events)
        if (e.value("event", "") == "limb_damaged" && e.value("side", "") == "right" && e.value("damage", 0.0) == 1.0)
            ++hits;
    EXPECT_EQ(hits, Log::IsDevelopmentBuild() ? 1 : 0);
    EXPECT_FALSE(Opponent()->isAwake) << "it is no player action";
}

TEST_F(PlayFixture, TheJumpGemsArrowsJumpOnceAndGoWhenTheFighterGoesLimp) {
    Gem::currentEnergy = 1;
    ASSERT_TRUE(PressPlay());
    GameObject* powers = Gem::instantiatedInterface.get();
    ASSERT_NE(powers, nullptr);
    UIJumps* jumps = powers->GetComponent<UIJumps>();
    ASSERT_NE(jumps, nullptr);
    // The arena's own arrows are taken first; the gem's pair is a second jump.
    Tap(CentreOf(UIControls::instance->jumpRight->gameObject()));
    ASSERT_TRUE(FramesUntil([&] { return Me()->isRagdoll; }, 240));
    Frame();
    EXPECT_FALSE(powers->activeSelf()) << "the gem's arrows go once the fighter is limp";
    EXPECT_EQ(Count("player_action", "kind", "jump"), 1);
}

TEST_F(PlayFixture, TheJumpGemsArrowsHideBothWhenOneIsPressed) {
    Gem::currentEnergy = 1;
    ASSERT_TRUE(PressPlay());
    UIJumps* jumps = Gem::instantiatedInterface->GetComponent<UIJumps>();
    ASSERT_NE(jumps, nullptr);
    Tap(CentreOf(jumps->button1->gameObject()));
    EXPECT_FALSE(jumps->button1->gameObject()->activeSelf());
    EXPECT_FALSE(jumps->button2->gameObject()->activeSelf());
    EXPECT_EQ(Count("player_action", "kind", "jump"), 1);
    EXPECT_TRUE(Me()->animator->IsInState("Jump Left"));
    EXPECT_TRUE(Opponent()->isAwake);
}
