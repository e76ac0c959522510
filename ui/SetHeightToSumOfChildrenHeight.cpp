/*
 * Gives a column the summed height of itself and all its descendant rects. OnEnable collects the
 * rects, own first, and has a fitter measure the column; Resize then waits for the end of the
 * frame, adds the heights up and sets the total.
 */
#include "ui/SetHeightToSumOfChildrenHeight.h"

#include "engine/ui/UI.h"

using namespace vm;

namespace {
void Collect(GameObject* o, std::vector<Ref<RectTransform>>& out) {
    for (GameObject* ch : o->children()) {
        if (auto* rt = ch->GetComponent<RectTransform>()) out.emplace_back(rt);
        Collect(ch, out);
    }
}
} // namespace

void SetHeightToSumOfChildrenHeight::OnEnable() {
    rectTransforms.clear();
    rectTransforms.emplace_back(RectTransform::Of(gameObject()));
    Collect(gameObject(), rectTransforms);
    ContentSizeFitter* fitter = GetComponent<ContentSizeFitter>();
    if (!fitter) fitter = gameObject()->AddComponent<ContentSizeFitter>(); // the column measures itself
    sizeFitter = fitter;
    sumOfAllRectsHeight = 0;
    fitter->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    StartRoutine(Resize());
}

Routine SetHeightToSumOfChildrenHeight::Resize() {
    // The frame's layout pass measures the preferred sizes first.
    co_await WaitEndOfFrame();
    const RectTransform* previous = nullptr;
    // Entry 0 is the column itself: its height counts, but it is not moved here. Heights of 40, 20
    // and 30 give 90.
    for (size_t i = 0; i < rectTransforms.size(); ++i) {
        RectTransform* rt = rectTransforms[i].get();
        if (!rt) continue;
        sumOfAllRectsHeight += rt->size().y;
        if (i > 0) rt->anchoredPosition = {rt->anchoredPosition.x, previous ? -previous->size().y : 0.0f};
        previous = rt;
    }
    // The fitter lets go first, so that it does not replace the height set below with its own.
    if (ContentSizeFitter* f = sizeFitter.get()) f->verticalFit = ContentSizeFitter::FitMode::Unconstrained;
    if (RectTransform* own = rectTransforms.empty() ? nullptr : rectTransforms[0].get()) {
        own->SetSizeWithCurrentAnchors(1, sumOfAllRectsHeight);
        own->anchoredPosition = {own->anchoredPosition.x, 0};
    }
}
