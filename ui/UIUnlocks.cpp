#include "ui/UIUnlocks.h"

#include <algorithm>

void UIUnlocks::Awake() { Fader(); }

vm::CanvasGroup* UIUnlocks::Fader() {
    if (vm::CanvasGroup* group = cg.get()) return group;
    vm::CanvasGroup* group = GetComponent<vm::CanvasGroup>();
    if (!group) group = gameObject()->AddComponent<vm::CanvasGroup>(); // a banner without one still fades
    cg = group;
    return group;
}

float UIUnlocks::opacity() const {
    const vm::CanvasGroup* group = cg.get();
    return group ? group->alpha : 0.0f;
}

void UIUnlocks::ShowUnlock(const std::string& type, const std::string& name) {
    if (vm::UIText* title = unlockType.get()) title->text = type;
    if (vm::UIText* entry = unlockName.get()) entry->text = name;
    // The banner may sit under a root the scene keeps hidden between unlocks: show the way up
    // to the canvas too, or the fade would never run.
    for (vm::GameObject* o = gameObject(); o && !o->activeInHierarchy(); o = o->parent()) {
        if (o != gameObject() && o->GetComponent<vm::Canvas>()) break;
        o->SetActive(true);
    }
    Fader()->alpha = 1;
    time = timer;
}

void UIUnlocks::Update() {
    vm::CanvasGroup* group = Fader();
    if (group->alpha <= 0 || time <= 0) return;
    time -= vm::Time::unscaledDeltaTime();
    // Full for all but the last second, then fading with the seconds left.
    group->alpha = std::clamp(time, 0.0f, 1.0f);
}
