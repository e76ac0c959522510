/*
 * Turns a JSON sound recipe into short mono clips by synthesis, repeatably: a recipe and a variant
 * number fix all the random draws. Parse fills a scratch set of specs through Reader and swaps it
 * in when there was no problem. Render derives several random streams from the recipe's seed and
 * the variant, synthesizes every layer pass into a buffer, adds the passes into one mix, and then
 * filters, limits, trims, fades and levels that mix. Timing repeats just the length draw, to give
 * a silent clip without synthesis. The order of random draws is part of a sound's identity, so
 * moving or adding a draw changes existing sounds.
 */
#include "engine/audio/Synth.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include <nlohmann/json.hpp>

#include "engine/audio/Dsp.h"
#include "engine/audio/RecipeReader.h"

namespace vm {

using nlohmann::json;
using namespace vm::dsp;

namespace {

// Used as exp(-kLn1000 / (seconds * kRate)) for a per-sample factor: after that many seconds the
// product is exp(-6.9078), which is 1/1000.
constexpr float kLn1000 = 6.9077553f; // -60 dB in nepers

// A number that may be drawn per variant.
struct Range {
    float lo = 0.0f, hi = 0.0f;
    Range() = default;
    Range(float v) : lo(v), hi(v) {} // NOLINT: a plain number is a range of one value
    Range(float a, float b) : lo(a), hi(b) {}
    // Always draws, so making one value a range does not shift the draws after it.
    float Draw(Rng& rng) const { return rng.Range(lo, hi); }
};

// One filter as written in the recipe, with its ranges not yet drawn. The two first-order kinds
// have no resonance, so q is drawn for them but has no effect.
struct FilterSpec {
    enum class Kind { Lowpass, Highpass, Bandpass, Lowpass1, Highpass1 } kind = Kind::Lowpass;
    Range freq{1000.0f};
    // Zero or below means no sweep: the filter stays at freq.
    Range freqEnd{-1.0f};
    Range q{0.707f};
    // Eases the sweep as 1 - (1 - p)^shape. At 1 it is even; at 2 the sweep is already 0.75 done
    // halfway through, so most of the movement comes early.
    float sweepShape = 1.0f;
};

// Times are in seconds. Without adsr the sound falls towards silence after the hold, and sustain
// and release are drawn but not applied.
struct EnvSpec {
    bool adsr = false;
    Range attack{0.002f}, hold{0.0f}, decay{0.3f}, sustain{0.6f}, release{0.05f};
};

struct PartialSpec {
    Range ratio{1.0f}, gain{1.0f}, decay{0.5f};
};

// Extra passes of the same layer, like bounces or echoes. gainDecay and pitchStep multiply once
// per pass, so a gainDecay of 0.6 gives passes at 1, 0.6 and 0.36 of the layer's gain.
struct RepeatSpec {
    Range count{1.0f}, interval{0.1f}, gainDecay{0.6f}, pitchStep{1.0f}, jitter{0.0f};
};

// Holds the fields of all layer kinds side by side. RenderLayer draws the shared numbers whatever
// the kind is, including ones that this kind ignores.
struct LayerSpec {
    enum class Kind { Osc, Noise, Partials, Dust, Voice } kind = Kind::Osc;
    // A length of zero or below means the layer runs from its start to the end of the sound.
    Range start{0.0f}, length{-1.0f}, gain{1.0f};
    Wave wave = Wave::Sine;
    // freqEnd at or below zero keeps the pitch at freq; sweepTime at or below zero spreads the
    // sweep over the whole layer.
    Range freq{440.0f}, freqEnd{-1.0f}, sweepTime{-1.0f};
    float sweepShape = 1.0f;
    Range pulse{0.5f};
    Range vibratoRate{0.0f}, vibratoDepth{0.0f};
    // Here only a negative fmIndexEnd means "same as fmIndex". Zero is a real target, with the
    // modulation dying away completely.
    Range fmRatio{1.0f}, fmIndex{0.0f}, fmIndexEnd{-1.0f};
    NoiseColor color = NoiseColor::White;
    std::vector<PartialSpec> partials;
    Range density{200.0f}, grain{0.003f};
    // The two ends of the recipe's "syllables" range are kept apart, because the count is drawn as
    // a whole number between them and not as a fraction.
    Range syllablesLo{2.0f}, syllablesHi{4.0f}, voicePitch{220.0f}, syllable{0.12f}, gap{0.03f}, formantShift{1.0f};
    EnvSpec env;
    std::vector<FilterSpec> filters;
    Range drive{0.0f};
    Range tremoloRate{0.0f}, tremoloDepth{0.0f};
    RepeatSpec repeat;
};

// Reads recipe fields, remembering the first problem instead of throwing.
struct Reader : audio_detail::RecipeReader {
    // Rejects misspelled fields, which would otherwise be ignored and leave a default in force.
    // The caller must have checked that o is an object.
    void CheckKeys(const json& o, std::initializer_list<const char*> allowed) {
        for (auto it = o.begin(); it != o.end(); ++it) {
            bool ok = false;
            for (const char* k : allowed) ok = ok || it.key() == k;
            if (!ok) Fail("unknown field \"" + it.key() + "\"");
        }
    }
    // A missing key leaves out untouched, so the defaults are the initializers in the spec
    // structs. A malformed value also leaves it untouched but records a problem, and Parse then
    // refuses the recipe.
    void Read(const json& o, const char* key, Range& out) {
        auto it = o.find(key);
        if (it == o.end()) return;
        // The same bound as RecipeReader::Number, here applied to both ends of a range as well.
        auto fits = [](const json& v) { return v.is_number() && std::fabs(v.get<double>()) <= kMaxMagnitude; };
        if (fits(*it)) {
            out = Range(it->get<float>());
        } else if (it->is_array() && it->size() == 2 && fits((*it)[0]) && fits((*it)[1])) {
            out = Range((*it)[0].get<float>(), (*it)[1].get<float>());
        } else {
            Fail(std::string("\"") + key + "\" must be a number or [lo, hi]");
        }
    }
    // Overload for settings that are not drawn per variant: the field's current value serves as
    // the fallback, and a [lo, hi] pair is an error here.
    void Read(const json& o, const char* key, float& out) { out = Number(o, key, out); }

