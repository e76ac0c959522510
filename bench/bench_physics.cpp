// The cost of our physics layer over plain Box2D, on a fight-sized world: two fighters copied
// from the real fighter template (its body parts, shapes, masses and hinges; only their physics
// runs, as ragdolls), forty fast bullets bouncing around, 120 pieces of debris thrown about and
// bouncing, walls, floor and ceiling. The world is built through our components and stepped with
// engine.Frame; then the very same Box2D world (every body, fixture, filter and hinge our layer
// made) is copied into a plain b2World with Box2D's own filtering and stepped with b2World::Step.
// The two therefore simulate the same thing, and physics_overhead_ratio compares like with like.
#include "BenchContent.h"
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "scenes/FighterTemplate.h"
#include "engine/core/Camera.h"
#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics.h"
#include "engine/physics/internal/World.h"
#include "fighters/Character.h"
#include "flow/ManagerScene.h"

namespace {

using namespace vm;

constexpr int kSteps = 600;
constexpr float kDt = 1.0f / 60.0f;

struct Counts {
    int bodies = 0, fixtures = 0, joints = 0, fighterFixtures = 0;
};
Counts g_counts;

float Rnd(uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
}

GameObject* Piece(Engine& engine, const char* layer, Vec2 pos, Vec2 size, bool dynamic, bool circle,
                  const std::shared_ptr<PhysicsMaterial2D>& material = nullptr) {
    GameObject* o = engine.CreateObject("Piece");
    o->layer = Layers::NameToLayer(layer);
    o->transform.SetPosition(pos);
    Collider* c;
    if (circle) {
        auto* cc = o->AddComponent<CircleCollider2D>();
        cc->SetRadius(size.x);
        c = cc;
    } else {
        auto* bc = o->AddComponent<BoxCollider2D>();
        bc->SetSize(size);
        c = bc;
    }
    if (material) c->SetSharedMaterial(material);
    if (dynamic) o->AddComponent<Rigidbody2D>()->SetUseAutoMass(true);
    return o;
}

// The fight's world through our components. Only physics runs: the fighters' own components
// are switched off once they have woken (they joined their parts and grouped their colliders).
void BuildLayer(Engine& engine) {
    Layers::ResetToDefaults();
    Screen::Set(1280, 720);
    Physics2D::SetGravity({0, -9.81f});
    const int projectile = Layers::NameToLayer("Projectile"), garbage = Layers::NameToLayer("Garbage");
    Physics2D::IgnoreLayerCollision(projectile, garbage);
    Physics2D::IgnoreLayerCollision(projectile, projectile);
    GameObject* cam = engine.CreateObject("Main Camera");
    cam->tag = "MainCamera";
    cam->transform.localPosition = {0, 4, -10};
    auto* camera = cam->AddComponent<Camera>();
    camera->orthographicSize = 5;
    ManagerScene::sceneCamera = camera;
    GameObject* surface = engine.CreateObject("Surface");
    surface->transform.localPosition = {0, 0, 0};

    // Walls, floor and ceiling close the arena.
    for (auto [pos, size] : {std::pair{Vec2{0, -0.5f}, Vec2{21, 1}}, {Vec2{-10.25f, 5}, Vec2{0.5f, 12}},
                             {Vec2{10.25f, 5}, Vec2{0.5f, 12}}, {Vec2{0, 11.25f}, Vec2{21, 0.5f}}})
        Piece(engine, "Arena", pos, size, false, false)->tag = "Arena";

    GameObject* fighter = BuildFighterTemplate();
    for (float x : {-3.0f, 3.0f}) {
        GameObject* copy = engine.Instantiate(fighter, Vec2{x, 0}, 0);
        std::vector<GameObject*> stack{copy};
        while (!stack.empty()) {
            GameObject* o = stack.back();
            stack.pop_back();
            for (auto& c : o->components()) {
                if (auto* rb = ComponentAs<Rigidbody2D>(c.get())) rb->SetBodyType(RigidbodyType2D::Dynamic);
                else if (!ComponentAs<Collider>(c.get()) && !ComponentAs<Joint2D>(c.get())) c->SetEnabled(false);
            }
            for (GameObject* ch : o->children()) stack.push_back(ch);
        }
    }
    engine.Frame(0); // starts; the fighters' parts are in the world now
    g_counts.fighterFixtures = Physics2D::stats().fixtures - 4;

    uint32_t seed = 12345;
    auto bullet = PhysicsMaterial2D::Create(0, 1, "Bullet");
    for (int i = 0; i < 40; ++i) {
        const float a = Rnd(seed) * 6.2831853f;
        GameObject* b = Piece(engine, "Projectile", {-8 + 16 * Rnd(seed), 3 + 6 * Rnd(seed)}, {0.05f, 0.05f}, true,
                              true, bullet);
        auto* rb = b->GetComponent<Rigidbody2D>();
        rb->SetGravityScale(0);
        rb->SetCollisionDetectionMode(CollisionDetectionMode2D::Continuous);
        rb->SetVelocity({30 * std::cos(a), 30 * std::sin(a)});
    }
    // Debris thrown up from the floor, bouncy, so it keeps moving for most of the run.
    auto bouncy = PhysicsMaterial2D::Create(0.2f, 0.7f, "Debris");
    for (int i = 0; i < 120; ++i) {
        const Vec2 size{0.06f + 0.14f * Rnd(seed), 0.06f + 0.1f * Rnd(seed)};
        GameObject* d = Piece(engine, "Garbage", {-9 + 18 * Rnd(seed), 0.5f + 4 * Rnd(seed)}, size, true, i % 4 == 0,
                              bouncy);
        d->GetComponent<Rigidbody2D>()->SetVelocity({-6 + 12 * Rnd(seed), 4 + 8 * Rnd(seed)});
    }
    Physics2D::SyncTransforms();
    engine.Frame(0);
    const PhysicsStats st = Physics2D::stats();
    g_counts.bodies = st.bodies;
    g_counts.fixtures = st.fixtures;
    g_counts.joints = st.joints;
}

// Our world as plain Box2D: every body, fixture and revolute joint copied, our layer matrix and
// fighter groups turned into Box2D's own category, mask and group bits.
std::unique_ptr<b2World> CopyWorld(b2World& from) {
    auto to = std::make_unique<b2World>(from.GetGravity());
    std::map<int, int> slotOfLayer;
    auto slot = [&](int layer) {
        auto it = slotOfLayer.find(layer);
        if (it != slotOfLayer.end()) return it->second;
        const int s = static_cast<int>(slotOfLayer.size()) % 16;
        slotOfLayer[layer] = s;
        return s;
    };
    for (b2Body* b = from.GetBodyList(); b; b = b->GetNext())
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) slot(f->GetFilterData().categoryBits);
    std::map<const b2Body*, b2Body*> copies;
    for (b2Body* b = from.GetBodyList(); b; b = b->GetNext()) {
        b2BodyDef def;
        def.type = b->GetType();
        def.position = b->GetPosition();
        def.angle = b->GetAngle();
        def.linearVelocity = b->GetLinearVelocity();
        def.angularVelocity = b->GetAngularVelocity();
        def.linearDamping = b->GetLinearDamping();
        def.angularDamping = b->GetAngularDamping();
        def.gravityScale = b->GetGravityScale();
        def.bullet = b->IsBullet();
        def.fixedRotation = b->IsFixedRotation();
        def.awake = b->IsAwake();
        def.allowSleep = b->IsSleepingAllowed();
        b2Body* c = to->CreateBody(&def);
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
            b2FixtureDef fd;
            b2PolygonShape poly;
            b2CircleShape circle;
            if (f->GetType() == b2Shape::e_circle) {
                circle = *static_cast<b2CircleShape*>(f->GetShape());
                fd.shape = &circle;
            } else if (f->GetType() == b2Shape::e_polygon) {
                const auto* src = static_cast<const b2PolygonShape*>(f->GetShape());
                poly.m_count = src->m_count;
                poly.m_centroid = src->m_centroid;
                poly.m_radius = src->m_radius; // a capsule is a polygon with a skin
                for (int i = 0; i < src->m_count; ++i) {
                    poly.m_vertices[i] = src->m_vertices[i];
                    poly.m_normals[i] = src->m_normals[i];
                }
                fd.shape = &poly;
            } else {
                continue;
            }
            fd.friction = f->GetFriction();
            fd.restitution = f->GetRestitution();
            fd.density = 0;
            fd.isSensor = f->IsSensor();
            const b2Filter ours = f->GetFilterData(); // our layer and group
            const int layer = ours.categoryBits;
            fd.filter.categoryBits = static_cast<uint16>(1u << slot(layer));
            uint16 mask = 0;
            const uint32_t collides = static_cast<uint32_t>(Physics2D::GetLayerCollisionMask(layer));
            for (auto [l, s] : slotOfLayer)
                if ((collides >> l) & 1u) mask = static_cast<uint16>(mask | (1u << s));
            fd.filter.maskBits = mask;
            fd.filter.groupIndex = static_cast<int16>(-static_cast<int>(ours.maskBits));
            c->CreateFixture(&fd);
        }
        b2MassData md;
        b->GetMassData(&md);
        if (def.type == b2_dynamicBody) c->SetMassData(&md);
        copies[b] = c;
    }
    for (b2Joint* j = from.GetJointList(); j; j = j->GetNext()) {
        if (j->GetType() != e_revoluteJoint) continue;
        auto* r = static_cast<b2RevoluteJoint*>(j);
        b2RevoluteJointDef jd;
        jd.bodyA = copies[r->GetBodyA()];
        jd.bodyB = copies[r->GetBodyB()];
        jd.localAnchorA = r->GetLocalAnchorA();
        jd.localAnchorB = r->GetLocalAnchorB();
        jd.referenceAngle = r->GetReferenceAngle();
        jd.enableLimit = r->IsLimitEnabled();
        jd.lowerAngle = r->GetLowerLimit();
        jd.upperAngle = r->GetUpperLimit();
        jd.enableMotor = r->IsMotorEnabled();
        jd.motorSpeed = r->GetMotorSpeed();
        jd.maxMotorTorque = r->GetMaxMotorTorque();
        jd.collideConnected = r->GetCollideConnected();
        to->CreateJoint(&jd);
    }
    return to;
}

