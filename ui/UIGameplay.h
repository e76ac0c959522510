#pragma once
// The fight HUD. Time control reads its manual slow-motion switch.
#include "engine/core/Engine.h"

class UIGameplay : public vm::Component {
    VM_COMPONENT(UIGameplay)
    static inline UIGameplay* instance = nullptr;
    bool isSlowMoted = false;
    vm::ObjRef charactersFinder; // the markers that point at the fighters; hidden under the pause menu

    void Awake() override { instance = this; }
    void OnDestroy() override {
        if (instance == this) instance = nullptr;
    }
};
