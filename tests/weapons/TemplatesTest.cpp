// The 51 weapon templates built from the weapons table, checked against the catalogue and fired.
#include "SourceDir.h"
#include "WeaponsFixture.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "scenes/WeaponTemplates.h"
#include "progression/CatalogueTables.h"
#include "world/Disassembler.h"
#include "world/Eater.h"
#include "world/LightningHitter.h"
#include "world/PutsOnFire.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/TrailRenderer.h"
#include "tests/support/Scratch.h"

using namespace vm;
using namespace weapons_test;

namespace {

// Builds the weapon templates anew for each test and keeps each warning and error logged along the
// way. Tests read the templates by catalogue position, which starts at 1, while the vector starts
// at 0.
class TemplatesTest : public WeaponsTest {
protected:
    // The sink goes in before the build, so complaints made during the build itself are caught. It
    // stays in place for the rest of the test, so a later build adds to the same list.
    TemplatesTest() {
        Log::SetSink([this](LogLevel level, const std::string& line) {
            if (level == LogLevel::Warn || level == LogLevel::Error) problems.push_back(line);
        });
        templates = BuildWeaponTemplates();
    }
    // The sink holds a pointer to this object, so it is taken out before the members it writes to
    // are destroyed.
    ~TemplatesTest() override { Log::SetSink({}); }

    // Takes a position from 1 to 51: position 28 reads index 27. Position 0 would wrap round to a
    // huge index. An empty entry or a template without an Item gives null, so callers assert on
    // the result first.
    Item* ItemAt(int position) const {
        const GameObject* t = templates[static_cast<size_t>(position - 1)].get();
        return t ? t->GetComponent<Item>() : nullptr;
    }
    // Looks at direct children only and returns the first with that name, or null, which lets the
    // tests use it as a yes or no answer.
    static const GameObject* Child(const GameObject* o, const char* name) {
        for (const GameObject* c : o->children())
            if (c->name == name) return c;
        return nullptr;
    }
    // What one weapon's projectile is, as the rules see it.
    static std::set<std::string> ProjectileKinds(const Item* item) {
        // The flags do not exclude one another, so one shot can give several kinds. A shot without
        // a Projectile, or no shot at all, gives an empty set. "bullet" is what remains when no
        // flag is set; a throwable cannot end up there, because it has already added one of the
        // two throw kinds.
        std::set<std::string> kinds;
        const GameObject* shot = item->projectileTemplate.get();
        const Projectile* p = shot ? shot->GetComponent<Projectile>() : nullptr;
        if (!p) return kinds;
        if (p->isLaser) kinds.insert("laser");
        if (p->isFreezer) kinds.insert("freezer");
        if (p->isExplosive) kinds.insert("explosive");
        if (p->isGrenade) kinds.insert("grenade");
        if (p->isNail) kinds.insert("nail");
        if (p->isFire) kinds.insert("fire");
        if (p->isAir) kinds.insert("air");
        if (p->isAutoTarget) kinds.insert("homing");
        if (item->isThrowable) kinds.insert(p->isStuckable ? "stuckable throw" : "plain throw");
        if (kinds.empty()) kinds.insert("bullet");
        return kinds;
    }

