// The weapon templates in the hands of fighters copied from the fighter template.
#include "WeaponsFixture.h"

#include "scenes/FighterTemplate.h"
#include "scenes/WeaponTemplates.h"
#include "engine/core/Camera.h"
#include "flow/ManagerScene.h"

using namespace vm;
using namespace weapons_test;

namespace {

// Puts every weapon template into the back hand of a fighter copied from the fighter template and
// checks that it works there. The constructor sets up the screen, gravity, camera, floor and side
// walls once per test, and each test then loops over the weapons in that one arena. Ranged weapons
// are aimed and fired at an opponent, while melee weapons are only checked for how they hang on
// the hand. Each round must remove its fighters and leftovers before the next begins.
class RealFighterTest : public WeaponsTest {
protected:
    RealFighterTest() {
        Screen::Set(1280, 720);
        Physics2D::SetGravity({0, -9.81f});
        GameObject* cam = engine.CreateObject("Main Camera");
        cam->tag = "MainCamera";
        cam->transform.localPosition = {0, 2, 0};
        camera = cam->AddComponent<Camera>();
        camera->orthographicSize = 5;
        ManagerScene::sceneCamera = camera;
        // The floor's top is at y 0, the height at which the fighters are spawned.
        Wall({0, -0.5f}, {60, 1});
        // The side walls at the view's edges, as an arena has them: a pulled or blown fighter
        // stays in the fight.
        Wall({-9.9f, 5}, {2, 12});
        // The view is 5 * 1280 / 720 = 8.89 units wide to each side, and the wall's inner face is
        // at 9.9 - 1 = 8.9, just outside it.
        Wall({9.9f, 5}, {2, 12});
        fighter = BuildFighterTemplate();
        templates = BuildWeaponTemplates();
    }
    ~RealFighterTest() override {
        // Both are static and outlive the fixture: a later test would otherwise find a pointer to
        // a camera that is gone, or handlers left from this one.
        ManagerScene::sceneCamera = nullptr;
        Character::OnGemDestroyed.Clear();
    }
    Character* Spawn(Vec2 at, bool isPlayer) {
        auto* c = engine.Instantiate(fighter, at, 0)->GetComponent<Character>();
        c->isPlayer = isPlayer;
        return c;
    }
    static float Health(const Character* c) {
        float sum = 0;
        // Only limbs in activeLimbs count, so a limb that drops out of the list lowers the sum by
        // all its health.
        for (const auto& l : c->activeLimbs) sum += l->health;
        return sum;
    }
    template <class Pred>
    bool StepUntil(Pred done, int maxFrames) {
        // The condition is tested before the first frame and once more after the loop, so it must
        // be repeatable. If it holds at the start, no frame is run.
        for (int i = 0; i < maxFrames && !done(); ++i) Frames(1);
        return done();
    }

    Camera* camera = nullptr;
    GameObject* fighter = nullptr;
    std::vector<ObjRef> templates;
};

// As the fighters stand in an arena: three units apart, facing each other.
TEST_F(RealFighterTest, EveryRangedWeaponFiresFromItsMuzzleAtTheOpponent) {
    // Positions count from 1 and the list from 0, so position 51 is templates[50]; the list must
    // hold at least 51 entries.
    for (int pos = 1; pos <= 51; ++pos) {
        const Item* model = templates[static_cast<size_t>(pos - 1)]->GetComponent<Item>();
        if (model->isMelee) continue;
        SCOPED_TRACE(templates[static_cast<size_t>(pos - 1)]->name);
        Character* player = Spawn({-1.5f, 0}, true);
        Character* foe = Spawn({1.5f, 0}, false);
        Frames(2);
        Arm* arm = player->backArm.get();
        arm->GiveItem(templates[static_cast<size_t>(pos - 1)].get());
        Item* item = arm->item.get();
        ASSERT_TRUE(item);
        EXPECT_EQ(item->gameObject()->parent(), arm->mount.get());
        if (item->isTwoHanded) {
            EXPECT_EQ(player->frontArm->ik->parent(), item->grip.get()) << "the other hand holds the grip";
        }
        Frames(2);
        const float before = Health(foe);
        const Vec2 target = foe->chest->transform.position();

        arm->AimAt(camera->WorldToScreenPoint(target));
        ASSERT_TRUE(StepUntil([&] { return CountEvents("shot") > 0; }, 60)) << "the aim completes and fires";
        // Weapons with tesler or eater set are left out, as this check looks for Projectile
        // objects.
        if (!item->tesler && !item->eater) {
            const auto shots = engine.FindObjectsOfType<Projectile>();
            ASSERT_FALSE(shots.empty());
            const Vec2 from = item->muzzle ? item->muzzle->transform.position() : item->transform().position();
            for (Projectile* p : shots) {
                // The shot may already have flown for part of a frame when it is measured, hence
                // the tolerance.
                EXPECT_LT(Vec2::Distance(p->transform().position(), from), 0.6f) << "it leaves from the muzzle";
                EXPECT_GT(p->rigidbody->velocity().x, 0) << "towards the opponent";
            }
        }
        // Two more releases after the first make three, fewer if the arm no longer holds an item.
        for (int more = 0; more < 2 && arm->item; ++more) {
            Frames(20);
            arm->AimAt(camera->WorldToScreenPoint(target));
        }
        Frames(150);
        const bool air = item->projectileTemplate && item->projectileTemplate->GetComponent<Projectile>() &&
                         item->projectileTemplate->GetComponent<Projectile>()->isAir;
        // Air blasts are judged by the fall and not by lost health.
        if (air) {
            EXPECT_TRUE(foe->isRagdoll) << "an air blast knocks the fighter off its feet";
        } else {
            EXPECT_LT(Health(foe), before) << "three releases hurt the opponent";
        }
        for (GameObject* r : std::vector<GameObject*>(engine.roots()))
            if (r->GetComponent<Character>() || r->GetComponent<Projectile>() || r->GetComponent<Item>() || r->GetComponent<Janitor>())
                engine.Destroy(r);
        // The wait for a "shot" event above counts from the start of the list, so an old shot left
        // here would end the next weapon's wait at once.
        events.clear();
        Frames(1);
    }
}

TEST_F(RealFighterTest, MeleeWeaponsHangInTheHandReadyToStrike) {
    for (int pos = 1; pos <= 51; ++pos) {
        const GameObject* t = templates[static_cast<size_t>(pos - 1)].get();
        if (!t->GetComponent<Item>()->isMelee) continue;
        SCOPED_TRACE(t->name);
        Character* player = Spawn({-1.5f, 0}, true);
        Frames(2);
        player->backArm->GiveItem(t);
        Item* item = player->backArm->item.get();
        ASSERT_TRUE(item);
        EXPECT_EQ(item->character.get(), player);
        EXPECT_TRUE(item->gameObject()->CompareTag("Melee"));
        EXPECT_FALSE(item->GetComponent<Rigidbody2D>()) << "it hangs on the hand's body";
        Collider* blade = item->GetComponent<Collider>();
        ASSERT_TRUE(blade);
        // With no body of its own, the item's collider belongs to the hand's body, so the blade
        // moves and strikes as part of the hand.
        EXPECT_EQ(blade->attachedRigidbody(), player->backHand->GetComponent<Rigidbody2D>());
        engine.Destroy(player->gameObject());
        Frames(1);
    }
}

} // namespace
