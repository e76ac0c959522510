/*
 * Runs the 2D physics of one Engine on a b2World: components become Box2D bodies, fixtures and
 * joints, and motion and contacts come back to them. Changes set marks and dirty_, and Flush works
 * them off in the order colliders, shapes, masses, joints, since the later ones read the earlier.
 * Step checks the hierarchy, brings moved transforms to the bodies, simulates, writes poses back
 * parents first and then runs callbacks. Box2D's contact calls just fill pairs_ and events_,
 * because the world is locked while it steps and handlers may want to change it.
 */
#include "engine/physics/internal/World.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>
#include <utility>

#include "engine/core/Camera.h"
#include "engine/core/Log.h"

namespace vm::physics_detail {

namespace {

// The world of the latest engine to use physics. Get replaces it when the engine differs, and the
// destructor clears it only if it still points to the world that is going.
World* g_world = nullptr;

constexpr float kTwoPi = 6.28318530717958647692f;

b2Vec2 ToB2(Vec2 v) { return {v.x, v.y}; }
Vec2 FromB2(const b2Vec2& v) { return {v.x, v.y}; }

// Gives the equivalent angle within half a turn, between -pi and pi. A turn of 270 degrees, in
// radians, comes back as -90.
float Remainder2Pi(float a) { return std::remainder(a, kTwoPi); }

bool Finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// UpdateShapes stores the state's address in the fixtures it creates, which is what makes this
// cast valid.
ColliderState* StateOf(const b2Fixture* f) {
    return reinterpret_cast<ColliderState*>(const_cast<b2Fixture*>(f)->GetUserData().pointer);
}
// AddBody and Attach store the address. The ground body has no user data, so for it this gives
// null.
BodyState* StateOf(b2Body* b) { return reinterpret_cast<BodyState*>(b->GetUserData().pointer); }

b2BodyType ToB2(RigidbodyType2D t) {
    switch (t) {
    case RigidbodyType2D::Kinematic: return b2_kinematicBody;
    case RigidbodyType2D::Static: return b2_staticBody;
    default: return b2_dynamicBody;
    }
}

bool IsPhysicsComponent(const Component* c) {
    return ComponentAs<Collider>(c) || ComponentAs<Rigidbody2D>(c) || ComponentAs<Joint2D>(c);
}

// True when the object carries something besides colliders, bodies and joints, so that a callback
// could find a receiver.
bool AnyListener(const GameObject* o) {
    for (auto& c : o->components())
        if (!IsPhysicsComponent(c.get())) return true;
    return false;
}

// Whether a component on the object overrides one of the hooks.
bool AnyHook(const GameObject* o, uint32_t hooks) {
    for (auto& c : o->components())
        if (c->hooks() & hooks) return true;
    return false;
}

// Box2D fills a degenerate polygon with a unit box; refuse those first.
bool MakePolygon(const ShapeDesc& d, b2PolygonShape& out) {
    b2Vec2 pts[b2_maxPolygonVertices];
    int n = 0;
    // The same distance at which b2PolygonShape::Set welds points, so n counts the corners Set
    // will be left with.
    const float weld = 0.5f * b2_linearSlop;
    for (int i = 0; i < d.count && i < b2_maxPolygonVertices; ++i) {
        b2Vec2 p = ToB2(d.points[i]);
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
        bool unique = true;
        for (int j = 0; j < n; ++j)
            if (b2DistanceSquared(p, pts[j]) < weld * weld) unique = false;
        if (unique) pts[n++] = p;
    }
    if (n < 3) return false;
    float area = 0;
    // The cross products add up to twice the signed area: a unit square gives 2 or -2 depending on
    // its winding, hence the fabs and the half below.
    for (int i = 0; i < n; ++i) area += b2Cross(pts[i], pts[(i + 1) % n]);
    if (std::fabs(area) * 0.5f < 1e-5f) return false;
    out.Set(pts, n);
    // Set builds a convex hull and may drop points that lie on a line, so the corner count is
    // checked again.
    return out.m_count >= 3;
}

// A capsule as one fixture instead of two circles and a box: a core of eight corners around the
// segment (four on each cap, 60 degrees apart), rounded by Box2D's polygon skin radius, so the
// broad phase and the contact filter see one piece instead of three. The core reaches half the
// radius and the skin the other half: round against circles, and against polygons (whose test in
// Box2D only looks along face normals) a twelve-sided cap within 8 % of the radius.
// Box2D 2.4 leaves the skin out of a polygon's mass, bounds, ray casts and point tests, so those
// are answered here for the capsule itself; the mass is the one two circles and a box had, so a
// body weighs and turns as before.
class CapsuleShape final : public b2PolygonShape {
public:
    // Corners 0..3 go round the cap at b, 4..7 round the cap at a, counter-clockwise.
    void SetCapsule(b2Vec2 a, b2Vec2 b, float r) {
        // The ends must not coincide, or u has no direction. MakeCapsule refuses such segments
        // before calling this.
        b2Vec2 u = b - a;
        u.Normalize();
        const b2Vec2 n(-u.y, u.x);
        // Core and skin share the radius evenly: with r = 1 the corners lie 0.5 from the segment
        // and m_radius adds the other 0.5.
        const float rc = 0.5f * r, c30 = 0.86602540f, s30 = 0.5f;
        const b2Vec2 dirs[8] = {-n, c30 * u - s30 * n, c30 * u + s30 * n, n, n, -c30 * u + s30 * n, -c30 * u - s30 * n, -n};
        for (int i = 0; i < 8; ++i) m_vertices[i] = (i < 4 ? b : a) + rc * dirs[i];
        m_count = 8;
        for (int i = 0; i < 8; ++i) {
            b2Vec2 e = m_vertices[(i + 1) % 8] - m_vertices[i];
            // The cross with 1 turns an edge a quarter turn clockwise, which points outwards
            // because the corners run counter-clockwise: the bottom edge (1, 0) gives (0, -1).
            m_normals[i] = b2Cross(e, 1.0f);
            m_normals[i].Normalize();
        }
        m_centroid = 0.5f * (a + b);
        m_radius = r - rc;
    }
    // Corners 4 and 7 lie straight across the segment at a, so their midpoint is a itself. The
    // ends are recovered this way because the class may not grow by fields of its own; B() and R()
    // do likewise.
    b2Vec2 A() const { return 0.5f * (m_vertices[4] + m_vertices[7]); }
    b2Vec2 B() const { return 0.5f * (m_vertices[0] + m_vertices[3]); }
    float R() const { return b2Distance(m_vertices[0], B()) + m_radius; }

    // CreateFixture stores a clone of the shape it is given. Without this override the fixture
    // would hold a plain polygon and lose the capsule's own mass, bounds and ray tests.
    b2Shape* Clone(b2BlockAllocator* allocator) const override {
        // Box2D frees a polygon's block by the size of b2PolygonShape; ours is that size.
        void* mem = allocator->Allocate(sizeof(b2PolygonShape));
        auto* copy = new (mem) CapsuleShape;
        *copy = *this;
        return copy;
    }

    bool TestPoint(const b2Transform& xf, const b2Vec2& p) const override {
        return SegmentDistanceSquared(b2MulT(xf, p)) <= R() * R();
    }

    void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32) const override {
        const b2Vec2 a = b2Mul(xf, A()), b = b2Mul(xf, B());
        const float r = R();
        // The box of the segment grown by the radius on all sides: ends (0, 0) and (2, 0) with
        // radius 0.5 give (-0.5, -0.5) to (2.5, 0.5).
        aabb->lowerBound = b2Min(a, b) - b2Vec2(r, r);
        aabb->upperBound = b2Max(a, b) + b2Vec2(r, r);
    }

    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32) const override {
        const b2Vec2 p1 = b2MulT(xf.q, input.p1 - xf.p), p2 = b2MulT(xf.q, input.p2 - xf.p);
        const b2Vec2 a = A(), b = B();
        const float r = R();
        if (SegmentDistanceSquared(p1) < r * r) return false; // starting inside, as Box2D's shapes do
        const b2Vec2 d = p2 - p1;
        const float dd = b2Dot(d, d);
        if (dd < b2_epsilon) return false;
        // Shrinks with each accepted hit, so the caps and then the sides compete for the nearest
        // entry. The circles are tested whole; a hit on their inner half loses to the side the ray
        // came through.
        float best = input.maxFraction;
        b2Vec2 normal;
        bool hit = false;
        for (const b2Vec2& c : {a, b}) {
            const b2Vec2 s = p1 - c;
            // Solves |s + t * d| = r for t; a negative sigma means the line misses the circle, and
            // the smaller root is the entry. For p1 = (-3, 0), d = (4, 0), a circle at the origin
            // and r = 1: k = -12, sigma = 144 - 16 * 8 = 16, t = (12 - 4) / 16 = 0.5, which is the
            // point (-1, 0).
            const float k = b2Dot(s, d), sigma = k * k - dd * (b2Dot(s, s) - r * r);
            if (sigma < 0.0f) continue;
            const float t = -(k + std::sqrt(sigma)) / dd;
            if (t >= 0.0f && t <= best) {
                best = t;
                normal = s + t * d;
                hit = true;
            }
        }
        b2Vec2 u = b - a;
        const float len = u.Normalize();
        const b2Vec2 n(-u.y, u.x);
        for (const b2Vec2& side : {n, -n}) {
            const float dn = b2Dot(d, side);
            // A ray that runs along this side or away from it cannot enter through it.
            if (dn >= 0.0f) continue;
            const float t = b2Dot(a + r * side - p1, side) / dn;
            if (t < 0.0f || t > best) continue;
            // The straight side ends where the caps begin; a hit beyond either end belongs to the
            // circles tested above.
            const float along = b2Dot(p1 + t * d - a, u);
            if (along < 0.0f || along > len) continue;
            best = t;
            normal = side;
            hit = true;
        }
        if (!hit) return false;
        normal.Normalize();
        output->fraction = best;
        output->normal = b2Mul(xf.q, normal);
        return true;
    }

    void ComputeMass(b2MassData* massData, float density) const override {
        const b2Vec2 a = A(), b = B();
        const float r = R();
        b2CircleShape ca, cb;
        ca.m_p = a;
        ca.m_radius = r;
        cb.m_p = b;
        cb.m_radius = r;
        b2PolygonShape box;
        const b2Vec2 u = b - a;
        // The box covers the segment's length and overlaps half of both circles, and the overlap
        // is counted twice on purpose of keeping the sum. A segment of length 2 with radius 1 and
        // density 1 weighs 2 * pi + 4, about 10.28.
        box.SetAsBox(0.5f * u.Length(), r, 0.5f * (a + b), std::atan2(u.y, u.x));
        b2MassData parts[3];
        ca.ComputeMass(&parts[0], density);
        cb.ComputeMass(&parts[1], density);
        box.ComputeMass(&parts[2], density);
        massData->mass = 0;
        massData->center.SetZero();
        massData->I = 0;
        for (const b2MassData& m : parts) {
            massData->mass += m.mass;
            massData->center += m.mass * m.center;
            // Box2D gives each part's inertia about the shape's origin, not the part's centre, so
            // the three can be added directly.
            massData->I += m.I;
        }
        // With density 0 the mass is 0 and the centre stays at zero instead of being divided.
        if (massData->mass > 0) massData->center *= 1.0f / massData->mass;
    }

private:
    float SegmentDistanceSquared(b2Vec2 p) const {
        const b2Vec2 a = A(), ab = B() - a;
        const float l2 = b2Dot(ab, ab);
        // Clamping t keeps the nearest point on the segment, which rounds the ends. A segment of
        // no length counts as the point a.
        const float t = l2 > 0 ? std::clamp(b2Dot(p - a, ab) / l2, 0.0f, 1.0f) : 0.0f;
        return b2DistanceSquared(p, a + t * ab);
    }
};
static_assert(sizeof(CapsuleShape) == sizeof(b2PolygonShape), "Box2D frees shapes by their base size");

