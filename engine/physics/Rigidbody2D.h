#pragma once
// A rigid body on a scene object. Colliders on the object and on its descendants (down to the
// next body) attach to it. Dynamic bodies move the object after each physics step; kinematic and
// static ones follow the object's transform.
#include <vector>

#include "engine/core/Engine.h"
#include "engine/physics/PhysicsTypes.h"

namespace vm {

class Collider;

class Rigidbody2D : public Component {
    VM_COMPONENT(Rigidbody2D)
public:
    Rigidbody2D() = default;
    Rigidbody2D(const Rigidbody2D&) = default;
    ~Rigidbody2D() override;

    // Kept when the component is copied with its template; applied when the body is built.
    RigidbodyInterpolation2D interpolation = RigidbodyInterpolation2D::None; // drawing follows steps

    void Fields(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;

    RigidbodyType2D bodyType() const { return bodyType_; }
    void SetBodyType(RigidbodyType2D type);
    bool isKinematic() const { return bodyType_ == RigidbodyType2D::Kinematic; }
    void SetIsKinematic(bool on) { SetBodyType(on ? RigidbodyType2D::Kinematic : RigidbodyType2D::Dynamic); }

    // World units per second; angular velocity in degrees per second.
    Vec2 velocity() const;
    void SetVelocity(Vec2 v);
    float angularVelocity() const;
    void SetAngularVelocity(float degreesPerSecond);
    float speed() const { return velocity().Length(); }

    // With useAutoMass the mass follows the colliders' areas times their densities.
    float mass() const;
    void SetMass(float mass);
    bool useAutoMass() const { return useAutoMass_; }
    void SetUseAutoMass(bool on);
    float inertia() const; // about the centre of mass
    Vec2 centerOfMass() const; // in the object's local frame (scaled)
    void SetCenterOfMass(Vec2 local);
    void ResetCenterOfMass();
    Vec2 worldCenterOfMass() const;

    float gravityScale() const { return gravityScale_; }
    void SetGravityScale(float s);
    float drag() const { return drag_; }
    void SetDrag(float d);
    float angularDrag() const { return angularDrag_; }
    void SetAngularDrag(float d);
    bool freezeRotation() const { return freezeRotation_; }
    void SetFreezeRotation(bool on);
    CollisionDetectionMode2D collisionDetectionMode() const { return detection_; }
    void SetCollisionDetectionMode(CollisionDetectionMode2D mode);
    // A body that is not simulated stays out of the world but keeps its colliders' settings.
    bool simulated() const { return simulated_; }
    void SetSimulated(bool on);

    void Sleep();
    void WakeUp(); // also takes up changed physics materials
    bool IsSleeping() const;
    bool IsAwake() const { return !IsSleeping(); }

    // A force acts during the next step only; an impulse changes the velocity at once.
    void AddForce(Vec2 force, ForceMode2D mode = ForceMode2D::Force);
    void AddForceAtPosition(Vec2 force, Vec2 worldPoint, ForceMode2D mode = ForceMode2D::Force);
    void AddRelativeForce(Vec2 localForce, ForceMode2D mode = ForceMode2D::Force);
    void AddTorque(float torque, ForceMode2D mode = ForceMode2D::Force);

    // The body's pose. Setting it moves the body and its object at once.
    Vec2 position() const;
    void SetPosition(Vec2 world);
    float rotation() const; // degrees
    void SetRotation(float degrees);
    // Kinematic motion towards a pose during the next step (pushes what is in the way).
    void MovePosition(Vec2 world);
    void MoveRotation(float degrees);

    Vec2 GetPointVelocity(Vec2 worldPoint) const;
    Vec2 GetRelativePoint(Vec2 localPoint) const; // body-local to world
    Vec2 GetPoint(Vec2 worldPoint) const;         // world to body-local

    int attachedColliderCount() const;
    void GetAttachedColliders(std::vector<Collider*>& out) const;
    bool isLive() const { return static_cast<bool>(rt_); }

private:
    friend class physics_detail::World;
    RigidbodyType2D bodyType_ = RigidbodyType2D::Dynamic;
    Vec2 velocity_{0, 0};           // used when the body is built
    float angularVelocity_ = 0;     // degrees per second, used when the body is built
    float mass_ = 1;
    bool useAutoMass_ = false;
    Vec2 centerOfMass_{0, 0};
    bool customCenterOfMass_ = false;
    float gravityScale_ = 1;
    float drag_ = 0;
    float angularDrag_ = 0.05f;
    bool freezeRotation_ = false;
    CollisionDetectionMode2D detection_ = CollisionDetectionMode2D::Discrete;
    bool simulated_ = true;
    physics_detail::NoCopy<physics_detail::BodyState> rt_;
};

} // namespace vm