    // Entry k belongs to catalogue position k + 1.
    std::vector<ObjRef> templates;
    // Lines in the order they were logged. A test that checks a build of its own clears this
    // first.
    std::vector<std::string> problems;
};

TEST_F(TemplatesTest, EveryCataloguePositionGetsItsTemplateWithoutComplaint) {
    // Fatal on purpose: the loop below indexes up to entry 50.
    ASSERT_EQ(templates.size(), 51u);
    const auto rows = CatalogueTables::Items();
    // The two tables are indexed differently: position 28 is row 28 of the catalogue but entry 27
    // of the templates, and row 0 is left out.
    for (int pos = 1; pos <= 51; ++pos) {
        SCOPED_TRACE(rows[static_cast<size_t>(pos)].names.unlockName);
        const GameObject* t = templates[static_cast<size_t>(pos - 1)].get();
        ASSERT_TRUE(t);
        EXPECT_TRUE(t->isTemplate());
        EXPECT_EQ(t->name, rows[static_cast<size_t>(pos)].names.unlockName);
        const Item* item = t->GetComponent<Item>();
        ASSERT_TRUE(item);
        EXPECT_EQ(item->cataloguePosition, pos);
        EXPECT_EQ(item->isMelee, rows[static_cast<size_t>(pos)].isMelee);
        EXPECT_EQ(item->isTwoHanded, rows[static_cast<size_t>(pos)].isTwoHanded);
        // Checked both ways: a melee weapon must carry the tag, and any other item must not.
        EXPECT_EQ(t->CompareTag("Melee"), item->isMelee) << "melee weapons clash by their tag";
    }
    // One failure per line, so a single run shows every complaint of the build and not just the
    // first.
    for (const auto& p : problems) ADD_FAILURE() << p;
}

// Each requirement hangs on the item's own flags, so a changed row in the table is held to the
// rules of its new kind.
TEST_F(TemplatesTest, PartsTheRulesNeedAreThere) {
    for (int pos = 1; pos <= 51; ++pos) {
        const Item* item = ItemAt(pos);
        ASSERT_TRUE(item);
        const GameObject* t = item->gameObject();
        SCOPED_TRACE(t->name);
        if (item->isWeapon && !item->isThrowable) { EXPECT_TRUE(Child(t, "Muzzle")) << "a firearm shoots from its muzzle"; }
        if (item->isTwoHanded) { EXPECT_TRUE(Child(t, "Grip")) << "the second hand holds the grip"; }
        // Containers can come as a single template or as a list; either one calls for the ejector.
        if (item->containerTemplate || !item->containerTemplates.empty()) { EXPECT_TRUE(Child(t, "Ejector")); }
        if (!item->isMelee) {
            EXPECT_GE(item->projectilesPerShot, 1);
            ASSERT_TRUE(item->projectileTemplate);
            const GameObject* shot = item->projectileTemplate.get();
            // Compared as equal, not just implied: lightning on an item without the flag fails as
            // surely as a flagged item without lightning. The next check does the same for the
            // eater.
            EXPECT_EQ(static_cast<bool>(shot->GetComponent<LightningHitter>()), item->tesler);
            EXPECT_EQ(static_cast<bool>(shot->GetComponent<Eater>()), item->eater);
            // Lightning and eater shots are exempt from the checks below, which concern the
            // Projectile component and its colliders.
            if (!item->tesler && !item->eater) {
                const Projectile* p = shot->GetComponent<Projectile>();
                ASSERT_TRUE(p);
                EXPECT_TRUE(shot->CompareTag("Projectile"));
                std::vector<Collider*> cols;
                shot->GetComponentsInChildren(cols, true);
                EXPECT_FALSE(cols.empty());
                // One sharp collider anywhere on the shot is enough, so a blade may have a blunt
                // handle. The trigger area below is searched for in the same way.
                bool sharp = false;
                for (Collider* c : cols) sharp |= c->gameObject()->CompareTag("Damager");
                if (p->isStuckable) { EXPECT_TRUE(sharp) << "a stuckable projectile sticks by its sharp part"; }
                if (p->isExplosive) {
                    bool area = false;
                    for (Collider* c : cols) area |= c->isTrigger();
                    EXPECT_TRUE(area) << "an explosive shot finds its limbs through its trigger area";
                }
                if (p->isFire) {
                    // Fatal because front() on an empty list is undefined. The flame has to be the
                    // first child; one further down the list would fail the next check.
                    ASSERT_FALSE(shot->children().empty());
                    EXPECT_TRUE(shot->children().front()->GetComponent<PutsOnFire>()) << "the flame left on a limb";
                }
                if (p->isExplosive || p->isGrenade) { EXPECT_TRUE(p->explosion); }
            }
        } else {
            EXPECT_EQ(item->projectilesPerShot, 0);
        }
    }
}

// Collects the kinds found across the whole table and asks that each expected one turns up at
// least once. Without this, a table that lost its last grenade would still pass the other tests,
// as their checks for grenades would simply not run.
TEST_F(TemplatesTest, TheTableCoversEveryKindOfItemAndProjectile) {
    std::set<std::string> items, projectiles;
    for (int pos = 1; pos <= 51; ++pos) {
        const Item* item = ItemAt(pos);
        ASSERT_TRUE(item);
        if (item->isMelee) items.insert("melee");
        if (item->tesler) items.insert("lightning");
        if (item->eater) items.insert("eater");
        if (item->isFireball) items.insert("fireball");
        if (item->isThrowable) items.insert(item->isOneThrowThrowable ? "one-throw" : "reusable throw");
        // Throwables, lightning and eaters are kept out, so the multi-projectile and two-handed
        // kinds can only be supplied by real firearms.
        if (item->isWeapon && !item->isThrowable && !item->tesler && !item->eater) {
            items.insert("firearm");
            if (item->projectilesPerShot > 1) items.insert("multi-projectile firearm");
            if (item->isTwoHanded) items.insert("two-handed firearm");
        }
        if (Disassembler* d = item->gameObject()->GetComponent<Disassembler>(); d) items.insert("breakable");
        for (const auto& k : ProjectileKinds(item)) projectiles.insert(k);
        // Melee items may have no shot, hence the null test. This "breakable" is about the shot
        // and is counted apart from the breakable item above.
        if (const GameObject* shot = item->projectileTemplate.get(); shot && shot->GetComponent<Disassembler>())
            projectiles.insert("breakable");
    }
    for (const char* k : {"firearm", "multi-projectile firearm", "two-handed firearm", "reusable throw", "one-throw",
                          "melee", "lightning", "eater", "fireball", "breakable"})
        EXPECT_TRUE(items.count(k)) << k;
    for (const char* k : {"bullet", "laser", "freezer", "explosive", "grenade", "stuckable throw", "plain throw", "nail",
                          "fire", "air", "homing", "breakable"})
        EXPECT_TRUE(projectiles.count(k)) << k;
}

TEST_F(TemplatesTest, NoSingleHitEndsARoundAtDefaultHealth) {
    // Written out here, so a change of the default health elsewhere does not move this limit.
    const float health = 4;
    for (int pos = 1; pos <= 51; ++pos) {
        const Item* item = ItemAt(pos);
        ASSERT_TRUE(item);
        SCOPED_TRACE(item->gameObject()->name);
        if (item->isMelee) {
            EXPECT_LT(item->meleeDamage, health);
            EXPECT_GT(item->meleeDamage, 0);
            continue;
        }
        const GameObject* shot = item->projectileTemplate.get();
        if (const Projectile* p = shot->GetComponent<Projectile>()) {
            // The damage value is taken as the total of one shot and shared among its projectiles:
            // 3 damage over 6 pellets is 0.5 each. The max keeps a count of zero from dividing by
            // zero.
            const float perShot = p->damage / static_cast<float>(std::max(1, item->projectilesPerShot));
            // A direct hit, a second push of a sticking shot or a blast on top of the hit.
            const float worst = perShot * ((p->isExplosive || (p->isStuckable && !item->isThrowable)) ? 2 : 1);
            // The limit itself fails too: a single explosive projectile with 2 damage counts
            // twice, giving 4, which is not below 4.
            EXPECT_LT(worst, health);
            // All pellets of one shot in one limb.
            EXPECT_LT(p->damage, health);
            // Air shots may do no damage, since EveryWeaponTellsOnTheOpponent accepts a push from
            // them instead.
            if (!p->isAir) { EXPECT_GT(p->damage, 0) << "every weapon is worth using"; }
        } else if (const LightningHitter* h = shot->GetComponent<LightningHitter>()) {
            // Lightning has no Projectile, so its damage is read from the hitter. An eater shot
            // without either component passes through with no damage check.
            EXPECT_GT(h->damage, 0);
            EXPECT_LT(h->damage, health);
        }
    }
}

TEST_F(TemplatesTest, EveryPictureIsInTheContent) {
    // Bare file names without folder or extension, which is how sprites and particle pictures
    // refer to them.
    std::set<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(std::filesystem::path(VELMORA_SOURCE_DIR) / "content"))
        if (e.path().extension() == ".svg") files.insert(e.path().stem().string());
    // A std::function because the lambda calls itself. It keeps no list of what it has seen: a
    // shot shared by several weapons is checked again for each, and templates that led back to one
    // another would recurse without end.
    std::function<void(const GameObject*)> visit = [&](const GameObject* o) {
        // An empty sprite name is allowed and skipped, while a particle system below must name an
        // existing picture.
        if (auto* sr = o->GetComponent<SpriteRenderer>(); sr && !sr->sprite.empty()) {
            EXPECT_TRUE(files.count(sr->sprite)) << o->name << " draws '" << sr->sprite << "'";
        }
        if (auto* ps = o->GetComponent<ParticleSystem>()) { EXPECT_TRUE(files.count(ps->picture)) << ps->picture; }
        for (const GameObject* c : o->children()) visit(c);
        // Shots, containers and explosions are templates of their own, not children of the item,
        // so the walk over children would miss them.
        if (auto* item = o->GetComponent<Item>()) {
            if (item->projectileTemplate) visit(item->projectileTemplate.get());
            if (item->containerTemplate) visit(item->containerTemplate.get());
            for (const auto& c : item->containerTemplates) visit(c.get());
        }
        if (auto* p = o->GetComponent<Projectile>(); p && p->explosion) visit(p->explosion.get());
    };
    for (const ObjRef& t : templates) visit(t.get());
}

