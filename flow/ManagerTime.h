#pragma once
// Time control: slow motion after a broken gem or a jump, pause, and the reset to the player's
// gameplay speed on every scene load, and the player's manual slow motion (the HUD's switch shows
// it). Everything here runs on real frame time.
#include "engine/core/Engine.h"
#include "engine/core/Event.h"

class ManagerTime : public vm::Component {
    VM_COMPONENT(ManagerTime)
    static inline ManagerTime* instance = nullptr;

    float distance = 0;
    bool isPaused = false;
    bool isSlowMotionEnabled = false;
    float savedTimeScale = 1;
    float slowMotionDuration = 2;
    float slowMotionSpeed = 0;
    float slowMotionTimeScale = 0.05f;
    float timer = 0;
    // Manual slow motion: while it is on, resets leave the time scale alone.
    bool isSlowMoted = false;
    bool manuallyPressed = false; // the player's last tap turned it on

    // Manual slow motion went on or off; the HUD tints its switch.
    static inline vm::Event<bool> OnManualSlowMotionSwitched;

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("slowMotionDuration", slowMotionDuration);
        v.Visit("slowMotionTimeScale", slowMotionTimeScale);
    }
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;

    void EnableSlowMotion(bool isForced, float scale, float duration, float speed);
    void Pause(bool value);
    void ResetTimeScale();
    void Loaded();
    // A gem broke somewhere: the short deep slow motion.
    void GemDestroyed();

    // Toggles manual slow motion: on at the typed scale, off back to the gameplay speed. The
    // HUD's switch passes tappedByPlayer true; a defeat and a scene load pass false.
    void SwitchManualSlowMotion(bool tappedByPlayer, float typedScale);
    // A fighter is defeated: manual slow motion, when on, goes off.
    void ManualSlowMotionOffAtDefeat();
    // The saved gameplay speed, or 1 when the stored number would freeze or break the clock (0,
    // negative, not a number, above 100). Every return to the gameplay speed goes through it.
    static float GameplaySpeed();
    // A scene loaded: manual slow motion is on exactly when the player's last tap left it on (a
    // defeat's switch-off is undone, a visit elsewhere changes nothing); on in the tutorial without
    // the player's tap, it goes off; otherwise it is off at the gameplay speed.
    void ManualSlowMotionAtLoad(float typedScale);
};
