#pragma once
// A scroll view: dragging moves `content` inside `viewport`; released, it glides on (inertia) and
// is held inside the viewport, either exactly (Clamped) or with a spring back (Elastic).
// Runs on real time, so menus scroll while the game is paused.
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"

namespace vm {

class ScrollRect : public Component, public PointerHandler {
    VM_COMPONENT(ScrollRect)
public:
    enum class MovementType { Unrestricted, Elastic, Clamped };
    Ref<RectTransform> content;
    Ref<RectTransform> viewport; // this object's rectangle when not set
    bool horizontal = true, vertical = true;
    MovementType movementType = MovementType::Elastic;
    float elasticity = 0.1f;        // seconds to spring back
    bool inertia = true;
    float decelerationRate = 0.135f; // velocity kept after one second
    float scrollSensitivity = 90;    // canvas units per wheel notch

    ScrollRect() = default;
    ScrollRect(const ScrollRect& o)
        : Component(o), PointerHandler(), content(o.content), viewport(o.viewport), horizontal(o.horizontal),
          vertical(o.vertical), movementType(o.movementType), elasticity(o.elasticity), inertia(o.inertia),
          decelerationRate(o.decelerationRate), scrollSensitivity(o.scrollSensitivity) {}
    void Fields(FieldVisitor& v) override {
        v.Visit("content", content);
        v.Visit("viewport", viewport);
        v.Visit("horizontal", horizontal);
        v.Visit("vertical", vertical);
        v.Visit("movementType", movementType);
        v.Visit("elasticity", elasticity);
        v.Visit("inertia", inertia);
        v.Visit("decelerationRate", decelerationRate);
        v.Visit("scrollSensitivity", scrollSensitivity);
    }
    void Awake() override { RectTransform::Of(gameObject()); }
    void OnDisable() override;
    void LateUpdate() override;

    bool HandlesDrag() const override { return true; }
    void OnBeginDrag(const PointerEvent& e) override;
    void OnDrag(const PointerEvent& e) override;
    void OnEndDrag(const PointerEvent& e) override;
    // Wheel up moves the content down (towards its start); a list that only scrolls sideways
    // takes the ordinary wheel sideways too.
    void OnScroll(const PointerEvent& e, Vec2 notches) override;

    Vec2 velocity() const { return velocity_; }
    void StopMovement() { velocity_ = {0, 0}; }
    bool isDragging() const { return dragging_; }
    // 0..1 along each axis: 0 = the content's left / bottom edge at the viewport's, 1 = right / top.
    Vec2 normalizedPosition() const;
    void SetNormalizedPosition(Vec2 p);

    // One frame of gliding and springing (LateUpdate calls it).
    void Step(float dt);
    // How far the content must move to sit inside the viewport (canvas units), after moving by delta.
    Vec2 CalculateOffset(Vec2 delta) const;

private:
    RectTransform* view() const;
    // Content and viewport bounds in the viewport's own space (content grown to the view's size
    // when smaller, about its pivot).
    void Bounds(Rect& viewB, Rect& contentB) const;
    Vec2 LocalPointer(Vec2 px) const;
    void SetContentPosition(Vec2 p);

    Vec2 velocity_{0, 0};
    Vec2 pointerStart_{0, 0}, contentStart_{0, 0}, prevPosition_{0, 0};
    bool dragging_ = false;
};

} // namespace vm
