/*
 * Turns collider components into shape descriptions in their body's frame and keeps a running
 * physics world in step with changes to them. rt_ is the link to that world: while it is null the
 * setters just store the values they accept, and queries that need the world answer with false,
 * null or a zero-size box. While it is set, geometry setters mark the collider in the world, and
 * BuildShapes gives the pieces made from the current fields and a matrix. Density and material
 * changes are written straight to the existing fixtures. Polygon outlines go through Decompose,
 * whose result is cached until the points may have changed.
 */
#include "engine/physics/Collider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/physics/internal/World.h"

namespace vm {

using physics_detail::ShapeDesc;
using physics_detail::World;

namespace {

float Cross3(Vec2 a, Vec2 b, Vec2 c) { return Vec2::Cross(b - a, c - b); }

float SignedArea(const std::vector<Vec2>& p) {
    // Shoelace sum: positive for a counter-clockwise outline, negative for a clockwise one. The
    // default square of PolygonCollider2D gives 1.
    float a = 0;
    for (size_t i = 0; i < p.size(); ++i) a += Vec2::Cross(p[i], p[(i + 1) % p.size()]);
    return a * 0.5f;
}

bool IsConvex(const std::vector<Vec2>& p) {
    const size_t n = p.size();
    for (size_t i = 0; i < n; ++i)
        if (Cross3(p[i], p[(i + 1) % n], p[(i + 2) % n]) < -1e-7f) return false;
    return true;
}

// For a counter-clockwise triangle. Points on its border count as inside, so Decompose will not
// cut an ear whose edge runs through another corner.
bool InTriangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
    return Cross3(a, b, p) >= 0 && Cross3(b, c, p) >= 0 && Cross3(c, a, p) >= 0;
}

// The two columns' lengths of a matrix: how much it stretches x and y.
Vec2 AxisScale(const Affine2& m) { return {std::sqrt(m.a * m.a + m.b * m.b), std::sqrt(m.c * m.c + m.d * m.d)}; }

// Takes counter-clockwise corners and hands them on counter-clockwise, at most eight of them. With
// four corners and a mirroring matrix they are read in the order 3, 2, 1, 0.
void AddPolygon(std::vector<ShapeDesc>& out, const Affine2& m, const Vec2* pts, int n) {
    ShapeDesc d;
    d.kind = ShapeDesc::Polygon;
    d.count = std::min(n, 8);
    // A mirroring matrix turns the winding over: read the corners backwards.
    const bool flip = m.Mirrored();
    for (int i = 0; i < d.count; ++i) d.points[i] = m.Apply(pts[flip ? d.count - 1 - i : i]);
    out.push_back(d);
}

void AddCircle(std::vector<ShapeDesc>& out, Vec2 center, float radius) {
    ShapeDesc d;
    d.kind = ShapeDesc::Circle;
    d.center = center;
    d.radius = radius;
    out.push_back(d);
}

} // namespace

// ---- Collider ----
Collider::Collider(const Collider&) = default;

Collider::~Collider() {
    // The world is looked up before RemoveCollider, so the second step does not lean on rt_
    // afterwards. Ignored pairs outlast disabling, so they are forgotten here even when the
    // collider is off; Peek may then give no world, hence the test of w.
    World* w = rt_ ? rt_->world : World::Peek();
    if (rt_) w->RemoveCollider(this, false);
    if (w && (!ignores_.keys.empty() || ignores_.group)) w->ForgetIgnores(this);
}

void Collider::Fields(FieldVisitor& v) {
    v.Visit("isTrigger", isTrigger_);
    v.Visit("offset", offset_);
    v.Visit("density", density_);
}

void Collider::OnEnable() {
    if (World* w = World::Get()) w->AddCollider(this);
}

void Collider::OnDisable() {
    if (rt_) rt_->world->RemoveCollider(this, true);
}

void Collider::ShapeChanged() {
    if (rt_) rt_->world->MarkGeometry(rt_.p, false);
}

void Collider::SetIsTrigger(bool on) {
    if (on == isTrigger_) return;
    isTrigger_ = on;
    // Made anew, so touching pairs end and begin again as the other kind.
    if (rt_) rt_->world->MarkGeometry(rt_.p, true);
}

