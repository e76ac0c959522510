#pragma once
// Randomness for looks only (particle spread, lightning jitter). It is kept apart from the game's
// random source so that drawing more or less (graphics settings, headless runs without a
// renderer) never changes what happens in a fight.
#include <cstdint>

namespace vm::detail {

class VisualRandom {
public:
    explicit VisualRandom(uint64_t seed = 0) : s_(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {
        if (!s_) s_ = 1;
    }
    // The seeds handed out so far. Juice droplets that reach the floor leave stains, so a
    // recorded round keeps this and its playback starts from the same seed.
    static constexpr uint64_t kFirstSeed = 0x1234567;
    static uint64_t& SeedCounter() {
        static uint64_t counter = kFirstSeed;
        return counter;
    }
    // Back to the seeds a fresh process hands out, for a test that starts a run again in the
    // same process (the counter outlives every engine).
    static void ResetSeeds() { SeedCounter() = kFirstSeed; }
    static uint64_t NextSeed() { return ++SeedCounter(); }
    uint64_t Next() {
        s_ ^= s_ >> 12;
        s_ ^= s_ << 25;
        s_ ^= s_ >> 27;
        return s_ * 0x2545F4914F6CDD1Dull;
    }
    float Value() { return static_cast<float>(Next() >> 40) / static_cast<float>(1 << 24); } // [0, 1)
    float Range(float lo, float hi) { return lo + (hi - lo) * Value(); }

private:
    uint64_t s_;
};

// A member that gets a fresh seed in every copy, so copies of one template never move alike.
class OwnRandom : public VisualRandom {
public:
    OwnRandom() : VisualRandom(NextSeed()) {}
    OwnRandom(const OwnRandom&) : OwnRandom() {}
    OwnRandom& operator=(const OwnRandom&) { return *this; }
};

} // namespace vm::detail