// Shorter than Box2D can weld apart, a capsule is a circle.
bool MakeCapsule(const ShapeDesc& d, CapsuleShape& out) {
    const b2Vec2 a = ToB2(d.points[0]), b = ToB2(d.points[1]);
    // The radius test is negated so that NaN fails it as well.
    if (!Finite(d.points[0]) || !Finite(d.points[1]) || !(d.radius > 1e-4f) || !std::isfinite(d.radius)) return false;
    // False here does not mean the piece is lost: UpdateShapes then tries it as a circle through
    // AsCircle.
    if (b2Distance(a, b) < b2_linearSlop) return false;
    out.SetCapsule(a, b, d.radius);
    return true;
}

bool MakeCircle(const ShapeDesc& d, b2CircleShape& out) {
    if (!(d.radius > 1e-4f) || !Finite(d.center) || !std::isfinite(d.radius)) return false;
    out.m_p = ToB2(d.center);
    out.m_radius = d.radius;
    return true;
}

// A capsule too short for a core is the circle around its middle.
ShapeDesc AsCircle(const ShapeDesc& d) {
    if (d.kind != ShapeDesc::Capsule) return d;
    ShapeDesc c;
    c.kind = ShapeDesc::Circle;
    c.center = (d.points[0] + d.points[1]) * 0.5f;
    c.radius = d.radius;
    return c;
}

} // namespace

// World units a kinematic object may move between two steps and still be swept there by velocity;
// a longer move is a jump that pushes nothing on its way.
float World::kTeleportDistance = 2.5f;

// ---- PairSet ----
bool PairSet::insert(uint64_t key) {
    if (contains(key)) return false;
    // Zero marks an empty slot in the table, so the key 0 is kept in a flag of its own.
    if (key == 0) return hasZero_ = true;
    // At least half the slots stay empty, which guarantees that probing ends. With 64 slots, 32
    // keys fit and the 33rd gives 66 > 64 and doubles the table.
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    size_t i = Home(key);
    while (slots_[i] != 0) i = (i + 1) & mask_;
    slots_[i] = key;
    ++count_;
    return true;
}

bool PairSet::erase(uint64_t key) {
    if (key == 0) return std::exchange(hasZero_, false);
    // Also covers a table that was never allocated, where there would be no slot to read.
    if (count_ == 0) return false;
    size_t i = Home(key);
    while (slots_[i] != key) {
        if (slots_[i] == 0) return false;
        i = (i + 1) & mask_;
    }
    // Close the gap: later keys of the run move up unless their home lies after the gap.
    for (size_t j = (i + 1) & mask_; slots_[j] != 0; j = (j + 1) & mask_) {
        const size_t home = Home(slots_[j]);
        // A key stays if its home lies after the gap i and up to its place j, counted round the
        // end of the table. With the gap at 5 and a key at 7, home 6 stays while home 5 moves up.
        // With the gap at 62 of 64 and a key at 1, homes 63, 0 and 1 stay. Moving a key wrongly,
        // or leaving one behind the gap, would make later lookups stop too early.
        const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (stays) continue;
        slots_[i] = slots_[j];
        i = j;
    }
    slots_[i] = 0;
    --count_;
    return true;
}

void PairSet::Grow() {
    std::vector<uint64_t> old = std::move(slots_);
    const size_t n = old.empty() ? 64 : old.size() * 2;
    slots_.assign(n, 0);
    // The size stays a power of two, so the mask wraps an index with one AND. For 64 slots mask_
    // is 63 and shift_ is 64 - 6 = 58.
    mask_ = n - 1;
    shift_ = 64 - std::countr_zero(n);
    for (uint64_t k : old)
        if (k != 0) {
            // The keys are known to differ, so looking for a free slot is enough. count_ and
            // hasZero_ carry over unchanged.
            size_t i = Home(k);
            while (slots_[i] != 0) i = (i + 1) & mask_;
            slots_[i] = k;
        }
}

// ---- Chain ----
void Chain::Build(GameObject* from, const GameObject* stop) {
    links.clear();
    // Lists the objects from the given one upwards, leaving out stop; a null stop goes up to the
    // root. Starting at stop itself gives an empty chain, which is the case of a collider on its
    // body's own object.
    for (GameObject* o = from; o && o != stop; o = o->parent()) links.push_back({o, o->parent(), PoseOf(o->transform)});
}

bool Chain::Valid() const {
    // Bottom up: each checked parent is known alive before it is read.
    for (const Link& l : links)
        if (l.obj->parent() != l.parent) return false;
    return true;
}

bool Chain::PosesChanged() const {
    // Compares with the poses last taken in, so a caller that handles the change must call
    // RefreshPoses or it will see the same change again.
    for (const Link& l : links)
        if (!(PoseOf(l.obj->transform) == l.pose)) return true;
    return false;
}

void Chain::RefreshPoses() {
    for (Link& l : links) l.pose = PoseOf(l.obj->transform);
}

Affine2 Chain::Product(size_t from) const {
    Affine2 m;
    // Multiplies from the top of the chain down to link from. With links object, parent,
    // grandparent, Product(0) is the object's own frame and Product(1) that of its parent, which
    // WriteBack needs.
    for (size_t i = links.size(); i-- > from;) m = m * links[i].obj->transform.LocalMatrix();
    return m;
}

// ---- Lifetime ----
World::World(Engine* e) : engine(e), world_(b2Vec2(0.0f, -9.81f)) {
    world_.SetContactListener(this);
    world_.SetContactFilter(this);
    world_.SetDestructionListener(this);
    // A static body at the origin without user data. It is the other end of target joints and of
    // hinges that have no connected body.
    b2BodyDef def;
    def.type = b2_staticBody;
    ground_ = world_.CreateBody(&def);
    // One row of 32 bits per layer, with bit b of row a saying whether a and b collide. All bits
    // start set.
    for (auto& m : collides_) m = ~0u;
    events_.reserve(64);
    pairs_.reserve(256);
    pairIndex_.reserve(512);
    stays_.reserve(64);
    shapes_.reserve(16);
}

void World::RenewIfEmpty() {
    // Colliders still waiting to be attached have nothing in Box2D yet: they attach to the new world.
    if (!used_ || !bodies_.empty() || !colliders_.empty() || !joints_.empty() || inStep_ || dispatching_ || flushing_)
        return;
    // From here on nothing of ours lives in the old b2World: no body, collider or joint is
    // recorded, and no step, flush or callback is running that could hold a pointer into it.
    used_ = false;
    const b2Vec2 gravity = world_.GetGravity();
    // The new world is built at the same address. Gravity is carried over by hand; the listeners
    // and the ground body belonged to the old one and must be set again.
    world_.~b2World();
    new (&world_) b2World(gravity);
    world_.SetContactListener(this);
    world_.SetContactFilter(this);
    world_.SetDestructionListener(this);
    b2BodyDef def;
    def.type = b2_staticBody;
    ground_ = world_.CreateBody(&def);
    events_.clear();
    pairs_.clear();
    pairIndex_.clear();
    stays_.clear();
    pendingColliders_.clear(); // only the places of removed ones are left
    geometryDirty_.clear();
    dirtyJoints_.clear();
    reattach_.clear();
    // Group numbers start over only when no group still holds one.
    if (groups_.empty()) nextGroup_ = 1;
}

World::~World() {
    // Components leave before their engine's systems (and so this world) go; anything still
    // recorded here is only memory.
    for (auto* j : joints_) delete j;
    std::vector<BodyState*> owned;
    // States without a component are holders, owned by their collider state. They are left out
    // here, before the colliders are deleted, because afterwards bodies_ would point at freed
    // holders.
    for (auto* b : bodies_)
        if (b->rb) owned.push_back(b);
    bodies_.clear();
    for (auto* c : colliders_) delete c; // with its fixed holder
    for (auto* b : owned) delete b;
    if (g_world == this) g_world = nullptr;
}

World* World::Get() {
    if (!Engine::Exists()) {
        Log::Error("physics used with no engine running");
        return nullptr;
    }
    Engine* e = &Engine::Get();
    // A world made for an earlier engine does not count; a fresh one is made for the current
    // engine.
    if (g_world && g_world->engine == e) return g_world;
    auto* w = new World(e);
    g_world = w;
    // The engine's systems own the world: it goes when they go, with the engine.
    std::shared_ptr<World> owner(w, [](World* p) { delete p; });
    e->AddSystem(Phase::FixedStep, [owner](float dt) { owner->Step(dt); });
    e->AddSystem(Phase::AfterLate, [owner](float) { owner->CheckVisibility(); });
    // The handler holds a plain pointer, so it compares it with g_world before use.
    e->AddSceneBuildingHandler([w](int) {
        if (g_world == w) w->RenewIfEmpty();
    });
    return w;
}

World* World::Peek() {
    // Unlike Get, this does not create a world or log when there is none for the running engine.
    if (!g_world || !Engine::Exists() || g_world->engine != &Engine::Get()) return nullptr;
    return g_world;
}

// ---- Bodies ----
BodyState* World::FindOwner(GameObject* from) const {
    // Starts at the object itself and goes up. A body component without rt_ is passed over, so a
    // collider below a disabled body goes to the next live one above, or gets a holder.
    for (GameObject* o = from; o; o = o->parent())
        for (auto& c : o->components())
            if (auto* r = ComponentAs<Rigidbody2D>(c.get()); r && r->rt_) return r->rt_.p;
    return nullptr;
}

void World::ResolveParent(BodyState* b) {
    BodyState* p = nullptr;
    // Starts above the object, as the body would otherwise find itself. Holders have no component
    // and so no parent body.
    if (b->rb && b->obj->parent()) p = FindOwner(b->obj->parent());
    if (p != b->parent || (p ? p->depth + 1 : 0) != b->depth) {
        // Bodies below this one must find their depth again.
        for (BodyState* o : bodies_)
            if (o->parent == b) o->chainDirty = true;
    }
    if (p != b->parent) {
        if (b->parent) --b->parent->childBodies;
        if (p) ++p->childBodies;
    }
    // The parent now has a body below it that reads its pose, so it may no longer sit out the
    // steps.
    if (p && p->resting) Unrest(p);
    b->parent = p;
    // The chain stops short of the parent body's object, so its product is the pose relative to
    // that body.
    b->chain.Build(b->obj, p ? p->obj : nullptr);
    b->depth = p ? p->depth + 1 : 0;
    b->chainDirty = false;
    // The pose has to be read again through the new chain even if no local value changed.
    b->forceSync = true;
    sortDirty_ = true;
}

void World::SortBodies() {
    sortDirty_ = false;
    bool sorted = std::is_sorted(bodies_.begin(), bodies_.end(),
                                 [](const BodyState* a, const BodyState* b) { return a->depth < b->depth; });
    if (!sorted) {
        // Step and WriteBack rely on parents coming before their children. The stable sort keeps
        // bodies of equal depth in their order, and the active list is rebuilt only if something
        // moved.
        std::stable_sort(bodies_.begin(), bodies_.end(),
                         [](const BodyState* a, const BodyState* b) { return a->depth < b->depth; });
        activeDirty_ = true;
    }
}

// Everything a step would do to the body is nothing: static, unmoved (checked at each step's
// start), at the root, with no fixtures, joints, bodies below or pending work.
bool World::CanRest(const BodyState* b) const {
    // A root object has a chain of exactly one link without a parent, which is why Step can watch
    // a resting body by looking at links[0] alone.
    return b->rb && b->body && b->body->GetType() == b2_staticBody && b->body->IsEnabled() && b->colliders.empty() &&
           b->joints.empty() && b->childBodies == 0 && !b->parent && b->chain.links.size() == 1 &&
           !b->chain.links[0].parent && !b->chainDirty && !b->forceSync && !b->movePos && !b->moveRot &&
           !b->moveWrite && !b->massDirty && !b->aabbDirty && !b->driven;
}

void World::Rest(BodyState* b) {
    b->resting = true;
    // Remembers the place in resting_, so that Unrest can remove the body without a search.
    b->restIndex = resting_.size();
    resting_.push_back(b);
    activeDirty_ = true;
}

