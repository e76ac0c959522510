// Destroying body parts: what falls off, what goes dead, the gem, the soul and the defeat.
#include "engine/core/Camera.h"
#include "tests/damage/DamageFixture.h"
#include "world/Item.h"
#include "world/Soul.h"

namespace {

// Stands in for a stuck projectile: body parts know projectiles by this type name. It lives
// in this file's own namespace: a second ::Projectile beside the game's would share its vtable.
class Projectile : public vm::Component {
    VM_COMPONENT(Projectile)
};

using vm::Vec2;

// The walls and floor exist before the fighters, so the frame that starts the fighters already has
// ground under them.
class Dismemberment : public DamageFixture {
protected:
    void SetUp() override {
        DamageFixture::SetUp();
        AddBounds();
        SpawnFighters();
    }
    // Deals exactly the health the part has left, so one call destroys it however much damage it
    // took before.
    static void Destroy(Limb* l) { l->Damage(l->transform().position(), l->health, true, false); }
    // Moves the gem to the spot on the given part (the fighter picked one at random).
    void PutGemOn(Character* c, const vm::ObjRef& part) {
        // Keeps a single vital part: the old flag is cleared before the new one is set. A failed
        // ASSERT here leaves only this helper, and the calling test carries on.
        Limb* now = VitalLimb(c);
        ASSERT_NE(now, nullptr);
        now->isVital = false;
        vm::GameObject* gem = c->gem.get();
        // Passing false keeps the gem's local values instead of its world position; the next line
        // then places it 0.1 above the new part's origin.
        gem->SetParent(part.get(), false);
        gem->transform.localPosition = {0, 0.1f, 0};
        LimbOf(part)->isVital = true;
    }
};

TEST_F(Dismemberment, LosingAnUpperArmDropsForearmHandAndWeapon) {
    // Pins the gem to the chest so the random pick cannot land on the arm. Losing a vital part
    // would defeat the fighter and kill every limb, which would hide the partial loss tested here.
    PutGemOn(opponent, opponent->chest);
    // A plain weapon in the front hand.
    vm::GameObject* pistol = engine.CreateTemplate("Pistol");
    pistol->tag = "Item";
    auto* model = pistol->AddComponent<Item>();
    model->isWeapon = true;
    pistol->AddComponent<vm::SpriteRenderer>()->sortingLayerName = "Opponent Limb";
    pistol->AddComponent<vm::BoxCollider2D>()->SetSize({0.3f, 0.1f});
    opponent->frontArm->GiveItem(pistol);
    // The checks follow the item the arm reports holding, not the template that was passed in.
    Item* held = opponent->frontArm->item.get();
    ASSERT_NE(held, nullptr);
    vm::GameObject* weapon = held->gameObject();
    auto* weaponSprite = weapon->GetComponent<vm::SpriteRenderer>();
    Frames(1);

    Limb* upper = LimbOf(opponent->frontUpperArm);
    Limb* fore = LimbOf(opponent->frontForearm);
    Limb* hand = LimbOf(opponent->frontHand);
    ASSERT_FALSE(upper->isVital);
    Destroy(upper);

    vm::GameObject* root = opponent->gameObject();
    // The struck part alone is switched off. The forearm moves up to the fighter's root with its
    // joint disabled, and the hand stays its child, so the two fall as one piece.
    EXPECT_FALSE(upper->gameObject()->activeSelf());
    EXPECT_EQ(fore->gameObject()->parent(), root) << "the forearm hangs on nothing now";
    EXPECT_FALSE(fore->hj2d->enabled());
    EXPECT_EQ(hand->gameObject()->parent(), fore->gameObject());
    for (Limb* l : {upper, fore, hand}) {
        EXPECT_TRUE(l->isDeactivated) << l->gameObject()->name;
        EXPECT_FALSE(InActiveLimbs(opponent, l)) << l->gameObject()->name;
        // Dead parts must leave the fighter's lists and the arm's own list alike, or code that
        // walks those lists would go on driving them.
        for (const auto& rb : opponent->rigidbodies) EXPECT_FALSE(rb == l->rigidbody);
        for (const auto& rb : opponent->frontArm->rigidbodies) EXPECT_FALSE(rb == l->rigidbody);
        // The null test comes first so that a part without a joint is not compared with the list
        // at all.
        for (const auto& j : opponent->joints) EXPECT_FALSE(l->hj2d && j == l->hj2d);
    }
    // The dead forearm and hand stay visible, on the dead parts' layers; the weapon keeps its own.
    EXPECT_TRUE(fore->gameObject()->activeInHierarchy());
    EXPECT_EQ(fore->spriteRenderer->sortingLayerName, "Inactive Limb");
    EXPECT_EQ(hand->spriteRenderer->sortingLayerName, "Inactive Limb");
    EXPECT_EQ(weaponSprite->sortingLayerName, "Opponent Limb");
    // The fighter lets go of the weapon of a dead arm on its next frame.
    Frames(1);
    EXPECT_FALSE(opponent->frontArm->item);
    EXPECT_EQ(weapon->parent(), nullptr);
    EXPECT_TRUE(weapon->activeInHierarchy());
    EXPECT_EQ(fore->gameObject()->layer, vm::Layers::NameToLayer("Inactive Limb"));
    // The rest of the body lives on.
    EXPECT_FALSE(opponent->isDefeated);
    EXPECT_FALSE(LimbOf(opponent->chest)->isDeactivated);
    EXPECT_FALSE(LimbOf(opponent->backHand)->isDeactivated);
    // An exact count also catches a living part that was dropped by mistake along with the three
    // dead ones.
    EXPECT_EQ(opponent->activeLimbs.size(), 14u);

    // Dead weight darkens to half brightness over a second, clothes and all.
    Frames(70);
    // Seventy frames at 1/60 s are about 1.17 s, past the one-second fade, so the colour has
    // settled. A starting red of 0.8 would end at 0.4, while alpha stays 1.
    const vm::Color c = fore->spriteRenderer->color;
    EXPECT_NEAR(c.r, fore->initialColor.r * 0.5f, 1e-3f);
    EXPECT_NEAR(c.a, 1, 1e-6f);
    // The hand is still a child of the forearm, so this search reaches its sprites as well.
    for (vm::SpriteRenderer* s : fore->gameObject()->GetComponentsInChildren<vm::SpriteRenderer>()) {
        if (s->gameObject()->name.find("Skin") != std::string::npos) {
            EXPECT_NEAR(s->color.r, c.r, 1e-3f);
        }
    }
    EXPECT_EQ(weaponSprite->color, vm::Color::White()) << "held items keep their colour";
}

TEST_F(Dismemberment, ChunksCutOffFromTheGemGoDeadAndTheGemsChunkLives) {
    PutGemOn(opponent, opponent->chest);
    Limb* spine = LimbOf(opponent->spine);
    // The spine joins the two halves of the body, so losing it leaves two chunks, and the one
    // holding the gem decides which half lives.
    Destroy(spine);
    // The chest (with the gem) hangs on nothing; hips and legs have no gem and go dead.
    EXPECT_EQ(opponent->chest->parent(), opponent->gameObject());
    // Pointers to members let one loop name parts of the Character class and read them from the
    // opponent.
    for (auto part : {&Character::hips, &Character::backThigh, &Character::frontFoot})
        EXPECT_TRUE(LimbOf(opponent->*part)->isDeactivated);
    for (auto part : {&Character::chest, &Character::head, &Character::backHand})
        EXPECT_FALSE(LimbOf(opponent->*part)->isDeactivated);
    EXPECT_FALSE(opponent->isDefeated);
    // No soul appears because the gem itself was not broken.
    EXPECT_EQ(CountLive<Soul>(), 0);
}

TEST_F(Dismemberment, DeadPartsLeaveTheWallsAndTheCameraHalfASecondLater) {
    Limb* hand = LimbOf(opponent->frontHand);
    Limb* fore = LimbOf(opponent->frontForearm);
    ASSERT_TRUE(follow->HasTarget(fore->gameObject()));
    Destroy(LimbOf(opponent->frontUpperArm));
    // The walls are ignored within the blow itself, before any frame runs, so a dead part can fly
    // off screen.
    for (const vm::Ref<vm::Collider>* wall :
         {&ScreenBoundaries::topCollider, &ScreenBoundaries::leftCollider, &ScreenBoundaries::rightCollider}) {
        ASSERT_TRUE(wall->get());
        EXPECT_TRUE(vm::Physics2D::GetIgnoreCollision(hand->collider.get(), wall->get()));
    }
    // The floor still collides, so dead parts can land on it.
    EXPECT_FALSE(vm::Physics2D::GetIgnoreCollision(hand->collider.get(), floor->GetComponent<vm::Collider>()));
    EXPECT_TRUE(follow->HasTarget(fore->gameObject()));
    // Twenty frames are about 0.33 s, short of the half second, so the camera still follows.
    // Twenty more make about 0.67 s, and the target is gone.
    Frames(20);
    EXPECT_TRUE(follow->HasTarget(fore->gameObject()));
    Frames(20);
    EXPECT_FALSE(follow->HasTarget(fore->gameObject()));
    EXPECT_FALSE(follow->HasTarget(hand->gameObject()));
    EXPECT_TRUE(follow->HasTarget(LimbOf(opponent->head)->gameObject()));
}

TEST_F(Dismemberment, DeadPartsAreThrown) {
    Limb* hand = LimbOf(opponent->frontHand);
    opponent->Ragdoll();
    // Motion is zeroed right before Deactivate and no frame runs after it, so whatever is read
    // next comes from the throw alone.
    hand->rigidbody->SetVelocity({0, 0});
    hand->rigidbody->SetAngularVelocity(0);
    hand->Deactivate();
    const Vec2 v = hand->rigidbody->velocity();
    // The throw is random, so only its range is checked: up to 10 sideways either way, 0 to 10
    // upwards and never down, and a spin of at most 2500 either way.
    EXPECT_LE(std::abs(v.x), 10);
    EXPECT_GE(v.y, 0);
    EXPECT_LE(v.y, 10);
    EXPECT_LE(std::abs(hand->rigidbody->angularVelocity()), 2500);
    // Without this, a part that was not thrown at all would pass every limit above.
    EXPECT_GT(v.Length() + std::abs(hand->rigidbody->angularVelocity()), 0);
}

TEST_F(Dismemberment, StuckProjectilesScatterAsGarbage) {
    PutGemOn(opponent, opponent->chest);
    Limb* head = LimbOf(opponent->head);
    // Sets up an arrow as if stuck: child of the head, kinematic, weightless, with its tip
    // collider off. Losing the head must undo each of these.
    vm::GameObject* arrow = engine.CreateObject("Arrow", head->gameObject());
    arrow->AddComponent<Projectile>();
    auto* body = arrow->AddComponent<vm::Rigidbody2D>();
    body->SetBodyType(vm::RigidbodyType2D::Kinematic);
    body->SetGravityScale(0);
    vm::GameObject* tip = engine.CreateObject("Tip", arrow);
    auto* tipCollider = tip->AddComponent<vm::BoxCollider2D>();
    tipCollider->SetEnabled(false);

    Destroy(head);
    EXPECT_EQ(arrow->parent(), nullptr);
    // The arrow has to be detached from the head, because a destroyed part is switched off and
    // would take its children out of the scene.
    EXPECT_TRUE(arrow->activeInHierarchy());
    EXPECT_EQ(body->bodyType(), vm::RigidbodyType2D::Dynamic);
    EXPECT_EQ(body->gravityScale(), 1);
    EXPECT_TRUE(tipCollider->enabled());
    const int garbage = vm::Layers::NameToLayer("Garbage");
    EXPECT_EQ(arrow->layer, garbage);
    // The layer change must reach children too, since the collider sits on the tip and not on the
    // arrow itself.
    EXPECT_EQ(tip->layer, garbage);
    // The small margin allows for float rounding when the random speed falls right at the limit.
    EXPECT_LE(std::abs(body->velocity().x), 5 + 1e-4f);
    EXPECT_LE(std::abs(body->angularVelocity()), 5000 + 1e-2f);
}

TEST_F(Dismemberment, ChestTakesTheStowedMeleeWeaponWithIt) {
    // With the gem on the head, losing the chest is not a defeat, so the stowed weapon goes
    // because of the chest alone.
    PutGemOn(opponent, opponent->head);
    vm::GameObject* stowed = engine.CreateObject("Stowed Axe", opponent->meleeSpawn.get());
    Destroy(LimbOf(opponent->chest));
    // Checked before another frame runs: the weapon is marked for destruction during the blow, and
    // its object can still be read.
    EXPECT_TRUE(stowed->isDestroying());
}

// The gem's part: the gem breaks, the fighter is defeated, and a soul may fly.
class GemBreak : public Dismemberment {};

TEST_F(GemBreak, SoulReleaseFollowsSideDifficultyAndSouls) {
    // In these cases a beaten opponent releases a soul at either difficulty, even with 0 souls
    // saved. A beaten player releases one only at difficulty 1 or 2 and with souls to lose: {1, 3}
    // gives a soul, {1, 0} does not. The match is ready at once exactly when no soul flies.
    struct Case {
        bool playerLoses;
        int difficulty;
        int souls;
        bool soul;
        bool readyAtOnce; // the match may go on without waiting for a soul
    } cases[] = {
        {false, 0, 0, true, false}, {false, 2, 5, true, false}, {true, 0, 5, false, true},
        {true, 1, 0, false, true},  {true, 1, 3, true, false},  {true, 2, 3, true, false},
        {true, 7, 3, false, true}, // a difficulty from a broken record still lets the match go on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.playerLoses ? "player" : "opponent") << " loses, difficulty "
                                          << c.difficulty << ", souls " << c.souls);
        // A fresh pair of fighters for each case.
        for (Character* f : {player, opponent}) engine.DestroyImmediate(f->gameObject());
        // A soul left from the previous case would be counted in this one, so it is removed at
        // once instead of at a later frame.
        for (Soul* s : engine.FindObjectsOfType<Soul>()) engine.DestroyImmediate(s->gameObject());
        SpawnFighters();
        // Cleared after SpawnFighters, which runs a frame, so that only the effects of the blow
        // are recorded.
        sounds.clear();
        events.clear();
        gameplay->isReadyForNextArena = false;
        // Difficulty and souls must be in place before the blow, because the choice to release a
        // soul is made inside it.
        SaveDataBundle::saveData.difficulty = c.difficulty;
        SaveDataBundle::saveData.souls = c.souls;
        int defeats = 0;
        // The handler refers to a counter local to this pass of the loop, so it is removed at the
        // end of the pass, before the counter goes away.
        Character::OnGemDestroyed.Add(this, [&](Character*) { ++defeats; });
        Character* loser = c.playerLoses ? player : opponent;
        Limb* vital = VitalLimb(loser);
        ASSERT_NE(vital, nullptr);
        Destroy(vital);
        // No frame runs between the blow and these checks: the soul, the ready flag, the defeat,
        // the sound and the event must all come from the one Damage call.
        EXPECT_EQ(CountLive<Soul>(), c.soul ? 1 : 0);
        EXPECT_EQ(gameplay->isReadyForNextArena, c.readyAtOnce);
        EXPECT_TRUE(loser->isDefeated);
        EXPECT_EQ(defeats, 1);
        EXPECT_TRUE(loser->activeLimbs.empty());
        EXPECT_EQ(CountSounds("Gem Break"), 1);
        EXPECT_EQ(CountEvents("gem_destroyed"), 1);
        EXPECT_EQ(SaveDataBundle::saveData.souls, c.souls) << "souls change only when a soul arrives";
        // The winner can no longer be hurt while the next arena comes.
        Character* winner = c.playerLoses ? opponent : player;
        EXPECT_EQ(LimbOf(winner->head)->health, 1000);
        Character::OnGemDestroyed.Remove(this);
    }
}

