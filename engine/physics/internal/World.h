#pragma once
// The Box2D side of the physics layer. Only engine/physics includes this header.
#include <box2d/box2d.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/physics/Physics2D.h"

namespace vm::physics_detail {

// A transform's local pose as plain numbers, to notice changes made by anyone but us.
struct LocalPose {
    float px = 0, py = 0, rz = 0, sx = 1, sy = 1;
    bool operator==(const LocalPose&) const = default;
};
inline LocalPose PoseOf(const Transform& t) {
    return {t.localPosition.x, t.localPosition.y, t.localEulerAngles.z, t.localScale.x, t.localScale.y};
}

// The objects from a start object up to (not including) a stop object, with the parents and
// local poses they had when last seen.
struct Chain {
    struct Link {
        GameObject* obj;
        GameObject* parent;
        LocalPose pose;
    };
    std::vector<Link> links;

    void Build(GameObject* from, const GameObject* stop);
    bool Valid() const;         // no object on it changed parent
    bool PosesChanged() const;
    void RefreshPoses();
    // Product of the local matrices: links[from..] up to the top, as seen from the stop object.
    Affine2 Product(size_t from = 0) const;
};

// A set of pair keys. The contact filter asks it about most pairs of limbs, many times a
// step; open addressing keeps that to a multiply and a probe or two in one flat array.
class PairSet {
public:
    bool contains(uint64_t key) const {
        if (key == 0) return hasZero_; // 0 marks an empty slot
        if (count_ == 0) return false;
        for (size_t i = Home(key);; i = (i + 1) & mask_) {
            if (slots_[i] == key) return true;
            if (slots_[i] == 0) return false;
        }
    }
    bool insert(uint64_t key); // false when it was there
    bool erase(uint64_t key);  // false when it was not there
    size_t size() const { return count_ + hasZero_; }

private:
    size_t Home(uint64_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_); }
    void Grow();
    std::vector<uint64_t> slots_; // 0: empty
    size_t mask_ = 0;
    size_t count_ = 0;
    int shift_ = 64;
    bool hasZero_ = false;
};

class World;
struct ColliderState;
struct JointState;

struct BodyState {
    World* world = nullptr;
    b2Body* body = nullptr;
    GameObject* obj = nullptr;
    Rigidbody2D* rb = nullptr;     // none: the fixed holder of a collider without a body
    ColliderState* holderOf = nullptr;
    BodyState* parent = nullptr;   // nearest ancestor body
    Chain chain;                   // own object up to the parent body's object (or the root)
    bool chainDirty = true;
    bool forceSync = false;
    int depth = 0;

    Affine2 w;                     // the object's world matrix as the world knows it
    float angleDeg = 0;            // w.AngleDegrees()
    Vec2 scale{1, 1};              // w.Scale()
    uint32_t wStamp = 0;           // changes whenever w changes
    uint32_t parentStampSeen = 0;  // parent's wStamp when w was last derived

    std::vector<ColliderState*> colliders;
    std::vector<JointState*> joints;
    bool massDirty = true;
    bool aabbDirty = false;        // shapes changed in place: refresh the broad phase

    bool driven = false;           // kinematic velocity set by us from the transform's motion
    bool movePos = false, moveRot = false, moveWrite = false;
    Vec2 moveTarget;
    float moveAngleDeg = 0;

    // Resting: a static body with nothing on it (no fixtures, joints or bodies below) at the root,
    // out of the step's loops until something about it changes (see World::Rest).
    bool resting = false;
    size_t restIndex = 0;          // in World::resting_
    int childBodies = 0;           // bodies whose parent this is

    bool visible = false;          // for leaving the camera's view
    size_t listenerCompCount = static_cast<size_t>(-1);
    bool hasListeners = false;
};

