/*
 * Emits, moves and draws particles held in one vector. Each Update passes the frame's time to
 * Simulate, which emits first, then moves and ages all live particles, then checks whether the
 * stop action is due. Play resets the cycle clock that Simulate advances; rate, bursts and manual
 * Emit calls all end in EmitOne, which enforces maxParticles. Submit changes no particle: it works
 * out fading and shrinking from the remaining lifetime at draw time.
 */
#include "engine/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/render/Sprites.h"

namespace vm {
namespace {
// Shared by all systems and read in each Simulate, so a change also bends the paths of particles
// already in flight.
Vec2 g_gravity{0, -9.81f};
}

void ParticleSystem::SetGravity(Vec2 g) { g_gravity = g; }
Vec2 ParticleSystem::Gravity() { return g_gravity; }

// Only settings are visited; the live particles, cycle clock and emission debt are not.
void ParticleSystem::Fields(FieldVisitor& v) {
    v.Visit("duration", duration);
    v.Visit("looping", looping);
    v.Visit("playOnAwake", playOnAwake);
    v.Visit("startLifetime", startLifetime);
    v.Visit("startSpeed", startSpeed);
    v.Visit("startSize", startSize);
    v.Visit("startRotation", startRotation);
    v.Visit("angularVelocity", angularVelocity);
    v.Visit("startColor", startColor);
    v.Visit("startColorMax", startColorMax);
    v.Visit("gravityModifier", gravityModifier);
    v.Visit("drag", drag);
    v.Visit("simulationSpace", simulationSpace);
    v.Visit("maxParticles", maxParticles);
    v.Visit("stopAction", stopAction);
    v.Visit("rateOverTime", rateOverTime);
    v.Visit("bursts", bursts);
    v.Visit("shapeRadius", shapeRadius);
    v.Visit("shapeArc", shapeArc);
    v.Visit("shapeDirection", shapeDirection);
    v.Visit("sizeAtEnd", sizeAtEnd);
    v.Visit("colorAtEnd", colorAtEnd);
    v.Visit("picture", picture);
    v.Visit("blend", blend);
    RenderableFields(v);
}

void ParticleSystem::Awake() {
    if (playOnAwake) Play();
}

void ParticleSystem::Update() { Simulate(Time::deltaTime()); }

void ParticleSystem::Play() {
    // A second Play during a cycle does nothing; it doesn't restart the clock.
    if (playing_) return;
    playing_ = true;
    armed_ = true;
    time_ = 0;
    emitDebt_ = 0;
    nextBurst_ = 0;
    // Simulate walks bursts forward with nextBurst_ and stops at the first one not yet due, so
    // they must be in time order.
    std::sort(bursts.begin(), bursts.end(), [](const ParticleBurst& a, const ParticleBurst& b) { return a.time < b.time; });
}

void ParticleSystem::Stop(bool clear) {
    playing_ = false;
    if (clear) particles_.clear();
}

void ParticleSystem::Clear() { particles_.clear(); }

void ParticleSystem::Emit(int count) {
    for (int i = 0; i < count; ++i) EmitOne();
    // Arms the stop action even if Play was never called, so a system used only through Emit can
    // still finish.
    if (count > 0) armed_ = true;
}

int ParticleSystem::GetParticles(std::vector<Particle>& out) const {
    out = particles_;
    return static_cast<int>(out.size());
}

void ParticleSystem::SetParticles(const std::vector<Particle>& in) {
    particles_.clear();
    for (const Particle& p : in)
        if (p.remainingLifetime > 0) particles_.push_back(p);
    // The excess is cut from the end. A negative maxParticles counts as 0, since resize would take
    // it as a huge size.
    if (static_cast<int>(particles_.size()) > maxParticles) particles_.resize(std::max(0, maxParticles));
}

void ParticleSystem::EmitOne() {
    if (static_cast<int>(particles_.size()) >= maxParticles) return;
    Particle p;
    auto pick = [&](const MinMax& m) { return m.min == m.max ? m.min : rng_.Range(m.min, m.max); };
    // An arc of 60 around direction 90 gives angles from 60 to 120 degrees.
    float dir = (shapeDirection + rng_.Range(-0.5f, 0.5f) * shapeArc) * kDeg2Rad;
    Vec2 d{std::cos(dir), std::sin(dir)};
    // The square root spreads particles evenly over the disc's area instead of crowding the
    // centre: with radius 2, a draw of 0.25 gives r = 1.
    float r = shapeRadius > 0 ? shapeRadius * std::sqrt(rng_.Value()) : 0;
    float ra = rng_.Range(0, 2 * kPi);
    Vec2 offset{std::cos(ra) * r, std::sin(ra) * r};
    float speed = pick(startSpeed);
    if (simulationSpace == SimulationSpace::World && gameObject()) {
        const Transform& t = transform();
        Affine2 m = t.WorldMatrix();
        p.position = m.Apply(offset);
        // Normalised so that the object's scale can't change the speed; the start offset does take
        // the scale.
        Vec2 wd = m.ApplyVector(d).Normalized();
        p.velocity = wd * speed;
    } else {
        p.position = offset;
        p.velocity = d * speed;
    }
    // Kept above zero because Submit divides by startLifetime.
    p.startLifetime = p.remainingLifetime = std::max(1e-3f, pick(startLifetime));
    p.size = pick(startSize);
    p.rotation = pick(startRotation);
    p.angularVelocity = pick(angularVelocity);
    p.color = startColor == startColorMax ? startColor : Color::Lerp(startColor, startColorMax, rng_.Value());
    particles_.push_back(p);
}

void ParticleSystem::Simulate(float dt) {
    // The negated test also catches NaN. A zero step emits and moves nothing but still reaches the
    // stop check.
    if (!(dt >= 0) || !std::isfinite(dt)) dt = 0;
    // Emission.
    if (playing_ && dt > 0) {
        float remaining = dt;
        // A looping system given a step of many cycles emits what the last few would: walking
        // every cycle of a huge step would never end, and what was emitted earlier has died.
        constexpr float kCyclesKept = 8;
        // Dropping whole cycles keeps the phase: with duration 5, a step of 103 becomes 35 + 3 =
        // 38.
        if (looping && duration > 0 && remaining > kCyclesKept * duration)
            remaining = (kCyclesKept - 1) * duration + std::fmod(remaining, duration);
        while (remaining > 0) {
            float cycleLeft = std::max(0.0f, duration - time_);
            // Steps end at the cycle's end, so 0.3 s from time 4.9 of 5 runs as 0.1, then 0.2 in
            // the next cycle. With no time left in the cycle the whole remainder is taken, as a
            // zero step would loop forever.
            float step = std::min(remaining, cycleLeft > 0 ? cycleLeft : remaining);
            float t1 = time_ + step;
            // The fraction carries over between steps: rate 10 over 0.25 s owes 2.5, so two are
            // emitted and 0.5 is kept.
            emitDebt_ += rateOverTime * step;
            int n = static_cast<int>(emitDebt_);
            emitDebt_ -= static_cast<float>(n);
            for (int i = 0; i < n; ++i) EmitOne();
            while (nextBurst_ < bursts.size() && bursts[nextBurst_].time <= t1) Emit(bursts[nextBurst_++].count);
            time_ = t1;
            remaining -= step;
            if (time_ >= duration) {
                if (looping) {
                    time_ = 0;
                    nextBurst_ = 0;
                    if (duration <= 0) break;
                } else {
                    playing_ = false;
                    break;
                }
            }
        }
    }
    // Motion.
    if (dt > 0) {
        Vec2 g = g_gravity * gravityModifier;
        // Local velocities are in the object's axes. For an object turned 90 degrees
        // anticlockwise, world (0, -9.81) becomes local (-9.81, 0).
        if (simulationSpace == SimulationSpace::Local && gameObject() && gravityModifier != 0) {
            // Gravity pulls down in the world, whatever way the system is turned.
            g = transform().WorldMatrix().Inverse().ApplyVector(g);
        }
        // Clamped at 0 so strong drag stops a particle rather than reversing it: drag 2 over 0.1 s
        // keeps 0.8, drag 20 keeps 0.
        float keep = drag > 0 ? std::max(0.0f, 1.0f - drag * dt) : 1.0f;
        for (Particle& p : particles_) {
            p.remainingLifetime -= dt;
            p.velocity = (p.velocity + g * dt) * keep;
            p.position += p.velocity * dt;
            p.rotation += p.angularVelocity * dt;
        }
        std::erase_if(particles_, [](const Particle& p) { return p.remainingLifetime <= 0; });
    }
    CheckStopAction();
}

void ParticleSystem::CheckStopAction() {
    if (playing_ || !particles_.empty() || !armed_) return;
    // Disarmed before acting, so an idle system doesn't repeat the action each frame; Play or Emit
    // arms it again.
    armed_ = false;
    if (!gameObject() || !Engine::Exists()) return;
    if (stopAction == StopAction::Destroy) Engine::Get().Destroy(gameObject());
    else if (stopAction == StopAction::Disable) gameObject()->SetActive(false);
}

void ParticleSystem::Submit(DrawList& out, const DrawContext& ctx) {
    if (particles_.empty()) return;
    int id = Sprites::FindOrWarn(picture, "particles");
    const PictureInfo* pic = Sprites::Get(id);
    if (!pic) return;
    // The longer side is scaled to the particle's size: a 2 by 1 picture at size 0.5 is drawn 0.5
    // by 0.25.
    float base = std::max(pic->worldSize.x, pic->worldSize.y);
    if (base <= 0) return;
    DrawKey key = Key(blend);
    Affine2 toPixels = ctx.worldToPixels;
    // World-space particles already hold world positions; applying the object's matrix to them
    // would move them twice.
    if (simulationSpace == SimulationSpace::Local) toPixels = toPixels * transform().WorldMatrix();
    for (const Particle& p : particles_) {
        // Runs from 0 at birth to 1 at death: 0.5 s left of 2 gives 0.75, so with sizeAtEnd 0 a
        // quarter of the size remains.
        float t = 1.0f - Clamp01(p.remainingLifetime / p.startLifetime);
        float size = p.size * Lerp(1.0f, sizeAtEnd, t);
        Color c = p.color * Color::Lerp(Color::White(), colorAtEnd, t);
        if (size <= 0 || c.a <= 0) continue;
        float s = size / base;
        out.AddSprite(id, toPixels * Affine2::TRS(p.position, p.rotation, {s, s}), c, false, false, key);
    }
}

} // namespace vm
