#pragma once
// Joins the managers of different subsystems once they are all awake: the few calls one
// subsystem makes into another go through links filled here.
#include "engine/core/Engine.h"
#include "engine/ui/Graphic.h"

class GameWiring : public vm::Component {
    VM_COMPONENT(GameWiring)
    void Awake() override;
    void OnDestroy() override;
};
