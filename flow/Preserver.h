#pragma once
#include "engine/core/Engine.h"

// Keeps its object (and what hangs under it) alive across scene loads.
class Preserver : public vm::Component {
    VM_COMPONENT(Preserver)
    void Awake() override { vm::Engine::Get().DontDestroyOnLoad(gameObject()); }
};

// Markers the scenes carry; they do nothing by themselves.
class DeveloperMessage : public vm::Component {
    VM_COMPONENT(DeveloperMessage)
};
class PrivacyPolicyMessage : public vm::Component {
    VM_COMPONENT(PrivacyPolicyMessage)
};
