// Hazards beside the fighters: breakables, flames, lightning hitters and eaters.
#include "WeaponsFixture.h"

#include <map>
#include <set>

#include "engine/render/LightningBolt.h"
#include "world/Disassembler.h"
#include "world/Eater.h"
#include "world/LightningHitter.h"
#include "world/ProjectileHitsSurfaceCollisionEffect.h"
#include "world/PutsOnFire.h"
#include "scenes/WeaponTemplates.h"

using namespace vm;
using namespace weapons_test;

namespace {

// Drives breakables, flames, lightning hitters, eaters and marked walls through real frames of the
// engine. Each test builds its objects in code, steps frames, then reads the outcome from
// component state, from recorded events and sounds, or from an ObjRef that turns false once its
// object is destroyed. Objects whose settings must be in place first are built inactive and
// switched on last. Damage is told apart by its exact amount, so a hazard under test needs a
// damage value nothing else in the scene deals.
class HazardTest : public WeaponsTest {
protected:
    // A crate with two pieces, flying at `speed` towards a wall.
    GameObject* Crate(Vec2 at, float speed, bool ignoreFirstCollision) {
        GameObject* o = engine.CreateObject("Crate");
        o->SetActive(false);
        o->transform.localPosition = {at.x, at.y, 0};
        auto* rb = o->AddComponent<Rigidbody2D>();
        rb->SetVelocity({speed, 0});
        o->AddComponent<BoxCollider2D>()->SetSize({0.4f, 0.4f});
        // The planks sit at y -0.1 and 0.1, inside the 0.4 box of the crate. They stay inactive
        // until the break, so only the crate's own collider meets the wall.
        for (int i = 0; i < 2; ++i) {
            GameObject* piece = engine.CreateObject("Plank", o);
            piece->transform.localPosition = {0, -0.1f + 0.2f * i, 0};
            piece->AddComponent<Rigidbody2D>();
            piece->AddComponent<BoxCollider2D>()->SetSize({0.4f, 0.1f});
            piece->AddComponent<SpriteRenderer>();
            piece->SetActive(false);
        }
        auto* d = o->AddComponent<Disassembler>();
        // The tests fly crates at 10 and at 3, one on each side of this value: the first must
        // break and the second must not.
        d->firmness = 4;
        d->ignoreFirstCollision = ignoreFirstCollision;
        d->destructionSounds = "Object Break";
        o->SetActive(true);
        return o;
    }
    GameObject* Flame(Vec2 at) {
        GameObject* o = engine.CreateObject("Flame");
        o->transform.localPosition = {at.x, at.y, 0};
        auto* c = o->AddComponent<CircleCollider2D>();
        c->SetRadius(0.2f);
        c->SetIsTrigger(true);
        o->AddComponent<SpriteRenderer>();
        o->AddComponent<PutsOnFire>();
        return o;
    }
    // Damage events per frame, for the limbs of the player's fighter or of the computer's.
    std::map<int, int> HitsPerFrame(bool isPlayer, float damage) const {
        std::map<int, int> out;
        // A missing "isPlayer" falls back to the opposite of what is asked for, so an event
        // without that field is never counted for either side.
        for (const auto& e : events)
            if (e.value("event", "") == "limb_damaged" && e.value("isPlayer", !isPlayer) == isPlayer &&
                std::abs(e.value("damage", 0.0f) - damage) < 1e-5f)
                ++out[e.value("frame", 0)];
        // Frames without a match have no entry, so size() is the number of frames with hits. The
        // counts cover every event recorded so far, not just those since the last call.
        return out;
    }
};

TEST_F(HazardTest, BreakableWithIgnoreFirstCollisionBreaksOnlyWhenTold) {
    struct Case {
        const char* name;
        bool ignoreFirst;
        bool brokenByContact;
    };
    for (Case c : {Case{"breaks on a hard contact", false, true}, Case{"ignores contacts", true, false}}) {
        SCOPED_TRACE(c.name);
        Wall({1.5f, 0}, {0.2f, 3});
        GameObject* crate = Crate({0, 0}, 10, c.ignoreFirst);
        // The crate may be gone after the frames below, so from here on it is reached through the
        // reference and not the raw pointer.
        const ObjRef ref(crate);
        // Taken before the break, because the planks leave the crate's child list when it breaks.
        std::vector<GameObject*> pieces(crate->children().begin(), crate->children().end());
        Frames(20);
        EXPECT_EQ(!ref, c.brokenByContact);
        if (ref) {
            EXPECT_TRUE(ref->SendMessage("Break"));
            Frames(1);
            EXPECT_FALSE(ref) << "the named message breaks it";
        }
        // Whichever way the crate broke, the planks must outlive it: without a parent, active, and
        // with an enabled Janitor, which Crate() does not add.
        for (GameObject* p : pieces) {
            EXPECT_EQ(p->parent(), nullptr);
            EXPECT_TRUE(p->activeSelf());
            EXPECT_TRUE(p->GetComponent<Janitor>()->enabled());
        }
        // One sound for the whole crate, not one per plank. The list is cleared afterwards so that
        // the next case counts from zero.
        EXPECT_EQ(CountSounds("Object Break"), 1);
        sounds.clear();
        // The loop runs over a copy of the roots, so changes to the engine's list cannot disturb
        // it. The frame after it lets the destruction finish, or the old wall and planks would
        // stand in the next case's way.
        for (GameObject* r : std::vector<GameObject*>(engine.roots())) engine.Destroy(r);
        Frames(1);
    }
}

TEST_F(HazardTest, SlowContactLeavesABreakableWhole) {
    // The wall's near face is at 1.4 and the crate's front at 0.2, a gap of 1.2 units. That takes
    // 0.4 s at speed 3 against 0.12 s at speed 10, so this run needs more frames to include the
    // contact.
    Wall({1.5f, 0}, {0.2f, 3});
    const ObjRef crate(Crate({0, 0}, 3, false));
    Frames(40);
    EXPECT_TRUE(crate);
}

TEST_F(HazardTest, OnlyTheFirstOfTwoFlamesSetsALimbOnFire) {
    Limb* limb = Target({0, 0});
    GameObject* first = Flame({0, 0});
    GameObject* second = Flame({0.05f, 0});
    Frames(2);
    EXPECT_TRUE(limb->isOnFire);
    std::vector<PutsOnFire*> onLimb;
    limb->gameObject()->GetComponentsInChildren(onLimb, true);
    ASSERT_EQ(onLimb.size(), 1u) << "one flame burns on the limb";
    EXPECT_TRUE(onLimb[0]->done);
    EXPECT_FALSE(onLimb[0]->GetComponent<Collider>()->enabled()) << "the burning copy does not spread";
    auto* a = first->GetComponent<PutsOnFire>();
    auto* b = second->GetComponent<PutsOnFire>();
    // Both flames overlap the limb from the start and either may be handled first, so the test
    // accepts whichever was used and checks that one for being switched off.
    EXPECT_NE(a->done, b->done) << "exactly one of them was used";
    PutsOnFire* used = a->done ? a : b;
    EXPECT_FALSE(used->enabled());
    EXPECT_FALSE(used->col->enabled());
}

// The flame is spent as usual, but the limb is not marked as burning and gets no copy of the
// flame.
TEST_F(HazardTest, FlameOnTheCustomizationFighterIsUsedWithoutBurning) {
    Limb* limb = Target({0, 0}, nullptr, true);
    GameObject* flame = Flame({0, 0});
    Frames(2);
    EXPECT_FALSE(limb->isOnFire);
    EXPECT_TRUE(flame->GetComponent<PutsOnFire>()->done);
    EXPECT_EQ(limb->gameObject()->GetComponentInChildren<PutsOnFire>(true), nullptr);
}

TEST_F(HazardTest, FireballFlameGoesOnTouchingAnythingButALimb) {
    GameObject* flame = Flame({0, 0});
    flame->AddComponent<Rigidbody2D>();
    flame->GetComponent<PutsOnFire>()->isFireball = true;
    // The wall spans x 0 to 0.2 and so overlaps the flame at once; the flame need not move to
    // touch it.
    Wall({0.1f, 0}, {0.2f, 2});
    const ObjRef ref(flame);
    Frames(2);
    EXPECT_FALSE(ref);
}

class LightningTest : public HazardTest {
protected:
    LightningHitter* Hitter(Vec2 at, float radius) {
        GameObject* bolt = engine.CreateTemplate("Bolt");
        bolt->AddComponent<LightningBolt>();
        GameObject* o = engine.CreateObject("Hitter");
        o->SetActive(false);
        o->transform.localPosition = {at.x, at.y, 0};
        // Without gravity the hitter stays in place, and so does the set of limbs within its
        // radius.
        o->AddComponent<Rigidbody2D>()->SetGravityScale(0);
        auto* c = o->AddComponent<CircleCollider2D>();
        c->SetRadius(radius);
        c->SetIsTrigger(true);
        auto* h = o->AddComponent<LightningHitter>();
        h->boltTemplate = ObjRef(bolt);
        // Small against a limb's health of 4, so repeated zaps do not use the limbs up, and
        // distinct enough for HitsPerFrame to pick out.
        h->damage = 0.01f;
        o->SetActive(true);
        return h;
    }
};

// The draw of how many targets to strike stops short of the last one, so with a single target it
// comes to none. The target still gets its bolt, which stays hidden.
TEST_F(LightningTest, OneTargetIsNeverStruck) {
    Character* owner = nullptr;
    Limb* limb = Target({0, 0}, &owner);
    LightningHitter* h = Hitter({0.5f, 0}, 1);
    Frames(180);
    ASSERT_EQ(h->targets.size(), 1u);
    EXPECT_EQ(h->bolts.size(), 1u);
    EXPECT_FLOAT_EQ(limb->health, 4);
    EXPECT_FALSE(h->bolts[0]->isShown());
}

TEST_F(LightningTest, SeveralTargetsAreStruckInVaryingNumbers) {
    Fighter foe = MakeFighter("Computer", {0, -0.5f}, false);
    // The limbs stay where they are, so that every zap finds all of them.
    foe.character->isRagdoll = true;
    for (Limb* l : foe.limbs) l->rigidbody->SetBodyType(RigidbodyType2D::Static);
    LightningHitter* h = Hitter({0, 0}, 3);
    Frames(120);
    ASSERT_EQ(h->targets.size(), foe.limbs.size());
    const auto hits = HitsPerFrame(false, 0.01f);
    std::set<int> counts;
    for (const auto& [frame, n] : hits) {
        // Keeps the distinct numbers only: zaps striking 2, 5 and 2 limbs give {2, 5}, which is
        // enough to show that the number varies.
        counts.insert(n);
        EXPECT_LT(n, static_cast<int>(foe.limbs.size())) << "the draw never reaches the last target";
    }
    EXPECT_GE(hits.size(), 3u);
    EXPECT_GE(counts.size(), 2u) << "the number struck per zap varies";
    // The shooter's own limbs are never targets.
    h->character = foe.character;
    h->targets.clear();
    // The bolts are reached through the list, so they are destroyed before it is cleared.
    for (auto& b : h->bolts) engine.Destroy(b->gameObject());
    h->bolts.clear();
    // Called directly, since the limbs are already inside the area and would not enter it anew.
    h->OnTriggerEnter(foe.chest->collider.get());
    EXPECT_TRUE(h->targets.empty());
}

TEST_F(LightningTest, LimbLeavingTheAreaTakesItsBoltAlong) {
    Character* owner = nullptr;
    Limb* a = Target({0, 0}, &owner);
    Limb* b = Target({0.5f, 0});
    LightningHitter* h = Hitter({0.25f, 0}, 1);
    Frames(2);
    ASSERT_EQ(h->targets.size(), 2u);
    // Targets and bolts are paired by index. The test counts on limb a, made first, holding index
    // 0 in both.
    const ObjRef firstBolt(h->bolts[0]->gameObject());
    h->OnTriggerExit(a->collider.get());
    // A destroyed object goes at the end of the frame, so the reference is checked only after one
    // has run.
    Frames(1);
    ASSERT_EQ(h->targets.size(), 1u);
    EXPECT_EQ(h->targets[0].get(), b);
    EXPECT_EQ(h->bolts.size(), 1u);
    EXPECT_FALSE(firstBolt);
}

TEST_F(HazardTest, EaterBitesUntilTheOpponentIsDefeatedThenFliesAway) {
    Fighter player = MakeFighter("Player", {-3, 0}, true);
    Fighter foe = MakeFighter("Computer", {2, 0}, false, true);
    Frames(1);
    Oppose(player, foe);
    GameObject* o = engine.CreateObject("Eater");
    o->SetActive(false);
    o->transform.localPosition = {0, 1, 0};
    auto* eater = o->AddComponent<Eater>();
    eater->opponent = foe.character;
    eater->speed = 8;
    eater->waitingTime = 0.3f;
    eater->waitDistance = 0.5f;
    eater->jiggle = {0.5f, 0.5f};
    // Far longer than the 300 frames run here, so the eater cannot expire and pass for one that
    // stopped biting.
    eater->lifetime = 30;
    o->SetActive(true);
    // Keep the fighter still so that bites are the only thing that happens to it.
    foe.character->isRagdoll = true;
    for (Limb* l : foe.limbs) l->rigidbody->SetBodyType(RigidbodyType2D::Static);

    Frames(240);
    int bites = 0;
    for (const auto& [frame, n] : HitsPerFrame(false, Eater::kBite)) bites += n;
    EXPECT_GE(bites, 3) << "it keeps coming back for more";

    // A defeat leaves every part dead weight.
    for (Limb* l : foe.limbs) l->Deactivate();
    foe.character->Defeat();
    const float y0 = o->transform.position().y;
    Frames(60);
    int later = 0;
    for (const auto& [frame, n] : HitsPerFrame(false, Eater::kBite)) later += n;
    // The events from before the defeat are still in the list, so an equal total means that no
    // bite was added.
    EXPECT_EQ(later, bites) << "no bite after the defeat";
    EXPECT_GT(o->transform.position().y, y0 + 6) << "up and away";
}

TEST_F(HazardTest, EaterLivesItsLifetime) {
    Fighter foe = MakeFighter("Computer", {2, 0}, false);
    GameObject* o = engine.CreateObject("Eater");
    auto* eater = o->AddComponent<Eater>();
    eater->opponent = foe.character;
    eater->lifetime = 0.5f;
    const ObjRef ref(o);
    // At about 60 frames a second, 25 frames are 0.42 s and 35 are 0.58 s, which brackets the
    // lifetime of 0.5 s.
    Frames(25);
    EXPECT_TRUE(ref);
    Frames(10);
    EXPECT_FALSE(ref);
}

TEST_F(HazardTest, SurfaceMarksWhereShotsStrikeAndKeepsABoundedNumber) {
    GameObject* wall = Wall({2, 0}, {0.3f, 4});
    AddProjectileSurfaceEffect(wall);
    auto* fx = wall->GetComponent<ProjectileHitsSurfaceCollisionEffect>();
    ASSERT_TRUE(fx);
    fx->maxMarks = 3;
    GameObject* bullet = ProjectileTemplate("Bullet");
    GameObject* gunObj = engine.CreateObject("Gun");
    auto* gun = gunObj->AddComponent<Item>();
    gun->projectileVelocity = 20;
    for (int i = 0; i < 5; ++i) {
        // The bullets start at y -1, -0.5, 0, 0.5 and 1, all within the wall's span of -2 to 2, so
        // each strikes at a spot of its own.
        GameObject* o = engine.Instantiate(bullet, Vec2{0, -1.0f + 0.5f * i}, 0);
        o->GetComponent<Projectile>()->SetItem(gun);
        o->GetComponent<Rigidbody2D>()->SetVelocity({20, 0});
    }
    Frames(10);
    EXPECT_EQ(Count<Projectile>(), 0) << "every bullet ended on the wall";
    EXPECT_EQ(CountSounds("Penetration"), 5);
    int marks = 0;
    // A mark being destroyed can still be among the roots until the frame ends, so it must be left
    // out of the count.
    for (GameObject* r : engine.roots()) marks += r->name == "Bullet Hole" && !r->isDestroying();
    EXPECT_EQ(marks, 3) << "the oldest marks made room";
}

} // namespace
