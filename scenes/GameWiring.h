#pragma once
// What the start scene does once every manager is awake and belongs to no one subsystem: a
// save checkpoint at every scene change and the menus' first language.
#include "engine/core/Engine.h"

class GameWiring : public vm::Component {
    VM_COMPONENT(GameWiring)
    void Awake() override;
    void OnDestroy() override;
};
