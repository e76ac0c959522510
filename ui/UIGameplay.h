#pragma once
// The fight HUD. Time control reads its manual slow-motion switch; the gem core fills its gem
// gauge.
#include "engine/core/Engine.h"
#include "engine/ui/Graphic.h"

class UIGameplay : public vm::Component {
    VM_COMPONENT(UIGameplay)
    static inline UIGameplay* instance = nullptr;
    bool isSlowMoted = false;
    vm::Ref<vm::Image> gemIcon; // the player's gem kind
    vm::Ref<vm::Image> gemFill; // drawn by its fill amount: the gem's charge
    vm::ObjRef charactersFinder; // the markers that point at the fighters; hidden under the pause menu

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("gemIcon", gemIcon);
        v.Visit("gemFill", gemFill);
        v.Visit("charactersFinder", charactersFinder);
    }
    void Awake() override { instance = this; }
    void OnDestroy() override {
        if (instance == this) instance = nullptr;
    }
};
