#pragma once
// Pointer input for the UI. Each frame the EventSystem raycasts the pointer, presses and releases
// widgets, starts drags after a small movement, and keeps the currently selected object.
// Widgets implement PointerHandler; the nearest handler above the hit object takes the event.
#include "engine/core/GameObject.h"

namespace vm {

struct PointerEvent {
    Vec2 position;      // screen pixels
    Vec2 pressPosition; // where the press began
    Vec2 delta;         // since last frame
    bool cancelled = false; // OnPointerUp: the press ended without a tap (a drag took over)
};

class PointerHandler {
public:
    virtual ~PointerHandler() = default;
    virtual bool HandlesPress() const { return false; } // down, held, up, click
    virtual bool HandlesDrag() const { return false; }  // begin drag, drag, end drag
    virtual void OnPointerDown(const PointerEvent&) {}
    virtual void OnPointerHeld(const PointerEvent&) {} // every frame while pressed
    virtual void OnPointerUp(const PointerEvent&) {}
    virtual void OnPointerClick(const PointerEvent&) {} // released over the same handler
    virtual void OnBeginDrag(const PointerEvent&) {}
    virtual void OnDrag(const PointerEvent&) {}
    virtual void OnEndDrag(const PointerEvent&) {}
    // Mouse wheel notches over this handler (given to the nearest drag handler).
    virtual void OnScroll(const PointerEvent&, Vec2 /*notches*/) {}
    virtual void OnPointerEnter() {}
    virtual void OnPointerExit() {}
    virtual void OnSelect() {}
    virtual void OnDeselect() {}
};

class EventSystem : public Component {
    VM_COMPONENT(EventSystem)
public:
    float dragThreshold = 10; // pixels at 160 dpi

    void Fields(FieldVisitor& v) override { v.Visit("dragThreshold", dragThreshold); }
    void Update() override { Process(); }

    static EventSystem* current(); // the first active one
    // True when the pointer is over a raycast target of the UI (works without an EventSystem).
    static bool IsPointerOverUI();

    GameObject* currentSelectedGameObject() const { return selected_.get(); }
    void SetSelectedGameObject(GameObject* obj);
    GameObject* pressedObject() const { return pressed_.get(); }
    bool isDragging() const { return dragging_; }

    // One frame of input (Update calls it).
    void Process();

    // Everything a press carries from frame to frame, so a recorded round can start with the
    // press that was going on when it began.
    struct State {
        ObjRef selected, pressed, dragged, hovered;
        Vec2 pressPos{0, 0}, lastPos{0, 0};
        bool dragging = false, cancelled = false;
        int lastFrame = -1;
    };
    State state() const { return {selected_, pressed_, dragged_, hovered_, pressPos_, lastPos_, dragging_, cancelled_, lastFrame_}; }
    void SetState(const State& s) {
        selected_ = s.selected;
        pressed_ = s.pressed;
        dragged_ = s.dragged;
        hovered_ = s.hovered;
        pressPos_ = s.pressPos;
        lastPos_ = s.lastPos;
        dragging_ = s.dragging;
        cancelled_ = s.cancelled;
        lastFrame_ = s.lastFrame;
    }

private:
    ObjRef selected_;
    ObjRef pressed_; // the object whose handler took the press
    ObjRef dragged_; // the object whose handler takes the drag
    ObjRef hovered_;
    Vec2 pressPos_{0, 0}, lastPos_{0, 0};
    bool dragging_ = false;
    bool cancelled_ = false;
    int lastFrame_ = -1;
};

// The nearest enabled handler on obj or above it that takes presses (or drags).
PointerHandler* FindPressHandler(GameObject* obj, GameObject** owner = nullptr);
PointerHandler* FindDragHandler(GameObject* obj, GameObject** owner = nullptr);

} // namespace vm
