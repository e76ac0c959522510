/*
 * Moves a content rectangle inside a viewport from three sources: a drag, the wheel and leftover
 * velocity. Bounds measures both rectangles in the viewport's space, CalculateOffset turns that
 * into the shift that closes a gap at an edge, and SetContentPosition writes the result. During a
 * drag, Step measures speed against the position it stored last time; after release it spends that
 * speed or springs back. Step therefore has to run every frame, even at rest, or the first speed
 * measured in a drag would be wrong.
 */
#include "engine/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"

namespace vm {

namespace {

// Turns an overshoot into the smaller distance shown, with the same sign and approaching viewSize
// at most: 100 units past the edge of a 400 view gives (1 - 1 / 1.1375) * 400, about 48.
float RubberDelta(float overStretch, float viewSize) {
    if (viewSize <= 0) return 0;
    return (1 - 1 / (std::fabs(overStretch) * 0.55f / viewSize + 1)) * viewSize * Sign(overStretch);
}

// A critically damped spring towards target. The caller keeps velocity from one frame to the next;
// e stands in for exp(-x), so a long frame still gives a bounded step.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2 / smoothTime;
    float x = omega * dt;
    float e = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * e;
    float out = target + (change + temp) * e;
    // Do not overshoot.
    if ((target - current > 0) == (out > target)) {
        out = target;
        velocity = dt > 0 ? (out - target) / dt : 0;
    }
    return out;
}

float& Axis(Vec2& v, int a) { return a == 0 ? v.x : v.y; }
float AxisOf(Vec2 v, int a) { return a == 0 ? v.x : v.y; }

} // namespace

RectTransform* ScrollRect::view() const {
    if (RectTransform* v = viewport.get()) return v;
    return gameObject()->GetComponent<RectTransform>();
}

void ScrollRect::LateUpdate() { Step(Time::unscaledDeltaTime()); }

void ScrollRect::OnDisable() {
    dragging_ = false;
    velocity_ = {0, 0};
}

void ScrollRect::Bounds(Rect& viewB, Rect& contentB) const {
    RectTransform* v = view();
    RectTransform* c = content.get();
    viewB = v ? v->rect() : Rect{};
    contentB = {};
    if (!v || !c) return;
    Rect r = c->rect();
    // Corners go from content to screen to viewport, which accounts for any scale or rotation
    // between the two. All four are needed because a rotated rectangle may have any corner lowest.
    Affine2 toView = v->LocalToScreen().Inverse() * c->LocalToScreen();
    Vec2 p[4] = {toView.Apply({r.x, r.y}), toView.Apply({r.x + r.w, r.y}), toView.Apply({r.x, r.y + r.h}),
                 toView.Apply({r.x + r.w, r.y + r.h})};
    float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (auto& q : p) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    contentB = {x0, y0, x1 - x0, y1 - y0};
    // Content smaller than the view behaves as if it were the view's size, grown about its pivot.
    float excessX = viewB.w - contentB.w, excessY = viewB.h - contentB.h;
    if (excessX > 0) {
        // Content 300 wide in a 400 view with pivot 0.5 gets its left edge moved 50 to the left;
        // with pivot 0 it grows to the right only.
        contentB.x -= excessX * c->pivot.x;
        contentB.w = viewB.w;
    }
    if (excessY > 0) {
        contentB.y -= excessY * c->pivot.y;
        contentB.h = viewB.h;
    }
}

Vec2 ScrollRect::CalculateOffset(Vec2 delta) const {
    Vec2 offset{0, 0};
    if (movementType == MovementType::Unrestricted || !content.get()) return offset;
    Rect vb, cb;
    Bounds(vb, cb);
    if (horizontal) {
        float minX = cb.x + delta.x, maxX = cb.x + cb.w + delta.x;
        float minOffset = vb.x - minX, maxOffset = vb.x + vb.w - maxX;
        // Bounds has made the content at least as large as the view, so it cannot leave a gap at
        // both ends at once, and one correction per axis is enough. The 0.001 absorbs rounding.
        if (minOffset < -0.001f) offset.x = minOffset;
        else if (maxOffset > 0.001f) offset.x = maxOffset;
    }
    if (vertical) {
        float minY = cb.y + delta.y, maxY = cb.y + cb.h + delta.y;
        float minOffset = vb.y - minY, maxOffset = vb.y + vb.h - maxY;
        if (maxOffset > 0.001f) offset.y = maxOffset;
        else if (minOffset < -0.001f) offset.y = minOffset;
    }
    return offset;
}

Vec2 ScrollRect::LocalPointer(Vec2 px) const {
    RectTransform* v = view();
    return v ? v->ScreenToLocal(px) : px;
}

void ScrollRect::SetContentPosition(Vec2 p) {
    RectTransform* c = content.get();
    if (!c) return;
    // A locked axis takes back its present value here, so callers can pass a full position without
    // looking at the flags.
    if (!horizontal) p.x = c->anchoredPosition.x;
    if (!vertical) p.y = c->anchoredPosition.y;
    c->anchoredPosition = p;
}

