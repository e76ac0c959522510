// The cost of our physics layer over plain Box2D, on a fight-sized world: two jointed dolls of
// seventeen parts, forty fast bullets bouncing around, two hundred pieces of debris at rest,
// walls and a floor. The same world is built through our components and stepped with
// engine.Frame, then built directly in Box2D and stepped with b2World::Step.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics.h"

namespace {

using namespace vm;

constexpr int kSteps = 600;
constexpr float kDt = 1.0f / 60.0f;

enum Kind { Arena, Limb, Bullet, Debris };

struct BodyPlan {
    Kind kind = Arena;
    bool dynamic = false;
    bool circle = false;
    Vec2 pos;
    Vec2 size; // box size, or (radius, radius)
    Vec2 velocity;
    int parent = -1; // doll part it hangs on
    Vec2 anchor;     // world point of the hinge
    float lower = 0, upper = 0;
    int doll = -1;
};

struct Part {
    Vec2 center, size;
    int parent;
    Vec2 anchor;
    float lower, upper;
};

// A standing doll with its feet on the floor, at x = 0.
const Part kDoll[17] = {
    {{0, 1.00f}, {0.36f, 0.20f}, -1, {}, 0, 0},                  // hips
    {{0, 1.20f}, {0.32f, 0.22f}, 0, {0, 1.10f}, -20, 20},        // belly
    {{0, 1.45f}, {0.40f, 0.30f}, 1, {0, 1.31f}, -20, 20},        // chest
    {{0, 1.66f}, {0.10f, 0.12f}, 2, {0, 1.60f}, -30, 30},        // neck
    {{0, 1.83f}, {0.26f, 0.26f}, 3, {0, 1.72f}, -40, 40},        // head
    {{0, 1.40f}, {0.10f, 0.30f}, 2, {0, 1.55f}, -90, 150},       // back upper arm
    {{0, 1.12f}, {0.09f, 0.26f}, 5, {0, 1.25f}, 0, 140},         // back forearm
    {{0, 0.95f}, {0.10f, 0.10f}, 6, {0, 0.99f}, -40, 40},        // back hand
    {{0, 1.40f}, {0.10f, 0.30f}, 2, {0, 1.55f}, -90, 150},       // front upper arm
    {{0, 1.12f}, {0.09f, 0.26f}, 8, {0, 1.25f}, 0, 140},         // front forearm
    {{0, 0.95f}, {0.10f, 0.10f}, 9, {0, 0.99f}, -40, 40},        // front hand
    {{0, 0.72f}, {0.14f, 0.38f}, 0, {0, 0.91f}, -90, 30},        // back thigh
    {{0, 0.34f}, {0.12f, 0.36f}, 11, {0, 0.53f}, -10, 140},      // back shin
    {{0.05f, 0.08f}, {0.22f, 0.08f}, 12, {0, 0.14f}, -30, 30},   // back foot
    {{0, 0.72f}, {0.14f, 0.38f}, 0, {0, 0.91f}, -90, 30},        // front thigh
    {{0, 0.34f}, {0.12f, 0.36f}, 14, {0, 0.53f}, -10, 140},      // front shin
    {{0.05f, 0.08f}, {0.22f, 0.08f}, 15, {0, 0.14f}, -30, 30},   // front foot
};

BodyPlan Plan(Kind kind, bool dynamic, bool circle, Vec2 pos, Vec2 size, Vec2 velocity = {}) {
    BodyPlan b;
    b.kind = kind;
    b.dynamic = dynamic;
    b.circle = circle;
    b.pos = pos;
    b.size = size;
    b.velocity = velocity;
    return b;
}

std::vector<BodyPlan> MakeScene() {
    std::vector<BodyPlan> s;
    // Walls, floor and ceiling close the arena.
    s.push_back(Plan(Arena, false, false, {0, -0.5f}, {21, 1}));
    s.push_back(Plan(Arena, false, false, {-10.25f, 5}, {0.5f, 12}));
    s.push_back(Plan(Arena, false, false, {10.25f, 5}, {0.5f, 12}));
    s.push_back(Plan(Arena, false, false, {0, 11.25f}, {21, 0.5f}));
    for (int d = 0; d < 2; ++d) {
        float x = d == 0 ? -3.0f : 3.0f;
        int first = static_cast<int>(s.size());
        for (const Part& p : kDoll) {
            BodyPlan b = Plan(Limb, true, false, p.center + Vec2{x, 0}, p.size);
            b.parent = p.parent < 0 ? -1 : first + p.parent;
            b.anchor = p.anchor + Vec2{x, 0};
            b.lower = p.lower;
            b.upper = p.upper;
            b.doll = d;
            s.push_back(b);
        }
    }
    uint32_t seed = 12345;
    auto rnd = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (int i = 0; i < 40; ++i) {
        float a = rnd() * 6.2831853f;
        s.push_back(Plan(Bullet, true, true, {-8 + 16 * rnd(), 3 + 6 * rnd()}, {0.05f, 0.05f}, {30 * std::cos(a), 30 * std::sin(a)}));
    }
    // Debris lying on the floor, apart from each other, so each piece can fall asleep.
    for (int i = 0; i < 200; ++i) {
        float x = -9.0f + 0.09f * static_cast<float>(i);
        s.push_back(Plan(Debris, true, false, {x, 0.025f}, {0.05f, 0.05f}));
    }
    return s;
}

// ---- Through our layer ----
void BuildLayer(Engine& engine, const std::vector<BodyPlan>& scene) {
    Layers::ResetToDefaults();
    const int arena = Layers::NameToLayer("Arena"), limb = Layers::NameToLayer("Limb");
    const int projectile = Layers::NameToLayer("Projectile"), garbage = Layers::NameToLayer("Garbage");
    Physics2D::IgnoreLayerCollision(projectile, garbage);
    Physics2D::IgnoreLayerCollision(projectile, projectile);
    const int layers[] = {arena, limb, projectile, garbage};
    auto material = PhysicsMaterial2D::Create(0, 1, "Bullet");

    std::vector<GameObject*> objs(scene.size(), nullptr);
    std::vector<std::vector<Collider*>> dollColliders(2);
    GameObject* fighters[2] = {engine.CreateObject("Fighter A"), engine.CreateObject("Fighter B")};
    for (size_t i = 0; i < scene.size(); ++i) {
        const BodyPlan& b = scene[i];
        GameObject* parent = nullptr;
        if (b.doll >= 0) parent = b.parent >= 0 ? objs[static_cast<size_t>(b.parent)] : fighters[b.doll];
        GameObject* o = engine.CreateObject(b.kind == Limb ? "Part" : "Piece", parent);
        o->layer = layers[b.kind];
        o->transform.SetPosition(b.pos);
        if (b.dynamic) {
            auto* rb = o->AddComponent<Rigidbody2D>();
            rb->SetUseAutoMass(true);
            if (b.kind == Bullet) {
                rb->SetGravityScale(0);
                rb->SetCollisionDetectionMode(CollisionDetectionMode2D::Continuous);
                rb->SetVelocity(b.velocity);
            }
        }
        Collider* c;
        if (b.circle) {
            auto* cc = o->AddComponent<CircleCollider2D>();
            cc->SetRadius(b.size.x);
            c = cc;
        } else {
            auto* bc = o->AddComponent<BoxCollider2D>();
            bc->SetSize(b.size);
            c = bc;
        }
        if (b.kind == Bullet) c->SetSharedMaterial(material);
        if (b.doll >= 0) dollColliders[static_cast<size_t>(b.doll)].push_back(c);
        if (b.parent >= 0) {
            auto* h = o->AddComponent<HingeJoint2D>();
            h->SetConnectedBody(objs[static_cast<size_t>(b.parent)]->GetComponent<Rigidbody2D>());
            h->SetAnchor(b.anchor - b.pos);
            h->SetUseLimits(true);
            h->SetLimits(b.lower, b.upper);
        }
        objs[i] = o;
    }
    // A fighter never collides with itself.
    for (auto& cs : dollColliders)
        for (Collider* a : cs)
            for (Collider* c : cs) Physics2D::IgnoreCollision(a, c);
    Physics2D::SyncTransforms();
}

double RunLayer(const std::vector<BodyPlan>& scene) {
    Engine engine;
    BuildLayer(engine, scene);
    engine.Frame(0); // starts
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kSteps; ++i) engine.Frame(kDt);
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count();
}

