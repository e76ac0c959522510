/*
 * Works out what applies to a UI object by walking up its parents: the scale and order of its
 * canvas, its opacity, whether it takes input and where it is clipped. A canvas joins the UI when
 * enabled and leaves when disabled. Whether it is a root steers both scaleFactor and drawOrder, so
 * that answer is cached until the hierarchy changes.
 */
#include "engine/ui/Canvas.h"
#include <algorithm>

#include <cmath>

#include "engine/core/Engine.h"
#include "engine/ui/UI.h"

namespace vm {

void Canvas::Awake() { RectTransform::Of(gameObject()); }
void Canvas::OnEnable() { UI::detail::JoinCanvas(this); }
void Canvas::OnDisable() { UI::detail::LeaveCanvas(this); }

bool Canvas::isRootCanvas() const {
    const uint64_t now = GameObject::HierarchyChanges();
    if (rootSeen_.changes == now) return rootSeen_.root;
    bool root = true;
    // There is no enabled() check here, unlike in the group and mask walks below.
    for (GameObject* p = gameObject()->parent(); p && root; p = p->parent())
        if (p->GetComponent<Canvas>()) root = false;
    rootSeen_.changes = now;
    rootSeen_.root = root;
    return root;
}

float Canvas::scaleFactor() const {
    if (!isRootCanvas()) {
        auto* rt = gameObject()->GetComponent<RectTransform>();
        return rt ? rt->scaleFactor() : 1.0f;
    }
    if (scaleMode == ScaleMode::ConstantPixelSize) return constantScale > 0 ? constantScale : 1.0f;
    float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    // Keeps zero sizes out of the logarithms and out of canvasSize's division.
    if (w <= 0 || h <= 0 || referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1;
    // The smaller ratio fits both sides: 2400 x 1080 against 1920 x 1080 gives min(1.25, 1) = 1
    // and a canvas 2400 units wide.
    if (expand) return std::min(w / referenceResolution.x, h / referenceResolution.y);
    float m = Clamp01(matchWidthOrHeight);
    float lw = std::log2(w / referenceResolution.x), lh = std::log2(h / referenceResolution.y);
    // Ratios of 2 and 0.5 at m = 0.5 average to log 0, so scale 1; a linear mix would give 1.25.
    return std::exp2(Lerp(lw, lh, m));
}

int Canvas::drawOrder() const {
    if (isRootCanvas() || overrideSorting) return sortingOrder;
    for (GameObject* p = gameObject()->parent(); p; p = p->parent())
        if (auto* c = p->GetComponent<Canvas>()) return c->drawOrder();
    return sortingOrder;
}

Vec2 Canvas::canvasSize() const {
    float s = scaleFactor();
    return {static_cast<float>(Screen::width()) / s, static_cast<float>(Screen::height()) / s};
}

float CanvasGroup::AlphaOf(const GameObject* obj) {
    float a = 1;
    for (const GameObject* o = obj; o; o = o->parent())
        if (auto* g = o->GetComponent<CanvasGroup>(); g && g->enabled()) {
            a *= g->alpha;
            // Stops only after this group's own alpha has counted.
            if (g->ignoreParentGroups) break;
        }
    return a;
}

bool CanvasGroup::InteractableOf(const GameObject* obj) {
    for (const GameObject* o = obj; o; o = o->parent())
        if (auto* g = o->GetComponent<CanvasGroup>(); g && g->enabled()) {
            if (!g->interactable) return false;
            if (g->ignoreParentGroups) break;
        }
    return true;
}

bool CanvasGroup::BlocksRaycastsOf(const GameObject* obj) {
    for (const GameObject* o = obj; o; o = o->parent())
        if (auto* g = o->GetComponent<CanvasGroup>(); g && g->enabled()) {
            if (!g->blocksRaycasts) return false;
            if (g->ignoreParentGroups) break;
        }
    return true;
}

bool RectMask::ClipOf(const GameObject* obj, Rect& clip) {
    bool any = false;
    for (const GameObject* o = obj; o; o = o->parent())
        if (auto* m = o->GetComponent<RectMask>(); m && m->enabled()) {
            auto* rt = o->GetComponent<RectTransform>();
            if (!rt) continue;
            Rect r = rt->ScreenRect();
            // The first mask found overwrites whatever the caller left in clip; with no mask, clip
            // stays untouched.
            clip = any ? clip.Intersect(r) : r;
            any = true;
        }
    return any;
}

} // namespace vm
