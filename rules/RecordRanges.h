#pragma once
// The save record's numbers as the game uses them. A record can come from a damaged store, an
// imported back-up or another device's cloud save, so a stored value outside its setting's
// bounds must never reach the clock, the physics or the mixer. Where a value is read it is
// brought into range: a number past a bound gives that bound; no number at all (NaN), or a
// choice that does not exist, gives the default; a gameplay speed out of range plays at 1. Each
// such stored value is told in one warning line; the record keeps what it holds. Catalogue
// positions and the opponent setting are checked by their readers against what they name.
#include "rules/SaveData.h"

namespace RecordRanges {

// The bounds are the settings' own: what the pause menu and the customization screen can set.
// Gameplay speed: the pause slider's lowest, and the fastest the fight's own speed field allows.
inline constexpr float kMinGameplaySpeed = 0.1f, kMaxGameplaySpeed = 2.0f;
// Bounce: the menu sets 0 to 2; a record may carry more, up to what a wall can take.
inline constexpr float kMaxBounciness = 10.0f;
inline constexpr float kMaxKnockback = 100.0f;
inline constexpr int kMinLimbsHealth = 1, kMaxLimbsHealth = 10;
inline constexpr float kMinVolume = -80.0f, kMaxVolume = 0.0f; // decibels

int Difficulty(const SaveData& r = SaveData::current);      // 0, 1 or 2
int GameMode(const SaveData& r = SaveData::current);        // 1, 2 or 3
int LimbsHealth(const SaveData& r = SaveData::current);
float GameplaySpeed(const SaveData& r = SaveData::current);
float Bounciness(const SaveData& r = SaveData::current);
float ProjectilesKnockback(const SaveData& r = SaveData::current);
float SoundsVolume(const SaveData& r = SaveData::current);
float MusicVolume(const SaveData& r = SaveData::current);
float ColorR(const SaveData& r = SaveData::current); // each 0..1
float ColorG(const SaveData& r = SaveData::current);
float ColorB(const SaveData& r = SaveData::current);

// The shared rules, for a caller with a value of its own.
float Quantity(const char* key, float stored, float lo, float hi, float fallback);
int Quantity(const char* key, int stored, int lo, int hi);
int Choice(const char* key, int stored, int lo, int hi, int fallback);
float Choice(const char* key, float stored, float lo, float hi, float fallback);

// Forgets which values were told, so a test sees each line again.
void ForgetToldValues();

} // namespace RecordRanges
