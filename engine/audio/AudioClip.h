#pragma once
// A clip is immutable PCM shared between the library and the voices that play it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/SystemPages.h"

namespace vm {

constexpr int kAudioSampleRate = 48000;

struct AudioClip {
    std::string name;
    int channels = 1;                 // 1 = mono, 2 = stereo (interleaved L R)
    int sampleRate = kAudioSampleRate;
    std::vector<float> samples;
    // Long clips kept for playing only (music) hold 16-bit PCM here instead, half the memory of
    // floats; `samples` is then empty. The mixer reads either.
    std::vector<int16_t, SystemPagesAllocator<int16_t>> pcm;
    // A clip made only to be timed (a silent mixer, nobody listening): its length without samples.
    size_t silentFrames = 0;

    size_t Frames() const {
        const size_t n = !samples.empty() ? samples.size() : pcm.size();
        if (n == 0) return silentFrames;
        return channels > 0 ? n / static_cast<size_t>(channels) : 0;
    }
    float Length() const { return sampleRate > 0 ? static_cast<float>(Frames()) / static_cast<float>(sampleRate) : 0.0f; }
};

using AudioClipPtr = std::shared_ptr<const AudioClip>;

// The sample as a WAV file stores it: clamped, rounded to 16 bits.
inline int16_t ToPcm16(float s) {
    const float c = s < -1.0f ? -1.0f : s > 1.0f ? 1.0f : s;
    return static_cast<int16_t>(std::lround(c * 32767.0f));
}
// A copy of `clip` holding 16-bit PCM; null stays null.
AudioClipPtr ToPcm16Clip(const AudioClipPtr& clip);

// Levels are decibels; -80 and below is silence, so it maps to exactly 0.
float DbToGain(float db);
float GainToDb(float gain); // 0 gain reads as -80

} // namespace vm
