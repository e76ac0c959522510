#pragma once
#include "engine/core/Engine.h"

// The boot step: one-time corrections of stored settings, then the consent page or the start scene.
class loading : public vm::Component {
    VM_COMPONENT(loading)
    void Start() override;
    // The corrections and the choice of the next scene, without a scene (tests, tools).
    static void ApplyQuickFixes();
    static const char* NextSceneName();
};
