/*
 * Ties one voice in the shared mixer to a component's life. Play reads the settings and the screen
 * position once, asks the mixer for a voice and keeps the handle; later changes to volume or place
 * do not reach a sound already started. The handle is used only while its epoch matches the
 * running mixer.
 */
#include "engine/audio/AudioSource.h"

#include <cmath>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Camera.h"
#include "engine/core/Log.h"

namespace vm {

AudioSource::~AudioSource() {
    // The engine's own teardown runs no hooks; a voice left behind would play on.
    if (voice_.Valid() && epoch_ == Audio::epoch()) Audio::mixer().Stop(voice_);
}

void AudioSource::OnEnable() {
    if (playOnAwake) Play();
}

void AudioSource::OnDisable() { Stop(); }

// Gives 0 (centred) when the blend is zero, no main camera exists or the screen has no width.
float AudioSource::ScreenPan() const {
    if (spatialBlend <= 0.0f) return 0.0f;
    const Camera* cam = Camera::main();
    const int width = Screen::width();
    if (!cam || width <= 0) return 0.0f;
    const Vec2 px = cam->WorldToScreenPoint(transform().position());
    return Mixer::PanForScreen(px.x / static_cast<float>(width), spatialBlend);
}

void AudioSource::Play() {
    Stop();
    if (!clip) {
        Log::Dev("AudioSource on \"%s\": no clip to play", gameObject() ? gameObject()->name.c_str() : "?");
        return;
    }
    if (!isActiveAndEnabled()) {
        Log::Dev("AudioSource on \"%s\": cannot play while switched off", gameObject()->name.c_str());
        return;
    }
    PlayParams p;
    p.pitch = pitch;
    p.volume = volume;
    p.pan = ScreenPan();
    p.priority = priority;
    p.group = outputAudioMixerGroup;
    p.loop = loop;
    voice_ = Audio::mixer().Play(clip, p);
    // A new mixer counts its generations from 1 again, so an old handle could match someone else's
    // voice without this.
    epoch_ = Audio::epoch();
}

void AudioSource::Stop() {
    if (voice_.Valid() && epoch_ == Audio::epoch()) Audio::mixer().Stop(voice_);
    voice_ = {};
}

bool AudioSource::isPlaying() const {
    return voice_.Valid() && epoch_ == Audio::epoch() && Audio::mixer().IsPlaying(voice_);
}

} // namespace vm
