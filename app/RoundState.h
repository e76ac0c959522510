#pragma once
// What a round takes over from the game around it besides the save record: the match's mode and
// remembered equipment, time control, the curtain, ad pacing and the HUD's slow-motion switch.
// Read at the moment the arena is built; put back at the same moment of a playback.
#include <nlohmann/json.hpp>

namespace round_state {
nlohmann::json Capture();
void Restore(const nlohmann::json& state);
} // namespace round_state
