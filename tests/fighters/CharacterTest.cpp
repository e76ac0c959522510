// The fighter: items, looking and facing, materials, defeat, jumping, the lying pose, mirroring.
#include "tests/fighters/FighterFixture.h"

#include "flow/ManagerGameplay.h"

namespace fighter_test {
namespace {

using vm::Vec2;

// The last row is the surprising one: a gun in front does not count while the back arm holds a
// melee weapon. The fighter is then treated as unarmed and fights as a ragdoll.
TEST_F(FighterTest, HasItemsIsFalseWheneverTheBackArmHoldsAMeleeWeapon) {
    struct Case {
        const char* name;
        const char* back;  // "", "gun" or "melee"
        const char* front; // "" or "gun"
        bool hasItems;
    };
    const Case cases[] = {
        {"empty hands", "", "", false},       {"gun behind", "gun", "", true},
        {"gun in front", "", "gun", true},    {"two guns", "gun", "gun", true},
        {"melee behind", "melee", "", false}, {"melee behind, gun in front", "melee", "gun", false},
    };
    vm::GameObject* gun = ItemTemplate("Gun");
    vm::GameObject* melee = ItemTemplate("Sword", true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Character* f = Spawn({0, 0}, true);
        Frames(1);
        // An empty string matches neither branch, so that hand stays empty.
        auto give = [&](Arm* arm, const std::string& what) {
            if (what == "gun") arm->GiveItem(gun);
            if (what == "melee") arm->GiveItem(melee);
        };
        give(f->backArm.get(), c.back);
        give(f->frontArm.get(), c.front);
        EXPECT_EQ(f->hasItems(), c.hasItems);
        f->Ragdoll();
        // Once limp, the fighter is in the ragdoll fight exactly when hasItems is false, so this
        // flag must be the opposite of the one above.
        EXPECT_EQ(f->isInRagdollFightState(), !c.hasItems);
        engine.DestroyImmediate(f->gameObject());
    }
}

TEST_F(FighterTest, TheCustomizationFighterKeepsTheChestGemAndLooksStraightAhead) {
    // The last argument marks the fighter as customizeable. No second fighter is spawned, so there
    // is no opponent to look at or turn towards.
    Character* f = Spawn({0, 0}, true, 1, true);
    f->backArm->GiveItem(ItemTemplate("Gun")); // the armed fighter looks where it last aimed
    Frames(2);
    EXPECT_FALSE(f->opponent);
    ASSERT_TRUE(f->gem);
    EXPECT_NE(f->gem->parent()->name.find("Chest"), std::string::npos);
    // The other spots are gone; the chest's part holds the gem.
    EXPECT_TRUE(f->gems.empty());
    EXPECT_TRUE(f->chest->GetComponent<Limb>()->isVital);
    Frames(1);
    int gemSpots = 0;
    for (auto* limb : f->gameObject()->GetComponentsInChildren<Limb>())
        for (auto* ch : limb->gameObject()->children()) gemSpots += ch->name == "Gem" && !ch->isDestroying();
    // Counted over the whole body, leaving out objects already on their way to destruction, so a
    // spare gem left on another limb would show up here.
    EXPECT_EQ(gemSpots, 1);

    // It looks 100 units to its right: the head turns level, whatever the pose does.
    const Vec2 headAtFirstLook = f->lastAimPoint - Vec2{100, 0};
    // Taking the 100 units off the stored aim point gives the head's position at the moment of the
    // look. The 0.1 allows for what the animation has moved it since.
    EXPECT_NEAR(vm::Vec2::Distance(headAtFirstLook, f->head->transform.position()), 0, 0.1f);
    for (int i = 0; i < 30; ++i) {
        Frames(1);
        // With a point 100 units away, a head that bobs by 0.1 changes its line of sight by only
        // about 0.06 degrees, so 0.2 leaves room for the pose while still catching a head that
        // tilts with the body.
        EXPECT_NEAR(Wrap(f->head->transform.rotation()), 0, 0.2f);
    }
}

TEST_F(FighterTest, AFighterTurnsOnlyOnceTheOpponentsGemIsPastDistanceToFlip) {
    struct Case {
        float behind; // how far the opponent's gem is left of the hips
        bool turns;
    };
    const Case cases[] = {{0.1f, false}, {0.3f, false}, {0.8f, true}, {2.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behind);
        Character* a = Spawn({0, 0}, true);
        Character* b = Spawn({6, 0}, false);
        a->distanceToFlip = 0.5f;
        Frames(1);
        ASSERT_FALSE(a->isMirrored);
        ASSERT_TRUE(b->isMirrored); // it started facing its opponent on the left
        ASSERT_TRUE(b->gem);
        // Put the opponent so that its gem stands `behind` to the left of our hips.
        const float gx = b->gem->transform.position().x;
        const float want = a->hips->transform.position().x - c.behind;
        // The gem sits off the fighter's origin, so the root moves by the distance the gem still
        // has to go. With hips at 0, a gem at 5.9 and `behind` 0.8, the shift is -0.8 - 5.9 =
        // -6.7; the root goes from 6 to -0.7 and the gem lands on -0.8.
        b->transform().SetPosition(Vec2{b->transform().position().x + want - gx, 0});
        Frames(1);
        EXPECT_EQ(a->isMirrored, c.turns);
        Frames(5); // and it does not turn back
        EXPECT_EQ(a->isMirrored, c.turns);
        // The flag and the real mirroring, a negative x scale on the hips, must agree.
        EXPECT_EQ(a->hips->transform.localScale.x < 0, c.turns);
        engine.DestroyImmediate(a->gameObject());
        engine.DestroyImmediate(b->gameObject());
    }
}

// The change is added to the current health and not to a base value, so repeated calls pile up.
// From 4, Metal adds 5 per call (9, then 14), Cotton 0.5 (5 after two) and Grass takes 1 (1 after
// three), while Wood leaves 4 as it is.
TEST_F(FighterTest, ChangeMaterialAddsItsHealthChangeOnEveryCall) {
    struct Case {
        Character::Materials material;
        int calls;
        float health;
    };
    const Case cases[] = {{Character::Metal, 1, 9},     {Character::Metal, 2, 14},  {Character::Wood, 1, 4},
                          {Character::Carton, 1, 2.5f}, {Character::Cotton, 2, 5}, {Character::Grass, 3, 1}};
    // The expected values in the table start from this limb health, so it is set before a fighter
    // is spawned.
    ManagerSettings::characterLimbHealth(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Character::MaterialName(c.material)) + " x" + std::to_string(c.calls));
        Character* f = Spawn({0, 0}, true);
        for (int i = 0; i < c.calls; ++i) f->ChangeMaterial(c.material);
        ASSERT_EQ(f->activeLimbs.size(), 17u);
        for (auto& l : f->activeLimbs) EXPECT_FLOAT_EQ(l->health, c.health);
        EXPECT_EQ(f->material, c.material);
        EXPECT_TRUE(f->chipsParticlesTemplate == f->HitEffectTemplate(c.material));
        // Every part shows the material's own picture.
        const std::string prefix = std::string(Character::MaterialName(c.material)) + " ";
        // Pictures are found by name, as the material's name, a space and the part, for example
        // "Glass Chest". Back and front parts carry "B" and "F".
        EXPECT_EQ(f->chest->GetComponent<vm::SpriteRenderer>()->sprite, prefix + "Chest");
        EXPECT_EQ(f->backHand->GetComponent<vm::SpriteRenderer>()->sprite, prefix + "B Hand");
        EXPECT_EQ(f->frontFoot->GetComponent<vm::SpriteRenderer>()->sprite, prefix + "F Foot");
        engine.DestroyImmediate(f->gameObject());
    }
}

