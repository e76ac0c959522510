/*
 * Plays effects as short-lived child objects and keeps one long-lived source for music. Each
 * MakeSound overload ends in MakeSoundAt, which picks a clip, starts it and schedules its object
 * for destruction. Awake prepares the containers, the music source and the track lists that Start
 * then needs to choose a track. Music requests by index go through PlayTrack, which either hands a
 * ready clip to PlayMusic or leaves the index in pendingTrack_ for Update to retry each frame. The
 * chosen track and its name live in SaveData, the levels in ManagerSettings and the mixer.
 */
#include "rules/ManagerAudio.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "rules/ManagerSettings.h"
#include "rules/RecordRanges.h"
#include "rules/SaveData.h"
#include "rules/SceneEvents.h"

using vm::Audio;
using vm::AudioClipPtr;
namespace Log = vm::Log;
using vm::Mixer;

namespace {

// Used both to name the container objects and in log lines. A value cast from outside the enum
// passes through the switch and gives "unknown".
const char* GroupName(ManagerAudio::mixerGroup group) {
    switch (group) {
    case ManagerAudio::mixerGroup::Destructions: return "Destructions";
    case ManagerAudio::mixerGroup::Collisions: return "Collisions";
    case ManagerAudio::mixerGroup::Weapons: return "Weapons";
    case ManagerAudio::mixerGroup::Gems: return "Gems";
    }
    return "unknown";
}

// Awake pairs this array by index with its own list of containers, so the two must keep the same
// order and length.
constexpr ManagerAudio::mixerGroup kGroups[] = {
    ManagerAudio::mixerGroup::Destructions, ManagerAudio::mixerGroup::Collisions,
    ManagerAudio::mixerGroup::Weapons, ManagerAudio::mixerGroup::Gems};

} // namespace

// ---- Life ----

void ManagerAudio::Awake() {
    // The component that woke last is the current one.
    instance = this;
    vm::Engine& eng = vm::Engine::Get();

    // Whatever the scene did not supply is made here, under this object, so it lives as long.
    vm::ObjRef* containers[] = {&destructionsGroup, &collisionsGroup, &weaponsGroup, &gemsGroup};
    for (size_t i = 0; i < std::size(kGroups); ++i)
        if (!*containers[i]) *containers[i] = eng.CreateObject(GroupName(kGroups[i]), gameObject());
    if (!audioSourceMusic) {
        auto* source = eng.CreateObject("Music", gameObject())->AddComponent<vm::AudioSource>();
        source->loop = true;  // every track is rendered as a seamless loop
        source->priority = 0; // effects never take the music's voice
        source->outputAudioMixerGroup = mixerGroupMusic;
        audioSourceMusic = source;
    }
    // Clips already in the list win over the library's set.
    if (meleeCollisionSounds.empty()) meleeCollisionSounds = Audio::library().Set("Melee Clash");
    FillTracksFromLibrary();
}

void ManagerAudio::OnEnable() {
    // The handler empties the list of effect sources, so effect priorities count from 1 again
    // after a scene load. It is registered under this object's address, which is also the key for
    // removing it.
    SceneEvents::loaded.Add(this, [this] { OnSceneLoaded(); });
}

void ManagerAudio::OnDisable() { SceneEvents::loaded.Remove(this); }

void ManagerAudio::Start() {
    const int track = SelectedTrack();
    if (track < 0) {
        Log::Dev("Music: no tracks to play");
        return;
    }
    PlayTrack(track);
}

void ManagerAudio::Update() {
    FollowTimeScale();
    // A track is waiting. The index is checked again because the track list is public and may have
    // become shorter since the request. Once the clip is there, PlayMusic resets pendingTrack_, so
    // the track is started once, not on every frame.
    if (pendingTrack_ >= 0) {
        if (pendingTrack_ >= static_cast<int>(musicTracks.size())) {
            pendingTrack_ = -1;
            return;
        }
        TakeReadyTrack(pendingTrack_);
        if (musicTracks[static_cast<size_t>(pendingTrack_)]) PlayMusic(musicTracks[static_cast<size_t>(pendingTrack_)]);
    }
}

void ManagerAudio::OnDestroy() {
    // Another ManagerAudio may have taken over the pointer by now; clearing it unconditionally
    // would drop that one.
    if (instance == this) instance = nullptr;
}

