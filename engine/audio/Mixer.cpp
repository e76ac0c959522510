/*
 * Plays clips through a fixed set of voices, mixes them over a tree of group buses and limits the
 * result. Mixer's calls keep the main thread's books and push commands into a lock-free queue;
 * RenderAll drains that queue, then mixes in blocks, either from SDL's callback or, without a
 * device, from Advance on the calling thread. Word comes back through atomics per slot: which
 * generation ended and which clips may still be read. A slot's generation rises with each accepted
 * Play, so an old handle or a late stop can't touch the slot's next voice.
 */
#include "engine/audio/Mixer.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>
#include <vector>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
// Guards the control register write in RenderAll, which needs the intrinsics header included here.
#define VM_AUDIO_HAS_SSE 1
#endif

#include "engine/core/Log.h"

namespace vm {

namespace {

constexpr int kBlock = 256;          // frames mixed at a time
constexpr int kFadeFrames = 240;     // 5 ms: stop and steal fades
constexpr int kStartFadeFrames = 48; // 1 ms: softens a clip that starts off zero
constexpr int kQueueSize = 1024;
// At or above this cutoff the one-pole filter passes its input through unchanged, so a snapshot's
// 22000 Hz means no filtering at all.
constexpr float kOpenLowpassHz = 20000.0f;
constexpr float kPi = 3.14159265358979f;

// Master names itself as parent, so a walk up the tree has to test for Master to end.
struct GroupInfo {
    const char* name;
    MixerGroup parent;
};
// Indexed by the MixerGroup value, so the rows must keep the enum's order. Each parent must also
// sit at a lower index than its children: RenderBlock runs from the last index to the first and
// relies on children being summed before their parent is processed.
constexpr std::array<GroupInfo, kMixerGroupCount> kGroups = {{
    {"Master", MixerGroup::Master},
    {"Music", MixerGroup::Master},
    {"Sounds", MixerGroup::Master},
    {"Destructions", MixerGroup::Sounds},
    {"Collisions", MixerGroup::Sounds},
    {"Weapons", MixerGroup::Sounds},
    {"Gems", MixerGroup::Sounds},
}};

int Index(MixerGroup g) { return static_cast<int>(g); }

// Turns a cutoff into the share of the gap between input and state that the filter closes per
// frame. At 48000 frames a second, 900 Hz gives 1 - exp(-0.118), about 0.11. The floor of 20 Hz
// keeps the coefficient above zero, since at zero the filter would never follow its input.
float LowpassCoefficient(float hz) {
    if (hz >= kOpenLowpassHz) return 1.0f;
    hz = std::max(hz, 20.0f);
    return 1.0f - std::exp(-2.0f * kPi * hz / static_cast<float>(kAudioSampleRate));
}

// Linear below the knee, then bends smoothly towards 1 so the output never wraps.
inline float SoftClip(float x) {
    // Dividing the excess by the room left above the knee makes the slope 1 on both sides of it,
    // so there is no corner. An input of 1.0 gives over = 1 and comes out as 0.8 + 0.2 * 0.762,
    // about 0.952.
    constexpr float knee = 0.8f;
    const float a = std::fabs(x);
    if (a <= knee) return x;
    const float over = (a - knee) / (1.0f - knee);
    const float y = knee + (1.0f - knee) * std::tanh(over);
    return x < 0 ? -y : y;
}

// Gain and lowpass are the group's own, because its bus also passes through its parents' buses.
// Pitch already holds the product up to Master, because it acts on the voice before any bus.
struct GroupParams {
    float gain = 1.0f;
    float lowpass = 1.0f; // one-pole coefficient; 1 = open
    float pitch = 1.0f;
};

// One flat record serves all four types: Play uses the voice fields, Stop only slot and
// generation, Groups only the array. It holds no owning member, so copying it through the queue
// neither allocates nor frees on the audio thread.
struct Command {
    enum class Type : uint8_t { Play, Stop, StopAll, Groups } type = Type::Play;
    uint32_t slot = 0;
    uint32_t generation = 0;
    // Not owned: the main thread's held list keeps the clip alive until heldFrom passes this
    // generation.
    const AudioClip* clip = nullptr;
    float pitch = 1.0f;
    float gainL = 1.0f;
    float gainR = 1.0f;
    MixerGroup group = MixerGroup::Master;
    bool loop = false;
    std::array<GroupParams, kMixerGroupCount> groups{};
};

// Single producer (main thread), single consumer (audio thread).
class CommandQueue {
public:
    // One entry stays empty so that head == tail can only mean an empty queue, which leaves room
    // for 1023 commands. Returns false when full and changes nothing.
    bool Push(const Command& c) {
        const uint32_t head = head_.load(std::memory_order_relaxed);
        const uint32_t next = (head + 1) % kQueueSize;
        if (next == tail_.load(std::memory_order_acquire)) return false;
        items_[head] = c;
        // The release store comes after the copy and pairs with Pop's acquire load, so the
        // consumer can't see the new head before the item is complete.
        head_.store(next, std::memory_order_release);
        return true;
    }
    bool Pop(Command& c) {
        const uint32_t tail = tail_.load(std::memory_order_relaxed);
        if (tail == head_.load(std::memory_order_acquire)) return false;
        c = items_[tail];
        // Only after the item is copied out may its place be given back; the producer could
        // otherwise overwrite it during the read.
        tail_.store((tail + 1) % kQueueSize, std::memory_order_release);
        return true;
    }

private:
    std::array<Command, kQueueSize> items_{};
    std::atomic<uint32_t> head_{0};
    std::atomic<uint32_t> tail_{0};
};

// What the audio thread knows of one playing clip.
struct VoiceState {
    bool active = false;
    const AudioClip* clip = nullptr;
    uint32_t generation = 0;
    double position = 0.0; // in clip frames
    double rate = 1.0;     // clip frames per output frame at pitch 1
    float pitch = 1.0f;
    float gainL = 1.0f, gainR = 1.0f;
    // Gain reached at the end of the last block, from which MixVoice ramps to gainL and gainR.
    // Play sets both pairs alike, so a new voice relies on startFade for its onset.
    float curL = 0.0f, curR = 0.0f;
    MixerGroup group = MixerGroup::Master;
    bool loop = false;
    int startFade = 0; // frames into the start ramp
    int fadeOut = -1;  // frames left of the stop ramp; -1 = not stopping
};

struct AudioSlot {
    VoiceState voice;
    VoiceState tail; // a stolen voice fading out under its successor
    // Newest generation taken from the queue, kept after the voice ends so that PublishHeld can
    // tell which clips are done with.
    uint32_t lastGeneration = 0;
};

// What the main thread knows of one slot.
struct MainSlot {
    // 0 means the slot has never played; the first voice gets 1.
    uint32_t generation = 0;
    // Set as soon as a stop is queued, so the slot counts as free while the audio thread is still
    // fading the voice.
    bool stopped = true;
    // Higher numbers matter less and are stolen first; 256 is the least important.
    int priority = 256;
    // Order of starting across all slots; among equal priorities the lowest, hence oldest, is
    // stolen.
    uint64_t serial = 0;
    // Clips the audio thread may still read, by generation; dropped once it lets go.
    std::vector<std::pair<uint32_t, AudioClipPtr>> held;
};

struct ExposedParam {
    const char* name;
    MixerGroup group;
    bool isPitch;
};
// Each name maps to one value of one group. Pitch is exposed for Sounds only, and ComputeGroups
// hands it down to the groups below.
constexpr std::array<ExposedParam, 3> kExposed = {{
    {Mixer::kVolumeOfMusic, MixerGroup::Music, false},
    {Mixer::kVolumeOfSounds, MixerGroup::Sounds, false},
    {Mixer::kPitchOfSounds, MixerGroup::Sounds, true},
}};

} // namespace

const char* MixerGroupName(MixerGroup group) {
    const int i = Index(group);
    return (i >= 0 && i < kMixerGroupCount) ? kGroups[static_cast<size_t>(i)].name : "?";
}

bool FindMixerGroup(const std::string& name, MixerGroup& out) {
    for (int i = 0; i < kMixerGroupCount; ++i) {
        if (name == kGroups[static_cast<size_t>(i)].name) {
            out = static_cast<MixerGroup>(i);
            return true;
        }
    }
    return false;
}

MixerGroup MixerGroupParent(MixerGroup group) {
    const int i = Index(group);
    return (i >= 0 && i < kMixerGroupCount) ? kGroups[static_cast<size_t>(i)].parent : MixerGroup::Master;
}

// Walks up until it meets Sounds or Master, so Sounds itself counts as an effect group. An unknown
// value gets Master as its parent and ends as false.
bool IsEffectGroup(MixerGroup group) {
    for (MixerGroup g = group; g != MixerGroup::Master; g = MixerGroupParent(g)) {
        if (g == MixerGroup::Sounds) return true;
    }
    return false;
}

// Split by thread: apart from the constructor, each side touches only its own section and the
// shared one. With no device open, a single thread plays both parts.
struct Mixer::Impl {
    int voiceLimit;

