#pragma once
// Whether the fights now running are the menu's background demo, whose souls are not the
// player's. The match manager's `isDemo` is this flag (the member refers to it), so the souls
// and the catalogue read the match's mode here without reaching up to the match manager.
// False while there is no match manager.
struct MatchMode {
    static inline bool demo = false;
    // Two people fight on one device: no souls, goals, unlocks, ads or gift targets meanwhile.
    static inline bool duel = false;
};
