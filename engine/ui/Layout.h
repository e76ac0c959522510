#pragma once
// Automatic layout: groups place their children in a row, a column or a grid; a ContentSizeFitter
// sizes its own rectangle to what its content prefers. Widths are settled first for the whole
// canvas, then heights (a wrapped text's height depends on its width).
#include "engine/render/Text.h"
#include "engine/ui/RectTransform.h"

namespace vm {

struct Padding {
    float left = 0, right = 0, top = 0, bottom = 0;
    void Fields(FieldVisitor& v) {
        v.Visit("left", left);
        v.Visit("right", right);
        v.Visit("top", top);
        v.Visit("bottom", bottom);
    }
};

// Overrides what layout reads from an object. Negative values mean "not set".
class LayoutElement : public Component {
    VM_COMPONENT(LayoutElement)
public:
    bool ignoreLayout = false;
    float minWidth = -1, minHeight = -1;
    float preferredWidth = -1, preferredHeight = -1;
    float flexibleWidth = -1, flexibleHeight = -1;
    void Fields(FieldVisitor& v) override {
        v.Visit("ignoreLayout", ignoreLayout);
        v.Visit("minWidth", minWidth);
        v.Visit("minHeight", minHeight);
        v.Visit("preferredWidth", preferredWidth);
        v.Visit("preferredHeight", preferredHeight);
        v.Visit("flexibleWidth", flexibleWidth);
        v.Visit("flexibleHeight", flexibleHeight);
    }
};

class LayoutGroup : public Component {
public:
    Padding padding;
    TextAnchor childAlignment = TextAnchor::UpperLeft;

    void LayoutGroupFields(FieldVisitor& v) {
        v.Visit("padding", padding);
        v.Visit("childAlignment", childAlignment);
    }
    // Preferred (and minimum) size of the group along an axis, from its children.
    virtual float Preferred(int axis) const = 0;
    virtual float Minimum(int axis) const { return Preferred(axis); }
    // Places and sizes the children along an axis.
    virtual void Arrange(int axis) = 0;

protected:
    LayoutGroup() = default;
    LayoutGroup(const LayoutGroup&) = default;
    std::vector<RectTransform*> Children() const; // active, not ignoring layout
    float AlignmentFraction(int axis) const;      // 0 start, 0.5 middle, 1 end
};

// A row (horizontal) or a column (vertical).
class LinearLayoutGroup : public LayoutGroup {
public:
    float spacing = 0;
    bool childControlWidth = false, childControlHeight = false; // set child sizes to their preferred
    bool childForceExpandWidth = true, childForceExpandHeight = true; // share the leftover space

    float Preferred(int axis) const override;
    float Minimum(int axis) const override;
    void Arrange(int axis) override;

protected:
    explicit LinearLayoutGroup(int mainAxis) : main_(mainAxis) {}
    // The children's sizes (each by `childSize` when the group controls it) along an axis.
    float Extent(int axis, float (*childSize)(const RectTransform*, int)) const;
    LinearLayoutGroup(const LinearLayoutGroup&) = default;
    void LinearFields(FieldVisitor& v) {
        LayoutGroupFields(v);
        v.Visit("spacing", spacing);
        v.Visit("childControlWidth", childControlWidth);
        v.Visit("childControlHeight", childControlHeight);
        v.Visit("childForceExpandWidth", childForceExpandWidth);
        v.Visit("childForceExpandHeight", childForceExpandHeight);
    }
    int main_;
};

class HorizontalLayoutGroup : public LinearLayoutGroup {
    VM_COMPONENT(HorizontalLayoutGroup)
public:
    HorizontalLayoutGroup() : LinearLayoutGroup(0) {}
    void Fields(FieldVisitor& v) override { LinearFields(v); }
};

class VerticalLayoutGroup : public LinearLayoutGroup {
    VM_COMPONENT(VerticalLayoutGroup)
public:
    VerticalLayoutGroup() : LinearLayoutGroup(1) {}
    void Fields(FieldVisitor& v) override { LinearFields(v); }
};

class GridLayoutGroup : public LayoutGroup {
    VM_COMPONENT(GridLayoutGroup)
public:
    enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };
    Vec2 cellSize{100, 100};
    Vec2 spacing{0, 0};
    Constraint constraint = Constraint::Flexible;
    int constraintCount = 2;
    void Fields(FieldVisitor& v) override {
        LayoutGroupFields(v);
        v.Visit("cellSize", cellSize);
        v.Visit("spacing", spacing);
        v.Visit("constraint", constraint);
        v.Visit("constraintCount", constraintCount);
    }
    float Preferred(int axis) const override;
    void Arrange(int axis) override;
    // Columns and rows for n children (fills rows first).
    void GridShape(int n, int& columns, int& rows) const;
};

class ContentSizeFitter : public Component {
    VM_COMPONENT(ContentSizeFitter)
public:
    enum class FitMode { Unconstrained, MinSize, PreferredSize };
    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::Unconstrained;
    void Fields(FieldVisitor& v) override {
        v.Visit("horizontalFit", horizontalFit);
        v.Visit("verticalFit", verticalFit);
    }
};

namespace Layout {
// What an object asks for along an axis (0 = width, 1 = height), in canvas units: a
// LayoutElement, else a layout group's content, else a text or picture's own size, else its
// current size.
float PreferredSize(const RectTransform* rt, int axis);
float MinSize(const RectTransform* rt, int axis);
float FlexibleSize(const RectTransform* rt, int axis);
// Lays out the tree below (and including) root.
void Rebuild(RectTransform* root);
} // namespace Layout

} // namespace vm