// A valid material comes first, so there is something to lose. After each bad number the material,
// the limb health and the picture must all still be those of Glass, which rules out a call that
// changes some of them before giving up.
TEST_F(FighterTest, AStoredMaterialOutsideTheTableChangesNothing) {
    Character* f = Spawn({0, 0}, true);
    f->ChangeMaterial(Character::Glass);
    for (int bad : {-1, 9, 1000}) {
        f->ChangeMaterial(bad);
        EXPECT_EQ(f->material, Character::Glass);
        EXPECT_FLOAT_EQ(f->activeLimbs.front()->health, 7);
        EXPECT_EQ(f->chest->GetComponent<vm::SpriteRenderer>()->sprite, "Glass Chest");
    }
}

TEST_F(FighterTest, DefeatEndsTheRoundOnce) {
    vm::GameObject* manager = engine.CreateObject("Match");
    auto* gameplay = manager->AddComponent<ManagerGameplay>();
    Character* a = Spawn({0, 0}, true);
    Character* b = Spawn({6, 0}, false);
    Frames(1);
    // Set after the first frame, so that nothing the manager does while starting can overwrite
    // them.
    gameplay->isDemo = false;
    gameplay->isTutorial = false;
    // The counter is static and keeps its value between tests, so it starts from zero here.
    ManagerGameplay::roundsPlayed = 0;
    int raised = 0;
    Character* defeated = nullptr;
    // The event is static while the handler refers to locals of this test, so it must not be
    // raised after the body returns. The fixture clears the handlers when it is torn down.
    Character::OnGemDestroyed.Add(this, [&](Character* c) {
        ++raised;
        defeated = c;
    });
    b->Defeat();
    // The second call must do nothing: one event and one round, however often the same fighter is
    // defeated.
    b->Defeat();
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(defeated, b);
    EXPECT_TRUE(b->isDefeated);
    EXPECT_EQ(ManagerGameplay::roundsPlayed, 1);
    // The winner cannot be destroyed while the next arena comes.
    for (auto& l : a->activeLimbs) EXPECT_EQ(l->health, 1000);
    // The loser stands still from now on: no more turning.
    const float scale = b->hips->transform.localScale.x;
    // The winner moves from the loser's left (0 against 6) to its right, the kind of change that
    // makes a fighter still in play turn round.
    a->transform().SetPosition(Vec2{12, 0});
    Frames(3);
    EXPECT_EQ(b->hips->transform.localScale.x, scale);
}

