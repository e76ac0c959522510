#pragma once
// The banner that announces a newly unlocked entry and fades out on real time, so slow motion
// and pause do not hold it on screen.
#include <string>

#include "engine/core/Engine.h"

class UIUnlocks : public vm::Component {
    VM_COMPONENT(UIUnlocks)
public:
    vm::ObjRef cg;          // the banner's group fader: its own object, taken when it wakes
    float timer = 3;        // seconds a banner lasts
    float time = 0;         // seconds left
    vm::ObjRef unlockType;  // title text
    vm::ObjRef unlockName;  // entry name text

    void ShowUnlock(const std::string& type, const std::string& name);
    float alpha() const { return alpha_; }

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("timer", timer);
        v.Visit("unlockType", unlockType);
        v.Visit("unlockName", unlockName);
    }
    void Awake() override;
    void Update() override;

private:
    void SetAlpha(float a);
    float alpha_ = 0;
};