    // Appends to out in recipe order, which is also the order the filters run in. Serves both a
    // layer's "filters" and the whole sound's "post".
    void ReadFilters(const json& o, const char* key, std::vector<FilterSpec>& out) {
        auto it = o.find(key);
        if (it == o.end()) return;
        if (!it->is_array()) {
            Fail(std::string("\"") + key + "\" must be a list of filters");
            return;
        }
        for (const auto& f : *it) {
            if (!f.is_object()) {
                Fail("a filter must be an object");
                return;
            }
            CheckKeys(f, {"type", "freq", "freq_end", "q", "sweep_shape"});
            FilterSpec s;
            const std::string type = Text(f, "type", "lowpass");
            if (type == "lowpass") s.kind = FilterSpec::Kind::Lowpass;
            else if (type == "highpass") s.kind = FilterSpec::Kind::Highpass;
            else if (type == "bandpass") s.kind = FilterSpec::Kind::Bandpass;
            else if (type == "lowpass1") s.kind = FilterSpec::Kind::Lowpass1;
            else if (type == "highpass1") s.kind = FilterSpec::Kind::Highpass1;
            else Fail("unknown filter type \"" + type + "\"");
            Read(f, "freq", s.freq);
            Read(f, "freq_end", s.freqEnd);
            Read(f, "q", s.q);
            Read(f, "sweep_shape", s.sweepShape);
            out.push_back(s);
        }
    }