ManagerAudio::~ManagerAudio() {
    SceneEvents::loaded.Remove(this); // the handler holds this object
    if (instance == this) instance = nullptr;
}

// ---- Effects ----

vm::GameObject* ManagerAudio::ContainerOf(mixerGroup group) const {
    switch (group) {
    case mixerGroup::Destructions: return destructionsGroup.get();
    case mixerGroup::Collisions: return collisionsGroup.get();
    case mixerGroup::Weapons: return weaponsGroup.get();
    case mixerGroup::Gems: return gemsGroup.get();
    }
    return nullptr;
}

// Returns false for a value outside the enum and leaves `out` unwritten, so the caller must check
// the result before using it.
bool ManagerAudio::OutputOf(mixerGroup group, vm::MixerGroup& out) const {
    switch (group) {
    case mixerGroup::Destructions: out = mixerGroupDestructions; return true;
    case mixerGroup::Collisions: out = mixerGroupCollisions; return true;
    case mixerGroup::Weapons: out = mixerGroupWeapons; return true;
    case mixerGroup::Gems: out = mixerGroupGems; return true;
    }
    return false;
}

void ManagerAudio::MakeSound(const std::vector<AudioClipPtr>& clips, const vm::Transform& transform,
                             mixerGroup group) {
    // The object's name serves only the log lines; a transform without an object passes an empty
    // one.
    MakeSoundAt(clips, transform.position(), group, transform.gameObject() ? transform.gameObject()->name : "");
}

void ManagerAudio::MakeSound(const std::vector<AudioClipPtr>& clips, vm::Vec2 position, mixerGroup group) {
    MakeSoundAt(clips, position, group, "");
}

void ManagerAudio::MakeSound(const std::string& setName, const vm::Transform& transform, mixerGroup group) {
    // Checked here as well as in MakeSoundAt so that no library lookup or string building is done
    // while sounds are off.
    if (!ManagerSettings::areSoundsEnabled()) return;
    MakeSoundAt(Audio::library().Set(setName), transform.position(), group, "set \"" + setName + "\"");
}

void ManagerAudio::MakeSound(const std::string& setName, vm::Vec2 position, mixerGroup group) {
    if (!ManagerSettings::areSoundsEnabled()) return;
    MakeSoundAt(Audio::library().Set(setName), position, group, "set \"" + setName + "\"");
}

// The common end of all overloads. Settings, group and clip are all checked before an object is
// created, so a refused request leaves nothing behind in the scene.
void ManagerAudio::MakeSoundAt(const std::vector<AudioClipPtr>& clips, vm::Vec2 position, mixerGroup group,
                               const std::string& from) {
    if (!ManagerSettings::areSoundsEnabled()) return;
    vm::MixerGroup output;
    if (!OutputOf(group, output)) {
        Log::Warn("MakeSound: no effect group %d; nothing plays", static_cast<int>(group));
        return;
    }
    if (clips.empty()) {
        Log::Dev("MakeSound: no clips (%s, %s group); nothing plays", from.empty() ? "no object" : from.c_str(),
                 GroupName(group));
        return;
    }
    const AudioClipPtr& clip = clips[static_cast<size_t>(vm::Random::Range(0, static_cast<int>(clips.size())))];
    if (!clip) {
        Log::Dev("MakeSound: a clip of %s is missing; nothing plays", from.empty() ? "the list" : from.c_str());
        return;
    }

    vm::Engine& eng = vm::Engine::Get();
    vm::GameObject* obj = eng.CreateObject(clip->name, ContainerOf(group));
    obj->transform.SetPosition(position);
    auto* source = obj->AddComponent<vm::AudioSource>();
    source->spatialBlend = 0.9f;
    // Playback begins with the explicit Play below, after clip, pitch, priority and output are
    // set.
    source->playOnAwake = false;
    source->clip = clip;
    source->pitch = vm::Random::Range(ManagerSettings::minSoundsPitch, ManagerSettings::maxSoundsPitch);
    // Added before the priority is read, so the first effect gets 1 and stays apart from the
    // music's 0. Finished effects keep their entries until the next scene load, so the number
    // counts effects started, not effects still sounding.
    activeSoundsAudioSources.emplace_back(source);
    source->priority = static_cast<int>(activeSoundsAudioSources.size());
    source->outputAudioMixerGroup = output;
    source->Play();
    // The lifetime needs the pitch drawn above: a lower pitch makes the clip last longer.
    eng.Destroy(obj, EffectLifetime(clip->Length(), source->pitch));
}