struct Pair {
    double layer = 0, direct = 0;
};

Pair RunBoth() {
    Pair out;
    Engine engine;
    BuildLayer(engine);
    // The copy is taken before either steps, so both start from the same state.
    auto plain = CopyWorld(physics_detail::World::Get()->b2());
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kSteps; ++i) engine.Frame(kDt);
    auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < kSteps; ++i) plain->Step(kDt, 8, 3);
    auto t2 = std::chrono::steady_clock::now();
    out.layer = std::chrono::duration<double>(t1 - t0).count();
    out.direct = std::chrono::duration<double>(t2 - t1).count();
    ManagerScene::sceneCamera = nullptr;
    Character::OnGemDestroyed.Clear();
    return out;
}

std::vector<Pair> g_runs;

void BM_LayerAndBox2D(benchmark::State& state) {
    for (auto _ : state) {
        Pair p = RunBoth();
        g_runs.push_back(p);
        state.SetIterationTime(p.layer + p.direct);
        state.counters["layer_ms"] = p.layer * 1e3;
        state.counters["box2d_ms"] = p.direct * 1e3;
    }
}
BENCHMARK(BM_LayerAndBox2D)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

// Frozen debris: the same world with 900 pieces as the janitor leaves them after a long round
// (static, their colliders switched off, at the root), against none; the world steps with the
// fighters and the moving debris as above. frozen_debris_step_ratio is the median of the runs'
// ratios of the two (interleaved, so the machine's load falls on both alike).
constexpr int kFrozen = 900;

