#include "engine/core/Random.h"

namespace vm::Random {
namespace {
// xoshiro256** seeded by splitmix64: small, fast, and the same sequence on every platform.
uint64_t s[4] = {0x9E3779B97F4A7C15ull, 0xBF58476D1CE4E5B9ull, 0x94D049BB133111EBull, 0x2545F4914F6CDD1Dull};

uint64_t SplitMix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
} // namespace

void Seed(uint64_t seed) {
    uint64_t x = seed;
    for (auto& v : s) v = SplitMix(x);
}

State GetState() { return State{{s[0], s[1], s[2], s[3]}}; }

void SetState(const State& state) {
    for (int i = 0; i < 4; ++i) s[i] = state.s[i];
    // An all-zero state would give zeros for ever.
    if (!(s[0] | s[1] | s[2] | s[3])) Seed(0);
}

uint64_t NextU64() {
    const uint64_t result = Rotl(s[1] * 5, 7) * 9;
    const uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = Rotl(s[3], 45);
    return result;
}

float Value() {
    // 24 random bits over 2^24 - 1 steps, so both 0 and 1 can come out.
    uint32_t bits = static_cast<uint32_t>(NextU64() >> 40);
    return static_cast<float>(bits) / 16777215.0f;
}

float Range(float minInclusive, float maxInclusive) {
    return minInclusive + (maxInclusive - minInclusive) * Value();
}

int Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
    // Rejection keeps the draw unbiased.
    uint64_t limit = UINT64_MAX - (UINT64_MAX % span);
    uint64_t r;
    do { r = NextU64(); } while (r >= limit);
    return static_cast<int>(minInclusive + static_cast<int64_t>(r % span));
}
} // namespace vm::Random