    // ---- main thread ----
    std::vector<MainSlot> main;
    uint64_t serial = 0;
    // Kept apart from the snapshot's volumes and multiplied with them in ComputeGroups, so a
    // transition doesn't overwrite a volume set through SetFloat.
    std::array<float, kMixerGroupCount> exposedDb{};
    std::array<float, kMixerGroupCount> exposedPitch{};
    std::vector<MixerSnapshot> snapshots;
    std::string currentSnapshot = "unpaused";
    MixerSnapshot from, to, now;
    float transitionTime = 0.0f, transitionLength = 0.0f;
    bool transitioning = false;
    std::array<GroupParams, kMixerGroupCount> lastSent{};
    // Fraction of a frame left over between null-device steps; without it the rendered time would
    // drift behind the time passed to Advance.
    double pendingFrames = 0.0;
    std::vector<float> scratch = std::vector<float>(2 * kBlock);
    bool warnedQueueFull = false;
    SDL_AudioDeviceID device = 0;
    bool audioSubsystem = false; // SDL's audio is started (kept after a failed open, see OpenDevice)

    // ---- shared ----
    CommandQueue queue;
    // Written by the audio side and read by Busy. It is compared for equality, so an older value
    // here means the slot's current voice is still queued or sounding.
    std::unique_ptr<std::atomic<uint32_t>[]> finished; // generation that ended, per slot
    // Clips with a lower generation than this may be dropped by the main side.
    std::unique_ptr<std::atomic<uint32_t>[]> heldFrom; // oldest generation still read, per slot
    std::atomic<uint64_t> renderedFrames{0};

    // ---- audio thread ----
    std::vector<AudioSlot> audio;
    // Latest values from a Groups command. groupGain moves to its target over one block; pitch and
    // lowpass take effect with the next block mixed.
    std::array<GroupParams, kMixerGroupCount> groupTarget{};
    std::array<float, kMixerGroupCount> groupGain{};
    // Last filter output for left and right, carried from block to block so the filter runs
    // without a seam.
    std::array<std::array<float, 2>, kMixerGroupCount> lowpassState{};
    std::array<std::array<float, 2 * kBlock>, kMixerGroupCount> bus{};
    float dcX[2] = {0, 0}, dcY[2] = {0, 0};
    float limiterGain = 1.0f;

