#include "ui/UIUnlocks.h"

#include <algorithm>

#include "progression/UiLink.h"

void UIUnlocks::Awake() { cg = gameObject()->ref(); }

void UIUnlocks::ShowUnlock(const std::string& type, const std::string& name) {
    UiLink::SetText(unlockType, type);
    UiLink::SetText(unlockName, name);
    gameObject()->SetActive(true);
    if (!cg) cg = gameObject()->ref(); // shown before it ever woke
    SetAlpha(1);
    time = timer;
}

void UIUnlocks::Update() {
    if (alpha_ <= 0 || time <= 0) return;
    time -= vm::Time::unscaledDeltaTime();
    // Full for all but the last second, then fading with the seconds left.
    SetAlpha(std::clamp(time, 0.0f, 1.0f));
}

void UIUnlocks::SetAlpha(float a) {
    alpha_ = a;
    UiLink::SetOpacity(cg, a);
}
