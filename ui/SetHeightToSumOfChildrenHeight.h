#pragma once
// Sizes a text column to the sum of its own preferred height and its parts' heights, stacking
// each part under the one before it, once the layout has measured them.
#include <vector>

#include "engine/core/Engine.h"
#include "engine/ui/Layout.h"

class SetHeightToSumOfChildrenHeight : public vm::Component {
    VM_COMPONENT(SetHeightToSumOfChildrenHeight)
public:
    std::vector<vm::Ref<vm::RectTransform>> rectTransforms; // own first, then every descendant
    vm::Ref<vm::ContentSizeFitter> sizeFitter;
    float sumOfAllRectsHeight = 0;

    void OnEnable() override;

private:
    vm::Routine Resize();
};