struct ColliderState {
    World* world = nullptr;
    Collider* col = nullptr;
    BodyState* owner = nullptr;
    std::unique_ptr<BodyState> holder; // when attached to no body
    std::vector<b2Fixture*> fixtures;
    Chain chain;                       // collider object up to the owner's object
    int layer = 0;
    bool pending = true;               // waiting to be attached
    bool geometryDirty = false;
    bool rebuild = false;              // fixtures must be made anew (trigger flag changed)
    size_t index = 0;                  // in World::colliders_
    size_t listenerCompCount = static_cast<size_t>(-1);
    size_t listenerBodyCompCount = static_cast<size_t>(-1);
    bool hasListeners = false;
};

struct JointState {
    World* world = nullptr;
    Joint2D* joint = nullptr;
    bool isTarget = false;
    b2Joint* j = nullptr;
    BodyState* own = nullptr;
    BodyState* other = nullptr; // none: the world
    bool pending = true;
    bool dirty = false;         // rebuild (anchors, mirroring, bodies)
    bool tuneDirty = false;     // spring constants follow the masses
};

class World final : public b2ContactListener, public b2ContactFilter, public b2DestructionListener {
public:
    explicit World(Engine* engine);
    ~World() override;

    static World* Get();  // the current Engine's world, made and installed on first use
    static World* Peek(); // the current world or none (never makes one)

    // Registration (from the components' hooks).
    void AddBody(Rigidbody2D* rb);
    void RemoveBody(Rigidbody2D* rb, bool notify);
    void AddCollider(Collider* c);
    void RemoveCollider(Collider* c, bool notify);
    // Sends what is queued now (outside a step); used when a collider leaves, so the others
    // hear of it while it still exists.
    void DispatchQueued();
    void ForgetIgnores(Collider* c);
    void AddJoint(Joint2D* j);
    void RemoveJoint(Joint2D* j);

    void Flush(); // attach pending colliders and joints, apply masses
    // Back into the step's loops (a resting body's type, simulation or surroundings change).
    void Unrest(BodyState* b);
    void MarkDirty() { dirty_ = true; }
    void MarkGeometry(ColliderState* c, bool rebuild);
    void MarkJoint(JointState* j);
    void ApplyMass(BodyState* b);
    void ApplyBodySettings(BodyState* b);
    void RefreshMaterials(BodyState* b);
    void WriteBack(BodyState* b);         // body pose -> object transform
    void SetBodyPose(BodyState* b, Vec2 p, float angleDeg);
    void TuneTargetJoint(JointState* js);

    void Step(float dt);
    void CheckVisibility();
    // A new scene is about to be built: when nothing of the old one is left, Box2D starts
    // afresh, so what a scene does never depends on the scenes before it (its broad phase
    // would otherwise hand out proxies in the order the last scene freed them).
    void RenewIfEmpty();

    // Settings and queries.
    b2World& b2() { return world_; }
    uint32_t LayerMask(int layer) const { return layer >= 0 && layer < 32 ? collides_[layer] : 0; }
    void SetLayerCollision(int a, int b, bool collide);
    void SetIgnore(Collider* a, Collider* b, bool ignore);
    void IgnoreAmong(const std::vector<Collider*>& colliders);
    bool IsIgnored(const Collider* a, const Collider* b) const;
    RaycastHit2D Raycast(Vec2 origin, Vec2 dir, float distance, int mask, std::vector<RaycastHit2D>* all);
    void Overlap(const b2Shape& shape, const b2Transform& xf, const b2AABB& box, int mask,
                 std::vector<Collider*>& out, bool firstOnly);
    PhysicsStats Stats() const;

    bool hitTriggers = true;
    bool startInColliders = true;
    int velocityIterations = 8;
    int positionIterations = 3;
    Engine* engine = nullptr;

    static float kTeleportDistance;

private:
    // b2ContactListener, b2ContactFilter, b2DestructionListener (all run inside Box2D: they only
    // record what happened).
    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;
    void SayGoodbye(b2Joint* joint) override;
    void SayGoodbye(b2Fixture*) override {}

