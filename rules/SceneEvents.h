#pragma once
// The scene manager's "a scene has loaded" event. ManagerScene::OnLoaded is this event; it is
// kept here so that the audio and the catalogue, below the scene manager, can hear it too.
// One list of handlers for everyone, so they still run in the order they subscribed.
#include "engine/core/Event.h"

struct SceneEvents {
    // Raised once per scene load while the screen is still black.
    static inline vm::Event<> loaded;
};
