#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/audio/ClipStats.h"
#include "engine/audio/Music.h"
#include "engine/audio/Synth.h"

namespace vm {
namespace {

using nlohmann::json;

SoundRecipe MustParse(const std::string& name, const json& j) {
    SoundRecipe r;
    std::string error;
    EXPECT_TRUE(r.Parse(name, j, error)) << error;
    return r;
}

int ZeroCrossings(const AudioClip& c, size_t from, size_t to) {
    int n = 0;
    for (size_t i = from + 1; i < to; ++i) n += (c.samples[i - 1] < 0) != (c.samples[i] < 0);
    return n;
}

TEST(SynthRecipe, VariantsAreFixedByTheirSeedAndDifferFromEachOther) {
    const json j = json::parse(R"({
        "variants": 3, "length": [0.2, 0.3], "pitch_vary": 0.1,
        "layers": [{"type": "noise", "color": "pink", "env": {"decay": 0.1}},
                   {"type": "osc", "freq": [200, 400], "env": {"decay": 0.2}}]})");
    const SoundRecipe a = MustParse("Test Set", j);
    const SoundRecipe b = MustParse("Test Set", j);
    ASSERT_EQ(a.Variants(), 3);
    for (int k = 0; k < 3; ++k) {
        const AudioClipPtr x = a.Render(k), y = b.Render(k);
        EXPECT_EQ(x->samples, y->samples) << k;
        EXPECT_EQ(x->name, "Test Set " + std::to_string(k + 1));
    }
    EXPECT_NE(a.Render(0)->samples, a.Render(1)->samples);
    EXPECT_NE(a.Render(1)->samples, a.Render(2)->samples);
    // Another set name is another seed.
    EXPECT_NE(MustParse("Other Set", j).Render(0)->samples, a.Render(0)->samples);
}

TEST(SynthRecipe, OscillatorPitchAndSweepsLandWhereAsked) {
    // A steady 1 kHz tone crosses zero 2000 times a second; a sweep from 2 kHz to 500 Hz
    // crosses more often at the start than at the end.
    const SoundRecipe steady = MustParse("Steady", json::parse(R"({"variants": 1, "length": 0.5,
        "layers": [{"type": "osc", "wave": "sine", "freq": 1000, "env": {"attack": 0.001, "decay": 100}}]})"));
    const AudioClipPtr s = steady.Render(0);
    EXPECT_NEAR(ZeroCrossings(*s, 2400, 21600), 2 * 1000 * 0.4, 4);

    const SoundRecipe sweep = MustParse("Sweep", json::parse(R"({"variants": 1, "length": 0.5,
        "layers": [{"type": "osc", "wave": "triangle", "freq": 2000, "freq_end": 500,
                    "env": {"attack": 0.001, "decay": 100}}]})"));
    const AudioClipPtr w = sweep.Render(0);
    const int early = ZeroCrossings(*w, 0, 4800), late = ZeroCrossings(*w, 19200, 24000);
    EXPECT_GT(early, 3 * late);
}

TEST(SynthRecipe, EveryClipEndsCleanAtItsTargetLevel) {
    // Loud sustained noise with no release of its own: the clip must still end at zero,
    // with no DC, normalized to the peak unless the RMS ceiling is lower.
    const SoundRecipe loud = MustParse("Loud", json::parse(R"({"variants": 1, "length": 0.3,
        "peak_db": -3, "max_rms_db": -30,
        "layers": [{"type": "noise", "env": {"attack": 0.0005, "decay": 100}},
                   {"type": "osc", "wave": "square", "freq": 40, "env": {"decay": 100}}]})"));
    const ClipStats a = AnalyzeClip(*loud.Render(0));
    EXPECT_NEAR(a.rmsDb, -30.0f, 0.05f);
    EXPECT_LT(a.peakDb, -3.0f);
    EXPECT_EQ(a.first, 0.0f);
    EXPECT_EQ(a.last, 0.0f);
    EXPECT_LT(std::fabs(a.dc), 1e-4f);

    const SoundRecipe tick = MustParse("Tick", json::parse(R"({"variants": 1, "length": 0.2, "peak_db": -6, "loudness_db": 0,
        "layers": [{"type": "osc", "freq": 900, "env": {"decay": 0.05}}]})"));
    const ClipStats b = AnalyzeClip(*tick.Render(0));
    EXPECT_NEAR(b.peakDb, -6.0f, 0.05f);
    // The inaudible tail is trimmed: 0.05 s to -60 dB, then a short margin.
    EXPECT_LT(b.seconds, 0.1f);

    // Below both ceilings the loudest 50 ms land on the loudness target.
    const SoundRecipe hum = MustParse("Hum", json::parse(R"({"variants": 1, "length": 0.5, "loudness_db": -20,
        "layers": [{"type": "osc", "freq": 200, "env": {"decay": 2}}]})"));
    EXPECT_NEAR(AnalyzeClip(*hum.Render(0)).loudDb, -20.0f, 0.05f);
}

TEST(SynthRecipe, SoftLimitShavesOnlyThePeaks) {
    std::vector<float> x = {0.0f, 0.1f, -0.1f, 1.0f, -0.8f, 0.05f};
    SoftLimit(x, 6.0f);
    EXPECT_NEAR(x[1], 0.1f, 0.002f); // the body stays as it was
    EXPECT_LT(x[3], 0.55f);          // the peak comes down by about 6 dB
    EXPECT_GT(x[3], std::fabs(x[4])); // and stays the highest
    EXPECT_EQ(x[0], 0.0f);
}

TEST(SynthRecipe, RepeatsAndStartsPlaceEventsInTime) {
    // Three clicks 0.1 s apart, starting at 0.05 s: energy lives around those times only.
    const SoundRecipe r = MustParse("Clicks", json::parse(R"({"variants": 1, "length": 0.4,
        "layers": [{"type": "osc", "freq": 2000, "start": 0.05, "env": {"decay": 0.01},
                    "repeat": {"count": 3, "interval": 0.1, "gain_decay": 1}}]})"));
    const AudioClipPtr c = r.Render(0);
    auto energyAt = [&](float t) {
        double e = 0;
        const size_t from = static_cast<size_t>(t * kAudioSampleRate);
        for (size_t i = from; i < from + 240 && i < c->samples.size(); ++i) e += c->samples[i] * c->samples[i];
        return e;
    };
    for (float t : {0.05f, 0.15f, 0.25f}) EXPECT_GT(energyAt(t), 1.0) << t;
    for (float t : {0.0f, 0.1f, 0.2f}) EXPECT_LT(energyAt(t), 1e-3) << t;
}

TEST(SynthRecipe, BadRecipesAreRefusedWithAReason) {
    struct Case {
        const char* text;
        const char* mentions;
    };
    const Case cases[] = {
        {R"({"length": 0.2})", "layers"},
        {R"({"length": 0.2, "layers": []})", "layers"},
        {R"({"length": 0.2, "layers": [{"type": "banjo"}]})", "banjo"},
        {R"({"length": 0.2, "layers": [{"type": "osc", "freq": "high"}]})", "freq"},
        {R"({"length": 0.2, "layers": [{"type": "osc", "freq": [1, 2, 3]}]})", "freq"},
        {R"({"length": 0.2, "layers": [{"type": "osc", "frequency": 300}]})", "frequency"},
        {R"({"length": 0.2, "layers": [{"type": "noise", "color": "purple"}]})", "purple"},
        {R"({"length": 0.2, "layers": [{"type": "osc", "filters": [{"type": "notch"}]}]})", "notch"},
        {R"({"length": 0.2, "layers": [{"type": "partials"}]})", "partials"},
        {R"({"length": 0.2, "variants": 0, "layers": [{"type": "osc"}]})", "variants"},
        {R"({"length": -1, "layers": [{"type": "osc"}]})", "length"},
        {R"({"length": 0.2, "layers": [{"type": "osc", "env": {"type": "wobbly"}}]})", "wobbly"},
        {R"([1, 2, 3])", "object"},
    };
    for (const Case& c : cases) {
        SoundRecipe r;
        std::string error;
        EXPECT_FALSE(r.Parse("Bad", json::parse(c.text), error)) << c.text;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << c.text << " -> " << error;
        EXPECT_NE(error.find("Bad"), std::string::npos) << error;
    }
}

json SmallTrack() {
    return json::parse(R"({
        "name": "Test Loop", "tempo": 120, "key": "C", "scale": "major", "bars": 2,
        "chords": ["I", "V7"],
        "parts": [
            {"name": "pad", "octave": 3, "reverb": 0.5, "delay": 0.4,
             "instrument": {"wave": "saw", "voices": 2, "detune": 10, "attack": 0.2, "release": 1.5},
             "pattern": ["ch - - -"]},
            {"name": "lead", "octave": 5, "pattern": ["0 - 4 - 7' . c1 c3"]},
            {"name": "drums", "drums": {"kick": ["x...x...x...x..."], "hat": ["..x...x...x...x."]}}
        ]})");
}

