// Held items: ammunition, shells, muzzle flash, the launch of projectiles, melee hits and drops.
#include "WeaponsFixture.h"

#include "engine/render/TextMesh.h"
#include "world/Disassembler.h"
#include "world/WorldText.h"

using namespace vm;
using namespace weapons_test;

namespace {

// Every test starts with a right-facing fighter and templates for a pistol and its bullet. The
// tests change the template first and then call Give, so that the held item carries the settings.
class ItemTest : public WeaponsTest {
protected:
    ItemTest() {
        shooter = MakeFighter("Player", {-3, 0}, true);
        bullet = ProjectileTemplate("Bullet");
        pistol = ItemTemplate("Pistol", bullet);
    }
    std::vector<Projectile*> LiveProjectiles() const { return engine.FindObjectsOfType<Projectile>(); }

    Fighter shooter;
    GameObject* bullet = nullptr;
    GameObject* pistol = nullptr;
};

TEST_F(ItemTest, LastRoundShowsZeroFiresAndIsDroppedNextFrame) {
    SaveDataBundle::saveData.isUsingAmmo = true;
    Item* item = Give(shooter.back, pistol);
    item->ammo = 1;
    Frames(1);
    ASSERT_TRUE(item->IsAmmoRuleActive());

    // One call takes the last round from 1 to 0, shows the count and launches the bullet. Letting
    // go of the empty item is left to the following frame, so the shot still leaves from the hand.
    item->Action();
    EXPECT_EQ(item->ammo, 0);
    auto texts = engine.FindObjectsOfType<WorldText>();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->text->text, "0");
    EXPECT_EQ(texts[0]->text->color.r, 1.0f);
    EXPECT_EQ(LiveProjectiles().size(), 1u);
    EXPECT_TRUE(item->character) << "still held until the next frame";

    // The drop detaches the item, moves it to another layer and gives it a body of its own and a
    // Janitor.
    Frames(1);
    EXPECT_FALSE(item->character);
    EXPECT_FALSE(shooter.back->item);
    EXPECT_EQ(item->gameObject()->parent(), nullptr);
    EXPECT_EQ(item->gameObject()->layer, Layer("Inactive Item"));
    EXPECT_TRUE(item->GetComponent<Janitor>());
    EXPECT_TRUE(item->GetComponent<Rigidbody2D>());
}

TEST_F(ItemTest, AmmunitionIsUntouchedWhileTheRuleIsOff) {
    struct Case {
        const char* name;
        bool melee, customizable, switchOn;
        int gameMode;
    };
    // The first three rows keep mode 3 and each changes one other condition. The last two change
    // nothing but the mode. Each row must be enough to switch the rule off by itself.
    const Case cases[] = {
        {"melee item", true, false, true, 3},
        {"customization fighter", false, true, true, 3},
        {"switch off", false, false, false, 3},
        {"weapons-only mode", false, false, true, 2},
        {"melee-only mode", false, false, true, 1},
    };
    // The match manager is only read here: a detached one stands in for the scene's.
    ManagerGameplay manager;
    ManagerGameplay::instance = &manager;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaveDataBundle::saveData.isUsingAmmo = c.switchOn;
        manager.gameMode = c.gameMode;
        shooter.character->isCustomizeable = c.customizable;
        Item* item = Give(shooter.front, pistol);
        item->isMelee = c.melee;
        // Two rounds are fewer than the three actions below, so with the rule in force the item
        // would run dry and be dropped.
        item->ammo = 2;
        Frames(1);
        item->Action();
        item->Action();
        item->Action();
        Frames(2);
        EXPECT_EQ(item->ammo, 2);
        EXPECT_FALSE(item->IsAmmoRuleActive());
        EXPECT_TRUE(item->character) << "never dropped for want of ammunition";
        EXPECT_TRUE(engine.FindObjectsOfType<WorldText>().empty());
        // The hand is emptied so that the next case can give it a new item.
        shooter.front->DropItem();
    }
    // The manager is a local object, so the global pointer must be cleared before it goes out of
    // scope or later tests would follow a dangling pointer.
    ManagerGameplay::instance = nullptr;
}