double RunWithFrozen(int frozen) {
    Engine engine;
    BuildLayer(engine);
    uint32_t seed = 777;
    for (int i = 0; i < frozen; ++i) {
        GameObject* d = Piece(engine, "Garbage", {-9 + 18 * Rnd(seed), 0.2f + 0.3f * Rnd(seed)}, {0.1f, 0.08f}, true,
                              false);
        d->GetComponent<Rigidbody2D>()->SetBodyType(RigidbodyType2D::Static);
        d->GetComponent<Collider>()->SetEnabled(false);
    }
    engine.Frame(kDt);
    if (frozen && Physics2D::stats().bodies < g_counts.bodies + frozen) return -1;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kSteps; ++i) engine.Frame(kDt);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ManagerScene::sceneCamera = nullptr;
    Character::OnGemDestroyed.Clear();
    return seconds;
}

std::vector<double> g_frozenRatios;
bool g_frozenMissing = false;

void BM_FrozenDebris(benchmark::State& state) {
    for (auto _ : state) {
        const double without = RunWithFrozen(0), with = RunWithFrozen(kFrozen);
        if (with < 0) g_frozenMissing = true;
        else g_frozenRatios.push_back(with / without);
        state.SetIterationTime(without + std::max(with, 0.0));
    }
}
BENCHMARK(BM_FrozenDebris)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (!bench::EnterContentRoot("bench_physics", "fighter/skeleton.json")) return 1;
    vm::Log::SetQuiet(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_frozenMissing) {
        std::fprintf(stderr, "bench_physics: the frozen pieces are not in the world; nothing was measured\n");
        return 1;
    }
    if (!g_frozenRatios.empty()) std::printf("figure frozen_debris_step_ratio %.3f\n", Median(g_frozenRatios));
    if (g_runs.empty()) return 0;
    if (g_counts.fighterFixtures <= 0) {
        std::fprintf(stderr, "bench_physics: the fighter template made no fixtures; nothing was measured\n");
        return 1;
    }
    // Each run times both back to back; the median of the runs' ratios is the least disturbed
    // by whatever else the machine is doing.
    std::vector<double> layer, direct, ratio;
    for (const Pair& p : g_runs) {
        layer.push_back(p.layer);
        direct.push_back(p.direct);
        ratio.push_back(p.layer / p.direct);
    }
    std::printf("figure physics_fixtures_per_fighter %.0f\n", g_counts.fighterFixtures / 2.0);
    std::printf("figure physics_bodies %d\n", g_counts.bodies);
    std::printf("figure physics_layer_ms %.3f\n", Median(layer) * 1000.0);
    std::printf("figure physics_box2d_ms %.3f\n", Median(direct) * 1000.0);
    std::printf("figure physics_overhead_ratio %.3f\n", Median(ratio));
    return 0;
}