    // Reads and checks the fields whatever the layer type is, so a bad "density" is an error even
    // on an oscillator. After a problem l may be half filled; Parse does not keep it.
    void ReadLayer(const json& o, LayerSpec& l) {
        CheckKeys(o, {"type", "start", "length", "gain", "gain_db", "wave", "freq", "freq_end", "sweep_time",
                      "sweep_shape", "pulse", "vibrato", "fm", "color", "partials", "density", "grain", "syllables",
                      "pitch", "syllable", "gap", "formant_shift", "env", "filters", "drive", "tremolo", "repeat"});
        const std::string type = Text(o, "type", "osc");
        if (type == "osc") l.kind = LayerSpec::Kind::Osc;
        else if (type == "noise") l.kind = LayerSpec::Kind::Noise;
        else if (type == "partials") l.kind = LayerSpec::Kind::Partials;
        else if (type == "dust") l.kind = LayerSpec::Kind::Dust;
        else if (type == "voice") l.kind = LayerSpec::Kind::Voice;
        else Fail("unknown layer type \"" + type + "\"");

        Read(o, "start", l.start);
        Read(o, "length", l.length);
        Read(o, "gain", l.gain);
        // Takes precedence over "gain" when both are given. The ends are converted first and the
        // draw is made between linear gains: [-6, 0] becomes about 0.5 to 1.
        if (o.contains("gain_db")) {
            Range db;
            Read(o, "gain_db", db);
            l.gain = Range(DbToGain(db.lo), DbToGain(db.hi));
        }
        const std::string wave = Text(o, "wave", "sine");
        if (wave == "sine") l.wave = Wave::Sine;
        else if (wave == "triangle") l.wave = Wave::Triangle;
        else if (wave == "square") l.wave = Wave::Square;
        else if (wave == "saw") l.wave = Wave::Saw;
        else Fail("unknown wave \"" + wave + "\"");
        Read(o, "freq", l.freq);
        Read(o, "freq_end", l.freqEnd);
        Read(o, "sweep_time", l.sweepTime);
        Read(o, "sweep_shape", l.sweepShape);
        Read(o, "pulse", l.pulse);
        if (const json* v = Object(o, "vibrato")) {
            CheckKeys(*v, {"rate", "depth"});
            Read(*v, "rate", l.vibratoRate);
            Read(*v, "depth", l.vibratoDepth);
        }
        if (const json* fm = Object(o, "fm")) {
            CheckKeys(*fm, {"ratio", "index", "index_end"});
            Read(*fm, "ratio", l.fmRatio);
            Read(*fm, "index", l.fmIndex);
            Read(*fm, "index_end", l.fmIndexEnd);
        }
        const std::string color = Text(o, "color", "white");
        if (color == "white") l.color = NoiseColor::White;
        else if (color == "pink") l.color = NoiseColor::Pink;
        else if (color == "brown") l.color = NoiseColor::Brown;
        else Fail("unknown noise color \"" + color + "\"");
        if (auto it = o.find("partials"); it != o.end()) {
            if (!it->is_array()) Fail("\"partials\" must be a list of [ratio, gain, decay]");
            else {
                for (const auto& p : *it) {
                    if (!p.is_array() || p.size() != 3) {
                        Fail("a partial is [ratio, gain, decay]");
                        break;
                    }
                    PartialSpec s;
                    // Wraps the three array entries in an object so that the keyed Read can take
                    // them, which lets each be a plain number or a [lo, hi] pair.
                    const json wrap = {{"r", p[0]}, {"g", p[1]}, {"d", p[2]}};
                    Read(wrap, "r", s.ratio);
                    Read(wrap, "g", s.gain);
                    Read(wrap, "d", s.decay);
                    l.partials.push_back(s);
                }
            }
        }
        // Without partials the layer would add up nothing and be silent, so this is reported
        // instead.
        if (l.kind == LayerSpec::Kind::Partials && l.partials.empty()) Fail("a partials layer needs \"partials\"");
        Read(o, "density", l.density);
        Read(o, "grain", l.grain);
        // Splits [2, 5] into two one-value ranges, 2 and 5. A plain 3 gives 3 for both, a fixed
        // count.
        if (auto it = o.find("syllables"); it != o.end()) {
            Range s;
            Read(o, "syllables", s);
            l.syllablesLo = Range(s.lo);
            l.syllablesHi = Range(s.hi);
        }
        Read(o, "pitch", l.voicePitch);
        Read(o, "syllable", l.syllable);
        Read(o, "gap", l.gap);
        Read(o, "formant_shift", l.formantShift);
        if (const json* e = Object(o, "env")) {
            CheckKeys(*e, {"type", "attack", "hold", "decay", "sustain", "release"});
            const std::string kind = Text(*e, "type", "exp");
            if (kind == "adsr") l.env.adsr = true;
            else if (kind != "exp") Fail("unknown envelope type \"" + kind + "\"");
            Read(*e, "attack", l.env.attack);
            Read(*e, "hold", l.env.hold);
            Read(*e, "decay", l.env.decay);
            Read(*e, "sustain", l.env.sustain);
            Read(*e, "release", l.env.release);
        }
        ReadFilters(o, "filters", l.filters);
        Read(o, "drive", l.drive);
        if (const json* t = Object(o, "tremolo")) {
            CheckKeys(*t, {"rate", "depth"});
            Read(*t, "rate", l.tremoloRate);
            Read(*t, "depth", l.tremoloDepth);
        }
        if (const json* r = Object(o, "repeat")) {
            CheckKeys(*r, {"count", "interval", "gain_decay", "pitch_step", "jitter"});
            Read(*r, "count", l.repeat.count);
            Read(*r, "interval", l.repeat.interval);
            Read(*r, "gain_decay", l.repeat.gainDecay);
            Read(*r, "pitch_step", l.repeat.pitchStep);
            Read(*r, "jitter", l.repeat.jitter);
        }
    }
};

// A filter with its numbers drawn, sweeping over the layer.
class FilterRun {
public:
    // Draws freq, freqEnd and q in that order, whether or not they are used, so the draws that
    // follow in the same stream do not move. Update(0) sets the coefficients before the first
    // sample.
    FilterRun(const FilterSpec& s, Rng& rng, float pitchFactor, int samples) : kind_(s.kind), shape_(s.sweepShape) {
        f0_ = s.freq.Draw(rng);
        const float fe = s.freqEnd.Draw(rng);
        q_ = s.q.Draw(rng);
        (void)pitchFactor; // filters stay put: the body of a sound does not follow its pitch
        f1_ = fe > 0 ? fe : f0_;
        samples_ = std::max(1, samples);
        Update(0);
    }
    // Must be called once per sample with i rising from 0, since the filter keeps state between
    // calls and a sweep takes its position from i. Coefficients are recomputed every 16 samples
    // and not at all without a sweep.
    float Process(float x, int i) {
        if (f1_ != f0_ && (i & 15) == 0) Update(i);
        switch (kind_) {
        case FilterSpec::Kind::Lowpass1: return pole_.Lowpass(x);
        case FilterSpec::Kind::Highpass1: return pole_.Highpass(x);
        default: return biquad_.Process(x);
        }
    }

private:
    // Sweeps by ratio, so equal times cover equal musical intervals: from 200 to 800 Hz, halfway
    // is 400 Hz, not 500. With a shape of 2, halfway becomes 0.75 and gives about 566 Hz.
    void Update(int i) {
        float p = std::min(1.0f, static_cast<float>(i) / static_cast<float>(samples_));
        if (shape_ != 1.0f) p = 1.0f - std::pow(1.0f - p, shape_);
        const float hz = f0_ * std::pow(f1_ / f0_, p);
        switch (kind_) {
        case FilterSpec::Kind::Lowpass: biquad_.Set(Biquad::Type::Lowpass, hz, q_); break;
        case FilterSpec::Kind::Highpass: biquad_.Set(Biquad::Type::Highpass, hz, q_); break;
        case FilterSpec::Kind::Bandpass: biquad_.Set(Biquad::Type::Bandpass, hz, q_); break;
        default: pole_.Set(hz); break;
        }
    }
    FilterSpec::Kind kind_;
    float shape_, f0_ = 1000, f1_ = 1000, q_ = 0.7f;
    int samples_ = 1;
    Biquad biquad_;
    OnePole pole_;
};

// Centre frequencies in Hz of the three resonances that make a vowel recognizable.
struct Formant {
    float f1, f2, f3;
};
// RenderVoice picks an entry with Int(0, 4), so that bound has to change together with the number
// of rows.
constexpr Formant kVowels[] = {
    {730, 1090, 2440}, // a
    {530, 1840, 2480}, // e
    {300, 2200, 2950}, // i
    {570, 840, 2410},  // o
    {320, 900, 2250},  // u
};

// Adds a row of random vowel syllables into out, which must start zeroed. A saw wave stands in for
// the vocal cords and three parallel bandpass filters for the mouth. What runs past the end of out
// is dropped.
void RenderVoice(const LayerSpec& l, Rng& rng, float pitchFactor, std::vector<float>& out) {
    const int n = static_cast<int>(out.size());
    // The ends are cut to whole numbers, so 2.9 counts as 2.
    const int count = rng.Int(static_cast<int>(l.syllablesLo.lo), static_cast<int>(l.syllablesHi.lo));
    const float shift = l.formantShift.Draw(rng);
    float t = 0.0f;
    for (int s = 0; s < count; ++s) {
        const float dur = l.syllable.Draw(rng);
        const float gap = l.gap.Draw(rng);
        const Formant v = kVowels[rng.Int(0, 4)];
        const float p0 = l.voicePitch.Draw(rng) * pitchFactor;
        // The last syllable falls or rises like the end of a sentence or a question.
        const float p1 = p0 * (s + 1 == count ? rng.Range(0.7f, 1.3f) : rng.Range(0.9f, 1.1f));
        const bool consonant = rng.Uniform() < 0.6f;
        const float loud = rng.Range(0.7f, 1.0f);
        Biquad f1, f2, f3, hiss;
        // Q is centre over bandwidth, so dividing by a fixed number keeps each band the same width
        // in Hz however formantShift moves it. For "a", 730 / 90 gives a Q of about 8.1.
        f1.Set(Biquad::Type::Bandpass, v.f1 * shift, v.f1 * shift / 90.0f);
        f2.Set(Biquad::Type::Bandpass, v.f2 * shift, v.f2 * shift / 110.0f);
        f3.Set(Biquad::Type::Bandpass, v.f3 * shift, v.f3 * shift / 150.0f);
        hiss.Set(Biquad::Type::Highpass, 3500.0f, 0.7f);
        Oscillator glottis;
        const int begin = static_cast<int>(t * kRate);
        const int len = static_cast<int>(dur * kRate);
        for (int i = 0; i < len && begin + i < n; ++i) {
            const float u = static_cast<float>(i) / static_cast<float>(len);
            const float ts = static_cast<float>(i) / kRate;
            // Glides from p0 to p1 by ratio over the syllable, with a 5.5 Hz vibrato of a quarter
            // semitone either way.
            const float pitch = p0 * std::pow(p1 / p0, u) * SemitonesToRatio(0.25f * std::sin(kTwoPi * 5.5f * ts));
            const float src = glottis.Next(Wave::Saw, pitch);
            float y = 1.6f * f1.Process(src) + 1.0f * f2.Process(src) + 0.5f * f3.Process(src);
            // Soft onset and end of each syllable, like a mouth opening and closing.
            const float env = std::min(1.0f, ts / 0.012f) * std::min(1.0f, (dur - ts) / 0.03f);
            y *= env * loud;
            // The consonant's hiss comes in over 4 ms: at full level at once it is a click, the
            // loudest moment of the whole mumble.
            if (consonant && ts < 0.02f)
                y += 0.35f * hiss.Process(rng.Bipolar()) * std::min(1.0f, ts / 0.004f) * (1.0f - ts / 0.02f);
            out[static_cast<size_t>(begin + i)] += y;
        }
        // t is the start of the next syllable in seconds. Once it passes the end of the buffer
        // nothing more could be heard, so the remaining syllables are not drawn.
        t += dur + gap;
        if (t * kRate >= static_cast<float>(n)) break;
    }
}

// One pass of one layer into `out` (already sized to the layer's length).
void RenderLayer(const LayerSpec& l, Rng& rng, float pitchFactor, std::vector<float>& out) {
    const int n = static_cast<int>(out.size());
    const float len = static_cast<float>(n) / kRate;
    // Draw every number first, in a fixed order.
    const float freq0 = l.freq.Draw(rng) * pitchFactor;
    // freqEnd is tested before pitchFactor is applied and scaled by it afterwards, so a sweep
    // keeps its interval when the variant or a repeat shifts the pitch.
    const float freqEndRaw = l.freqEnd.Draw(rng);
    const float freq1 = freqEndRaw > 0 ? freqEndRaw * pitchFactor : freq0;
    float sweep = l.sweepTime.Draw(rng);
    if (sweep <= 0) sweep = len;
    const float pulse = std::clamp(l.pulse.Draw(rng), 0.05f, 0.95f);
    const float vibRate = l.vibratoRate.Draw(rng);
    const float vibDepth = l.vibratoDepth.Draw(rng);
    const float fmRatio = l.fmRatio.Draw(rng);
    const float fmIndex0 = l.fmIndex.Draw(rng);
    const float fmIndexEndRaw = l.fmIndexEnd.Draw(rng);
    const float fmIndex1 = fmIndexEndRaw >= 0 ? fmIndexEndRaw : fmIndex0;
    const float density = l.density.Draw(rng);
    const float grain = std::max(0.0002f, l.grain.Draw(rng));
    // The floors on the times keep the divisions below finite when a recipe gives zero, and even
    // the shortest attack lasts half a millisecond rather than being a step.
    const float attack = std::max(0.0005f, l.env.attack.Draw(rng));
    const float hold = std::max(0.0f, l.env.hold.Draw(rng));
    const float decay = std::max(0.001f, l.env.decay.Draw(rng));
    const float sustain = std::clamp(l.env.sustain.Draw(rng), 0.0f, 1.0f);
    const float release = std::max(0.001f, l.env.release.Draw(rng));
    const float drive = l.drive.Draw(rng);
    const float tremRate = l.tremoloRate.Draw(rng);
    const float tremDepth = std::clamp(l.tremoloDepth.Draw(rng), 0.0f, 1.0f);
    struct PartialRun {
        float ratio, gain, coef, phase, level;
    };
    std::vector<PartialRun> partials;
    for (const auto& p : l.partials) {
        const float ratio = p.ratio.Draw(rng), gain = p.gain.Draw(rng);
        const float pd = std::max(0.001f, p.decay.Draw(rng));
        // Each partial gets its own fall, 1/1000 of its level after pd seconds, and a random
        // starting phase, so the partials do not all begin in step.
        partials.push_back({ratio, gain, std::exp(-kLn1000 / (pd * kRate)), rng.Uniform(), 1.0f});
    }
    std::vector<FilterRun> filters;
    filters.reserve(l.filters.size());
    for (const auto& f : l.filters) filters.emplace_back(f, rng, pitchFactor, n);

    // The mumble is written into out whole, before the loop. The loop reads it back sample by
    // sample, so filters, drive, envelope and tremolo work on it as on any other source. This is
    // why out must come in zeroed.
    if (l.kind == LayerSpec::Kind::Voice) RenderVoice(l, rng, pitchFactor, out);

    Oscillator osc, mod;
    Noise noise;
    noise.color = l.color;
    float grainEnv = 0.0f, grainSign = 1.0f;
    const float grainCoef = std::exp(-kLn1000 / (grain * kRate));
    // Density is in grains per second, so dividing by the sample rate gives the chance that a
    // grain starts on a given sample.
    const float grainChance = density / kRate;
    // Undoes the level change of the tanh stage at full scale: an input of 1 comes out as 1
    // whatever the drive, while quieter input is lifted.
    const float driveNorm = drive > 0 ? 1.0f / std::tanh(1.0f + drive) : 1.0f;

    // Envelope, stepped per sample: a raised-cosine attack, then an exponential fall
    // (to -60 dB over `decay`), or for ADSR a fall to the sustain and a closing release.
    const int attackEnd = std::max(1, static_cast<int>(attack * kRate));
    const int holdEnd = attackEnd + static_cast<int>(hold * kRate);
    // The release is counted back from the layer's end: a 0.4 s layer with a 0.05 s release starts
    // closing at 0.35 s.
    const int releaseStart = n - std::max(1, static_cast<int>(release * kRate));
    // For ADSR the distance to the sustain shrinks to exp(-5), about 0.7 percent, over decay
    // seconds; otherwise the level itself shrinks to a thousandth.
    const float fall = std::exp((l.env.adsr ? -5.0f : -kLn1000) / (decay * kRate));
    // A closing fade of 4 ms, or a quarter of a very short layer, so a layer cut off while still
    // sounding does not end in a click.
    const int fadeOut = std::max(1, std::min(static_cast<int>(0.004f * kRate), n / 4));
    float level = 1.0f;

    float hz = freq0;
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / kRate;
        if ((i & 15) == 0) { // pitch moves slowly enough to be set at a control rate
            // Starts again from freq0 at each update. Applying the sweep and vibrato to the
            // previous hz would pile them up.
            hz = freq0;
            if (freq1 != freq0) {
                float p = std::min(1.0f, t / sweep);
                if (l.sweepShape != 1.0f) p = 1.0f - std::pow(1.0f - p, l.sweepShape);
                // Interpolates by ratio like the filter sweep: from 880 to 220 Hz, halfway is 440
                // Hz.
                hz = freq0 * std::pow(freq1 / freq0, p);
            }
            if (vibDepth != 0.0f) hz *= SemitonesToRatio(vibDepth * Sin01(vibRate * t));
        }

        float a;
        if (i < attackEnd) {
            a = 0.5f - 0.5f * std::cos(kPi * static_cast<float>(i) / static_cast<float>(attackEnd));
        } else if (i < holdEnd) {
            a = 1.0f;
        } else if (!l.env.adsr) {
            a = level;
            level *= fall;
            // With a decay of 0.3 s this comes about 0.5 s after the hold ends. The fill matters
            // for voice layers, whose out still holds the unshaped mumble beyond this point.
            if (level < 1e-5f) { // 100 dB down: the rest of the layer is silence
                std::fill(out.begin() + i, out.end(), 0.0f);
                break;
            }
        } else {
            // level runs from 1 towards 0 and is mapped onto the span above the sustain: with a
            // sustain of 0.6, a level of 0.5 gives 0.8.
            a = sustain + (1.0f - sustain) * level;
            level *= fall;
            if (i > releaseStart) {
                // r goes from 0 to 1 over the release, and the cosine below takes the gain
                // smoothly from 1 down to 0, passing 0.5 in the middle.
                const float r = static_cast<float>(i - releaseStart) / static_cast<float>(n - releaseStart);
                a *= 0.5f + 0.5f * std::cos(kPi * r);
            }
        }
        // Tremolo dips below the envelope and does not rise above it: a depth of 0.5 swings the
        // gain between 0.5 and 1.
        if (tremDepth > 0.0f) a *= 1.0f - tremDepth * (0.5f + 0.5f * Sin01(tremRate * t));
        if (n - i < fadeOut) a *= static_cast<float>(n - i) / static_cast<float>(fadeOut);

        float x = 0.0f;
        switch (l.kind) {
        case LayerSpec::Kind::Osc: {
            float pm = 0.0f;
            if (fmIndex0 > 0.0f || fmIndex1 > 0.0f) {
                // The index moves in a straight line over the whole layer; sweepTime and
                // sweepShape affect the pitch alone.
                const float index = fmIndex0 + (fmIndex1 - fmIndex0) * std::min(1.0f, t / len);
                // The index is in radians, while the oscillator's phase runs in turns, hence the
                // division by two pi.
                pm = index * mod.Next(Wave::Sine, hz * fmRatio) / kTwoPi;
            }
            x = osc.Next(l.wave, hz, pulse, pm);
            break;
        }
        case LayerSpec::Kind::Noise: x = noise.Next(rng); break;
        case LayerSpec::Kind::Partials:
            for (auto& p : partials) {
                x += p.gain * p.level * Sin01(p.phase);
                p.level *= p.coef;
                p.phase += hz * p.ratio / kRate;
                // Keeps the phase within one turn, as a steadily growing float would lose
                // precision. One subtraction is enough while the partial's frequency is below the
                // sample rate.
                if (p.phase >= 1.0f) p.phase -= 1.0f;
            }
            break;
        case LayerSpec::Kind::Dust:
            if (rng.Uniform() < grainChance) {
                // A grain that starts while another still rings does not add to it: the louder of
                // the two levels carries on, so dense dust stays within the same bounds.
                grainEnv = std::max(grainEnv, rng.Range(0.3f, 1.0f));
                grainSign = rng.Uniform() < 0.5f ? -1.0f : 1.0f;
            }
            // Mixes fresh noise with a constant push to one side, which gives each grain a small
            // thump under its hiss.
            x = grainEnv * (0.6f * rng.Bipolar() + 0.4f * grainSign);
            grainEnv *= grainCoef;
            break;
        case LayerSpec::Kind::Voice: x = out[static_cast<size_t>(i)]; break;
        }
        // Filters run first, then drive, then the envelope. With the envelope last, the amount of
        // distortion does not fade as the sound dies away.
        for (auto& f : filters) x = f.Process(x, i);
        if (drive > 0.0f) x = std::tanh(x * (1.0f + drive)) * driveNorm;
        out[static_cast<size_t>(i)] = x * a;
    }
}

} // namespace

