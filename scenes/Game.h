#pragma once
// The game's entry: the scene list and the start-up scene.
#include <string>

struct GameConfig {
    bool headless = false;
    std::string consent; // answered ahead on the command line, or empty
};

// Registers the build list with the running engine. The app then loads scene 0.
void InstallGame(const GameConfig& config);