    explicit Impl(int limit) : voiceLimit(std::clamp(limit, 1, 256)) {
        main.resize(static_cast<size_t>(voiceLimit));
        audio.resize(static_cast<size_t>(voiceLimit));
        finished.reset(new std::atomic<uint32_t>[static_cast<size_t>(voiceLimit)]);
        heldFrom.reset(new std::atomic<uint32_t>[static_cast<size_t>(voiceLimit)]);
        for (int i = 0; i < voiceLimit; ++i) {
            // Before C++20, atomics made by this kind of array new hold no defined value, so each
            // is stored before use.
            finished[static_cast<size_t>(i)].store(0);
            // The first generation is 1, so at the start no held clip counts as released.
            heldFrom[static_cast<size_t>(i)].store(1);
            main[static_cast<size_t>(i)].held.reserve(4);
        }
        exposedDb.fill(0.0f);
        exposedPitch.fill(1.0f);
        groupGain.fill(1.0f);

        MixerSnapshot unpaused;
        unpaused.name = "unpaused";
        unpaused.volumeDb.fill(0.0f);
        unpaused.lowpassHz.fill(22000.0f);
        // Paused: effects duck and go dull behind the menu; the music only steps back.
        MixerSnapshot paused = unpaused;
        paused.name = "paused";
        paused.volumeDb[Index(MixerGroup::Sounds)] = -12.0f;
        paused.lowpassHz[Index(MixerGroup::Sounds)] = 900.0f;
        paused.volumeDb[Index(MixerGroup::Music)] = -4.0f;
        snapshots = {unpaused, paused};
        from = to = now = unpaused;
        // Needs the exposed values and the current snapshot filled in above. Both threads' copies
        // start equal, so no Groups command is due until something changes.
        lastSent = ComputeGroups();
        groupTarget = lastSent;
    }

    const MixerSnapshot* FindSnapshot(const std::string& name) const {
        for (const auto& s : snapshots) {
            if (s.name == name) return &s;
        }
        return nullptr;
    }

    std::array<GroupParams, kMixerGroupCount> ComputeGroups() const {
        std::array<GroupParams, kMixerGroupCount> g{};
        for (int i = 0; i < kMixerGroupCount; ++i) {
            auto& p = g[static_cast<size_t>(i)];
            p.gain = DbToGain(now.volumeDb[static_cast<size_t>(i)]) * DbToGain(exposedDb[static_cast<size_t>(i)]);
            p.lowpass = LowpassCoefficient(now.lowpassHz[static_cast<size_t>(i)]);
            float pitch = 1.0f;
            // Multiplies the pitch of the group and all its ancestors: with Sounds at 0.5, Weapons
            // gets 1 * 0.5 * 1 = 0.5 while Music stays at 1.
            for (MixerGroup at = static_cast<MixerGroup>(i);; at = MixerGroupParent(at)) {
                pitch *= exposedPitch[static_cast<size_t>(Index(at))];
                if (at == MixerGroup::Master) break;
            }
            p.pitch = pitch;
        }
        return g;
    }

    bool Send(const Command& c) {
        if (queue.Push(c)) return true;
        // The queue allows one consumer. With a device open that is the callback, so draining here
        // is only allowed without one.
        if (!device) {
            // No other thread drains the queue: apply what is waiting now.
            ProcessCommands();
            if (queue.Push(c)) return true;
        }
        // Warns once per mixer; a stalled device would otherwise flood the log.
        if (!warnedQueueFull) {
            Log::Warn("Mixer: command queue full, dropping commands (is the audio device stalled?)");
            warnedQueueFull = true;
        }
        return false;
    }

    void SendGroups() {
        const auto groups = ComputeGroups();
        bool same = true;
        for (int i = 0; i < kMixerGroupCount && same; ++i) {
            const auto& a = groups[static_cast<size_t>(i)];
            const auto& b = lastSent[static_cast<size_t>(i)];
            same = a.gain == b.gain && a.lowpass == b.lowpass && a.pitch == b.pitch;
        }
        if (same) return;
        Command c;
        c.type = Command::Type::Groups;
        c.groups = groups;
        // lastSent changes only when the command got through, so after a full queue the next call
        // still sees the difference and sends again.
        if (Send(c)) lastSent = groups;
    }

    void ReleaseClips() {
        for (size_t i = 0; i < main.size(); ++i) {
            auto& held = main[i].held;
            if (held.empty()) continue;
            // Pairs with the release store in PublishHeld: once the new value is seen, the audio
            // side has finished reading the older clips. Clips are freed here, on the main side,
            // so the audio thread never pays for it.
            const uint32_t from = heldFrom[i].load(std::memory_order_acquire);
            held.erase(std::remove_if(held.begin(), held.end(), [from](const auto& h) { return h.first < from; }),
                       held.end());
        }
    }

    // A voice still waiting in the queue counts as busy: with generation 6 queued, finished holds
    // at most 5. This keeps Play from taking the same slot twice before the audio side has run.
    bool Busy(size_t i) const {
        const MainSlot& s = main[i];
        return s.generation != 0 && !s.stopped && finished[i].load(std::memory_order_acquire) != s.generation;
    }

