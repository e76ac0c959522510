#pragma once
// Music tracks generated from note patterns (content/audio/music/*.json) into looping
// stereo clips. The loop is rendered circularly: notes and echoes that ring past the end
// come back in at the start, so the last sample runs straight into the first.
//
// A track: "name", "tempo" (bpm), "key" ("A", "F#", ...), "scale" (major, minor, dorian,
// mixolydian, harmonic_minor, pentatonic_minor, pentatonic_major), "bars", "swing" (0..0.5),
// "chords" (one per bar, cycled: roman numerals, diatonic to the scale, "7" adds the
// seventh), "level_db" (RMS), "peak_db", "delay": {"beats","feedback","tone"},
// "reverb": {"size","damp","return_db"}, "seed", and "parts".
// A melodic part: "name", "octave", "gain_db", "pan", "width", "delay", "reverb", "humanize",
// "fold" (chords above the fourth degree drop an octave), "instrument" (below) and
// "pattern": a list of bars, cycled; each bar is space-separated steps of equal length:
//   "."  rest        "-"  hold the previous note
//   "N"  scale degree N from the key (may be negative or above 6)
//   "cN" chord tone N of the bar's chord (0 root, 1 third, 2 fifth, 3 seventh, 4+ next octave)
//   "ch" the whole chord
//   a trailing "'" or "," moves up or down an octave; "!" accents, "~" softens.
// An instrument: "wave", "voices" (1-2), "detune" (cents), "sub" (sine an octave down),
// "cutoff", "cutoff_env", "cutoff_decay", "q", "attack", "decay", "sustain", "release",
// "vibrato", "vibrato_rate", "fm_ratio", "fm_index", "fm_decay", "drive".
// A drum part: "drums": {"kick": [...], "snare": [...], "hat": [...], "open_hat": [...],
// "clap": [...], "shaker": [...]}: bars of one character per step ("x" hit, "o" soft, "X"
// accent, "." rest; spaces ignored), plus "gain_db", "reverb", "pan".
#include <atomic>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "engine/audio/AudioClip.h"

namespace vm {

class MusicTrack {
public:
    MusicTrack();
    ~MusicTrack();
    MusicTrack(MusicTrack&&) noexcept;
    MusicTrack& operator=(MusicTrack&&) noexcept;

    bool Parse(const nlohmann::json& description, std::string& error);
    const std::string& Name() const;
    float LengthSeconds() const;
    // Null when cancelled. `pcm16`: the clip holds 16-bit PCM (AudioClip::pcm), written straight
    // from the mix, the same samples a float clip would round to.
    AudioClipPtr Render(const std::atomic<bool>* cancel = nullptr, bool pcm16 = false) const;

private:
    struct Data;
    std::unique_ptr<Data> d_;
};

} // namespace vm
