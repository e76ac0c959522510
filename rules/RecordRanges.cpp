/*
 * Turns the record's raw numbers into usable ones at the moment of reading. The named readers at
 * the end pair a field with its key, bounds and fallback and hand them to Quantity or Choice.
 * Those return a value in range at once; otherwise they work out a substitute and consult one
 * shared set of told values to decide whether to warn. The record is taken by const reference, so
 * a bad value is met again at the next read.
 */
#include "rules/RecordRanges.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>

#include "engine/core/Log.h"

namespace RecordRanges {
namespace {

// A function-local static is built on first use, so a reader called during static initialization
// still finds a ready set.
std::set<std::string>& Told() {
    static std::set<std::string> told;
    return told;
}

// One line per key and stored value: the readers ask every frame.
bool FirstTime(const char* key, std::uint64_t bits) {
    // insert reports true just for a new entry, such as "Limbs Health", a newline, then 15. The
    // newline keeps key and number from running together.
    return Told().insert(std::string(key) + '\n' + std::to_string(bits)).second;
}

} // namespace

float Quantity(const char* key, float stored, float lo, float hi, float fallback) {
    if (stored >= lo && stored <= hi) return stored;
    // NaN fails both comparisons above and must be tested first here, or it would end up as hi.
    // For bounciness, -3 gives 0, 12 gives 10 and NaN gives 2.
    const float used = std::isnan(stored) ? fallback : stored < lo ? lo : hi;
    // Keyed by the exact bits, so two floats that %g prints alike still count as different values.
    if (FirstTime(key, std::bit_cast<std::uint32_t>(stored)))
        vm::Log::Warn("Save record: \"%s\" holds %g, outside %g..%g; the game uses %g and the record keeps its value",
                      key, static_cast<double>(stored), static_cast<double>(lo), static_cast<double>(hi),
                      static_cast<double>(used));
    return used;
}

int Quantity(const char* key, int stored, int lo, int hi) {
    if (stored >= lo && stored <= hi) return stored;
    const int used = stored < lo ? lo : hi;
    // The cast wraps a negative number to a distinct 32-bit one: -1 becomes 4294967295.
    if (FirstTime(key, static_cast<std::uint32_t>(stored)))
        vm::Log::Warn("Save record: \"%s\" holds %d, outside %d..%d; the game uses %d and the record keeps its value",
                      key, stored, lo, hi, used);
    return used;
}

// The nearest bound would be an arbitrary pick among choices, so difficulty 5 gives 0, not 2.
int Choice(const char* key, int stored, int lo, int hi, int fallback) {
    if (stored >= lo && stored <= hi) return stored;
    if (FirstTime(key, static_cast<std::uint32_t>(stored)))
        vm::Log::Warn("Save record: \"%s\" holds %d, none of %d..%d; the game uses %d and the record keeps its value",
                      key, stored, lo, hi, fallback);
    return fallback;
}

// NaN fails the range test too and needs no check of its own. A gameplay speed of 5 plays at 1,
// not at the 2.0 bound.
float Choice(const char* key, float stored, float lo, float hi, float fallback) {
    if (stored >= lo && stored <= hi) return stored;
    if (FirstTime(key, std::bit_cast<std::uint32_t>(stored)))
        vm::Log::Warn("Save record: \"%s\" holds %g, outside %g..%g; the game uses %g and the record keeps its value",
                      key, static_cast<double>(stored), static_cast<double>(lo), static_cast<double>(hi),
                      static_cast<double>(fallback));
    return fallback;
}

void ForgetToldValues() { Told().clear(); }

// Keys here serve the warning and its once-only check; the store is not read. The fallbacks repeat
// the defaults in SaveData.h, so change both together.
int Difficulty(const SaveData& r) { return Choice("Difficulty", r.difficulty, 0, 2, 0); }
int GameMode(const SaveData& r) { return Choice("Game Mode", r.gameMode, 1, 3, 3); }
int LimbsHealth(const SaveData& r) { return Quantity("Limbs Health", r.limbsHealth, kMinLimbsHealth, kMaxLimbsHealth); }
float GameplaySpeed(const SaveData& r) {
    return Choice("Gameplay Speed", r.gameplaySpeed, kMinGameplaySpeed, kMaxGameplaySpeed, 1.0f);
}
float Bounciness(const SaveData& r) { return Quantity("Boundaries Bounce", r.bounciness, 0.0f, kMaxBounciness, 2.0f); }
float ProjectilesKnockback(const SaveData& r) {
    return Quantity("Projectiles Knockback", r.projectilesKnockback, 0.0f, kMaxKnockback, 100.0f);
}
float SoundsVolume(const SaveData& r) { return Quantity("Sounds Volume", r.soundsVolume, kMinVolume, kMaxVolume, 0.0f); }
float MusicVolume(const SaveData& r) { return Quantity("Music Volume", r.musicVolume, kMinVolume, kMaxVolume, 0.0f); }
float ColorR(const SaveData& r) { return Quantity("Color R", r.color_r, 0.0f, 1.0f, 0.0f); }
float ColorG(const SaveData& r) { return Quantity("Color G", r.color_g, 0.0f, 1.0f, 1.0f); }
float ColorB(const SaveData& r) { return Quantity("Color B", r.color_b, 0.0f, 1.0f, 0.0f); }

} // namespace RecordRanges
