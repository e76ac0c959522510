#pragma once
// The process-wide mixer and sound library, and the frame hook that keeps the mixer moving.
// The app starts it after the engine exists and stops it before the engine goes away.
//
// Until it is started (and after it stops) Audio::mixer() and Audio::library() answer with a
// silent stand-in, so code that makes sounds never has to check whether audio is running.
#include <cstdint>
#include <string>

#include "engine/audio/AudioLibrary.h"
#include "engine/audio/Mixer.h"

namespace vm {

class AudioSystem {
public:
    struct Options {
        bool openDevice = false;               // false: the null device, rendered on the frame clock
        bool loadLibrary = true;               // false: an empty library (tests with their own clips)
        std::string contentDir = "content/audio";
        AudioLibrary::LoadOptions library{};
    };

    // Loads the library, opens the device (or stays on the null device when there is none or
    // none is wanted) and registers the end-of-frame hook on the running engine. False when
    // the library did not load cleanly; audio still runs with what did load.
    static bool Start(bool openDevice);
    static bool Start(const Options& options);
    // Stops every voice, closes the device, ends the music worker, removes the hook.
    static void Stop();
    static bool IsRunning();
};

struct Audio {
    static Mixer& mixer();
    static AudioLibrary& library();
    // Changes whenever the mixer is replaced; a voice handle from another epoch is stale.
    static uint32_t epoch();
};

} // namespace vm
