#pragma once
// The scene's one audio component: one-shot effects in four groups, the music from a fixed
// track list, the levels and mutes, effect pitch that follows slow motion, and the two mixer
// snapshots the pause menu moves between.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/Mixer.h"
#include "engine/core/Engine.h"

class ManagerAudio : public vm::Component {
    VM_COMPONENT(ManagerAudio)
public:
    enum class mixerGroup : int32_t { Destructions = 0, Collisions = 1, Weapons = 2, Gems = 3 };

    static inline ManagerAudio* instance = nullptr;
    static constexpr float kSnapshotSeconds = 0.25f;
    static constexpr float kSilenceDb = -80.0f;

    std::vector<vm::AudioClipPtr> meleeCollisionSounds; // "Melee Clash" from the library when empty
    // Every effect source started since the last scene load; its length is the next priority.
    std::vector<vm::Ref<vm::AudioSource>> activeSoundsAudioSources;
    vm::Ref<vm::AudioSource> audioSourceMusic; // made as a child "Music" when not set
    vm::ObjRef destructionsGroup, collisionsGroup, weaponsGroup, gemsGroup;
    vm::MixerGroup mixerGroupMusic = vm::MixerGroup::Music;
    vm::MixerGroup mixerGroupSounds = vm::MixerGroup::Sounds;
    vm::MixerGroup mixerGroupDestructions = vm::MixerGroup::Destructions;
    vm::MixerGroup mixerGroupCollisions = vm::MixerGroup::Collisions;
    vm::MixerGroup mixerGroupWeapons = vm::MixerGroup::Weapons;
    vm::MixerGroup mixerGroupGems = vm::MixerGroup::Gems;
    // Tracks in playing order with their display names. A null clip is a track still being
    // rendered: it starts as soon as it is ready. Filled from the library, only the playing
    // track is held (the library makes the others when they are asked for).
    std::vector<vm::AudioClipPtr> musicTracks;
    std::vector<std::string> musicTracksNames;
    // Fill the two lists from the library when they are empty, and take tracks from it as
    // they finish rendering.
    bool tracksFromLibrary = true;
    std::string snapshotPaused = "paused";
    std::string snapshotUnpaused = "unpaused";

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("audioSourceMusic", audioSourceMusic);
        v.Visit("destructionsGroup", destructionsGroup);
        v.Visit("collisionsGroup", collisionsGroup);
        v.Visit("weaponsGroup", weaponsGroup);
        v.Visit("gemsGroup", gemsGroup);
        v.Visit("mixerGroupMusic", mixerGroupMusic);
        v.Visit("mixerGroupSounds", mixerGroupSounds);
        v.Visit("mixerGroupDestructions", mixerGroupDestructions);
        v.Visit("mixerGroupCollisions", mixerGroupCollisions);
        v.Visit("mixerGroupWeapons", mixerGroupWeapons);
        v.Visit("mixerGroupGems", mixerGroupGems);
        v.Visit("musicTracksNames", musicTracksNames);
        v.Visit("tracksFromLibrary", tracksFromLibrary);
        v.Visit("snapshotPaused", snapshotPaused);
        v.Visit("snapshotUnpaused", snapshotUnpaused);
    }

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;
    ~ManagerAudio() override; // the engine tears down without hooks at the end

    // One effect at the transform's world position. Nothing when sounds are off or no clip.
    void MakeSound(const std::vector<vm::AudioClipPtr>& clips, const vm::Transform& transform, mixerGroup group);
    void MakeSound(const std::vector<vm::AudioClipPtr>& clips, vm::Vec2 position, mixerGroup group);
    // The same with a set of the library named ("Damage Wood", "Shot Pistol", ...).
    void MakeSound(const std::string& setName, const vm::Transform& transform, mixerGroup group);
    void MakeSound(const std::string& setName, vm::Vec2 position, mixerGroup group);

    void PlayMusic(const vm::AudioClipPtr& clip);
    void PlayNextMusicTrack();
    void PlayPreviousMusicTrack();

    void SetMusicVolume(float level);
    void MuteMusic();
    void UnmuteMusic();
    void SetSoundVolume(float level);
    void MuteSounds();
    void UnmuteSounds();

    // The pause menu: opened and closed.
    void PauseSnapshot();
    void UnpauseSnapshot();

    // The track waiting to be rendered before it can start; -1 when none.
    int pendingMusicTrack() const { return pendingTrack_; }

private:
    void OnSceneLoaded() { activeSoundsAudioSources.clear(); }
    vm::GameObject* ContainerOf(mixerGroup group) const;
    bool OutputOf(mixerGroup group, vm::MixerGroup& out) const;
    void FillTracksFromLibrary();
    void TakeReadyTrack(int index);
    int SelectedTrack(); // the stored index made safe, or -1 without tracks
    void PlayTrack(int index);
    void StepTrack(int step);
    void MakeSoundAt(const std::vector<vm::AudioClipPtr>& clips, vm::Vec2 position, mixerGroup group,
                     const std::string& from);
    float EffectLifetime(float clipLength, float sourcePitch);
    void FollowTimeScale();

    int pendingTrack_ = -1;
    bool libraryTracks_ = false; // the track lists mirror the library's
};