TEST_F(FighterTest, AJumpAddsTheJumpForceToEveryBodyPart) {
    for (bool left : {true, false}) {
        SCOPED_TRACE(left ? "left" : "right");
        Character* f = Spawn({0, 0}, true);
        Frames(3);
        std::vector<Vec2> before;
        // Recorded in the order of `rigidbodies`, so that before[i] and the body checked later are
        // the same part.
        for (auto& rb : f->rigidbodies) before.push_back(rb->velocity());
        if (left) f->JumpLeftAnimationEvent();
        else f->JumpRightAnimationEvent();
        EXPECT_TRUE(f->isRagdoll);
        EXPECT_FALSE(f->animator->enabled());
        const Vec2 j = left ? Vec2{-5, 1} : Vec2{5, 1};
        // No frame runs between the jump and these checks, so gravity and joints have had no time
        // to act and the difference is the jump alone. A part moving at (0.2, 0) should leave a
        // left jump at (-4.8, 1).
        for (size_t i = 0; i < f->rigidbodies.size(); ++i) {
            EXPECT_FALSE(f->rigidbodies[i]->isKinematic());
            // (going limp keeps the animated motion, give or take the last step's rounding)
            EXPECT_NEAR(f->rigidbodies[i]->velocity().x, before[i].x + j.x, 0.02f);
            EXPECT_NEAR(f->rigidbodies[i]->velocity().y, before[i].y + j.y, 0.02f);
        }
        engine.DestroyImmediate(f->gameObject());
    }
}

// Here the jump is not called directly. Playing the state has to reach its animation event, and
// the event has to make the fighter limp and throw it.
TEST_F(FighterTest, TheJumpStatesTakeOffThroughTheirAnimationEvents) {
    for (const char* state : {"Jump Left", "Jump Right"}) {
        SCOPED_TRACE(state);
        Character* f = Spawn({0, 0}, true);
        Frames(1);
        ASSERT_TRUE(f->animator->Play(state));
        const bool tookOff = StepUntil([&] { return f->isRagdoll; }, 60);
        EXPECT_TRUE(tookOff);
        // Off it goes, sideways the way the state says.
        const float vx = f->chestRigidbody->velocity().x;
        // The jump gives 5 sideways. The lower bound of 3 leaves room for the motion the pose
        // already had and for the pull of the joints.
        EXPECT_GT(std::fabs(vx), 3);
        EXPECT_EQ(vx < 0, std::string(state) == "Jump Left");
        engine.DestroyImmediate(f->gameObject());
    }
}

