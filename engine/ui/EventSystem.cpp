#include "engine/ui/EventSystem.h"

#include "engine/core/Engine.h"
#include "engine/core/Input.h"
#include "engine/ui/UI.h"

namespace vm {

namespace {

template <bool Drag>
PointerHandler* FindHandler(GameObject* obj, GameObject** owner) {
    for (GameObject* o = obj; o; o = o->parent()) {
        for (auto& c : o->components()) {
            if (!c->enabled()) continue;
            auto* h = dynamic_cast<PointerHandler*>(c.get());
            if (h && (Drag ? h->HandlesDrag() : h->HandlesPress())) {
                if (owner) *owner = o;
                return h;
            }
        }
    }
    if (owner) *owner = nullptr;
    return nullptr;
}

// The handler on a live object (the object may have gone since the press).
PointerHandler* HandlerOn(const ObjRef& ref, bool drag) {
    GameObject* o = ref.get();
    if (!o || !o->activeInHierarchy()) return nullptr;
    GameObject* owner = nullptr;
    PointerHandler* h = drag ? FindHandler<true>(o, &owner) : FindHandler<false>(o, &owner);
    return owner == o ? h : nullptr;
}

} // namespace

PointerHandler* FindPressHandler(GameObject* obj, GameObject** owner) { return FindHandler<false>(obj, owner); }
PointerHandler* FindDragHandler(GameObject* obj, GameObject** owner) { return FindHandler<true>(obj, owner); }

EventSystem* EventSystem::current() {
    if (!Engine::Exists()) return nullptr;
    // No cache: a handle kept across engines (tests) could name something else.
    for (EventSystem* e : Engine::Get().FindObjectsOfType<EventSystem>())
        if (e->isActiveAndEnabled()) return e;
    return nullptr;
}

bool EventSystem::IsPointerOverUI() {
    if (!Engine::Exists()) return false;
    return UI::Raycast(Input::mousePosition()) != nullptr;
}

void EventSystem::SetSelectedGameObject(GameObject* obj) {
    GameObject* old = selected_.get();
    if (old == obj) return;
    selected_ = ObjRef(obj);
    if (old)
        if (auto* h = FindPressHandler(old)) h->OnDeselect();
    if (obj)
        if (auto* h = FindPressHandler(obj)) h->OnSelect();
}

void EventSystem::Process() {
    // Once per frame, whoever asks first.
    if (lastFrame_ == Time::frameCount()) return;
    lastFrame_ = Time::frameCount();

    Vec2 pos = Input::mousePosition();
    PointerEvent ev;
    ev.position = pos;
    ev.pressPosition = pressPos_;
    ev.delta = pos - lastPos_;
    // Without a mouse nothing hovers: the UI is searched only when a touch starts or ends.
    const bool hovering = !Input::touchSupported();
    GameObject* hit = hovering || Input::GetMouseButtonDown(0) || Input::GetMouseButtonUp(0) ? UI::Raycast(pos) : nullptr;

    // Hover, for highlights with a mouse.
    GameObject* hoverOwner = nullptr;
    if (hovering && hit) FindPressHandler(hit, &hoverOwner);
    if (hoverOwner != hovered_.get()) {
        if (auto* h = HandlerOn(hovered_, false)) h->OnPointerExit();
        hovered_ = ObjRef(hoverOwner);
        if (auto* h = HandlerOn(hovered_, false)) h->OnPointerEnter();
    }

    // The wheel scrolls whatever scroll view is under the pointer.
    if (const Vec2 wheel = Input::scrollDelta(); wheel.x != 0 || wheel.y != 0) {
        GameObject* under = hit ? hit : UI::Raycast(pos);
        GameObject* owner = nullptr;
        if (PointerHandler* h = under ? FindDragHandler(under, &owner) : nullptr) h->OnScroll(ev, wheel);
    }

    if (Input::GetMouseButtonDown(0)) {
        pressPos_ = pos;
        ev.pressPosition = pos;
        ev.delta = {0, 0};
        dragging_ = false;
        cancelled_ = false;
        GameObject* pressOwner = nullptr;
        GameObject* dragOwner = nullptr;
        PointerHandler* press = hit ? FindPressHandler(hit, &pressOwner) : nullptr;
        if (hit) FindDragHandler(hit, &dragOwner);
        pressed_ = ObjRef(pressOwner);
        dragged_ = ObjRef(dragOwner);
        // Pressing anything that is not a widget clears the selection.
        SetSelectedGameObject(pressOwner);
        if (press) press->OnPointerDown(ev);
    } else if (Input::GetMouseButton(0) && (pressed_.get() || dragged_.get())) {
        PointerHandler* drag = HandlerOn(dragged_, true);
        if (drag && !dragging_) {
            float threshold = dragThreshold * Screen::dpi() / 160.0f;
            if (Vec2::Distance(pos, pressPos_) >= threshold) {
                dragging_ = true;
                drag->OnBeginDrag(ev);
                // A drag taken by someone else (a scroll view under a button) ends the press.
                if (dragged_.get() != pressed_.get()) {
                    if (auto* p = HandlerOn(pressed_, false)) {
                        PointerEvent up = ev;
                        up.cancelled = true;
                        p->OnPointerUp(up);
                    }
                    pressed_.reset();
                    cancelled_ = true;
                }
            }
        }
        if (dragging_ && drag) drag->OnDrag(ev);
        if (auto* p = HandlerOn(pressed_, false)) p->OnPointerHeld(ev);
    }

    if (Input::GetMouseButtonUp(0)) {
        if (auto* p = HandlerOn(pressed_, false)) {
            PointerEvent up = ev;
            // A tap: released over the same widget that took the press.
            GameObject* releaseOwner = nullptr;
            if (hit) FindPressHandler(hit, &releaseOwner);
            bool tap = !cancelled_ && releaseOwner == pressed_.get();
            up.cancelled = !tap;
            p->OnPointerUp(up);
            if (tap)
                if (auto* again = HandlerOn(pressed_, false)) again->OnPointerClick(up);
        }
        if (dragging_)
            if (auto* d = HandlerOn(dragged_, true)) d->OnEndDrag(ev);
        pressed_.reset();
        dragged_.reset();
        dragging_ = false;
    }
    lastPos_ = pos;
}

} // namespace vm
