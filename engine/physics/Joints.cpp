/*
 * Keeps joint settings in component fields and carries them into Box2D joints through rt_, the
 * link to the world's state for this component, null while there is none. Setters take one of two
 * ways. Changes to how a joint is built go through Changed(), which marks it for a rebuild, while
 * limits, motor, target and spring values go straight into the joint if it exists. Angles are
 * degrees here and radians in Box2D, so they are converted at each crossing.
 */
#include "engine/physics/Joints.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/physics/internal/World.h"

namespace vm {

using physics_detail::World;

namespace {
bool Finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
} // namespace

// ---- Joint2D ----
Joint2D::~Joint2D() {
    // rt_ is a NoCopy, so a copied component starts without state and destroying it leaves the
    // original's joint alone.
    if (rt_) rt_->world->RemoveJoint(this);
}

void Joint2D::Fields(FieldVisitor& v) { v.Visit("enableCollision", enableCollision_); }

void Joint2D::OnEnable() {
    if (World* w = World::Get()) w->AddJoint(this);
}

void Joint2D::OnDisable() {
    if (rt_) rt_->world->RemoveJoint(this);
}

void Joint2D::SetEnableCollision(bool on) {
    // Setting the same value again must not cost a rebuild.
    if (on == enableCollision_) return;
    enableCollision_ = on;
    Changed();
}

Rigidbody2D* Joint2D::attachedRigidbody() const { return GetComponent<Rigidbody2D>(); }

bool Joint2D::isLive() const {
    if (!rt_) return false;
    // A joint can have state but not be built yet. Flushing first lets pending work finish, so
    // this const query may build joints.
    rt_->world->Flush();
    return rt_->j != nullptr;
}

void Joint2D::Changed() {
    if (rt_) rt_->world->MarkJoint(rt_.p);
}

// ---- HingeJoint2D ----
namespace {
// Null covers both no state and a joint not built yet; callers then just keep their fields. The
// cast is unchecked, so pass only a hinge's state.
b2RevoluteJoint* Revolute(const physics_detail::NoCopy<physics_detail::JointState>& rt) {
    return rt && rt->j ? static_cast<b2RevoluteJoint*>(rt->j) : nullptr;
}
} // namespace

void HingeJoint2D::Fields(FieldVisitor& v) {
    Joint2D::Fields(v);
    v.Visit("connectedBody", connectedBody_);
    v.Visit("anchor", anchor_);
    v.Visit("connectedAnchor", connectedAnchor_);
    v.Visit("autoConfigureConnectedAnchor", autoConfigure_);
    v.Visit("useLimits", useLimits_);
    v.Visit("limits", limits_);
    v.Visit("useMotor", useMotor_);
    v.Visit("motorSpeed", motorSpeed_);
    v.Visit("maxMotorTorque", maxMotorTorque_);
}

void HingeJoint2D::SetConnectedBody(Rigidbody2D* body) {
    connectedBody_ = Ref<Rigidbody2D>(body);
    // Both the automatic anchor and the reference angle were worked out against the old body, so
    // neither may outlive it.
    connectedConfigured_ = false;
    hasReference_ = false;
    Changed();
}

void HingeJoint2D::SetAnchor(Vec2 local) {
    if (!Finite(local)) return;
    anchor_ = local;
    // The automatic connected anchor depends on this one and must be worked out again. The
    // reference angle stays.
    connectedConfigured_ = false;
    Changed();
}

void HingeJoint2D::SetConnectedAnchor(Vec2 local) {
    if (!Finite(local)) return;
    connectedAnchor_ = local;
    // An anchor given by hand would be overwritten if the automatic one stayed on.
    autoConfigure_ = false;
    Changed();
}

void HingeJoint2D::SetAutoConfigureConnectedAnchor(bool on) {
    autoConfigure_ = on;
    connectedConfigured_ = false;
    Changed();
}

void HingeJoint2D::SetUseLimits(bool on) {
    useLimits_ = on;
    if (auto* r = Revolute(rt_)) {
        r->EnableLimit(on);
        // Box2D does not solve sleeping bodies, so both are woken for the change to act at the
        // next step.
        r->GetBodyA()->SetAwake(true);
        r->GetBodyB()->SetAwake(true);
    }
}

void HingeJoint2D::SetLimits(JointAngleLimits2D l) {
    if (!std::isfinite(l.min) || !std::isfinite(l.max)) {
        Log::Warn("hinge limits on '%s' are not numbers; ignored", gameObject()->name.c_str());
        return;
    }
    // Kept in the caller's order, so limits() returns what was given; only Box2D gets the sorted
    // pair.
    limits_ = l;
    // Box2D wants them in order; either order means the same range.
    if (auto* r = Revolute(rt_)) r->SetLimits(std::min(l.min, l.max) * kDeg2Rad, std::max(l.min, l.max) * kDeg2Rad);
}

// Limits of -30 and 60 become 30 and -60, which SetLimits hands to Box2D as the range -60 to 30.
void HingeJoint2D::MirrorLimits() { SetLimits({-limits_.min, -limits_.max}); }

void HingeJoint2D::SetUseMotor(bool on) {
    useMotor_ = on;
    if (auto* r = Revolute(rt_)) r->EnableMotor(on);
}

void HingeJoint2D::SetMotor(float speed, float maxTorque) {
    if (!std::isfinite(speed) || !std::isfinite(maxTorque)) return;
    motorSpeed_ = speed;
    // A negative torque becomes zero, while the speed keeps its sign, which gives the direction.
    // SetUseMotor decides whether the motor runs.
    maxMotorTorque_ = std::max(maxTorque, 0.0f);
    if (auto* r = Revolute(rt_)) {
        r->SetMotorSpeed(speed * kDeg2Rad);
        r->SetMaxMotorTorque(maxMotorTorque_);
    }
}

float HingeJoint2D::referenceAngle() const { return reference_; }

float HingeJoint2D::jointAngle() const {
    auto* r = Revolute(rt_);
    return r ? r->GetJointAngle() * kRad2Deg : 0.0f;
}

float HingeJoint2D::jointSpeed() const {
    auto* r = Revolute(rt_);
    return r ? r->GetJointSpeed() * kRad2Deg : 0.0f;
}

// Worked out from the object's transform, so it needs no built joint.
Vec2 HingeJoint2D::worldAnchor() const { return transform().TransformPoint(anchor_); }

// ---- TargetJoint2D ----
void TargetJoint2D::Fields(FieldVisitor& v) {
    Joint2D::Fields(v);
    v.Visit("anchor", anchor_);
    v.Visit("target", target_);
    v.Visit("autoConfigureTarget", autoConfigureTarget_);
    v.Visit("maxForce", maxForce_);
    v.Visit("dampingRatio", dampingRatio_);
    v.Visit("frequency", frequency_);
}

void TargetJoint2D::SetAnchor(Vec2 local) {
    if (!Finite(local)) return;
    anchor_ = local;
    Changed();
}

void TargetJoint2D::SetTarget(Vec2 world) {
    if (!Finite(world)) {
        Log::Warn("target of the joint on '%s' is not a number; ignored", gameObject()->name.c_str());
        return;
    }
    target_ = world;
    autoConfigureTarget_ = false;
    // The mouse joint takes its target in world coordinates, so no conversion or rebuild is
    // needed.
    if (rt_ && rt_->j) static_cast<b2MouseJoint*>(rt_->j)->SetTarget({world.x, world.y});
}

void TargetJoint2D::SetAutoConfigureTarget(bool on) { autoConfigureTarget_ = on; }

void TargetJoint2D::SetMaxForce(float f) {
    if (!std::isfinite(f)) return;
    maxForce_ = std::max(f, 0.0f);
    if (rt_ && rt_->j) rt_->world->TuneTargetJoint(rt_.p);
}

void TargetJoint2D::SetDampingRatio(float d) {
    if (!std::isfinite(d)) return;
    // At 1 the spring is critically damped; below that it swings past the target before settling.
    dampingRatio_ = std::max(d, 0.0f);
    if (rt_ && rt_->j) rt_->world->TuneTargetJoint(rt_.p);
}

void TargetJoint2D::SetFrequency(float hz) {
    if (!std::isfinite(hz)) return;
    frequency_ = std::max(hz, 0.0f);
    if (rt_ && rt_->j) rt_->world->TuneTargetJoint(rt_.p);
}

} // namespace vm
