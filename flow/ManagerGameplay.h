#pragma once
// The match manager: what is fought where. The fighters' work extends this class; the flow
// already needs to know the running mode.
#include "engine/core/Engine.h"

class ManagerGameplay : public vm::Component {
    VM_COMPONENT(ManagerGameplay)
    static inline ManagerGameplay* instance = nullptr;
    static inline int roundsPlayed = 0;
    int gameMode = 3;
    bool isDemo = true;
    bool isTutorial = false;
    bool isReadyForNextArena = false;

    void Awake() override { instance = this; }
    void OnDestroy() override {
        if (instance == this) instance = nullptr;
    }
    // True while the menu's background demo runs (and when there is no match manager yet).
    static bool IsDemo() { return !instance || instance->isDemo; }
};
