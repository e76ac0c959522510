// Projectiles: what they do on contact, in trigger areas and over time.
#include "WeaponsFixture.h"

#include "flow/ManagerScene.h"
#include "world/Disassembler.h"

using namespace vm;
using namespace weapons_test;

namespace {

// These tests launch copies of projectile templates and check what a contact, a trigger area or
// passing time does to the limb, the other projectile or the shot itself. Some tests hand the
// projectile a Collision made by Touch and call its handlers directly, which fixes the exact
// collider, speed and order. Others run Frames and let the physics find the contacts. Template
// flags are set before Launch so that the copy carries them. The engine, the recorded events and
// the target builders come from the fixture, and tests with several cases clear their objects
// between cases.
class ProjectileTest : public WeaponsTest {
protected:
    // An item lying on its own (never held), launching nothing by itself.
    Item* LooseItem(bool throwable, float launchSpeed) {
        // The item gets no character here, so a shot from it has no shooter among the fighters.
        // Twenty units below the origin it stays clear of the action.
        GameObject* o = engine.CreateObject(throwable ? "Thrower" : "Gun");
        o->transform.localPosition = {0, -20, 0};
        auto* item = o->AddComponent<Item>();
        item->isThrowable = throwable;
        item->projectileVelocity = launchSpeed;
        return item;
    }
    // The item is given before the velocity, so the velocity the test asked for is the one that
    // stands. A template without a body is launched all the same and simply gets no velocity.
    Projectile* Launch(const GameObject* tmpl, Item* item, Vec2 at, Vec2 velocity) {
        GameObject* o = engine.Instantiate(tmpl, at, 0);
        auto* p = o->GetComponent<Projectile>();
        p->SetItem(item);
        if (auto* rb = o->GetComponent<Rigidbody2D>()) rb->SetVelocity(velocity);
        return p;
    }
    // What the physics reports to the projectile when it touches `other` with its own `own`.
    static Collision Touch(Collider* own, Collider* other, int points = 1) {
        // The report is written from the projectile's side: `collider` is the thing touched and
        // `otherCollider` is the projectile's own part. When the touched collider hangs on a body,
        // gameObject is that body's object and not the collider's, so a held sword is reported as
        // the hand. The contact points are just the other object's position, not the place where
        // the surfaces meet.
        Collision c;
        c.otherCollider = own;
        c.collider = other;
        c.rigidbody = other->attachedRigidbody();
        c.gameObject = c.rigidbody ? c.rigidbody->gameObject() : other->gameObject();
        c.transform = &c.gameObject->transform;
        c.contactCount = points;
        for (int i = 0; i < points; ++i) c.contacts[i].point = other->transform().position();
        return c;
    }
    // Meant for copies of BladeTemplate: the projectile must have a child called Tip that carries
    // a collider.
    static Collider* Tip(Projectile* p) { return p->transform().Find("Tip")->gameObject()->GetComponent<Collider>(); }
};

TEST_F(ProjectileTest, StuckableThrowSticksOnlyFastAndTipFirst) {
    struct Case {
        const char* name;
        float speed;
        bool tipFirst;
        bool sticks, clutter;
    };
    // The launch speed is 10, so the limit for sticking is 5. It is inclusive: 5.0 sticks and 4.9
    // does not. Only the fast flat hit turns the knife into clutter; the slow tip-first one
    // neither sticks nor becomes garbage.
    const Case cases[] = {
        {"half the launch speed, tip first", 5.0f, true, true, false},
        {"full speed, tip first", 10.0f, true, true, false},
        {"too slow, tip first", 4.9f, true, false, false},
        {"fast, flat side", 10.0f, false, false, true},
    };
    GameObject* knife = BladeTemplate("Knife");
    Item* thrower = LooseItem(true, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Limb* limb = Target({2, 0});
        Frames(1);
        Projectile* p = Launch(knife, thrower, {1.5f, 0}, {c.speed, 0});
        // No frame runs between the launch and the contact, so the heading and speed that the
        // handler is to judge are written in by hand.
        p->heading = {1, 0};
        p->speed = c.speed;
        Rigidbody2D* body = limb->rigidbody.get();
        // Starting from rest makes the later velocity the push alone, 100 or nothing.
        body->SetVelocity({0, 0});
        const float health = limb->health;

        // The collider named in the report is what makes a hit tip first or flat; the knife itself
        // is not turned.
        Collider* own = c.tipFirst ? Tip(p) : p->collider.get();
        p->OnCollisionEnter(Touch(own, limb->collider.get()));

        EXPECT_EQ(p->gameObject()->parent() == limb->gameObject(), c.sticks);
        EXPECT_FLOAT_EQ(limb->health, c.sticks ? health - 1 : health);
        EXPECT_NEAR(body->velocity().x, c.sticks ? 100.0f : 0.0f, 1e-3) << "pushed by the knockback setting";
        if (c.sticks) {
            // A stuck knife has to follow its limb as a child, so its body no longer answers to
            // forces and both its colliders are off.
            EXPECT_EQ(p->rigidbody->bodyType(), RigidbodyType2D::Kinematic);
            EXPECT_FALSE(p->collider->enabled());
            EXPECT_FALSE(Tip(p)->enabled());
        }
        EXPECT_EQ(p->gameObject()->layer == Layer("Garbage"), c.clutter);
        EXPECT_EQ(weapons::HasJanitor(p->gameObject()), c.clutter);
        EXPECT_FALSE(p->gameObject()->isDestroying()) << "a stuckable projectile stays";
        engine.Destroy(limb->gameObject()->root());
        // After a sticking case the knife is a child of the limb, so this names the same root as
        // the call above. Destruction waits for the next frame, which is why `p` can still be read
        // here.
        engine.Destroy(p->gameObject()->root());
        Frames(1);
    }
}

// The counterpart of the throw above: the same blade and speed, but fired from an item that is not
// throwable. The hit then counts twice, so the limb loses 1 + 1 = 2 health and is pushed by 100 +
// 100 = 200, while the dart still sticks.
TEST_F(ProjectileTest, StuckableShotDamagesAndPushesTwice) {
    GameObject* dart = BladeTemplate("Dart");
    Item* gun = LooseItem(false, 10);
    Limb* limb = Target({2, 0});
    Frames(1);
    Projectile* p = Launch(dart, gun, {1.5f, 0}, {10, 0});
    p->heading = {1, 0};
    p->speed = 10;
    limb->rigidbody->SetVelocity({0, 0});
    const float health = limb->health;
    p->OnCollisionEnter(Touch(Tip(p), limb->collider.get()));
    EXPECT_FLOAT_EQ(limb->health, health - 2);
    EXPECT_NEAR(limb->rigidbody->velocity().x, 200, 1e-3);
    EXPECT_EQ(p->gameObject()->parent(), limb->gameObject());
}

// The last argument of Target marks the limb's fighter as the one for customization. The bolt both
// freezes and burns, so one shot covers each kind of harm that must be held back, while the usual
// push of 100 still arrives.
TEST_F(ProjectileTest, CustomizationFighterIsPushedButNeverHurtFrozenOrBurnt) {
    GameObject* tmpl = ProjectileTemplate("Frost Fire Bolt");
    auto* settings = tmpl->GetComponent<Projectile>();
    settings->isFreezer = true;
    settings->isFire = true;
    Item* gun = LooseItem(false, 10);
    Limb* limb = Target({2, 0}, nullptr, true);
    Frames(1);
    Projectile* p = Launch(tmpl, gun, {1.5f, 0}, {10, 0});
    p->heading = {1, 0};
    // Both ways in are tried, the trigger first and then the solid contact, because harm must be
    // held back on either path.
    p->OnTriggerEnter(limb->collider.get());
    p->OnCollisionEnter(Touch(p->collider.get(), limb->collider.get()));
    EXPECT_FLOAT_EQ(limb->health, 4);
    EXPECT_FALSE(limb->isFrozen);
    EXPECT_FALSE(limb->isOnFire);
    EXPECT_NEAR(limb->rigidbody->velocity().x, 100, 1e-3);
}

// The whole chain runs here, from the pistol's Action through the physics to the recorded event,
// with no contact made by hand.
TEST_F(ProjectileTest, BulletFlyingIntoALimbHurtsItAndVanishes) {
    Fighter shooter = MakeFighter("Player", {-3, 0}, true);
    GameObject* bullet = ProjectileTemplate("Bullet");
    bullet->GetComponent<Projectile>()->isFreezer = true;
    Item* pistol = Give(shooter.back, ItemTemplate("Pistol", bullet, 1, 20));
    Limb* limb = Target({1.5f, 0.8f});
    Frames(1);
    pistol->Action();
    // The shot exists as soon as Action returns, before any frame has run. It is held by an ObjRef
    // because it will be destroyed during the frames, and the reference then reads as false where
    // a plain pointer would dangle.
    const ObjRef shot(engine.FindObjectOfType<Projectile>()->gameObject());
    Frames(20);
    EXPECT_FALSE(shot) << "gone on its first contact";
    EXPECT_FLOAT_EQ(limb->health, 3);
    EXPECT_TRUE(limb->isFrozen);
    bool hit = false;
    // A missing key reads as an empty string and so matches nothing. One event with all three
    // values is enough, whatever else was recorded.
    for (const auto& e : events)
        hit |= e.value("event", "") == "projectile_hit" && e.value("target", "") == "limb" && e.value("kind", "") == "bullet";
    EXPECT_TRUE(hit);
}

TEST_F(ProjectileTest, GrenadeTouchingABulletExplodesAndSetsOffGrenadesInRange) {
    GameObject* grenade = ProjectileTemplate("Grenade", 0.08f);
    auto* g = grenade->GetComponent<Projectile>();
    g->isGrenade = true;
    // Ten seconds is far longer than the few frames of this test, so a grenade that goes off was
    // set off by something else.
    g->grenadeTimer = 10;
    g->grenadeRadius = 1;
    g->damage = 1.5f;
    Item* launcher = LooseItem(false, 10);
    // With a radius of 1, the second grenade at 0.6 is within reach of the first. The third at 2.4
    // is out of reach of the first and also of the second, being 2.4 - 0.6 = 1.8 away.
    Projectile* first = Launch(grenade, launcher, {0, 0}, {0, 0});
    Projectile* near = Launch(grenade, launcher, {0.6f, 0}, {0, 0});
    Projectile* far = Launch(grenade, launcher, {2.4f, 0}, {0, 0});
    Character* owner = nullptr;
    // The limb is in reach of both blasts: 0.7 from the first grenade and about 0.92 from the
    // second, the root of 0.6² + 0.7².
    Limb* limb = Target({0, 0.7f}, &owner);
    // Held in place, so that both blasts find it where it was.
    owner->isRagdoll = true;
    limb->rigidbody->SetBodyType(RigidbodyType2D::Static);
    // The bullet rests away from the grenades and the limb, so the only contact is the one
    // reported below.
    Projectile* bullet = Launch(ProjectileTemplate("Bullet"), LooseItem(false, 20), {-1, -1}, {0, 0});
    Frames(1);
    const ObjRef a(first->gameObject()), b(near->gameObject()), c(far->gameObject());

    first->OnCollisionEnter(Touch(first->collider.get(), bullet->collider.get()));
    EXPECT_TRUE(first->gameObject()->isDestroying()) << "at once";
    // The chain works through the timer: the first blast sets its neighbour's to zero and does not
    // explode it on the spot. That is why there is one explosion now and a second on the next
    // frame.
    EXPECT_FLOAT_EQ(near->grenadeTimer, 0);
    EXPECT_GT(far->grenadeTimer, 9);
    // Each blast takes 1.5, so the limb goes from 4 to 2.5 here and to 1 after the second.
    EXPECT_FLOAT_EQ(limb->health, 2.5f);
    EXPECT_EQ(CountEvents("explosion"), 1);

    Frames(1);
    EXPECT_FALSE(a);
    EXPECT_FALSE(b) << "the grenade in range went off on the next frame";
    EXPECT_TRUE(c) << "the one 1.8 beyond the second blast stays";
    EXPECT_EQ(CountEvents("explosion"), 2);
    EXPECT_FLOAT_EQ(limb->health, 1) << "each blast hits the limb once";
    // One more frame gives a chain reaction the chance to reach the far grenade, which must not
    // happen.
    Frames(1);
    EXPECT_TRUE(c);
}

// Both bullets are reported by hand, so the second arrives while the axe is already on its way
// back. The axe's item belongs to the fighter on the right, which lets the test check who is
// spared afterwards.
TEST_F(ProjectileTest, BulletKnocksAThrownProjectileBackOnlyOnce) {
    GameObject* axe = BladeTemplate("Axe");
    Fighter thrower = MakeFighter("Computer", {3, 0}, false);
    GameObject* holder = engine.CreateObject("Axe Item");
    holder->SetParent(thrower.front->mount.get(), false);
    auto* axeItem = holder->AddComponent<Item>();
    axeItem->isThrowable = true;
    axeItem->projectileVelocity = 8;
    axeItem->character = thrower.character;
    Item* gun = LooseItem(false, 20);
    GameObject* bullet = ProjectileTemplate("Bullet");
    bullet->GetComponent<Projectile>()->ricochetSounds = "Ricochet";
    Frames(1);

    Projectile* flying = Launch(axe, axeItem, {0, 0}, {-8, 0});
    // A spin is given so that its reversal can be seen along with that of the flight.
    flying->rigidbody->SetAngularVelocity(300);
    Projectile* first = Launch(bullet, gun, {-0.3f, 0}, {20, 0});
    Projectile* second = Launch(bullet, gun, {-0.3f, 0.1f}, {20, 0});
    first->OnCollisionEnter(Touch(first->collider.get(), flying->collider.get()));
    // hasReturned records that the axe has been turned once; the second bullet below must leave it
    // as it is.
    EXPECT_TRUE(flying->hasReturned);
    EXPECT_NEAR(flying->rigidbody->velocity().x, 8, 1e-4);
    EXPECT_NEAR(flying->rigidbody->angularVelocity(), -300, 1e-2);
    // The picture is mirrored along x to face the new way. A second turn would bring this back to
    // 1, so the same check is repeated after the second bullet.
    EXPECT_FLOAT_EQ(flying->transform().localScale.x, -1);
    for (auto& l : thrower.character->activeLimbs)
        EXPECT_TRUE(Physics2D::GetIgnoreCollision(flying->collider.get(), l->collider.get())) << "it now spares its thrower";

    // This bullet touches the tip and not the main collider, so the once-only rule is shown to
    // hold for the axe as a whole and not for one of its parts.
    second->OnCollisionEnter(Touch(second->collider.get(), Tip(flying)));
    EXPECT_NEAR(flying->rigidbody->velocity().x, 8, 1e-4) << "the second bullet does not turn it again";
    EXPECT_FLOAT_EQ(flying->transform().localScale.x, -1);
    EXPECT_EQ(CountSounds("Ricochet"), 1);
}

// Bullet and laser are turned back in the same way; the difference is that the laser is also
// marked for destruction.
TEST_F(ProjectileTest, ParryReversesTheShotAndThenSparesItsShooter) {
    struct Case {
        const char* name;
        bool laser;
    };
    for (Case c : {Case{"bullet", false}, Case{"laser", true}}) {
        SCOPED_TRACE(c.name);
        Fighter shooter = MakeFighter("Player", {-3, 0}, true);
        Fighter guard = MakeFighter("Computer", {3, 0}, false, true);
        GameObject* sword = engine.CreateTemplate("Sword");
        sword->tag = "Melee";
        sword->AddComponent<BoxCollider2D>()->SetSize({0.6f, 0.05f});
        sword->AddComponent<Item>()->isMelee = true;
        Item* blade = Give(guard.back, sword);
        GameObject* boltTmpl = ProjectileTemplate("Bolt");
        boltTmpl->GetComponent<Projectile>()->isLaser = c.laser;
        // The shot starts weightless so that the scale of 1 expected after the parry can only come
        // from the parry.
        boltTmpl->GetComponent<Rigidbody2D>()->SetGravityScale(0);
        // The gun is put into the hand piece by piece instead of through Give: the mount is its
        // parent, the character is its owner and the arm's item points to it. The shot learns its
        // shooter through this item.
        GameObject* gunObj = engine.CreateObject("Gun", shooter.back->mount.get());
        auto* gun = gunObj->AddComponent<Item>();
        gun->character = shooter.character;
        gun->projectileVelocity = 20;
        shooter.back->item = gun;
        Frames(1);

        Projectile* p = Launch(boltTmpl, gun, {2, 0.8f}, {20, 0});
        p->rigidbody->SetAngularVelocity(50);
        Collision touch = Touch(p->collider.get(), blade->GetComponent<Collider>());
        // This is a precondition for the rest. The blade has no body of its own, so the report
        // names the hand, and the projectile has to recognise the weapon by the collider.
        ASSERT_EQ(touch.gameObject->name, "B Hand") << "a held weapon reports the hand holding it";
        p->OnCollisionEnter(touch);

        EXPECT_NEAR(p->rigidbody->velocity().x, -20, 1e-3);
        EXPECT_NEAR(p->rigidbody->angularVelocity(), -50, 1e-2);
        // The shot is turned half round by flipping both axes, since its direction is reversed.
        EXPECT_FLOAT_EQ(p->transform().localScale.x, -1);
        EXPECT_FLOAT_EQ(p->transform().localScale.y, -1);
        EXPECT_FLOAT_EQ(p->rigidbody->gravityScale(), 1);
        // Destruction waits for the next frame, so the checks on the laser before and after this
        // line still read a live object.
        EXPECT_EQ(p->gameObject()->isDestroying(), c.laser);
        // The shot now flies towards the fighter that fired it, so each of his limbs must be
        // ignored by its collider.
        for (auto& l : shooter.character->activeLimbs)
            EXPECT_TRUE(Physics2D::GetIgnoreCollision(p->collider.get(), l->collider.get()));
        engine.Destroy(shooter.root);
        engine.Destroy(guard.root);
        engine.Destroy(p->gameObject());
        Frames(1);
    }
}

// A nail goes through three stages: inside the limb and dragging it, fixed to the wall, and let go
// again. The case with two nails guards the limb's mass: a nail that arrives while the mass is
// already raised to 1000 must not take that for the limb's own.
TEST_F(ProjectileTest, NailPinsALimbToTheWallAndGivesItsMassBack) {
    struct Case {
        const char* name;
        int nails;
    };
    for (Case c : {Case{"one nail", 1}, Case{"two nails in one limb", 2}}) {
        SCOPED_TRACE(c.name);
        GameObject* nail = engine.CreateTemplate("Nail");
        nail->tag = "Projectile";
        nail->layer = Layer("Projectile");
        nail->AddComponent<Rigidbody2D>()->SetCollisionDetectionMode(CollisionDetectionMode2D::Continuous);
        auto* trigger = nail->AddComponent<BoxCollider2D>();
        trigger->SetSize({0.15f, 0.03f});
        // As a trigger the nail passes into the limb and the wall instead of bouncing off them.
        trigger->SetIsTrigger(true);
        nail->AddComponent<Projectile>()->isNail = true;
        Item* gun = LooseItem(false, 10);
        Limb* limb = Target({0, 0});
        GameObject* wall = Wall({1.5f, 0}, {0.2f, 4});
        Frames(1);
        Rigidbody2D* body = limb->rigidbody.get();
        // Read before any nail flies, as this is the value that must come back at the end.
        const float mass = body->mass();
        std::vector<ObjRef> shots;
        // A second nail starts 0.1 further back and 0.02 higher, so it enters the same limb a
        // little after the first.
        for (int i = 0; i < c.nails; ++i)
            shots.emplace_back(Launch(nail, gun, {-0.8f - 0.1f * i, 0.02f * i}, {10, 0})->gameObject());

        // At 60 frames a second this is 0.2 seconds. A nail at speed 10 needs about 0.08 to cover
        // the 0.8 units to the limb's centre, so it is inside by now.
        Frames(12);
        auto* first = shots[0]->GetComponent<Projectile>();
        EXPECT_TRUE(first->isNailInsideOfLimb);
        EXPECT_LT(limb->health, 4);
        EXPECT_FLOAT_EQ(body->mass(), 1000) << "the nail drags the limb";
        int frames = 0;
        // Waits two seconds at most; the assertion after the loop tells a nail that reached the
        // wall from one that ran out of time.
        for (; frames < 120 && !first->isNailed; ++frames) Frames(1);
        ASSERT_TRUE(first->isNailed);
        EXPECT_EQ(first->gameObject()->parent(), wall);
        EXPECT_GT(limb->transform().position().x, 1.0f) << "pinned against the wall";
        // The hold of half a second is 30 frames, and the checks lie on either side of it: 25
        // frames after the pinning the nail still holds, and after 10 more, 35 in all, it has let
        // go.
        Frames(25);
        EXPECT_EQ(first->gameObject()->parent(), wall) << "held for half a second";
        EXPECT_FLOAT_EQ(body->mass(), 1000);
        Frames(10);
        EXPECT_EQ(first->gameObject()->parent(), nullptr);
        EXPECT_EQ(body->bodyType(), RigidbodyType2D::Dynamic);
        EXPECT_FLOAT_EQ(body->mass(), mass);
        Frames(130); // two seconds later the nails are gone
        for (const ObjRef& s : shots) EXPECT_FALSE(s);
        // Checked again once the nails are destroyed, in case their removal touches the mass a
        // second time.
        EXPECT_FLOAT_EQ(body->mass(), mass);
        engine.Destroy(limb->gameObject()->root());
        engine.Destroy(wall);
        Frames(1);
    }
}

// Two shots in flight and one knife stuck in a limb are present when the scene loads. The knife
// matters most, being a child of a limb and not an object of its own at the top level.
TEST_F(ProjectileTest, SceneLoadDestroysEveryProjectile) {
    GameObject* bullet = ProjectileTemplate("Bullet");
    GameObject* knife = BladeTemplate("Knife");
    Item* gun = LooseItem(false, 10);
    Limb* limb = Target({3, 0});
    Frames(1);
    Launch(bullet, gun, {0, 0}, {1, 0});
    Launch(bullet, gun, {0, 1}, {0, 1});
    Projectile* stuck = Launch(knife, LooseItem(true, 10), {2.8f, 0}, {10, 0});
    stuck->speed = 10;
    stuck->OnCollisionEnter(Touch(Tip(stuck), limb->collider.get()));
    ASSERT_EQ(stuck->gameObject()->parent(), limb->gameObject());
    Frames(1);
    // Confirms that all three exist first; without this, a count of zero at the end could be
    // reached by shots that had vanished earlier.
    ASSERT_EQ(Count<Projectile>(), 3);
    ManagerScene::OnLoaded.Raise();
    // The event only marks the projectiles for destruction, so a frame must pass before they can
    // be counted as gone.
    Frames(1);
    EXPECT_EQ(Count<Projectile>(), 0);
}

TEST_F(ProjectileTest, HomingShotWhoseLimbDiedFliesOn) {
    Fighter shooter = MakeFighter("Player", {-3, 0}, true);
    Fighter foe = MakeFighter("Computer", {3, 0}, false, true);
    Frames(1);
    Oppose(shooter, foe);
    GameObject* seeker = ProjectileTemplate("Seeker");
    auto* s = seeker->GetComponent<Projectile>();
    s->isAutoTarget = true;
    // The homing speed is autoforce times the step's length: 600 / 60 = 10 units a second, the
    // length of the expected velocity below.
    s->autoforce = 600;
    GameObject* gunObj = engine.CreateObject("Gun", shooter.back->mount.get());
    auto* gun = gunObj->AddComponent<Item>();
    gun->character = shooter.character;
    Projectile* p = Launch(seeker, gun, {0, 3}, {0, 0});
    Frames(1);
    Limb* picked = p->pickedLimb.get();
    ASSERT_TRUE(picked);
    const Vec2 toward = (picked->rigidbody->position() - p->rigidbody->position()).Normalized() * 10.0f;
    EXPECT_NEAR(p->rigidbody->velocity().x, toward.x, 0.5f);
    EXPECT_NEAR(p->rigidbody->velocity().y, toward.y, 0.5f);

    // With its limb gone the shot must keep whatever velocity it has. The new one, straight up at
    // 4, is unlike the homing velocity, so any further steering would show in x or y.
    picked->Deactivate();
    p->rigidbody->SetVelocity({0, 4});
    Frames(3);
    EXPECT_EQ(p->pickedLimb.get(), picked) << "it never picks another limb";
    EXPECT_NEAR(p->rigidbody->velocity().x, 0, 1e-4);
    EXPECT_NEAR(p->rigidbody->velocity().y, 4, 1e-4);
}

// Slow motion slows a homing shot once, through the shorter step: its speed stays autoforce
// times the step's real length, and it covers the time scale's share of the way.
TEST_F(ProjectileTest, HomingShotIsSlowedOnceBySlowMotion) {
    for (const float scale : {1.0f, 0.1f, 0.01f}) {
        SCOPED_TRACE(scale);
        Fighter shooter = MakeFighter("Player", {-3, 0}, true);
        Fighter foe = MakeFighter("Computer", {3, 0}, false, true);
        Frames(1);
        Oppose(shooter, foe);
        GameObject* seeker = ProjectileTemplate("Seeker");
        auto* s = seeker->GetComponent<Projectile>();
        s->isAutoTarget = true;
        s->autoforce = 600;
        GameObject* gunObj = engine.CreateObject("Gun", shooter.back->mount.get());
        auto* gun = gunObj->AddComponent<Item>();
        gun->character = shooter.character;
        Projectile* p = Launch(seeker, gun, {0, 3}, {0, 0});
        p->rigidbody->SetGravityScale(0);
        // The time scale is shared by the whole program, so it is put back to 1 at the end of each
        // case.
        Time::SetTimeScale(scale);
        Frames(2);
        ASSERT_TRUE(p->pickedLimb);
        EXPECT_NEAR(p->rigidbody->velocity().Length(), 10, 0.2f) << "600 x a 60th of a real second";
        const Vec2 from = p->rigidbody->position();
        Frames(6); // a tenth of a real second
        // In a tenth of a real second the shot covers 10 x 0.1 x scale: 1 unit at full speed, 0.1
        // at a scale of 0.1 and 0.01 at 0.01. If slow motion acted twice, a scale of 0.1 would
        // give 0.01. The tolerance is 5 percent of the way plus a little for rounding.
        EXPECT_NEAR((p->rigidbody->position() - from).Length(), 10 * 0.1f * scale, 0.05f * 10 * 0.1f * scale + 1e-4f);
        Time::SetTimeScale(1);
        // The loop runs over a copy, since destroying an object at once changes the engine's own
        // list of roots.
        for (GameObject* o : std::vector<GameObject*>(engine.roots())) engine.DestroyImmediate(o);
    }
}

TEST_F(ProjectileTest, ExplosiveShotScattersTheLimbsInsideItsArea) {
    GameObject* rocket = ProjectileTemplate("Rocket");
    rocket->GetComponent<Projectile>()->isExplosive = true;
    rocket->GetComponent<Projectile>()->damage = 1.5f;
    // The area is a child of the template, so each copy gets its own. It must be a trigger, as it
    // only notes which limbs are inside and must not bump into them.
    GameObject* area = engine.CreateObject("Blast Area", rocket);
    auto* circle = area->AddComponent<CircleCollider2D>();
    circle->SetRadius(1);
    circle->SetIsTrigger(true);
    Item* launcher = LooseItem(false, 10);
    Limb* inside = Target({0.6f, 0});
    Limb* outside = Target({2.5f, 0});
    Projectile* p = Launch(rocket, launcher, {0, 0}, {0, 0});
    // The physics needs these frames to report the limb at 0.6 as inside the area. The limb at 2.5
    // lies beyond the radius of 1, so the list holds one.
    Frames(2);
    ASSERT_EQ(p->limbsToExplode.size(), 1u);
    // The shot strikes the limb outside its area, which keeps the two kinds of harm apart: one
    // limb loses 1.5 to the blast and the other 1.5 to the direct hit.
    p->OnCollisionEnter(Touch(p->collider.get(), outside->collider.get()));
    EXPECT_FLOAT_EQ(inside->health, 2.5f);
    EXPECT_FLOAT_EQ(outside->health, 2.5f) << "the limb it struck is hit as a bullet would";
    EXPECT_TRUE(p->gameObject()->isDestroying());
    EXPECT_EQ(CountEvents("explosion"), 1);
}

// A blast reaches a hand through the hand and through the item it holds: the hand is hit once.
// A rocket's area keeps the hand while either collider is still inside it.
TEST_F(ProjectileTest, ABlastHitsALimbOnceThroughAllItsColliders) {
    enum class Blast { Grenade, Rocket, RocketItemLeft, RocketBothLeft };
    for (const Blast kind : {Blast::Grenade, Blast::Rocket, Blast::RocketItemLeft, Blast::RocketBothLeft}) {
        SCOPED_TRACE(static_cast<int>(kind));
        Limb* hand = Target({0.6f, 0});
        // The knife has no body, so its collider counts as part of the hand's body. This gives one
        // limb two colliders for a blast to find.
        GameObject* held = engine.CreateObject("Held Knife", hand->gameObject());
        held->transform.localPosition = {0.1f, 0, 0};
        Collider* knife = held->AddComponent<BoxCollider2D>();
        static_cast<BoxCollider2D*>(knife)->SetSize({0.5f, 0.08f});
        Collider* palm = hand->collider.get();
        const float before = hand->health;
        GameObject* tpl = ProjectileTemplate(kind == Blast::Grenade ? "Grenade" : "Rocket");
        auto* proto = tpl->GetComponent<Projectile>();
        proto->damage = 1.5f;
        if (kind == Blast::Grenade) {
            proto->isGrenade = true;
            proto->grenadeRadius = 1.5f; // over the hand and the knife
            // About three frames; the ten run below leave ample time for the blast.
            proto->grenadeTimer = 0.05f;
        } else {
            proto->isExplosive = true;
            GameObject* area = engine.CreateObject("Blast Area", tpl);
            auto* circle = area->AddComponent<CircleCollider2D>();
            circle->SetRadius(0.2f); // only the shot itself: the test says what is inside
            circle->SetIsTrigger(true);
        }
        // The grenade must reach the hand by itself, so it starts close by. The rocket is kept far
        // off, where the only colliders in its area are those reported by hand.
        const Vec2 at = kind == Blast::Grenade ? Vec2{0.2f, 0.3f} : Vec2{-2, 3};
        Projectile* p = Launch(tpl, LooseItem(false, 10), at, {0, 0});
        p->rigidbody->SetGravityScale(0);
        if (kind == Blast::Grenade) {
            Frames(10);
        } else {
            p->OnTriggerEnter(palm);
            p->OnTriggerEnter(knife);
            // Two enter and the knife leaves, so the palm still keeps the hand in the area. Only
            // when the palm leaves as well is the hand out of it.
            if (kind != Blast::Rocket) p->OnTriggerExit(knife);
            if (kind == Blast::RocketBothLeft) p->OnTriggerExit(palm);
            // The rocket strikes a wall and not a limb, so any health lost comes from the blast.
            p->OnCollisionEnter(Touch(p->collider.get(), Wall({-2, 6}, {1, 1})->GetComponent<Collider>()));
        }
        // Turns lost health into a number of hits. A blast that counted each collider would take 3
        // and give 3 / 1.5 = 2.
        const float hits = (before - hand->health) / 1.5f;
        EXPECT_NEAR(hits, kind == Blast::RocketBothLeft ? 0 : 1, 1e-4f);
        for (GameObject* o : std::vector<GameObject*>(engine.roots())) engine.DestroyImmediate(o);
    }
}

TEST_F(ProjectileTest, ShotBreaksALooseBreakableItem) {
    GameObject* guitarObj = engine.CreateObject("Guitar");
    // The guitar stays inactive while it is put together, so that its components come to life with
    // all parts and settings in place.
    guitarObj->SetActive(false);
    guitarObj->tag = "Item";
    guitarObj->AddComponent<BoxCollider2D>()->SetSize({0.5f, 0.2f});
    auto* d = guitarObj->AddComponent<Disassembler>();
    d->ignoreFirstCollision = true;
    GameObject* piece = engine.CreateObject("Neck", guitarObj);
    piece->AddComponent<Rigidbody2D>();
    piece->AddComponent<BoxCollider2D>()->SetSize({0.3f, 0.05f});
    piece->SetActive(false);
    auto* guitar = guitarObj->AddComponent<Item>();
    guitar->isMelee = true;
    guitarObj->SetActive(true);
    // A guitar lying about loose is breakable, and the assertion below makes sure this state was
    // reached before the shot.
    guitar->MakeInactive();
    ASSERT_TRUE(guitar->isDestroyable);
    Projectile* p = Launch(ProjectileTemplate("Bullet"), LooseItem(false, 20), {-1, 0}, {20, 0});
    Frames(1);
    p->OnCollisionEnter(Touch(p->collider.get(), guitarObj->GetComponent<Collider>()));
    Frames(1);
    EXPECT_EQ(Count<Item>(), 1) << "only the gun is left";
    EXPECT_EQ(piece->parent(), nullptr);
    EXPECT_TRUE(piece->activeSelf());
    // The setup gives the piece no Janitor, so the game code has to supply one, or broken pieces
    // would lie about for good.
    EXPECT_TRUE(piece->GetComponent<Janitor>()->enabled());
}

// The blast is placed right on the opponent's chest and does not move. The shooter stands to the
// left, so a push away from him shows as a positive x velocity.
TEST_F(ProjectileTest, AirBlastMakesFightersLimpAndPushesWithoutHarm) {
    Fighter shooter = MakeFighter("Player", {-3, 0}, true);
    Fighter foe = MakeFighter("Computer", {3, 0}, false, true);
    GameObject* air = ProjectileTemplate("Air", 0.5f);
    air->GetComponent<Projectile>()->isAir = true;
    air->GetComponent<Projectile>()->airForce = 300;
    air->GetComponent<Collider>()->SetIsTrigger(true);
    GameObject* gunObj = engine.CreateObject("Blower", shooter.back->mount.get());
    auto* gun = gunObj->AddComponent<Item>();
    gun->character = shooter.character;
    Frames(1);
    const ObjRef blast(Launch(air, gun, foe.chest->transform().position(), {0, 0})->gameObject());
    Frames(2);
    EXPECT_TRUE(foe.character->isRagdoll);
    EXPECT_GT(foe.chest->rigidbody->velocity().x, 1) << "pushed away from the shooter";
    for (Limb* l : foe.limbs) EXPECT_FLOAT_EQ(l->health, 4);
    // With the two frames above this makes 18, or 0.3 seconds, just past the blast's life of 15
    // frames.
    Frames(16);
    EXPECT_FALSE(blast) << "an air blast lasts a quarter second";
}

} // namespace