void World::Unrest(BodyState* b) {
    if (!b || !b->resting) return;
    b->resting = false;
    BodyState* last = resting_.back();
    // The last entry fills the hole and learns its new place. This also works when b is itself the
    // last.
    resting_[b->restIndex] = last;
    last->restIndex = b->restIndex;
    resting_.pop_back();
    activeDirty_ = true;
}

const std::vector<BodyState*>& World::Active() {
    // Rest and Unrest only set the flag, so a loop over the returned list may call them and still
    // see the list it started with. Calling Active() again inside such a loop could rebuild the
    // list under it.
    if (activeDirty_) {
        activeDirty_ = false;
        active_.clear();
        for (BodyState* b : bodies_)
            if (!b->resting) active_.push_back(b);
    }
    return active_;
}

void World::RegisterBody(BodyState* b) {
    // Tells RenewIfEmpty that this b2World has held something and is worth replacing.
    used_ = true;
    bodies_.push_back(b);
    sortDirty_ = true;
    activeDirty_ = true;
}

void World::UnregisterBody(BodyState* b) {
    // Must come first, or resting_ would keep a pointer to a state about to be freed.
    Unrest(b);
    auto it = std::find(bodies_.begin(), bodies_.end(), b);
    if (it != bodies_.end()) bodies_.erase(it);
    activeDirty_ = true;
}

void World::AddBody(Rigidbody2D* rb) {
    if (rb->rt_) return;
    auto* b = new BodyState;
    b->world = this;
    b->obj = rb->gameObject();
    b->rb = rb;
    rb->rt_.p = b;
    ResolveParent(b);
    Affine2 w = b->obj->transform.WorldMatrix();
    b->w = w;
    b->angleDeg = w.AngleDegrees();
    b->scale = w.Scale();
    // Each new world pose of a body gets a fresh number. A child remembers the number of its
    // parent's pose it last used and knows by a difference that the parent moved.
    b->wStamp = ++stamp_;
    b->parentStampSeen = b->parent ? b->parent->wStamp : 0;
    // ResolveParent asked for a sync, but the pose has just been read here.
    b->forceSync = false;

    b2BodyDef def;
    def.type = ToB2(rb->bodyType_);
    Vec2 p = w.Translation();
    if (!Finite(p)) {
        Log::Error("rigid body on '%s' has no valid position; placed at the origin", b->obj->name.c_str());
        p = {};
    }
    def.position = ToB2(p);
    def.angle = b->angleDeg * kDeg2Rad;
    def.linearVelocity = ToB2(rb->velocity_);
    def.angularVelocity = rb->angularVelocity_ * kDeg2Rad;
    def.linearDamping = rb->drag_;
    def.angularDamping = rb->angularDrag_;
    def.gravityScale = rb->gravityScale_;
    def.bullet = rb->detection_ == CollisionDetectionMode2D::Continuous;
    def.fixedRotation = rb->freezeRotation_;
    def.enabled = rb->simulated_;
    // Lets contact callbacks get from a Box2D body back to this state.
    def.userData.pointer = reinterpret_cast<uintptr_t>(b);
    b->body = world_.CreateBody(&def);
    RegisterBody(b);

    // Colliders and bodies below now hang on this body.
    std::vector<Collider*> cols;
    b->obj->GetComponentsInChildren(cols);
    for (Collider* c : cols) {
        ColliderState* cs = c->rt_.p;
        // Colliders that wait already will look for their owner when Flush attaches them.
        if (!cs || cs->pending || cs->owner == b) continue;
        // Moves over just those whose nearest live body is now this one; a collider below a deeper
        // body keeps its owner. Detach queues it for attaching again.
        if (FindOwner(c->gameObject()) == b) Detach(cs);
    }
    std::vector<Rigidbody2D*> rbs;
    b->obj->GetComponentsInChildren(rbs);
    for (Rigidbody2D* r : rbs)
        if (r != rb && r->rt_) {
            // These bodies may have a new parent. The next step resolves it while going through
            // the active list, which is why a resting one must return to it.
            r->rt_->chainDirty = true;
            Unrest(r->rt_.p);
        }
    // A joint without a Box2D joint may have been waiting for this body, so the next Flush tries
    // it again.
    for (JointState* js : joints_)
        if (!js->j) js->pending = true;
    b->massDirty = true;
    dirty_ = true;
}

void World::DestroyBodyState(BodyState* b, bool reattachColliders) {
    for (ColliderState* c : b->colliders) {
        c->owner = nullptr;
        c->chain.links.clear();
        // True when the body goes and its colliders must find another owner or a holder. False
        // when a collider gives up its own holder, where the caller decides what becomes of it.
        if (reattachColliders) {
            c->pending = true;
            pendingColliders_.push_back(c);
            dirty_ = true;
        }
    }
    // A copy, since DestroyJoint takes the joint out of b->joints while the loop runs.
    auto joints = b->joints;
    for (JointState* js : joints) DestroyJoint(js);
    for (BodyState* o : bodies_)
        if (o->parent == b) {
            o->parent = nullptr;
            o->chainDirty = true;
        }
    if (b->parent) --b->parent->childBodies;
    b->parent = nullptr;
    UnregisterBody(b);
    // The collider states and b must still exist at this point, because EndContact reads them
    // through the user data.
    if (b->body) world_.DestroyBody(b->body); // reports the ended contacts
    b->body = nullptr;
    // Fixtures went with the body.
    for (ColliderState* c : b->colliders) c->fixtures.clear();
    b->colliders.clear();
}

void World::RemoveBody(Rigidbody2D* rb, bool notify) {
    BodyState* b = rb->rt_.p;
    if (!b) return;
    // The colliders are queued again; without another body above they become fixed shapes.
    DestroyBodyState(b, true);
    rb->rt_.p = nullptr;
    // A body that comes back starts at rest.
    rb->velocity_ = {};
    rb->angularVelocity_ = 0;
    delete b;
    // Runs the exit callbacks now. Inside a running callback this does nothing, and the outer pass
    // delivers them.
    if (notify) DispatchQueued();
}

void World::ApplyBodySettings(BodyState* b) {
    Rigidbody2D* rb = b->rb;
    if (!rb || !b->body) return;
    b2Body* body = b->body;
    body->SetGravityScale(rb->gravityScale_);
    body->SetLinearDamping(rb->drag_);
    body->SetAngularDamping(rb->angularDrag_);
    body->SetBullet(rb->detection_ == CollisionDetectionMode2D::Continuous);
    if (body->IsFixedRotation() != rb->freezeRotation_) {
        // Box2D resets its mass data here from the densities, which drops a mass set by hand; the
        // mark below brings it back at the next Flush.
        body->SetFixedRotation(rb->freezeRotation_);
        Unrest(b);
        b->massDirty = true;
        dirty_ = true;
    }
}

void World::ApplyMass(BodyState* b) {
    b->massDirty = false;
    if (!b->body || !b->rb || b->body->GetType() != b2_dynamicBody) return;
    Rigidbody2D* rb = b->rb;
    // Starts over from what the fixtures weigh, so values set by an earlier call do not pile up.
    b->body->ResetMassData();
    b2MassData md;
    b->body->GetMassData(&md);
    // A body whose fixtures weigh nothing counts as 1, which keeps the division below valid.
    float autoMass = md.mass > 0 ? md.mass : 1.0f;
    float centerInertia = md.I - md.mass * b2Dot(md.center, md.center);
    float mass = rb->useAutoMass_ ? autoMass : std::max(rb->mass_, 1e-4f);
    // The shape's inertia grows with the mass: fixtures weighing 2 with inertia 4 about their
    // centre give 4 * 3 / 2 = 6 for a set mass of 3.
    centerInertia *= mass / autoMass;
    b2Vec2 center = md.center;
    // The set centre is in the object's frame, while Box2D knows no scale: (1, 0) under scale (-2,
    // 1) becomes (-2, 0).
    if (rb->customCenterOfMass_) center = {rb->centerOfMass_.x * b->scale.x, rb->centerOfMass_.y * b->scale.y};
    // A body without area still turns (as a small disc would).
    if (!(centerInertia > 0)) centerInertia = mass * 0.01f;
    md.mass = mass;
    md.center = center;
    // SetMassData expects the inertia about the body's origin, so the share of the offset centre
    // is added back.
    md.I = centerInertia + mass * b2Dot(center, center);
    b->body->SetMassData(&md);
    // The spring values of a target joint are worked out from the mass and would be too weak or
    // too stiff after a change.
    for (JointState* js : b->joints)
        if (js->isTarget) js->tuneDirty = true;
}

void World::RefreshMaterials(BodyState* b) {
    for (ColliderState* c : b->colliders)
        for (b2Fixture* f : c->fixtures) {
            f->SetFriction(c->col->friction());
            f->SetRestitution(c->col->bounciness());
        }
    if (!b->body) return;
    // Box2D mixes friction and restitution when a contact is made and keeps the result, so
    // contacts that exist already have to be told.
    for (b2ContactEdge* e = b->body->GetContactList(); e; e = e->next) {
        e->contact->ResetFriction();
        e->contact->ResetRestitution();
    }
}

void World::WriteBack(BodyState* b) {
    b2Body* body = b->body;
    Vec2 p = FromB2(body->GetPosition());
    float theta = WrapAngle(body->GetAngle() * kRad2Deg);
    Affine2 pw = b->parent ? b->parent->w : Affine2{};
    float pa;
    if (b->chain.links.size() > 1) {
        // The frame of the object's direct parent: the parent body's pose times the plain objects
        // in between, leaving out the object's own link.
        pw = pw * b->chain.Product(1);
        pa = pw.AngleDegrees();
    } else {
        pa = b->parent ? b->parent->angleDeg : 0.0f;
    }
    Vec2 lp = pw.Inverse().Apply(p);
    // Under a mirrored parent a local turn shows reversed.
    float lr = WrapAngle(pw.Mirrored() ? pa - theta : theta - pa);
    Transform& t = b->obj->transform;
    // Writes the plane position and the turn about z; the scale is left alone.
    t.localPosition.x = lp.x;
    t.localPosition.y = lp.y;
    t.localEulerAngles.z = lr;
    if (!b->chain.links.empty()) {
        // A scale set since the last step (a body mirrored and then turned by hand before it
        // ever stepped) is not ours to take in here: the next step must still see it and reshape.
        LocalPose& seen = b->chain.links[0].pose;
        const float sx = seen.sx, sy = seen.sy;
        // Takes in the pose just written, or the next step would mistake it for a move made by
        // hand and sync it back to the body.
        seen = PoseOf(t);
        seen.sx = sx;
        seen.sy = sy;
    }
    const b2Rot& q = body->GetTransform().q; // Box2D already has the sine and cosine
    // The two columns are the turned axes times the scale. At 90 degrees with scale (2, 1) they
    // are (0, 2) and (-1, 0).
    b->w = {q.c * b->scale.x, q.s * b->scale.x, -q.s * b->scale.y, q.c * b->scale.y, p.x, p.y};
    b->angleDeg = theta;
    // Tells the bodies below that this one moved; they come later in the order and read the new w.
    b->wStamp = ++stamp_;
    b->parentStampSeen = b->parent ? b->parent->wStamp : 0;
}

void World::SetBodyPose(BodyState* b, Vec2 p, float angleDeg) {
    if (!b->body || !Finite(p) || !std::isfinite(angleDeg)) {
        Log::Warn("ignored a body pose that is not a number");
        return;
    }
    float cur = b->body->GetAngle();
    // Box2D's angle may have gone past a full turn. The equivalent nearest to it is used: at 370
    // degrees a request for 0 sets 360, so hinge angles do not jump by a turn.
    float a = cur + Remainder2Pi(angleDeg * kDeg2Rad - cur);
    b->body->SetTransform(ToB2(p), a);
    if (b->body->GetType() == b2_dynamicBody) b->body->SetAwake(true);
    // The object's transform follows at once instead of after the next step.
    WriteBack(b);
}

