#pragma once
// A UI layer: everything below a Canvas is drawn over the world in the canvas's sorting order
// (the game's menus use 32765 and 32766). With ScaleWithScreenSize the canvas is laid out at a
// reference resolution and scaled to the screen, matching its width, its height or between;
// with `expand` it is scaled so the whole reference rectangle fits, and the canvas grows along
// the other side (wider on long phones, taller on tablets): nothing laid out for the reference
// is cut, and anchored edges move out to the screen's edges.
#include <string>

#include "engine/ui/RectTransform.h"

namespace vm {

class Canvas : public Component {
    VM_COMPONENT(Canvas)
public:
    enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
    int sortingOrder = 0;
    bool overrideSorting = false; // nested canvases: own order instead of the parent's
    ScaleMode scaleMode = ScaleMode::ScaleWithScreenSize;
    Vec2 referenceResolution{1920, 1080};
    float matchWidthOrHeight = 0.5f; // 0 = width, 1 = height (blended in log space)
    float constantScale = 1;         // ConstantPixelSize
    bool expand = false;             // ScaleWithScreenSize: fit the reference inside the screen

    void Fields(FieldVisitor& v) override {
        v.Visit("sortingOrder", sortingOrder);
        v.Visit("overrideSorting", overrideSorting);
        v.Visit("scaleMode", scaleMode);
        v.Visit("referenceResolution", referenceResolution);
        v.Visit("matchWidthOrHeight", matchWidthOrHeight);
        v.Visit("constantScale", constantScale);
        v.Visit("expand", expand);
    }
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    bool isRootCanvas() const;
    float scaleFactor() const;  // of the root canvas
    int drawOrder() const;      // effective sorting order
    // Screen size in canvas units.
    Vec2 canvasSize() const;

private:
    // Whether a canvas sits above, as found while no parent or component changed anywhere (asked
    // for several times a frame, it walks every parent's components). A copy finds it afresh.
    struct RootSeen {
        uint64_t changes = ~0ull;
        bool root = false;
        RootSeen() = default;
        RootSeen(const RootSeen&) {}
        RootSeen& operator=(const RootSeen&) {
            changes = ~0ull;
            return *this;
        }
    };
    mutable RootSeen rootSeen_;
};

// Fades and gates a subtree: alpha multiplies every picture and text below, interactable and
// blocksRaycasts switch input off for the subtree.
class CanvasGroup : public Component {
    VM_COMPONENT(CanvasGroup)
public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    void Fields(FieldVisitor& v) override {
        v.Visit("alpha", alpha);
        v.Visit("interactable", interactable);
        v.Visit("blocksRaycasts", blocksRaycasts);
        v.Visit("ignoreParentGroups", ignoreParentGroups);
    }

    // The combined effect of the groups above (and on) an object.
    static float AlphaOf(const GameObject* obj);
    static bool InteractableOf(const GameObject* obj);
    static bool BlocksRaycastsOf(const GameObject* obj);
};

// Clips drawing and input of everything below to this object's rectangle (scroll viewports).
class RectMask : public Component {
    VM_COMPONENT(RectMask)
public:
    // The intersection of every mask above (and on) obj; false when nothing clips.
    static bool ClipOf(const GameObject* obj, Rect& clip);
};

} // namespace vm