// The parsed recipe. Levels are in dB and lengths in seconds; layers and post are kept in recipe
// order, which Render uses to seed and apply them.
struct SoundRecipe::Data {
    std::string name;
    int variants = 4;
    uint64_t seed = 0;
    Range length{0.4f};
    Range pitchVary{0.0f};
    float loudnessDb = -14.0f;
    float peakDb = -3.0f;
    float maxRmsDb = -14.0f;
    // 0 leaves the peaks alone; higher values squeeze them harder in SoftLimit.
    float limitDb = 0.0f;
    std::vector<FilterSpec> post;
    std::vector<LayerSpec> layers;
};

SoundRecipe::SoundRecipe() : d_(std::make_unique<Data>()) {}
// Defined here, where Data is complete, because destroying or moving the owning pointer needs the
// full type.
SoundRecipe::~SoundRecipe() = default;
// The moved-from recipe is left without its Data, which the other methods use unchecked, so it may
// only be destroyed or assigned to.
SoundRecipe::SoundRecipe(SoundRecipe&&) noexcept = default;
SoundRecipe& SoundRecipe::operator=(SoundRecipe&&) noexcept = default;

// Works on a local Data and moves it in as the last step, so a failed Parse leaves the previous
// recipe in place. error is written only on failure and holds the first problem found.
bool SoundRecipe::Parse(const std::string& setName, const json& j, std::string& error) {
    Data d;
    d.name = setName;
    // Seeding from the name makes two sets with the same recipe sound different, and means that
    // renaming a set changes its sound.
    d.seed = HashString(setName);
    Reader r;
    r.where = "sound set \"" + setName + "\"";
    if (!j.is_object()) {
        error = r.where + ": must be an object";
        return false;
    }
    r.CheckKeys(j, {"variants", "seed", "length", "pitch_vary", "loudness_db", "peak_db", "max_rms_db", "limit_db",
                    "post", "layers"});
    if (auto it = j.find("variants"); it != j.end()) {
        if (!it->is_number_integer() || it->get<int>() < 1 || it->get<int>() > 64) r.Fail("\"variants\" must be 1..64");
        else d.variants = it->get<int>();
    }
    if (auto it = j.find("seed"); it != j.end()) {
        // The recipe's seed is mixed with the name's hash rather than replacing it, so sets that
        // share a seed still differ.
        if (!it->is_number_integer()) r.Fail("\"seed\" must be an integer");
        else d.seed = MixSeed(d.seed, static_cast<uint64_t>(it->get<int64_t>()));
    }
    r.Read(j, "length", d.length);
    r.Read(j, "pitch_vary", d.pitchVary);
    r.Read(j, "peak_db", d.peakDb);
    r.Read(j, "max_rms_db", d.maxRmsDb);
    r.Read(j, "loudness_db", d.loudnessDb);
    r.Read(j, "limit_db", d.limitDb);
    if (d.limitDb < 0.0f || d.limitDb > 24.0f) r.Fail("\"limit_db\" must be 0..24");
    r.ReadFilters(j, "post", d.post);
    auto layers = j.find("layers");
    if (layers == j.end() || !layers->is_array() || layers->empty()) {
        r.Fail("needs a non-empty list \"layers\"");
    } else {
        // Stops after the first layer with a problem, and is skipped if one was found earlier.
        // Setting where for each layer makes the message name the layer.
        for (size_t i = 0; i < layers->size() && r.error.empty(); ++i) {
            if (!(*layers)[i].is_object()) {
                r.Fail("layer " + std::to_string(i) + " must be an object");
                break;
            }
            LayerSpec l;
            r.where = "sound set \"" + setName + "\" layer " + std::to_string(i);
            r.ReadLayer((*layers)[i], l);
            d.layers.push_back(std::move(l));
        }
    }
    if (d.length.lo <= 0.0f || d.length.hi <= 0.0f || d.length.hi > 10.0f) r.Fail("\"length\" must be in (0, 10] s");
    if (!r.error.empty()) {
        error = r.error;
        return false;
    }
    *d_ = std::move(d);
    return true;
}

