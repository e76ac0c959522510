// Juice droplets and their stains, and the random colour of effects.
#include "engine/render/ParticleSystem.h"
#include "engine/ui/ColorPicker.h"
#include "flow/ManagerTime.h"
#include "tests/damage/DamageFixture.h"
#include "world/Juice.h"
#include "world/RandomColor.h"

namespace {

using vm::Vec2;

// Droplet tests drop a spray on the opponent's head, step the engine by frames and then count
// droplets, stains and sounds. Expected colours are read from the opponent's gem, so the fighters
// have to be spawned before Spray runs. The pause state and the juice switch are set ahead of the
// spray or hit they should affect. The colour test at the end needs no fighters: it builds its own
// template and inspects a copy of it.
class JuiceSpray : public DamageFixture {
protected:
    void SetUp() override {
        DamageFixture::SetUp();
        SpawnFighters();
    }
    // A spray on the opponent's head, at a point of the world.
    Juice* Spray(Vec2 at) {
        Limb* head = LimbOf(opponent->head);
        vm::GameObject* o = engine.Instantiate(DamageContent::JuiceTemplate(), at, 0, head->gameObject());
        return o->GetComponent<Juice>();
    }
};

TEST_F(JuiceSpray, EmitsExactlyTenDropletsOneAFrame) {
    Juice* juice = Spray({0, 5}); // no floor: droplets live out their time
    vm::ParticleSystem* ps = juice->particleSystem.get();
    ASSERT_NE(ps, nullptr);
    std::vector<int> counts;
    // Fourteen frames run four past the tenth droplet, so a spray that kept emitting would show up
    // as 11 or more.
    for (int i = 0; i < 14; ++i) {
        Frames(1);
        counts.push_back(ps->particleCount());
    }
    // After frame n the count is n up to 10. The repeated tens also prove that no droplet expires
    // within these frames.
    const std::vector<int> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10, 10, 10};
    EXPECT_EQ(counts, expected);
    // Droplets take the fighter's gem colour.
    for (const vm::Particle& p : ps->particles()) EXPECT_EQ(p.color, opponent->gemSpriteRenderer->color);
}

TEST_F(JuiceSpray, DropletsBelowTheFloorBecomeStainsWithASplatUnlessPaused) {
    // Pausing mutes the splats but not the stains: both cases must leave ten stains.
    struct Case {
        bool paused;
        int splats;
    } cases[] = {{false, 10}, {true, 0}};
    AddBounds();
    vm::GameObject* managers = engine.CreateObject("Time");
    auto* time = managers->AddComponent<ManagerTime>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paused ? "paused" : "running");
        sounds.clear();
        // Stains are root objects and outlive their case; left alone, the second case would count
        // 20. They are gathered first so that the root list is not changed while it is being
        // walked.
        std::vector<vm::GameObject*> old;
        for (vm::GameObject* r : engine.roots())
            if (r->name == "Stain") old.push_back(r);
        for (vm::GameObject* r : old) engine.DestroyImmediate(r);
        time->Pause(c.paused);
        // Below the floor line: each droplet lands on the frame after it appears.
        Juice* juice = Spray({0.5f, kFloorY - 0.3f});
        // The spray may remove itself during the frames below, so its object is held through a
        // reference that can be tested afterwards, not through the raw juice pointer.
        const vm::ObjRef spray = juice->gameObject();
        // The tenth droplet appears on frame 10 and lands on frame 11, which leaves three frames
        // to spare.
        Frames(14);
        EXPECT_EQ(CountRoots("Stain"), 10);
        EXPECT_EQ(CountSounds("Juice Splat"), c.splats);
        for (vm::GameObject* r : engine.roots()) {
            if (r->name != "Stain") continue;
            EXPECT_NEAR(r->transform.position().y, kFloorY, 0.1f + 1e-4f) << "on the floor line";
            EXPECT_NEAR(r->transform.position().x, 0.5f, 0.5f);
            EXPECT_EQ(r->GetComponent<vm::SpriteRenderer>()->color, opponent->gemSpriteRenderer->color);
            EXPECT_EQ(r->transform.localEulerAngles.z, 0);
        }
        if (!c.paused) {
            EXPECT_FALSE(spray) << "a spent spray removes itself";
        }
        time->Pause(false);
        Frames(1);
    }
}

