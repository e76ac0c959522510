#pragma once
// The mixer: voices routed through a small tree of groups, exposed levels in decibels,
// snapshots with timed transitions, and a soft limiter at the master.
//
// Threads: every public call except Render() belongs to the main thread. Render() runs on
// the audio device's thread; the two sides meet only through a lock-free command queue and
// a few atomics, so the audio thread never waits and never allocates.
#include <array>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/audio/AudioClip.h"

namespace vm {

// Master > Music, Sounds; Sounds > Destructions, Collisions, Weapons, Gems.
// Parents come before their children, which the render order relies on.
enum class MixerGroup : uint8_t { Master, Music, Sounds, Destructions, Collisions, Weapons, Gems };
constexpr int kMixerGroupCount = 7;

const char* MixerGroupName(MixerGroup group);
bool FindMixerGroup(const std::string& name, MixerGroup& out);
MixerGroup MixerGroupParent(MixerGroup group); // the master is its own parent
bool IsEffectGroup(MixerGroup group);           // "Sounds" and everything under it

// A mixer state the pause menu moves between. Volumes add to the exposed levels.
struct MixerSnapshot {
    std::string name;
    std::array<float, kMixerGroupCount> volumeDb{};  // 0 = as set by the exposed levels
    std::array<float, kMixerGroupCount> lowpassHz{}; // 20000 and above = no filtering
};

struct VoiceHandle {
    uint32_t slot = 0;
    uint32_t generation = 0; // 0 = no voice
    bool Valid() const { return generation != 0; }
};

struct PlayParams {
    float pitch = 1.0f;    // playback rate; 0.5 plays an octave down and twice as long
    float volume = 1.0f;   // linear gain
    float pan = 0.0f;      // -1 left .. 1 right
    int priority = 128;    // 0 most important .. 256 least
    MixerGroup group = MixerGroup::Master;
    bool loop = false;
};

class Mixer {
public:
    static constexpr int kDefaultVoiceLimit = 32;
    static constexpr const char* kVolumeOfMusic = "Volume of Music";
    static constexpr const char* kVolumeOfSounds = "Volume of Sounds";
    static constexpr const char* kPitchOfSounds = "Pitch of Sounds";

    explicit Mixer(int voiceLimit = kDefaultVoiceLimit);
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // Opens the SDL audio device (float32 stereo 48 kHz). Without one the mixer stays on
    // its null device, where Advance() renders audio on the caller's clock.
    bool OpenDevice();
    void CloseDevice();
    bool HasDevice() const;
    // Headless runs nobody hears: voices keep their timing but no samples are mixed.
    void SetSilent(bool on);

    // Once per frame with real (unscaled) seconds: moves snapshot transitions, releases
    // finished clips, and with the null device renders and drops that much audio.
    void Advance(float seconds);

    // Mixes `frames` stereo frames (interleaved) into `out`. The device callback calls
    // this; with the null device a test or benchmark may call it to read the output.
    void Render(float* out, int frames);

    // Starts a voice. When every voice is busy, a voice at least as important as the
    // least important one (then the oldest) takes its place; otherwise nothing plays and
    // the handle is invalid.
    VoiceHandle Play(const AudioClipPtr& clip, const PlayParams& params);
    void Stop(VoiceHandle voice); // short fade so nothing clicks
    void StopAll();
    bool IsPlaying(VoiceHandle voice) const;
    int PlayingCount() const;
    int VoiceLimit() const;

    // Exposed parameters: "Volume of Music", "Volume of Sounds" (dB, -80 = silence) and
    // "Pitch of Sounds" (multiplies the pitch of every voice in the effect groups).
    bool SetFloat(const std::string& name, float value);
    bool GetFloat(const std::string& name, float& value) const;

    // "paused" and "unpaused" exist from the start; others may be added.
    void DefineSnapshot(const MixerSnapshot& snapshot);
    bool TransitionTo(const std::string& snapshot, float seconds);
    const std::string& CurrentSnapshot() const; // the target of the last transition

    // Current values, for tests and debug views.
    float GroupSnapshotVolumeDb(MixerGroup group) const;
    float GroupLowpassHz(MixerGroup group) const;
    float GroupGain(MixerGroup group) const;  // snapshot and exposed level, linear
    float GroupPitch(MixerGroup group) const; // product of the pitches on the way up
    uint64_t RenderedFrames() const;

    // With the null device, what Advance() renders also goes here (stereo frames, interleaved):
    // a video of a round takes the game's own mix this way. Not silent while it is set.
    void SetCapture(std::function<void(const float* samples, int frames)> capture);

    // Pan for a sound at screen x in 0..1, scaled by how far the source is "spatial".
    static float PanForScreen(float screenX01, float spatialBlend);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::function<void(const float*, int)> capture_;
};

} // namespace vm
