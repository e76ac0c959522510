#pragma once
// Rectangles of the UI. Every UI object carries a RectTransform: anchors (fractions of the parent's
// rectangle), a pivot, an anchored position and a size delta, in canvas units (reference pixels,
// scaled to the screen by the Canvas). The object's Transform adds scale and z rotation about the
// pivot; its localPosition is not used by the UI.
#include <unordered_map>

#include "engine/core/GameObject.h"
#include "engine/render/DrawList.h"

namespace vm {

class Canvas;

class RectTransform : public Component {
    VM_COMPONENT(RectTransform)
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0, 0};
    Vec2 sizeDelta{100, 100};

    void Fields(FieldVisitor& v) override {
        v.Visit("anchorMin", anchorMin);
        v.Visit("anchorMax", anchorMax);
        v.Visit("pivot", pivot);
        v.Visit("anchoredPosition", anchoredPosition);
        v.Visit("sizeDelta", sizeDelta);
    }

    // This rectangle in its own space (canvas units, origin at the pivot).
    Rect rect() const;
    Vec2 size() const { Rect r = rect(); return {r.w, r.h}; }
    // Own space to screen pixels (origin bottom left).
    Affine2 LocalToScreen() const;
    // The screen-pixel bounds (exact unless rotated).
    Rect ScreenRect() const;
    bool ContainsScreenPoint(Vec2 px) const;
    Vec2 ScreenToLocal(Vec2 px) const;
    // The pivot's screen position, and moving the object so its pivot lands on a screen point.
    Vec2 ScreenPosition() const;
    void SetScreenPosition(Vec2 px);

    // Size along an axis (0 = x, 1 = y) in canvas units, whatever the anchors.
    void SetSizeWithCurrentAnchors(int axis, float size);
    void SetSize(Vec2 size) {
        SetSizeWithCurrentAnchors(0, size.x);
        SetSizeWithCurrentAnchors(1, size.y);
    }
    // Stretch over the whole parent.
    void Stretch(float inset = 0);

    // The RectTransform of the nearest ancestor that has one.
    RectTransform* parentRect() const;
    Canvas* canvas() const;     // the nearest canvas above (or on) this object
    Canvas* rootCanvas() const; // the top-most one
    float scaleFactor() const;  // screen pixels per canvas unit

    // Adds one when missing.
    static RectTransform* Of(GameObject* obj);
};

// The geometry of many rectangles found at once (a ray against every target of a canvas): each
// rectangle and parent is worked out once, with the same arithmetic, so the answers are those of
// ScreenRect and ContainsScreenPoint. Holds only while nothing in the UI moves: clear it before use.
class RectGeometryMemo {
public:
    void Clear() { kept_.clear(); }
    bool Contains(const RectTransform* rt, Vec2 px);
    Rect ScreenRect(const RectTransform* rt);

private:
    struct Entry {
        Rect rect;
        Affine2 toScreen;
    };
    const Entry& Find(const RectTransform* rt);
    std::unordered_map<const RectTransform*, Entry> kept_;
};

} // namespace vm
