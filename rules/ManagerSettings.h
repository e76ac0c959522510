#pragma once
// The game's fixed gameplay numbers and the typed face of the user settings in the save record.
// As a scene component it fixes the frame rate, copies the two volume levels and applies the
// boundary bounciness to the screen-edge walls.
#include <functional>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"

class ManagerSettings : public vm::Component {
    VM_COMPONENT(ManagerSettings)
public:
    static inline ManagerSettings* instance = nullptr;

    // Tunables, read by name all over the game. Their values live in ManagerSettings.cpp, so
    // tuning one rebuilds one file.
    static float garbageLifetime;
    static float delayAfterGemDestructionBeforeLoadingNextArena;
    static float musicVolume;  // decibels, copied from the save record at wake
    static float soundsVolume; // decibels, copied from the save record at wake
    static float minSoundsPitch;
    static float maxSoundsPitch;
    static float noOwnerItemShootSelfKnockBackForce;
    static float characterLimbSpeedToDoDamage; // a squared speed
    static float characterLimbAdditionalKnockBackForce;
    static float stuckThrowablesSpreadExplosionForceAfterLimbDestroyed;
    static vm::Vec2 characterJumpForce;
    static float playerAimingSpeed;
    static float playerDragDistance;
    static float playerGrabDamping;
    static float playerGrabFrequency;
    static float aiAimingDelayMin;
    static float aiAimingDelayMax;
    static float aiAimingSpeed;
    static float aiMovingSpeed;
    static float jumpBackForceBeforeRamMove;
    static float itemDropOnDefeatChance;

    // Development aids, set in the scene; they act in development builds only.
    float timeScaleCheat = 5;
    bool useTimescaleCheat = false;
    bool hideMouseCursor = false;

    // Settings over the current save record. Setters change memory only; the record reaches the
    // preferences store with its next save.
    static int characterLimbHealth();
    static void characterLimbHealth(int value);
    static float boundariesBounciness();
    static void boundariesBounciness(float value);
    static float projectilesKnockback();
    static void projectilesKnockback(float value);
    static bool talking();
    static void talking(bool value);
    static int opponentSetting();
    static void opponentSetting(int value);
    static std::string language();
    static void language(const std::string& value);
    static bool isShakingEnabled();
    static void isShakingEnabled(bool value);
    static bool areSoundsEnabled();
    static bool playerAppearsWithRandomUnlockedEquipment();
    static void playerAppearsWithRandomUnlockedEquipment(bool value);
    static bool opponentAppearsWithRandomClothesParts();
    static void opponentAppearsWithRandomClothesParts(bool value);
    static bool isRunningOnMobileDevice();

    // The screen-edge walls belong to the screen bounds, which take the bounciness when raised.
    static inline vm::Event<float> OnBoundariesBounciness;
    // Puts boundariesBounciness on the left wall, then the right one (the pause menu calls it too).
    static void ApplyBoundariesBounciness();

    // Shows or hides the pointer cursor; filled by the window layer.
    static inline std::function<void(bool visible)> setCursorVisible;

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("timeScaleCheat", timeScaleCheat);
        v.Visit("useTimescaleCheat", useTimescaleCheat);
        v.Visit("hideMouseCursor", hideMouseCursor);
    }
    void Awake() override;
    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;
    // The engine tears down without hooks at the end; never leave the instance dangling.
    ~ManagerSettings() override {
        if (instance == this) instance = nullptr;
    }
};