// Returns the delay in game seconds before an effect's object may be destroyed. The mixer pitch is
// brought up to date first, since the time scale may have changed after the last Update.
float ManagerAudio::EffectLifetime(float clipLength, float sourcePitch) {
    // The delay runs on game time; the voice runs on real time at the source's pitch times the
    // effects' pitch. Game seconds per second of clip are 1 / pitch in slow motion (the effects'
    // pitch equals the time scale) and g / pitch in normal play at gameplay speed g, so the
    // larger of the two covers the clip whatever the time scale does while it plays.
    FollowTimeScale();
    float effectsPitch = 1.0f;
    Audio::mixer().GetFloat(Mixer::kPitchOfSounds, effectsPitch);
    const float timeScale = vm::Time::timeScale();
    float stretch = std::max(1.0f, RecordRanges::GameplaySpeed());
    // With the pitch in step this ratio is 1 or the gameplay speed, which the line above already
    // covers; it matters when the mixer reports a lower pitch. A pitch of zero is skipped to avoid
    // dividing by it.
    if (effectsPitch > 0.0f) stretch = std::max(stretch, timeScale / effectsPitch);
    // A 2 second clip at source pitch 0.8 and gameplay speed 1.5 gives 2 / 0.8 * 1.5 = 3.75
    // seconds. The floor of 0.01 keeps a zero or negative pitch from giving an infinite or
    // negative delay.
    const float seconds = clipLength / std::max(sourcePitch, 0.01f) * stretch;
    return std::isfinite(seconds) ? seconds : clipLength;
}

void ManagerAudio::FollowTimeScale() {
    Mixer& mixer = Audio::mixer();
    float p = 1.0f;
    if (!mixer.GetFloat(Mixer::kPitchOfSounds, p)) return;
    const float t = vm::Time::timeScale();
    const float g = RecordRanges::GameplaySpeed();
    // The comparison with the gameplay speed is exact, so normal play is recognised only when the
    // time scale holds that very value. Comparing with the present pitch avoids writing to the
    // mixer every frame.
    if (t != g && t != p) mixer.SetFloat(Mixer::kPitchOfSounds, t);
    else if (t == g && p != 1.0f) mixer.SetFloat(Mixer::kPitchOfSounds, 1.0f);
}

// ---- Music ----

void ManagerAudio::FillTracksFromLibrary() {
    // Names alone, as set in a scene, are enough to keep the library out. When the lists are
    // filled here, their indices equal the library's, which TakeReadyTrack and PlayTrack rely on.
    if (!tracksFromLibrary || !musicTracks.empty() || !musicTracksNames.empty()) return;
    const vm::AudioLibrary& library = Audio::library();
    for (int i = 0; i < library.TrackCount(); ++i) {
        musicTracksNames.push_back(library.TrackName(i));
        musicTracks.push_back(library.Track(i)); // null until it has rendered
    }
    libraryTracks_ = true;
}

void ManagerAudio::TakeReadyTrack(int index) {
    // Lists that did not come from the library are left alone, because their indices mean nothing
    // to it.
    if (!libraryTracks_ || index < 0 || index >= static_cast<int>(musicTracks.size())) return;
    auto& slot = musicTracks[static_cast<size_t>(index)];
    if (!slot) slot = Audio::library().Track(index);
}

// With 5 tracks, a stored 3 is returned as it is, while a stored 7 is replaced by 0 in the save
// data too. An empty list gives -1 and leaves the stored index untouched.
int ManagerAudio::SelectedTrack() {
    const int count = static_cast<int>(musicTracks.size());
    if (count == 0) return -1;
    const int stored = SaveData::current.selectedMusicTrack;
    if (stored >= 0 && stored < count) return stored;
    // The list may have shrunk since the index was saved.
    Log::Info("Music: stored track %d is not among the %d tracks; playing track 0", stored, count);
    SaveData::current.selectedMusicTrack = 0;
    return 0;
}

