/*
 * Builds a looping music track from a JSON description and synthesizes it to a stereo clip. Parse
 * turns note names, chords, bar texts and instrument settings into the track's Data, rejecting
 * empty patterns and bad ranges that Render would otherwise index or divide by. Render plays each
 * part's drum hits or notes into a dry stereo buffer and two mono sends, runs echo and reverb from
 * the sends back into the dry buffer, then high-passes and levels the sum. These buffers are
 * circular, so tails that run past the end land at the start and the clip repeats without a seam.
 * Randomness comes from the track's seed, with a separate stream for each part.
 */
#include "engine/audio/Music.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/audio/Dsp.h"
#include "engine/audio/RecipeReader.h"

namespace vm {

using nlohmann::json;
using namespace vm::dsp;

namespace {

// Times are in seconds and cutoffs in Hz. The defaults stand for keys that the recipe leaves out,
// since ReadInstrument passes them as fallbacks.
struct Instrument {
    Wave wave = Wave::Saw;
    int voices = 1;
    float detune = 0.0f; // cents between the two voices
    float sub = 0.0f;
    float cutoff = 2000.0f, cutoffEnv = 0.0f, cutoffDecay = 0.2f, q = 0.8f;
    float attack = 0.005f, decay = 0.2f, sustain = 0.7f, release = 0.1f;
    float vibrato = 0.0f, vibratoRate = 5.0f; // semitones, Hz
    float fmRatio = 1.0f, fmIndex = 0.0f, fmDecay = 0.3f;
    float drive = 0.0f;
};

// The meaning of value depends on kind: a zero-based scale degree for Degree, a zero-based index
// into the bar's chord for ChordTone, unused for the others. The octave is an offset from the
// part's own octave.
struct Token {
    enum class Kind { Rest, Hold, Degree, ChordTone, Chord } kind = Kind::Rest;
    int value = 0;
    int octave = 0;
    float velocity = 0.8f;
};

// Either drumBars or inst and bars are used, chosen by the drums flag. Patterns shorter than the
// track repeat, as Render takes the bar number modulo their size.
struct Part {
    std::string name;
    bool drums = false;
    int octave = 4;
    // Linear factor; Parse converts it from decibels.
    float gain = 1.0f;
    float pan = 0.0f, width = 0.0f;
    float delaySend = 0.0f, reverbSend = 0.0f;
    float humanize = 0.004f;
    bool fold = false;
    Instrument inst;
    // Holds no empty bar after a successful Parse, because Render divides the bar's length by the
    // number of its tokens.
    std::vector<std::vector<Token>> bars;
    // drum name -> bars of per-step velocities (0 = rest)
    std::vector<std::pair<int, std::vector<std::vector<float>>>> drumBars;
};

// The degree is zero-based, 0 to 6. No major or minor flag is kept, since the track's scale
// decides the chord's colour.
struct Chord {
    int degree = 0;
    bool seventh = false;
};

// The order must match kDrumNames: Parse stores the index of the name it found, and RenderDrum
// switches on that same number.
enum Drum { Kick, Snare, Hat, OpenHat, Clap, Shaker, DrumCount };
constexpr const char* kDrumNames[DrumCount] = {"kick", "snare", "hat", "open_hat", "clap", "shaker"};

struct Reader : audio_detail::RecipeReader {
    // Accepts one text as a list of one bar. A missing key gives an empty list without an error,
    // so the caller decides whether the key was required.
    std::vector<std::string> Bars(const json& o, const char* key) {
        std::vector<std::string> out;
        auto it = o.find(key);
        if (it == o.end()) return out;
        if (it->is_string()) {
            out.push_back(it->get<std::string>());
        } else if (it->is_array()) {
            for (const auto& b : *it) {
                if (!b.is_string()) {
                    Fail(std::string("\"") + key + "\" must be a list of bar texts");
                    // Drops the bars read so far, so a list with one bad entry yields nothing
                    // rather than a shortened pattern.
                    return {};
                }
                out.push_back(b.get<std::string>());
            }
        } else {
            Fail(std::string("\"") + key + "\" must be a bar text or a list of them");
        }
        return out;
    }
};

// Gives semitones above C, so "C#" and "Db" both return 1. The match is exact and case-sensitive;
// an unknown name returns 0, which is also C, so callers must look at ok.
int PitchClass(const std::string& key, bool& ok) {
    static const std::array<std::pair<const char*, int>, 17> names = {{{"C", 0}, {"C#", 1}, {"Db", 1}, {"D", 2},
                                                                        {"D#", 3}, {"Eb", 3}, {"E", 4}, {"F", 5},
                                                                        {"F#", 6}, {"Gb", 6}, {"G", 7}, {"G#", 8},
                                                                        {"Ab", 8}, {"A", 9}, {"A#", 10}, {"Bb", 10},
                                                                        {"B", 11}}};
    for (const auto& n : names) {
        if (key == n.first) {
            ok = true;
            return n.second;
        }
    }
    ok = false;
    return 0;
}

// Fills in ascending semitone offsets from the key note. The number of entries, five or seven, is
// what DegreeToMidi counts as one octave. An unknown name leaves out unchanged.
bool ScaleSteps(const std::string& name, std::vector<int>& out) {
    if (name == "major") out = {0, 2, 4, 5, 7, 9, 11};
    else if (name == "minor") out = {0, 2, 3, 5, 7, 8, 10};
    else if (name == "dorian") out = {0, 2, 3, 5, 7, 9, 10};
    else if (name == "mixolydian") out = {0, 2, 4, 5, 7, 9, 10};
    else if (name == "harmonic_minor") out = {0, 2, 3, 5, 7, 8, 11};
    else if (name == "pentatonic_minor") out = {0, 3, 5, 7, 10};
    else if (name == "pentatonic_major") out = {0, 2, 4, 7, 9};
    else return false;
    return true;
}

// Strips a trailing 7 and then compares without regard to case, so "V7" and "v7" both give degree
// 4 with a seventh. An unknown numeral leaves the degree as it was.
bool ParseChord(std::string text, Chord& out) {
    out.seventh = false;
    if (!text.empty() && text.back() == '7') {
        out.seventh = true;
        text.pop_back();
    }
    std::string lower;
    for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const char* romans[] = {"i", "ii", "iii", "iv", "v", "vi", "vii"};
    for (int i = 0; i < 7; ++i) {
        if (lower == romans[i]) {
            out.degree = i;
            return true;
        }
    }
    return false;
}

// Reads a body followed by optional marks, so "c2'!" becomes chord tone 2, one octave up, at
// velocity 1.0. A lone "-" is tested before any number is read, which leaves "-2" free to mean a
// negative degree.
bool ParseToken(std::string t, Token& out) {
    out = Token{};
    if (t == ".") return true;
    if (t == "-") {
        out.kind = Token::Kind::Hold;
        return true;
    }
    // Peels marks from the end in any order. Octave marks add up, so "3''" is two octaves higher;
    // of several velocity marks the leftmost wins, being peeled last.
    while (!t.empty() && (t.back() == '\'' || t.back() == ',' || t.back() == '!' || t.back() == '~')) {
        const char c = t.back();
        if (c == '\'') ++out.octave;
        if (c == ',') --out.octave;
        if (c == '!') out.velocity = 1.0f;
        if (c == '~') out.velocity = 0.5f;
        t.pop_back();
    }
    // Must come before the test for a leading 'c', which would otherwise leave "h" to be read as a
    // number and reject the token.
    if (t == "ch") {
        out.kind = Token::Kind::Chord;
        return true;
    }
    bool chordTone = false;
    if (!t.empty() && t[0] == 'c') {
        chordTone = true;
        t.erase(0, 1);
    }
    if (t.empty()) return false;
    size_t used = 0;
    int v = 0;
    // std::stoi throws when there are no digits or the number does not fit an int; both count as a
    // bad step.
    try {
        v = std::stoi(t, &used);
    } catch (...) {
        return false;
    }
    // std::stoi stops at the first character that is not a digit, so without this "3x" would pass
    // as 3.
    if (used != t.size()) return false;
    out.kind = chordTone ? Token::Kind::ChordTone : Token::Kind::Degree;
    out.value = v;
    return true;
}

// Each missing key keeps the instrument's current value. An unknown wave is recorded as an error
// in the reader, and reading goes on.
void ReadInstrument(Reader& r, const json& o, Instrument& in) {
    const std::string wave = r.Text(o, "wave", "saw");
    if (wave == "sine") in.wave = Wave::Sine;
    else if (wave == "triangle") in.wave = Wave::Triangle;
    else if (wave == "square") in.wave = Wave::Square;
    else if (wave == "saw") in.wave = Wave::Saw;
    else r.Fail("unknown wave \"" + wave + "\"");
    in.voices = std::clamp(static_cast<int>(r.Number(o, "voices", 1)), 1, 2);
    in.detune = r.Number(o, "detune", in.detune);
    in.sub = r.Number(o, "sub", in.sub);
    in.cutoff = r.Number(o, "cutoff", in.cutoff);
    in.cutoffEnv = r.Number(o, "cutoff_env", in.cutoffEnv);
    // The floors on the decay times matter to RenderNote, which divides by them to get its
    // per-sample multipliers.
    in.cutoffDecay = std::max(0.005f, r.Number(o, "cutoff_decay", in.cutoffDecay));
    in.q = r.Number(o, "q", in.q);
    in.attack = std::max(0.002f, r.Number(o, "attack", in.attack));
    in.decay = std::max(0.005f, r.Number(o, "decay", in.decay));
    in.sustain = std::clamp(r.Number(o, "sustain", in.sustain), 0.0f, 1.0f);
    // Leaves time for the release curve to fade the note, so that letting go doesn't click.
    in.release = std::max(0.01f, r.Number(o, "release", in.release));
    in.vibrato = r.Number(o, "vibrato", in.vibrato);
    in.vibratoRate = r.Number(o, "vibrato_rate", in.vibratoRate);
    in.fmRatio = r.Number(o, "fm_ratio", in.fmRatio);
    in.fmIndex = r.Number(o, "fm_index", in.fmIndex);
    in.fmDecay = std::max(0.005f, r.Number(o, "fm_decay", in.fmDecay));
    in.drive = r.Number(o, "drive", in.drive);
}

// A stereo buffer, wrapped on itself: index i and i + frames are the same moment.
// Both are a whole track long: their pages go back to the system when the track is made.
using TrackBuffer = std::vector<float, SystemPagesAllocator<float>>;

struct Loop {
    size_t frames = 0;
    TrackBuffer l, r;
    explicit Loop(size_t n) : frames(n), l(n, 0.0f), r(n, 0.0f) {}
    // Adds a stereo run starting at `at`, wrapping past the end.
    void AddRun(size_t at, const float* a, const float* b, size_t count, float gain) {
        // Only the start needs a modulo, since the loop below wraps by itself. With 10 frames, a
        // run of 5 starting at 8 lands on 8, 9, 0, 1, 2. A run longer than the loop goes round
        // again and adds onto itself; frames must not be zero.
        size_t i = at % frames;
        for (size_t k = 0; k < count; ++k) {
            l[i] += a[k] * gain;
            r[i] += b[k] * gain;
            if (++i == frames) i = 0;
        }
    }
};

// An effect send: the echo and the hall only hear the middle of the stereo image, so one
// channel of the sum is kept (half the memory of a stereo loop).
struct MonoLoop {
    size_t frames = 0;
    TrackBuffer m;
    explicit MonoLoop(size_t n) : frames(n), m(n, 0.0f) {}
    void AddRun(size_t at, const float* a, const float* b, size_t count, float gain) {
        size_t i = at % frames;
        // Averages the channels instead of summing them, so a sound equal on both sides enters the
        // send at its own level times gain.
        const float half = 0.5f * gain;
        for (size_t k = 0; k < count; ++k) {
            m[i] += (a[k] + b[k]) * half;
            if (++i == frames) i = 0;
        }
    }
    // Swapping with an empty buffer gives the memory back at once, where clear() would keep the
    // capacity. The frames field keeps its value, so nothing may be added after this.
    void Free() { TrackBuffer().swap(m); }
};

// One note of a melodic instrument, mono, release tail included.
void RenderNote(const Instrument& in, float hz, float seconds, float velocity, float detuneSign, Rng& rng,
                std::vector<float>& out) {
    // At least one sample each for the held part and the release, so the division by tail below is
    // always valid.
    const int on = std::max(1, static_cast<int>(seconds * kRate));
    const int tail = std::max(1, static_cast<int>(in.release * kRate));
    const int n = on + tail;
    out.assign(static_cast<size_t>(n), 0.0f);
    Oscillator osc, sub, mod;
    // A random start phase keeps notes that begin together from lining up in the same way each
    // time. The sub oscillator starts at the same phase as the main one.
    osc.phase = rng.Uniform();
    sub.phase = osc.phase;
    Biquad filter;
    // Each voice takes half the detune, in semitones: with 10 cents and a sign of -1 this is
    // -0.05, and the other voice gets +0.05, so they end up 10 cents apart.
    const float ratio = SemitonesToRatio(detuneSign * in.detune * 0.005f);
    const float vibPhase = rng.Uniform();
    const int attackEnd = std::max(1, static_cast<int>(in.attack * kRate));
    // Per-sample multipliers instead of an exp() per sample.
    const float decayStep = std::exp(-1.0f / (in.decay * kRate));
    const float fmStep = std::exp(-1.0f / (in.fmDecay * kRate));
    // The factor is 32 times that of a per-sample step because the cutoff envelope is advanced
    // once per 32 samples.
    const float cutoffStep = std::exp(-32.0f / (in.cutoffDecay * kRate));
    float decayLevel = 1.0f, fmLevel = in.fmIndex, cutoffLevel = in.cutoffEnv;
    float level = 0.0f; // envelope level when the key is let go
    float f = hz * ratio;
    for (int i = 0; i < n; ++i) {
        // Filter settings and pitch change slowly enough to be refreshed once per 32 samples.
        // Sample 0 is included, so the filter is set before its first use.
        if ((i & 31) == 0) {
            filter.Set(Biquad::Type::Lowpass, std::min(16000.0f, in.cutoff + cutoffLevel), in.q);
            cutoffLevel *= cutoffStep;
            f = hz * ratio;
            if (in.vibrato > 0.0f) {
                // Vibrato fades in so short notes stay straight.
                const float t = static_cast<float>(i) / kRate;
                const float depth = in.vibrato * std::min(1.0f, t / 0.3f);
                f *= SemitonesToRatio(depth * Sin01(in.vibratoRate * t + vibPhase));
            }
        }
        float pm = 0.0f;
        // Once the modulation has decayed below hearing, the modulator is skipped to save time.
        if (fmLevel > 1e-4f) {
            // The index is in radians; dividing by a full turn converts it to the oscillator's
            // phase unit.
            pm = fmLevel * mod.Next(Wave::Sine, f * in.fmRatio) / kTwoPi;
            fmLevel *= fmStep;
        }
        float x = osc.Next(in.wave, f, 0.5f, pm);
        if (in.sub > 0.0f) x += in.sub * sub.Next(Wave::Sine, f * 0.5f);
        x = filter.Process(x);
        // Dividing by the curve's own value at 1 keeps an input of 1 at 1, so more drive adds
        // harmonics without raising full-scale peaks.
        if (in.drive > 0.0f) x = std::tanh(x * (1.0f + in.drive)) / std::tanh(1.0f + in.drive);
        float env;
        if (i < on) {
            if (i < attackEnd) {
                // Raised-cosine attack: the sine goes from +1 at a quarter turn to -1 at three
                // quarters, which takes the envelope smoothly from 0 to 1.
                env = 0.5f - 0.5f * Sin01(0.25f + 0.5f * static_cast<float>(i) / static_cast<float>(attackEnd));
            } else {
                // decayLevel is still 1 when the attack ends, so the decay starts at full level
                // without a jump and falls towards sustain.
                env = in.sustain + (1.0f - in.sustain) * decayLevel;
                decayLevel *= decayStep;
            }
            // Remembered for every held sample, so a note let go in the middle of its attack or
            // decay is released from the level it had reached.
            level = env;
        } else {
            // Raised-cosine release with an exponential lean, ending at exactly zero.
            const float r = static_cast<float>(i - on) / static_cast<float>(tail);
            // The factor is 1 at the start of the release; halfway through it is 0.5 * 0.25 =
            // 0.125, so most of the sound is gone early.
            env = level * (0.5f + 0.5f * Sin01(0.25f + 0.5f * r)) * (1.0f - r) * (1.0f - r);
        }
        out[static_cast<size_t>(i)] = x * env * velocity;
    }
}

// Renders one mono hit at full velocity. The filter frequencies of the noise-based drums are drawn
// from rng, so repeated calls give slightly different takes of the same drum.
void RenderDrum(int drum, Rng& rng, std::vector<float>& out) {
    const float len = drum == Kick ? 0.5f : drum == Snare ? 0.3f : drum == OpenHat ? 0.3f : drum == Clap ? 0.3f : 0.08f;
    const int n = static_cast<int>(len * kRate);
    out.assign(static_cast<size_t>(n), 0.0f);
    Biquad band, high;
    Oscillator tone;
    Noise white;
    switch (drum) {
    case Snare: band.Set(Biquad::Type::Bandpass, rng.Range(1800, 2300), 0.9f); break;
    case Hat:
    case OpenHat: high.Set(Biquad::Type::Highpass, rng.Range(6500, 8000), 0.8f); break;
    case Clap: band.Set(Biquad::Type::Bandpass, rng.Range(1100, 1400), 1.4f); break;
    case Shaker: band.Set(Biquad::Type::Bandpass, rng.Range(5500, 7000), 1.2f); break;
    default: break;
    }
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / kRate;
        const float w = white.Next(rng);
        float x = 0.0f;
        switch (drum) {
        case Kick: {
            // The pitch drops from 166 Hz towards 46 Hz; after 30 ms it is at about 90 Hz. That
            // fall gives the kick its thump.
            const float f = 46.0f + 120.0f * std::exp(-t / 0.03f);
            x = tone.Next(Wave::Sine, f) * std::exp(-t / 0.22f);
            // A burst of noise lasting a few milliseconds, heard as the beater's click.
            x += 0.15f * w * std::exp(-t / 0.002f);
            x = std::tanh(1.5f * x);
            break;
        }
        case Snare:
            // The body of the snare slides from 190 to 160 Hz in 50 ms, while the band-passed
            // noise below outlasts it.
            x = 0.45f * tone.Next(Wave::Sine, 190.0f - 30.0f * std::min(1.0f, t / 0.05f)) * std::exp(-t / 0.05f);
            x += 1.1f * band.Process(w) * std::exp(-t / 0.08f);
            break;
        case Hat: x = high.Process(w) * std::exp(-t / 0.018f); break;
        case OpenHat: x = high.Process(w) * std::exp(-t / 0.09f); break;
        case Clap: {
            // The longer tail under three short bursts at 0, 11 and 22 ms, which together sound
            // like several hands.
            float e = std::exp(-t / 0.07f) * 0.6f;
            for (int k = 0; k < 3; ++k) {
                const float tk = t - 0.011f * static_cast<float>(k);
                if (tk >= 0) e += std::exp(-tk / 0.006f);
            }
            x = 1.6f * band.Process(w) * e;
            break;
        }
        case Shaker: x = band.Process(w) * std::min(1.0f, t / 0.012f) * std::exp(-t / 0.03f); break;
        default: break;
        }
        // Short fades at both ends, 0.8 ms in and 10 ms out, because the decays above have not
        // reached zero when the buffer ends.
        const float attack = std::min(1.0f, t / 0.0008f);
        const float tail = std::min(1.0f, (len - t) / 0.01f);
        out[static_cast<size_t>(i)] = x * attack * tail;
    }
}

// Processes a loop through a time-invariant effect twice: the first pass brings the
// effect's state to where the end of the loop leaves it, so the second wraps cleanly.
template <typename Effect>
void RunCircular(MonoLoop& in, Loop& out, Effect& fx) {
    // The effect must keep its state between the passes. The input is only read, so both passes
    // hear the same signal.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < in.frames; ++i) {
            float a, b;
            fx(in.m[i], in.m[i], a, b);
            // Output of the first pass lacks the tail from the loop's end and is dropped; adding
            // it as well would also double the effect.
            if (pass == 1) {
                out.l[i] += a;
                out.r[i] += b;
            }
        }
    }
}

