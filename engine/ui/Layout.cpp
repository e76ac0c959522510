/*
 * Computes sizes and positions for a tree of rectangles, one axis at a time. Rebuild walks the
 * tree twice, first for widths and then for heights, and Visit handles a parent before its
 * children because a group's own size decides the room it can share out. Sizes are asked for in
 * the other direction: Layout::PreferredSize and MinSize call into a nested group, which asks its
 * children in turn. Results are written straight into each RectTransform's anchors, sizeDelta and
 * anchoredPosition.
 */
#include "engine/ui/Layout.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "engine/ui/Graphic.h"

namespace vm {

namespace {

float CurrentSize(const RectTransform* rt, int axis) {
    Rect r = rt->rect();
    return axis == 0 ? r.w : r.h;
}

LayoutGroup* GroupOf(const RectTransform* rt) {
    auto* g = rt->gameObject()->GetComponent<LayoutGroup>();
    return g && g->enabled() ? g : nullptr;
}

LayoutElement* ElementOf(const RectTransform* rt) {
    auto* e = rt->gameObject()->GetComponent<LayoutElement>();
    return e && e->enabled() ? e : nullptr;
}

// Places a child along an axis: `start` from the parent's left (x) or top (y) edge, `size` long.
void Place(RectTransform* child, int axis, float start, float size) {
    if (axis == 0) {
        child->anchorMin.x = child->anchorMax.x = 0;
        child->sizeDelta.x = size;
        child->anchoredPosition.x = start + size * child->pivot.x;
    } else {
        // Screen y grows upward while layout counts down from the top, hence the top anchor and
        // the negated offset. With start 10, size 40 and pivot.y 0.5 the pivot lands at -30.
        child->anchorMin.y = child->anchorMax.y = 1;
        child->sizeDelta.y = size;
        child->anchoredPosition.y = -start - size * (1 - child->pivot.y);
    }
}

float PadStart(const Padding& p, int axis) { return axis == 0 ? p.left : p.top; }
float PadTotal(const Padding& p, int axis) { return axis == 0 ? p.left + p.right : p.top + p.bottom; }

void Visit(RectTransform* rt, int axis) {
    GameObject* go = rt->gameObject();
    // A hidden object ends the walk here, so its whole branch keeps its old layout until a later
    // rebuild.
    if (!go->activeInHierarchy()) return;
    // The fitter runs before the group below, because Arrange reads the size set here as its
    // available room.
    if (auto* f = go->GetComponent<ContentSizeFitter>(); f && f->enabled()) {
        auto mode = axis == 0 ? f->horizontalFit : f->verticalFit;
        if (mode == ContentSizeFitter::FitMode::PreferredSize)
            rt->SetSizeWithCurrentAnchors(axis, Layout::PreferredSize(rt, axis));
        else if (mode == ContentSizeFitter::FitMode::MinSize)
            rt->SetSizeWithCurrentAnchors(axis, Layout::MinSize(rt, axis));
    }
    if (LayoutGroup* g = GroupOf(rt)) g->Arrange(axis);
    for (GameObject* ch : go->children())
        if (auto* crt = ch->GetComponent<RectTransform>()) Visit(crt, axis);
        else
            // A plain object between UI objects: look through it.
            for (GameObject* gc : ch->children())
                if (auto* gcrt = gc->GetComponent<RectTransform>()) Visit(gcrt, axis);
}

} // namespace

namespace Layout {

float PreferredSize(const RectTransform* rt, int axis) {
    if (!rt) return 0;
    if (LayoutElement* e = ElementOf(rt)) {
        float v = axis == 0 ? e->preferredWidth : e->preferredHeight;
        if (v >= 0) return v;
    }
    if (LayoutGroup* g = GroupOf(rt)) return g->Preferred(axis);
    // Stays negative when no enabled graphic has an opinion, which leads to the current size
    // below. With several graphics the largest wish wins.
    float best = -1;
    std::vector<Graphic*> graphics;
    rt->gameObject()->GetComponents(graphics);
    for (Graphic* gr : graphics)
        if (gr->enabled()) best = std::max(best, gr->PreferredSize(axis));
    if (best >= 0) return best;
    return CurrentSize(rt, axis);
}

float MinSize(const RectTransform* rt, int axis) {
    if (!rt) return 0;
    if (LayoutElement* e = ElementOf(rt)) {
        float v = axis == 0 ? e->minWidth : e->minHeight;
        if (v >= 0) return v;
    }
    if (LayoutGroup* g = GroupOf(rt)) return g->Minimum(axis);
    // Unlike the preferred size, the minimum ignores graphics and the current size, so a plain
    // child may be shrunk to nothing.
    return 0;
}

float FlexibleSize(const RectTransform* rt, int axis) {
    if (LayoutElement* e = rt ? ElementOf(rt) : nullptr) {
        float v = axis == 0 ? e->flexibleWidth : e->flexibleHeight;
        if (v >= 0) return v;
    }
    return 0;
}

void Rebuild(RectTransform* root) {
    if (!root) return;
    Visit(root, 0);
    Visit(root, 1);
}

} // namespace Layout

// ---- LayoutGroup ----

std::vector<RectTransform*> LayoutGroup::Children() const {
    std::vector<RectTransform*> out;
    for (GameObject* ch : gameObject()->children()) {
        if (!ch->activeSelf()) continue;
        auto* rt = ch->GetComponent<RectTransform>();
        if (!rt) continue;
        if (auto* e = ch->GetComponent<LayoutElement>(); e && e->enabled() && e->ignoreLayout) continue;
        out.push_back(rt);
    }
    return out;
}

float LayoutGroup::AlignmentFraction(int axis) const {
    int a = static_cast<int>(childAlignment);
    // Reads the anchor as a three by three grid, row by row: value 5 is column 2 and row 1, giving
    // 1 across and 0.5 down.
    int k = axis == 0 ? a % 3 : a / 3;
    return 0.5f * static_cast<float>(k);
}

// ---- LinearLayoutGroup ----

float LinearLayoutGroup::Extent(int axis, float (*childSize)(const RectTransform*, int)) const {
    auto kids = Children();
    bool control = axis == 0 ? childControlWidth : childControlHeight;
    float total = 0, most = 0;
    for (auto* c : kids) {
        float s = control ? childSize(c, axis) : CurrentSize(c, axis);
        total += s;
        most = std::max(most, s);
    }
    // Children add up along the main axis, while across it the largest one decides. Sizes 50 and
    // 30 with spacing 10 and padding 5 on each side give 100 along and 60 across.
    if (axis == main_) {
        if (!kids.empty()) total += spacing * static_cast<float>(kids.size() - 1);
        return total + PadTotal(padding, axis);
    }
    return most + PadTotal(padding, axis);
}

float LinearLayoutGroup::Preferred(int axis) const { return Extent(axis, Layout::PreferredSize); }

float LinearLayoutGroup::Minimum(int axis) const { return Extent(axis, Layout::MinSize); }

void LinearLayoutGroup::Arrange(int axis) {
    auto kids = Children();
    if (kids.empty()) return;
    auto* self = gameObject()->GetComponent<RectTransform>();
    if (!self) return;
    float available = CurrentSize(self, axis) - PadTotal(padding, axis);
    bool control = axis == 0 ? childControlWidth : childControlHeight;
    bool expand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
    float align = AlignmentFraction(axis);
    float start = PadStart(padding, axis);

    if (axis != main_) {
        for (auto* c : kids) {
            float size = CurrentSize(c, axis);
            if (control) {
                float pref = Layout::PreferredSize(c, axis), mn = Layout::MinSize(c, axis);
                bool flexible = expand || Layout::FlexibleSize(c, axis) > 0;
                // The minimum wins even over the available room. The difference in the Place call
                // below is then negative, so a centred child sticks out equally on both sides.
                size = std::max(mn, flexible ? available : std::min(available, pref));
            }
            Place(c, axis, start + (available - size) * align, size);
        }
        return;
    }

    size_t n = kids.size();
    std::vector<float> size(n), weight(n);
    float sum = 0;
    for (size_t i = 0; i < n; ++i) {
        size[i] = control ? Layout::PreferredSize(kids[i], axis) : CurrentSize(kids[i], axis);
        float flex = Layout::FlexibleSize(kids[i], axis);
        // Forced expansion gives every child a weight of at least 1, so children without a
        // flexible size share the leftover too.
        weight[i] = expand ? std::max(flex, 1.0f) : flex;
        sum += size[i];
    }
    float gaps = spacing * static_cast<float>(n - 1);
    float extra = available - sum - gaps;
    if (control && extra < 0) {
        // Too little room: shrink from preferred toward minimum sizes.
        std::vector<float> mins(n);
        float minSum = 0;
        for (size_t i = 0; i < n; ++i) minSum += mins[i] = Layout::MinSize(kids[i], axis);
        // The fraction of the way from minimum to preferred that still fits. Room 100, no gaps,
        // preferred 80 and 60, minimums 40 and 20 give (100 - 60) / (140 - 60) = 0.5, so the sizes
        // become 60 and 40. At 0 the children stay at their minimums and may overflow. The test
        // also avoids dividing by zero.
        float t = sum > minSum ? Clamp01((available - gaps - minSum) / (sum - minSum)) : 0;
        for (size_t i = 0; i < n; ++i) size[i] = Lerp(mins[i], size[i], t);
        extra = 0;
    }
    float weightSum = std::accumulate(weight.begin(), weight.end(), 0.0f);
    // A slot is the room a child is given, which can be larger than the child itself when the
    // group does not control sizes.
    std::vector<float> slot = size;
    if (extra > 0 && weightSum > 0) {
        // Leftover is split by weight: 60 extra with weights 1 and 2 adds 20 and 40.
        for (size_t i = 0; i < n; ++i) slot[i] += extra * weight[i] / weightSum;
        extra = 0;
    }
    // Space is still left here only if no child took it, and then the whole run is aligned.
    // Overflow counts as 0, so the run begins at the padding edge.
    float pos = start + std::max(0.0f, extra) * align;
    for (size_t i = 0; i < n; ++i) {
        // A controlled child fills its slot; otherwise it keeps its size and is aligned inside the
        // slot.
        float s = control ? slot[i] : size[i];
        Place(kids[i], axis, pos + (slot[i] - s) * align, s);
        pos += slot[i] + spacing;
    }
}

// ---- GridLayoutGroup ----

void GridLayoutGroup::GridShape(int n, int& columns, int& rows) const {
    // Set before the early return, so callers get a usable 1 by 1 shape for an empty grid.
    columns = rows = 1;
    if (n <= 0) return;
    int count = std::max(1, constraintCount);
    switch (constraint) {
    case Constraint::FixedColumnCount:
        columns = count;
        // Division rounded up, so a partly filled last row counts: 7 children in 3 columns need 3
        // rows.
        rows = (n + columns - 1) / columns;
        return;
    case Constraint::FixedRowCount:
        rows = count;
        columns = (n + rows - 1) / rows;
        return;
    case Constraint::Flexible: {
        auto* self = gameObject()->GetComponent<RectTransform>();
        float width = self ? CurrentSize(self, 0) - PadTotal(padding, 0) : cellSize.x;
        // A row has one gap fewer than it has cells, so one gap is added to the width before
        // dividing: width 320, cells 100 and gap 10 give 330 / 110 = 3. The small constant keeps a
        // rounding error from losing a column that just fits.
        columns = std::max(1, static_cast<int>(std::floor((width + spacing.x + 1e-3f) / (cellSize.x + spacing.x))));
        columns = std::min(columns, n);
        rows = (n + columns - 1) / columns;
        return;
    }
    }
}

float GridLayoutGroup::Preferred(int axis) const {
    int n = static_cast<int>(Children().size());
    int cols, rows;
    if (axis == 0 && constraint == Constraint::Flexible) {
        // The preferred width must not depend on the current width, so a roughly square grid is
        // assumed: 7 children ask for 3 columns.
        cols = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<float>(n)))));
    } else {
        // In a flexible grid the row count follows from the current width, so a height is right
        // only once widths are settled.
        GridShape(n, cols, rows);
        // From here on cols holds the number of cells along the requested axis.
        if (axis == 1) cols = rows;
    }
    float cell = axis == 0 ? cellSize.x : cellSize.y, gap = axis == 0 ? spacing.x : spacing.y;
    return PadTotal(padding, axis) + cols * cell + std::max(0, cols - 1) * gap;
}

void GridLayoutGroup::Arrange(int axis) {
    auto kids = Children();
    if (kids.empty()) return;
    auto* self = gameObject()->GetComponent<RectTransform>();
    if (!self) return;
    int cols, rows;
    GridShape(static_cast<int>(kids.size()), cols, rows);
    float cell = axis == 0 ? cellSize.x : cellSize.y, gap = axis == 0 ? spacing.x : spacing.y;
    int count = axis == 0 ? cols : rows;
    float block = count * cell + (count - 1) * gap;
    float available = CurrentSize(self, axis) - PadTotal(padding, axis);
    // The grid is aligned as one block, so a short last row stays at the left. A block too large
    // for the room starts at the padding edge.
    float start = PadStart(padding, axis) + std::max(0.0f, available - block) * AlignmentFraction(axis);
    for (size_t i = 0; i < kids.size(); ++i) {
        // Children fill row by row under each constraint: with 3 columns, child 4 goes to column 1
        // of row 1.
        int k = axis == 0 ? static_cast<int>(i) % cols : static_cast<int>(i) / cols;
        Place(kids[i], axis, start + k * (cell + gap), cell);
    }
}

} // namespace vm
