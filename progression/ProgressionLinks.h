#pragma once
// What progression needs from managers that live in other subsystems. Each owner fills its
// entries when it wakes (and clears them when it goes); an empty entry means that manager is
// not there, and progression carries on without it.
#include <functional>

struct ProgressionLinks {
    // The match manager: the menu's background demo is running (ManagerGameplay::isDemo).
    static inline std::function<bool()> isDemo;
    // The match manager: let the match go on to the next arena (isReadyForNextArena = true).
    static inline std::function<void()> setReadyForNextArena;
    // The audio manager: level of the sound-effects group in decibels, and the music switch.
    static inline std::function<void(float decibels)> setSoundVolume;
    static inline std::function<void()> muteMusic;
    static inline std::function<void()> unmuteMusic;
    // The fight HUD: its soul-count text shows this count.
    static inline std::function<void(int souls)> showHudSouls;

    static bool IsDemo() { return isDemo && isDemo(); }
    static void ShowHudSouls(int souls) {
        if (showHudSouls) showHudSouls(souls);
    }
    static void Clear() {
        isDemo = nullptr;
        setReadyForNextArena = nullptr;
        setSoundVolume = nullptr;
        muteMusic = nullptr;
        unmuteMusic = nullptr;
        showHudSouls = nullptr;
    }
};
