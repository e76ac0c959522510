#pragma once
// Particles: emitted over time and in bursts, or by Emit(n); moved by their velocity and gravity;
// drawn as the picture (a soft dot by default) in the system's sorting layer. Game code may read
// and write the live particles (GetParticles / SetParticles), e.g. to pull them towards a point.
//
// Particle colour and size are the particle's own values; the over-lifetime multipliers are
// applied on top when drawn. Simulation uses scaled game time (paused with the game).
#include <string>
#include <vector>

#include "engine/render/Renderable.h"
#include "engine/render/detail/VisualRandom.h"

namespace vm {

struct Particle {
    Vec2 position;   // world, or local to the system in SimulationSpace::Local
    Vec2 velocity;   // units per second, in the same space
    Color color = Color::White();
    float size = 0.1f;            // world units across
    float remainingLifetime = 1;  // seconds; the particle dies at 0
    float startLifetime = 1;
    float rotation = 0;           // degrees
    float angularVelocity = 0;    // degrees per second
};

// A random value between min and max (both included); min == max is a constant.
struct MinMax {
    float min = 0, max = 0;
    constexpr MinMax() = default;
    constexpr MinMax(float v) : min(v), max(v) {}
    constexpr MinMax(float lo, float hi) : min(lo), max(hi) {}
    void Fields(FieldVisitor& v) {
        v.Visit("min", min);
        v.Visit("max", max);
    }
};

struct ParticleBurst {
    float time = 0; // seconds after the cycle starts
    int count = 10;
    void Fields(FieldVisitor& v) {
        v.Visit("time", time);
        v.Visit("count", count);
    }
};

enum class SimulationSpace { Local, World };
enum class StopAction { None, Disable, Destroy }; // once stopped and every particle is gone

class ParticleSystem : public Renderable {
    VM_COMPONENT(ParticleSystem)
public:
    // Main.
    float duration = 5;     // seconds per cycle
    bool looping = true;
    bool playOnAwake = true;
    MinMax startLifetime{1};
    MinMax startSpeed{1};
    MinMax startSize{0.2f};
    MinMax startRotation{0};
    MinMax angularVelocity{0};
    Color startColor = Color::White();
    Color startColorMax = Color::White(); // each particle picks between startColor and this
    float gravityModifier = 0;            // times the world gravity
    float drag = 0;                       // velocity lost per second (fraction)
    SimulationSpace simulationSpace = SimulationSpace::Local;
    int maxParticles = 1000;
    StopAction stopAction = StopAction::None;
    // Emission.
    float rateOverTime = 10; // particles per second while playing
    std::vector<ParticleBurst> bursts;
    // Shape: particles start within `shapeRadius` of the centre and fly within `shapeArc` degrees
    // around `shapeDirection` (degrees from the object's x axis; 90 = up).
    float shapeRadius = 0;
    float shapeArc = 360;
    float shapeDirection = 90;
    // Over lifetime: multipliers reached at the end of each particle's life.
    float sizeAtEnd = 1;
    Color colorAtEnd = Color::White();
    // Drawing.
    std::string picture = "Soft Dot";
    BlendMode blend = BlendMode::Alpha;

    void Fields(FieldVisitor& v) override;
    void Awake() override;
    void Update() override;
    void Submit(DrawList& out, const DrawContext& ctx) override;

    void Play();
    // Stops emitting; the live particles finish their lives (or vanish with clear = true). The
    // stop action runs once the last particle is gone.
    void Stop(bool clear = false);
    void Clear();
    void Emit(int count);
    bool isPlaying() const { return playing_; } // emitting (a cycle runs)
    bool IsAlive() const { return playing_ || !particles_.empty(); }
    int particleCount() const { return static_cast<int>(particles_.size()); }
    int GetParticles(std::vector<Particle>& out) const;
    void SetParticles(const std::vector<Particle>& in); // dead ones (lifetime <= 0) are dropped
    const std::vector<Particle>& particles() const { return particles_; }
    // Advances by dt seconds (Update does this with the frame's game time).
    void Simulate(float dt);

    // The world gravity the particles feel (keep it equal to the physics gravity).
    static void SetGravity(Vec2 g);
    static Vec2 Gravity();

private:
    void EmitOne();
    void CheckStopAction();

    std::vector<Particle> particles_;
    float time_ = 0;
    float emitDebt_ = 0;
    size_t nextBurst_ = 0;
    bool playing_ = false;
    bool armed_ = false; // the stop action runs once after the system played or emitted
    detail::OwnRandom rng_;
};

} // namespace vm
