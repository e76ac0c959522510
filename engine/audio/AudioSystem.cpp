/*
 * Owns the one mixer and sound library and swaps them in and out under the accessors. Start builds
 * both, loads, opens the device and hooks the mixer to the end of the frame; Stop undoes this in
 * an order that leaves no thread using what is freed. Both raise the epoch, which lets holders of
 * voice handles notice the change.
 */
#include "engine/audio/AudioSystem.h"

#include <memory>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace vm {

namespace {

struct State {
    std::unique_ptr<Mixer> mixer;
    std::unique_ptr<AudioLibrary> library;
    // Stand-ins for the time before Start and after Stop: silent, never on a device.
    std::unique_ptr<Mixer> idleMixer;
    std::unique_ptr<AudioLibrary> idleLibrary;
    uint32_t epoch = 1;
    int systemId = 0;
    Engine* engine = nullptr; // the engine the hook was registered on
};

State& S() {
    static State s;
    return s;
}

} // namespace

bool AudioSystem::Start(bool openDevice) {
    Options options;
    options.openDevice = openDevice;
    return Start(options);
}

bool AudioSystem::Start(const Options& options) {
    State& s = S();
    // A second Start keeps the running mixer and returns true whatever its options say.
    if (s.mixer) {
        Log::Warn("AudioSystem: already running; Start ignored");
        return true;
    }
    s.mixer = std::make_unique<Mixer>();
    s.library = std::make_unique<AudioLibrary>();
    ++s.epoch;

    bool ok = true;
    if (options.loadLibrary) ok = s.library->Load(options.contentDir, options.library);
    if (options.openDevice && !s.mixer->OpenDevice())
        Log::Warn("AudioSystem: no audio device; playing silently");

    if (Engine::Exists()) {
        s.engine = &Engine::Get();
        // Real seconds: snapshot fades and the music go on while the game is paused.
        s.systemId = s.engine->AddSystem(Phase::EndOfFrame, [](float) {
            // Looks the state up afresh, so a hook that runs after Stop does nothing.
            if (State& st = S(); st.mixer && st.engine) st.mixer->Advance(st.engine->time().unscaledDeltaTime);
        });
    } else {
        Log::Warn("AudioSystem: started before the engine; the mixer will not advance with the frames");
    }
    return ok;
}

void AudioSystem::Stop() {
    State& s = S();
    if (!s.mixer) return;
    // The id means something only to the engine that gave it, so it is not used on a replacement.
    if (s.systemId && s.engine && Engine::Exists() && &Engine::Get() == s.engine) s.engine->RemoveSystem(s.systemId);
    s.systemId = 0;
    s.engine = nullptr;
    s.mixer->StopAll();
    // The callback must have ended before the mixer it reads from is destroyed.
    s.mixer->CloseDevice();
    s.library.reset(); // joins the music worker
    s.mixer.reset();
    ++s.epoch;
}

bool AudioSystem::IsRunning() { return S().mixer != nullptr; }

Mixer& Audio::mixer() {
    State& s = S();
    if (s.mixer) return *s.mixer;
    // Built on first use and kept. The frame hook does not advance it.
    if (!s.idleMixer) s.idleMixer = std::make_unique<Mixer>();
    return *s.idleMixer;
}

AudioLibrary& Audio::library() {
    State& s = S();
    if (s.library) return *s.library;
    if (!s.idleLibrary) s.idleLibrary = std::make_unique<AudioLibrary>();
    return *s.idleLibrary;
}

uint32_t Audio::epoch() { return S().epoch; }

} // namespace vm
