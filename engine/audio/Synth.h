#pragma once
// Sound effects built from short recipes (content/audio/sounds/*.json).
//
// A recipe describes one set of clips; each variant k draws its numbers from a seed made of
// the set's seed and k, so variant k always sounds the same. Any number may be written as
// [lo, hi] to draw it per variant. A set:
//   "variants" (>= 3), "seed", "length" (s), "pitch_vary" (fraction, shared by all layers),
//   "loudness_db" (target of the loudest 50 ms, default -14), "peak_db" (peak ceiling,
//   default -3), "max_rms_db" (ceiling of the whole clip's RMS, default -14),
//   "limit_db" (how far a soft clipper may shave the peaks first, default 0),
//   "post": [filters] over the whole clip, "layers": [layers] summed together.
// A layer:
//   "type": "osc" | "noise" | "partials" | "dust" | "voice"
//   "start", "length", "gain" (linear) or "gain_db"
//   osc: "wave" sine|triangle|square|saw, "freq", "freq_end", "sweep_time", "sweep_shape"
//        (>1 falls fast first), "pulse", "vibrato": {"rate","depth" semitones},
//        "fm": {"ratio","index","index_end"} (sine only)
//   noise: "color" white|pink|brown
//   partials: "freq" and "partials": [[ratio, gain, decay s], ...] (bells, glass, metal)
//   dust: "density" (grains per second), "grain" (decay of one grain, s) — crackle, debris
//   voice: "syllables" [lo, hi], "pitch", "syllable" (s), "gap" (s), "formant_shift"
//   "env": {"type":"exp","attack","hold","decay" (time to -60 dB)} or
//          {"type":"adsr","attack","decay","sustain","release"}
//   "filters": [{"type": lowpass|highpass|bandpass|lowpass1|highpass1, "freq", "freq_end",
//                "q", "sweep_shape"}]
//   "drive" (tanh distortion), "tremolo": {"rate","depth"},
//   "repeat": {"count", "interval", "gain_decay", "pitch_step", "jitter"} (echoes, rattles)
// Every clip ends at exactly zero, has its DC removed and is normalized, so none clicks.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/audio/AudioClip.h"

namespace vm {

class SoundRecipe {
public:
    SoundRecipe();
    ~SoundRecipe();
    SoundRecipe(SoundRecipe&&) noexcept;
    SoundRecipe& operator=(SoundRecipe&&) noexcept;

    // False with a reason when the description cannot be used; nothing throws.
    bool Parse(const std::string& setName, const nlohmann::json& description, std::string& error);

    const std::string& Name() const;
    int Variants() const;
    AudioClipPtr Render(int variant) const; // named "<set> <k+1>"
    // The variant as a clip without samples that lasts as long as its recipe says (before the
    // quiet tail is cut), for a mixer that plays silently.
    AudioClipPtr Timing(int variant) const;
    std::vector<AudioClipPtr> RenderAll() const;

private:
    struct Data;
    std::unique_ptr<Data> d_;
};

// Post-processing every generated clip goes through; also used by the music renderer.
void RemoveDc(std::vector<float>& interleaved, int channels);
void FadeEdges(std::vector<float>& interleaved, int channels, float fadeInSeconds, float fadeOutSeconds);
// Loudness is the RMS of the loudest 50 ms: what the ear judges a short effect by.
float LoudnessDb(const std::vector<float>& interleaved, int channels);
// Rounds off peaks more than `limitDb` under the highest one (a gunshot's first crack).
void SoftLimit(std::vector<float>& interleaved, float limitDb);
// Scales towards `loudnessDb`, never past `peakDb` at the peak or `maxRmsDb` overall.
void Normalize(std::vector<float>& interleaved, int channels, float loudnessDb, float peakDb, float maxRmsDb);

} // namespace vm
