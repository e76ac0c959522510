#pragma once
// The fight HUD. Time control reads its manual slow-motion switch.
#include "engine/core/Engine.h"

class UIGameplay : public vm::Component {
    VM_COMPONENT(UIGameplay)
    static inline UIGameplay* instance = nullptr;
    bool isSlowMoted = false;

    void Awake() override { instance = this; }
    void OnDestroy() override {
        if (instance == this) instance = nullptr;
    }
};