    void UpdateTransition(float dt) {
        if (!transitioning) return;
        transitionTime += dt;
        // A length of zero gives t = 1 at once, which also avoids dividing by zero.
        const float t = transitionLength > 0 ? std::min(1.0f, transitionTime / transitionLength) : 1.0f;
        for (int i = 0; i < kMixerGroupCount; ++i) {
            const size_t k = static_cast<size_t>(i);
            // Volume is blended in decibels: halfway from unpaused to paused, Sounds stands at -6
            // dB. Cutoffs are blended in plain hertz, so the same halfway point is 11450 Hz.
            now.volumeDb[k] = from.volumeDb[k] + (to.volumeDb[k] - from.volumeDb[k]) * t;
            now.lowpassHz[k] = from.lowpassHz[k] + (to.lowpassHz[k] - from.lowpassHz[k]) * t;
        }
        if (t >= 1.0f) transitioning = false;
        SendGroups();
    }

    // ---------------- audio thread ----------------

    void PublishHeld(size_t i) {
        const AudioSlot& s = audio[i];
        uint32_t from = s.lastGeneration + 1;
        if (s.voice.active) from = std::min(from, s.voice.generation);
        if (s.tail.active) from = std::min(from, s.tail.generation);
        heldFrom[i].store(from, std::memory_order_release);
    }

    void ProcessCommands() {
        Command c;
        while (queue.Pop(c)) {
            switch (c.type) {
            case Command::Type::Play: {
                const size_t i = c.slot;
                if (i >= audio.size()) break;
                AudioSlot& s = audio[i];
                if (s.voice.active) {
                    // A stolen voice fades out under the new one instead of cutting off.
                    s.tail = s.voice;
                    // A voice already on its stop ramp keeps its place in it; starting the ramp
                    // again would make the sound jump back up.
                    if (s.tail.fadeOut < 0) s.tail.fadeOut = kFadeFrames;
                    // The stolen voice counts as ended for whoever asks.
                    finished[i].store(s.voice.generation, std::memory_order_release);
                }
                VoiceState v;
                v.active = true;
                v.clip = c.clip;
                v.generation = c.generation;
                // Frames of the clip per output frame: 44100 Hz material played at 48000 Hz
                // advances 0.91875 frames each time. Play has already refused clips with a sample
                // rate of zero or less.
                v.rate = static_cast<double>(c.clip->sampleRate) / kAudioSampleRate;
                v.pitch = c.pitch;
                v.gainL = v.curL = c.gainL;
                v.gainR = v.curR = c.gainR;
                v.group = c.group;
                v.loop = c.loop;
                s.voice = v;
                s.lastGeneration = c.generation;
                // Comes after the voice, tail and lastGeneration are set, because it works out the
                // oldest clip in use from all three.
                PublishHeld(i);
                break;
            }
            case Command::Type::Stop: {
                if (c.slot >= audio.size()) break;
                VoiceState& v = audio[c.slot].voice;
                // The generation test drops a stop meant for an earlier voice in this slot, and
                // the fadeOut test keeps a second stop from restarting the ramp.
                if (v.active && v.generation == c.generation && v.fadeOut < 0) v.fadeOut = kFadeFrames;
                break;
            }
            case Command::Type::StopAll:
                for (auto& s : audio) {
                    // Commands run in the order they were queued, so this stops voices played
                    // before the StopAll and leaves those played after it alone. Tails are already
                    // fading and need nothing.
                    if (s.voice.active && s.voice.fadeOut < 0) s.voice.fadeOut = kFadeFrames;
                }
                break;
            case Command::Type::Groups:
                groupTarget = c.groups;
                break;
            }
        }
    }

    // Reads one frame with bounds handling, for the ends of a clip where MixVoice can't read four
    // neighbours directly. A loop wraps, so index -1 is the last frame; otherwise frames outside
    // the clip are silent.
    float Sample(const AudioClip& clip, size_t frames, long index, int channel, bool loop) const {
        const long n = static_cast<long>(frames);
        if (loop) {
            index %= n;
            if (index < 0) index += n;
        } else if (index < 0 || index >= n) {
            return 0.0f;
        }
        const size_t at = static_cast<size_t>(index) * static_cast<size_t>(clip.channels) + static_cast<size_t>(channel);
        return clip.samples.empty() ? static_cast<float>(clip.pcm[at]) * kPcmScale : clip.samples[at];
    }

    static constexpr float kPcmScale = 1.0f / 32767.0f;

    // Cubic through four neighbouring frames: t = 0 gives x0 and t = 1 gives x1, with slopes taken
    // from the points on either side, so joins between frames stay smooth.
    static inline float Hermite(float xm1, float x0, float x1, float x2, float t) {
        const float c1 = 0.5f * (x1 - xm1);
        const float c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
        const float c3 = 0.5f * (x2 - xm1) + 1.5f * (x0 - x1);
        return ((c3 * t + c2) * t + c1) * t + x0;
    }

    // Mixes one voice into its group's bus; returns false once it has ended.
    std::atomic<bool> silent{false};