// ---- Colliders ----
void World::AddCollider(Collider* col) {
    if (col->rt_) return;
    auto* c = new ColliderState;
    c->world = this;
    c->col = col;
    col->rt_.p = c;
    c->index = colliders_.size();
    colliders_.push_back(c);
    // No fixture is made yet. Flush looks for the owner later, so a body enabled in the meantime
    // is found too.
    c->pending = true;
    pendingColliders_.push_back(c);
    dirty_ = true;
}

void World::DestroyFixtures(ColliderState* c) {
    // Destroying a fixture ends its contacts, which queues exit events. If the body is gone the
    // fixtures went with it, and clearing the list is enough.
    if (c->owner && c->owner->body)
        for (b2Fixture* f : c->fixtures) c->owner->body->DestroyFixture(f);
    c->fixtures.clear();
}

void World::Detach(ColliderState* c) {
    // Comes before the owner is cleared, since the fixtures are destroyed through the owner's
    // body.
    DestroyFixtures(c);
    if (c->owner) {
        auto& list = c->owner->colliders;
        list.erase(std::remove(list.begin(), list.end(), c), list.end());
        c->owner->massDirty = true;
    }
    if (c->holder) {
        // False, because the collider is queued below and must not enter the list twice.
        DestroyBodyState(c->holder.get(), false);
        c->holder.reset();
    }
    c->owner = nullptr;
    c->chain.links.clear();
    if (!c->pending) {
        c->pending = true;
        pendingColliders_.push_back(c);
    }
    dirty_ = true;
}

void World::RemoveCollider(Collider* col, bool notify) {
    ColliderState* c = col->rt_.p;
    if (!c) return;
    c->pending = false; // keeps Detach from queueing it again
    DestroyFixtures(c);
    if (c->owner) {
        auto& list = c->owner->colliders;
        list.erase(std::remove(list.begin(), list.end(), c), list.end());
        c->owner->massDirty = true;
        dirty_ = true;
    }
    if (c->holder) {
        DestroyBodyState(c->holder.get(), false);
        c->holder.reset();
    }
    for (auto& p : pendingColliders_)
        if (p == c) p = nullptr;
    for (auto& p : geometryDirty_)
        if (p == c) p = nullptr;
    // Touching pairs were ended with the fixtures; drop any left by a broken contact list.
    for (size_t i = pairs_.size(); i-- > 0;)
        if (pairs_[i].sa == c || pairs_[i].sb == c) {
            pairIndex_.erase(PairKey(pairs_[i].a, pairs_[i].b));
            if (i != pairs_.size() - 1) {
                // The last pair moves into the hole and its index entry must follow. Going
                // backwards, the moved pair has been looked at already.
                pairs_[i] = pairs_.back();
                pairIndex_[PairKey(pairs_[i].a, pairs_[i].b)] = static_cast<uint32_t>(i);
            }
            pairs_.pop_back();
        }
    size_t idx = c->index;
    if (idx < colliders_.size() && colliders_[idx] == c) {
        // The same swap for the collider list, where index tells the state its own place.
        colliders_[idx] = colliders_.back();
        colliders_[idx]->index = idx;
        colliders_.pop_back();
    }
    col->rt_.p = nullptr;
    delete c;
    if (notify) DispatchQueued();
}

void World::Attach(ColliderState* c) {
    GameObject* o = c->col->gameObject();
    // The search includes the collider's own object and takes the nearest live body.
    BodyState* owner = FindOwner(o);
    if (!owner) {
        // A collider without a body is a fixed shape of its own.
        c->holder = std::make_unique<BodyState>();
        BodyState* h = c->holder.get();
        h->world = this;
        h->obj = o;
        // Step uses this to queue the collider again when its object gets another parent.
        h->holderOf = c;
        h->chain.Build(o, nullptr);
        h->chainDirty = false;
        Affine2 w = o->transform.WorldMatrix();
        h->w = w;
        h->angleDeg = w.AngleDegrees();
        h->scale = w.Scale();
        h->wStamp = ++stamp_;
        b2BodyDef def;
        def.type = b2_staticBody;
        Vec2 p = Finite(w.Translation()) ? w.Translation() : Vec2{};
        def.position = ToB2(p);
        def.angle = h->angleDeg * kDeg2Rad;
        def.userData.pointer = reinterpret_cast<uintptr_t>(h);
        h->body = world_.CreateBody(&def);
        RegisterBody(h);
        owner = h;
    }
    // A body with a collider no longer meets CanRest and has to take part in the steps.
    Unrest(owner);
    c->owner = owner;
    owner->colliders.push_back(c);
    // Holds the objects between the collider and its body. It is empty when both sit on one
    // object, so a collider on a holder has an empty chain and moves with the holder's own.
    c->chain.Build(o, owner->obj);
    int layer = o->layer;
    // The layer indexes a table of 32 rows and is used as a shift count, so a number outside
    // cannot be let through.
    if (layer < 0 || layer > 31) {
        Log::Warn("object '%s' has layer %d outside 0..31; treated as 0", o->name.c_str(), layer);
        layer = 0;
    }
    c->layer = layer;
    c->pending = false;
    // There are no fixtures yet to reshape.
    c->rebuild = true;
    UpdateShapes(c);
    owner->massDirty = true;
}

void World::MarkGeometry(ColliderState* c, bool rebuild) {
    // Only ever set here, not cleared: a plain change after a request for new fixtures must not
    // weaken it. UpdateShapes clears the mark once the fixtures are new.
    if (rebuild) c->rebuild = true;
    if (!c->geometryDirty) {
        c->geometryDirty = true;
        geometryDirty_.push_back(c);
    }
    dirty_ = true;
}

void World::UpdateShapes(ColliderState* c) {
    c->geometryDirty = false;
    BodyState* owner = c->owner;
    if (!owner || !owner->body) return;
    // Box2D bodies have a place and a turn but no scale, so the scale goes into the shapes. The
    // chain then adds the poses of the objects below the body.
    Affine2 rel{owner->scale.x, 0, 0, owner->scale.y, 0, 0};
    if (!c->chain.links.empty()) rel = rel * c->chain.Product();
    // Without this Step would find the same pose change again and reshape at every step.
    c->chain.RefreshPoses();
    shapes_.clear();
    c->col->BuildShapes(rel, shapes_);

    // Same pieces as before: reshape in place, so touching pairs stay touching.
    bool inPlace = !c->rebuild && shapes_.size() == c->fixtures.size() && !shapes_.empty();
    // This pass only tests. Nothing is written until all pieces are known to fit, so a misfit in
    // the third does not leave the first two already changed.
    for (size_t i = 0; inPlace && i < shapes_.size(); ++i) {
        b2Shape* s = c->fixtures[i]->GetShape();
        if (shapes_[i].kind == ShapeDesc::Circle || shapes_[i].kind == ShapeDesc::Capsule) {
            ShapeDesc circleDesc = AsCircle(shapes_[i]);
            b2CircleShape circle;
            CapsuleShape capsule;
            if (shapes_[i].kind == ShapeDesc::Capsule && MakeCapsule(shapes_[i], capsule)) {
                // A capsule that became too short for a core, or a circle that became a capsule,
                // needs another class of shape and so new fixtures.
                if (!dynamic_cast<CapsuleShape*>(s)) inPlace = false;
            } else if (s->GetType() != b2Shape::e_circle || !MakeCircle(circleDesc, circle)) {
                inPlace = false;
            }
        } else if (dynamic_cast<CapsuleShape*>(s)) {
            // Box2D calls a capsule a polygon too, so the type test below could not tell them
            // apart.
            inPlace = false;
        } else {
            b2PolygonShape poly;
            if (s->GetType() != b2Shape::e_polygon || !MakePolygon(shapes_[i], poly) ||
                poly.m_count != static_cast<b2PolygonShape*>(s)->m_count)
                inPlace = false;
        }
    }
    if (inPlace) {
        for (size_t i = 0; i < shapes_.size(); ++i) {
            b2Shape* s = c->fixtures[i]->GetShape();
            if (auto* capsule = dynamic_cast<CapsuleShape*>(s)) MakeCapsule(shapes_[i], *capsule);
            else if (shapes_[i].kind != ShapeDesc::Polygon) MakeCircle(AsCircle(shapes_[i]), *static_cast<b2CircleShape*>(s));
            else MakePolygon(shapes_[i], *static_cast<b2PolygonShape*>(s));
        }
        // Box2D has not noticed the new corners. Flush sets the body's transform again to bring
        // the broad-phase boxes up to date.
        owner->aabbDirty = true;
        owner->massDirty = true;
        return;
    }

    DestroyFixtures(c);
    c->rebuild = false;
    const bool trigger = c->col->isTrigger_;
    b2FixtureDef def;
    def.density = 0; // set after, so Box2D does not redo the mass per fixture
    def.friction = c->col->friction();
    def.restitution = c->col->bounciness();
    def.isSensor = trigger;
    // Carries the layer and ignore marks that ShouldCollide reads.
    def.filter = FilterOf(c);
    def.userData.pointer = reinterpret_cast<uintptr_t>(c);
    for (const ShapeDesc& d : shapes_) {
        b2Fixture* f = nullptr;
        CapsuleShape capsule;
        if (d.kind == ShapeDesc::Capsule && MakeCapsule(d, capsule)) {
            // The local shape may go out of scope afterwards, since CreateFixture keeps a clone.
            def.shape = &capsule;
            f = owner->body->CreateFixture(&def);
        } else if (d.kind != ShapeDesc::Polygon) {
            b2CircleShape circle;
            // A piece too small for Box2D, or with a value that is not a number, is left out while
            // the others are still made.
            if (!MakeCircle(AsCircle(d), circle)) continue;
            def.shape = &circle;
            f = owner->body->CreateFixture(&def);
        } else {
            b2PolygonShape poly;
            if (!MakePolygon(d, poly)) continue;
            def.shape = &poly;
            f = owner->body->CreateFixture(&def);
        }
        // Triggers weigh nothing and a negative density counts as 0. Setting the density does not
        // touch the body's mass; massDirty below sees to that.
        f->SetDensity(trigger ? 0.0f : std::max(c->col->density_, 0.0f));
        c->fixtures.push_back(f);
    }
    if (c->fixtures.empty() && !shapes_.empty())
        Log::Dev("collider on '%s' is too small to simulate", c->col->gameObject()->name.c_str());
    owner->massDirty = true;
}

// ---- Joints ----
void World::AddJoint(Joint2D* joint) {
    if (joint->rt_) return;
    auto* js = new JointState;
    js->world = this;
    js->joint = joint;
    // Kept so that the step and ApplyMass can pick out target joints without a cast.
    js->isTarget = dynamic_cast<TargetJoint2D*>(joint) != nullptr;
    joint->rt_.p = js;
    // Built by Flush, once the body on its object is there.
    js->pending = true;
    joints_.push_back(js);
    dirty_ = true;
}

void World::RemoveJoint(Joint2D* joint) {
    JointState* js = joint->rt_.p;
    if (!js) return;
    DestroyJoint(js);
    joints_.erase(std::remove(joints_.begin(), joints_.end(), js), joints_.end());
    joint->rt_.p = nullptr;
    delete js;
}

void World::MarkJoint(JointState* js) {
    js->dirty = true;
    dirty_ = true;
}

void World::DestroyJoint(JointState* js) {
    if (js->j) world_.DestroyJoint(js->j);
    js->j = nullptr;
    // Also takes the joint out of the lists of both bodies but keeps the state, so Flush can call
    // this just before a rebuild. A target joint, or a hinge to the world, has no other body.
    for (BodyState* b : {js->own, js->other}) {
        if (!b) continue;
        auto& list = b->joints;
        list.erase(std::remove(list.begin(), list.end(), js), list.end());
    }
    js->own = js->other = nullptr;
}

void World::SayGoodbye(b2Joint* joint) {
    // Only reached when Box2D drops a joint with its body; the state is kept for a rebuild.
    if (auto* js = reinterpret_cast<JointState*>(joint->GetUserData().pointer)) js->j = nullptr;
}

