#pragma once
// The one engine-wide random source, seeded from --seed.
// A real range includes both ends; an integer range excludes its upper end.
#include <cstdint>

namespace vm::Random {
void Seed(uint64_t seed);
uint64_t NextU64();
float Value();                    // uniform in [0, 1], both ends included
float Range(float minInclusive, float maxInclusive);
int Range(int minInclusive, int maxExclusive); // returns min when max <= min
// The whole state, so a recorded round can start again from the same draws.
struct State { uint64_t s[4]; };
State GetState();
void SetState(const State& state);
} // namespace vm::Random