    bool MixVoice(VoiceState& v, int frames) {
        const AudioClip& clip = *v.clip;
        const size_t clipFrames = clip.Frames();
        const int ch = clip.channels;
        const float* data = clip.samples.empty() ? nullptr : clip.samples.data();
        const int16_t* pcm = clip.pcm.data();
        // The group's pitch is read once per call, so a change takes hold at a block boundary. A
        // step of 0 freezes the voice in place without ending it.
        const double step = v.rate * static_cast<double>(v.pitch) *
                            static_cast<double>(groupTarget[static_cast<size_t>(Index(v.group))].pitch);
        if (silent.load(std::memory_order_relaxed) || (clip.samples.empty() && clip.pcm.empty())) {
            // Nobody listens (or a clip made only to be timed): move the cursor as the mix
            // would, without making the sound.
            v.curL = v.gainL;
            v.curR = v.gainR;
            v.startFade = std::min(v.startFade + frames, kStartFadeFrames);
            // Ends after the same count as the audible path: a ramp of 240 survives 240 frames,
            // reaching 0, and ends on the next.
            if (v.fadeOut >= 0 && (v.fadeOut -= frames) < 0) return false;
            v.position += step * frames;
            if (v.loop) {
                // A whole block is skipped at once, which can pass the end of a short loop several
                // times, so one subtraction would not do.
                if (clipFrames > 0) v.position = std::fmod(v.position, static_cast<double>(clipFrames));
                return true;
            }
            return v.position < static_cast<double>(clipFrames);
        }
        float* out = bus[static_cast<size_t>(Index(v.group))].data();
        const float dL = (v.gainL - v.curL) / static_cast<float>(frames);
        const float dR = (v.gainR - v.curR) / static_cast<float>(frames);
        float gl = v.curL, gr = v.curR;
        bool alive = true;
        for (int f = 0; f < frames; ++f) {
            // Tested before reading, so a voice that runs out partway through a block leaves the
            // rest of its bus untouched.
            if (!v.loop && v.position >= static_cast<double>(clipFrames)) {
                alive = false;
                break;
            }
            const long i0 = static_cast<long>(v.position);
            const float t = static_cast<float>(v.position - static_cast<double>(i0));
            float l, r;
            // The interpolation reads frames i0 - 1 to i0 + 2; when all four lie inside the clip
            // they are read straight from memory, skipping Sample's checks.
            if (i0 >= 1 && static_cast<size_t>(i0) + 2 < clipFrames) {
                const size_t at = static_cast<size_t>(i0 - 1) * static_cast<size_t>(ch);
                if (data) {
                    const float* p = data + at;
                    l = Hermite(p[0], p[ch], p[2 * ch], p[3 * ch], t);
                    r = ch == 2 ? Hermite(p[1], p[ch + 1], p[2 * ch + 1], p[3 * ch + 1], t) : l;
                } else {
                    const int16_t* p = pcm + at;
                    l = kPcmScale * Hermite(p[0], p[ch], p[2 * ch], p[3 * ch], t);
                    r = ch == 2 ? kPcmScale * Hermite(p[1], p[ch + 1], p[2 * ch + 1], p[3 * ch + 1], t) : l;
                }
            } else {
                float s[4];
                for (int k = 0; k < 4; ++k) s[k] = Sample(clip, clipFrames, i0 - 1 + k, 0, v.loop);
                l = Hermite(s[0], s[1], s[2], s[3], t);
                if (ch == 2) {
                    for (int k = 0; k < 4; ++k) s[k] = Sample(clip, clipFrames, i0 - 1 + k, 1, v.loop);
                    r = Hermite(s[0], s[1], s[2], s[3], t);
                } else {
                    r = l;
                }
            }
            float env = 1.0f;
            if (v.startFade < kStartFadeFrames) {
                // The first frame has a factor of 0 and the 48th has 47/48; from then on the ramp
                // is left out.
                env = static_cast<float>(v.startFade) / kStartFadeFrames;
                ++v.startFade;
            }
            if (v.fadeOut >= 0) {
                env *= static_cast<float>(v.fadeOut) / kFadeFrames;
                // The factor runs from 240/240 down to 1/240 over 240 frames; the frame that would
                // be multiplied by 0 ends the voice instead.
                if (--v.fadeOut < 0) {
                    alive = false;
                    break;
                }
            }
            gl += dL;
            gr += dR;
            // Adds rather than assigns, since other voices share this bus; RenderBlock clears it
            // beforehand.
            out[2 * f] += l * gl * env;
            out[2 * f + 1] += r * gr * env;
            v.position += step;
            // Subtracting keeps the fraction: in a 1000-frame loop, 1000.4 becomes 0.4, so the
            // loop's timing doesn't slip.
            if (v.loop && v.position >= static_cast<double>(clipFrames)) v.position -= static_cast<double>(clipFrames);
        }
        v.curL = v.gainL;
        v.curR = v.gainR;
        return alive;
    }

    // Filters a bus in place and ramps its gain to the target over the block, so a volume change
    // doesn't click. Child buses must already have been added.
    void ProcessGroup(int g, int frames) {
        const size_t k = static_cast<size_t>(g);
        float* b = bus[k].data();
        const float target = groupTarget[k].gain;
        const float a = groupTarget[k].lowpass;
        float gain = groupGain[k];
        const float dg = (target - gain) / static_cast<float>(frames);
        auto& lp = lowpassState[k];
        for (int f = 0; f < frames; ++f) {
            gain += dg;
            float l = b[2 * f], r = b[2 * f + 1];
            if (a < 1.0f) {
                lp[0] += a * (l - lp[0]);
                lp[1] += a * (r - lp[1]);
                l = lp[0];
                r = lp[1];
            } else {
                // Keeps the state on the signal while the filter is open, so it starts from the
                // current level when a cutoff comes in and doesn't jump.
                lp[0] = l;
                lp[1] = r;
            }
            b[2 * f] = l * gain;
            b[2 * f + 1] = r * gain;
        }
        // Stores the exact target instead of the summed steps, so rounding errors don't build up.
        groupGain[k] = target;
    }

    // Moves every voice on by `frames`, noting the ones that end. Silent, this is all a block does.
    void AdvanceVoices(int frames) {
        for (size_t i = 0; i < audio.size(); ++i) {
            AudioSlot& s = audio[i];
            bool changed = false;
            if (s.tail.active && !MixVoice(s.tail, frames)) {
                // A tail reports nothing in finished, since its generation was reported when it
                // was stolen. Only PublishHeld follows, to let its clip go.
                s.tail.active = false;
                changed = true;
            }
            if (s.voice.active && !MixVoice(s.voice, frames)) {
                s.voice.active = false;
                finished[i].store(s.voice.generation, std::memory_order_release);
                changed = true;
            }
            if (changed) PublishHeld(i);
        }
    }