TEST_F(ItemTest, ShellsAreTheSingleOneOnceAndTheListTwicePerAction) {
    GameObject* casing = engine.CreateTemplate("Casing");
    casing->AddComponent<Rigidbody2D>();
    casing->AddComponent<BoxCollider2D>()->SetSize({0.05f, 0.02f});
    casing->AddComponent<SpriteRenderer>();
    GameObject* shell = engine.CreateTemplate("Shell");
    shell->AddComponent<Rigidbody2D>();
    shell->AddComponent<BoxCollider2D>()->SetSize({0.05f, 0.03f});
    shell->AddComponent<SpriteRenderer>();
    auto* tmplItem = pistol->GetComponent<Item>();
    tmplItem->containerTemplate = ObjRef(shell);
    // The list holds the same casing three times, since it is the number of entries that counts
    // and not the number of different templates.
    tmplItem->containerTemplates = {ObjRef(casing), ObjRef(casing), ObjRef(casing)};
    tmplItem->containerVelocity = 2;
    tmplItem->containerAngularVelocity = 100;
    engine.CreateObject("Ejector", pistol)->transform.localPosition = {0.1f, 0.05f, 0};

    for (bool switchOn : {true, false}) {
        SCOPED_TRACE(switchOn ? "shells on" : "shells off");
        SaveDataBundle::saveData.containers = switchOn;
        Item* item = Give(shooter.back, pistol);
        Frames(1);
        // Each shell carries a Janitor, so the rise in their number is the number of shells thrown
        // out.
        const int before = Count<Janitor>();
        item->Action();
        const int shells = Count<Janitor>() - before;
        // The single shell comes once and the three in the list twice each: 1 + 3 * 2 = 7.
        EXPECT_EQ(shells, switchOn ? 7 : 0);
        if (switchOn) {
            // Every shell leaves the item alone and flies up and sideways.
            for (Janitor* j : engine.FindObjectsOfType<Janitor>()) {
                auto* rb = j->GetComponent<Rigidbody2D>();
                ASSERT_TRUE(rb);
                EXPECT_GE(rb->velocity().y, 0.5f - 1e-4f);
                for (auto& ic : item->itemColliders)
                    EXPECT_TRUE(Physics2D::GetIgnoreCollision(j->GetComponent<Collider>(), ic.get()));
            }
        }
        shooter.back->DropItem();
        // The dropped pistol has a Janitor as well, so this loop removes it along with the shells
        // and the second round starts clean.
        for (Janitor* j : engine.FindObjectsOfType<Janitor>()) engine.Destroy(j->gameObject());
        Frames(1);
    }
}

TEST_F(ItemTest, EachPelletCarriesItsShareOfTheDamage) {
    struct Case {
        int pellets;
        float expected;
    };
    // The damage is set on the bullet template and divided among the pellets when fired. Five
    // pellets carry 2 / 5 = 0.4 each, and a single one keeps the full 2.
    bullet->GetComponent<Projectile>()->damage = 2;
    for (Case c : {Case{1, 2.0f}, Case{5, 0.4f}}) {
        SCOPED_TRACE(c.pellets);
        pistol->GetComponent<Item>()->projectilesPerShot = c.pellets;
        Item* item = Give(shooter.back, pistol);
        Frames(1);
        item->Action();
        auto shots = LiveProjectiles();
        ASSERT_EQ(static_cast<int>(shots.size()), c.pellets);
        for (Projectile* p : shots) EXPECT_FLOAT_EQ(p->damage, c.expected);
        // Pellets of one shot never collide with one another.
        for (Projectile* a : shots)
            for (Projectile* b : shots) {
                if (a == b) continue;
                EXPECT_TRUE(Physics2D::GetIgnoreCollision(a->collider.get(), b->collider.get()));
            }
        // The shots are removed between cases because LiveProjectiles finds those of the whole
        // world, not just those of the last action.
        for (Projectile* p : shots) engine.Destroy(p->gameObject());
        shooter.back->DropItem();
        Frames(1);
    }
}