TEST(MusicTrack, RendersAStereoLoopOfTheWholeBars) {
    MusicTrack t;
    std::string error;
    ASSERT_TRUE(t.Parse(SmallTrack(), error)) << error;
    EXPECT_EQ(t.Name(), "Test Loop");
    EXPECT_FLOAT_EQ(t.LengthSeconds(), 4.0f); // 2 bars of 4 beats at 120 bpm
    const AudioClipPtr clip = t.Render();
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->channels, 2);
    EXPECT_EQ(clip->Frames(), static_cast<size_t>(4 * kAudioSampleRate));
    const ClipStats s = AnalyzeClip(*clip);
    EXPECT_TRUE(s.finite);
    EXPECT_GT(s.rmsDb, -40.0f);
    // The pad's long release rings past the end and comes back in at the start, so the
    // loop point is just another step of the waveform.
    EXPECT_LT(s.loopJump, 4.0f * s.typicalStep + 1e-4f);
    EXPECT_GT(s.first, 1e-4f);
}

TEST(MusicTrack, NotesAndEchoesRingingPastTheEndComeBackAtTheStart) {
    // Smooth sines only, so any cut at the loop point would stand out: the last note
    // starts on the last step and rings on, through the echo and the hall, into bar 1.
    const json j = json::parse(R"({
        "name": "Smooth", "tempo": 120, "key": "A", "scale": "minor", "bars": 2,
        "parts": [{"name": "tone", "octave": 3, "delay": 0.5, "reverb": 0.5,
                   "instrument": {"wave": "sine", "attack": 0.01, "sustain": 1, "release": 1.2},
                   "pattern": [". . . .", ". . . 4"]}]})");
    MusicTrack t;
    std::string error;
    ASSERT_TRUE(t.Parse(j, error)) << error;
    const AudioClipPtr clip = t.Render();
    ASSERT_TRUE(clip);
    const ClipStats s = AnalyzeClip(*clip);
    // A 165 Hz sine steps at most 2 pi f A / rate per sample; the wrap must do no worse.
    EXPECT_GT(s.first, 0.01f); // the tail is really there at the start
    EXPECT_LT(s.loopJump, 1.5f * s.maxStep);
    EXPECT_LT(s.loopJump, 0.05f);
}

