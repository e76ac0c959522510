/*
 * Static front to the World of the running Engine. Each call fetches it through World::Get() and
 * keeps no pointer, so a new Engine's world is picked up by itself. When there is no world,
 * setters do nothing and getters return defaults, which spares callers a check. Layer rules,
 * ignored pairs and query options live in the World, and the queries here read them there.
 */
#include "engine/physics/Physics2D.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/physics/internal/World.h"

namespace vm {

using physics_detail::World;

// Asking for the world is what sets it up; the result is not needed.
void Physics2D::Install() { World::Get(); }

Vec2 Physics2D::gravity() {
    World* w = World::Get();
    // The same default pull is reported while there is no world to ask.
    if (!w) return {0, -9.81f};
    b2Vec2 g = w->b2().GetGravity();
    return {g.x, g.y};
}

void Physics2D::SetGravity(Vec2 g) {
    // One NaN here would spread to the velocity of every body that gravity acts on.
    if (!std::isfinite(g.x) || !std::isfinite(g.y)) {
        Log::Warn("gravity is not a number; kept as it was");
        return;
    }
    if (World* w = World::Get()) w->b2().SetGravity({g.x, g.y});
}

void Physics2D::IgnoreLayerCollision(int a, int b, bool ignore) {
    // The matrix stores which layers do collide, hence the negation.
    if (World* w = World::Get()) w->SetLayerCollision(a, b, !ignore);
}

bool Physics2D::GetIgnoreLayerCollision(int a, int b) {
    // Shifting a 32-bit mask by a negative count or by 32 and more is undefined, so layers outside
    // 0 to 31 count as not ignored.
    if (a < 0 || a > 31 || b < 0 || b > 31) return false;
    World* w = World::Get();
    // A set bit means the layers collide. If bit 9 is clear in the mask of layer 8, the pair (8,
    // 9) is ignored and this returns true.
    return w && !((w->LayerMask(a) >> b) & 1u);
}

int Physics2D::GetLayerCollisionMask(int layer) {
    World* w = World::Get();
    return w ? static_cast<int>(w->LayerMask(layer)) : AllLayers;
}

void Physics2D::IgnoreCollision(Collider* a, Collider* b, bool ignore) {
    if (!a || !b) {
        Log::Warn("IgnoreCollision needs two colliders");
        return;
    }
    if (World* w = World::Get()) w->SetIgnore(a, b, ignore);
}

void Physics2D::IgnoreCollisionsAmong(const std::vector<Collider*>& colliders) {
    if (World* w = World::Get()) w->IgnoreAmong(colliders);
}

bool Physics2D::GetIgnoreCollision(const Collider* a, const Collider* b) {
    if (!a || !b) return false;
    World* w = World::Get();
    return w && w->IsIgnored(a, b);
}

RaycastHit2D Physics2D::Raycast(Vec2 origin, Vec2 direction, float distance, int layerMask) {
    World* w = World::Get();
    // The null list asks for a single hit, given as the return value; RaycastAll passes a list to
    // be filled instead.
    return w ? w->Raycast(origin, direction, distance, layerMask, nullptr) : RaycastHit2D{};
}

std::vector<RaycastHit2D> Physics2D::RaycastAll(Vec2 origin, Vec2 direction, float distance, int layerMask) {
    std::vector<RaycastHit2D> out;
    if (World* w = World::Get()) w->Raycast(origin, direction, distance, layerMask, &out);
    return out;
}

namespace {
// Shared by the circle and point queries. A bad centre or radius logs a warning and leaves the
// list as it was, so callers report no hit.
void CircleQuery(Vec2 p, float r, int mask, std::vector<Collider*>& out, bool firstOnly) {
    World* w = World::Get();
    if (!w) return;
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(r) || r < 0) {
        Log::Warn("circle query with a bad centre or radius");
        return;
    }
    b2CircleShape circle;
    // A point query arrives with radius 0 and is tested as a tiny circle, since a shape without
    // any size is a poor input for overlap tests.
    circle.m_radius = std::max(r, 1e-5f);
    b2Transform xf;
    xf.Set({p.x, p.y}, 0);
    b2AABB box;
    // The box around the circle in world units: centre (2, 3) with radius 1 gives (1, 2) to (3,
    // 4).
    box.lowerBound = {p.x - r, p.y - r};
    box.upperBound = {p.x + r, p.y + r};
    w->Overlap(circle, xf, box, mask, out, firstOnly);
}
} // namespace

std::vector<Collider*> Physics2D::OverlapCircleAll(Vec2 p, float r, int mask) {
    std::vector<Collider*> out;
    CircleQuery(p, r, mask, out, false);
    return out;
}

Collider* Physics2D::OverlapCircle(Vec2 p, float r, int mask) {
    std::vector<Collider*> out;
    // With firstOnly set, one collider is enough. It is whichever the world finds first, not
    // necessarily the nearest.
    CircleQuery(p, r, mask, out, true);
    return out.empty() ? nullptr : out.front();
}

Collider* Physics2D::OverlapPoint(Vec2 p, int mask) {
    std::vector<Collider*> out;
    CircleQuery(p, 0, mask, out, true);
    return out.empty() ? nullptr : out.front();
}

bool Physics2D::queriesHitTriggers() {
    World* w = World::Get();
    // Without a world this reads as true.
    return !w || w->hitTriggers;
}
void Physics2D::SetQueriesHitTriggers(bool on) {
    if (World* w = World::Get()) w->hitTriggers = on;
}
bool Physics2D::queriesStartInColliders() {
    World* w = World::Get();
    return !w || w->startInColliders;
}
void Physics2D::SetQueriesStartInColliders(bool on) {
    if (World* w = World::Get()) w->startInColliders = on;
}

void Physics2D::SetIterations(int velocityIterations, int positionIterations) {
    World* w = World::Get();
    if (!w) return;
    // At least one pass of each kind is kept, so zero or negative counts cannot switch the solver
    // off.
    w->velocityIterations = std::max(1, velocityIterations);
    w->positionIterations = std::max(1, positionIterations);
}

void Physics2D::SyncTransforms() {
    if (World* w = World::Get()) w->Flush();
}

PhysicsStats Physics2D::stats() {
    World* w = World::Get();
    return w ? w->Stats() : PhysicsStats{};
}

} // namespace vm