// ---- Directly in Box2D ----
struct DirectFilter : b2ContactFilter {};

double RunDirect(const std::vector<BodyPlan>& scene) {
    b2World world(b2Vec2(0, -9.81f));
    const uint16 cat[] = {1, 2, 4, 8};
    const uint16 mask[] = {0xFFFF, 0xFFFF, 1 | 2, 1 | 2 | 8};
    std::vector<b2Body*> bodies(scene.size(), nullptr);
    for (size_t i = 0; i < scene.size(); ++i) {
        const BodyPlan& b = scene[i];
        b2BodyDef def;
        def.type = b.dynamic ? b2_dynamicBody : b2_staticBody;
        def.position.Set(b.pos.x, b.pos.y);
        def.angularDamping = 0.05f;
        if (b.kind == Bullet) {
            def.gravityScale = 0;
            def.bullet = true;
            def.linearVelocity.Set(b.velocity.x, b.velocity.y);
        }
        b2Body* body = world.CreateBody(&def);
        b2FixtureDef fd;
        b2PolygonShape box;
        b2CircleShape circle;
        if (b.circle) {
            circle.m_radius = b.size.x;
            fd.shape = &circle;
        } else {
            box.SetAsBox(b.size.x * 0.5f, b.size.y * 0.5f);
            fd.shape = &box;
        }
        fd.density = 1;
        fd.friction = b.kind == Bullet ? 0.0f : 0.4f;
        fd.restitution = b.kind == Bullet ? 1.0f : 0.0f;
        fd.filter.categoryBits = cat[b.kind];
        fd.filter.maskBits = mask[b.kind];
        if (b.doll >= 0) fd.filter.groupIndex = static_cast<int16>(-(b.doll + 1));
        body->CreateFixture(&fd);
        if (b.parent >= 0) {
            b2RevoluteJointDef jd;
            jd.Initialize(bodies[static_cast<size_t>(b.parent)], body, b2Vec2(b.anchor.x, b.anchor.y));
            jd.enableLimit = true;
            jd.lowerAngle = b.lower * kDeg2Rad;
            jd.upperAngle = b.upper * kDeg2Rad;
            world.CreateJoint(&jd);
        }
        bodies[i] = body;
    }
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kSteps; ++i) world.Step(kDt, 8, 3);
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count();
}

std::vector<double> g_layer, g_direct;

void BM_Layer(benchmark::State& state) {
    static const auto scene = MakeScene();
    for (auto _ : state) {
        double t = RunLayer(scene);
        g_layer.push_back(t);
        state.SetIterationTime(t);
    }
}

void BM_Box2D(benchmark::State& state) {
    static const auto scene = MakeScene();
    for (auto _ : state) {
        double t = RunDirect(scene);
        g_direct.push_back(t);
        state.SetIterationTime(t);
    }
}

BENCHMARK(BM_Box2D)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layer)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    vm::Log::SetQuiet(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_layer.empty() || g_direct.empty()) return 0;
    // The quickest run of each: the least disturbed by whatever else the machine is doing.
    double layer = *std::min_element(g_layer.begin(), g_layer.end());
    double direct = *std::min_element(g_direct.begin(), g_direct.end());
    std::printf("figure physics_layer_ms %.3f\n", layer * 1000.0);
    std::printf("figure physics_box2d_ms %.3f\n", direct * 1000.0);
    std::printf("figure physics_overhead_ratio %.3f\n", layer / direct);
    return 0;
}