void Collider::SetOffset(Vec2 o) {
    if (!std::isfinite(o.x) || !std::isfinite(o.y)) return;
    offset_ = o;
    ShapeChanged();
}

void Collider::SetDensity(float d) {
    if (!std::isfinite(d) || d < 0) {
        Log::Warn("density %g of '%s' is not allowed; ignored", static_cast<double>(d), gameObject()->name.c_str());
        return;
    }
    density_ = d;
    if (!rt_) return;
    // Box2D does not recompute a body's mass when a fixture's density changes, so the owner is
    // marked massDirty below. Sensors are passed over.
    for (b2Fixture* f : rt_->fixtures)
        if (!f->IsSensor()) f->SetDensity(d);
    if (rt_->owner) rt_->owner->massDirty = true;
    rt_->world->MarkDirty();
}

void Collider::SetSharedMaterial(std::shared_ptr<PhysicsMaterial2D> m) {
    sharedMaterial_ = std::move(m);
    if (!rt_) return;
    // Fixtures hold their own copies of the two numbers, and a contact keeps the values mixed when
    // it began. Both are refreshed, or a pair already touching would go on with the old material.
    for (b2Fixture* f : rt_->fixtures) {
        f->SetFriction(friction());
        f->SetRestitution(bounciness());
    }
    if (rt_->owner && rt_->owner->body)
        for (b2ContactEdge* e = rt_->owner->body->GetContactList(); e; e = e->next) {
            e->contact->ResetFriction();
            e->contact->ResetRestitution();
        }
}

float Collider::friction() const { return sharedMaterial_ ? std::max(sharedMaterial_->friction, 0.0f) : 0.4f; }
// The physics library stops the program on a restitution that is no finite number.
float Collider::bounciness() const {
    const float b = sharedMaterial_ ? sharedMaterial_->bounciness : 0.0f;
    // The finite test comes before the clamp, so an infinite bounciness becomes 0 and not the
    // maximum. 25 becomes 10, and -1 becomes 0.
    return std::isfinite(b) ? std::clamp(b, 0.0f, kMaxBounciness) : 0.0f;
}

Bounds2D Collider::bounds() const {
    // Flush comes before the fixtures are read, because the setters mark the geometry and build
    // nothing themselves. The list can still be empty, as for a polygon without area or a capsule
    // scaled flat.
    if (rt_) rt_->world->Flush();
    if (!rt_ || rt_->fixtures.empty()) {
        Vec2 p = transform().position();
        return {p, p};
    }
    // From the shapes where they are now (the broad phase keeps boxes swept over the step).
    const b2Transform& xf = rt_->owner->body->GetTransform();
    b2AABB box;
    rt_->fixtures[0]->GetShape()->ComputeAABB(&box, xf, 0);
    for (size_t i = 1; i < rt_->fixtures.size(); ++i) {
        b2AABB b;
        rt_->fixtures[i]->GetShape()->ComputeAABB(&b, xf, 0);
        box.Combine(b);
    }
    return {{box.lowerBound.x, box.lowerBound.y}, {box.upperBound.x, box.upperBound.y}};
}

Rigidbody2D* Collider::attachedRigidbody() const {
    if (!rt_) return nullptr;
    rt_->world->Flush();
    return rt_->owner ? rt_->owner->rb : nullptr;
}

int Collider::layer() const { return gameObject()->layer; }

bool Collider::OverlapPoint(Vec2 p) const {
    if (!rt_) return false;
    rt_->world->Flush();
    for (b2Fixture* f : rt_->fixtures)
        if (f->TestPoint({p.x, p.y})) return true;
    return false;
}

bool Collider::IsTouching(const Collider* other) const {
    // Works from the contacts Box2D already holds, with no Flush, so it tells of the last step and
    // not of changes made since.
    if (!rt_ || !other || !other->rt_ || !rt_->owner || !rt_->owner->body) return false;
    for (b2ContactEdge* e = rt_->owner->body->GetContactList(); e; e = e->next) {
        b2Contact* c = e->contact;
        if (!c->IsTouching()) continue;
        auto* a = reinterpret_cast<physics_detail::ColliderState*>(c->GetFixtureA()->GetUserData().pointer);
        auto* b = reinterpret_cast<physics_detail::ColliderState*>(c->GetFixtureB()->GetUserData().pointer);
        // The body may carry several colliders, and either side of the pair may be fixture A, so
        // both orders are compared.
        if ((a == rt_.p && b == other->rt_.p) || (b == rt_.p && a == other->rt_.p)) return true;
    }
    return false;
}

