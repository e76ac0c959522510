/*
 * Flies a target across the world while rocking it, and turns its first break into a chime and an
 * event. Awake picks the travel direction and schedules removal; Update swings the phase between
 * its bounds, tilts the object by it and steps along the tilted right axis, so the sway also bends
 * the path. Break, reached by message or by a development key, latches broken_, after which Update
 * and further breaks do nothing.
 */
#include "world/Fly.h"

#include <cmath>

#include "engine/audio/AudioLibrary.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Events.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"

using namespace vm;

void Fly::Awake() {
    Engine::Get().Destroy(gameObject(), kLifetime);
    const Vec2 p = transform().position();
    // A start at x = -6 travels right; a start at 0 or beyond travels left.
    willMoveOtherSide = p.x < 0;
    Events::Emit("gift_spawned", {{"x", p.x}, {"y", p.y}});
}

void Fly::Update() {
    if (broken_) return;
    if (Log::IsDevelopmentBuild() && Input::GetKeyDown(Key::Space)) {
        Break();
        return;
    }
    const float dt = Time::deltaTime();
    const bool rising = gotMinSide && !gotMaxSide;
    if (rising) {
        if (angle < minMaxPoint) angle += angleSpeed * dt;
        if (angle >= minMaxPoint) {
            gotMinSide = false;
            gotMaxSide = true;
        }
    } else {
        if (angle > -minMaxPoint) angle -= angleSpeed * dt;
        if (angle <= -minMaxPoint) {
            gotMinSide = true;
            gotMaxSide = false;
        }
    }
    // The phase is in radians: at the bound 1.2 with force 18 the tilt is about 16.8 degrees.
    transform().SetLocalRotation(std::sin(angle) * force);
    const Vec2 here = transform().position();
    const Vec2 dir = willMoveOtherSide ? transform().right() : transform().right() * -1.0f;
    const Vec2 goal = here + dir;
    const Vec2 step = goal - here;
    const float len = std::sqrt(step.x * step.x + step.y * step.y);
    const float maxStep = speed * dt;
    transform().SetPosition(len <= maxStep || len <= 0 ? goal : here + step * (maxStep / len));
}

bool Fly::OnMessage(const std::string& name) {
    if (name != "Break") return false;
    Break();
    return true;
}

void Fly::Break() {
    if (broken_) return;
    // Set before the event, so a subscriber that calls Break again cannot raise it twice.
    broken_ = true;
    // The present's chime plays at its own pitch: effects freeze with the pause that follows.
    if (const auto& set = Audio::library().Set(openSound); !set.empty()) {
        PlayParams p;
        p.group = MixerGroup::Master;
        p.priority = 0;
        // The frame number picks the clip, so no random draw is spent.
        Audio::mixer().Play(set[static_cast<size_t>(Time::frameCount()) % set.size()], p);
    }
    if (OnGiftBroken.HasSubscribers()) {
        OnGiftBroken.Raise();
    } else {
        Log::Warn("Gift target broken without a gift client; the game goes on");
    }
    Engine::Get().Destroy(gameObject());
}