TEST_F(GemBreak, TheSoulStartsWhereTheGemWasInTheLosersColour) {
    Limb* vital = VitalLimb(opponent);
    // The position is read before the blow, while the gem's part is still in place.
    const Vec2 at = vital->transform().position();
    Destroy(vital);
    Soul* soul = engine.FindObjectOfType<Soul>();
    ASSERT_NE(soul, nullptr);
    EXPECT_NEAR(soul->transform().position().x, at.x, 1e-4f);
    EXPECT_NEAR(soul->transform().position().y, at.y, 1e-4f);
    EXPECT_TRUE(soul->characterWhoWon.get() == player);
    // The soul flies to the winner's gem, not to the winner's root object.
    EXPECT_TRUE(soul->target == player->gem);
    const vm::Color gem = opponent->gemSpriteRenderer->color;
    // Red, green and blue are compared, but not alpha, so the soul may differ from the gem in
    // transparency.
    EXPECT_FLOAT_EQ(soul->ps->startColor.r, gem.r);
    EXPECT_FLOAT_EQ(soul->ps->startColor.g, gem.g);
    EXPECT_FLOAT_EQ(soul->ps->startColor.b, gem.b);
    EXPECT_TRUE(soul->toPlayer);
}

TEST_F(GemBreak, DefeatedFightersDealNoCollisionDamage) {
    Destroy(VitalLimb(opponent));
    ASSERT_TRUE(opponent->isDefeated);
    // Inactive children are included because the part that carried the gem has been switched off,
    // and it must count as dead too.
    for (Limb* l : opponent->gameObject()->GetComponentsInChildren<Limb>(true)) EXPECT_TRUE(l->isDeactivated);
    // Further damage to the loser does nothing.
    Limb* head = LimbOf(opponent->head);
    // Compared exactly, since a blow that is ignored does no arithmetic on the health.
    const float before = head->health;
    head->Damage(head->transform().position(), 1, true, false);
    EXPECT_EQ(head->health, before);
}

} // namespace
