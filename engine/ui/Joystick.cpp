/*
 * Turns a finger's screen position into a direction of length at most 1 and moves the knob to
 * match. A press marks the stick as touched and shows the background, presses and holds both go
 * through Follow, and a release or disable clears the direction and hides the background again.
 */
#include "engine/ui/Joystick.h"

#include <algorithm>

#include "engine/core/Camera.h"
#include "engine/core/Log.h"

namespace vm {

void Joystick::Awake() {
    RectTransform::Of(gameObject());
    if (!background.get() && !gameObject()->children().empty())
        background = Ref<RectTransform>(RectTransform::Of(gameObject()->children().front()));
    if (!handle.get())
        if (RectTransform* bg = background.get(); bg && !bg->gameObject()->children().empty())
            handle = Ref<RectTransform>(RectTransform::Of(bg->gameObject()->children().front()));
    if (RectTransform* bg = background.get()) bg->gameObject()->SetActive(false);
}

float Joystick::Axis(const std::string& name) const {
    if (name == "Horizontal") return input_.x;
    if (name == "Vertical") return input_.y;
    Log::Warn("Joystick: no axis \"%s\"", name.c_str());
    return 0;
}

void Joystick::OnPointerDown(const PointerEvent& e) {
    // Follow returns at once while this is false, so it is set first.
    touched_ = true;
    if (RectTransform* bg = background.get()) {
        // Moved before Follow measures, so with a centred pivot the press itself reads zero.
        if (floating) bg->SetScreenPosition(e.position);
        bg->gameObject()->SetActive(true);
    }
    Follow(e.position);
}

void Joystick::Follow(Vec2 px) {
    if (!touched_) return;
    RectTransform* bg = background.get();
    RectTransform* area = bg ? bg : gameObject()->GetComponent<RectTransform>();
    if (!area) return;
    Rect r = area->rect();
    float radius = 0.5f * std::min(r.w, r.h);
    Vec2 centre{r.x + r.w * 0.5f, r.y + r.h * 0.5f};
    Vec2 local = area->ScreenToLocal(px) - centre;
    Vec2 in = radius > 0 ? local / radius : Vec2{0, 0};
    if (axisOptions == AxisOptions::Horizontal) in.y = 0;
    if (axisOptions == AxisOptions::Vertical) in.x = 0;
    float len = in.Length();
    // Pulls a finger outside the circle back to its edge: with radius 50, a finger 100 to the
    // right has length 2 and reads (1, 0).
    if (len > 1) in = in / len;
    if (len < deadZone) in = {0, 0};
    input_ = in;
    if (RectTransform* h = handle.get()) h->anchoredPosition = in * radius * handleRange;
    if (GameObject* d = dragPoint.get())
        if (Camera* cam = Camera::main()) d->transform.SetPosition(cam->ScreenToWorldPoint(px));
}

void Joystick::Release() {
    touched_ = false;
    input_ = {0, 0};
    if (RectTransform* h = handle.get()) h->anchoredPosition = {0, 0};
    // Release also runs from OnDisable, when the background may already be hidden.
    if (RectTransform* bg = background.get(); bg && bg->gameObject()->activeSelf()) bg->gameObject()->SetActive(false);
}

} // namespace vm