void World::TuneTargetJoint(JointState* js) {
    js->tuneDirty = false;
    auto* tj = static_cast<TargetJoint2D*>(js->joint);
    if (!js->j) return;
    auto* mj = static_cast<b2MouseJoint*>(js->j);
    float stiffness = 0, damping = 0;
    // Turns frequency and damping ratio into spring values by the body's mass, the ground having
    // none. Mass 1 at 5 Hz with ratio 1 gives a stiffness of (2 * pi * 5)^2, about 987, and a
    // damping of 2 * 2 * pi * 5, about 62.8.
    b2LinearStiffness(stiffness, damping, std::max(tj->frequency_, 0.0f), std::max(tj->dampingRatio_, 0.0f),
                      ground_, js->own->body);
    mj->SetStiffness(stiffness);
    mj->SetDamping(damping);
    mj->SetMaxForce(std::max(tj->maxForce_, 0.0f));
}

void World::BuildJoint(JointState* js) {
    // The marks are cleared even if the joint has to wait below. It then stays without a Box2D
    // joint, and AddBody marks such joints as pending when a body appears.
    js->pending = false;
    js->dirty = false;
    Joint2D* joint = js->joint;
    Rigidbody2D* ownRb = joint->attachedRigidbody();
    if (!ownRb || !ownRb->rt_ || !ownRb->rt_->body) return; // waits for its body
    BodyState* own = ownRb->rt_.p;
    Unrest(own);

    if (auto* tj = dynamic_cast<TargetJoint2D*>(joint)) {
        b2MouseJointDef def;
        def.bodyA = ground_;
        def.bodyB = own->body;
        Vec2 worldAnchor = own->w.Apply(tj->anchor_);
        // A mouse joint takes the point it holds on the body from its first target. It is
        // therefore made with the target on the anchor, and the real target is set afterwards;
        // otherwise the body would be held at the wrong point.
        def.target = ToB2(worldAnchor);
        def.maxForce = std::max(tj->maxForce_, 0.0f);
        b2LinearStiffness(def.stiffness, def.damping, std::max(tj->frequency_, 0.0f),
                          std::max(tj->dampingRatio_, 0.0f), ground_, own->body);
        def.userData.pointer = reinterpret_cast<uintptr_t>(js);
        js->j = world_.CreateJoint(&def);
        if (tj->autoConfigureTarget_) tj->target_ = worldAnchor;
        else static_cast<b2MouseJoint*>(js->j)->SetTarget(ToB2(tj->target_));
        js->own = own;
        own->joints.push_back(js);
        return;
    }

    auto* hj = dynamic_cast<HingeJoint2D*>(joint);
    if (!hj) return;
    Rigidbody2D* connRb = hj->connectedBody_.get();
    if (connRb && !connRb->rt_) return; // waits until the connected body is back
    BodyState* other = connRb ? connRb->rt_.p : nullptr;
    Unrest(other);
    if (other == own) {
        Log::Warn("hinge on '%s' connects its body to itself", joint->gameObject()->name.c_str());
        return;
    }
    Vec2 worldAnchor = own->w.Apply(hj->anchor_);
    if (hj->autoConfigure_ && !hj->connectedConfigured_) {
        // Places the other end on top of this anchor, in the connected object's frame or in the
        // world. It is done once, so a later rebuild does not move the hinge to wherever the
        // bodies have got to.
        hj->connectedAnchor_ = other ? other->w.Inverse().Apply(worldAnchor) : worldAnchor;
        hj->connectedConfigured_ = true;
    }
    const bool mirrored = own->scale.x < 0;
    const float ownAngle = own->angleDeg, otherAngle = other ? other->angleDeg : 0.0f;
    if (!hj->hasReference_) {
        // Stored in the unmirrored sense: a mirrored pair shows its local turn reversed.
        hj->reference_ = WrapAngle((ownAngle - otherAngle) * (mirrored ? -1.0f : 1.0f));
        hj->hasReference_ = true;
    }
    // Back to the world's sense. A mirrored body first built at 30 degrees against the world
    // stores -30 and gets 30 here; once turned around to the unmirrored side it gets -30.
    float ref = (mirrored ? -hj->reference_ : hj->reference_) * kDeg2Rad;
    // Box2D angles are not wrapped: start the joint angle within half a turn.
    float d = own->body->GetAngle() - (other ? other->body->GetAngle() : 0.0f) - ref;
    // Adds the whole turns. With the body at 370 degrees and a reference of 0, d is 370 and its
    // remainder 10, so the reference becomes 360 and the joint starts at 10, inside its limits
    // instead of a turn beyond them.
    ref += d - Remainder2Pi(d);

    b2RevoluteJointDef def;
    // Box2D measures B against A, so the connected body must be A for the angle to be this body's
    // turn.
    def.bodyA = other ? other->body : ground_;
    def.bodyB = own->body;
    // Anchors are stored in object frames and scaled here, as the bodies carry no scale. Without a
    // connected body the anchor is in world units already, the ground being at the origin.
    def.localAnchorA = other ? b2Vec2(hj->connectedAnchor_.x * other->scale.x, hj->connectedAnchor_.y * other->scale.y)
                             : ToB2(hj->connectedAnchor_);
    def.localAnchorB = b2Vec2(hj->anchor_.x * own->scale.x, hj->anchor_.y * own->scale.y);
    def.referenceAngle = ref;
    def.enableLimit = hj->useLimits_;
    // Box2D needs the lower limit first: 40 and -10 become -10 to 40.
    def.lowerAngle = std::min(hj->limits_.min, hj->limits_.max) * kDeg2Rad;
    def.upperAngle = std::max(hj->limits_.min, hj->limits_.max) * kDeg2Rad;
    def.enableMotor = hj->useMotor_;
    def.motorSpeed = hj->motorSpeed_ * kDeg2Rad;
    def.maxMotorTorque = hj->maxMotorTorque_;
    def.collideConnected = hj->enableCollision_;
    def.userData.pointer = reinterpret_cast<uintptr_t>(js);
    js->j = world_.CreateJoint(&def);
    js->own = own;
    js->other = other;
    own->joints.push_back(js);
    // Listed with both bodies, so the joint comes down when either of them goes.
    if (other) other->joints.push_back(js);
}

// ---- Flush ----
void World::Flush() {
    // Not entered again from its own work, nor while Box2D is stepping and its world is locked.
    // The marks stay set for a later call.
    if (!dirty_ || flushing_ || inStep_) return;
    flushing_ = true;
    // Work done here can mark more work, which the next round takes. The limit stops an endless
    // exchange of marks; what is left stays dirty for the next Flush.
    for (int round = 0; dirty_ && round < 4; ++round) {
        dirty_ = false;
        // An index stays valid if the list grows during the loop, and null entries are those
        // RemoveCollider took out.
        for (size_t i = 0; i < pendingColliders_.size(); ++i)
            if (ColliderState* c = pendingColliders_[i]; c && c->pending) Attach(c);
        pendingColliders_.clear();
        for (size_t i = 0; i < geometryDirty_.size(); ++i)
            if (ColliderState* c = geometryDirty_[i]; c && c->geometryDirty && !c->pending) UpdateShapes(c);
        geometryDirty_.clear();
        if (sortDirty_) SortBodies();
        for (BodyState* b : Active()) {
            if (b->aabbDirty && b->body) {
                // Setting the same pose again makes Box2D recompute the boxes of fixtures that
                // were reshaped in place.
                b->body->SetTransform(b->body->GetPosition(), b->body->GetAngle());
                b->aabbDirty = false;
            }
            // Comes before the joints, because the spring values of target joints read the mass.
            if (b->massDirty) ApplyMass(b);
        }
        for (size_t i = 0; i < joints_.size(); ++i) {
            JointState* js = joints_[i];
            if (js->pending || js->dirty) {
                // Removes the old joint first; for one not built yet this does nothing.
                DestroyJoint(js);
                BuildJoint(js);
            }
            if (js->tuneDirty) TuneTargetJoint(js);
        }
    }
    flushing_ = false;
}

// ---- The step ----
namespace {
struct WakeCallback : b2QueryCallback {
    bool ReportFixture(b2Fixture* f) override {
        b2Body* other = f->GetBody();
        if (other->GetType() == b2_dynamicBody && !other->IsAwake()) other->SetAwake(true);
        // True lets the query go on to the next fixture.
        return true;
    }
};
} // namespace

// A body moved by hand does not wake what it leaves or lands on; Box2D only wakes bodies that
// simulated motion touches.
void World::WakeAround(b2Body* body) {
    // The contacts are still those of the old place, as Box2D renews them in its step. Waking them
    // lets a body that rested on this one fall.
    for (b2ContactEdge* e = body->GetContactList(); e; e = e->next) e->other->SetAwake(true);
    if (!anyAsleep_) return; // the search below only wakes sleeping bodies
    WakeCallback wake;
    const b2Transform& xf = body->GetTransform();
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        b2AABB box;
        // The boxes are computed at the new pose, to find sleeping bodies where this one has
        // landed.
        f->GetShape()->ComputeAABB(&box, xf, 0);
        world_.QueryAABB(&wake, box);
    }
}

bool World::SyncFromTransform(BodyState* b, float dt, bool changed) {
    b2Body* body = b->body;
    const b2BodyType type = body->GetType();
    // A target from MovePosition or MoveRotation wins over the transform. If only one was given,
    // the other part keeps its present value and gets no velocity.
    if (b->movePos || b->moveRot) {
        Vec2 target = b->movePos ? b->moveTarget : FromB2(body->GetPosition());
        float cur = body->GetAngle();
        float goal = b->moveRot ? cur + Remainder2Pi(b->moveAngleDeg * kDeg2Rad - cur) : cur;
        // The velocity that covers the way in one step: 0.1 units with dt 0.02 is 5 units per
        // second.
        body->SetLinearVelocity(ToB2((target - FromB2(body->GetPosition())) / dt));
        body->SetAngularVelocity((goal - cur) / dt);
        b->movePos = b->moveRot = false;
        // The target came from the body's side, so the object must be moved to it after the step.
        // The driven mark makes the next step stop the body if nothing moves it further.
        b->moveWrite = true;
        b->driven = true;
        return true;
    }
    if (!changed) {
        if (type == b2_kinematicBody && b->driven) {
            // The transform stopped: so does the body.
            body->SetLinearVelocity(b2Vec2_zero);
            body->SetAngularVelocity(0);
            b->driven = false;
        }
        return false;
    }
    // Parents come first in the order, so the parent's w is already this step's.
    Affine2 w = (b->parent ? b->parent->w : Affine2{}) * b->chain.Product();
    b->chain.RefreshPoses();
    b->parentStampSeen = b->parent ? b->parent->wStamp : 0;
    Vec2 s = w.Scale();
    float ang = w.AngleDegrees();
    Vec2 p = w.Translation();
    if (!Finite(p) || !std::isfinite(ang) || !Finite(s)) {
        Log::Error("object '%s' has a transform that is not a number; its body stays put", b->obj->name.c_str());
        return false;
    }
    // Leaves room for rounding in the matrix product: about 1e-5 at scale 1 and 1e-3 at scale 100.
    // Without it a mere turn could count as a new size and reshape the colliders.
    auto differs = [](float a, float c) { return std::fabs(a - c) > 1e-5f * std::max(1.0f, std::fabs(c)); };
    bool reshaped = differs(s.x, b->scale.x) || differs(s.y, b->scale.y);
    b->w = w;
    b->angleDeg = ang;
    b->scale = s;
    b->wStamp = ++stamp_;
    if (reshaped) {
        // Shapes and hinge anchors contain the scale, so both are marked; the second Flush in Step
        // works them off before Box2D runs.
        for (ColliderState* c : b->colliders) MarkGeometry(c, false);
        for (JointState* js : b->joints) MarkJoint(js);
        b->massDirty = true;
        dirty_ = true;
    }
    float cur = body->GetAngle();
    // Continues from Box2D's unwrapped angle by the shorter way, as SetBodyPose does.
    float a = cur + Remainder2Pi(ang * kDeg2Rad - cur);
    b2Vec2 bp = ToB2(p);
    if (type == b2_kinematicBody && !reshaped) {
        b2Vec2 delta = bp - body->GetPosition();
        // Beyond the limit the body is put there with no velocity, so it does not sweep through
        // what lies between. With a limit of 2.5, a move of 2 is driven and a move of 3 is a jump.
        if (delta.Length() > kTeleportDistance) {
            body->SetTransform(bp, a);
            body->SetLinearVelocity(b2Vec2_zero);
            body->SetAngularVelocity(0);
            b->driven = false;
            WakeAround(body);
        } else {
            // Moving by velocity lets it push what is in the way.
            body->SetLinearVelocity((1.0f / dt) * delta);
            body->SetAngularVelocity((a - cur) / dt);
            b->driven = true;
        }
        return true;
    }
    // Reached by static and dynamic bodies and by kinematic ones that changed size; they are
    // placed directly.
    body->SetTransform(bp, a);
    WakeAround(body);
    if (type == b2_kinematicBody) {
        body->SetLinearVelocity(b2Vec2_zero);
        body->SetAngularVelocity(0);
        b->driven = false;
    } else if (type == b2_dynamicBody) {
        body->SetAwake(true);
    }
    return true;
}