TEST_F(ItemTest, ShotsFlyWhereTheArmAimsAndNeverMeetTheShooterOrEarlierShots) {
    Item* item = Give(shooter.back, pistol);
    Frames(1);
    item->Action();
    // A single frame between the shots is enough for the pistol to fire again, and the first
    // bullet is still in flight.
    Frames(1);
    item->Action();
    auto shots = LiveProjectiles();
    ASSERT_EQ(shots.size(), 2u);
    for (Projectile* p : shots) {
        const Vec2 v = p->rigidbody->velocity();
        EXPECT_NEAR(v.x, 20, 1e-3);
        EXPECT_NEAR(v.y, 0, 1e-3);
        EXPECT_EQ(p->item.get(), item);
        // The shots must ignore every collider of the shooter, since they start right beside its
        // arm and would otherwise strike it.
        for (auto& c : shooter.character->colliders)
            EXPECT_TRUE(Physics2D::GetIgnoreCollision(p->collider.get(), c.get()));
    }
    EXPECT_TRUE(Physics2D::GetIgnoreCollision(shots[0]->collider.get(), shots[1]->collider.get()));
    EXPECT_EQ(item->allItemProjectilesColliders.size(), 2u);
    // The item keeps the colliders of its shots so that later ones can ignore them. A shot that
    // ends has to take its own out, bringing the list from 2 to 1, or the item would hold on to
    // colliders that no longer exist.
    engine.Destroy(shots[0]->gameObject());
    Frames(1);
    EXPECT_EQ(item->allItemProjectilesColliders.size(), 1u) << "a projectile takes its collider out when it goes";
    EXPECT_EQ(CountEvents("shot"), 2);
}

TEST_F(ItemTest, MuzzleFlashShowsForAtLeastOneFrame) {
    GameObject* flashObj = engine.CreateObject("Flash", pistol);
    flashObj->transform.localScale = {0.5f, 0.4f, 1};
    auto* flash = flashObj->AddComponent<SpriteRenderer>();
    pistol->GetComponent<Item>()->muzzleFlash = flash;
    Item* item = Give(shooter.back, pistol);
    // The template's field points at the template's child. The held copy must point at its own
    // flash, and this is the one that lights up.
    SpriteRenderer* own = item->muzzleFlash.get();
    ASSERT_TRUE(own);
    EXPECT_FALSE(own->enabled());
    Frames(1);
    item->Action();
    EXPECT_TRUE(own->enabled());
    const Vec3 s = own->transform().localScale;
    // The flash is scaled at random from its original size, by a factor between 0.85 and 2. A
    // width of 0.5 therefore ends up between 0.425 and 1.
    EXPECT_GE(s.x, 0.5f * 0.85f - 1e-5f);
    EXPECT_LE(s.x, 0.5f * 2 + 1e-5f);
    EXPECT_GE(s.y, 0.4f * 0.85f - 1e-5f);
    Frames(1);
    EXPECT_TRUE(own->enabled()) << "the first frame only counts the timer down";
    Frames(1);
    EXPECT_FALSE(own->enabled());

    // With the setting off the item still acts, but the flash stays dark.
    SaveDataBundle::saveData.muzzleFlashes = false;
    item->Action();
    EXPECT_FALSE(own->enabled());
}

TEST_F(ItemTest, MeleeHitRearmsAfterAQuarterSecond) {
    // Without gravity, and with the fighters six units apart, the club touches nobody by itself.
    // The only hits are those made by hand below.
    Physics2D::SetGravity({0, 0});
    Fighter foe = MakeFighter("Computer", {3, 0}, false);
    GameObject* club = engine.CreateTemplate("Club");
    club->tag = "Melee";
    club->AddComponent<BoxCollider2D>()->SetSize({0.6f, 0.1f});
    auto* tmpl = club->AddComponent<Item>();
    tmpl->isMelee = true;
    tmpl->meleeDamage = 0.5f;
    Item* item = Give(shooter.back, club);
    Frames(1);
    Limb* target = foe.chest;
    const float start = target->health;

    // Reports a contact as the physics would, seen from the club: collider is the limb that was
    // struck and otherCollider the club's own.
    auto hit = [&] {
        Collision c;
        c.collider = target->collider.get();
        c.gameObject = target->gameObject();
        c.otherCollider = item->GetComponent<Collider>();
        item->OnCollisionEnter(c);
    };
    hit();
    EXPECT_FLOAT_EQ(target->health, start - 0.5f);
    hit();
    EXPECT_FLOAT_EQ(target->health, start - 0.5f) << "the same contact frame does not hit twice";
    Frames(12); // 0.2 s
    hit();
    EXPECT_FLOAT_EQ(target->health, start - 0.5f) << "0.2 s later it is still re-arming";
    // That makes 16 frames, about 0.267 s since the hit that counted. The refused hit at 0.2 s
    // must not start the wait over, or this one would be refused too.
    Frames(4);  // past 0.25 s
    hit();
    EXPECT_FLOAT_EQ(target->health, start - 1.0f);
}