const std::string& SoundRecipe::Name() const { return d_->name; }
int SoundRecipe::Variants() const { return d_->variants; }

// variant counts from 0 and is not checked against Variants(). Nothing is stored between calls, so
// the variants can be rendered in any order. A recipe that was never parsed has no layers and
// gives silence.
AudioClipPtr SoundRecipe::Render(int variant) const {
    const Data& d = *d_;
    const uint64_t variantSeed = MixSeed(d.seed, static_cast<uint64_t>(variant) + 1);
    // A stream of its own for what concerns the whole sound. Length must stay its first draw,
    // because Timing repeats it.
    Rng setRng(MixSeed(variantSeed, 0xC11Full));
    const float length = d.length.Draw(setRng);
    const float vary = d.pitchVary.Draw(setRng);
    // vary is a fraction of the pitch: 0.05 gives a factor between 0.95 and 1.05, shared by all
    // layers so that they stay in tune with each other.
    const float pitchFactor = 1.0f + setRng.Range(-vary, vary);
    const int n = std::max(1, static_cast<int>(length * kRate));
    std::vector<float> mix(static_cast<size_t>(n), 0.0f);
    std::vector<float> layerBuffer;

    for (size_t li = 0; li < d.layers.size(); ++li) {
        const LayerSpec& l = d.layers[li];
        // Each layer is seeded by its position, so changing how one layer draws does not disturb
        // the others. Reordering layers does change them.
        Rng layerRng(MixSeed(variantSeed, li + 1));
        const float start = std::max(0.0f, l.start.Draw(layerRng));
        float layerLen = l.length.Draw(layerRng);
        if (layerLen <= 0) layerLen = length - start;
        const float gain = l.gain.Draw(layerRng);
        // Rounds to the nearest count, so 2.6 gives 3 passes, and the clamp guarantees at least
        // one.
        const int count = std::clamp(static_cast<int>(std::lround(l.repeat.count.Draw(layerRng))), 1, 64);
        const float interval = l.repeat.interval.Draw(layerRng);
        const float gainDecay = l.repeat.gainDecay.Draw(layerRng);
        const float pitchStep = l.repeat.pitchStep.Draw(layerRng);
        float repeatGain = gain, repeatPitch = pitchFactor;
        for (int rep = 0; rep < count; ++rep) {
            // The first pass has no jitter, so the layer begins exactly at its start.
            const float jitter = rep > 0 ? l.repeat.jitter.Draw(layerRng) * layerRng.Bipolar() : 0.0f;
            const float at = start + static_cast<float>(rep) * interval + jitter;
            const int offset = static_cast<int>(std::max(0.0f, at) * kRate);
            // Passes are cut at the end of the sound. One that starts beyond it gets a negative
            // count and is skipped by the test below, as are scraps of 8 samples or fewer.
            const int samples = std::min(static_cast<int>(layerLen * kRate), n - offset);
            if (samples > 8) {
                layerBuffer.assign(static_cast<size_t>(samples), 0.0f);
                // Repeats draw afresh and so differ slightly from one another. As rep stays below
                // 64, steps of 1000 keep the seeds of different layers apart: 1000 to 1063 for the
                // first, 2000 to 2063 for the second.
                Rng passRng(MixSeed(variantSeed, (li + 1) * 1000 + static_cast<uint64_t>(rep)));
                RenderLayer(l, passRng, repeatPitch, layerBuffer);
                for (int i = 0; i < samples; ++i) mix[static_cast<size_t>(offset + i)] += repeatGain * layerBuffer[static_cast<size_t>(i)];
            }
            // Stepped for skipped passes too, so gain and pitch depend on the pass number alone.
            repeatGain *= gainDecay;
            repeatPitch *= pitchStep;
        }
    }

    // Runs over the finished mix, so sweeps here span the whole sound and not a single layer.
    if (!d.post.empty()) {
        Rng postRng(MixSeed(variantSeed, 0x9057ull));
        std::vector<FilterRun> post;
        for (const auto& f : d.post) post.emplace_back(f, postRng, 1.0f, n);
        for (int i = 0; i < n; ++i) {
            float x = mix[static_cast<size_t>(i)];
            for (auto& f : post) x = f.Process(x, i);
            mix[static_cast<size_t>(i)] = x;
        }
    }
    SoftLimit(mix, d.limitDb); // before the DC removal: shaving peaks can shift the mean
    RemoveDc(mix, 1);

    // Cut the inaudible tail so play lengths stay short.
    float peak = 0.0f;
    for (float x : mix) peak = std::max(peak, std::fabs(x));
    // A fully silent mix has no tail to find and keeps its full length.
    if (peak > 0.0f) {
        const float floor = peak * 0.001f; // -60 dB under the peak
        size_t last = mix.size();
        while (last > 0 && std::fabs(mix[last - 1]) < floor) --last;
        // Leaves 10 ms after the last audible sample as room for the closing fade; the result is
        // at least 20 ms long unless the mix was shorter.
        const size_t keep = std::min(mix.size(), last + static_cast<size_t>(0.01f * kRate));
        const size_t minKeep = std::min(mix.size(), static_cast<size_t>(0.02f * kRate));
        mix.resize(std::max(keep, minKeep));
    }
    // Fades come after the trim, which makes a new end, and levelling comes last, so that it
    // measures exactly the samples that are kept.
    FadeEdges(mix, 1, 0.0005f, 0.004f);
    Normalize(mix, 1, d.loudnessDb, d.peakDb, d.maxRmsDb);

    auto clip = std::make_shared<AudioClip>();
    clip->name = d.name + " " + std::to_string(variant + 1);
    clip->channels = 1;
    clip->samples = std::move(mix);
    return clip;
}