    void RenderBlock(float* out, int frames) {
        if (silent.load(std::memory_order_relaxed)) {
            // Nobody listens: the buses, filters and limiter have nothing to do.
            AdvanceVoices(frames);
            if (out) std::fill(out, out + 2 * frames, 0.0f);
            return;
        }
        for (auto& b : bus) std::fill(b.begin(), b.begin() + 2 * frames, 0.0f);
        AdvanceVoices(frames);
        // Last index first, so the four effect groups reach the Sounds bus before Sounds is
        // filtered and scaled, and both Sounds and Music reach Master before it is.
        for (int g = kMixerGroupCount - 1; g >= 1; --g) {
            ProcessGroup(g, frames);
            float* parent = bus[static_cast<size_t>(Index(kGroups[static_cast<size_t>(g)].parent))].data();
            const float* child = bus[static_cast<size_t>(g)].data();
            for (int f = 0; f < 2 * frames; ++f) parent[f] += child[f];
        }
        ProcessGroup(0, frames);

        // Master: block DC (a voice frozen at pitch 0 holds its last value), then limit.
        constexpr float dcPole = 0.9995f;
        constexpr float threshold = 0.89f; // about -1 dBFS
        // Per-frame shares: attack closes 30% of the gap to a lower gain each frame, while release
        // climbs back with a time constant of 0.15 s, so gain drops fast and recovers without
        // pumping.
        const float attack = 0.3f, release = 1.0f - std::exp(-1.0f / (0.15f * kAudioSampleRate));
        const float* m = bus[0].data();
        for (int f = 0; f < frames; ++f) {
            float y[2];
            for (int c = 0; c < 2; ++c) {
                const float x = m[2 * f + c];
                y[c] = x - dcX[c] + dcPole * dcY[c];
                dcX[c] = x;
                dcY[c] = y[c];
            }
            // Both channels share the louder one's gain, so limiting doesn't shift the stereo
            // image.
            const float peak = std::max(std::fabs(y[0]), std::fabs(y[1]));
            const float want = peak > threshold ? threshold / peak : 1.0f;
            // A sudden peak of 1.78 wants a gain of 0.5, but the first step only goes from 1 to
            // 0.85. The limiter doesn't look ahead, so SoftClip holds the first frames of such a
            // peak under full scale.
            limiterGain += (want - limiterGain) * (want < limiterGain ? attack : release);
            out[2 * f] = SoftClip(y[0] * limiterGain);
            out[2 * f + 1] = SoftClip(y[1] * limiterGain);
        }
    }

    // Applies the waiting commands once, then mixes in pieces of at most kBlock, the size of the
    // buses. A null out is meant for silent running, where no samples are written.
    void RenderAll(float* out, int frames) {
#ifdef VM_AUDIO_HAS_SSE
        // Decaying filters would otherwise crawl through denormals.
        _mm_setcsr(_mm_getcsr() | 0x8040);
#endif
        ProcessCommands();
        int done = 0;
        while (done < frames) {
            const int n = std::min(kBlock, frames - done);
            RenderBlock(out ? out + 2 * done : nullptr, n);
            done += n;
        }
        renderedFrames.fetch_add(static_cast<uint64_t>(frames), std::memory_order_relaxed);
    }

    static void Callback(void* user, Uint8* stream, int bytes) {
        auto* self = static_cast<Impl*>(user);
        // One stereo frame is two floats, 8 bytes, so 4096 bytes are 512 frames.
        self->RenderAll(reinterpret_cast<float*>(stream), bytes / static_cast<int>(2 * sizeof(float)));
    }
};

Mixer::Mixer(int voiceLimit) : impl_(std::make_unique<Impl>(voiceLimit)) {}

// Closing first matters: the callback holds a raw pointer to impl_, which is destroyed after this
// body.
Mixer::~Mixer() { CloseDevice(); }

// Safe to call again: an open device returns true at once, and after a failed open the next call
// tries the device without starting SDL's audio anew. On failure the mixer still works, with
// Advance doing the rendering.
bool Mixer::OpenDevice() {
    if (impl_->device) return true;
    if (!impl_->audioSubsystem) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            Log::Warn("Mixer: no audio (%s); sounds run on the null device", SDL_GetError());
            return false;
        }
        impl_->audioSubsystem = true;
    }
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = kAudioSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = &Impl::Callback;
    want.userdata = impl_.get();
    // No changes allowed: SDL converts to whatever the hardware wants.
    impl_->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!impl_->device) {
        // SDL's audio stays started until CloseDevice: stopping it waits for its device watcher
        // (up to 100 ms), which would hold up the start of a game on a machine without sound.
        Log::Warn("Mixer: could not open the audio device (%s); sounds run on the null device", SDL_GetError());
        return false;
    }
    Log::Info("Mixer: audio device open, %d Hz, %d frames per callback, %d voices", have.freq, have.samples,
              impl_->voiceLimit);
    // SDL opens a device paused; from here on the audio thread, not the caller, drains the queue.
    SDL_PauseAudioDevice(impl_->device, 0);
    return true;
}

void Mixer::CloseDevice() {
    if (impl_->device) {
        SDL_CloseAudioDevice(impl_->device); // waits for a running callback
        impl_->device = 0;
    }
    if (impl_->audioSubsystem) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        impl_->audioSubsystem = false;
    }
}

bool Mixer::HasDevice() const { return impl_->device != 0; }

