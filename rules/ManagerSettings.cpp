#include "rules/ManagerSettings.h"

#include "engine/core/Log.h"
#include "platform/AppServices.h"
#include "rules/RecordRanges.h"
#include "rules/SaveData.h"

namespace {
SaveData& Record() { return SaveData::current; }
} // namespace

int ManagerSettings::characterLimbHealth() { return RecordRanges::LimbsHealth(); }
void ManagerSettings::characterLimbHealth(int value) { Record().limbsHealth = value; }
float ManagerSettings::boundariesBounciness() { return RecordRanges::Bounciness(); }
void ManagerSettings::boundariesBounciness(float value) { Record().bounciness = value; }
float ManagerSettings::projectilesKnockback() { return RecordRanges::ProjectilesKnockback(); }
void ManagerSettings::projectilesKnockback(float value) { Record().projectilesKnockback = value; }
bool ManagerSettings::talking() { return Record().talking; }
void ManagerSettings::talking(bool value) { Record().talking = value; }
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
    if (vm::Log::IsDevelopmentBuild() && setCursorVisible && !hideMouseCursor) setCursorVisible(true);
    vm::App().SetTargetFrameRate(60);
    soundsVolume = RecordRanges::SoundsVolume();
    musicVolume = RecordRanges::MusicVolume();
}

void ManagerSettings::Start() { ApplyBoundariesBounciness(); }

void ManagerSettings::LateUpdate() {
    if (vm::Log::IsDevelopmentBuild() && useTimescaleCheat) vm::Time::SetTimeScale(timeScaleCheat);
}

void ManagerSettings::OnDestroy() {
    if (instance == this) instance = nullptr;
}