TEST_F(FighterTest, ALyingFighterFakesOneAimAtTheFloorBelowTheOpponentsGem) {
    vm::GameObject* gun = ItemTemplate("Gun");
    Character* a = Spawn({0, 0}, true, 5);
    Character* b = Spawn({6, 0}, false);
    // The gun is given before the fighter's first frame, because the lying pose starts its aim
    // there and needs an armed hand to do it with.
    a->backArm->GiveItem(gun);
    ASSERT_TRUE(a->backArm->item);
    Frames(1);

    EXPECT_TRUE(a->updatedIKforLyingPose);
    EXPECT_FALSE(a->animator->enabled());
    Arm* arm = a->backArm.get();
    EXPECT_TRUE(arm->isAiming);
    EXPECT_TRUE(arm->isFakeAim);
    // The aim takes its x from the opponent's gem and its height from the surface, so the arm
    // points at the floor under the gem and not at the gem itself.
    EXPECT_NEAR(arm->AimPoint().x, b->gem->transform.position().x, 0.02f);
    EXPECT_NEAR(arm->AimPoint().y, surface->transform.position().y, 0.02f);
    // Legs go limp at once, the rest stays animated.
    for (auto* o : {a->backThigh.get(), a->backShin.get(), a->backFoot.get(), a->frontThigh.get(),
                    a->frontShin.get(), a->frontFoot.get()})
        EXPECT_FALSE(o->GetComponent<vm::Rigidbody2D>()->isKinematic()) << o->name;
    // The empty front arm too.
    EXPECT_FALSE(a->frontUpperArm->GetComponent<vm::Rigidbody2D>()->isKinematic());
    for (auto* o : {a->hips.get(), a->chest.get(), a->head.get(), a->backUpperArm.get()})
        EXPECT_TRUE(o->GetComponent<vm::Rigidbody2D>()->isKinematic()) << o->name;
    // Only some parts have gone limp, so the fighter must not count as a ragdoll.
    EXPECT_FALSE(a->isRagdoll);

    // The arm moves all the way through and never fires.
    ASSERT_TRUE(StepUntil([&] { return arm->isRecoiling; }, 120));
    // The fake mark is gone by the time the recoil begins, so the shot count at the end of the
    // cycle has to show that the arm stayed silent.
    EXPECT_FALSE(arm->isFakeAim);
    ASSERT_TRUE(StepUntil([&] { return !arm->isAiming && !arm->isRecoiling && !arm->isRestoring; }, 240));
    // Shots gives -1 for an empty hand, so 0 also proves that the gun is still held.
    EXPECT_EQ(Shots(arm), 0);
    // Once only.
    Frames(30);
    EXPECT_FALSE(arm->isAiming);
    EXPECT_EQ(Shots(arm), 0);
}