TEST(MusicTrack, CancelStopsRendering) {
    MusicTrack t;
    std::string error;
    ASSERT_TRUE(t.Parse(SmallTrack(), error)) << error;
    std::atomic<bool> cancel{true};
    EXPECT_EQ(t.Render(&cancel), nullptr);
}

TEST(MusicTrack, BadTracksAreRefusedWithAReason) {
    struct Case {
        const char* field;
        json value;
        const char* mentions;
    };
    const Case cases[] = {
        {"name", "", "name"},
        {"key", "H", "key"},
        {"scale", "lydian-flat-13", "scale"},
        {"chords", json::array({"I", "IX"}), "IX"},
        {"bars", 0, "bars"},
        {"parts", json::array(), "parts"},
        {"parts", json::array({{{"name", "lead"}, {"pattern", "0 1 banana"}}}), "banana"},
        {"parts", json::array({{{"name", "lead"}}}), "pattern"},
        {"parts", json::array({{{"drums", {{"kick", "x..q"}}}}}), "q"},
        {"tempo", "fast", "tempo"},
    };
    for (const Case& c : cases) {
        json j = SmallTrack();
        j[c.field] = c.value;
        MusicTrack t;
        std::string error;
        EXPECT_FALSE(t.Parse(j, error)) << c.field;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << c.field << " -> " << error;
    }
}

} // namespace
} // namespace vm
