/*
 * Puts a component's face on a Box2D body: before the body is built, calls read and write plain
 * fields or the object's transform, and afterwards they go through rt_ to the body or the World.
 * Settings such as mass or drag are stored first and then applied, so they survive a rebuild.
 * Velocity lives in Box2D once the body exists, and the fields merely seed AddBody. Reads that
 * depend on colliders call Flush first, because attaching colliders and working out masses is
 * queued.
 */
#include "engine/physics/Rigidbody2D.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/physics/internal/World.h"

namespace vm {

using physics_detail::World;

namespace {
b2Vec2 ToB2(Vec2 v) { return {v.x, v.y}; }
Vec2 FromB2(const b2Vec2& v) { return {v.x, v.y}; }
bool Finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
} // namespace

Rigidbody2D::~Rigidbody2D() {
    // Contacts that end here are queued, but no handler runs while the component is being
    // destroyed.
    if (rt_) rt_->world->RemoveBody(this, false);
}

void Rigidbody2D::Fields(FieldVisitor& v) {
    v.Visit("bodyType", bodyType_);
    v.Visit("velocity", velocity_);
    v.Visit("angularVelocity", angularVelocity_);
    v.Visit("mass", mass_);
    v.Visit("useAutoMass", useAutoMass_);
    v.Visit("centerOfMass", centerOfMass_);
    v.Visit("customCenterOfMass", customCenterOfMass_);
    v.Visit("gravityScale", gravityScale_);
    v.Visit("drag", drag_);
    v.Visit("angularDrag", angularDrag_);
    v.Visit("freezeRotation", freezeRotation_);
    v.Visit("collisionDetectionMode", detection_);
    v.Visit("interpolation", interpolation);
    v.Visit("simulated", simulated_);
}

void Rigidbody2D::OnEnable() {
    if (World* w = World::Get()) w->AddBody(this);
}

void Rigidbody2D::OnDisable() {
    if (rt_) rt_->world->RemoveBody(this, true);
}

void Rigidbody2D::SetBodyType(RigidbodyType2D type) {
    if (type == bodyType_) return;
    bodyType_ = type;
    if (!rt_) return;
    // Queued colliders and joints are built under the old type first. A resting body is left out
    // of the step's loops, so it has to be taken out of rest before it can move.
    rt_->world->Flush();
    rt_->world->Unrest(rt_.p);
    b2BodyType t = type == RigidbodyType2D::Dynamic     ? b2_dynamicBody
                   : type == RigidbodyType2D::Kinematic ? b2_kinematicBody
                                                        : b2_staticBody;
    // Box2D keeps the velocity (except for static bodies): a kinematic part turned dynamic
    // carries on with the motion it had.
    rt_->body->SetType(t);
    // The velocity now belongs to the body. Left marked as driven, a kinematic body would be
    // stopped by the next step that finds its transform unmoved.
    rt_->driven = false;
    // Box2D's SetType recomputes the mass from the densities, so our own mass has to be put back.
    rt_->world->ApplyMass(rt_.p);
}

Vec2 Rigidbody2D::velocity() const { return rt_ ? FromB2(rt_->body->GetLinearVelocity()) : velocity_; }

void Rigidbody2D::SetVelocity(Vec2 v) {
    if (!Finite(v)) {
        Log::Warn("velocity of '%s' is not a number; ignored", gameObject()->name.c_str());
        return;
    }
    if (!rt_) {
        velocity_ = v;
        return;
    }
    rt_->body->SetLinearVelocity(ToB2(v));
    // Keeps SyncFromTransform from zeroing this velocity as a leftover of transform motion.
    rt_->driven = false;
}

float Rigidbody2D::angularVelocity() const {
    return rt_ ? rt_->body->GetAngularVelocity() * kRad2Deg : angularVelocity_;
}

void Rigidbody2D::SetAngularVelocity(float deg) {
    if (!std::isfinite(deg)) {
        Log::Warn("spin of '%s' is not a number; ignored", gameObject()->name.c_str());
        return;
    }
    if (!rt_) {
        angularVelocity_ = deg;
        return;
    }
    rt_->body->SetAngularVelocity(deg * kDeg2Rad);
    rt_->driven = false;
}

float Rigidbody2D::mass() const {
    if (rt_ && rt_->body->GetType() == b2_dynamicBody) {
        rt_->world->Flush();
        return rt_->body->GetMass();
    }
    if (!useAutoMass_ || !rt_) return mass_;
    // Not dynamic: what the colliders would weigh.
    float m = 0;
    for (auto* c : rt_->colliders)
        for (b2Fixture* f : c->fixtures) {
            b2MassData md;
            // Trigger fixtures have density 0 and so add nothing to the sum.
            f->GetShape()->ComputeMass(&md, f->GetDensity());
            m += md.mass;
        }
    return m;
}

void Rigidbody2D::SetMass(float m) {
    // Written as !(m > 0) so that NaN, which fails every comparison, is refused too.
    if (!(m > 0) || !std::isfinite(m)) {
        Log::Warn("mass %g of '%s' is not positive; ignored", static_cast<double>(m), gameObject()->name.c_str());
        return;
    }
    mass_ = m;
    if (rt_) rt_->world->ApplyMass(rt_.p);
}

void Rigidbody2D::SetUseAutoMass(bool on) {
    useAutoMass_ = on;
    if (rt_) rt_->world->ApplyMass(rt_.p);
}

float Rigidbody2D::inertia() const {
    if (!rt_) return 0;
    rt_->world->Flush();
    b2Body* b = rt_->body;
    b2Vec2 c = b->GetLocalCenter();
    // Box2D gives the inertia about the body's origin; the parallel-axis term takes it to the
    // centre. With mass 2, centre (3, 0) and 20 from Box2D, the result is 20 - 2 * 9 = 2.
    return b->GetInertia() - b->GetMass() * b2Dot(c, c);
}

Vec2 Rigidbody2D::centerOfMass() const {
    if (!rt_) return customCenterOfMass_ ? centerOfMass_ : Vec2{};
    rt_->world->Flush();
    b2Vec2 c = rt_->body->GetLocalCenter();
    Vec2 s = rt_->scale;
    // Box2D's centre already includes the scale. With scale (2, 1), a centre of (4, 1) reads back
    // as (2, 1); a zero scale gives 0 instead of a division by zero.
    return {s.x != 0 ? c.x / s.x : 0.0f, s.y != 0 ? c.y / s.y : 0.0f};
}

void Rigidbody2D::SetCenterOfMass(Vec2 local) {
    if (!Finite(local)) return;
    centerOfMass_ = local;
    customCenterOfMass_ = true;
    if (rt_) rt_->world->ApplyMass(rt_.p);
}

void Rigidbody2D::ResetCenterOfMass() {
    // The stored centre may stay: ApplyMass reads it only while the flag is set.
    customCenterOfMass_ = false;
    if (rt_) rt_->world->ApplyMass(rt_.p);
}

Vec2 Rigidbody2D::worldCenterOfMass() const {
    if (!rt_) return transform().TransformPoint(centerOfMass());
    rt_->world->Flush();
    return FromB2(rt_->body->GetWorldCenter());
}

void Rigidbody2D::SetGravityScale(float s) {
    gravityScale_ = s;
    if (rt_) rt_->world->ApplyBodySettings(rt_.p);
}

void Rigidbody2D::SetDrag(float d) {
    drag_ = std::max(d, 0.0f);
    if (rt_) rt_->world->ApplyBodySettings(rt_.p);
}

void Rigidbody2D::SetAngularDrag(float d) {
    angularDrag_ = std::max(d, 0.0f);
    if (rt_) rt_->world->ApplyBodySettings(rt_.p);
}

void Rigidbody2D::SetFreezeRotation(bool on) {
    freezeRotation_ = on;
    if (!rt_) return;
    rt_->world->ApplyBodySettings(rt_.p);
    // Changing the fixed-rotation flag makes Box2D reset its mass data, so the mass is applied
    // again at once.
    rt_->world->ApplyMass(rt_.p);
}

void Rigidbody2D::SetCollisionDetectionMode(CollisionDetectionMode2D mode) {
    detection_ = mode;
    if (rt_) rt_->world->ApplyBodySettings(rt_.p);
}

void Rigidbody2D::SetSimulated(bool on) {
    if (simulated_ == on) return;
    simulated_ = on;
    if (!rt_) return;
    rt_->world->Unrest(rt_.p);
    rt_->body->SetEnabled(on);
    // Step skips disabled bodies, so moves of the object in the meantime have not reached Box2D.
    if (on) rt_->forceSync = true; // back at wherever its object is now
}

void Rigidbody2D::Sleep() {
    // Putting a body to sleep also clears its velocity and gathered forces in Box2D.
    if (rt_) rt_->body->SetAwake(false);
}

void Rigidbody2D::WakeUp() {
    if (!rt_) return;
    rt_->world->RefreshMaterials(rt_.p);
    rt_->body->SetAwake(true);
}

bool Rigidbody2D::IsSleeping() const { return !rt_ || !rt_->body->IsAwake(); }

void Rigidbody2D::AddForce(Vec2 f, ForceMode2D mode) {
    // Without a built body the force is dropped, not kept for later.
    if (!rt_ || !Finite(f)) return;
    if (mode == ForceMode2D::Impulse) rt_->body->ApplyLinearImpulseToCenter(ToB2(f), true);
    else rt_->body->ApplyForceToCenter(ToB2(f), true);
}

void Rigidbody2D::AddForceAtPosition(Vec2 f, Vec2 p, ForceMode2D mode) {
    if (!rt_ || !Finite(f) || !Finite(p)) return;
    if (mode == ForceMode2D::Impulse) rt_->body->ApplyLinearImpulse(ToB2(f), ToB2(p), true);
    else rt_->body->ApplyForce(ToB2(f), ToB2(p), true);
}

void Rigidbody2D::AddRelativeForce(Vec2 f, ForceMode2D mode) {
    if (!rt_ || !Finite(f)) return;
    // Turns the force by the body's angle without applying the object's scale.
    AddForce(FromB2(rt_->body->GetWorldVector(ToB2(f))), mode);
}

void Rigidbody2D::AddTorque(float t, ForceMode2D mode) {
    if (!rt_ || !std::isfinite(t)) return;
    if (mode == ForceMode2D::Impulse) rt_->body->ApplyAngularImpulse(t, true);
    else rt_->body->ApplyTorque(t, true);
}

Vec2 Rigidbody2D::position() const { return rt_ ? FromB2(rt_->body->GetPosition()) : transform().position(); }

void Rigidbody2D::SetPosition(Vec2 p) {
    if (!rt_) {
        transform().SetPosition(p);
        return;
    }
    // The current angle is passed back in, so only the position changes.
    rt_->world->SetBodyPose(rt_.p, p, rt_->body->GetAngle() * kRad2Deg);
}

float Rigidbody2D::rotation() const { return rt_ ? rt_->body->GetAngle() * kRad2Deg : transform().rotation(); }

void Rigidbody2D::SetRotation(float deg) {
    if (!rt_) {
        transform().SetRotation(deg);
        return;
    }
    rt_->world->SetBodyPose(rt_.p, FromB2(rt_->body->GetPosition()), deg);
}

void Rigidbody2D::MovePosition(Vec2 p) {
    if (!Finite(p)) return;
    if (!rt_) {
        transform().SetPosition(p);
        return;
    }
    if (bodyType_ != RigidbodyType2D::Kinematic) {
        SetPosition(p);
        return;
    }
    // Kept until the next step, where SyncFromTransform picks the velocity that covers the
    // distance in that one step. A second call before then replaces the target.
    rt_->movePos = true;
    rt_->moveTarget = p;
}

void Rigidbody2D::MoveRotation(float deg) {
    if (!std::isfinite(deg)) return;
    if (!rt_) {
        transform().SetRotation(deg);
        return;
    }
    if (bodyType_ != RigidbodyType2D::Kinematic) {
        SetRotation(deg);
        return;
    }
    rt_->moveRot = true;
    // The step takes the shorter way round: from 350 to 10 degrees is a turn of +20, not -340.
    rt_->moveAngleDeg = deg;
}

Vec2 Rigidbody2D::GetPointVelocity(Vec2 p) const {
    return rt_ ? FromB2(rt_->body->GetLinearVelocityFromWorldPoint(ToB2(p))) : Vec2{};
}

Vec2 Rigidbody2D::GetRelativePoint(Vec2 local) const {
    // The body's frame has no scale, so with a built body the local point counts in world units
    // along the body's axes.
    return rt_ ? FromB2(rt_->body->GetWorldPoint(ToB2(local))) : transform().TransformPoint(local);
}

Vec2 Rigidbody2D::GetPoint(Vec2 world) const {
    return rt_ ? FromB2(rt_->body->GetLocalPoint(ToB2(world))) : transform().InverseTransformPoint(world);
}

int Rigidbody2D::attachedColliderCount() const {
    if (!rt_) return 0;
    rt_->world->Flush();
    return static_cast<int>(rt_->colliders.size());
}

void Rigidbody2D::GetAttachedColliders(std::vector<Collider*>& out) const {
    if (!rt_) return;
    rt_->world->Flush();
    // Appends to the caller's list without clearing it.
    for (auto* c : rt_->colliders) out.push_back(c->col);
}

} // namespace vm