bool Collider::IsTouchingLayers(int mask) const {
    if (!rt_ || !rt_->owner || !rt_->owner->body) return false;
    for (b2ContactEdge* e = rt_->owner->body->GetContactList(); e; e = e->next) {
        b2Contact* c = e->contact;
        if (!c->IsTouching()) continue;
        auto* a = reinterpret_cast<physics_detail::ColliderState*>(c->GetFixtureA()->GetUserData().pointer);
        auto* b = reinterpret_cast<physics_detail::ColliderState*>(c->GetFixtureB()->GetUserData().pointer);
        physics_detail::ColliderState* other = a == rt_.p ? b : (b == rt_.p ? a : nullptr);
        // Bit n of the mask stands for layer n: layer 3 passes with mask 8, as 8 >> 3 is 1.
        if (other && ((mask >> other->layer) & 1)) return true;
    }
    return false;
}

// ---- Box ----
void BoxCollider2D::Fields(FieldVisitor& v) {
    Collider::Fields(v);
    v.Visit("size", size_);
}

void BoxCollider2D::SetSize(Vec2 s) {
    if (!std::isfinite(s.x) || !std::isfinite(s.y)) return;
    size_ = {std::fabs(s.x), std::fabs(s.y)};
    ShapeChanged();
}

void BoxCollider2D::BuildShapes(const Affine2& m, std::vector<ShapeDesc>& out) const {
    Vec2 h = size_ * 0.5f, o = offset();
    Vec2 pts[4] = {{o.x - h.x, o.y - h.y}, {o.x + h.x, o.y - h.y}, {o.x + h.x, o.y + h.y}, {o.x - h.x, o.y + h.y}};
    AddPolygon(out, m, pts, 4);
}

// ---- Circle ----
void CircleCollider2D::Fields(FieldVisitor& v) {
    Collider::Fields(v);
    v.Visit("radius", radius_);
}

void CircleCollider2D::SetRadius(float r) {
    if (!std::isfinite(r)) return;
    radius_ = std::fabs(r);
    ShapeChanged();
}

void CircleCollider2D::BuildShapes(const Affine2& m, std::vector<ShapeDesc>& out) const {
    Vec2 s = AxisScale(m);
    // Stretched unevenly it stays a circle, and the larger scale wins: radius 0.5 under scale (2,
    // 3) becomes 1.5.
    AddCircle(out, m.Apply(offset()), radius_ * std::max(s.x, s.y));
}

// ---- Capsule ----
void CapsuleCollider2D::Fields(FieldVisitor& v) {
    Collider::Fields(v);
    v.Visit("size", size_);
    v.Visit("direction", direction_);
}

void CapsuleCollider2D::SetSize(Vec2 s) {
    if (!std::isfinite(s.x) || !std::isfinite(s.y)) return;
    size_ = {std::fabs(s.x), std::fabs(s.y)};
    ShapeChanged();
}

void CapsuleCollider2D::SetDirection(CapsuleDirection2D d) {
    direction_ = d;
    ShapeChanged();
}

void CapsuleCollider2D::BuildShapes(const Affine2& m, std::vector<ShapeDesc>& out) const {
    // Built in the stretched frame, where the round ends stay round.
    Vec2 s = AxisScale(m);
    if (s.x < 1e-9f || s.y < 1e-9f) return;
    // Dividing out the column lengths, which the test above keeps from zero, leaves the turn and
    // any mirroring. The stretch goes into size and offset instead, so unit puts the scaled offset
    // where m puts the plain one.
    Affine2 unit{m.a / s.x, m.b / s.x, m.c / s.y, m.d / s.y, m.tx, m.ty};
    Vec2 size{size_.x * s.x, size_.y * s.y};
    Vec2 o{offset().x * s.x, offset().y * s.y};
    const bool vertical = direction_ == CapsuleDirection2D::Vertical;
    float r = (vertical ? size.x : size.y) * 0.5f;
    // Half the distance between the centres of the round ends. A vertical size (0.5, 1) under
    // scale (1, 2) is 0.5 by 2: r = 0.25, h = 0.75, and the whole length is 2 * (0.75 + 0.25) = 2.
    // A size wider than long gives h = 0 and so a circle.
    float h = std::max(0.0f, (vertical ? size.y : size.x) * 0.5f - r);
    Vec2 axis = vertical ? Vec2{0, 1} : Vec2{1, 0};
    if (h <= 1e-6f) {
        AddCircle(out, unit.Apply(o), r);
        return;
    }
    // One fixture: a rounded polygon around the segment (see CapsuleShape in the world).
    ShapeDesc d;
    d.kind = ShapeDesc::Capsule;
    d.count = 2;
    d.points[0] = unit.Apply(o - axis * h);
    d.points[1] = unit.Apply(o + axis * h);
    d.radius = r;
    out.push_back(d);
}

