/*
 * Keeps gameplay numbers as writable statics and passes the user's settings through to the current
 * save record. Setters store a value as given, while limb health, bounciness, knockback and the
 * two volumes are read through RecordRanges, so a getter can return something other than what was
 * set. The accessors are static and need no instance, but Awake must run before the volume copies
 * reflect the record. Start then announces the bounciness to its listeners.
 */
#include "rules/ManagerSettings.h"

#include "engine/core/Log.h"
#include "platform/AppServices.h"
#include "rules/RecordRanges.h"
#include "rules/SaveData.h"

// The tunables' values.
float ManagerSettings::garbageLifetime = 1;
float ManagerSettings::delayAfterGemDestructionBeforeLoadingNextArena = 2;
float ManagerSettings::musicVolume = 0;
float ManagerSettings::soundsVolume = 0;
float ManagerSettings::minSoundsPitch = 0.95f;
float ManagerSettings::maxSoundsPitch = 1.15f;
float ManagerSettings::noOwnerItemShootSelfKnockBackForce = 5;
float ManagerSettings::characterLimbSpeedToDoDamage = 20;
float ManagerSettings::characterLimbAdditionalKnockBackForce = 0;
float ManagerSettings::stuckThrowablesSpreadExplosionForceAfterLimbDestroyed = 5;
vm::Vec2 ManagerSettings::characterJumpForce{5, 1};
float ManagerSettings::playerAimingSpeed = 30;
float ManagerSettings::playerDragDistance = 1;
float ManagerSettings::playerGrabDamping = 0.1f;
float ManagerSettings::playerGrabFrequency = 10;
float ManagerSettings::aiAimingDelayMin = 0.25f;
float ManagerSettings::aiAimingDelayMax = 1;
float ManagerSettings::aiAimingSpeed = 5;
float ManagerSettings::aiMovingSpeed = 30;
float ManagerSettings::jumpBackForceBeforeRamMove = 5;
float ManagerSettings::itemDropOnDefeatChance = 0.5f;

namespace {
// Read at call time by the accessors, so a record replaced by a cloud load shows at their next
// call.
SaveData& Record() { return SaveData::current; }
} // namespace

int ManagerSettings::characterLimbHealth() { return RecordRanges::LimbsHealth(); }
// No clamping on the way in: setting 15 stores 15, the getter then returns 10, and a save writes
// 15.
void ManagerSettings::characterLimbHealth(int value) { Record().limbsHealth = value; }
float ManagerSettings::boundariesBounciness() { return RecordRanges::Bounciness(); }
// Storing does not raise OnBoundariesBounciness; call ApplyBoundariesBounciness afterwards for
// listeners to get the new value.
void ManagerSettings::boundariesBounciness(float value) { Record().bounciness = value; }
float ManagerSettings::projectilesKnockback() { return RecordRanges::ProjectilesKnockback(); }
void ManagerSettings::projectilesKnockback(float value) { Record().projectilesKnockback = value; }
bool ManagerSettings::talking() { return Record().talking; }
void ManagerSettings::talking(bool value) { Record().talking = value; }
// Returned as stored, without a range check, so the caller must cope with a number that names no
// setting.
int ManagerSettings::opponentSetting() { return Record().opponentSetting; }
void ManagerSettings::opponentSetting(int value) { Record().opponentSetting = value; }
std::string ManagerSettings::language() { return Record().chosenLanguage; }
void ManagerSettings::language(const std::string& value) { Record().chosenLanguage = value; }
bool ManagerSettings::isShakingEnabled() { return Record().screenShaking; }
void ManagerSettings::isShakingEnabled(bool value) { Record().screenShaking = value; }
bool ManagerSettings::areSoundsEnabled() { return Record().sounds; }
bool ManagerSettings::playerAppearsWithRandomUnlockedEquipment() { return Record().usesRandomEquipment; }
void ManagerSettings::playerAppearsWithRandomUnlockedEquipment(bool value) { Record().usesRandomEquipment = value; }
bool ManagerSettings::opponentAppearsWithRandomClothesParts() { return Record().opponentUsesRandomClothesParts; }
void ManagerSettings::opponentAppearsWithRandomClothesParts(bool value) {
    Record().opponentUsesRandomClothesParts = value;
}
bool ManagerSettings::isRunningOnMobileDevice() { return vm::App().IsRunningOnMobile(); }

void ManagerSettings::ApplyBoundariesBounciness() { OnBoundariesBounciness.Raise(boundariesBounciness()); }

void ManagerSettings::Awake() {
    instance = this;
    // The function is tested first because calling an empty std::function throws.
    if (vm::Log::IsDevelopmentBuild() && setCursorVisible && !hideMouseCursor) setCursorVisible(true);
    vm::App().SetTargetFrameRate(60);
    // These are copies: a later change to the record's volumes does not reach them by itself.
    soundsVolume = RecordRanges::SoundsVolume();
    musicVolume = RecordRanges::MusicVolume();
}

void ManagerSettings::Start() { ApplyBoundariesBounciness(); }

void ManagerSettings::LateUpdate() {
    // Written each frame while the cheat is on, so it overrides a time scale set earlier.
    if (vm::Log::IsDevelopmentBuild() && useTimescaleCheat) vm::Time::SetTimeScale(timeScaleCheat);
}

void ManagerSettings::OnDestroy() {
    // If a second component has woken since, instance points to that one, and destroying the older
    // one must not clear it.
    if (instance == this) instance = nullptr;
}
