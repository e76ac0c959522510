#include "world/DamageSound.h"

#include "engine/core/Random.h"
#include "rules/ManagerAudio.h"

namespace DamageSound {

namespace {
std::function<void(const std::string&, vm::Vec2, Group)> g_listener;
}

void SetListener(std::function<void(const std::string&, vm::Vec2, Group)> listener) {
    g_listener = std::move(listener);
}

void Make(const std::vector<std::string>& sets, vm::Vec2 position, Group group) {
    if (sets.empty()) return;
    // A single set draws nothing, so the game's random stream stays as it was.
    const size_t at = sets.size() == 1 ? 0 : static_cast<size_t>(vm::Random::Range(0, static_cast<int>(sets.size())));
    if (g_listener) g_listener(sets[at], position, group);
    if (ManagerAudio* audio = ManagerAudio::instance)
        audio->MakeSound(sets[at], position, static_cast<ManagerAudio::mixerGroup>(group));
}

} // namespace DamageSound