void World::Step(float dt) {
    // The driven velocities divide by dt. The negated test also turns NaN away.
    if (!(dt > 0)) return;
    ++step_;
    ++steps_;
    lastDt_ = dt;

    // A resting body whose object moved or found a parent takes part again, in its place.
    for (size_t i = 0; i < resting_.size();) {
        // Unrest moves the last entry into this place, so i advances only when the body goes on
        // resting.
        BodyState* b = resting_[i];
        const Chain::Link& l = b->chain.links[0];
        if (l.obj->parent() != l.parent || !(PoseOf(l.obj->transform) == l.pose)) Unrest(b);
        else ++i;
    }

    // Hierarchy changes first, so parents are handled before their children.
    reattach_.clear();
    for (BodyState* b : Active()) {
        if (b->rb) {
            if (b->chainDirty || !b->chain.Valid()) ResolveParent(b);
        } else if (!b->chain.Valid()) {
            // Collected first, because Detach frees the holder that the loop is looking at.
            reattach_.push_back(b->holderOf); // a fixed shape moved in the hierarchy
        }
    }
    for (ColliderState* c : reattach_) Detach(c);
    if (sortDirty_) SortBodies();
    // The first Flush builds what was queued since the last step, so the sync below finds its
    // bodies and colliders complete.
    Flush();

    // Transforms to bodies. Nothing below puts a body to sleep, so what sleeps now is all that can.
    anyAsleep_ = false;
    for (BodyState* b : Active())
        if (b->body && b->body->GetType() == b2_dynamicBody && !b->body->IsAwake()) anyAsleep_ = true;
    for (BodyState* b : Active()) {
        b2Body* body = b->body;
        if (!body || !body->IsEnabled()) continue;
        // A body has to follow if it was told to, if its parent body got a new pose, or if an
        // object between them moved.
        bool changed = b->forceSync || (b->parent && b->parent->wStamp != b->parentStampSeen) ||
                       b->chain.PosesChanged();
        b->forceSync = false;
        SyncFromTransform(b, dt, changed);
    }
    for (size_t i = 0; i < colliders_.size(); ++i) {
        ColliderState* c = colliders_[i];
        if (c->pending || !c->owner) continue;
        GameObject* o = c->col->gameObject();
        // A layer set on the object since the last step reaches the fixtures here; a number
        // outside the range leaves the old layer in force.
        if (o->layer != c->layer && o->layer >= 0 && o->layer < 32) {
            c->layer = o->layer;
            Refilter(c);
        }
        if (!c->chain.links.empty()) {
            // A changed parent somewhere between collider and body may mean another owner, so the
            // collider is attached anew. A mere move just reshapes it.
            if (!c->chain.Valid()) Detach(c);
            else if (c->chain.PosesChanged()) MarkGeometry(c, false);
        }
    }
    for (JointState* js : joints_)
        if (js->isTarget && js->j) {
            auto* tj = static_cast<TargetJoint2D*>(js->joint);
            if (tj->autoConfigureTarget_) {
                // The target sits on the anchor's present place, so the spring has nothing to
                // pull.
                tj->target_ = js->own->w.Apply(tj->anchor_);
                static_cast<b2MouseJoint*>(js->j)->SetTarget(ToB2(tj->target_));
            }
        }
    // Takes in the reshaping, joints and masses that the sync above has marked.
    Flush();

    // While this is set, Flush and DispatchQueued return at once; contact calls from inside the
    // step may only queue.
    inStep_ = true;
    world_.Step(dt, velocityIterations, positionIterations);
    inStep_ = false;

    // Bodies to transforms, parents first; what is left with nothing to do rests.
    for (BodyState* b : Active()) {
        b2Body* body = b->body;
        if (!body || !b->rb || !body->IsEnabled()) continue;
        const b2BodyType type = body->GetType();
        // Rest leaves the list being walked as it is; the body drops out at the next call of
        // Active().
        if (type == b2_staticBody && CanRest(b)) Rest(b);
        bool write = false;
        if (type == b2_dynamicBody) {
            // A sleeping body has not moved in the world, but if its parent did, its local pose
            // has to be worked out again.
            write = body->IsAwake() || (b->parent && b->parent->wStamp != b->parentStampSeen);
        } else if (type == b2_kinematicBody) {
            // Kinematic bodies driven by their transform are not written back, as the transform is
            // their source. Those moved by a set velocity or by MovePosition are.
            write = b->moveWrite ||
                    (!b->driven && (body->GetLinearVelocity().LengthSquared() > 0 || body->GetAngularVelocity() != 0));
            b->moveWrite = false;
        }
        if (write) WriteBack(b);
    }

    // Contact and trigger callbacks, after the world is done.
    DispatchQueued();
    // Held during the stays so that a handler which ends a contact only queues the exit, and the
    // call below delivers it.
    dispatching_ = true;
    DispatchStays();
    dispatching_ = false;
    DispatchQueued(); // what the stays' handlers ended
}

void World::DispatchQueued() {
    if (dispatching_ || inStep_ || flushing_) return; // the running pass picks new ones up
    dispatching_ = true;
    // The size is read anew each time, so events queued by handlers go out in this same pass. The
    // event is copied because such an addition may move the vector's memory.
    for (size_t i = 0; i < events_.size(); ++i) {
        Event e = events_[i];
        DispatchEvent(e);
    }
    events_.clear();
    dispatching_ = false;
}

// ---- Contacts ----
uint64_t World::PairKey(const Collider* a, const Collider* b) {
    uint64_t x = a->handleIndex(), y = b->handleIndex();
    // The smaller index goes first, so both orders give one key: 7 and 3 as well as 3 and 7 become
    // (3 << 32) | 7.
    if (x > y) std::swap(x, y);
    return (x << 32) | y;
}

// The broad phase asks this of every pair of boxes that meet, so it reads what the fixtures carry
// (see FilterOf) and looks further only for two colliders that both ignore something.
bool World::ShouldCollide(b2Fixture* fa, b2Fixture* fb) {
    const b2Filter& x = fa->GetFilterData();
    const b2Filter& y = fb->GetFilterData();
    // Equal numbers other than 0 mean one ignore group, which settles the matter without reading
    // any collider.
    if (x.maskBits && x.maskBits == y.maskBits) return false; // one group: a fighter's own parts
    if (!StateOf(fa) || !StateOf(fb)) return true;
    // Row of one layer, bit of the other; SetLayerCollision keeps both halves of the matrix alike,
    // so the order does not matter.
    if (!((collides_[x.categoryBits] >> y.categoryBits) & 1u)) return false;
    // Both marks are needed because an ignored pair is noted on both of its colliders. If one has
    // none, the lookup can be skipped.
    if (x.groupIndex && y.groupIndex) {
        const Collider* a = StateOf(fa)->col;
        const Collider* b = StateOf(fb)->col;
        if (!a->ignores_.keys.empty() && !b->ignores_.keys.empty() && ignored_.contains(PairKey(a, b))) return false;
    }
    return true;
}

b2Filter World::FilterOf(const ColliderState* c) {
    // Box2D's own filtering is not used (ShouldCollide replaces it); the fields carry our layer
    // and whether the collider ignores any pair. Set on every fixture the collider has.
    b2Filter f;
    // The layer's number itself, not a bit for it: layer 5 is stored as 5 and used as a row index.
    f.categoryBits = static_cast<uint16_t>(c->layer);
    f.maskBits = c->col->ignores_.group; // 0: none
    f.groupIndex = c->col->ignores_.keys.empty() ? 0 : 1;
    return f;
}

void World::Refilter(ColliderState* c) {
    const b2Filter f = FilterOf(c);
    for (b2Fixture* fx : c->fixtures) fx->SetFilterData(f); // and looks at its pairs again
}

void World::FillManifold(Event& e, b2Contact* c) const {
    b2WorldManifold wm;
    c->GetWorldManifold(&wm);
    e.count = std::min(c->GetManifold()->pointCount, 2);
    for (int i = 0; i < e.count; ++i) {
        e.points[i] = FromB2(wm.points[i]);
        e.separations[i] = wm.separations[i];
    }
    // Box2D's normal points from fixture A to fixture B. MakeCollision turns it for the side that
    // needs it.
    e.normal = FromB2(wm.normal);
}

namespace {
void FillSide(Ref<Rigidbody2D>& rb, ObjRef& obj, Vec2& vel, b2Fixture* f) {
    b2Body* body = f->GetBody();
    vel = FromB2(body->GetLinearVelocity());
    // A fixed shape's holder has no component, so its side keeps an empty body and object, and
    // MakeCollision falls back to the collider's own object.
    if (auto* bs = StateOf(body); bs && bs->rb) {
        rb = Ref<Rigidbody2D>(bs->rb);
        obj = ObjRef(bs->obj);
    }
}
} // namespace

void World::BeginContact(b2Contact* contact) {
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    ColliderState* sa = StateOf(fa);
    ColliderState* sb = StateOf(fb);
    if (!sa || !sb) return;
    uint64_t key = PairKey(sa->col, sb->col);
    if (auto it = pairIndex_.find(key); it != pairIndex_.end()) {
        Pair& p = pairs_[it->second];
        // Colliders may consist of several fixtures, and Box2D reports each touching pair of them.
        // Only the first makes an enter event; the others are counted.
        ++p.count;
        // Takes the place of a contact that ended while other pieces were still touching.
        if (!p.contact) p.contact = contact;
        return;
    }
    bool trigger = fa->IsSensor() || fb->IsSensor();
    pairIndex_.emplace(key, static_cast<uint32_t>(pairs_.size()));
    // Plain pointers serve the bookkeeping; the Refs go into events, where a handler may have
    // destroyed a collider by then. step_ marks the pair as new, so it gets no stay in the step of
    // its enter.
    pairs_.push_back({sa->col, sb->col, sa, sb, Ref<Collider>(sa->col), Ref<Collider>(sb->col), 1, trigger, step_, contact});
    Event e{};
    e.kind = trigger ? Event::TriggerEnter : Event::CollisionEnter;
    e.a = Ref<Collider>(sa->col);
    e.b = Ref<Collider>(sb->col);
    FillSide(e.ra, e.bodyObjA, e.velA, fa);
    FillSide(e.rb, e.bodyObjB, e.velB, fb);
    if (!trigger) FillManifold(e, contact);
    events_.push_back(e);
}

