#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/audio/AudioLibrary.h"
#include "engine/audio/ClipStats.h"
#include "engine/audio/Mixer.h"
#include "engine/core/Log.h"

namespace vm {
namespace {

namespace fs = std::filesystem;

// Every set the game looks up by name.
const char* const kGameSets[] = {
    "Damage Wood", "Damage Metal", "Damage Grass", "Damage Rubber", "Damage Plastic", "Damage Glass",
    "Damage Rock", "Damage Carton", "Damage Cotton", "Limb Collision", "Destruction", "Gem Break",
    "Melee Clash", "Ricochet", "Explosion", "Shot Pistol", "Shot Rifle", "Shot Shotgun", "Shot Sniper",
    "Shot Launcher", "Shot Laser", "Shot Flame", "Shot Air", "Shot Nail", "Shot Lightning", "Shot Eater",
    "Throw", "Melee Swing", "Misfire", "Item Collision", "Projectile Stick", "Object Break", "Soul Received",
    "Juice Splat", "Penetration", "Lightning Zap", "Mumble", "Button Click", "Ad Jingle", "Gift Open",
};

// One library for the whole suite. The music renders in the background; only the tests
// that need it wait, the others let the destructor cancel it.
class AudioContent : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        library_ = std::make_unique<AudioLibrary>();
        AudioLibrary::LoadOptions options;
        options.keepAllTracks = true;
        loaded_ = library_->Load("content/audio", options);
    }
    static void TearDownTestSuite() { library_.reset(); }
    static std::unique_ptr<AudioLibrary> library_;
    static bool loaded_;
};
std::unique_ptr<AudioLibrary> AudioContent::library_;
bool AudioContent::loaded_ = false;

TEST_F(AudioContent, LoadsWithoutComplaint) { EXPECT_TRUE(loaded_); }

// A run nobody hears makes its effects as lengths only: every set is there, each clip lasts about
// as long as the real one (the recipe's length, before the quiet tail is cut), and a silent mixer
// plays them to their end; an audible one plays them as silence rather than reading samples.
TEST_F(AudioContent, TimedOnlyEffectsLastTheirRecipesLength) {
    AudioLibrary timed;
    AudioLibrary::LoadOptions options;
    options.renderMusic = false;
    options.synthesizeEffects = false;
    ASSERT_TRUE(timed.Load("content/audio", options));
    EXPECT_EQ(timed.SetNames(), library_->SetNames());
    for (const char* name : kGameSets) {
        SCOPED_TRACE(name);
        const auto& real = library_->Set(name);
        const auto& only = timed.Set(name);
        // Must stop on a mismatch, since the loop below indexes both lists with the same k.
        ASSERT_EQ(only.size(), real.size());
        for (size_t k = 0; k < only.size(); ++k) {
            EXPECT_TRUE(only[k]->samples.empty());
            EXPECT_EQ(only[k]->name, real[k]->name);
            // The timed clip keeps the uncut length, so it may be longer than the real one but not
            // shorter, apart from a millisecond of rounding.
            EXPECT_GE(only[k]->Length(), real[k]->Length() - 1e-3f) << "the real one is cut after its sound";
            EXPECT_LT(only[k]->Length(), real[k]->Length() + 3.0f);
        }
    }
    const AudioClipPtr shot = timed.Set("Explosion").front();
    for (bool silent : {true, false}) {
        Mixer m;
        m.SetSilent(silent);
        PlayParams p;
        p.group = MixerGroup::Destructions;
        const VoiceHandle h = m.Play(shot, p);
        ASSERT_TRUE(m.IsPlaying(h)) << silent;
        float t = 0;
        // Interleaved stereo, 480 frames. At 48 kHz that is 10 ms, so Render and Advance move the
        // clip by the same step that t counts.
        std::vector<float> out(2 * 480);
        // The 10 second cap ends the loop if the voice fails to stop; the length check below then
        // reports it.
        while (m.IsPlaying(h) && t < 10) {
            if (silent) m.Advance(0.01f);
            else m.Render(out.data(), 480);
            t += 0.01f;
        }
        // Two steps of tolerance, because t only grows in steps of 10 ms.
        EXPECT_NEAR(t, shot->Length(), 0.02f) << silent;
    }
}

