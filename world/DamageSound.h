#pragma once
// The one call through which body parts, souls and juice make their sounds. Sound fields hold
// names of sound sets ("Damage Wood", "Juice Splat"); when a field lists several, one is drawn.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace DamageSound {

// The mixer groups, numbered as the audio manager numbers them.
enum Group : int { Destructions = 0, Collisions = 1, Weapons = 2, Gems = 3 };

// Plays one of `sets` at `position`. Nothing when the list is empty or no audio manager runs.
void Make(const std::vector<std::string>& sets, vm::Vec2 position, Group group);

// Hears every sound asked for, whether or not an audio manager plays it (tests, tools).
void SetListener(std::function<void(const std::string& set, vm::Vec2 position, Group group)> listener);

} // namespace DamageSound