// Relaxed order is enough, since the flag announces no other data; rendering picks it up on a
// later read.
void Mixer::SetSilent(bool on) { impl_->silent.store(on, std::memory_order_relaxed); }

void Mixer::Advance(float seconds) {
    Impl& m = *impl_;
    // Written as a negation so that NaN, as well as zero and negative time, ends here.
    if (!(seconds > 0.0f)) {
        m.ReleaseClips();
        return;
    }
    // With a device the callback renders at its own pace, so only the transition and the clip list
    // need moving on.
    if (m.device) {
        m.UpdateTransition(seconds);
        m.ReleaseClips();
        return;
    }
    // Null device: step in 10 ms pieces so transitions move while the audio renders.
    float left = seconds;
    while (left > 0.0f) {
        const float chunk = std::min(left, 0.01f);
        left -= chunk;
        m.UpdateTransition(chunk);
        m.pendingFrames += static_cast<double>(chunk) * kAudioSampleRate;
        // Only whole frames are rendered and the rest is carried. At 48000 frames a second, 0.01f
        // comes to just under 480, so the first piece renders 479 and the next makes up for it.
        int frames = static_cast<int>(m.pendingFrames);
        m.pendingFrames -= frames;
        while (frames > 0) {
            const int n = std::min(frames, kBlock);
            // Silent, nothing reads the samples.
            const bool keep = capture_ || !m.silent.load(std::memory_order_relaxed);
            m.RenderAll(keep ? m.scratch.data() : nullptr, n);
            if (capture_) capture_(m.scratch.data(), n);
            frames -= n;
        }
    }
    m.ReleaseClips();
}

void Mixer::SetCapture(std::function<void(const float*, int)> capture) { capture_ = std::move(capture); }

void Mixer::Render(float* out, int frames) {
    if (!out || frames <= 0) return;
    impl_->RenderAll(out, frames);
}

// Takes the first free slot, or else steals the least important voice. An empty handle comes back
// if the clip or group is unusable, everything playing matters more, or the queue is full.
VoiceHandle Mixer::Play(const AudioClipPtr& clip, const PlayParams& params) {
    Impl& m = *impl_;
    if (!clip || clip->Frames() == 0 || (clip->channels != 1 && clip->channels != 2) || clip->sampleRate <= 0) {
        Log::Warn("Mixer: cannot play clip \"%s\" (empty or bad format)", clip ? clip->name.c_str() : "(none)");
        return {};
    }
    if (Index(params.group) < 0 || Index(params.group) >= kMixerGroupCount) {
        Log::Warn("Mixer: clip \"%s\" sent to unknown group %d", clip->name.c_str(), Index(params.group));
        return {};
    }
    if (!std::isfinite(params.pitch) || !std::isfinite(params.volume) || !std::isfinite(params.pan)) {
        Log::Warn("Mixer: clip \"%s\" has a pitch, volume or pan that is not a number; playing it plainly",
                  clip->name.c_str());
        PlayParams plain = params;
        plain.pitch = std::isfinite(params.pitch) ? params.pitch : 1.0f;
        plain.volume = std::isfinite(params.volume) ? params.volume : 1.0f;
        plain.pan = std::isfinite(params.pan) ? params.pan : 0.0f;
        // Every field is finite by now, so this calls itself only once.
        return Play(clip, plain);
    }
    m.ReleaseClips();
    const int priority = std::clamp(params.priority, 0, 256);
    size_t slot = m.main.size();
    for (size_t i = 0; i < m.main.size(); ++i) {
        if (!m.Busy(i)) {
            slot = i;
            break;
        }
    }
    if (slot == m.main.size()) {
        size_t victim = 0;
        for (size_t i = 1; i < m.main.size(); ++i) {
            const MainSlot& a = m.main[i];
            const MainSlot& b = m.main[victim];
            // Picks the highest priority number, then the oldest start: among 128, 200 and 200 it
            // is the older of the two at 200.
            if (a.priority > b.priority || (a.priority == b.priority && a.serial < b.serial)) victim = i;
        }
        // An equal priority still steals, so a new sound replaces an old one of the same rank.
        if (priority > m.main[victim].priority) return {}; // less important than everything playing
        slot = victim;
    }

    MainSlot& s = m.main[slot];
    Command c;
    c.type = Command::Type::Play;
    c.slot = static_cast<uint32_t>(slot);
    // Not written to the slot until the command is accepted; a failed send leaves the current
    // voice and its handle as they were.
    c.generation = s.generation + 1;
    c.clip = clip.get();
    c.pitch = std::clamp(params.pitch, 0.0f, 8.0f);
    c.group = params.group;
    c.loop = params.loop;
    const float volume = std::max(0.0f, params.volume);
    const float pan = std::clamp(params.pan, -1.0f, 1.0f);
    if (clip->channels == 1) {
        // Equal power, scaled so the centre leaves the clip as it is.
        const float theta = (pan + 1.0f) * kPi * 0.25f;
        c.gainL = volume * std::min(1.0f, 1.41421356f * std::cos(theta));
        c.gainR = volume * std::min(1.0f, 1.41421356f * std::sin(theta));
    } else {
        // Stereo clips are balanced, not panned: at 0.5 the left drops to 0.5 and the right stays
        // at 1, with nothing moved across.
        c.gainL = volume * std::min(1.0f, 1.0f - pan);
        c.gainR = volume * std::min(1.0f, 1.0f + pan);
    }
    s.held.emplace_back(c.generation, clip); // before the audio thread can see the pointer
    if (!m.Send(c)) {
        // Takes back the entry just added, as the audio side never got the pointer.
        s.held.pop_back();
        return {};
    }
    s.generation = c.generation;
    s.stopped = false;
    s.priority = priority;
    s.serial = ++m.serial;
    return {static_cast<uint32_t>(slot), s.generation};
}

