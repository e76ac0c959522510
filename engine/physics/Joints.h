#pragma once
// Joints between a body and another body (or the world).
#include "engine/core/Engine.h"
#include "engine/physics/PhysicsTypes.h"

namespace vm {

class Rigidbody2D;

class Joint2D : public Component {
public:
    Joint2D() = default;
    Joint2D(const Joint2D&) = default;
    ~Joint2D() override;

    void Fields(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;

    bool enableCollision() const { return enableCollision_; } // between the two joined bodies
    void SetEnableCollision(bool on);
    Rigidbody2D* attachedRigidbody() const; // the body on this joint's object
    bool isLive() const; // built in the world

protected:
    friend class physics_detail::World;
    void Changed(); // settings that need a rebuild
    bool enableCollision_ = false;
    physics_detail::NoCopy<physics_detail::JointState> rt_;
};

struct JointAngleLimits2D {
    float min = 0;   // lower limit, degrees
    float max = 359; // upper limit, degrees
    void Fields(FieldVisitor& v) {
        v.Visit("min", min);
        v.Visit("max", max);
    }
};

// A hinge. Its angle is the turn of this body against the connected one, as seen in the world,
// minus the reference angle taken when the joint was first built. Limits may be given in either
// order. When the bodies are mirrored (negative x scale) a local turn shows reversed in the
// world: the reference angle follows the mirror, and MirrorLimits() negates the limits so the
// mirrored body keeps its mirrored range.
class HingeJoint2D : public Joint2D {
    VM_COMPONENT(HingeJoint2D)
public:
    void Fields(FieldVisitor& v) override;

    Ref<Rigidbody2D> connectedBody() const { return connectedBody_; }
    void SetConnectedBody(Rigidbody2D* body);
    Vec2 anchor() const { return anchor_; } // in this object's local frame
    void SetAnchor(Vec2 local);
    Vec2 connectedAnchor() const { return connectedAnchor_; } // connected object's frame (world without one)
    void SetConnectedAnchor(Vec2 local);
    bool autoConfigureConnectedAnchor() const { return autoConfigure_; }
    void SetAutoConfigureConnectedAnchor(bool on);

    bool useLimits() const { return useLimits_; }
    void SetUseLimits(bool on);
    JointAngleLimits2D limits() const { return limits_; }
    void SetLimits(JointAngleLimits2D limits);
    void SetLimits(float lower, float upper) { SetLimits(JointAngleLimits2D{lower, upper}); }
    void MirrorLimits(); // lower = -lower, upper = -upper (on turning around)

    bool useMotor() const { return useMotor_; }
    void SetUseMotor(bool on);
    void SetMotor(float speedDegreesPerSecond, float maxTorque);

    float referenceAngle() const; // degrees, in the unmirrored sense
    float jointAngle() const;     // degrees
    float jointSpeed() const;     // degrees per second
    Vec2 worldAnchor() const;

private:
    friend class physics_detail::World;
    Ref<Rigidbody2D> connectedBody_;
    Vec2 anchor_{0, 0};
    Vec2 connectedAnchor_{0, 0};
    bool autoConfigure_ = true;
    bool useLimits_ = false;
    JointAngleLimits2D limits_;
    bool useMotor_ = false;
    float motorSpeed_ = 0;
    float maxMotorTorque_ = 10000;
    bool hasReference_ = false; // set when first built; copies take it from their original
    float reference_ = 0;
    bool connectedConfigured_ = false; // the automatic connected anchor has been worked out
};

// A spring that pulls a point of this body towards a world target.
class TargetJoint2D : public Joint2D {
    VM_COMPONENT(TargetJoint2D)
public:
    void Fields(FieldVisitor& v) override;

    Vec2 anchor() const { return anchor_; } // in this object's local frame
    void SetAnchor(Vec2 local);
    Vec2 target() const { return target_; } // world
    void SetTarget(Vec2 world);             // also turns automatic targeting off
    bool autoConfigureTarget() const { return autoConfigureTarget_; }
    void SetAutoConfigureTarget(bool on);   // the target then follows the anchor (no pull)
    float maxForce() const { return maxForce_; }
    void SetMaxForce(float f);
    float dampingRatio() const { return dampingRatio_; }
    void SetDampingRatio(float d);
    float frequency() const { return frequency_; } // hertz
    void SetFrequency(float hz);

private:
    friend class physics_detail::World;
    Vec2 anchor_{0, 0};
    Vec2 target_{0, 0};
    bool autoConfigureTarget_ = true;
    float maxForce_ = 1000;
    float dampingRatio_ = 1;
    float frequency_ = 5;
};

} // namespace vm
