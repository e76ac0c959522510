#pragma once
// Time control: slow motion after a broken gem or a jump, pause, and the reset to the player's
// gameplay speed on every scene load. Everything here runs on real frame time.
#include "engine/core/Engine.h"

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
};