    struct Event {
        enum Kind : uint8_t { CollisionEnter, CollisionExit, CollisionStay, TriggerEnter, TriggerExit, TriggerStay } kind;
        Ref<Collider> a, b;
        Ref<Rigidbody2D> ra, rb;
        ObjRef bodyObjA, bodyObjB;
        Vec2 velA, velB;
        int count = 0;
        Vec2 points[2];
        float separations[2] = {0, 0};
        Vec2 normal; // from a to b
    };
    struct Pair {
        Collider* a;
        Collider* b;
        ColliderState* sa;
        ColliderState* sb;
        Ref<Collider> ra, rb;
        int count;
        bool trigger;
        uint32_t enterStep;
        b2Contact* contact;
    };
    struct StayCall {
        Ref<Collider> a, b;
        bool trigger;
        uint64_t key;
    };

    static uint64_t PairKey(const Collider* a, const Collider* b);
    static b2Filter FilterOf(const ColliderState* c);
    void Refilter(ColliderState* c);
    BodyState* FindOwner(GameObject* from) const;
    void ResolveParent(BodyState* b);
    void SortBodies();
    bool CanRest(const BodyState* b) const;
    void Rest(BodyState* b);
    const std::vector<BodyState*>& Active(); // bodies_ without the resting ones, in its order
    void RegisterBody(BodyState* b);
    void UnregisterBody(BodyState* b);
    void DestroyBodyState(BodyState* b, bool reattachColliders);
    void Attach(ColliderState* c);
    void Detach(ColliderState* c);
    void UpdateShapes(ColliderState* c);
    void DestroyFixtures(ColliderState* c);
    void BuildJoint(JointState* js);
    void DestroyJoint(JointState* js);
    bool SyncFromTransform(BodyState* b, float dt, bool changed);
    void WakeAround(b2Body* body);
    void DispatchEvent(const Event& e);
    void DispatchStays();
    void FillManifold(Event& e, b2Contact* c) const;
    void MakeCollision(Collision& out, const Event& e, bool sideA, Collider* ours, Collider* other) const;
    bool ColliderHasListeners(ColliderState* c);
    bool BodyHasListeners(BodyState* b);

    b2World world_;
    b2Body* ground_ = nullptr;
    std::vector<BodyState*> bodies_; // parents before children
    bool sortDirty_ = false;
    // Frozen debris piles up as static bodies without fixtures: the step's loops walk only the
    // bodies that are not resting. Resting ones keep their place in bodies_ (the order the
    // loops visit bodies in decides Box2D's proxy moves) and their b2Body (Box2D's body list
    // decides its islands; a static body without fixtures costs it little).
    std::vector<BodyState*> resting_;
    std::vector<BodyState*> active_;
    bool activeDirty_ = true;
    std::vector<ColliderState*> colliders_;
    std::vector<JointState*> joints_;
    std::vector<ColliderState*> pendingColliders_;
    std::vector<ColliderState*> geometryDirty_;
    std::vector<JointState*> dirtyJoints_;
    bool dirty_ = false;
    bool flushing_ = false;
    uint32_t collides_[32];
    PairSet ignored_;
    // Groups of colliders that ignore each other, by id (1..65535, carried in the fixtures' filter).
    std::unordered_map<uint16_t, std::vector<Collider*>> groups_;
    uint16_t nextGroup_ = 1;
    void DissolveGroup(uint16_t group);
    std::vector<Event> events_;
    std::vector<Pair> pairs_;
    std::unordered_map<uint64_t, uint32_t> pairIndex_;
    std::vector<StayCall> stays_;
    std::vector<ShapeDesc> shapes_;
    std::vector<ObjRef> invisible_;
    std::vector<ColliderState*> reattach_;
    uint32_t stamp_ = 1;
    uint32_t step_ = 0;
    long long steps_ = 0;
    bool inStep_ = false;
    bool used_ = false; // a body was made since the world was new
    bool dispatching_ = false;
    bool anyAsleep_ = true;        // a dynamic body slept when this step's syncing began
    float lastDt_ = 1.0f / 60.0f;
};

} // namespace vm::physics_detail
