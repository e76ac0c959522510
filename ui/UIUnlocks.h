#pragma once
// The banner that announces a newly unlocked entry and fades out on real time, so slow motion
// and pause do not hold it on screen.
#include <string>

#include "engine/core/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"

class UIUnlocks : public vm::Component {
    VM_COMPONENT(UIUnlocks)
public:
    vm::Ref<vm::CanvasGroup> cg;     // the banner's fader, on its own object; taken when it wakes
    float timer = 3;                 // seconds a banner lasts
    float time = 0;                  // seconds left
    vm::Ref<vm::UIText> unlockType;  // title line
    vm::Ref<vm::UIText> unlockName;  // the entry's name

    void ShowUnlock(const std::string& type, const std::string& name);
    float opacity() const;

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("timer", timer);
        v.Visit("unlockType", unlockType);
        v.Visit("unlockName", unlockName);
    }
    void Awake() override;
    void Update() override;

private:
    vm::CanvasGroup* Fader();
};