TEST_F(FighterTest, AMirroredRagdollKeepsItsJointsWithinTheirNegatedLimits) {
    // Squatting puts the knees and hips near their limits; facing left must keep them bending
    // the way a body bends.
    Character* a = Spawn({3, 0}, true, 2);
    Character* b = Spawn({-3, 0}, false, 2);
    // The limits are copied before the first frame, while neither fighter has turned yet, so they
    // serve as the unmirrored reference.
    std::vector<vm::JointAngleLimits2D> original;
    for (auto& j : a->joints) original.push_back(j->limits());
    Frames(2);
    ASSERT_TRUE(a->isMirrored);
    ASSERT_FALSE(b->isMirrored);
    for (size_t i = 0; i < a->joints.size(); ++i) {
        if (!a->joints[i]->useLimits()) continue;
        // Negating both ends puts them in the wrong order: limits of -10 and 120 become a min of
        // 10 and a max of -120. That is the expected form of a mirrored joint.
        EXPECT_FLOAT_EQ(a->joints[i]->limits().min, -original[i].min);
        EXPECT_FLOAT_EQ(a->joints[i]->limits().max, -original[i].max);
    }
    a->Ragdoll();
    b->Ragdoll();
    // The two fall as mirror images of each other, every joint within its range (a heavy head
    // pressed into the floor bends a little past it; a limit facing the wrong way would not).
    for (int frame = 0; frame < 120; ++frame) {
        Frames(1);
        // Both fighters are copies of one template, so the same index means the same body part in
        // each.
        for (size_t i = 0; i < a->joints.size(); ++i) {
            vm::HingeJoint2D* ja = a->joints[i].get();
            vm::HingeJoint2D* jb = b->joints[i].get();
            const std::string name = ja->gameObject()->name;
            // The part's turn against its parent, in the body's own (unmirrored) frame.
            const float la = Wrap(ja->gameObject()->transform.localEulerAngles.z);
            const float lb = Wrap(jb->gameObject()->transform.localEulerAngles.z);
            // For the first 60 frames the two falls must match part by part. After that only the
            // joint ranges are checked, up to frame 120.
            if (frame < 60) {
                ASSERT_NEAR(la, lb, 2) << name << " frame " << frame;
            }
            if (!ja->useLimits()) continue;
            // The angles are read in the body's own frame, so the original limits apply to both
            // facings. min and max put the ends in order first; limits of 0 and 120 allow -25 to
            // 145 with the slack.
            const float lo = std::min(original[i].min, original[i].max) - 25;
            const float hi = std::max(original[i].min, original[i].max) + 25;
            ASSERT_GE(la, lo) << name << " frame " << frame;
            ASSERT_LE(la, hi) << name << " frame " << frame;
        }
    }
}

TEST_F(FighterTest, TheStabilizerHoldsUpAnArmedFighterWhoseHeadIsLow) {
    vm::GameObject* gun = ItemTemplate("Gun");
    Character* a = Spawn({0, 0}, true, 2);
    Spawn({6, 0}, false);
    a->backArm->GiveItem(gun);
    Frames(1);
    a->Ragdoll();
    a->head->transform.SetPosition(Vec2{a->head->transform.position().x, 0.4f});
    // The physics body is moved along with the transform, so that both agree on where the head is.
    a->headRigidbody->SetPosition(a->head->transform.position());
    const Vec2 before = a->chestRigidbody->velocity();
    // Called directly and not through a frame, so no physics step runs between the two velocity
    // readings and the change comes from the stabilizer alone.
    a->LateUpdate();
    ASSERT_TRUE(a->rayFromHeadToSurface);
    const float dt = vm::Time::deltaTime();
    // The push cancels gravity and adds half of stabilizerForce on top. With gravity -10, a force
    // of 20 and a step of 1/60 s, the chest gains (10 + 10) / 60, about 0.33.
    const float expected = (-vm::Physics2D::gravity().y + a->stabilizerForce * 0.5f) * dt;
    EXPECT_NEAR(a->chestRigidbody->velocity().y - before.y, expected, 1e-4f);

    // Without a weapon it lets the fighter fall.
    a->DropItems();
    // Read again after the drop, so the comparison starts from the chest's current speed.
    const Vec2 unarmed = a->chestRigidbody->velocity();
    a->LateUpdate();
    EXPECT_NEAR(a->chestRigidbody->velocity().y, unarmed.y, 1e-6f);
}