TEST_F(AudioContent, EveryGameSetHasCleanAudibleVariants) {
    for (const char* name : kGameSets) {
        SCOPED_TRACE(name);
        const auto& clips = library_->Set(name);
        ASSERT_GE(clips.size(), 3u);
        for (size_t k = 0; k < clips.size(); ++k) {
            // The limits below are in dB relative to full scale, so they are negative: a peak of
            // -6 dB passes, -2 dB is too hot and -15 dB too faint.
            const ClipStats s = AnalyzeClip(*clips[k]);
            SCOPED_TRACE(FormatStats(s));
            EXPECT_EQ(clips[k]->channels, 1);
            EXPECT_TRUE(s.finite);
            EXPECT_GT(s.peakDb, -12.0f);  // not silent
            EXPECT_LE(s.peakDb, -2.9f);   // headroom before the mixer
            EXPECT_GT(s.rmsDb, -40.0f);
            EXPECT_LE(s.rmsDb, -11.9f);
            EXPECT_LT(s.first, 1e-4f); // starts and ends at rest: no clicks
            EXPECT_LT(s.last, 1e-4f);
            EXPECT_LT(std::fabs(s.dc), 2e-3f);
            EXPECT_GE(s.seconds, 0.03f);
            EXPECT_LE(s.seconds, 1.6f);
            // Compares each variant with the ones before it, so every pair is checked once:
            // variant 2 against 0 and 1.
            for (size_t j = 0; j < k; ++j) EXPECT_NE(clips[j]->samples, clips[k]->samples) << "variants " << j << ", " << k;
        }
    }
}

// Voices, tunes and whooshes have no hard attack of their own: one that reaches most of its
// peak within a millisecond is a click the ear hears over everything else.
TEST_F(AudioContent, SoftSoundsComeInWithoutAClick) {
    for (const char* name : {"Mumble", "Ad Jingle", "Soul Received", "Melee Swing", "Throw", "Shot Air", "Shot Flame"}) {
        SCOPED_TRACE(name);
        const auto& clips = library_->Set(name);
        ASSERT_FALSE(clips.empty());
        for (size_t k = 0; k < clips.size(); ++k) {
            const std::vector<float>& x = clips[k]->samples;
            // Number of samples in the first millisecond: 48000 / 1000 * 1 gives 48 for a mono
            // clip. The minimum keeps it within a shorter clip.
            const size_t head = std::min(x.size(), static_cast<size_t>(clips[k]->sampleRate / 1000 * clips[k]->channels));
            float early = 0.0f, peak = 0.0f;
            for (size_t i = 0; i < x.size(); ++i) {
                peak = std::max(peak, std::fabs(x[i]));
                if (i < head) early = std::max(early, std::fabs(x[i]));
            }
            // Relative to the clip's own peak: with a peak of 0.5 the first millisecond must stay
            // under 0.2. The comparison is strict, so a wholly silent clip fails too.
            EXPECT_LT(early, 0.4f * peak) << "variant " << k << ": " << early << " of " << peak;
        }
    }
}

TEST_F(AudioContent, SetsAreBalancedAgainstEachOther) {
    // Average loudness per set: none stands far above or below the rest.
    std::map<std::string, float> loudness;
    float sum = 0.0f;
    for (const auto& name : library_->SetNames()) {
        float total = 0.0f;
        const auto& clips = library_->Set(name);
        for (const auto& c : clips) total += AnalyzeClip(*c).loudDb;
        loudness[name] = total / static_cast<float>(clips.size());
        sum += loudness[name];
    }
    // A mean of set averages, so a set with many variants weighs no more than one with few. With a
    // mean of -18 dB a set may lie between -27 and -12 dB.
    const float mean = sum / static_cast<float>(loudness.size());
    for (const auto& [name, level] : loudness) {
        EXPECT_LT(level - mean, 6.0f) << name << " is much louder than the average set";
        EXPECT_GT(level - mean, -9.0f) << name << " is much quieter than the average set";
    }
}

// The library is shared, so this name must be one that no other test looks up; an earlier lookup
// could use up the single log line.
TEST_F(AudioContent, UnknownSetIsEmptyAndLoggedOnce) {
    std::vector<std::string> lines;
    Log::SetSink([&](LogLevel, const std::string& text) { lines.push_back(text); });
    EXPECT_TRUE(library_->Set("Kazoo Solo").empty());
    EXPECT_TRUE(library_->Set("Kazoo Solo").empty());
    EXPECT_FALSE(library_->HasSet("Kazoo Solo"));
    // The sink holds a reference to the local lines, so it has to be replaced before the test
    // returns.
    Log::SetSink({});
    int mentions = 0;
    // Adds one per line that contains the name, however often it occurs in that line.
    for (const auto& l : lines) mentions += l.find("Kazoo Solo") != std::string::npos;
    EXPECT_EQ(mentions, 1);
}

