/*
 * Works out world poses by walking up the parent chain on each request, and turns world-space
 * setters back into local values through the inverse of the parent's matrix. World matrices are
 * not stored, so a change to a parent shows in its children at the next read. Activation,
 * re-parenting, component start-up and routines are handed to the Engine singleton, so those calls
 * need a running engine.
 */
#include "engine/core/GameObject.h"

#include "engine/core/Engine.h"

namespace vm {

// ---- Transform ----
Transform* Transform::parent() const {
    return owner_ && owner_->parent_ ? &owner_->parent_->transform : nullptr;
}

Affine2 Transform::LocalMatrix() const {
    const float deg = localEulerAngles.z;
    // Comparing bits rather than floats lets a NaN angle match itself, while -0 and 0 count as
    // different. The starting bits 0 pair with cosine 1 and sine 0, so an unturned object never
    // computes them.
    if (const uint32_t bits = std::bit_cast<uint32_t>(deg); bits != turnBits_) {
        Affine2::CosSinDegrees(deg, cos_, sin_);
        turnBits_ = bits;
    }
    return Affine2::TRS(localPosition.xy(), cos_, sin_, {localScale.x, localScale.y});
}

Affine2 Transform::WorldMatrix() const {
    Affine2 m = LocalMatrix();
    // Each ancestor multiplies on the left, so the local matrix acts first and the root's last.
    for (const GameObject* p = owner_ ? owner_->parent_ : nullptr; p; p = p->parent_) m = p->transform.LocalMatrix() * m;
    return m;
}

// The world matrix's translation without its linear part: each parent's matrix applied to the
// point gives the same numbers as the product's last column, at half the arithmetic.
Vec2 Transform::position() const {
    Vec2 p = localPosition.xy();
    for (const GameObject* o = owner_ ? owner_->parent_ : nullptr; o; o = o->parent_) p = o->transform.LocalMatrix().Apply(p);
    return p;
}

void Transform::SetPosition(Vec2 world) {
    Transform* p = parent();
    // With an unscaled parent at (10, 0) turned 90 degrees, world (10, 2) is stored as local (2,
    // 0).
    Vec2 local = p ? p->WorldMatrix().Inverse().Apply(world) : world;
    localPosition.x = local.x;
    localPosition.y = local.y;
}

void Transform::SetPosition(Vec3 world) {
    SetPosition(world.xy());
    localPosition.z = world.z;
}

float Transform::rotation() const { return WorldMatrix().AngleDegrees(); }

void Transform::SetRotation(float worldDegrees) {
    Transform* p = parent();
    if (!p) {
        localEulerAngles.z = worldDegrees;
        return;
    }
    Affine2 pm = p->WorldMatrix();
    // A plain parent at 30 and a world angle of 50 store 20; a mirrored parent whose angle reads
    // 180 and a world angle of 170 store 10.
    float parentAngle = pm.AngleDegrees();
    // Under a mirrored parent a local turn shows reversed.
    localEulerAngles.z = pm.Mirrored() ? parentAngle - worldDegrees : worldDegrees - parentAngle;
}

Vec2 Transform::lossyScale() const { return WorldMatrix().Scale(); }

Vec2 Transform::TransformDirection(Vec2 local) const {
    Affine2 m = WorldMatrix();
    Vec2 v = m.ApplyVector(local);
    // Strip the scale magnitudes, keep the mirror.
    float len = local.Length();
    float vl = v.Length();
    // A zero vector, or one the scale collapses, returns zero instead of dividing by almost
    // nothing.
    return vl > 1e-9f ? v * (len / vl) : Vec2{};
}

Vec2 Transform::right() const {
    float a = rotation() * kDeg2Rad;
    return {std::cos(a), std::sin(a)};
}

// Built from the x axis angle alone, so it stays a quarter turn from right() even when a mirror
// flips the drawn y axis.
Vec2 Transform::up() const {
    float a = rotation() * kDeg2Rad;
    return {-std::sin(a), std::cos(a)};
}

Transform* Transform::Find(const std::string& path) const {
    if (!owner_) return nullptr;
    size_t slash = path.find('/');
    std::string head = path.substr(0, slash);
    for (auto* ch : owner_->children_) {
        if (ch->name != head || ch->destroying_) continue;
        if (slash == std::string::npos) return &ch->transform;
        // Siblings may share a name: if "A/B" fails under the first A, the search goes on to the
        // next A.
        if (Transform* t = ch->transform.Find(path.substr(slash + 1))) return t;
    }
    return nullptr;
}

// Counts inactive children and those being destroyed, which Find skips.
int Transform::childCount() const { return owner_ ? static_cast<int>(owner_->children_.size()) : 0; }

Transform* Transform::GetChild(int i) const {
    if (!owner_ || i < 0 || i >= childCount()) return nullptr;
    return &owner_->children_[static_cast<size_t>(i)]->transform;
}

// ---- GameObject ----
GameObject::~GameObject() {
    // Components are members, so this object's own outlive its children here.
    for (auto* ch : children_) {
        ch->parent_ = nullptr;
        delete ch;
    }
}

void GameObject::SetActive(bool on) { Engine::Get().SetActive(this, on); }

void GameObject::SetParent(GameObject* newParent, bool worldPositionStays) {
    if (newParent == parent_) return;
    // Must be taken before Reparent, which changes the chain this matrix is built from.
    Affine2 world = transform.WorldMatrix();
    Engine::Get().Reparent(this, newParent);
    if (parent_ != newParent) return; // refused
    if (!worldPositionStays) return;
    Affine2 local = newParent ? newParent->transform.WorldMatrix().Inverse() * world : world;
    transform.localPosition.x = local.tx;
    transform.localPosition.y = local.ty;
    Vec2 s = local.Scale();
    transform.localScale.x = s.x;
    transform.localScale.y = s.y;
    transform.localEulerAngles.z = local.AngleDegrees();
}

GameObject* GameObject::root() {
    GameObject* o = this;
    while (o->parent_) o = o->parent_;
    return o;
}

bool GameObject::IsChildOf(const GameObject* ancestor) const {
    for (const GameObject* o = this; o; o = o->parent_)
        if (o == ancestor) return true;
    return false;
}

void GameObject::AttachComponent(Component* c) {
    // Owned and listed before the engine hears of it.
    components_.emplace_back(c);
    Engine::Get().OnComponentAttached(this, c);
}

bool GameObject::SendMessage(const std::string& message) {
    if (!activeInHierarchy_) return false;
    bool handled = false;
    // Indexing with a fresh size each turn survives a handler that attaches components and grows
    // the vector; the newcomers get the message too.
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (!c->destroyed_ && c->OnMessage(message)) handled = true;
    }
    return handled;
}

// ---- Component ----
void Component::SetEnabled(bool on) { Engine::Get().SetComponentEnabled(this, on); }

bool Component::isActiveAndEnabled() const { return live_; }

RoutineId Component::StartRoutine(Routine r) { return Engine::Get().StartRoutine(this, std::move(r)); }
void Component::StopRoutine(RoutineId id) { Engine::Get().StopRoutine(id); }
void Component::StopAllRoutines() { Engine::Get().StopRoutines(this); }

} // namespace vm