TEST_F(JuiceSpray, HitsSpillNoJuiceWhilePausedOrSwitchedOff) {
    vm::GameObject* managers = engine.CreateObject("Time");
    auto* time = managers->AddComponent<ManagerTime>();
    Limb* head = LimbOf(opponent->head);
    struct Case {
        // The first case is the baseline that does spill; the other three each change one
        // condition from it.
        bool paused, juiceOn, byFire;
        int sprays;
    } cases[] = {{false, true, false, 1}, {true, true, false, 0}, {false, false, false, 0}, {false, true, true, 0}};
    for (const Case& c : cases) {
        time->isPaused = c.paused;
        SaveDataBundle::saveData.juice = c.juiceOn;
        // Sprays of earlier cases can still be alive, so the difference is compared and not the
        // total.
        const int before = CountLive<Juice>();
        // Topped up so that four hits of one point cannot destroy the head.
        head->health = 100;
        head->Damage(head->transform().position(), 1, false, c.byFire);
        EXPECT_EQ(CountLive<Juice>() - before, c.sprays) << c.paused << c.juiceOn << c.byFire;
    }
    time->isPaused = false;
}

class RandomColorTest : public DamageFixture {};

TEST_F(RandomColorTest, ColourStaysInItsBoundsAndReachesSpriteAndTwoEffects) {
    struct Case {
        // The second case is a half-bright green, (0, 0.5, 0), with a real alpha range. The third
        // has no saturation and so must come out white whatever its hue.
        float hue, sat, val, alpMin, alpMax;
    } cases[] = {{0.0f, 1, 1, 1, 1}, {1.0f / 3, 1, 0.5f, 0.2f, 0.4f}, {0.5f, 0, 1, 1, 1}};
    for (const Case& c : cases) {
        vm::GameObject* tpl = engine.CreateTemplate("Pieces");
        auto* rc = tpl->AddComponent<RandomColor>();
        // Equal bounds leave the draw one possible result, so the random colour can be compared
        // with a known one.
        rc->hueMin = rc->hueMax = c.hue;
        rc->satMin = rc->satMax = c.sat;
        rc->valMin = rc->valMax = c.val;
        rc->alpMin = c.alpMin;
        rc->alpMax = c.alpMax;
        tpl->AddComponent<vm::SpriteRenderer>();
        tpl->AddComponent<vm::ParticleSystem>();
        vm::GameObject* dust = engine.CreateObject("Dust", tpl);
        dust->AddComponent<vm::ParticleSystem>();
        vm::GameObject* third = engine.CreateObject("Third", tpl);
        third->AddComponent<vm::ParticleSystem>();

        // No frame runs before the colour is read: it has to be applied during instantiation.
        vm::GameObject* o = engine.Instantiate(tpl);
        const vm::Color got = o->GetComponent<vm::SpriteRenderer>()->color;
        const vm::HSV hsv = vm::RGBToHSV(got);
        // A colour without saturation has no meaningful hue, so hue and saturation are compared
        // just for the saturated cases.
        if (c.sat > 0) {
            EXPECT_NEAR(std::fmod(hsv.h, 1.0f), std::fmod(c.hue, 1.0f), 1e-3f);
            EXPECT_NEAR(hsv.s, c.sat, 1e-3f);
        }
        EXPECT_NEAR(hsv.v, c.val, 1e-3f);
        EXPECT_GE(got.a, c.alpMin);
        EXPECT_LE(got.a, c.alpMax);
        std::vector<vm::ParticleSystem*> systems = o->GetComponentsInChildren<vm::ParticleSystem>(true);
        // The order matters below: the object's own system comes first, then Dust, then Third.
        ASSERT_EQ(systems.size(), 3u);
        EXPECT_EQ(systems[0]->startColor, got);
        EXPECT_EQ(systems[1]->startColor, got);
        EXPECT_EQ(systems[2]->startColor, vm::Color::White()) << "only the first two take it";
    }
}

} // namespace
