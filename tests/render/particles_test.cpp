// Particles on the simulated clock: emission, lifetime, gravity, bursts, stop actions.
#include <gtest/gtest.h>

#include "RenderTestSupport.h"
#include "engine/core/Camera.h"
#include "engine/core/Engine.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"

namespace vm {
namespace {

// Steps particle systems through engine frames of 1/60 s and reads their particles directly; only
// the last test attaches a renderer. System() returns one that emits nothing by itself, with
// particles that stand still and live one second, so a test switches on just what it examines.
// Emit adds particles at once, before any frame, while ageing, movement, rate and bursts need Run.
class Particles : public ::testing::Test {
protected:
    ParticleSystem* System(Vec2 at = {0, 0}) {
        GameObject* o = eng.CreateObject("fx");
        o->transform.localPosition = {at.x, at.y, 0};
        auto* ps = o->AddComponent<ParticleSystem>();
        ps->rateOverTime = 0;
        ps->startLifetime = 1;
        ps->startSpeed = 0;
        return ps;
    }
    void Run(float seconds) {
        // Rounded, not truncated, so a product just below a whole number does not lose a frame:
        // 0.15 s is 9 frames.
        int frames = static_cast<int>(std::lround(seconds * 60));
        for (int i = 0; i < frames; ++i) eng.Frame(1 / 60.f);
    }
    Engine eng;
};

TEST_F(Particles, EmittedParticlesLiveTheirLifetime) {
    ParticleSystem* ps = System();
    ps->startLifetime = 0.5f;
    ps->Emit(10);
    EXPECT_EQ(ps->particleCount(), 10);
    Run(0.4f);
    EXPECT_EQ(ps->particleCount(), 10);
    // 0.55 s in total, three frames past the lifetime of 0.5 s.
    Run(0.15f);
    EXPECT_EQ(ps->particleCount(), 0);
}

TEST_F(Particles, PausedTimeFreezesThem) {
    ParticleSystem* ps = System();
    ps->Emit(3);
    Time::SetTimeScale(0);
    Run(5);
    EXPECT_EQ(ps->particleCount(), 3);
    // The scale is set through a static call, not on this test's engine, so it has to go back to
    // 1. The 63 frames that follow then use up the one-second lifetime that the pause left
    // untouched.
    Time::SetTimeScale(1);
    Run(1.05f);
    EXPECT_EQ(ps->particleCount(), 0);
}

TEST_F(Particles, GravityPullsThemDownInAnySpace) {
    for (SimulationSpace space : {SimulationSpace::World, SimulationSpace::Local}) {
        ParticleSystem* ps = System({2, 3});
        ps->simulationSpace = space;
        ps->gravityModifier = 1;
        // Gravity applied in the object's own turned frame would push the particle along world x,
        // which the check on x below would catch.
        ps->gameObject()->transform.localEulerAngles = {0, 0, 90}; // turned: gravity stays down
        ps->Emit(1);
        Vec2 start = ps->gameObject()->transform.TransformPoint(ps->particles()[0].position);
        if (space == SimulationSpace::World) start = ps->particles()[0].position;
        // Stepping 30 frames differs a little from the exact 1.23: moving after the speed update
        // gives 9.81 / 3600 * 465 = 1.27, moving before it 1.19. Both fit the tolerance.
        Run(0.5f);
        Vec2 p = ps->particles()[0].position;
        Vec2 now = space == SimulationSpace::World ? p : ps->gameObject()->transform.TransformPoint(p);
        // Half a second of free fall: 9.81 * 0.5^2 / 2 = 1.23 (the simulation steps frame by frame).
        EXPECT_NEAR(now.y - start.y, -1.23f, 0.08f) << static_cast<int>(space);
        EXPECT_NEAR(now.x - start.x, 0, 1e-3f) << static_cast<int>(space);
    }
    // Without a modifier they float.
    ParticleSystem* still = System();
    still->Emit(1);
    Run(0.5f);
    EXPECT_NEAR(still->particles()[0].position.y, 0, 1e-5f);
}

TEST_F(Particles, RateAndBursts) {
    ParticleSystem* ps = System();
    ps->startLifetime = 10;
    ps->rateOverTime = 20;
    // Each burst is a time and a count, listed here out of time order. After 0.3 s only the burst
    // of 3 has fired, after 0.6 s both have, making 10. The lifetime of 10 s keeps every particle
    // countable to the end.
    ps->bursts = {{0.5f, 7}, {0.25f, 3}};
    ps->duration = 1;
    ps->looping = false;
    ps->Stop();
    ps->Play();
    Run(0.3f);
    EXPECT_NEAR(ps->particleCount(), 6 + 3, 1);
    Run(0.3f);
    EXPECT_NEAR(ps->particleCount(), 12 + 10, 1);
    Run(1);
    EXPECT_NEAR(ps->particleCount(), 20 + 10, 1); // one cycle only
    EXPECT_FALSE(ps->isPlaying());
}

TEST_F(Particles, StartValuesStayInTheirRanges) {
    ParticleSystem* ps = System();
    ps->startSpeed = {2, 3};
    ps->startSize = {0.1f, 0.3f};
    ps->startLifetime = {1, 2};
    ps->startColor = {1, 0, 0, 1};
    ps->startColorMax = {0, 0, 1, 1};
    ps->shapeArc = 90; // around up
    ps->Emit(200);
    for (const Particle& p : ps->particles()) {
        float speed = p.velocity.Length();
        EXPECT_GE(speed, 2 - 1e-4f);
        EXPECT_LE(speed, 3 + 1e-4f);
        EXPECT_GE(p.size, 0.1f - 1e-6f);
        EXPECT_LE(p.size, 0.3f + 1e-6f);
        EXPECT_GE(p.remainingLifetime, 1 - 1e-6f);
        EXPECT_LE(p.remainingLifetime, 2 + 1e-6f);
        // Red and blue add up to 1 only if a single random fraction blends the whole colour;
        // separate fractions for each channel would break the sum.
        EXPECT_NEAR(p.color.r + p.color.b, 1, 1e-4f);
        EXPECT_GE(p.velocity.y, speed * std::cos(45 * kDeg2Rad) - 1e-3f); // within 45 degrees of up
    }
}

TEST_F(Particles, GameCodeCanRewriteParticles) {
    ParticleSystem* ps = System();
    ps->Emit(4);
    std::vector<Particle> list;
    EXPECT_EQ(ps->GetParticles(list), 4);
    list[0].position = {5, 5};
    list[0].velocity = {1, 0};
    list[1].remainingLifetime = 0; // killed
    // The list is a copy, so the edits count only once it is handed back. The particle with no
    // lifetime left is dropped, and the first one stays first.
    ps->SetParticles(list);
    EXPECT_EQ(ps->particleCount(), 3);
    Run(0.5f);
    EXPECT_NEAR(ps->particles()[0].position.x, 5.5f, 1e-3f);
}

TEST_F(Particles, StopAndDestroyWhenDone) {
    ParticleSystem* ps = System();
    ps->stopAction = StopAction::Destroy;
    ps->startLifetime = 0.5f;
    ps->rateOverTime = 30;
    ObjRef obj(ps->gameObject());
    Run(1);
    EXPECT_TRUE(ps->IsAlive());
    ps->Stop();
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_GT(ps->particleCount(), 0); // the live ones finish
    // Particles born just before Stop live up to 0.5 s more, so the object must still exist after
    // 0.45 s and be gone after 0.55 s. From then on only obj may be asked, since ps went with the
    // object.
    Run(0.45f);
    EXPECT_TRUE(obj);
    Run(0.1f);
    EXPECT_FALSE(obj);
}

TEST_F(Particles, CopiesOfATemplateScatterDifferently) {
    GameObject* tpl = eng.CreateTemplate("puff");
    auto* ps = tpl->AddComponent<ParticleSystem>();
    ps->rateOverTime = 0;
    ps->startSpeed = {1, 5};
    auto* a = eng.Instantiate(tpl)->GetComponent<ParticleSystem>();
    auto* b = eng.Instantiate(tpl)->GetComponent<ParticleSystem>();
    a->Emit(5);
    b->Emit(5);
    // Both copies have the same settings, so differing velocities show that they do not share one
    // random sequence.
    EXPECT_NE(a->particles()[0].velocity, b->particles()[0].velocity);
}

TEST_F(Particles, DrawnAsTheirPictureWhenARendererRuns) {
    test::UseContentAtlas();
    auto r = Renderer::CreateHeadless(200, 200);
    r->Attach(eng);
    GameObject* cam = eng.CreateObject("Camera");
    cam->tag = "MainCamera";
    cam->AddComponent<Camera>();
    ParticleSystem* ps = System();
    ps->sortingLayerName = "Effects";
    ps->Emit(200);
    eng.Frame(1 / 60.f);
    int dots = 0;
    for (const DrawItem& it : r->lastWorld().items()) dots += it.picture == Sprites::Find("Soft Dot");
    EXPECT_EQ(dots, 200);
    // 200 draw items with the same picture and layer must merge into one batch.
    EXPECT_EQ(r->stats().batches, 1);
}

} // namespace
} // namespace vm
