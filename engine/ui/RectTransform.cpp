#include "engine/ui/RectTransform.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/ui/Canvas.h"

namespace vm {

namespace {

// What a parent offers: its own-space rect. Not under any canvas: the screen itself, one unit
// per pixel.
Rect ParentRectOf(const RectTransform* parent) {
    if (parent) return parent->rect();
    return {0, 0, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
}

// Only a canvas with no rectangle above it is a root, and its own anchors and offsets are ignored.
// A nested canvas is laid out like any other rectangle.
bool IsRoot(const RectTransform* rt) {
    if (rt->parentRect()) return false;
    auto* c = rt->gameObject()->GetComponent<Canvas>();
    return c != nullptr;
}

} // namespace

RectTransform* RectTransform::Of(GameObject* obj) {
    if (!obj) return nullptr;
    if (auto* rt = obj->GetComponent<RectTransform>()) return rt;
    return obj->AddComponent<RectTransform>();
}

RectTransform* RectTransform::parentRect() const {
    for (GameObject* p = gameObject()->parent(); p; p = p->parent())
        if (auto* rt = p->GetComponent<RectTransform>()) return rt;
    return nullptr;
}

Canvas* RectTransform::canvas() const {
    for (const GameObject* o = gameObject(); o; o = o->parent())
        if (auto* c = o->GetComponent<Canvas>()) return c;
    return nullptr;
}

Canvas* RectTransform::rootCanvas() const {
    // Overwritten at each canvas on the way up, so the last one found is the top-most.
    Canvas* top = nullptr;
    for (const GameObject* o = gameObject(); o; o = o->parent())
        if (auto* c = o->GetComponent<Canvas>()) top = c;
    return top;
}

float RectTransform::scaleFactor() const {
    Canvas* c = rootCanvas();
    return c ? c->scaleFactor() : 1.0f;
}

namespace {

// The rectangle and, when asked, the matrix of a RectTransform, found top-down along its chain of
// parents in one walk; each step is the arithmetic the recursive definitions below do, in the
// same order, so the results are the same bits.
struct Geometry {
    Rect rect;
    Affine2 toScreen;
};

// The top of a chain: the canvas's own rectangle and scale, or the screen for a chain under no
// canvas (its top then takes its own step below). False when the top takes no step of its own.
bool TopOf(const RectTransform* top, bool withMatrix, Geometry& g) {
    if (auto* c = top->gameObject()->GetComponent<Canvas>()) {
        // Canvas::canvasSize with the scale found once.
        const float k = c->scaleFactor();
        g.rect = {0, 0, static_cast<float>(Screen::width()) / k, static_cast<float>(Screen::height()) / k};
        if (withMatrix) g.toScreen = Affine2{k, 0, 0, k, 0, 0};
        return false;
    }
    g.rect = {0, 0, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
    return true;
}

// From the parent's geometry to this rectangle's.
void StepInto(const RectTransform* r, bool withMatrix, Geometry& g) {
    const Rect p = g.rect;
    const float w = (r->anchorMax.x - r->anchorMin.x) * p.w + r->sizeDelta.x;
    const float h = (r->anchorMax.y - r->anchorMin.y) * p.h + r->sizeDelta.y;
    g.rect = {-w * r->pivot.x, -h * r->pivot.y, w, h};
    if (withMatrix) {
        Vec2 aMin{p.x + p.w * r->anchorMin.x, p.y + p.h * r->anchorMin.y};
        Vec2 aMax{p.x + p.w * r->anchorMax.x, p.y + p.h * r->anchorMax.y};
        Vec2 at = aMin + Vec2{(aMax.x - aMin.x) * r->pivot.x, (aMax.y - aMin.y) * r->pivot.y} + r->anchoredPosition;
        const Transform& t = r->gameObject()->transform;
        float cs, sn;
        t.LocalCosSin(cs, sn);
        g.toScreen = g.toScreen * Affine2::TRS(at, cs, sn, {t.localScale.x, t.localScale.y});
    }
}

Geometry GeometryOf(const RectTransform* self, bool withMatrix) {
    constexpr int kKept = 32;
    const RectTransform* kept[kKept];
    std::vector<const RectTransform*> deep; // only for chains longer than any real screen's
    const RectTransform** chain = kept;
    int n = 0;
    for (const RectTransform* r = self; r; r = r->parentRect()) {
        if (n == kKept && deep.empty()) deep.assign(kept, kept + kKept);
        if (n >= kKept) {
            deep.push_back(r);
            chain = deep.data();
        } else {
            kept[n] = r;
        }
        ++n;
    }
    Geometry g;
    int i = n - 1;
    if (!TopOf(chain[n - 1], withMatrix, g)) --i;
    for (; i >= 0; --i) StepInto(chain[i], withMatrix, g);
    return g;
}

// The screen bounds of a rectangle with this geometry.
Rect BoundsOf(const Geometry& g) {
    const Rect r = g.rect;
    const Affine2& m = g.toScreen;
    Vec2 c[4] = {m.Apply({r.x, r.y}), m.Apply({r.x + r.w, r.y}), m.Apply({r.x, r.y + r.h}),
                 m.Apply({r.x + r.w, r.y + r.h})};
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (auto& p : c) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

bool Contains(const Geometry& g, Vec2 px) {
    const Rect r = g.rect;
    if (r.w <= 0 || r.h <= 0) return false;
    const Affine2& m = g.toScreen;
    if (std::fabs(m.Det()) < 1e-12f) return false; // scaled to nothing
    Vec2 l = m.Inverse().Apply(px);
    return l.x >= r.x && l.y >= r.y && l.x <= r.x + r.w && l.y <= r.y + r.h;
}

} // namespace

Rect RectTransform::rect() const { return GeometryOf(this, false).rect; }

Affine2 RectTransform::LocalToScreen() const { return GeometryOf(this, true).toScreen; }

Rect RectTransform::ScreenRect() const { return BoundsOf(GeometryOf(this, true)); }

Vec2 RectTransform::ScreenToLocal(Vec2 px) const { return LocalToScreen().Inverse().Apply(px); }

bool RectTransform::ContainsScreenPoint(Vec2 px) const { return Contains(GeometryOf(this, true), px); }

Vec2 RectTransform::ScreenPosition() const { return LocalToScreen().Apply({0, 0}); }

void RectTransform::SetScreenPosition(Vec2 px) {
    if (IsRoot(this)) return;
    // The parent's geometry once: this one's matrix is the parent's with its own step.
    const RectTransform* parent = parentRect();
    Geometry g;
    if (parent) g = GeometryOf(parent, true);
    const Affine2 inv = g.toScreen.Inverse();
    if (parent) StepInto(this, true, g);
    else if (TopOf(this, true, g)) StepInto(this, true, g);
    Vec2 target = inv.Apply(px);
    Vec2 now = inv.Apply(g.toScreen.Apply({0, 0}));
    anchoredPosition += target - now;
}

const RectGeometryMemo::Entry& RectGeometryMemo::Find(const RectTransform* rt) {
    if (auto it = kept_.find(rt); it != kept_.end()) return it->second;
    Geometry g;
    if (const RectTransform* parent = rt->parentRect()) {
        const Entry& p = Find(parent);
        g = {p.rect, p.toScreen};
        StepInto(rt, true, g);
    } else if (TopOf(rt, true, g)) {
        StepInto(rt, true, g);
    }
    return kept_[rt] = Entry{g.rect, g.toScreen};
}

bool RectGeometryMemo::Contains(const RectTransform* rt, Vec2 px) {
    const Entry& e = Find(rt);
    return vm::Contains(Geometry{e.rect, e.toScreen}, px);
}

Rect RectGeometryMemo::ScreenRect(const RectTransform* rt) {
    const Entry& e = Find(rt);
    return BoundsOf(Geometry{e.rect, e.toScreen});
}

void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
    Rect p = ParentRectOf(parentRect());
    // Solves the formula in rect() for sizeDelta: size 300 with anchors 0 and 1 in a parent of 400
    // stores -100.
    if (axis == 0) sizeDelta.x = size - (anchorMax.x - anchorMin.x) * p.w;
    else sizeDelta.y = size - (anchorMax.y - anchorMin.y) * p.h;
}

void RectTransform::Stretch(float inset) {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    anchoredPosition = {0, 0};
    // The inset is taken off both sides; with a centred pivot the margins are equal.
    sizeDelta = {-2 * inset, -2 * inset};
}

} // namespace vm
