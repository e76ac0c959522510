#pragma once
// A clip played from a place in the scene through the process-wide mixer (Audio::mixer()).
// The pan comes from where the object is on screen, scaled by spatialBlend, when it starts.
// Switching the object off or destroying it stops its voice.
#include "engine/audio/AudioClip.h"
#include "engine/audio/Mixer.h"
#include "engine/core/Engine.h"

namespace vm {

class AudioSource : public Component {
    VM_COMPONENT(AudioSource)
public:
    AudioClipPtr clip;
    float pitch = 1.0f;        // playback rate of this source; the group's pitch multiplies it
    float volume = 1.0f;       // linear
    int priority = 128;        // 0 most important .. 256 least
    float spatialBlend = 0.0f; // 0: centred; 1: panned fully by the place on screen
    bool loop = false;
    MixerGroup outputAudioMixerGroup = MixerGroup::Master;
    bool playOnAwake = false; // plays whenever the source comes alive

    AudioSource() = default;
    // A copy takes the settings, never the voice.
    AudioSource(const AudioSource& o)
        : Component(o), clip(o.clip), pitch(o.pitch), volume(o.volume), priority(o.priority),
          spatialBlend(o.spatialBlend), loop(o.loop), outputAudioMixerGroup(o.outputAudioMixerGroup),
          playOnAwake(o.playOnAwake) {}
    ~AudioSource() override;

    void Fields(FieldVisitor& v) override {
        v.Visit("pitch", pitch);
        v.Visit("volume", volume);
        v.Visit("priority", priority);
        v.Visit("spatialBlend", spatialBlend);
        v.Visit("loop", loop);
        v.Visit("outputAudioMixerGroup", outputAudioMixerGroup);
        v.Visit("playOnAwake", playOnAwake);
    }

    void OnEnable() override;
    void OnDisable() override;

    // Starts the clip from the beginning (stopping what this source was playing).
    void Play();
    void Stop();
    bool isPlaying() const;
    VoiceHandle voice() const { return voice_; }

    // The pan a sound at this object's place would get now: -1 left .. 1 right.
    float ScreenPan() const;

private:
    VoiceHandle voice_;
    uint32_t epoch_ = 0; // the mixer the voice belongs to
};

} // namespace vm