template <typename Effect>
void RunCircular(Loop& in, Loop& out, Effect& fx) {
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < in.frames; ++i) {
            float a, b;
            fx(in.l[i], in.r[i], a, b);
            if (pass == 1) {
                out.l[i] += a;
                out.r[i] += b;
            }
        }
    }
}

// A feedback delay of n samples whose repeats lose treble each time round. The size must be above
// zero.
class Comb {
public:
    explicit Comb(size_t n) : buf_(n, 0.0f) {}
    float Process(float x, float feedback, float damp) {
        // Read before the write below, so an input comes back exactly n calls later.
        const float y = buf_[i_];
        // With damp at 0 the repeats keep their full tone. At 1 the stored value stays zero, so
        // nothing is fed back and only a single delayed copy is heard.
        store_ = y * (1.0f - damp) + store_ * damp;
        buf_[i_] = x + store_ * feedback;
        if (++i_ >= buf_.size()) i_ = 0;
        return y;
    }

private:
    std::vector<float> buf_;
    size_t i_ = 0;
    float store_ = 0.0f;
};

// Thickens the comb output into denser echoes. A single input of 1 comes out as -1 at once, then
// 1, 0.5, 0.25 and so on, one buffer length apart.
class Allpass {
public:
    explicit Allpass(size_t n) : buf_(n, 0.0f) {}
    float Process(float x) {
        const float b = buf_[i_];
        const float y = b - x;
        buf_[i_] = x + b * 0.5f;
        if (++i_ >= buf_.size()) i_ = 0;
        return y;
    }

private:
    std::vector<float> buf_;
    size_t i_ = 0;
};

} // namespace