// Stands in for Render where the play time is enough: same name, no samples, and a frame count
// from the same seed and first draw. It does not know about the tail trim, so the rendered clip
// can be shorter.
AudioClipPtr SoundRecipe::Timing(int variant) const {
    const Data& d = *d_;
    const uint64_t variantSeed = MixSeed(d.seed, static_cast<uint64_t>(variant) + 1);
    Rng setRng(MixSeed(variantSeed, 0xC11Full));
    const float length = d.length.Draw(setRng); // as Render draws it
    auto clip = std::make_shared<AudioClip>();
    clip->name = d.name + " " + std::to_string(variant + 1);
    clip->channels = 1;
    clip->silentFrames = static_cast<size_t>(std::max(1, static_cast<int>(length * kRate)));
    return clip;
}

// Clip k of the result is variant k.
std::vector<AudioClipPtr> SoundRecipe::RenderAll() const {
    std::vector<AudioClipPtr> clips;
    clips.reserve(static_cast<size_t>(d_->variants));
    for (int k = 0; k < d_->variants; ++k) clips.push_back(Render(k));
    return clips;
}

// Works in place on interleaved samples. The highpass takes out slow drift, and subtracting the
// mean afterwards removes the offset that is left over a short clip.
void RemoveDc(std::vector<float>& x, int channels) {
    if (channels <= 0 || x.empty()) return;
    const size_t frames = x.size() / static_cast<size_t>(channels);
    for (int c = 0; c < channels; ++c) {
        // A new filter per channel, as its state must not carry over from one channel to the next.
        Biquad hp;
        hp.Set(Biquad::Type::Highpass, 20.0f, 0.707f);
        double sum = 0.0;
        for (size_t f = 0; f < frames; ++f) {
            float& s = x[f * static_cast<size_t>(channels) + static_cast<size_t>(c)];
            s = hp.Process(s);
            sum += s;
        }
        const float mean = static_cast<float>(sum / static_cast<double>(std::max<size_t>(1, frames)));
        for (size_t f = 0; f < frames; ++f) x[f * static_cast<size_t>(channels) + static_cast<size_t>(c)] -= mean;
    }
}

