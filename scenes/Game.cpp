/*
 * Hands the engine an ordered table of scene names and builder functions, where the five arenas
 * share one builder that gets its own position in the table.
 */
#include "scenes/Game.h"

#include "scenes/Scenes.h"
#include "engine/core/Engine.h"

using namespace vm;

void InstallGame(const GameConfig& config) {
    (void)config;
    Engine::Get().SetBuildList({
        {"Boot", scenes::Boot},
        {"GDPR", scenes::Consent},
        {"Startup", scenes::Startup},
        {"Customization", scenes::Customization},
        {"Field", [] { scenes::Arena(4); }},
        {"Mountains", [] { scenes::Arena(5); }},
        {"Desert", [] { scenes::Arena(6); }},
        {"Cave", [] { scenes::Arena(7); }},
        {"Sunset", [] { scenes::Arena(8); }},
    });
}