// The defaults apply to keys a track leaves out; scale, chords and parts have no usable default
// here and are filled by Parse.
struct MusicTrack::Data {
    std::string name;
    float tempo = 100.0f;
    int root = 57; // MIDI note of the key at octave 3
    std::vector<int> scale;
    int bars = 16;
    float swing = 0.0f;
    std::vector<Chord> chords;
    std::vector<Part> parts;
    uint64_t seed = 1;
    float levelDb = -22.0f, peakDb = -4.0f;
    float delayBeats = 0.75f, delayFeedback = 0.3f, delayTone = 3000.0f;
    float reverbSize = 0.8f, reverbDamp = 0.4f, reverbReturn = 0.5f;

    // A bar is always four beats, so at tempo 120 it lasts 2 seconds.
    float BarSeconds() const { return 4.0f * 60.0f / tempo; }

    // Only root % 12 counts, so root may be a pitch class or a full MIDI note. For A minor at
    // octave 3, degree 0 gives 9 + 48 = 57. The scale must not be empty.
    int DegreeToMidi(int degree, int octave) const {
        const int n = static_cast<int>(scale.size());
        // Rounds towards minus infinity, as plain division would leave a negative index. In a
        // seven-note scale degree -1 gives octave -1 and index 6, the step just below the key
        // note.
        const int oct = degree >= 0 ? degree / n : -((-degree + n - 1) / n);
        const int idx = degree - oct * n;
        return root % 12 + 12 * (octave + 1) + 12 * oct + scale[static_cast<size_t>(idx)];
    }
    // Degrees (in scale steps) of chord tone k, stacked in thirds.
    int ChordToneDegree(const Chord& c, int k, bool fold) const {
        int root = c.degree;
        // Folding moves the chords on degrees 4 to 6 down by seven steps, so a progression stays
        // close to the key note instead of leaping up. Degree 5 becomes -2.
        if (fold && root > 3) root -= 7;
        // Tones 0 to 3 are root, third, fifth and seventh; tone 4 is the root again, seven steps
        // higher.
        const int octave = k >= 4 ? 1 : 0;
        const int within = k % 4;
        return root + 2 * within + 7 * octave;
    }
};