// Each fade is held to half the frames, so the two cannot overlap: 10 frames with long fades get 5
// and 5. The first frame becomes 0 as well as the last. A single frame is left unchanged.
void FadeEdges(std::vector<float>& x, int channels, float fadeInSeconds, float fadeOutSeconds) {
    if (channels <= 0 || x.empty()) return;
    const size_t frames = x.size() / static_cast<size_t>(channels);
    const size_t in = std::min(frames / 2, static_cast<size_t>(fadeInSeconds * kRate) + 1);
    const size_t out = std::min(frames / 2, static_cast<size_t>(fadeOutSeconds * kRate) + 1);
    for (size_t f = 0; f < in; ++f) {
        const float g = 0.5f - 0.5f * std::cos(kPi * static_cast<float>(f) / static_cast<float>(in));
        for (int c = 0; c < channels; ++c) x[f * static_cast<size_t>(channels) + static_cast<size_t>(c)] *= g;
    }
    for (size_t k = 0; k < out; ++k) {
        const size_t f = frames - 1 - k; // k = 0 is the last frame, which ends at exactly 0
        const float g = 0.5f - 0.5f * std::cos(kPi * static_cast<float>(k) / static_cast<float>(out));
        for (int c = 0; c < channels; ++c) x[f * static_cast<size_t>(channels) + static_cast<size_t>(c)] *= g;
    }
}