void World::EndContact(b2Contact* contact) {
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    ColliderState* sa = StateOf(fa);
    ColliderState* sb = StateOf(fb);
    if (!sa || !sb) return;
    uint64_t key = PairKey(sa->col, sb->col);
    auto it = pairIndex_.find(key);
    if (it == pairIndex_.end()) return;
    uint32_t idx = it->second;
    Pair& p = pairs_[idx];
    // The pair may outlive this contact. DispatchStays then does without a manifold until another
    // contact begins.
    if (p.contact == contact) p.contact = nullptr;
    // With two pieces touching, the first end lowers the count from 2 to 1 and reports nothing;
    // the second reports the exit.
    if (--p.count > 0) return;
    Event e{};
    e.kind = p.trigger ? Event::TriggerExit : Event::CollisionExit;
    e.a = p.ra;
    e.b = p.rb;
    // This contact may list the fixtures the other way round than the one that opened the pair,
    // and the event's sides must match a and b.
    if (sa->col != p.a) std::swap(fa, fb);
    FillSide(e.ra, e.bodyObjA, e.velA, fa);
    FillSide(e.rb, e.bodyObjB, e.velB, fb);
    events_.push_back(e);
    pairIndex_.erase(it);
    if (idx != pairs_.size() - 1) {
        // The last pair fills the hole and its index entry is corrected. p refers into pairs_, so
        // nothing may read it after this.
        pairs_[idx] = pairs_.back();
        pairIndex_[PairKey(pairs_[idx].a, pairs_[idx].b)] = idx;
    }
    pairs_.pop_back();
}

void World::MakeCollision(Collision& out, const Event& e, bool sideA, Collider* ours, Collider* other) const {
    out.collider = other;
    out.otherCollider = ours;
    out.rigidbody = (sideA ? e.rb : e.ra).get();
    out.otherRigidbody = (sideA ? e.ra : e.rb).get();
    GameObject* go = (sideA ? e.bodyObjB : e.bodyObjA).get();
    // The other side has no body, or the body's object is gone.
    if (!go) go = other->gameObject();
    out.gameObject = go;
    out.transform = &go->transform;
    out.relativeVelocity = sideA ? e.velB - e.velA : e.velA - e.velB;
    out.contactCount = e.count;
    // e.normal runs from A to B. With B resting on A it is (0, 1), so A is given (0, -1), which
    // comes from B towards A, and B is given (0, 1).
    Vec2 n = sideA ? -e.normal : e.normal; // from the other towards ours
    for (int i = 0; i < e.count; ++i) out.contacts[i] = {e.points[i], n, e.separations[i]};
}

namespace {
// Calls f on every component of the object that overrides the hook, while the object and both
// colliders live on.
template <class F>
void ForEachComponent(const ObjRef& obj, const Ref<Collider>& a, const Ref<Collider>& b, uint32_t hook, F&& f) {
    // Everything is looked up again on each round, because the handler just called may have
    // destroyed the object, switched it off or changed its component list.
    for (size_t i = 0;; ++i) {
        GameObject* o = obj.get();
        if (!o || o->isDestroying() || !o->activeInHierarchy()) return;
        if (!a.get() || !b.get()) return;
        const auto& comps = o->components();
        if (i >= comps.size()) return;
        if (Component* c = comps[i].get(); c->hooks() & hook) f(c);
    }
}
} // namespace

void World::DispatchEvent(const Event& e) {
    for (int side = 0; side < 2; ++side) {
        const Ref<Collider>& oursRef = side == 0 ? e.a : e.b;
        const Ref<Collider>& otherRef = side == 0 ? e.b : e.a;
        Collider* ours = oursRef.get();
        Collider* other = otherRef.get();
        // Handlers of the first side may have destroyed either collider, and then the second side
        // hears nothing.
        if (!ours || !other) return;
        ObjRef own(ours->gameObject());
        ObjRef body = side == 0 ? e.bodyObjA : e.bodyObjB;
        // The collider's object hears first and then the body's object. When they are the same,
        // the second target is left empty so that a component is not called twice.
        ObjRef targets[2] = {own, body == own ? ObjRef() : body};
        for (const ObjRef& t : targets) {
            if (!t.idx) continue;
            switch (e.kind) {
            case Event::TriggerEnter:
                ForEachComponent(t, oursRef, otherRef, kHookTriggerEnter,
                                 [&](Component* c) { c->OnTriggerEnter(otherRef.get()); });
                break;
            case Event::TriggerExit:
                ForEachComponent(t, oursRef, otherRef, kHookTriggerExit,
                                 [&](Component* c) { c->OnTriggerExit(otherRef.get()); });
                break;
            case Event::TriggerStay:
                ForEachComponent(t, oursRef, otherRef, kHookTriggerStay,
                                 [&](Component* c) { c->OnTriggerStay(otherRef.get()); });
                break;
            case Event::CollisionEnter:
            case Event::CollisionExit:
            case Event::CollisionStay: {
                const uint32_t hook = e.kind == Event::CollisionEnter  ? kHookCollisionEnter
                                      : e.kind == Event::CollisionExit ? kHookCollisionExit
                                                                       : kHookCollisionStay;
                ForEachComponent(t, oursRef, otherRef, hook, [&](Component* c) {
                    // Built anew for each component: an earlier handler may have removed a body,
                    // and a change it made to its copy must not reach the next.
                    Collision col;
                    MakeCollision(col, e, side == 0, oursRef.get(), otherRef.get());
                    if (e.kind == Event::CollisionEnter) c->OnCollisionEnter(col);
                    else if (e.kind == Event::CollisionExit) c->OnCollisionExit(col);
                    else c->OnCollisionStay(col);
                });
                break;
            }
            }
        }
    }
}

bool World::ColliderHasListeners(ColliderState* c) {
    GameObject* o = c->col->gameObject();
    GameObject* bo = c->owner && c->owner->rb ? c->owner->obj : o;
    size_t n1 = o->components().size(), n2 = bo->components().size();
    // The answer is kept and worked out again when the number of components on either object
    // differs from last time.
    if (n1 != c->listenerCompCount || n2 != c->listenerBodyCompCount) {
        c->listenerCompCount = n1;
        c->listenerBodyCompCount = n2;
        // Stays go only where something hears them: a stay no component overrides does nothing.
        constexpr uint32_t kStays = kHookCollisionStay | kHookTriggerStay;
        c->hasListeners = (AnyListener(o) || (bo != o && AnyListener(bo))) &&
                          (AnyHook(o, kStays) || (bo != o && AnyHook(bo, kStays)));
    }
    return c->hasListeners;
}

bool World::BodyHasListeners(BodyState* b) {
    size_t n = b->obj->components().size();
    if (n != b->listenerCompCount) {
        // The same scheme as in ColliderHasListeners, but any component beyond the physics ones
        // counts.
        b->listenerCompCount = n;
        b->hasListeners = AnyListener(b->obj);
    }
    return b->hasListeners;
}

void World::DispatchStays() {
    stays_.clear();
    for (Pair& p : pairs_) {
        if (p.enterStep == step_) continue;
        b2Body* ba = p.sa->owner ? p.sa->owner->body : nullptr;
        b2Body* bb = p.sb->owner ? p.sb->owner->body : nullptr;
        // Two sleeping bodies lie still, so their contact is not reported until one of them wakes.
        if ((!ba || !ba->IsAwake()) && (!bb || !bb->IsAwake())) continue;
        if (!ColliderHasListeners(p.sa) && !ColliderHasListeners(p.sb)) continue;
        // A list of its own, because handlers may end pairs and so reorder pairs_ while the calls
        // go out.
        stays_.push_back({p.ra, p.rb, p.trigger, PairKey(p.a, p.b)});
    }
    for (size_t i = 0; i < stays_.size(); ++i) {
        StayCall s = stays_[i];
        Collider* a = s.a.get();
        Collider* b = s.b.get();
        if (!a || !b) continue;
        Event e{};
        e.a = s.a;
        e.b = s.b;
        // Found again by key, since its place in pairs_ may have changed.
        auto it = pairIndex_.find(s.key);
        if (it == pairIndex_.end()) continue; // ended by an earlier handler
        Pair& p = pairs_[it->second];
        if (!s.trigger && p.contact) {
            FillManifold(e, p.contact);
            b2Fixture* fa = p.contact->GetFixtureA();
            b2Fixture* fb = p.contact->GetFixtureB();
            // The contact's fixture order may differ from the pair's. Swapping the sides then also
            // needs the normal turned, so that it still runs from a to b.
            if (StateOf(fa)->col != a) {
                std::swap(fa, fb);
                e.normal = -e.normal;
            }
            FillSide(e.ra, e.bodyObjA, e.velA, fa);
            FillSide(e.rb, e.bodyObjB, e.velB, fb);
        } else if (p.sa->owner && p.sb->owner && !p.sa->fixtures.empty() && !p.sb->fixtures.empty()) {
            // Triggers have no contact points, so any fixture will do to find the bodies and their
            // velocities.
            FillSide(e.ra, e.bodyObjA, e.velA, p.sa->fixtures[0]);
            FillSide(e.rb, e.bodyObjB, e.velB, p.sb->fixtures[0]);
        }
        e.kind = s.trigger ? Event::TriggerStay : Event::CollisionStay;
        DispatchEvent(e);
    }
}

// ---- Leaving the camera's view ----
void World::CheckVisibility() {
    Camera* cam = Camera::main();
    if (!cam) return;
    Vec2 c = cam->transform().position();
    // The view reaches half the width and the orthographic size from the camera's position, so a
    // camera at (0, 0) with half width 8 and size 5 sees (-8, -5) to (8, 5).
    Bounds2D view{{c.x - cam->halfWidth(), c.y - cam->orthographicSize},
                  {c.x + cam->halfWidth(), c.y + cam->orthographicSize}};
    invisible_.clear();
    // Resting bodies have no colliders and so nothing to see; leaving them out changes no answer.
    for (BodyState* b : Active()) {
        if (!b->body || b->colliders.empty()) continue;
        if (!BodyHasListeners(b)) continue;
        bool any = false;
        b2AABB box;
        const b2Transform& xf = b->body->GetTransform();
        for (ColliderState* cs : b->colliders)
            for (b2Fixture* f : cs->fixtures) {
                b2AABB fb;
                f->GetShape()->ComputeAABB(&fb, xf, 0);
                // The first box is taken as it is. Combining with an unset one would stretch the
                // bounds to wherever that happened to lie.
                if (!any) box = fb;
                else box.Combine(fb);
                any = true;
            }
        if (!any) continue;
        Bounds2D bounds{FromB2(box.lowerBound), FromB2(box.upperBound)};
        bool visible = bounds.Intersects(view);
        // Reported on the change from visible to not, so a body that stays outside is not told
        // again. The calls wait until the loop is done, since a handler may remove bodies.
        if (b->visible && !visible) invisible_.push_back(ObjRef(b->obj));
        b->visible = visible;
    }
    for (const ObjRef& r : invisible_) {
        for (size_t i = 0;; ++i) {
            GameObject* o = r.get();
            if (!o || o->isDestroying() || !o->activeInHierarchy()) break;
            const auto& comps = o->components();
            if (i >= comps.size()) break;
            if (comps[i]->hooks() & kHookBecameInvisible) comps[i]->OnBecameInvisible();
        }
    }
}

// ---- Layers and pairs ----
void World::SetLayerCollision(int a, int b, bool collide) {
    if (a < 0 || a > 31 || b < 0 || b > 31) {
        Log::Error("layer collision between %d and %d: layers are 0..31", a, b);
        return;
    }
    uint32_t before = collides_[a];
    if (collide) {
        // Both halves are kept alike: layers 3 and 5 use bit 5 of row 3 and bit 3 of row 5. That
        // is also why comparing row a is enough to see whether anything changed.
        collides_[a] |= 1u << b;
        collides_[b] |= 1u << a;
    } else {
        collides_[a] &= ~(1u << b);
        collides_[b] &= ~(1u << a);
    }
    if (before == collides_[a]) return;
    for (ColliderState* c : colliders_)
        if (c->layer == a || c->layer == b)
            for (b2Fixture* f : c->fixtures) f->Refilter();
}