TEST_F(FighterTest, SkinsDressTheLayersNamedAfterTheirParts) {
    Character* f = Spawn({0, 0}, true);
    // The list includes names that must not land anywhere. "Knight Chest 2" comes after "Knight
    // Chest" and may not replace it, "Knight Hand" names neither the back nor the front hand, and
    // the empty entry is skipped.
    f->ApplySkin({"Knight Chest", "Knight B Hand", "", "Knight Front Head", "Knight Chest 2", "Knight Hand"});
    // Finds a layer by the name of its object, "Skin " followed by the part. A missing layer fails
    // the test and returns "?", which equals none of the expected pictures.
    auto layer = [&](const std::string& name) -> std::string {
        for (auto& s : f->skins)
            if (s->gameObject()->name == "Skin " + name) return s->sprite;
        ADD_FAILURE() << "no layer " << name;
        return "?";
    };
    EXPECT_EQ(layer("Chest"), "Knight Chest");
    EXPECT_EQ(layer("B Hand"), "Knight B Hand");
    EXPECT_EQ(layer("F Hand"), "");
    EXPECT_EQ(layer("Front Head"), "Knight Front Head");
    EXPECT_EQ(layer("Back Head"), "");
    // A partial skin changes its own layer and leaves the others, so the chest keeps the Knight
    // picture.
    f->ApplySkinPartially("Pirate F Hand");
    EXPECT_EQ(layer("F Hand"), "Pirate F Hand");
    EXPECT_EQ(layer("Chest"), "Knight Chest");
    // An empty name is no request to undress: the layer keeps what it wears. RemoveSkin below is
    // the call that empties the layers.
    f->ApplySkinPartially("");
    EXPECT_EQ(layer("F Hand"), "Pirate F Hand");
    f->RemoveSkin();
    for (auto& s : f->skins) EXPECT_EQ(s->sprite, "");
}

TEST_F(FighterTest, LosingTheLastWeaponInWeaponsOnlyModeBreaksTheFighter) {
    // The mode is stored before the manager exists, so that the manager can pick it up when it
    // starts. The ASSERT on gameMode below confirms that it did.
    SaveDataBundle::saveData.gameMode = 2;
    vm::GameObject* manager = engine.CreateObject("Match");
    auto* gameplay = manager->AddComponent<ManagerGameplay>();
    vm::GameObject* gun = ItemTemplate("Gun");
    Character* a = Spawn({0, 0}, true);
    Spawn({6, 0}, false);
    a->backArm->GiveItem(gun);
    a->frontArm->GiveItem(gun);
    Frames(1);
    gameplay->isDemo = false;
    gameplay->isTutorial = false;
    ASSERT_EQ(gameplay->gameMode, 2);
    int defeats = 0;
    Character::OnGemDestroyed.Add(this, [&](Character*) { ++defeats; });
    // Dropped through the fighter and not through the arm. The first drop leaves the front gun, so
    // the fighter survives; the second empties both hands and defeats it, with a single event.
    a->DropItem(a->backArm->item.get());
    EXPECT_FALSE(a->isDefeated) << "still armed";
    a->DropItem(a->frontArm->item.get());
    EXPECT_TRUE(a->isDefeated);
    EXPECT_EQ(defeats, 1);
}


TEST_F(FighterTest, EveryBodyPartIsOnePieceAndARagdollLiesOnTheFloorNotInIt) {
    Character* a = Spawn({0, 0}, true);
    Frames(1);
    // Taken while the scene holds just the floor and one fighter, and after a frame, so that the
    // fighter is complete when the pieces are counted.
    vm::PhysicsStats stats = vm::Physics2D::stats();
    // The floor and the fighter's parts: a round limb is one rounded piece, not two circles and a box.
    EXPECT_EQ(stats.fixtures, stats.colliders);
    EXPECT_GE(a->colliders.size(), 15u);
    // Its own parts ignore each other (as one group), another fighter's parts do not.
    Character* b = Spawn({3, 0}, false);
    Frames(1);
    EXPECT_TRUE(vm::Physics2D::GetIgnoreCollision(a->colliders.front().get(), a->colliders.back().get()));
    EXPECT_FALSE(vm::Physics2D::GetIgnoreCollision(a->colliders.front().get(), b->colliders.front().get()));
    // The second fighter is removed first, so that nothing but the floor stops the fall.
    engine.Destroy(b->gameObject());
    a->Ragdoll();
    // 240 frames are 4 s, long enough for the body to come down.
    Frames(240);
    for (auto& c : a->colliders) {
        // A collider may have been destroyed during the fall; the list then holds an empty
        // reference.
        if (!c) continue;
        // The floor box is 1 high and centred at -0.5, so its top is at 0. The small negative
        // bound allows for slight contact overlap.
        EXPECT_GT(c->bounds().min.y, -0.03f) << c->gameObject()->name << " sank into the floor";
        EXPECT_LT(c->bounds().min.y, 1.2f) << c->gameObject()->name << " did not come down";
    }
}

} // namespace
} // namespace fighter_test
