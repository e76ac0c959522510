/*
 * Drives Mixer directly with generated tones and checks what comes out and when voices end. Time
 * moves only when a test asks for it: Render produces samples to measure, while Advance plays the
 * same time without handing any back. Small helpers build clips and PlayParams, and the
 * VoiceHandle from Play is used afterwards to ask whether that voice still runs. No Mixer is
 * shared between tests, and only the device test opens an output.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/audio/Mixer.h"

namespace vm {
namespace {

// Builds a sine that starts at zero. Frames are interleaved, and each channel gets the same value,
// so a stereo tone is equally loud on both sides.
AudioClipPtr Tone(float seconds, float hz = 440.0f, float amplitude = 0.5f, int channels = 1) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = "tone";
    clip->channels = channels;
    const size_t frames = static_cast<size_t>(seconds * kAudioSampleRate);
    clip->samples.resize(frames * static_cast<size_t>(channels));
    for (size_t f = 0; f < frames; ++f) {
        const float x = amplitude * std::sin(6.2831853f * hz * static_cast<float>(f) / kAudioSampleRate);
        for (int c = 0; c < channels; ++c) clip->samples[f * static_cast<size_t>(channels) + static_cast<size_t>(c)] = x;
    }
    return clip;
}

// Full-scale square wave: the worst case for summing many voices.
AudioClipPtr Square(float seconds) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = "square";
    const size_t frames = static_cast<size_t>(seconds * kAudioSampleRate);
    // The sign flips every 60 frames, so one period is 120 frames, or 400 Hz at 48 kHz.
    for (size_t f = 0; f < frames; ++f) clip->samples.push_back((f / 60) % 2 ? 1.0f : -1.0f);
    return clip;
}

struct Peak {
    float left = 0, right = 0;
};
// Renders the next stretch of audio and returns the highest absolute sample per side. It moves the
// mixer on, so a second call measures what follows; tests use a first call to get past ramps.
Peak RenderPeak(Mixer& m, float seconds) {
    std::vector<float> out(static_cast<size_t>(seconds * kAudioSampleRate) * 2);
    // Render takes frames, not floats: 0.1 s at 48 kHz is 4800 frames in a buffer of 9600 floats.
    m.Render(out.data(), static_cast<int>(out.size() / 2));
    Peak p;
    for (size_t i = 0; i < out.size(); i += 2) {
        p.left = std::max(p.left, std::fabs(out[i]));
        p.right = std::max(p.right, std::fabs(out[i + 1]));
    }
    return p;
}

// Shortens the tests' Play calls. A lower priority number means a more important voice.
PlayParams On(MixerGroup group, float pitch = 1.0f, int priority = 128, bool loop = false) {
    PlayParams p;
    p.group = group;
    p.pitch = pitch;
    p.priority = priority;
    p.loop = loop;
    return p;
}

TEST(Decibels, ConvertBothWaysWithSilenceAtMinus80) {
    struct Case {
        float db, gain;
    };
    // Gain is 10^(dB / 20), so halving the amplitude is -6.0206 dB and a tenth is -20 dB.
    for (const Case c : {Case{0.0f, 1.0f}, Case{-6.0206f, 0.5f}, Case{-20.0f, 0.1f}, Case{6.0206f, 2.0f},
                         Case{-40.0f, 0.01f}}) {
        EXPECT_NEAR(DbToGain(c.db), c.gain, 1e-4f) << c.db;
        EXPECT_NEAR(GainToDb(c.gain), c.db, 1e-3f) << c.gain;
    }
    // The formula alone would give 0.0001 at -80 dB; the floor makes it exact silence. NaN also
    // becomes silence, and a gain of 0 maps back to -80 instead of minus infinity.
    EXPECT_EQ(DbToGain(-80.0f), 0.0f);
    EXPECT_EQ(DbToGain(-200.0f), 0.0f);
    EXPECT_EQ(DbToGain(std::nanf("")), 0.0f);
    EXPECT_EQ(GainToDb(0.0f), -80.0f);
}

TEST(MixerGroups, TreeAndNames) {
    MixerGroup g;
    ASSERT_TRUE(FindMixerGroup("Weapons", g));
    EXPECT_EQ(g, MixerGroup::Weapons);
    // Group names are case sensitive.
    EXPECT_FALSE(FindMixerGroup("weapons", g));
    for (MixerGroup e : {MixerGroup::Destructions, MixerGroup::Collisions, MixerGroup::Weapons, MixerGroup::Gems}) {
        EXPECT_EQ(MixerGroupParent(e), MixerGroup::Sounds) << MixerGroupName(e);
        EXPECT_TRUE(IsEffectGroup(e));
    }
    EXPECT_EQ(MixerGroupParent(MixerGroup::Music), MixerGroup::Master);
    EXPECT_EQ(MixerGroupParent(MixerGroup::Sounds), MixerGroup::Master);
    // Sounds counts as an effect group itself, although its parent is Master, just like that of
    // Music.
    EXPECT_TRUE(IsEffectGroup(MixerGroup::Sounds));
    EXPECT_FALSE(IsEffectGroup(MixerGroup::Music));
    EXPECT_FALSE(IsEffectGroup(MixerGroup::Master));
}

TEST(MixerParameters, ExposedLevelsAndUnknownNames) {
    Mixer m;
    // A value no parameter has, so a GetFloat that returned true without writing would show.
    float v = 123.0f;
    ASSERT_TRUE(m.GetFloat("Volume of Music", v));
    // Volumes are exposed in dB, where 0 leaves the level alone; pitch is a plain factor, where 1
    // does.
    EXPECT_EQ(v, 0.0f);
    ASSERT_TRUE(m.GetFloat("Pitch of Sounds", v));
    EXPECT_EQ(v, 1.0f);

    EXPECT_TRUE(m.SetFloat("Volume of Sounds", -80.0f));
    EXPECT_EQ(m.GroupGain(MixerGroup::Sounds), 0.0f);
    EXPECT_EQ(m.GroupGain(MixerGroup::Music), 1.0f);
    EXPECT_TRUE(m.SetFloat("Volume of Music", -6.0206f));
    EXPECT_NEAR(m.GroupGain(MixerGroup::Music), 0.5f, 1e-4f);

    EXPECT_FALSE(m.SetFloat("Volume of Everything", 0.0f));
    EXPECT_FALSE(m.GetFloat("Volume of Everything", v));
    // A NaN is refused and the earlier -6.0206 dB stays in place, as the next two checks show.
    EXPECT_FALSE(m.SetFloat("Volume of Music", std::nanf("")));
    ASSERT_TRUE(m.GetFloat("Volume of Music", v));
    EXPECT_NEAR(v, -6.0206f, 1e-4f);
}

TEST(MixerParameters, MutedGroupsAreSilentAndTheOthersAreNot) {
    auto clip = Tone(1.0f, 300.0f, 0.5f);
    struct Case {
        const char* param;
        MixerGroup mutedGroup;
        MixerGroup otherGroup;
    };
    // The second case mutes Gems through its parent: only the volume of Sounds is set.
    for (const Case c : {Case{"Volume of Music", MixerGroup::Music, MixerGroup::Weapons},
                         Case{"Volume of Sounds", MixerGroup::Gems, MixerGroup::Music}}) {
        Mixer muted;
        muted.SetFloat(c.param, -80.0f);
        muted.Play(clip, On(c.mutedGroup));
        RenderPeak(muted, 0.1f); // the gain ramps down over the first block
        EXPECT_LT(RenderPeak(muted, 0.2f).left, 1e-3f) << c.param;

        Mixer other;
        other.SetFloat(c.param, -80.0f);
        other.Play(clip, On(c.otherGroup));
        EXPECT_GT(RenderPeak(other, 0.2f).left, 0.4f) << c.param;
    }
}

TEST(MixerSnapshots, TransitionsInterpolateFromWhereTheyAre) {
    Mixer m;
    EXPECT_EQ(m.GroupSnapshotVolumeDb(MixerGroup::Sounds), 0.0f);
    // Read before the transition starts, since the halfway cutoff is worked out from it.
    const float open = m.GroupLowpassHz(MixerGroup::Sounds);

    ASSERT_TRUE(m.TransitionTo("paused", 0.25f));
    m.Advance(0.125f);
    const float pausedDb = -12.0f, pausedHz = 900.0f, pausedMusicDb = -4.0f;
    // Levels move linearly in dB and the cutoff linearly in Hz: half of 0.25 s takes 0 dB to -6 dB
    // on the way to -12.
    EXPECT_NEAR(m.GroupSnapshotVolumeDb(MixerGroup::Sounds), pausedDb / 2, 0.01f);
    EXPECT_NEAR(m.GroupSnapshotVolumeDb(MixerGroup::Music), pausedMusicDb / 2, 0.01f);
    EXPECT_NEAR(m.GroupLowpassHz(MixerGroup::Sounds), (open + pausedHz) / 2, 1.0f);
    EXPECT_EQ(m.GroupSnapshotVolumeDb(MixerGroup::Master), 0.0f);

    // Far more than the 0.125 s left, so this also shows that a transition stops at its target.
    m.Advance(0.5f);
    EXPECT_NEAR(m.GroupSnapshotVolumeDb(MixerGroup::Sounds), pausedDb, 1e-4f);
    EXPECT_NEAR(m.GroupGain(MixerGroup::Sounds), DbToGain(pausedDb), 1e-4f);
    EXPECT_EQ(m.CurrentSnapshot(), "paused");

    // Back halfway from a transition that was itself interrupted halfway.
    ASSERT_TRUE(m.TransitionTo("unpaused", 0.25f));
    m.Advance(0.125f);
    ASSERT_TRUE(m.TransitionTo("paused", 0.25f));
    m.Advance(0.125f);
    // The way back from -12 dB was cut off at -6. The new transition starts there, so halfway to
    // -12 is -9 dB.
    EXPECT_NEAR(m.GroupSnapshotVolumeDb(MixerGroup::Sounds), (pausedDb / 2 + pausedDb) / 2, 0.01f);

    EXPECT_FALSE(m.TransitionTo("underwater", 1.0f));
    // The refused name changes nothing. The current snapshot is already "paused" although that
    // transition is only halfway.
    EXPECT_EQ(m.CurrentSnapshot(), "paused");
}

TEST(MixerSnapshots, PausedMuffles) {
    // A high tone through the paused snapshot's low-pass comes out much weaker.
    auto clip = Tone(1.0f, 6000.0f, 0.5f);
    Mixer normal, paused;
    // A duration of zero applies the snapshot at once.
    paused.TransitionTo("paused", 0.0f);
    paused.SetFloat("Volume of Sounds", 12.0f); // undo the duck, keep the filter
    normal.Play(clip, On(MixerGroup::Weapons));
    paused.Play(clip, On(MixerGroup::Weapons));
    // The first 50 ms are thrown away so that only the settled output is compared.
    RenderPeak(normal, 0.05f);
    RenderPeak(paused, 0.05f);
    EXPECT_GT(RenderPeak(normal, 0.2f).left, 0.4f);
    EXPECT_LT(RenderPeak(paused, 0.2f).left, 0.1f);
}

// Plays a clip and reports after how many 5 ms steps of the null device it stops.
float PlayedSeconds(Mixer& m, const AudioClipPtr& clip, const PlayParams& params) {
    const VoiceHandle h = m.Play(clip, params);
    EXPECT_TRUE(m.IsPlaying(h));
    float t = 0.0f;
    // The result is a multiple of 5 ms, which is why callers allow 6 ms of error. The cap ends the
    // loop for a voice that does not stop.
    while (m.IsPlaying(h) && t < 10.0f) {
        m.Advance(0.005f);
        t += 0.005f;
    }
    return t;
}

TEST(MixerVoices, PitchChangesThePlayedLength) {
    auto clip = Tone(0.5f);
    struct Case {
        float pitch, seconds;
    };
    // Played length is clip length divided by pitch: 0.5 s at 1.5 lasts 0.3333 s.
    for (const Case c : {Case{1.0f, 0.5f}, Case{0.5f, 1.0f}, Case{2.0f, 0.25f}, Case{1.5f, 0.3333f}}) {
        Mixer m;
        EXPECT_NEAR(PlayedSeconds(m, clip, On(MixerGroup::Collisions, c.pitch)), c.seconds, 0.006f) << c.pitch;
    }
}

TEST(MixerVoices, SilentMixerKeepsTheSameTiming) {
    auto clip = Tone(0.5f);
    for (float pitch : {1.0f, 0.5f, 2.0f}) {
        Mixer loud, quiet;
        quiet.SetSilent(true);
        const float heard = PlayedSeconds(loud, clip, On(MixerGroup::Weapons, pitch));
        // Compared with the audible mixer and not with a fixed number, so game logic that waits
        // for a sound behaves the same with audio off.
        EXPECT_NEAR(PlayedSeconds(quiet, clip, On(MixerGroup::Weapons, pitch)), heard, 0.006f) << pitch;
    }
    Mixer quiet;
    quiet.SetSilent(true);
    quiet.Play(clip, On(MixerGroup::Weapons, 1.0f));
    EXPECT_EQ(RenderPeak(quiet, 0.1f).left, 0.0f) << "nothing is mixed";
}

TEST(MixerVoices, PitchOfSoundsMovesEffectGroupsOnly) {
    auto clip = Tone(0.4f);
    for (MixerGroup g : {MixerGroup::Sounds, MixerGroup::Destructions, MixerGroup::Collisions, MixerGroup::Weapons,
                         MixerGroup::Gems}) {
        Mixer m;
        ASSERT_TRUE(m.SetFloat("Pitch of Sounds", 0.5f));
        EXPECT_EQ(m.GroupPitch(g), 0.5f);
        // The voice's own pitch is 1, so the group's 0.5 alone stretches 0.4 s to 0.8 s.
        EXPECT_NEAR(PlayedSeconds(m, clip, On(g)), 0.8f, 0.006f) << MixerGroupName(g);
    }
    // Music and Master lie outside the effect groups, so slow motion leaves them at normal speed.
    for (MixerGroup g : {MixerGroup::Music, MixerGroup::Master}) {
        Mixer m;
        ASSERT_TRUE(m.SetFloat("Pitch of Sounds", 0.5f));
        EXPECT_EQ(m.GroupPitch(g), 1.0f);
        EXPECT_NEAR(PlayedSeconds(m, clip, On(g)), 0.4f, 0.006f) << MixerGroupName(g);
    }
}

TEST(MixerVoices, PitchOfSoundsAppliesToVoicesAlreadyPlaying) {
    // Slow motion starts while a sound plays: the rest of it takes twice as long.
    Mixer m;
    auto clip = Tone(0.4f);
    const VoiceHandle h = m.Play(clip, On(MixerGroup::Destructions));
    m.Advance(0.2f);
    m.SetFloat("Pitch of Sounds", 0.5f);
    // After 0.2 s at full speed, 0.2 s of the clip is left and needs 0.4 s at half speed. At 0.38
    // s it must still play; the next 0.04 s takes it past the end.
    m.Advance(0.38f);
    EXPECT_TRUE(m.IsPlaying(h));
    m.Advance(0.04f);
    EXPECT_FALSE(m.IsPlaying(h));
}

TEST(MixerVoices, PitchZeroFreezesWithoutEnding) {
    Mixer m;
    m.SetFloat("Pitch of Sounds", 0.0f);
    const VoiceHandle h = m.Play(Tone(0.1f), On(MixerGroup::Weapons));
    // Ten times the clip's length passes, but at pitch 0 the play position stands still.
    m.Advance(1.0f);
    EXPECT_TRUE(m.IsPlaying(h));
    // Playback picks up where it froze, so the 0.1 s clip ends within the next 0.11 s.
    m.SetFloat("Pitch of Sounds", 1.0f);
    m.Advance(0.11f);
    EXPECT_FALSE(m.IsPlaying(h));
}

TEST(MixerVoices, LoopsUntilStoppedAndHandlesGoStale) {
    Mixer m;
    auto clip = Tone(0.1f);
    const VoiceHandle loop = m.Play(clip, On(MixerGroup::Music, 1.0f, 0, true));
    m.Advance(1.0f);
    EXPECT_TRUE(m.IsPlaying(loop));
    // The handle reads as stopped at once, while the voice still needs a moment of audio time to
    // fade out. The Advance below gives it that.
    m.Stop(loop);
    EXPECT_FALSE(m.IsPlaying(loop));
    m.Advance(0.05f);
    EXPECT_EQ(m.PlayingCount(), 0);
    // The slot gets reused; the old handle must not read as the new voice.
    const VoiceHandle next = m.Play(clip, On(MixerGroup::Music));
    EXPECT_EQ(next.slot, loop.slot);
    EXPECT_TRUE(m.IsPlaying(next));
    EXPECT_FALSE(m.IsPlaying(loop));
    // A default handle and one with a slot that Play did not return are simply not playing.
    EXPECT_FALSE(m.IsPlaying(VoiceHandle{}));
    EXPECT_FALSE(m.IsPlaying(VoiceHandle{999, 1}));
}

TEST(MixerVoices, ClipsAreReleasedOnceTheAudioSideIsDone) {
    Mixer m;
    auto clip = Tone(0.2f);
    const VoiceHandle h = m.Play(clip, On(MixerGroup::Weapons));
    // The mixer holds its own reference while the voice runs, so the caller may drop the clip.
    EXPECT_GT(clip.use_count(), 1);
    m.Stop(h);
    m.Advance(0.05f); // past the stop fade
    // Back to the test's own reference: the mixer let go of the clip once the fade was over.
    EXPECT_EQ(clip.use_count(), 1);

    auto stolen = Tone(1.0f);
    Mixer one(1);
    one.Play(stolen, On(MixerGroup::Weapons, 1.0f, 100));
    // With a limit of one voice, priority 10 pushes out priority 100.
    one.Play(clip, On(MixerGroup::Weapons, 1.0f, 10));
    one.Advance(0.05f); // the stolen voice's fade is over
    EXPECT_EQ(stolen.use_count(), 1);
}

// Null, empty, three-channel and unknown-group requests each get an invalid handle and leave no
// voice behind.
TEST(MixerVoices, BadClipsAreRefused) {
    Mixer m;
    EXPECT_FALSE(m.Play(nullptr, PlayParams{}).Valid());
    EXPECT_FALSE(m.Play(std::make_shared<AudioClip>(), PlayParams{}).Valid());
    auto odd = Tone(0.1f);
    auto bad = std::make_shared<AudioClip>(*odd);
    bad->channels = 3;
    EXPECT_FALSE(m.Play(bad, PlayParams{}).Valid());
    PlayParams nowhere;
    nowhere.group = static_cast<MixerGroup>(42);
    EXPECT_FALSE(m.Play(odd, nowhere).Valid());
    EXPECT_EQ(m.PlayingCount(), 0);

    // Numbers that are not numbers fall back to plain playback instead of poisoning the mix.
    PlayParams nan;
    nan.pitch = std::nanf("");
    nan.pan = std::nanf("");
    const VoiceHandle h = m.Play(odd, nan);
    EXPECT_TRUE(m.IsPlaying(h));
    const Peak p = RenderPeak(m, 0.05f);
    // Both sides are loud, so the NaN pan was treated as centre.
    EXPECT_GT(p.left, 0.3f);
    EXPECT_GT(p.right, 0.3f);
    m.Advance(0.1f);
    EXPECT_FALSE(m.IsPlaying(h)); // played at pitch 1: a 0.1 s clip is over
}

TEST(MixerVoices, VoiceLimitStealsTheLeastImportantThenOldest) {
    auto clip = Tone(5.0f);
    Mixer m(4);
    ASSERT_EQ(m.VoiceLimit(), 4);
    // Priorities 10, 30, 30 and 20 fill the four voices. Voices b and c tie as least important,
    // and b is older.
    const VoiceHandle a = m.Play(clip, On(MixerGroup::Weapons, 1, 10));
    const VoiceHandle b = m.Play(clip, On(MixerGroup::Weapons, 1, 30));
    const VoiceHandle c = m.Play(clip, On(MixerGroup::Weapons, 1, 30));
    const VoiceHandle d = m.Play(clip, On(MixerGroup::Weapons, 1, 20));
    m.Advance(0.01f);
    EXPECT_EQ(m.PlayingCount(), 4);

    // Less important than everything playing: refused, nothing changes.
    EXPECT_FALSE(m.Play(clip, On(MixerGroup::Weapons, 1, 31)).Valid());
    EXPECT_TRUE(m.IsPlaying(a) && m.IsPlaying(b) && m.IsPlaying(c) && m.IsPlaying(d));

    // More important: takes the place of the oldest of the least important.
    const VoiceHandle e = m.Play(clip, On(MixerGroup::Weapons, 1, 0));
    ASSERT_TRUE(e.Valid());
    EXPECT_FALSE(m.IsPlaying(b));
    EXPECT_TRUE(m.IsPlaying(a) && m.IsPlaying(c) && m.IsPlaying(d) && m.IsPlaying(e));

    // As important as the least important: the older one goes.
    const VoiceHandle f = m.Play(clip, On(MixerGroup::Weapons, 1, 30));
    ASSERT_TRUE(f.Valid());
    EXPECT_FALSE(m.IsPlaying(c));
    EXPECT_EQ(m.PlayingCount(), 4);

    // A voice that ended frees its slot for anyone.
    m.Stop(a);
    // 256 ranks below every playing voice and would be refused by a full mixer, so success proves
    // the slot was free, even without an Advance after Stop.
    EXPECT_TRUE(m.Play(clip, On(MixerGroup::Weapons, 1, 256)).Valid());
}

TEST(MixerOutput, ManyLoudVoicesNeverWrap) {
    Mixer m(32);
    auto clip = Square(1.0f);
    for (int i = 0; i < 32; ++i) {
        // Spreads the voices over group values 1 to 6 and pans from -1 to 1 in steps of 0.5.
        PlayParams p = On(static_cast<MixerGroup>(1 + i % 6));
        p.volume = 2.0f;
        p.pan = static_cast<float>(i % 5) * 0.5f - 1.0f;
        m.Play(clip, p);
    }
    // Another factor of about 4 on the effect groups, on top of each voice's volume of 2.
    m.SetFloat("Volume of Sounds", 12.0f);
    const Peak p = RenderPeak(m, 0.5f);
    EXPECT_LE(p.left, 1.0f);
    EXPECT_LE(p.right, 1.0f);
    // The output must be held within full scale without simply being turned down to nothing.
    EXPECT_GT(p.left, 0.7f);
}

TEST(MixerOutput, PanMovesAMonoVoiceBetweenTheSides) {
    auto clip = Tone(1.0f, 300.0f, 0.5f);
    struct Case {
        float pan;
        bool left, right;
    };
    for (const Case c : {Case{-1.0f, true, false}, Case{1.0f, false, true}, Case{0.0f, true, true}}) {
        Mixer m;
        PlayParams p = On(MixerGroup::Weapons);
        p.pan = c.pan;
        m.Play(clip, p);
        const Peak peak = RenderPeak(m, 0.1f);
        // Comparing booleans checks both directions: a side that should sound must be above 0.4,
        // and one that should not must not be.
        EXPECT_EQ(peak.left > 0.4f, c.left) << c.pan;
        EXPECT_EQ(peak.right > 0.4f, c.right) << c.pan;
        EXPECT_EQ(peak.left < 1e-3f, !c.left) << c.pan;
    }
    // The screen runs from 0 to 1 and the second argument scales the pan. The middle gives 0, the
    // left edge -0.9 at width 0.9, and a position of 2 is held at 1.
    EXPECT_EQ(Mixer::PanForScreen(0.5f, 0.9f), 0.0f);
    EXPECT_NEAR(Mixer::PanForScreen(0.0f, 0.9f), -0.9f, 1e-6f);
    EXPECT_NEAR(Mixer::PanForScreen(2.0f, 1.0f), 1.0f, 1e-6f);
    EXPECT_EQ(Mixer::PanForScreen(1.0f, 0.0f), 0.0f);
}

TEST(MixerDevice, OpensAndClosesOnTheDummyDriver) {
    // The test environment selects SDL's dummy driver; without a device the mixer stays usable.
    Mixer m;
    // Either outcome is accepted. What matters is that HasDevice agrees with it, and that Play,
    // Advance and CloseDevice work both ways.
    const bool opened = m.OpenDevice();
    EXPECT_EQ(m.HasDevice(), opened);
    const VoiceHandle h = m.Play(Tone(0.2f), On(MixerGroup::Weapons));
    EXPECT_TRUE(m.IsPlaying(h));
    m.Advance(0.016f);
    m.CloseDevice();
    EXPECT_FALSE(m.HasDevice());
}

} // namespace
} // namespace vm

namespace vm {
namespace {

// Music is kept as 16-bit PCM: the same stereo clip played from 16 bits (at a pitch, so the
// interpolation and the clip's ends are read) sounds like its floats, and keeps its length.
TEST(MixerVoices, SixteenBitClipsPlayLikeTheirFloats) {
    const AudioClipPtr floats = Tone(0.5f, 330.0f, 0.7f, 2);
    const AudioClipPtr pcm = ToPcm16Clip(floats);
    // The converted clip leaves the float samples empty, so its length has to come from Frames.
    ASSERT_TRUE(pcm->samples.empty());
    ASSERT_EQ(pcm->Frames(), floats->Frames());
    // Values beyond full scale are clamped, evenly on both sides: the lowest result is -32767, not
    // -32768.
    EXPECT_EQ(ToPcm16(1.5f), 32767);
    EXPECT_EQ(ToPcm16(-1.5f), -32767);
    for (float pitch : {1.0f, 0.73f}) {
        SCOPED_TRACE(pitch);
        std::vector<float> out[2];
        const AudioClipPtr clips[2] = {floats, pcm};
        for (int k = 0; k < 2; ++k) {
            // A new mixer for each clip, so both runs start from the same state.
            Mixer m;
            m.Play(clips[k], On(MixerGroup::Music, pitch));
            // At pitch 0.73 the 0.5 s clip lasts about 0.685 s, so 0.8 s of output includes its
            // end.
            out[k].resize(static_cast<size_t>(0.8f * kAudioSampleRate) * 2);
            m.Render(out[k].data(), static_cast<int>(out[k].size() / 2));
        }
        float worst = 0.0f, loud = 0.0f;
        for (size_t i = 0; i < out[0].size(); ++i) {
            worst = std::max(worst, std::fabs(out[0][i] - out[1][i]));
            loud = std::max(loud, std::fabs(out[0][i]));
        }
        // Two silent outputs would agree perfectly, so the tone must be heard before the
        // difference means anything.
        EXPECT_GT(loud, 0.1f);
        // Allows a difference of four 16-bit steps.
        EXPECT_LT(worst, 4.0f / 32767.0f);
    }
}

} // namespace
} // namespace vm