TEST_F(ItemTest, ThrowingAngleTurnsTheHandMount) {
    struct Case {
        float angle, expected;
    };
    // An angle of 0 stands for no angle of its own and gives -90. Other angles are used as they
    // are, and a negative one is read back as negative, not as 330.
    for (Case c : {Case{0, -90}, Case{-30, -30}, Case{45, 45}}) {
        SCOPED_TRACE(c.angle);
        pistol->GetComponent<Item>()->throwingAngle = c.angle;
        Give(shooter.front, pistol);
        Frames(1);
        EXPECT_FLOAT_EQ(shooter.front->mount->transform.localEulerAngles.z, c.expected);
        shooter.front->DropItem();
    }
}

TEST_F(ItemTest, DroppedFireballIsDestroyedAndOtherItemsLieLoose) {
    auto* tmpl = pistol->GetComponent<Item>();
    for (bool fireball : {true, false}) {
        SCOPED_TRACE(fireball ? "fireball" : "pistol");
        tmpl->isFireball = fireball;
        Item* item = Give(shooter.back, pistol);
        Frames(1);
        // The reference is taken before the drop so that it can tell afterwards whether the object
        // still exists.
        const ObjRef obj(item->gameObject());
        shooter.back->DropItem();
        // The fireball's destruction is carried out by the end of this frame, so it must run
        // before the reference is tested.
        Frames(1);
        EXPECT_EQ(static_cast<bool>(obj), !fireball);
        if (!fireball) {
            EXPECT_EQ(obj->GetComponent<Item>()->character.get(), nullptr);
            EXPECT_TRUE(obj->GetComponent<Janitor>());
        }
    }
}

TEST_F(ItemTest, LooseItemFiresAndIsPushedBack) {
    Item* item = Give(shooter.back, pistol);
    Frames(1);
    shooter.back->DropItem();
    auto* rb = item->GetComponent<Rigidbody2D>();
    ASSERT_TRUE(rb);
    // Speed, spin and rotation left over from the drop are cleared, so the recoil is the only
    // motion measured and the item's back points exactly along negative x.
    rb->SetVelocity({0, 0});
    rb->SetAngularVelocity(0);
    item->transform().SetRotation(0);
    item->Action();
    EXPECT_NEAR(rb->velocity().x, -5, 1e-3) << "recoil along the item's back";
    ASSERT_EQ(LiveProjectiles().size(), 1u);
}

TEST_F(ItemTest, OneThrowThrowableLeavesTheFighterAndStillFliesWhereAimed) {
    GameObject* spear = BladeTemplate("Spear Shot");
    auto* tmpl = pistol->GetComponent<Item>();
    tmpl->isWeapon = false;
    // The item is never a missile itself. Action launches the spear from its template, while the
    // item leaves the hand and is switched off.
    tmpl->isThrowable = true;
    tmpl->isOneThrowThrowable = true;
    tmpl->projectileTemplate = ObjRef(spear);
    Item* item = Give(shooter.back, pistol);
    Frames(1);
    item->Action();
    EXPECT_FALSE(shooter.back->item) << "the fighter let it go";
    EXPECT_FALSE(item->gameObject()->activeSelf()) << "and it stays hidden";
    auto shots = LiveProjectiles();
    ASSERT_EQ(shots.size(), 1u);
    // The hand lets go within the same call and no frame runs in between. The aim has to be taken
    // before that, or the spear would lose the direction of the arm.
    EXPECT_GT(shots[0]->rigidbody->velocity().x, 19.9f);
    // A negative spin turns clockwise, which is forwards for a throw to the right.
    EXPECT_LT(shots[0]->rigidbody->angularVelocity(), -749) << "a right-facing fighter throws with a forward spin";
}

} // namespace
