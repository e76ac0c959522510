#pragma once
// Small signal-processing pieces shared by the sound and music synthesizers.
#include <cmath>
#include <cstdint>
#include <string>

namespace vm::dsp {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;
constexpr float kRate = 48000.0f;

// splitmix64: every variant of every sound is drawn from its own fixed seed.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    float Uniform() { return static_cast<float>(Next() >> 40) / 16777216.0f; } // [0, 1)
    float Range(float lo, float hi) { return lo + (hi - lo) * Uniform(); }
    float Bipolar() { return 2.0f * Uniform() - 1.0f; }
    int Int(int lo, int hiInclusive) {
        if (hiInclusive <= lo) return lo;
        return lo + static_cast<int>(Next() % static_cast<uint64_t>(hiInclusive - lo + 1));
    }

private:
    uint64_t state_;
};

inline uint64_t HashString(const std::string& s) {
    uint64_t h = 1469598103934665603ull; // FNV-1a
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

inline uint64_t MixSeed(uint64_t a, uint64_t b) {
    uint64_t z = a ^ (b + 0x9E3779B97F4A7C15ull + (a << 6) + (a >> 2));
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// RBJ cookbook biquad, transposed direct form II.
struct Biquad {
    enum class Type { Lowpass, Highpass, Bandpass, Peak };
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float z1 = 0, z2 = 0;

    void Set(Type type, float hz, float q, float gainDb = 0.0f) {
        hz = std::fmin(std::fmax(hz, 10.0f), kRate * 0.45f);
        q = std::fmax(q, 0.05f);
        const float w = kTwoPi * hz / kRate;
        const float cw = std::cos(w), sw = std::sin(w);
        const float alpha = sw / (2.0f * q);
        float nb0, nb1, nb2, na0, na1, na2;
        switch (type) {
        case Type::Lowpass:
            nb0 = (1 - cw) * 0.5f; nb1 = 1 - cw; nb2 = nb0;
            na0 = 1 + alpha; na1 = -2 * cw; na2 = 1 - alpha;
            break;
        case Type::Highpass:
            nb0 = (1 + cw) * 0.5f; nb1 = -(1 + cw); nb2 = nb0;
            na0 = 1 + alpha; na1 = -2 * cw; na2 = 1 - alpha;
            break;
        case Type::Bandpass: // 0 dB at the centre
            nb0 = alpha; nb1 = 0; nb2 = -alpha;
            na0 = 1 + alpha; na1 = -2 * cw; na2 = 1 - alpha;
            break;
        case Type::Peak:
        default: {
            const float a = std::pow(10.0f, gainDb / 40.0f);
            nb0 = 1 + alpha * a; nb1 = -2 * cw; nb2 = 1 - alpha * a;
            na0 = 1 + alpha / a; na1 = -2 * cw; na2 = 1 - alpha / a;
            break;
        }
        }
        b0 = nb0 / na0; b1 = nb1 / na0; b2 = nb2 / na0;
        a1 = na1 / na0; a2 = na2 / na0;
    }
    float Process(float x) {
        const float y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

struct OnePole {
    float a = 1.0f, y = 0.0f;
    void Set(float hz) { a = 1.0f - std::exp(-kTwoPi * std::fmax(hz, 1.0f) / kRate); }
    float Lowpass(float x) { return y += a * (x - y); }
    float Highpass(float x) { return x - Lowpass(x); }
};

enum class Wave { Sine, Triangle, Square, Saw };

// Removes most of the aliasing of the hard edges of square and saw waves.
inline float PolyBlep(float t, float dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0f;
    }
    if (t > 1.0f - dt) {
        t = (t - 1.0f) / dt;
        return t * t + t + t + 1.0f;
    }
    return 0.0f;
}

// sin(2 pi x) for any x, within about 1e-5: far below what anyone hears, and several
// times cheaper than std::sin in the per-sample loops.
inline float Sin01(float x) {
    x -= std::floor(x + 0.5f); // -0.5 .. 0.5 cycles
    if (x > 0.25f) x = 0.5f - x; // fold onto the rising quarter, where the series is short
    else if (x < -0.25f) x = -0.5f - x;
    const float y = kTwoPi * x;
    const float y2 = y * y;
    return y * (1.0f + y2 * (-1.0f / 6 + y2 * (1.0f / 120 + y2 * (-1.0f / 5040 + y2 * (1.0f / 362880)))));
}

struct Oscillator {
    float phase = 0.0f; // 0..1
    // `pm` is a phase offset in cycles (for FM on the sine).
    float Next(Wave wave, float hz, float pulse = 0.5f, float pm = 0.0f) {
        const float dt = std::fmin(std::fabs(hz) / kRate, 0.5f);
        float out;
        switch (wave) {
        case Wave::Sine: out = Sin01(phase + pm); break;
        case Wave::Triangle: out = 1.0f - 4.0f * std::fabs(phase - 0.5f); break;
        case Wave::Square: {
            out = phase < pulse ? 1.0f : -1.0f;
            out += PolyBlep(phase, dt);
            float t2 = phase - pulse;
            if (t2 < 0) t2 += 1.0f;
            out -= PolyBlep(t2, dt);
            break;
        }
        case Wave::Saw:
        default: out = 2.0f * phase - 1.0f - PolyBlep(phase, dt); break;
        }
        phase += dt;
        if (phase >= 1.0f) phase -= 1.0f;
        return out;
    }
};

enum class NoiseColor { White, Pink, Brown };

struct Noise {
    NoiseColor color = NoiseColor::White;
    float b[7] = {0, 0, 0, 0, 0, 0, 0};
    float brown = 0.0f;
    float Next(Rng& rng) {
        const float w = rng.Bipolar();
        switch (color) {
        case NoiseColor::Pink: { // Paul Kellet's filter, about -3 dB per octave
            b[0] = 0.99886f * b[0] + w * 0.0555179f;
            b[1] = 0.99332f * b[1] + w * 0.0750759f;
            b[2] = 0.96900f * b[2] + w * 0.1538520f;
            b[3] = 0.86650f * b[3] + w * 0.3104856f;
            b[4] = 0.55000f * b[4] + w * 0.5329522f;
            b[5] = -0.7616f * b[5] - w * 0.0168980f;
            const float p = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + w * 0.5362f;
            b[6] = w * 0.115926f;
            return p * 0.2f;
        }
        case NoiseColor::Brown: // leaky integral so it cannot wander off
            brown = 0.996f * brown + w * 0.06f;
            return brown * 3.0f;
        case NoiseColor::White:
        default: return w;
        }
    }
};

inline float SemitonesToRatio(float st) { return std::pow(2.0f, st / 12.0f); }

} // namespace vm::dsp