// Data always exists after construction, so the accessors don't test for it. A moved-from track
// has none and may only be assigned to or destroyed.
MusicTrack::MusicTrack() : d_(std::make_unique<Data>()) {}
// Defined here and not in the class because Data is a complete type only in this file.
MusicTrack::~MusicTrack() = default;
MusicTrack::MusicTrack(MusicTrack&&) noexcept = default;
MusicTrack& MusicTrack::operator=(MusicTrack&&) noexcept = default;

// Works on a local Data and moves it into place at the end, so a failed parse leaves the track as
// it was. Errors gather in the reader and are checked once, which lets parsing carry on past a bad
// value.
bool MusicTrack::Parse(const json& j, std::string& error) {
    Data d;
    Reader r;
    if (!j.is_object()) {
        error = "a track must be an object";
        return false;
    }
    d.name = r.Text(j, "name", "");
    if (d.name.empty()) r.Fail("needs a \"name\"");
    // Keeps a bar between 1 second (tempo 240) and 6 seconds (tempo 40), and the tempo away from
    // zero.
    d.tempo = std::clamp(r.Number(j, "tempo", 100), 40.0f, 240.0f);
    bool keyOk = false;
    const int pc = PitchClass(r.Text(j, "key", "A"), keyOk);
    if (!keyOk) r.Fail("unknown \"key\"");
    d.root = pc;
    if (!ScaleSteps(r.Text(j, "scale", "minor"), d.scale)) r.Fail("unknown \"scale\"");
    d.bars = static_cast<int>(r.Number(j, "bars", 16));
    if (d.bars < 1 || d.bars > 256) r.Fail("\"bars\" must be 1..256");
    d.swing = std::clamp(r.Number(j, "swing", 0), 0.0f, 0.5f);
    // Mixing in the name makes tracks with the same seed number sound different. The cast goes
    // through a signed type because converting a negative float straight to unsigned is undefined.
    d.seed = static_cast<uint64_t>(static_cast<int64_t>(r.Number(j, "seed", 1))) ^ HashString(d.name);
    d.levelDb = r.Number(j, "level_db", d.levelDb);
    d.peakDb = r.Number(j, "peak_db", d.peakDb);
    if (auto it = j.find("delay"); it != j.end() && it->is_object()) {
        d.delayBeats = std::clamp(r.Number(*it, "beats", d.delayBeats), 0.05f, 4.0f);
        // Staying below 1 makes the repeats die out, which the two-pass loop processing depends
        // on.
        d.delayFeedback = std::clamp(r.Number(*it, "feedback", d.delayFeedback), 0.0f, 0.85f);
        d.delayTone = r.Number(*it, "tone", d.delayTone);
    }
    if (auto it = j.find("reverb"); it != j.end() && it->is_object()) {
        d.reverbSize = std::clamp(r.Number(*it, "size", d.reverbSize), 0.0f, 0.95f);
        d.reverbDamp = std::clamp(r.Number(*it, "damp", d.reverbDamp), 0.0f, 1.0f);
        // The default is converted to decibels and back, so a missing key leaves the return level
        // practically unchanged.
        d.reverbReturn = DbToGain(r.Number(*it, "return_db", GainToDb(d.reverbReturn)));
    }
    for (const auto& c : r.Bars(j, "chords")) {
        Chord chord;
        // A bad chord is still added, which does no harm because the recorded error rejects the
        // whole track.
        if (!ParseChord(c, chord)) r.Fail("unknown chord \"" + c + "\"");
        d.chords.push_back(chord);
    }
    // Falls back to the chord on the key note; Render takes the bar number modulo the size of this
    // list.
    if (d.chords.empty()) d.chords.push_back(Chord{});

    auto parts = j.find("parts");
    if (parts == j.end() || !parts->is_array() || parts->empty()) r.Fail("needs a list of \"parts\"");
    else {
        for (const auto& pj : *parts) {
            if (!pj.is_object()) {
                r.Fail("a part must be an object");
                break;
            }
            Part p;
            p.name = r.Text(pj, "name", "part");
            p.octave = static_cast<int>(r.Number(pj, "octave", 4));
            p.gain = DbToGain(r.Number(pj, "gain_db", 0));
            p.pan = std::clamp(r.Number(pj, "pan", 0), -1.0f, 1.0f);
            p.width = std::clamp(r.Number(pj, "width", 0), 0.0f, 1.0f);
            p.delaySend = r.Number(pj, "delay", 0);
            p.reverbSend = r.Number(pj, "reverb", 0);
            p.humanize = r.Number(pj, "humanize", p.humanize);
            if (auto fj = pj.find("fold"); fj != pj.end()) {
                if (fj->is_boolean()) p.fold = fj->get<bool>();
                else r.Fail("\"fold\" must be true or false");
            }
            // The mere presence of "drums" makes this a drum part, and its "instrument" and
            // "pattern" are then not read.
            if (auto dj = pj.find("drums"); dj != pj.end()) {
                p.drums = true;
                if (!dj->is_object()) {
                    r.Fail("\"drums\" must be an object");
                    break;
                }
                // Goes through the known names rather than the object's keys, so the order of
                // drums, and with it the random draws in Render, doesn't depend on the JSON. Other
                // keys are ignored.
                for (int k = 0; k < DrumCount; ++k) {
                    std::vector<std::vector<float>> bars;
                    for (const auto& text : r.Bars(*dj, kDrumNames[k])) {
                        std::vector<float> steps;
                        for (char c : text) {
                            // Spaces only group the steps for the eye. The count of the other
                            // characters sets the step length, so 16 of them divide the bar into
                            // sixteenths.
                            if (c == ' ') continue;
                            if (c == '.') steps.push_back(0.0f);
                            else if (c == 'x') steps.push_back(0.8f);
                            else if (c == 'X') steps.push_back(1.0f);
                            else if (c == 'o') steps.push_back(0.45f);
                            else r.Fail(std::string("drum step '") + c + "' is not one of . x X o");
                        }
                        // Blank bars are left out, since Render divides by the number of steps.
                        if (!steps.empty()) bars.push_back(steps);
                    }
                    if (!bars.empty()) p.drumBars.emplace_back(k, std::move(bars));
                }
            } else {
                if (auto ij = pj.find("instrument"); ij != pj.end() && ij->is_object()) ReadInstrument(r, *ij, p.inst);
                for (const auto& bar : r.Bars(pj, "pattern")) {
                    std::vector<Token> tokens;
                    std::istringstream words(bar);
                    std::string w;
                    while (words >> w) {
                        Token t;
                        if (!ParseToken(w, t)) r.Fail("part \"" + p.name + "\": bad step \"" + w + "\"");
                        tokens.push_back(t);
                    }
                    // A bar without steps is dropped for the same reason as with drums. If none
                    // remain, the part is reported as having no pattern.
                    if (!tokens.empty()) p.bars.push_back(std::move(tokens));
                }
                if (p.bars.empty()) r.Fail("part \"" + p.name + "\" has no \"pattern\"");
            }
            d.parts.push_back(std::move(p));
        }
    }
    if (!r.error.empty()) {
        error = (d.name.empty() ? std::string("track") : "track \"" + d.name + "\"") + ": " + r.error;
        return false;
    }
    *d_ = std::move(d);
    return true;
}

