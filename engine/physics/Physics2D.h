#pragma once
// World-wide physics settings and queries. The world belongs to the running Engine and is set
// up on first use (or by Install()); a new Engine starts a fresh world.
#include <limits>
#include <vector>

#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Joints.h"
#include "engine/physics/Rigidbody2D.h"

namespace vm {

struct RaycastHit2D {
    Collider* collider = nullptr;
    Rigidbody2D* rigidbody = nullptr;
    Transform* transform = nullptr; // of the collider's object
    Vec2 point;
    Vec2 normal;
    float distance = 0;
    float fraction = 0; // of the cast's length
    explicit operator bool() const { return collider != nullptr; }
};

struct PhysicsStats {
    int bodies = 0;        // in the world, including holders of body-less colliders
    int awakeBodies = 0;
    int restingBodies = 0; // static, with nothing on them: left out of the step's work
    int colliders = 0;
    int fixtures = 0;      // Box2D pieces the colliders are made of
    int joints = 0;
    int contacts = 0;      // touching pairs of colliders
    long long steps = 0;
};

class Physics2D {
public:
    static constexpr int AllLayers = ~0;
    static constexpr int DefaultRaycastLayers = ~(1 << 2); // all but "Ignore Raycast"

    static void Install(); // for the current Engine; harmless when already done

    static Vec2 gravity();
    static void SetGravity(Vec2 g);

    // The layer matrix (all layers collide until content says otherwise).
    static void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
    static bool GetIgnoreLayerCollision(int layerA, int layerB);
    static int GetLayerCollisionMask(int layer);
    // One pair of colliders; lifting the ignore lets them touch again.
    static void IgnoreCollision(Collider* a, Collider* b, bool ignore = true);
    static bool GetIgnoreCollision(const Collider* a, const Collider* b);
    // Every pair among these colliders, as IgnoreCollision would, but kept as one group that the
    // contact filter tells from the fixtures alone (a fighter's own parts). Colliders already in a
    // group get their pairs one by one. Lifting one pair of a group turns the group into pairs.
    static void IgnoreCollisionsAmong(const std::vector<Collider*>& colliders);

    static RaycastHit2D Raycast(Vec2 origin, Vec2 direction,
                                float distance = std::numeric_limits<float>::infinity(),
                                int layerMask = DefaultRaycastLayers);
    // Nearest first.
    static std::vector<RaycastHit2D> RaycastAll(Vec2 origin, Vec2 direction,
                                                float distance = std::numeric_limits<float>::infinity(),
                                                int layerMask = DefaultRaycastLayers);
    static std::vector<Collider*> OverlapCircleAll(Vec2 point, float radius, int layerMask = DefaultRaycastLayers);
    static Collider* OverlapCircle(Vec2 point, float radius, int layerMask = DefaultRaycastLayers);
    static Collider* OverlapPoint(Vec2 point, int layerMask = DefaultRaycastLayers);

    static bool queriesHitTriggers();
    static void SetQueriesHitTriggers(bool on);
    static bool queriesStartInColliders(); // a ray starting inside a collider hits it at distance 0
    static void SetQueriesStartInColliders(bool on);
    static void SetIterations(int velocityIterations, int positionIterations);

    // Applies pending changes (new colliders, joints, masses) now instead of at the next step.
    static void SyncTransforms();
    static PhysicsStats stats();
};

} // namespace vm
