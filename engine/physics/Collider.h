#pragma once
// Colliders. A collider attaches to the Rigidbody2D on its object or on the nearest ancestor
// that has one; without any it is a fixed (static) shape. Its layer is its object's layer, and
// the scale of its object and ancestors (a negative x scale mirrors it) reshapes it.
#include <memory>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/physics/PhysicsTypes.h"

namespace vm {

class Rigidbody2D;

class Collider : public Component {
public:
    Collider() = default;
    Collider(const Collider& o);
    ~Collider() override;

    void Fields(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;

    bool isTrigger() const { return isTrigger_; }
    void SetIsTrigger(bool on);
    Vec2 offset() const { return offset_; }
    void SetOffset(Vec2 offset);
    float density() const { return density_; } // for bodies with automatic mass
    void SetDensity(float density);
    const std::shared_ptr<PhysicsMaterial2D>& sharedMaterial() const { return sharedMaterial_; }
    void SetSharedMaterial(std::shared_ptr<PhysicsMaterial2D> material);
    float friction() const;   // of the material in use
    static constexpr float kMaxBounciness = 10; // past this a wall is an explosion
    float bounciness() const; // of the material in use

    // World bounds of the shape as last simulated; a zero box at the object when it is off.
    Bounds2D bounds() const;
    Rigidbody2D* attachedRigidbody() const;
    int layer() const;
    bool OverlapPoint(Vec2 world) const;
    bool IsTouching(const Collider* other) const;
    bool IsTouchingLayers(int layerMask = ~0) const;
    bool isLive() const { return static_cast<bool>(rt_); }

    // The collider's convex pieces in its body's frame, given the collider-to-body matrix.
    virtual void BuildShapes(const Affine2& toBody, std::vector<physics_detail::ShapeDesc>& out) const = 0;

protected:
    void ShapeChanged(); // subclasses call it when their geometry changes

private:
    friend class physics_detail::World;
    bool isTrigger_ = false;
    Vec2 offset_{0, 0};
    float density_ = 1;
    std::shared_ptr<PhysicsMaterial2D> sharedMaterial_;
    physics_detail::NoCopy<physics_detail::ColliderState> rt_;
    // Pairs this collider is told to ignore (kept across disabling; not copied with templates).
    struct IgnoreList {
        std::vector<uint64_t> keys;
        uint16_t group = 0; // colliders of one group ignore each other (see IgnoreCollisionsAmong)
        IgnoreList() = default;
        IgnoreList(const IgnoreList&) {}
        IgnoreList& operator=(const IgnoreList&) { return *this; }
    } ignores_;
};

class BoxCollider2D : public Collider {
    VM_COMPONENT(BoxCollider2D)
public:
    void Fields(FieldVisitor& v) override;
    Vec2 size() const { return size_; }
    void SetSize(Vec2 size);
    void BuildShapes(const Affine2& toBody, std::vector<physics_detail::ShapeDesc>& out) const override;

private:
    Vec2 size_{1, 1};
};

class CircleCollider2D : public Collider {
    VM_COMPONENT(CircleCollider2D)
public:
    void Fields(FieldVisitor& v) override;
    float radius() const { return radius_; }
    void SetRadius(float r);
    void BuildShapes(const Affine2& toBody, std::vector<physics_detail::ShapeDesc>& out) const override;

private:
    float radius_ = 0.5f;
};

// A box with round ends along its direction; a circle when the size is not longer than wide.
class CapsuleCollider2D : public Collider {
    VM_COMPONENT(CapsuleCollider2D)
public:
    void Fields(FieldVisitor& v) override;
    Vec2 size() const { return size_; }
    void SetSize(Vec2 size);
    CapsuleDirection2D direction() const { return direction_; }
    void SetDirection(CapsuleDirection2D d);
    void BuildShapes(const Affine2& toBody, std::vector<physics_detail::ShapeDesc>& out) const override;

private:
    Vec2 size_{0.5f, 1.0f};
    CapsuleDirection2D direction_ = CapsuleDirection2D::Vertical;
};

// One outline, in the object's local frame. A concave outline is split into convex pieces of
// at most eight corners.
class PolygonCollider2D : public Collider {
    VM_COMPONENT(PolygonCollider2D)
public:
    PolygonCollider2D();
    void Fields(FieldVisitor& v) override;
    const std::vector<Vec2>& points() const { return points_; }
    void SetPoints(std::vector<Vec2> points);
    int pieceCount() const;
    void BuildShapes(const Affine2& toBody, std::vector<physics_detail::ShapeDesc>& out) const override;

    // Convex pieces (counter-clockwise, 3..8 corners each) of an outline; empty when degenerate.
    static std::vector<std::vector<Vec2>> Decompose(const std::vector<Vec2>& outline);

private:
    void Rebuild() const;
    std::vector<Vec2> points_;
    mutable std::vector<std::vector<Vec2>> pieces_;
    mutable bool piecesDirty_ = true;
};

} // namespace vm