// RMS of the loudest 50 ms, which follows how loud a short hit seems better than an average over
// its tail. Empty input gives -80.
float LoudnessDb(const std::vector<float>& x, int channels) {
    if (channels <= 0 || x.empty()) return -80.0f;
    const size_t window = static_cast<size_t>(0.05f * kRate) * static_cast<size_t>(channels);
    double sum = 0.0, loudest = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        sum += static_cast<double>(x[i]) * x[i];
        // The sum slides along: the new square enters and the one leaving the window is taken out,
        // so the cost does not depend on the window size. Rounding can leave it slightly negative,
        // hence the clamp before the root.
        if (i >= window) sum -= static_cast<double>(x[i - window]) * x[i - window];
        loudest = std::max(loudest, sum);
    }
    // A clip shorter than the window is averaged over its own length, so a 20 ms click is not
    // diluted by 30 ms of nothing.
    const double n = static_cast<double>(std::min(window, x.size()));
    return GainToDb(static_cast<float>(std::sqrt(std::max(0.0, loudest) / n)));
}

void SoftLimit(std::vector<float>& x, float limitDb) {
    if (limitDb <= 0.0f) return;
    float peak = 0.0f;
    for (float s : x) peak = std::max(peak, std::fabs(s));
    if (peak <= 0.0f) return;
    const float knee = peak * DbToGain(-limitDb);
    for (float& s : x) s = knee * std::tanh(s / knee);
}

// Applies one gain, the smallest of three: what reaches the loudness target, what the peak ceiling
// allows and what the RMS ceiling allows. A clip at -20 dB loudness with peaks at -6 wants +6 dB
// for a -14 target, but a -3 peak ceiling holds it to +3.
void Normalize(std::vector<float>& x, int channels, float loudnessDb, float peakDb, float maxRmsDb) {
    float peak = 0.0f;
    double energy = 0.0;
    for (float s : x) {
        peak = std::max(peak, std::fabs(s));
        energy += static_cast<double>(s) * s;
    }
    // Near silence is left as it is rather than raised by a huge gain; this also covers empty
    // input and keeps the divisions below from dividing by zero.
    if (peak <= 1e-9f || x.empty()) return;
    const float rms = static_cast<float>(std::sqrt(energy / static_cast<double>(x.size())));
    const float loud = DbToGain(LoudnessDb(x, channels));
    float gain = DbToGain(loudnessDb) / std::max(loud, 1e-9f);
    gain = std::min(gain, DbToGain(peakDb) / peak);
    gain = std::min(gain, DbToGain(maxRmsDb) / rms);
    for (float& s : x) s *= gain;
}

} // namespace vm