// ---- Polygon ----
PolygonCollider2D::PolygonCollider2D() {
    points_ = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
}

void PolygonCollider2D::Fields(FieldVisitor& v) {
    Collider::Fields(v);
    v.Visit("points", points_);
    // The visitor may have written new points, which would leave the cached pieces stale.
    piecesDirty_ = true;
}

void PolygonCollider2D::SetPoints(std::vector<Vec2> points) {
    points_ = std::move(points);
    piecesDirty_ = true;
    ShapeChanged();
}

void PolygonCollider2D::Rebuild() const {
    if (!piecesDirty_) return;
    // Cleared before the work, so an outline without area warns once per change and not at each
    // call.
    piecesDirty_ = false;
    pieces_ = Decompose(points_);
    if (pieces_.empty() && !points_.empty())
        Log::Warn("polygon collider on '%s' has no area; it collides with nothing", gameObject()->name.c_str());
}

int PolygonCollider2D::pieceCount() const {
    Rebuild();
    return static_cast<int>(pieces_.size());
}

void PolygonCollider2D::BuildShapes(const Affine2& m, std::vector<ShapeDesc>& out) const {
    Rebuild();
    Vec2 o = offset();
    Vec2 pts[8];
    for (const auto& piece : pieces_) {
        int n = static_cast<int>(std::min<size_t>(piece.size(), 8));
        // The offset is added here and not in the cached pieces, so moving the collider does not
        // force a new Decompose.
        for (int i = 0; i < n; ++i) pts[i] = piece[static_cast<size_t>(i)] + o;
        AddPolygon(out, m, pts, n);
    }
}