void ScrollRect::OnBeginDrag(const PointerEvent& e) {
    if (!content.get()) return;
    velocity_ = {0, 0};
    dragging_ = true;
    // From where the finger went down, so the distance before the drag began is not lost.
    pointerStart_ = LocalPointer(e.pressPosition);
    contentStart_ = content->anchoredPosition;
}

void ScrollRect::OnDrag(const PointerEvent& e) {
    RectTransform* c = content.get();
    if (!dragging_ || !c) return;
    Vec2 delta = LocalPointer(e.position) - pointerStart_;
    Vec2 position = contentStart_ + delta;
    // The overshoot with its sign turned: content dragged 50 to the right of the view's left edge
    // gives -50. Adding it lands on the edge; for Elastic, subtracting RubberDelta(-50) then lets
    // the content hang out by about 26 in a 400 view.
    Vec2 offset = CalculateOffset(position - c->anchoredPosition);
    position += offset;
    if (movementType == MovementType::Elastic) {
        Rect vb = view()->rect();
        if (offset.x != 0) position.x -= RubberDelta(offset.x, vb.w);
        if (offset.y != 0) position.y -= RubberDelta(offset.y, vb.h);
    }
    SetContentPosition(position);
}

void ScrollRect::OnEndDrag(const PointerEvent&) { dragging_ = false; }

void ScrollRect::OnScroll(const PointerEvent&, Vec2 notches) {
    RectTransform* c = content.get();
    if (!c || dragging_ || !std::isfinite(notches.x) || !std::isfinite(notches.y)) return;
    Vec2 d = notches;
    // Away from the user shows what lies above, or before the start of a sideways list.
    if (!vertical && horizontal && d.x == 0) d = {-d.y, 0};
    const Vec2 move{-d.x * scrollSensitivity, -d.y * scrollSensitivity};
    Vec2 position = c->anchoredPosition + move;
    // The wheel never pulls the list past its ends.
    if (movementType != MovementType::Unrestricted) position += CalculateOffset(position - c->anchoredPosition);
    velocity_ = {0, 0};
    SetContentPosition(position);
}

void ScrollRect::Step(float dt) {
    RectTransform* c = content.get();
    if (!c || dt <= 0) return;
    Vec2 offset = CalculateOffset({0, 0});
    if (!dragging_ && (offset.x != 0 || offset.y != 0 || velocity_.x != 0 || velocity_.y != 0)) {
        Vec2 position = c->anchoredPosition;
        for (int a = 0; a < 2; ++a) {
            if (movementType == MovementType::Elastic && AxisOf(offset, a) != 0) {
                float& v = Axis(velocity_, a);
                Axis(position, a) = SmoothDamp(AxisOf(position, a), AxisOf(position, a) + AxisOf(offset, a), v,
                                               elasticity, dt);
                if (std::fabs(v) < 1) v = 0;
            } else if (inertia) {
                float& v = Axis(velocity_, a);
                // The power makes the glide independent of frame rate: with 0.135, a step of 1/60
                // s keeps about 0.967 of the speed, and sixty of them keep 0.135.
                v *= std::pow(decelerationRate, dt);
                if (std::fabs(v) < 1) v = 0;
                Axis(position, a) += v * dt;
            } else {
                Axis(velocity_, a) = 0;
            }
        }
        if (movementType == MovementType::Clamped) position += CalculateOffset(position - c->anchoredPosition);
        SetContentPosition(position);
    }
    if (dragging_ && inertia) {
        Vec2 now = c->anchoredPosition;
        Vec2 fresh = (now - prevPosition_) / dt;
        // At 60 frames a second a sixth of the new speed is blended in, and all of it once a frame
        // lasts 0.1 s, so one jerky move does not decide the glide.
        velocity_ = Vec2::Lerp(velocity_, fresh, std::min(1.0f, dt * 10));
    }
    prevPosition_ = c->anchoredPosition;
}

Vec2 ScrollRect::normalizedPosition() const {
    Rect vb, cb;
    Bounds(vb, cb);
    Vec2 out{0, 0};
    float hiddenX = cb.w - vb.w, hiddenY = cb.h - vb.h;
    out.x = hiddenX > 0.001f ? (vb.x - cb.x) / hiddenX : (vb.x > cb.x ? 1.0f : 0.0f);
    out.y = hiddenY > 0.001f ? (vb.y - cb.y) / hiddenY : (vb.y > cb.y ? 1.0f : 0.0f);
    return out;
}

void ScrollRect::SetNormalizedPosition(Vec2 p) {
    RectTransform* c = content.get();
    if (!c) return;
    Rect vb, cb;
    Bounds(vb, cb);
    Vec2 move{0, 0};
    // The inverse of normalizedPosition: with 600 units hidden, a p.x of 0.25 puts the content's
    // left edge 150 to the left of the view's.
    move.x = (vb.x - Clamp01(p.x) * (cb.w - vb.w)) - cb.x;
    move.y = (vb.y - Clamp01(p.y) * (cb.h - vb.h)) - cb.y;
    SetContentPosition(c->anchoredPosition + move);
    velocity_ = {0, 0};
}

} // namespace vm
