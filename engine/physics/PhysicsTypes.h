#pragma once
// Small types shared by the physics components. Nothing here knows about Box2D.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Math.h"

namespace vm {

enum class RigidbodyType2D { Dynamic = 0, Kinematic = 1, Static = 2 };
enum class CollisionDetectionMode2D { Discrete = 0, Continuous = 1 };
enum class RigidbodyInterpolation2D { None = 0, Interpolate = 1, Extrapolate = 2 };
enum class ForceMode2D { Force = 0, Impulse = 1 };
enum class CapsuleDirection2D { Vertical = 0, Horizontal = 1 };

// Friction and bounciness, shared by pointer between colliders. A change reaches a body the
// next time its colliders are rebuilt or it is woken (WakeUp).
struct PhysicsMaterial2D {
    std::string name;
    float friction = 0.4f;
    float bounciness = 0.0f;

    static std::shared_ptr<PhysicsMaterial2D> Create(float friction, float bounciness, std::string name = {}) {
        auto m = std::make_shared<PhysicsMaterial2D>();
        m->name = std::move(name);
        m->friction = friction;
        m->bounciness = bounciness;
        return m;
    }
};

// An axis-aligned box in world units.
struct Bounds2D {
    Vec2 min{0, 0}, max{0, 0};
    Vec2 center() const { return (min + max) * 0.5f; }
    Vec2 size() const { return max - min; }
    Vec2 extents() const { return (max - min) * 0.5f; }
    bool Contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
    bool Intersects(const Bounds2D& o) const {
        return min.x <= o.max.x && o.min.x <= max.x && min.y <= o.max.y && o.min.y <= max.y;
    }
};

namespace physics_detail {

class World;
struct BodyState;
struct ColliderState;
struct JointState;

// Engine-side state that a template copy must not share: copies start empty.
template <class T>
struct NoCopy {
    T* p = nullptr;
    NoCopy() = default;
    NoCopy(const NoCopy&) {}
    NoCopy& operator=(const NoCopy&) { return *this; }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// A convex piece of a collider in its body's frame.
struct ShapeDesc {
    enum Kind : uint8_t { Circle, Polygon, Capsule } kind = Circle;
    int count = 0;    // polygon vertices (3..8)
    Vec2 points[8];   // polygon vertices; a capsule's segment ends are points[0] and points[1]
    Vec2 center;      // circle
    float radius = 0; // circle, capsule
};

} // namespace physics_detail
} // namespace vm