std::vector<std::vector<Vec2>> PolygonCollider2D::Decompose(const std::vector<Vec2>& outline) {
    std::vector<std::vector<Vec2>> result;
    // Clean the outline: no repeats, no straight-through corners.
    std::vector<Vec2> p;
    for (Vec2 v : outline) {
        if (!std::isfinite(v.x) || !std::isfinite(v.y)) return result;
        if (p.empty() || (v - p.back()).SqrLength() > 1e-10f) p.push_back(v);
    }
    while (p.size() > 1 && (p.front() - p.back()).SqrLength() <= 1e-10f) p.pop_back();
    for (size_t i = 0; p.size() >= 3 && i < p.size();) {
        size_t n = p.size();
        Vec2 a = p[(i + n - 1) % n], b = p[i], c = p[(i + 1) % n];
        // After an erase i stays put, as the next corner slides into its place. In (0, 0), (1, 0),
        // (2, 0), (2, 2) the second corner has cross product 0 and goes, leaving a triangle. For
        // long edges the limit grows with the squared length, as the cross product does.
        if (std::fabs(Vec2::Cross(b - a, c - b)) <= 1e-9f * std::max(1.0f, (c - a).SqrLength())) p.erase(p.begin() + static_cast<long>(i));
        else ++i;
    }
    if (p.size() < 3) return result;
    float area = SignedArea(p);
    if (std::fabs(area) < 1e-7f) return result;
    // From here on the tests take a left turn as convex, so a clockwise outline is turned round
    // first.
    if (area < 0) std::reverse(p.begin(), p.end());

    auto splitConvex = [&result](const std::vector<Vec2>& poly) {
        // A fan of pieces of at most eight corners stays convex.
        if (poly.size() <= 8) {
            result.push_back(poly);
            return;
        }
        // Pieces share corner 0, and each later one starts at the last corner of the one before,
        // so no gap is left between them. Ten corners give 0 to 7, then 0, 7, 8, 9.
        for (size_t start = 1; start + 1 < poly.size(); start += 6) {
            std::vector<Vec2> piece{poly[0]};
            for (size_t k = start; k < poly.size() && k <= start + 6; ++k) piece.push_back(poly[k]);
            if (piece.size() >= 3) result.push_back(std::move(piece));
        }
    };
    if (IsConvex(p)) {
        splitConvex(p);
        return result;
    }

    // Ear clipping into triangles (as corner indices), then merging neighbours while convex.
    std::vector<size_t> idx(p.size());
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = i;
    std::vector<std::vector<size_t>> polys;
    size_t guard = 0;
    // Each pass cuts one ear or leaves the loop. A simple outline of six corners gives three ears
    // and a last triangle, four in all.
    while (idx.size() > 3 && guard++ < p.size() * p.size()) {
        bool clipped = false;
        const size_t n = idx.size();
        for (size_t i = 0; i < n; ++i) {
            size_t ia = idx[(i + n - 1) % n], ib = idx[i], ic = idx[(i + 1) % n];
            Vec2 a = p[ia], b = p[ib], c = p[ic];
            if (Cross3(a, b, c) <= 0) continue; // reflex or flat
            bool empty = true;
            for (size_t k = 0; k < n && empty; ++k) {
                size_t j = idx[k];
                if (j == ia || j == ib || j == ic) continue;
                if (InTriangle(p[j], a, b, c)) empty = false;
            }
            if (!empty) continue;
            polys.push_back({ia, ib, ic});
            idx.erase(idx.begin() + static_cast<long>(i));
            clipped = true;
            break;
        }
        if (!clipped) break; // self-crossing outline: keep what is left as it is
    }
    if (idx.size() >= 3) polys.push_back(idx);

    auto convexIdx = [&p](const std::vector<size_t>& poly) {
        const size_t n = poly.size();
        for (size_t i = 0; i < n; ++i)
            if (Cross3(p[poly[i]], p[poly[(i + 1) % n]], p[poly[(i + 2) % n]]) < -1e-7f) return false;
        return true;
    };
    bool merged = true;
    while (merged) {
        merged = false;
        for (size_t x = 0; x < polys.size() && !merged; ++x)
            for (size_t y = x + 1; y < polys.size() && !merged; ++y) {
                auto& A = polys[x];
                auto& B = polys[y];
                // The two corners of a shared edge are counted in both polygons: two triangles
                // make 3 + 3 - 2 = 4 corners.
                if (A.size() + B.size() - 2 > 8) continue;
                // A shared edge: A has (u, v), B has (v, u).
                for (size_t i = 0; i < A.size() && !merged; ++i) {
                    // Both polygons run counter-clockwise, so they pass a common edge in opposite
                    // directions. Corners are compared by index, which needs no tolerance.
                    size_t u = A[i], v = A[(i + 1) % A.size()];
                    for (size_t j = 0; j < B.size(); ++j) {
                        if (B[j] != v || B[(j + 1) % B.size()] != u) continue;
                        std::vector<size_t> m;
                        for (size_t k = 0; k < A.size(); ++k) {
                            // A = {0, 1, 2} and B = {0, 2, 3} share the edge between 2 and 0, with
                            // u = 2 and v = 0: A gives 0, 1, 2, then B adds 3.
                            m.push_back(A[(i + 1 + k) % A.size()]); // starts at v, ends at u
                            if (k == A.size() - 1) break;
                        }
                        // After u, walk B from u (exclusive) round to v (exclusive).
                        for (size_t k = 2; k < B.size(); ++k) m.push_back(B[(j + k) % B.size()]);
                        if (!convexIdx(m)) break;
                        A = std::move(m);
                        // y is above x, so the erase leaves A in place. B is gone, and merged ends
                        // the scan, which starts again over the shorter list.
                        polys.erase(polys.begin() + static_cast<long>(y));
                        merged = true;
                        break;
                    }
                }
            }
    }
    for (auto& poly : polys) {
        std::vector<Vec2> pts;
        for (size_t i : poly) pts.push_back(p[i]);
        if (IsConvex(pts)) splitConvex(pts);
        else result.push_back(pts); // leftover of a crossing outline: Box2D takes its hull
    }
    return result;
}

} // namespace vm
