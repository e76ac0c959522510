// Health, fire, cracks and collision damage of body parts.
#include <cmath>

#include "fighters/AI.h"
#include "flow/ManagerScene.h"
#include "tests/damage/DamageFixture.h"
#include "world/Juice.h"

namespace {

using vm::Vec2;

// The base scene has fighters but no floor or walls; a test that needs them calls AddBounds
// itself.
class LimbDamage : public DamageFixture {
protected:
    void SetUp() override {
        DamageFixture::SetUp();
        SpawnFighters();
    }
    // A part whose loss takes nothing else with it.
    Limb* Hand() { return LimbOf(opponent->frontHand); }
};

// Each part starts with 4 health. 3.99 damage leaves 0.01 and the part lives; exactly 4 destroys
// it; 7 also ends at 0, not -3, because health is clamped; 1 leaves 3.
TEST_F(LimbDamage, PartSurvivesOnlyWhileHealthStaysAboveZero) {
    // Leaf parts, one per case, so a destroyed one takes nothing else with it.
    struct Case {
        // A pointer to member lets the table name a part without a fighter; opponent->*c.part
        // picks the real one.
        vm::ObjRef Character::*part;
        float damage;
        bool destroyed;
        float healthAfter;
    } cases[] = {{&Character::frontHand, 3.99f, false, 0.01f},
                 {&Character::backHand, 4, true, 0},
                 {&Character::frontFoot, 7, true, 0},
                 {&Character::backFoot, 1, false, 3}};
    for (const Case& c : cases) {
        Limb* part = LimbOf(opponent->*c.part);
        ASSERT_FLOAT_EQ(part->health, 4);
        part->Damage(part->transform().position(), c.damage, true, false);
        EXPECT_EQ(part->isDeactivated, c.destroyed) << "damage " << c.damage;
        EXPECT_EQ(part->gameObject()->activeSelf(), !c.destroyed) << "damage " << c.damage;
        EXPECT_NEAR(part->health, c.healthAfter, 1e-4f) << "damage " << c.damage;
        EXPECT_EQ(InActiveLimbs(opponent, part), !c.destroyed) << "damage " << c.damage;
        if (c.destroyed) {
            EXPECT_EQ(part->spriteRenderer->color, Limb::kDestroyedColor);
            EXPECT_FALSE(part->cracksSpriteRenderer->enabled());
        }
    }
    // Two of the four cases destroy their part, and each loss is reported once.
    EXPECT_EQ(CountEvents("limb_destroyed"), 2);
    EXPECT_FALSE(opponent->isDefeated);
}

TEST_F(LimbDamage, DamageToADeadPartIsIgnored) {
    Limb* hand = Hand();
    hand->Damage(hand->transform().position(), 10, true, false);
    ASSERT_TRUE(hand->isDeactivated);
    // The counts are taken after the fatal hit, which makes events and sounds of its own. The
    // second hit is compared with them, not with zero.
    const int damaged = CountEvents("limb_damaged");
    const size_t heard = sounds.size();
    hand->Damage(hand->transform().position(), 1, true, false);
    EXPECT_EQ(CountEvents("limb_damaged"), damaged);
    EXPECT_EQ(sounds.size(), heard);
    EXPECT_EQ(hand->health, 0);
}

TEST_F(LimbDamage, AnyDamageEndsTheAnimatedPose) {
    ASSERT_FALSE(opponent->isRagdoll);
    // Half a point out of 4 with the sound off: going limp depends neither on losing the part nor
    // on a heard hit, and it affects the struck fighter alone.
    Hand()->Damage(Hand()->transform().position(), 0.5f, false, false);
    EXPECT_TRUE(opponent->isRagdoll);
    EXPECT_FALSE(player->isRagdoll);
}

TEST_F(LimbDamage, HitsPlayTheMaterialSoundSpillJuiceAndThrowChips) {
    Limb* hand = Hand();
    hand->Damage(hand->transform().position(), 1, true, false);
    EXPECT_EQ(CountSounds("Damage Wood"), 1);
    EXPECT_EQ(CountLive<Juice>(), 1);
    EXPECT_EQ(CountRoots("Wooden Chips"), 1);

    // Without sound the hit is silent; switches off leave neither juice nor chips.
    SaveDataBundle::saveData.juice = false;
    SaveDataBundle::saveData.chips = false;
    hand->Damage(hand->transform().position(), 1, false, false);
    // No frame has run since the first hit, so the single juice and chips object are its
    // leftovers; a second set would raise the counts to two.
    EXPECT_EQ(CountSounds("Damage Wood"), 1);
    EXPECT_EQ(CountLive<Juice>(), 1);
    EXPECT_EQ(CountRoots("Wooden Chips"), 1);
}

TEST_F(LimbDamage, EachMaterialHasItsOwnHitSound) {
    // Indexed by the numeric value of Character::Materials, so the order must follow the enum and
    // there must be kMaterialCount entries.
    const char* expected[] = {"Damage Wood",    "Damage Metal", "Damage Grass",  "Damage Rubber", "Damage Plastic",
                              "Damage Glass",   "Damage Rock",  "Damage Carton", "Damage Cotton"};
    Limb* head = LimbOf(opponent->head);
    for (int m = 0; m < Character::kMaterialCount; ++m) {
        sounds.clear();
        opponent->material = static_cast<Character::Materials>(m);
        // Refilled on every pass, so one point of damage cannot destroy the head and end its
        // reactions before the later materials are tried.
        head->health = 100;
        head->Damage(head->transform().position(), 1, true, false);
        ASSERT_EQ(sounds.size(), 1u) << m;
        EXPECT_EQ(sounds[0].set, expected[m]);
        EXPECT_EQ(sounds[0].group, DamageSound::Collisions);
    }
    sounds.clear();
    opponent->material = static_cast<Character::Materials>(42);
    head->Damage(head->transform().position(), 1, true, false);
    EXPECT_TRUE(sounds.empty()) << "an unknown material plays nothing";
}

// Eight ticks for 4 health make half a point each, and a death after about 4 seconds means one
// tick every half second.
TEST_F(LimbDamage, BurningPartDiesOnTheEighthTickSilently) {
    Limb* hand = Hand();
    ASSERT_EQ(hand->health, 4);
    hand->SetOnFire();
    // If the second call started another burn, the health would drain twice as fast and the part
    // would die after about 2 seconds, under the lower bound below.
    hand->SetOnFire(); // idempotent
    int frames = 0;
    int ticks = 0;
    float lastHealth = hand->health;
    // The cap of 600 frames, 10 seconds, turns a fire that does not burn out into a failed check
    // instead of an endless loop.
    while (!hand->isDeactivated && frames < 600) {
        Frames(1);
        ++frames;
        if (hand->health < lastHealth) {
            ++ticks;
            lastHealth = hand->health;
            // The fatal tick is left out, since destroying the part may have effects of its own;
            // for that tick only the material's hit sound is ruled out, after the loop.
            if (!hand->isDeactivated) {
                // Ticks make no hit sound, no juice and no chips.
                EXPECT_TRUE(sounds.empty()) << "tick " << ticks;
                EXPECT_EQ(CountLive<Juice>(), 0) << "tick " << ticks;
                EXPECT_EQ(CountRoots("Wooden Chips"), 0) << "tick " << ticks;
            }
        }
    }
    EXPECT_TRUE(hand->isDeactivated);
    EXPECT_EQ(ticks, 8);
    const float seconds = static_cast<float>(frames) * kFrame;
    // The bounds equal 234 and 258 frames, which leaves room for a few frames of rounding around
    // the expected 240.
    EXPECT_GT(seconds, 3.9f);
    EXPECT_LT(seconds, 4.3f);
    EXPECT_EQ(CountSounds("Damage Wood"), 0);
}

// The cracks fade in over the last 4 points, not over the 9 that a metal head starts with: alpha
// is 1 - health / 4, held at 0 from 4 upwards. Health 3 gives 0.25 and health 1 gives 0.75.
TEST_F(LimbDamage, MetalPartsShowCracksOnlyBelowTheSettingsHealth) {
    opponent->ChangeMaterial(Character::Metal);
    Limb* head = LimbOf(opponent->head);
    ASSERT_NE(head, nullptr);
    ASSERT_TRUE(opponent->gemSpriteRenderer);
    ASSERT_FLOAT_EQ(head->health, 9);
    vm::SpriteRenderer* cracks = head->cracksSpriteRenderer.get();
    ASSERT_NE(cracks, nullptr);
    struct Step {
        float health; // after the hit
        float alpha;  // of the cracks
    } steps[] = {{8, 0}, {5, 0}, {4, 0}, {3, 0.25f}, {1, 0.75f}};
    float health = 9;
    for (const Step& s : steps) {
        // Each hit is the difference to the next target, first 9 - 8 = 1, then 8 - 5 = 3, so the
        // steps must be listed in falling order.
        head->Damage(head->transform().position(), health - s.health, false, false);
        health = s.health;
        EXPECT_NEAR(cracks->color.a, s.alpha, 1e-4f) << "at health " << s.health;
    }
    // Tinted with the gem's colour.
    const vm::Color gem = opponent->gemSpriteRenderer->color;
    EXPECT_FLOAT_EQ(cracks->color.r, gem.r);
    EXPECT_FLOAT_EQ(cracks->color.g, gem.g);
    EXPECT_FLOAT_EQ(cracks->color.b, gem.b);
    EXPECT_TRUE(cracks->gameObject()->activeInHierarchy());
}

TEST_F(LimbDamage, FrozenPartStiffensAndTurnsIcy) {
    Limb* forearm = LimbOf(opponent->frontForearm);
    // Only the flag is set here. The part applies the locked joint and the icy colour in its own
    // frame work, so frames must pass before the checks.
    forearm->isFrozen = true;
    Frames(2);
    const vm::JointAngleLimits2D l = forearm->hj2d->limits();
    EXPECT_EQ(l.min, 0);
    EXPECT_EQ(l.max, 0);
    EXPECT_EQ(forearm->spriteRenderer->color, Limb::kFrozenColor);
}

TEST_F(LimbDamage, DynamicPartsNeverMoveFasterThanThirty) {
    opponent->Ragdoll();
    Limb* head = LimbOf(opponent->head);
    // The vector is 500 long (a 3-4-5 triangle), far above the cap, and one frame must bring it
    // down. The same frame also refreshes the part's speed field.
    head->rigidbody->SetVelocity({300, -400});
    Frames(1);
    EXPECT_LE(head->rigidbody->velocity().Length(), Limb::kMaxSpeed + 1e-3f);
    EXPECT_GT(head->speed, 0);
}

TEST_F(LimbDamage, TheTutorialHearsOfTheFirstDamageToEachOpponentPart) {
    AI* controller = opponent->gameObject()->AddComponent<AI>();
    Limb* head = LimbOf(opponent->head);
    head->Damage(head->transform().position(), 0.5f, false, false);
    EXPECT_TRUE(controller->hasBeenDamagedForTutorial);

    // The flag is cleared by hand before each further hit, so finding it set again proves a new
    // report and not the old one.
    controller->hasBeenDamagedForTutorial = false;
    head->Damage(head->transform().position(), 0.5f, false, false);
    EXPECT_FALSE(controller->hasBeenDamagedForTutorial) << "each part reports once";
    Limb* foot = LimbOf(opponent->backFoot);
    foot->Damage(foot->transform().position(), 0.5f, false, true);
    EXPECT_TRUE(controller->hasBeenDamagedForTutorial) << "another part reports its first damage";

    controller->hasBeenDamagedForTutorial = false;
    Limb* mine = LimbOf(player->head);
    mine->Damage(mine->transform().position(), 0.5f, false, false);
    EXPECT_FALSE(controller->hasBeenDamagedForTutorial) << "the player's parts report nothing";
}

TEST_F(LimbDamage, PlasticPartsTakeTheFightersColourInFightArenasAndDarkenFromIt) {
    vm::GameObject* flow = engine.CreateObject("Scene Manager");
    auto* scene = flow->AddComponent<ManagerScene>();
    struct Case {
        int sceneIndex;
        bool colored;
    } cases[] = {{3, false}, {4, true}};
    for (const Case& c : cases) {
        // Fresh fighters for each case, so no material or colour carries over from the previous
        // scene index.
        for (Character* f : {player, opponent}) engine.DestroyImmediate(f->gameObject());
        SpawnFighters();
        // Set before ChangeMaterial and the following frame, so the colouring sees the right
        // scene.
        scene->currentSceneIndex = c.sceneIndex;
        opponent->ChangeMaterial(Character::Plastic);
        Frames(1);
        Limb* chest = LimbOf(opponent->chest);
        const vm::Color plastic = opponent->chosenColorForPlasticMaterial;
        EXPECT_EQ(chest->spriteRenderer->color == plastic, c.colored) << "scene " << c.sceneIndex;
        if (!c.colored) continue;
        Limb* hand = LimbOf(opponent->backHand);
        hand->Deactivate();
        // 70 frames are about 1.17 seconds, enough for the fade to finish. Half of the plastic
        // colour is expected, so the fade must start from the fighter's colour and not from the
        // sprite's earlier one: a red of 0.8 would end at 0.4.
        Frames(70);
        EXPECT_NEAR(hand->spriteRenderer->color.r, plastic.r * 0.5f, 1e-3f);
        EXPECT_NEAR(hand->spriteRenderer->color.g, plastic.g * 0.5f, 1e-3f);
        EXPECT_NEAR(hand->spriteRenderer->color.b, plastic.b * 0.5f, 1e-3f);
    }
}

// Collision damage between body parts of the two fighters, fed as the physics would.
class CollisionDamage : public LimbDamage {
protected:
    // Builds the contact as the first part sees it: the plain fields describe the part it ran
    // into, the "other" fields its own side. The point is midway between the two, so the parts
    // need not really touch.
    static vm::Collision Contact(Limb* own, Limb* other, bool withPoint = true) {
        vm::Collision c;
        c.collider = other->collider.get();
        c.otherCollider = own->collider.get();
        c.rigidbody = other->rigidbody.get();
        c.otherRigidbody = own->rigidbody.get();
        c.gameObject = other->gameObject();
        c.transform = &other->transform();
        c.contactCount = withPoint ? 1 : 0;
        c.contacts[0].point = (own->transform().position() + other->transform().position()) * 0.5f;
        return c;
    }
    // Both sides hear of the contact, as they do from the physics.
    static void Touch(Limb* a, Limb* b) {
        a->OnCollisionEnter(Contact(a, b));
        b->OnCollisionEnter(Contact(b, a));
    }
    // Both fighters go limp beforehand, because the first damage would otherwise do it in the
    // middle of a test.
    void SetUp() override {
        LimbDamage::SetUp();
        player->Ragdoll();
        opponent->Ragdoll();
        a = LimbOf(player->frontHand);
        b = LimbOf(opponent->frontHand);
    }
    Limb* a = nullptr;
    Limb* b = nullptr;
};

// Speeds are squared, so 100 against 25 means 10 against 5 units per second. The faster part must
// be strictly faster, while the threshold itself counts: 20 hurts, 19.9 does not.
TEST_F(CollisionDamage, OnlyTheFasterPartDealsOnePoint) {
    struct Case {
        float speedA, speedB; // squared
        float healthA, healthB;
    } cases[] = {
        {100, 25, 4, 3},  // a faster: b loses one
        {25, 100, 3, 4},  // b faster
        {100, 100, 4, 4}, // equal speeds: nobody
        {19.9f, 0, 4, 4}, // below the threshold (20, about 4.47 units/s)
        {20, 0, 4, 3},    // at the threshold
    };
    for (const Case& c : cases) {
        a->health = b->health = 4;
        // A timer equal to the delay means ready to hit. Without this the cooldown from the
        // previous case would block the next one, as no frame runs between them.
        a->damageTimer = a->damageDelay;
        b->damageTimer = b->damageDelay;
        a->speed = c.speedA;
        b->speed = c.speedB;
        Touch(a, b);
        EXPECT_FLOAT_EQ(a->health, c.healthA) << c.speedA << " vs " << c.speedB;
        EXPECT_FLOAT_EQ(b->health, c.healthB) << c.speedA << " vs " << c.speedB;
    }
}

TEST_F(CollisionDamage, CooldownBlocksDamageForHalfASecond) {
    a->speed = 100;
    b->speed = 0;
    Touch(a, b);
    ASSERT_FLOAT_EQ(b->health, 3);
    // Keep the speeds as they were while the clock runs.
    int framesUntilNextHit = 0;
    // Tries a contact on every frame, so the first one that lands marks the end of the cooldown;
    // the limit of 120 frames stops the loop if none does.
    while (framesUntilNextHit < 120) {
        Frames(1);
        ++framesUntilNextHit;
        // Each frame recomputes speed from the body, so the wanted values are written again before
        // the contact.
        a->speed = 100;
        b->speed = 0;
        Touch(a, b);
        if (b->health < 3) break;
    }
    const float seconds = static_cast<float>(framesUntilNextHit) * kFrame;
    // Half a second is 30 frames; the bounds allow 27 to 36.
    EXPECT_GT(seconds, 0.45f);
    EXPECT_LT(seconds, 0.6f);
    EXPECT_FLOAT_EQ(b->health, 2);
}

// At 25 the first part is above the threshold of 20 but slower than its opponent, so it deals
// nothing and still uses up its turn.
TEST_F(CollisionDamage, TheSlowerPartsAttemptStartsItsCooldownToo) {
    a->speed = 25;
    b->speed = 100;
    Touch(a, b); // b hits a; a only tried
    ASSERT_FLOAT_EQ(a->health, 3);
    // Now a is the faster one, but its cooldown is running.
    a->speed = 100;
    b->speed = 25;
    // With the other timer full, only the first part's own cooldown can explain why the health
    // stays at 4.
    b->damageTimer = b->damageDelay;
    a->OnCollisionEnter(Contact(a, b));
    EXPECT_FLOAT_EQ(b->health, 4);
}

TEST_F(CollisionDamage, NoDamageFromADefeatedFighterOrFromNonLimbs) {
    a->speed = 100;
    b->speed = 0;
    player->isDefeated = true;
    a->OnCollisionEnter(Contact(a, b));
    EXPECT_FLOAT_EQ(b->health, 4);
    player->isDefeated = false;
    // Cleared so that the check below speaks for the contact with the "Item" tag alone.
    a->hasCollidedWithOpponentLimb = false;
    b->gameObject()->tag = "Item";
    a->OnCollisionEnter(Contact(a, b));
    EXPECT_FLOAT_EQ(b->health, 4);
    EXPECT_FALSE(a->hasCollidedWithOpponentLimb);
    b->gameObject()->tag = "Limb";
    // No frame has passed since the two ignored contacts, so this hit landing also shows that
    // neither of them started the cooldown.
    a->OnCollisionEnter(Contact(a, b));
    EXPECT_TRUE(a->hasCollidedWithOpponentLimb);
    EXPECT_FLOAT_EQ(b->health, 3);
}

// The attacker moves along x and the target rests, so the target's velocity right after the
// contact is the push itself: 0 for a force of 0, and 3 along x for a force of 3.
TEST_F(CollisionDamage, KnockbackFollowsTheSetting) {
    struct Case {
        float force;
    } cases[] = {{0}, {3}};
    for (const Case& c : cases) {
        ManagerSettings::characterLimbAdditionalKnockBackForce = c.force;
        a->rigidbody->SetVelocity({10, 0});
        b->rigidbody->SetVelocity({0, 0});
        a->speed = 100;
        b->speed = 0;
        // Both cases run without a frame between them, so the cooldown has to be refilled by hand.
        a->damageTimer = a->damageDelay;
        a->OnCollisionEnter(Contact(a, b));
        EXPECT_NEAR(b->rigidbody->velocity().x, c.force, 1e-4f) << c.force;
        EXPECT_NEAR(b->rigidbody->velocity().y, 0, 1e-4f) << c.force;
    }
    // This setting is static and SetUp does not reset it, so it must be put back for later tests.
    // Failed EXPECT checks do not end the test, so the line is still reached.
    ManagerSettings::characterLimbAdditionalKnockBackForce = 0;
}

TEST_F(CollisionDamage, ArenaHitsSoundOnlyWhenFastEnough) {
    AddBounds();
    vm::Collision hitFloor;
    hitFloor.collider = floor->GetComponent<vm::Collider>();
    hitFloor.gameObject = floor;
    hitFloor.transform = &floor->transform;
    // 24 is above the damage threshold of 20 but below the 25 at which arena contacts become
    // audible, so sound has its own limit. The unchanged health at the end shows that the floor
    // costs no points.
    a->speed = 24;
    a->OnCollisionEnter(hitFloor);
    EXPECT_EQ(CountSounds("Limb Collision"), 0);
    a->speed = 25;
    a->OnCollisionEnter(hitFloor);
    EXPECT_EQ(CountSounds("Limb Collision"), 1);
    EXPECT_FLOAT_EQ(a->health, 4);
}

// While the controller sleeps the contact is dropped before it is even noted, so the collision
// flag stays false as well.
TEST_F(CollisionDamage, TutorialOpponentIgnoresContactsUntilItsControllerWakes) {
    gameplay->isTutorial = true;
    AI* controller = opponent->gameObject()->AddComponent<AI>();
    controller->isAwake = false;
    b->speed = 100;
    a->speed = 0;
    b->OnCollisionEnter(Contact(b, a));
    EXPECT_FLOAT_EQ(a->health, 4);
    EXPECT_FALSE(b->hasCollidedWithOpponentLimb);
    controller->isAwake = true;
    // The same contact lands as soon as the controller is awake, without a frame between, so the
    // ignored one used no cooldown.
    b->OnCollisionEnter(Contact(b, a));
    EXPECT_FLOAT_EQ(a->health, 3);
}

// Two loose body parts, without fighters, meeting through the physics.
class LooseParts : public DamageFixture {
protected:
    // The Limb is added last, once the body, collider, sprite and Cracks child exist; the test
    // uses its rigidbody as soon as this returns. Gravity is off, so a pair at the same height
    // meets head-on.
    Limb* Part(const char* name, Vec2 at) {
        vm::GameObject* o = engine.CreateObject(name);
        o->tag = "Limb";
        o->layer = vm::Layers::NameToLayer("Limb");
        o->transform.localPosition = {at.x, at.y, 0};
        auto* body = o->AddComponent<vm::Rigidbody2D>();
        body->SetGravityScale(0);
        o->AddComponent<vm::CircleCollider2D>()->SetRadius(0.2f);
        o->AddComponent<vm::SpriteRenderer>();
        vm::GameObject* cracks = engine.CreateObject("Cracks", o);
        cracks->AddComponent<vm::SpriteRenderer>();
        cracks->SetActive(false);
        auto* limb = o->AddComponent<Limb>();
        limb->juice = DamageContent::JuiceTemplate();
        return limb;
    }
};

// The centres start 1 apart and each radius is 0.2, which leaves a gap of 0.6. At 8 units per
// second that closes in 0.075 seconds, about five frames.
TEST_F(LooseParts, RealContactDamagesOnlyTheSlowerPart) {
    Limb* fast = Part("Fast", {-1, 0});
    Limb* slow = Part("Slow", {0, 0});
    fast->rigidbody->SetVelocity({8, 0}); // 64 squared: well above the threshold
    // Stops at the first loss of health, before a later contact could add another, and gives up
    // after a second.
    for (int i = 0; i < 60 && slow->health == 4; ++i) Frames(1);
    EXPECT_FLOAT_EQ(slow->health, 3);
    EXPECT_FLOAT_EQ(fast->health, 4);
    EXPECT_TRUE(fast->hasCollidedWithOpponentLimb);
    EXPECT_TRUE(slow->hasCollidedWithOpponentLimb);
    // The hit is at the contact point: the juice sits on the slow part's surface facing the fast one.
    const Juice* juice = engine.FindObjectOfType<Juice>();
    ASSERT_NE(juice, nullptr);
    EXPECT_EQ(juice->transform().parent(), &slow->transform());
    // The slow part's left edge is one radius, 0.2, from its centre. The tolerance is there
    // because the fast part covers about 0.13 per frame and the bodies may overlap a little when
    // they meet.
    const float behind = slow->transform().position().x - juice->transform().position().x;
    EXPECT_NEAR(behind, 0.2f, 0.06f);
}

} // namespace
