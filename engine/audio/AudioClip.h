#pragma once
// A clip is immutable PCM shared between the library and the voices that play it.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vm {

constexpr int kAudioSampleRate = 48000;

struct AudioClip {
    std::string name;
    int channels = 1;                 // 1 = mono, 2 = stereo (interleaved L R)
    int sampleRate = kAudioSampleRate;
    std::vector<float> samples;
    // A clip made only to be timed (a silent mixer, nobody listening): its length without samples.
    size_t silentFrames = 0;

    size_t Frames() const {
        if (samples.empty()) return silentFrames;
        return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0;
    }
    float Length() const { return sampleRate > 0 ? static_cast<float>(Frames()) / static_cast<float>(sampleRate) : 0.0f; }
};

using AudioClipPtr = std::shared_ptr<const AudioClip>;

// Levels are decibels; -80 and below is silence, so it maps to exactly 0.
float DbToGain(float db);
float GainToDb(float gain); // 0 gain reads as -80

} // namespace vm