// The index must lie inside musicTracks; Start and StepTrack ensure that. A newer request replaces
// one still waiting, so only the latest choice starts.
void ManagerAudio::PlayTrack(int index) {
    if (libraryTracks_) {
        // The library keeps the playing track and the next one; this list lets go of the rest too.
        Audio::library().SetPlayingTrack(index);
        for (size_t i = 0; i < musicTracks.size(); ++i)
            if (static_cast<int>(i) != index) musicTracks[i] = nullptr;
    }
    TakeReadyTrack(index);
    const AudioClipPtr& clip = musicTracks[static_cast<size_t>(index)];
    if (clip) {
        PlayMusic(clip);
        return;
    }
    // Still rendering: show its name now and start it when it is there (the library makes it first).
    if (index < static_cast<int>(musicTracksNames.size()))
        SaveData::current.lastMusicTrackName = musicTracksNames[static_cast<size_t>(index)];
    // The previous track must not go on sounding under the new track's name.
    if (vm::AudioSource* source = audioSourceMusic.get()) source->Stop();
    pendingTrack_ = index;
}

// Starting any clip cancels a waiting track. The name saved comes from the selected index, not
// from the clip, so a caller switching tracks must store the index first, as StepTrack does.
void ManagerAudio::PlayMusic(const AudioClipPtr& clip) {
    pendingTrack_ = -1;
    const int selected = SelectedTrack();
    if (selected >= 0 && selected < static_cast<int>(musicTracksNames.size()))
        SaveData::current.lastMusicTrackName = musicTracksNames[static_cast<size_t>(selected)];
    vm::AudioSource* source = audioSourceMusic.get();
    if (!source) {
        Log::Warn("Music: the music source is gone; nothing plays");
        return;
    }
    source->clip = clip;
    if (!clip) {
        source->Stop();
        Log::Dev("Music: PlayMusic without a clip; the music stops");
        return;
    }
    source->Play(); // from the start, even when it is the same clip
}

void ManagerAudio::StepTrack(int step) {
    const int count = static_cast<int>(musicTracks.size());
    if (count == 0) {
        Log::Dev("Music: no tracks to switch between");
        return;
    }
    const int selected = SelectedTrack();
    int i = selected;
    // An empty slot, such as a track still rendering, cannot be searched for, so the stored index
    // stands in for it.
    if (const AudioClipPtr& clip = musicTracks[static_cast<size_t>(selected)])
        i = static_cast<int>(std::find(musicTracks.begin(), musicTracks.end(), clip) - musicTracks.begin());
    int next = i + step;
    // Wraps at both ends for steps of one: with 3 tracks, 2 + 1 becomes 0 and 0 - 1 becomes 2.
    if (next >= count) next = 0;
    else if (next < 0) next = count - 1;
    SaveData::current.selectedMusicTrack = next;
    PlayTrack(next);
}

void ManagerAudio::PlayNextMusicTrack() { StepTrack(1); }
void ManagerAudio::PlayPreviousMusicTrack() { StepTrack(-1); }

// ---- Levels and snapshots ----

void ManagerAudio::SetMusicVolume(float level) {
    // NaN is refused before the setting or the mixer is touched, so both keep their last level.
    // Levels are in decibels and are passed on unclamped.
    if (std::isnan(level)) {
        Log::Warn("SetMusicVolume: the level is not a number; kept");
        return;
    }
    ManagerSettings::musicVolume = level;
    Audio::mixer().SetFloat(Mixer::kVolumeOfMusic, level);
}

// Writes only to the mixer; ManagerSettings::musicVolume keeps its value. MuteSounds differs: it
// goes through SetSoundVolume and so changes the stored level too.
void ManagerAudio::MuteMusic() { Audio::mixer().SetFloat(Mixer::kVolumeOfMusic, kSilenceDb); }
void ManagerAudio::UnmuteMusic() { Audio::mixer().SetFloat(Mixer::kVolumeOfMusic, 0.0f); }

void ManagerAudio::SetSoundVolume(float level) {
    if (std::isnan(level)) {
        Log::Warn("SetSoundVolume: the level is not a number; kept");
        return;
    }
    ManagerSettings::soundsVolume = level;
    Audio::mixer().SetFloat(Mixer::kVolumeOfSounds, level);
}

void ManagerAudio::MuteSounds() { SetSoundVolume(kSilenceDb); }
void ManagerAudio::UnmuteSounds() { SetSoundVolume(0.0f); }

// An unknown snapshot name is logged by the mixer, which then stays where it is.
void ManagerAudio::PauseSnapshot() { Audio::mixer().TransitionTo(snapshotPaused, kSnapshotSeconds); }
void ManagerAudio::UnpauseSnapshot() { Audio::mixer().TransitionTo(snapshotUnpaused, kSnapshotSeconds); }
