/*
 * Converts levels between decibels and linear gain, and repacks float clips as 16-bit PCM copies.
 */
#include "engine/audio/AudioClip.h"

#include <cmath>

namespace vm {

float DbToGain(float db) {
    if (!(db > -80.0f)) return 0.0f; // also catches NaN
    return std::pow(10.0f, db / 20.0f);
}

float GainToDb(float gain) {
    if (!(gain > 1e-4f)) return -80.0f;
    return 20.0f * std::log10(gain);
}

AudioClipPtr ToPcm16Clip(const AudioClipPtr& clip) {
    // A clip without float samples, whether already 16-bit or timed only, comes back as the same
    // shared object.
    if (!clip || clip->samples.empty()) return clip;
    auto out = std::make_shared<AudioClip>();
    out->name = clip->name;
    out->channels = clip->channels;
    out->sampleRate = clip->sampleRate;
    out->pcm.resize(clip->samples.size());
    for (size_t i = 0; i < clip->samples.size(); ++i) out->pcm[i] = ToPcm16(clip->samples[i]);
    return out;
}

} // namespace vm