TEST_F(AudioContent, MusicTracksLoopAndSitUnderTheEffects) {
    ASSERT_TRUE(library_->WaitForTracks());
    ASSERT_GE(library_->TrackCount(), 4);
    EXPECT_EQ(library_->TrackName(0), "Nighttime Escape");
    // Indices on either side of the valid range give an empty name, and a track past the end gives
    // null.
    EXPECT_EQ(library_->TrackName(-1), "");
    EXPECT_EQ(library_->TrackName(library_->TrackCount()), "");
    EXPECT_EQ(library_->Track(library_->TrackCount()), nullptr);

    // Effects are judged by their loudest 50 ms, music by its whole RMS.
    float effects = 0.0f;
    // Counts clips, not sets, so here a set with more variants does weigh more.
    int count = 0;
    for (const auto& name : library_->SetNames()) {
        for (const auto& c : library_->Set(name)) {
            effects += AnalyzeClip(*c).loudDb;
            ++count;
        }
    }
    effects /= static_cast<float>(count);

    for (int i = 0; i < library_->TrackCount(); ++i) {
        SCOPED_TRACE(library_->TrackName(i));
        // Stops before the clip is dereferenced below.
        ASSERT_TRUE(library_->IsTrackReady(i));
        const AudioClipPtr clip = library_->Track(i);
        const ClipStats s = AnalyzeClip(*clip);
        SCOPED_TRACE(FormatStats(s));
        EXPECT_FALSE(library_->TrackName(i).empty());
        EXPECT_EQ(clip->channels, 2);
        EXPECT_GE(s.seconds, 30.0f);
        EXPECT_LE(s.seconds, 60.0f);
        EXPECT_TRUE(s.finite);
        EXPECT_LE(s.peakDb, -3.0f);
        EXPECT_LT(std::fabs(s.dc), 1e-3f);
        // Roughly 6 dB under the effects, and not buried.
        EXPECT_LT(s.rmsDb, effects - 4.0f);
        // With effects averaging -18 dB, the track's RMS must lie between -28 and -22 dB.
        EXPECT_GT(s.rmsDb, effects - 10.0f);
        // Seamless: stepping from the last sample to the first is like any other step.
        EXPECT_LT(s.loopJump, 4.0f * s.typicalStep + 1e-4f);
    }
    for (int i = 1; i < library_->TrackCount(); ++i) EXPECT_NE(library_->TrackName(i), library_->TrackName(0));
}

// The game keeps the playing track and the next: the rest are let go, a clip handed out stays
// whole, and a track made again is the same track. Tracks kept as 16-bit are written straight
// from the mix: exactly the float track rounded.
TEST_F(AudioContent, KeepsThePlayingTrackAndTheNextOne) {
    ASSERT_TRUE(library_->WaitForTracks());
    ASSERT_GE(library_->TrackCount(), 4);
    const int last = library_->TrackCount() - 1;
    AudioLibrary game;
    ASSERT_TRUE(game.Load("content/audio"));
    game.SetPlayingTrack(1);
    game.SetPlayingTrack(2); // moved on before 1 was made
    ASSERT_TRUE(game.WaitForTracks());
    auto ready = [&] {
        std::vector<int> out;
        for (int i = 0; i < game.TrackCount(); ++i)
            if (game.IsTrackReady(i)) out.push_back(i);
        return out;
    };
    EXPECT_EQ(ready(), (std::vector<int>{2, 3}));
    const AudioClipPtr held = game.Track(2);
    const AudioClipPtr ahead = game.Track(3);
    game.SetPlayingTrack(3);
    ASSERT_TRUE(game.WaitForTracks());
    EXPECT_EQ(game.Track(3), ahead); // made once, not again
    EXPECT_EQ(game.Track(2), nullptr);
    ASSERT_EQ(held->pcm, library_->Track(2)->pcm);
    game.SetPlayingTrack(last); // the next of the last is the first
    ASSERT_TRUE(game.WaitForTracks());
    EXPECT_TRUE(game.IsTrackReady(last));
    EXPECT_TRUE(game.IsTrackReady(0));
    for (int i : {0, last}) {
        SCOPED_TRACE(i);
        ASSERT_FALSE(game.Track(i)->pcm.empty());
        EXPECT_EQ(game.Track(i)->pcm, library_->Track(i)->pcm);
    }

    AudioLibrary floats;
    AudioLibrary::LoadOptions options;
    options.music16Bit = false;
    options.musicInBackground = false;
    ASSERT_TRUE(floats.Load("content/audio", options));
    for (int i : {0, 1}) {
        SCOPED_TRACE(i);
        const AudioClipPtr f = floats.Track(i), p = library_->Track(i);
        ASSERT_TRUE(f && p);
        ASSERT_EQ(f->samples.size(), p->pcm.size());
        size_t differ = 0;
        for (size_t k = 0; k < f->samples.size(); ++k) differ += ToPcm16(f->samples[k]) != p->pcm[k];
        EXPECT_EQ(differ, 0u);
    }
}