void World::IgnoreAmong(const std::vector<Collider*>& colliders) {
    std::vector<Collider*> members;
    // Null entries and repeats are dropped, as a repeated collider would be paired with itself
    // below.
    for (Collider* c : colliders)
        if (c && std::find(members.begin(), members.end(), c) == members.end()) members.push_back(c);
    const bool free = std::all_of(members.begin(), members.end(), [](Collider* c) { return c->ignores_.group == 0; });
    uint16_t id = 0;
    // Group numbers are 16 bits wide and 0 means none. The size test makes sure a free number
    // exists, so the search for one ends.
    if (free && members.size() > 1 && groups_.size() < 0xFFFF) {
        while (id == 0 || groups_.count(id)) id = nextGroup_++;
    }
    // One collider can be in one group only, so a member that has one already forces the slow way:
    // 4 colliders become 6 single pairs.
    if (!id) {
        for (size_t i = 0; i < members.size(); ++i)
            for (size_t j = i + 1; j < members.size(); ++j) SetIgnore(members[i], members[j], true);
        return;
    }
    for (Collider* c : members) {
        c->ignores_.group = id;
        // The fixtures carry a copy of the group number and must be given the new one.
        if (c->rt_) Refilter(c->rt_.p);
    }
    groups_[id] = std::move(members);
}

// A pair of the group is to meet again: the others keep ignoring each other, one pair at a time.
void World::DissolveGroup(uint16_t group) {
    auto it = groups_.find(group);
    if (it == groups_.end()) return;
    std::vector<Collider*> members = std::move(it->second);
    groups_.erase(it);
    // Group and numbers are cleared before the pairs are noted, or SetIgnore would still see one
    // common group and return at once.
    for (Collider* c : members) c->ignores_.group = 0;
    for (size_t i = 0; i < members.size(); ++i)
        for (size_t j = i + 1; j < members.size(); ++j) SetIgnore(members[i], members[j], true);
    for (Collider* c : members)
        if (c->rt_) Refilter(c->rt_.p);
}

void World::SetIgnore(Collider* a, Collider* b, bool ignore) {
    const uint16_t group = a->ignores_.group;
    if (group && group == b->ignores_.group && a != b) {
        if (ignore) return; // already
        // Turns the group into single pairs, of which the code below then lifts this one. A group
        // of 3 becomes 3 pairs and keeps 2.
        DissolveGroup(group);
    }
    uint64_t key = PairKey(a, b);
    if (ignore) {
        if (!ignored_.insert(key)) return;
        // Both colliders note the key, so ShouldCollide can see from the fixtures whether a lookup
        // is needed, and ForgetIgnores can find what to remove.
        a->ignores_.keys.push_back(key);
        if (b != a) b->ignores_.keys.push_back(key);
    } else {
        if (!ignored_.erase(key)) return;
        for (Collider* c : {a, b}) {
            auto& k = c->ignores_.keys;
            if (auto it = std::find(k.begin(), k.end(), key); it != k.end()) k.erase(it);
        }
    }
    // Touching pairs are looked at again in the next step; lifted pairs may meet again.
    for (Collider* c : {a, b})
        if (c->rt_) Refilter(c->rt_.p);
}

bool World::IsIgnored(const Collider* a, const Collider* b) const {
    if (a->ignores_.group && a->ignores_.group == b->ignores_.group && a != b) return true;
    return ignored_.contains(PairKey(a, b));
}

void World::ForgetIgnores(Collider* c) {
    for (uint64_t key : c->ignores_.keys) {
        ignored_.erase(key);
        // The partner drops the key too.
        uint32_t other = static_cast<uint32_t>(key >> 32) == c->handleIndex() ? static_cast<uint32_t>(key)
                                                                               : static_cast<uint32_t>(key >> 32);
        for (ColliderState* s : colliders_)
            if (s->col->handleIndex() == other) {
                auto& k = s->col->ignores_.keys;
                k.erase(std::remove(k.begin(), k.end(), key), k.end());
            }
    }
    c->ignores_.keys.clear();
    if (const uint16_t group = c->ignores_.group) {
        c->ignores_.group = 0;
        if (auto it = groups_.find(group); it != groups_.end()) {
            // The other members go on ignoring each other. The group is dropped with its last
            // member, which frees its number.
            std::erase(it->second, c);
            if (it->second.empty()) groups_.erase(it);
        }
    }
}

// ---- Queries ----
namespace {
// The fixture's collider when the query's layer mask and trigger choice let it count, else none.
ColliderState* Counted(b2Fixture* f, int mask, bool triggers) {
    ColliderState* c = StateOf(f);
    if (!c) return nullptr;
    // Read from the object, so a layer changed since the last step already counts for queries.
    int layer = c->col->gameObject()->layer;
    if (layer < 0 || layer > 31 || !((mask >> layer) & 1)) return nullptr;
    if (f->IsSensor() && !triggers) return nullptr;
    return c;
}

struct RayCollector : b2RayCastCallback {
    int mask = ~0;
    bool triggers = true;
    bool all = false;
    b2Fixture* best = nullptr;
    b2Vec2 bestPoint, bestNormal;
    float bestFraction = 1;
    struct Hit {
        b2Fixture* f;
        b2Vec2 point, normal;
        float fraction;
    };
    std::vector<Hit>* hits = nullptr;

    float ReportFixture(b2Fixture* f, const b2Vec2& point, const b2Vec2& normal, float fraction) override {
        // Box2D reads -1 as "pass over this fixture and go on".
        if (!Counted(f, mask, triggers)) return -1;
        if (all) {
            hits->push_back({f, point, normal, fraction});
            // A return of 1 leaves the ray at full length, so hits behind this one are reported
            // too.
            return 1;
        }
        best = f;
        bestPoint = point;
        bestNormal = normal;
        bestFraction = fraction;
        // Cuts the ray at this hit. Whatever is reported later is nearer, which is why the fields
        // above are overwritten without a comparison.
        return fraction;
    }
};

struct PointCollector : b2QueryCallback {
    b2Vec2 p;
    int mask = ~0;
    bool triggers = true;
    std::vector<b2Fixture*>* out = nullptr;
    bool ReportFixture(b2Fixture* f) override {
        if (!Counted(f, mask, triggers)) return true;
        // The query compares boxes only; this is the exact test against the shape.
        if (f->TestPoint(p)) out->push_back(f);
        return true;
    }
};

struct ShapeCollector : b2QueryCallback {
    const b2Shape* shape = nullptr;
    b2Transform xf;
    int mask = ~0;
    bool triggers = true;
    bool firstOnly = false;
    std::vector<Collider*>* out = nullptr;
    bool ReportFixture(b2Fixture* f) override {
        ColliderState* c = Counted(f, mask, triggers);
        if (!c) return true;
        // A collider made of several fixtures goes into the list once, and the costlier overlap
        // test is skipped for its other pieces.
        if (std::find(out->begin(), out->end(), c->col) != out->end()) return true;
        if (!b2TestOverlap(shape, 0, f->GetShape(), 0, xf, f->GetBody()->GetTransform())) return true;
        out->push_back(c->col);
        // Returning false ends the query after the first match.
        return !firstOnly;
    }
};

RaycastHit2D MakeHit(b2Fixture* f, Vec2 point, Vec2 normal, float fraction, float length) {
    RaycastHit2D h;
    ColliderState* c = StateOf(f);
    h.collider = c->col;
    // A fixed shape's holder has no component, so such a hit names no body.
    h.rigidbody = c->owner && c->owner->rb ? c->owner->rb : nullptr;
    h.transform = &c->col->gameObject()->transform;
    h.point = point;
    h.normal = normal;
    h.fraction = fraction;
    h.distance = fraction * length;
    return h;
}
} // namespace

RaycastHit2D World::Raycast(Vec2 origin, Vec2 dir, float distance, int mask, std::vector<RaycastHit2D>* all) {
    // Colliders added or changed since the last step are taken in first, so the ray can hit them.
    Flush();
    RaycastHit2D none;
    Vec2 d = dir.Normalized();
    if (d.SqrLength() == 0 || !Finite(origin)) {
        Log::Warn("ray cast with no direction or a bad origin");
        return none;
    }
    // Box2D needs a real end point, so an endless ray becomes 1e5 units long. Longer ones are cut
    // to the same length, and a negative distance counts as 0.
    float length = std::isfinite(distance) ? std::max(distance, 0.0f) : 1e5f;
    length = std::min(length, 1e5f);
    Vec2 end = origin + d * length;

    std::vector<b2Fixture*> inside;
    if (startInColliders) {
        // Box2D's shapes report no hit for a ray that starts inside them, so these are looked up
        // by a point test.
        PointCollector pc;
        pc.p = ToB2(origin);
        pc.mask = mask;
        pc.triggers = hitTriggers;
        pc.out = &inside;
        b2AABB box;
        box.lowerBound = ToB2(origin - Vec2{1e-4f, 1e-4f});
        box.upperBound = ToB2(origin + Vec2{1e-4f, 1e-4f});
        world_.QueryAABB(&pc, box);
    }
    if (!all) {
        // A hit at the origin has no surface normal, so it gets the direction against the ray.
        if (!inside.empty()) return MakeHit(inside.front(), origin, -d, 0, length);
        if (length <= 0) return none;
        RayCollector rc;
        rc.mask = mask;
        rc.triggers = hitTriggers;
        world_.RayCast(&rc, ToB2(origin), ToB2(end));
        if (!rc.best) return none;
        return MakeHit(rc.best, FromB2(rc.bestPoint), FromB2(rc.bestNormal), rc.bestFraction, length);
    }
    all->clear();
    for (b2Fixture* f : inside) {
        // Hits at distance 0 go in first, which keeps the list ordered by distance.
        RaycastHit2D h = MakeHit(f, origin, -d, 0, length);
        bool dup = false;
        for (auto& x : *all) dup = dup || x.collider == h.collider;
        if (!dup) all->push_back(h);
    }
    if (length > 0) {
        std::vector<RayCollector::Hit> hits;
        RayCollector rc;
        rc.mask = mask;
        rc.triggers = hitTriggers;
        rc.all = true;
        rc.hits = &hits;
        world_.RayCast(&rc, ToB2(origin), ToB2(end));
        // Box2D reports hits in the order of its tree, not along the ray.
        std::sort(hits.begin(), hits.end(), [](auto& x, auto& y) { return x.fraction < y.fraction; });
        for (auto& h : hits) {
            RaycastHit2D r = MakeHit(h.f, FromB2(h.point), FromB2(h.normal), h.fraction, length);
            bool dup = false;
            // Since the hits are sorted, the one kept for a collider is its nearest; farther
            // pieces of it are dropped.
            for (auto& x : *all) dup = dup || x.collider == r.collider;
            if (!dup) all->push_back(r);
        }
    }
    return all->empty() ? none : all->front();
}

void World::Overlap(const b2Shape& shape, const b2Transform& xf, const b2AABB& box, int mask,
                    std::vector<Collider*>& out, bool firstOnly) {
    // Takes in pending changes first. Note that out is not cleared, and a collider already in it
    // is not added again.
    Flush();
    ShapeCollector sc;
    sc.shape = &shape;
    sc.xf = xf;
    sc.mask = mask;
    sc.triggers = hitTriggers;
    sc.firstOnly = firstOnly;
    sc.out = &out;
    world_.QueryAABB(&sc, box);
}

PhysicsStats World::Stats() const {
    PhysicsStats s;
    for (BodyState* b : bodies_) {
        ++s.bodies;
        if (b->body && b->body->IsAwake()) ++s.awakeBodies;
    }
    s.restingBodies = static_cast<int>(resting_.size());
    s.colliders = static_cast<int>(colliders_.size());
    for (const ColliderState* c : colliders_) s.fixtures += static_cast<int>(c->fixtures.size());
    for (JointState* j : joints_) s.joints += j->j != nullptr;
    // Only solid contacts are counted, though pairs_ holds the trigger pairs as well.
    for (const Pair& p : pairs_) s.contacts += p.trigger ? 0 : 1;
    s.steps = steps_;
    return s;
}

} // namespace vm::physics_detail