const std::string& MusicTrack::Name() const { return d_->name; }

float MusicTrack::LengthSeconds() const { return d_->BarSeconds() * static_cast<float>(d_->bars); }

// Leaves the track unchanged and returns null when cancelled. The flag is polled before each
// melodic note and between the later stages, so a stop may take as long as one drum part or one
// effect.
AudioClipPtr MusicTrack::Render(const std::atomic<bool>* cancel, bool pcm16) const {
    const Data& d = *d_;
    const float bar = d.BarSeconds();
    const size_t frames = static_cast<size_t>(std::lround(LengthSeconds() * kRate));
    Loop dry(frames);
    // Sends are filled together with the dry mix, then each effect runs once over the whole track
    // instead of once per part.
    MonoLoop delaySend(frames), reverbSend(frames);
    std::vector<float> note, noteB;
    // A null flag means the render can't be cancelled. Relaxed order is enough because no other
    // data is read on the strength of the flag.
    auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };

    for (size_t pi = 0; pi < d.parts.size(); ++pi) {
        const Part& p = d.parts[pi];
        // Seeding by position gives each part its own stream, so changing the notes of one part
        // leaves the random variation of the others alone.
        Rng rng(MixSeed(d.seed, pi + 1));
        // Balance pan: the far side stays whole, the near side gets quieter.
        const float panL = std::min(1.0f, 1.0f - p.pan), panR = std::min(1.0f, 1.0f + p.pan);
        std::vector<float> left, right;
        // Mixes one sound into the dry buffer and the sends. A second voice b, if given, must be
        // at least as long as a; without it the sound is mono and width has no effect.
        auto place = [&](size_t at, const std::vector<float>& a, const std::vector<float>* b, float gain) {
            left.resize(a.size());
            right.resize(a.size());
            const float w = p.width;
            for (size_t i = 0; i < a.size(); ++i) {
                float l = a[i], r = a[i];
                // At width 1 the left side hears only the first voice and the right only the
                // second; at width 0 both sides get the average of the two.
                if (b) {
                    // Two detuned voices spread across the stereo field.
                    l = a[i] * (1.0f + w) * 0.5f + (*b)[i] * (1.0f - w) * 0.5f;
                    r = a[i] * (1.0f - w) * 0.5f + (*b)[i] * (1.0f + w) * 0.5f;
                }
                left[i] = l * gain * panL;
                right[i] = r * gain * panR;
            }
            dry.AddRun(at, left.data(), right.data(), a.size(), 1.0f);
            // Sends are fed after gain and pan, so turning a part down also lowers its echo and
            // reverb.
            if (p.delaySend > 0) delaySend.AddRun(at, left.data(), right.data(), a.size(), p.delaySend);
            if (p.reverbSend > 0) reverbSend.AddRun(at, left.data(), right.data(), a.size(), p.reverbSend);
        };

        if (p.drums) {
            for (const auto& [drum, bars] : p.drumBars) {
                // Three takes of each drum are rendered once and picked at random per hit, which
                // avoids both the cost of rendering every hit and the sound of one sample
                // repeating.
                std::vector<std::vector<float>> kit(3);
                for (auto& hit : kit) RenderDrum(drum, rng, hit);
                for (int b = 0; b < d.bars; ++b) {
                    const auto& steps = bars[static_cast<size_t>(b) % bars.size()];
                    const float step = bar / static_cast<float>(steps.size());
                    for (size_t s = 0; s < steps.size(); ++s) {
                        if (steps[s] <= 0.0f) continue;
                        float t = static_cast<float>(b) * bar + static_cast<float>(s) * step;
                        // Swing delays every second step by a share of a step, and only in bars of
                        // eight steps or more. With 16 steps at tempo 120 a step is 0.125 s, so a
                        // swing of 0.2 adds 25 ms.
                        if (s % 2 == 1 && steps.size() >= 8) t += d.swing * step;
                        t += p.humanize * rng.Bipolar();
                        const float vel = steps[s] * (1.0f + 0.08f * rng.Bipolar());
                        const auto& hit = kit[static_cast<size_t>(rng.Int(0, 2))];
                        // Humanizing can push the first hit before time zero, and a negative value
                        // must not be converted to an unsigned index. Hits near the end simply
                        // wrap.
                        place(static_cast<size_t>(std::max(0.0f, t) * kRate), hit, nullptr, vel * p.gain);
                    }
                }
            }
            continue;
        }

        // Melodic: gather notes first, so a held note can run across bar lines.
        struct Note {
            float start, length, velocity;
            int midi;
        };
        std::vector<Note> notes;
        std::vector<size_t> open; // notes that a "-" would extend
        for (int b = 0; b < d.bars; ++b) {
            // Chords and pattern bars cycle separately, so a one-bar pattern can follow a four-bar
            // progression.
            const Chord& chord = d.chords[static_cast<size_t>(b) % d.chords.size()];
            const auto& tokens = p.bars[static_cast<size_t>(b) % p.bars.size()];
            const float step = bar / static_cast<float>(tokens.size());
            for (size_t s = 0; s < tokens.size(); ++s) {
                const Token& tk = tokens[s];
                float t = static_cast<float>(b) * bar + static_cast<float>(s) * step;
                if (s % 2 == 1 && tokens.size() >= 8) t += d.swing * step;
                if (tk.kind == Token::Kind::Hold) {
                    // Extends every note of the last chord by one step of the current bar, even if
                    // the note began in an earlier bar. "0 - - ." plays one note three steps long.
                    for (size_t k : open) notes[k].length += step;
                    continue;
                }
                // Cleared before the test for a rest, so a "-" after a rest finds nothing to
                // extend.
                open.clear();
                if (tk.kind == Token::Kind::Rest) continue;
                std::vector<int> degrees;
                if (tk.kind == Token::Kind::Degree) degrees.push_back(tk.value);
                else if (tk.kind == Token::Kind::ChordTone) degrees.push_back(d.ChordToneDegree(chord, tk.value, p.fold));
                else {
                    // Three tones make a triad; a chord written with 7 adds the fourth.
                    for (int k = 0; k < (chord.seventh ? 4 : 3); ++k) degrees.push_back(d.ChordToneDegree(chord, k, p.fold));
                }
                for (int deg : degrees) {
                    // Indices are kept instead of pointers because notes moves its contents as it
                    // grows.
                    open.push_back(notes.size());
                    notes.push_back({t + p.humanize * rng.Bipolar(), step, tk.velocity * (1.0f + 0.06f * rng.Bipolar()),
                                     d.DegreeToMidi(deg, p.octave + tk.octave)});
                }
            }
        }
        for (const Note& n : notes) {
            if (cancelled()) return nullptr;
            // Equal temperament with MIDI note 69 at 440 Hz, so note 57 gives 220 Hz.
            const float hz = 440.0f * std::pow(2.0f, static_cast<float>(n.midi - 69) / 12.0f);
            // Legato: a note stops a little before the next step so repeated notes stay distinct.
            const float length = std::max(0.03f, n.length * 0.92f);
            // Draws one seed from the part's stream for each note, so the numbers a note uses up
            // inside don't shift the notes after it.
            Rng noteRng(rng.Next());
            RenderNote(p.inst, hz, length, n.velocity, -1.0f, noteRng, note);
            const size_t at = static_cast<size_t>(std::max(0.0f, n.start) * kRate);
            // The second voice repeats the note with the opposite detune sign and its own random
            // phases. Its length matches the first, as place requires.
            if (p.inst.voices == 2) {
                Rng noteRngB(noteRng.Next());
                RenderNote(p.inst, hz, length, n.velocity, 1.0f, noteRngB, noteB);
                place(at, note, &noteB, p.gain * 0.7f);
            } else {
                place(at, note, nullptr, p.gain);
            }
        }
    }
    if (cancelled()) return nullptr;

    // Echo: ping-pong between the sides, darker with every repeat.
    {
        // The delay is in beats, so the echo follows the tempo: 0.75 beats at tempo 100 is 0.45 s.
        const size_t delay = std::max<size_t>(1, static_cast<size_t>(d.delayBeats * 60.0f / d.tempo * kRate));
        std::vector<float> bl(delay, 0.0f), br(delay, 0.0f);
        size_t i = 0;
        OnePole toneL, toneR;
        toneL.Set(d.delayTone);
        toneR.Set(d.delayTone);
        const float fb = d.delayFeedback;
        // Both lines are read before either is written. Input enters only the left line, and each
        // line feeds the other, so repeats go left, right, left, losing level by fb and treble by
        // the filter each time they cross.
        auto echo = [&](float inL, float inR, float& outL, float& outR) {
            outL = bl[i];
            outR = br[i];
            bl[i] = toneL.Lowpass(0.5f * (inL + inR) + outR * fb);
            br[i] = toneR.Lowpass(outL * fb);
            if (++i >= delay) i = 0;
        };
        RunCircular(delaySend, dry, echo);
    }
    // Released before the reverb allocates its lines, to keep peak memory down.
    delaySend.Free();
    if (cancelled()) return nullptr;
    // Reverb: a small Schroeder hall, slightly different on each side.
    {
        // Unequal lengths, in samples, keep the echoes of the combs from piling up at the same
        // moments. The right side adds 25 to each so the two channels differ.
        const size_t combL[4] = {1693, 1759, 1623, 1548}, apL[2] = {605, 480};
        std::vector<Comb> cl, cr;
        std::vector<Allpass> al, ar;
        for (size_t n : combL) {
            cl.emplace_back(n);
            cr.emplace_back(n + 25);
        }
        for (size_t n : apL) {
            al.emplace_back(n);
            ar.emplace_back(n + 25);
        }
        // Feedback runs from 0.7 up to 0.966 at the largest size Parse allows, so the tail always
        // fades. The default size of 0.8 gives 0.924.
        const float fb = 0.7f + 0.28f * d.reverbSize, damp = d.reverbDamp, ret = d.reverbReturn * 0.25f;
        auto hall = [&](float inL, float inR, float& outL, float& outR) {
            const float x = 0.5f * (inL + inR);
            float l = 0, r = 0;
            // Combs run side by side and are summed; the allpasses then run one after another on
            // that sum.
            for (auto& c : cl) l += c.Process(x, fb, damp);
            for (auto& c : cr) r += c.Process(x, fb, damp);
            for (auto& a : al) l = a.Process(l);
            for (auto& a : ar) r = a.Process(r);
            outL = l * ret;
            outR = r * ret;
        };
        RunCircular(reverbSend, dry, hall);
    }
    reverbSend.Free();

    // Master: remove rumble (circularly, like the effects) in place, then set the level while
    // writing the clip; no second float copy of the track is made.
    {
        Biquad hl, hr;
        hl.Set(Biquad::Type::Highpass, 30.0f, 0.707f);
        hr.Set(Biquad::Type::Highpass, 30.0f, 0.707f);
        // The first pass only settles the filters and must not store anything, or the second would
        // filter a signal already filtered.
        for (int pass = 0; pass < 2; ++pass) {
            for (size_t i = 0; i < frames; ++i) {
                const float x = hl.Process(dry.l[i]), y = hr.Process(dry.r[i]);
                if (pass == 1) {
                    dry.l[i] = x;
                    dry.r[i] = y;
                }
            }
        }
    }
    // Summed in double because a float would lose the small squares once millions of samples have
    // been added.
    double energy = 0.0;
    float peak = 0.0f;
    for (size_t i = 0; i < frames; ++i) {
        for (const float s : {dry.l[i], dry.r[i]}) {
            energy += static_cast<double>(s) * s;
            peak = std::max(peak, std::fabs(s));
        }
    }
    const float rms = static_cast<float>(std::sqrt(energy / static_cast<double>(2 * std::max<size_t>(1, frames))));
    float gain = 1.0f;
    // Aims for the wanted average level but lets the peak limit win. With the default -22 and -4
    // dB, an rms of 0.05 and a peak of 0.5 allow 1.59 and 1.26, so 1.26 is used. A silent track
    // keeps a gain of 1.
    if (rms > 0.0f) gain = std::min(DbToGain(d.levelDb) / rms, DbToGain(d.peakDb) / std::max(peak, 1e-9f));
    auto clip = std::make_shared<AudioClip>();
    clip->name = d.name;
    clip->channels = 2;
    // Fills just one of the clip's two sample arrays, interleaved left then right; the 16-bit form
    // takes half the memory of floats.
    if (pcm16) {
        clip->pcm.resize(2 * frames);
        for (size_t i = 0; i < frames; ++i) {
            clip->pcm[2 * i] = ToPcm16(dry.l[i] * gain);
            clip->pcm[2 * i + 1] = ToPcm16(dry.r[i] * gain);
        }
    } else {
        clip->samples.resize(2 * frames);
        for (size_t i = 0; i < frames; ++i) {
            clip->samples[2 * i] = dry.l[i] * gain;
            clip->samples[2 * i + 1] = dry.r[i] * gain;
        }
    }
    return clip;
}

} // namespace vm