TEST_F(AudioContent, RendersEverythingToWavFiles) {
    // The process id keeps test runs going on at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("velmora_wav_" + std::to_string(::getpid()));
    ASSERT_TRUE(library_->WaitForTracks());
    ASSERT_TRUE(RenderSoundsToWav(*library_, dir.string()));
    size_t clips = 0;
    for (const auto& name : library_->SetNames()) clips += library_->Set(name).size();
    size_t wavs = 0;
    for (const auto& e : fs::directory_iterator(dir)) wavs += e.path().extension() == ".wav";
    // One file per effect variant and one per track, which is why the tracks had to be finished
    // first.
    EXPECT_EQ(wavs, clips + static_cast<size_t>(library_->TrackCount()));
    EXPECT_TRUE(fs::exists(dir / "levels.txt"));

    // A written file holds exactly its clip as 16-bit PCM.
    const AudioClipPtr clip = library_->Set("Shot Pistol")[0];
    // Spaces in the set name become underscores and variants count from 1, so clip [0] is file _1.
    const fs::path file = dir / "Shot_Pistol_1.wav";
    ASSERT_TRUE(fs::exists(file));
    // A 44 byte header, then two bytes per sample: 2000 samples make 4044 bytes.
    EXPECT_EQ(fs::file_size(file), 44u + 2u * clip->samples.size());
    std::ifstream in(file, std::ios::binary);
    char riff[4];
    in.read(riff, 4);
    EXPECT_EQ(std::string(riff, 4), "RIFF");
    in.seekg(44 + 2 * 1000);
    unsigned char b[2];
    in.read(reinterpret_cast<char*>(b), 2);
    // Low byte first: 0x34, 0x12 becomes 0x1234. The cast restores the sign, so 0xFF, 0xFF reads
    // as -1.
    const int16_t v = static_cast<int16_t>(b[0] | (b[1] << 8));
    EXPECT_NEAR(v / 32767.0f, clip->samples[1000], 1.0f / 32767.0f);
    fs::remove_all(dir);
}

TEST(AudioLibrary, BadContentIsLoggedAndSkipped) {
    const fs::path dir = fs::temp_directory_path() / ("velmora_bad_audio_" + std::to_string(::getpid()));
    fs::create_directories(dir / "sounds");
    fs::create_directories(dir / "music");
    // The temporary stream closes at the end of the statement, so the text is on disk before Load
    // reads it. "Broken" has no layers, yet "Good" beside it must survive.
    std::ofstream(dir / "sounds" / "a.json") << R"({"Good": {"variants": 3, "length": 0.1,
        "layers": [{"type": "osc", "env": {"decay": 0.05}}]}, "Broken": {"length": 0.1}})";
    std::ofstream(dir / "sounds" / "b.json") << "{ this is not json";
    std::ofstream(dir / "music" / "t.json") << R"({"name": "Bad Track", "key": "Q", "parts": []})";
    int errors = 0;
    Log::SetSink([&](LogLevel level, const std::string&) { errors += level == LogLevel::Error; });
    AudioLibrary lib;
    EXPECT_FALSE(lib.Load(dir.string()));
    Log::SetSink({});
    // One error each for the recipe without layers, the unparsable file and the track with the bad
    // key.
    EXPECT_EQ(errors, 3);
    // Load returning false means something was wrong, not that nothing is usable.
    EXPECT_EQ(lib.Set("Good").size(), 3u);
    EXPECT_FALSE(lib.HasSet("Broken"));
    EXPECT_EQ(lib.TrackCount(), 0);
    // With no track to render there is nothing to wait for, and that counts as success.
    EXPECT_TRUE(lib.WaitForTracks());
    fs::remove_all(dir);

    AudioLibrary missing;
    // Swallows the messages this load is expected to cause. The directory was removed above, so
    // the path cannot exist.
    Log::SetSink([](LogLevel, const std::string&) {});
    EXPECT_FALSE(missing.Load((dir / "nowhere").string()));
    Log::SetSink({});
    EXPECT_TRUE(missing.SetNames().empty());
}

} // namespace
} // namespace vm