// The voice counts as stopped once the command is queued, though its fade is still to be heard. If
// the queue is full it stays playing, and the caller may try again.
void Mixer::Stop(VoiceHandle voice) {
    if (!IsPlaying(voice)) return;
    Impl& m = *impl_;
    Command c;
    c.type = Command::Type::Stop;
    c.slot = voice.slot;
    c.generation = voice.generation;
    if (m.Send(c)) m.main[voice.slot].stopped = true;
}

void Mixer::StopAll() {
    Impl& m = *impl_;
    Command c;
    c.type = Command::Type::StopAll;
    if (!m.Send(c)) return;
    for (auto& s : m.main) s.stopped = true;
}

// False for a handle whose slot has since been given to a newer voice, as the generations differ.
bool Mixer::IsPlaying(VoiceHandle voice) const {
    const Impl& m = *impl_;
    if (!voice.Valid() || voice.slot >= m.main.size()) return false;
    return m.main[voice.slot].generation == voice.generation && m.Busy(voice.slot);
}

int Mixer::PlayingCount() const {
    int n = 0;
    for (size_t i = 0; i < impl_->main.size(); ++i) n += impl_->Busy(i) ? 1 : 0;
    return n;
}

int Mixer::VoiceLimit() const { return impl_->voiceLimit; }

bool Mixer::SetFloat(const std::string& name, float value) {
    Impl& m = *impl_;
    for (const auto& p : kExposed) {
        if (name != p.name) continue;
        // Checked first because std::clamp lets NaN through, and the value would then reach every
        // sound in the group. Infinities are simply clamped.
        if (std::isnan(value)) {
            Log::Warn("Mixer: \"%s\" cannot be NaN; kept", p.name);
            return false;
        }
        const size_t g = static_cast<size_t>(Index(p.group));
        if (p.isPitch) {
            m.exposedPitch[g] = std::clamp(value, 0.0f, 4.0f);
        } else {
            m.exposedDb[g] = std::clamp(value, -80.0f, 20.0f);
        }
        m.SendGroups();
        return true;
    }
    Log::Warn("Mixer: no exposed parameter \"%s\"", name.c_str());
    return false;
}

// Gives the value after SetFloat's clamping; for an unknown name it returns false and leaves value
// alone.
bool Mixer::GetFloat(const std::string& name, float& value) const {
    const Impl& m = *impl_;
    for (const auto& p : kExposed) {
        if (name != p.name) continue;
        const size_t g = static_cast<size_t>(Index(p.group));
        value = p.isPitch ? m.exposedPitch[g] : m.exposedDb[g];
        return true;
    }
    return false;
}

// Replaces a snapshot of the same name or adds a new one. Transitions work on copies, so a
// redefinition is heard only at the next TransitionTo.
void Mixer::DefineSnapshot(const MixerSnapshot& snapshot) {
    for (auto& s : impl_->snapshots) {
        if (s.name == snapshot.name) {
            s = snapshot;
            return;
        }
    }
    impl_->snapshots.push_back(snapshot);
}

bool Mixer::TransitionTo(const std::string& snapshot, float seconds) {
    Impl& m = *impl_;
    const MixerSnapshot* target = m.FindSnapshot(snapshot);
    if (!target) {
        Log::Warn("Mixer: no snapshot \"%s\"", snapshot.c_str());
        return false;
    }
    // Starting from the current mix, not the last snapshot, lets a transition interrupt another
    // without a jump.
    m.from = m.now;
    m.to = *target;
    m.currentSnapshot = target->name;
    m.transitionTime = 0.0f;
    m.transitionLength = std::max(0.0f, seconds);
    m.transitioning = true;
    // A length of zero applies now; a longer one waits for Advance to move it.
    if (m.transitionLength == 0.0f) m.UpdateTransition(0.0f);
    return true;
}

const std::string& Mixer::CurrentSnapshot() const { return impl_->currentSnapshot; }

// The snapshot's part alone, without the exposed volume, and partway between two snapshots during
// a transition. The modulo keeps the index within the table.
float Mixer::GroupSnapshotVolumeDb(MixerGroup group) const {
    return impl_->now.volumeDb[static_cast<size_t>(Index(group)) % kMixerGroupCount];
}

float Mixer::GroupLowpassHz(MixerGroup group) const {
    return impl_->now.lowpassHz[static_cast<size_t>(Index(group)) % kMixerGroupCount];
}

// Snapshot and exposed volume combined, but not the parents' gains. It is worked out from the main
// thread's values, so it can run ahead of what is being heard.
float Mixer::GroupGain(MixerGroup group) const {
    return impl_->ComputeGroups()[static_cast<size_t>(Index(group)) % kMixerGroupCount].gain;
}

// Unlike GroupGain, this includes the parents, as ComputeGroups multiplies pitch up to Master.
float Mixer::GroupPitch(MixerGroup group) const {
    return impl_->ComputeGroups()[static_cast<size_t>(Index(group)) % kMixerGroupCount].pitch;
}

// Counts silent frames too, so it serves as a measure of mixer time.
uint64_t Mixer::RenderedFrames() const { return impl_->renderedFrames.load(std::memory_order_relaxed); }

float Mixer::PanForScreen(float screenX01, float spatialBlend) {
    if (std::isnan(screenX01) || std::isnan(spatialBlend)) return 0.0f;
    const float pan = std::clamp(screenX01 * 2.0f - 1.0f, -1.0f, 1.0f);
    return pan * std::clamp(spatialBlend, 0.0f, 1.0f);
}

} // namespace vm
