#include "flow/ManagerTime.h"

#include <cmath>

#include "engine/core/Events.h"
#include "engine/core/Log.h"
#include "fighters/Character.h"
#include "flow/ManagerGameplay.h"
#include "flow/ManagerScene.h"
#include "progression/SaveDataBundle.h"
#include "rules/RecordRanges.h"

using vm::Time;

void ManagerTime::Awake() { instance = this; }

void ManagerTime::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void ManagerTime::OnEnable() {
    ManagerScene::OnLoaded.Add(this, [this] { Loaded(); });
    Character::OnGemDestroyed.Add(this, [this](Character*) { GemDestroyed(); });
}

void ManagerTime::OnDisable() {
    ManagerScene::OnLoaded.Remove(this);
    Character::OnGemDestroyed.Remove(this);
}

// A call during a running slow motion replaces its settings and restarts the hold, going on from
// the current scale.
void ManagerTime::EnableSlowMotion(bool isForced, float scale, float duration, float speed) {
    (void)isForced;
    if (speed == 0) speed = Time::unscaledDeltaTime();
    isSlowMotionEnabled = true;
    timer = 0;
    slowMotionDuration = duration;
    slowMotionTimeScale = scale;
    slowMotionSpeed = speed;
    vm::Events::Emit("slow_motion", {{"scale", scale}, {"duration", duration}});
}

// At 1000 a second the scale reaches its target on the first frame; held 1 s of real time.
void ManagerTime::GemDestroyed() { EnableSlowMotion(true, 0.01f, 1, 1000); }

void ManagerTime::Update() {
    if (isPaused || !isSlowMotionEnabled) return;
    float dt = Time::unscaledDeltaTime();
    float s = Time::timeScale();
    if (s > slowMotionTimeScale) {
        float next = s - dt * slowMotionSpeed;
        Time::SetTimeScale(next > 0 ? next : slowMotionTimeScale);
    } else if (timer < slowMotionDuration) {
        timer += dt;
    } else {
        timer = 0;
        isSlowMotionEnabled = false;
        ResetTimeScale();
        vm::Events::Emit("slow_motion_end", {{"timeScale", Time::timeScale()}});
    }
}

void ManagerTime::Pause(bool value) {
    if (value) {
        isPaused = true;
        // Read before the scale is zeroed. It may be a slow motion scale, in which case unpausing
        // resumes there.
        savedTimeScale = Time::timeScale();
        Time::SetTimeScale(0);
    } else {
        isPaused = false;
        Time::SetTimeScale(savedTimeScale);
    }
}

// A stored speed comes from outside; one that would freeze or break the clock plays at 1.
float ManagerTime::GameplaySpeed() { return RecordRanges::GameplaySpeed(); }

void ManagerTime::ResetTimeScale() {
    isPaused = false;
    if (isSlowMoted) return;
    Time::SetTimeScale(GameplaySpeed());
}

// ManagerScene resets the time scale before raising OnLoaded, so this only discards a scale saved
// in the previous scene.
void ManagerTime::Loaded() { savedTimeScale = 1; }

void ManagerTime::SwitchManualSlowMotion(bool tappedByPlayer, float typedScale) {
    if (isSlowMoted) {
        isSlowMoted = false;
        Time::SetTimeScale(GameplaySpeed());
    } else {
        isSlowMoted = true;
        Time::SetTimeScale(typedScale);
    }
    OnManualSlowMotionSwitched.Raise(isSlowMoted);
    if (tappedByPlayer) manuallyPressed = isSlowMoted;
}

void ManagerTime::ManualSlowMotionOffAtDefeat() {
    if (isSlowMoted) SwitchManualSlowMotion(false, 0);
}

void ManagerTime::ManualSlowMotionAtLoad(float typedScale) {
    const bool tutorial = ManagerGameplay::instance && ManagerGameplay::instance->isTutorial;
    if (manuallyPressed) {
        // The player left it on: on it stays, at the typed scale, whether a defeat switched it
        // off on the way (it comes back) or nothing did (a visit to the customization screen).
        if (isSlowMoted) Time::SetTimeScale(typedScale);
        else SwitchManualSlowMotion(false, typedScale);
    } else if (isSlowMoted && tutorial) {
        SwitchManualSlowMotion(false, typedScale);
    } else {
        isSlowMoted = false;
        Time::SetTimeScale(GameplaySpeed());
    }
}