TEST_F(TemplatesTest, TheCatalogueTakesTheTemplates) {
    GameObject* o = engine.CreateObject("Content");
    // Switched off before the component is added and left so; the test reads nothing but the list
    // that the build fills.
    o->SetActive(false);
    auto* content = o->AddComponent<ManagerContent>();
    BuildWeaponTemplates(*content);
    ASSERT_EQ(content->itemsTemplates.size(), 51u);
    for (size_t k = 0; k < 51; ++k) EXPECT_TRUE(content->itemsTemplates[k]) << k;
}

TEST_F(TemplatesTest, ABrokenTableBuildsNothingAndSaysSo) {
    // Drops what the constructor's build logged, so the last check can only be met by the call
    // below.
    problems.clear();
    const auto none = BuildWeaponTemplates("content/no-such-weapons-table.json");
    // A failed build still returns one entry per position, all empty, so indexing by position
    // stays valid.
    ASSERT_EQ(none.size(), 51u);
    for (const ObjRef& r : none) EXPECT_FALSE(r);
    EXPECT_FALSE(problems.empty());
}

// The real table with two colours spoilt: each is one line naming the file and the entry, however
// many weapons share it and however often the templates are built, and the default stays.
TEST_F(TemplatesTest, ABadColourIsOneLineNamingTheFileAndTheEntry) {
    std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/content/weapons.json");
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Replaces the first match only, and the text must match the file to the space. A failed
    // assertion in here leaves the lambda, not the test.
    auto spoil = [&](const std::string& good, const std::string& bad) {
        const size_t at = text.find(good);
        ASSERT_NE(at, std::string::npos) << good;
        text.replace(at, good.size(), bad);
    };
    spoil(R"("muzzleFlashColor": "#ff8080")", R"("muzzleFlashColor": "#-00001")"); // once read as white
    spoil(R"("color": "#fff2c0")", R"("color": "#GGGGGG")");                       // the bullet's trail
    test::TempDir dir;
    dir.Write("weapons.json", text);
    const std::string file = (dir / "weapons.json").string();

    problems.clear();
    const auto built = BuildWeaponTemplates(file);
    // The result is dropped: this second build is there to show that the count below stays at two.
    BuildWeaponTemplates(file);
    ASSERT_EQ(problems.size(), 2u) << [&] {
        std::string all;
        for (const auto& p : problems) all += p + "\n";
        return all;
    }();
    // The order matters: the projectile's colour is reported before the item's.
    EXPECT_NE(problems[0].find(file), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find("projectile 'bullet' value 'trail color' is \"#GGGGGG\""), std::string::npos)
        << problems[0];
    EXPECT_NE(problems[1].find(file), std::string::npos) << problems[1];
    EXPECT_NE(problems[1].find("item 28 (Binkgun) value 'muzzleFlashColor' is \"#-00001\""), std::string::npos)
        << problems[1];

    // Entry 27 is position 28, the item named in the second message.
    const Item* binkgun = built[27].get()->GetComponent<Item>();
    ASSERT_TRUE(binkgun && binkgun->muzzleFlash);
    EXPECT_EQ(binkgun->muzzleFlash->color, Color::White()) << "the picture's own colour";
    for (int pos : {1, 4, 9, 13, 41}) { // the weapons that fire bullets
        SCOPED_TRACE(pos);
        const Item* item = built[static_cast<size_t>(pos - 1)].get()->GetComponent<Item>();
        const GameObject* shot = item ? item->projectileTemplate.get() : nullptr;
        ASSERT_TRUE(shot);
        const auto* trail = shot->GetComponent<TrailRenderer>();
        ASSERT_TRUE(trail);
        EXPECT_EQ(trail->startColor, (Color{1, 1, 1, 0.6f})) << "the built-in trail colour";
    }
}

// Every weapon in a fighter's hand, used on an opponent across the arena.
TEST_F(TemplatesTest, EveryWeaponTellsOnTheOpponent) {
    // The fixture starts without gravity; here shots and throws need their arc.
    Physics2D::SetGravity({0, -9.81f});
    Wall({0, -0.45f}, {40, 0.5f}); // the floor at the fighters' feet
    // The count runs on, so it is compared with its value at the start and not with zero.
    const int errors = Log::ErrorCount();
    for (int pos = 1; pos <= 51; ++pos) {
        const Item* model = ItemAt(pos);
        ASSERT_TRUE(model);
        SCOPED_TRACE(model->gameObject()->name);
        // The two stand 3 units apart and face each other. The shooter's aim target is 2 units
        // ahead at height 0.8, so at (-0.5, 0.8), on the way to the opponent.
        Fighter shooter = MakeFighter("Player", {-2.5f, 0}, true);
        Fighter foe = MakeFighter("Computer", {0.5f, 0}, false, true);
        // Projectiles fall as in a fight; the unjointed test fighters float where they stand, and
        // the target stays put (an air blast is judged by what it does to a free body).
        const bool air = ProjectileKinds(model).count("air") > 0;
        for (Fighter* f : {&shooter, &foe})
            for (Limb* l : f->limbs) l->rigidbody->SetGravityScale(0);
        // The opponent is made a ragdoll up front, which makes "moved" below true from the start.
        // That is why these weapons must also pass the separate check for damage.
        if (!air) {
            foe.character->isRagdoll = true;
            for (Limb* l : foe.limbs) l->rigidbody->SetBodyType(RigidbodyType2D::Static);
        }
        Frames(1);
        Oppose(shooter, foe);
        Item* item = Give(shooter.back, model->gameObject());
        ASSERT_TRUE(item);
        Frames(1);
        // Summed over all limbs, so a hit on any part of the body counts.
        float before = 0;
        for (Limb* l : foe.limbs) before += l->health;
        const Vec2 chest = foe.chest->transform().position();
        if (item->isMelee) {
            // Swung into the chest.
            Collision c;
            // The contact is put together by hand and given straight to the item: collider is the
            // side that was hit, otherCollider the weapon's own.
            c.collider = foe.chest->collider.get();
            c.gameObject = foe.chest->gameObject();
            c.otherCollider = item->GetComponent<Collider>();
            item->OnCollisionEnter(c);
        } else {
            // A spinning blade sticks only when it arrives edge first: it gets a fair number of tries.
            for (int shot = 0; shot < 16 && shooter.back->item; ++shot) {
                item->Action();
                if (item->isThrowable) {
                    item->gameObject()->SetActive(true); // the arm shows it again
                    // Throws from one spot all land alike; the target steps back a little each time.
                    foe.root->transform.localPosition.x += 0.3f;
                }
                Frames(15);
            }
            // Another 2.5 seconds for slow shots and delayed effects to reach the target before
            // its health is read.
            Frames(150);
        }
        float after = 0;
        for (Limb* l : foe.limbs) after += l->health;
        const bool hurt = after < before;
        // An air blast passes by shifting the chest more than 0.2 units or by turning the opponent
        // into a ragdoll.
        const bool moved = Vec2::Distance(foe.chest->transform().position(), chest) > 0.2f || foe.character->isRagdoll;
        EXPECT_TRUE(hurt || moved) << "neither hurt nor moved";
        if (!air) { EXPECT_TRUE(hurt) << "no damage"; }
        EXPECT_EQ(Log::ErrorCount(), errors);
        // Loops over a copy, because destroying objects may change the engine's own list. The
        // floor is kept by its name for the next weapon.
        for (GameObject* r : std::vector<GameObject*>(engine.roots()))
            if (r->name != "Wall") engine.Destroy(r);
        Frames(1);
    }
}

} // namespace
