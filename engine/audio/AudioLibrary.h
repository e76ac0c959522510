#pragma once
// Every sound set and music track of the game, built from content/audio at start.
// Effects are rendered during Load (they are small); music tracks render on a worker
// thread afterwards, so start-up does not wait for them.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace vm {

class MusicTrack;

class AudioLibrary {
public:
    AudioLibrary();
    ~AudioLibrary(); // stops the music worker
    AudioLibrary(const AudioLibrary&) = delete;
    AudioLibrary& operator=(const AudioLibrary&) = delete;

    struct LoadOptions {
        bool renderMusic = true;     // start the music worker
        bool musicInBackground = true; // false: render the tracks before Load returns
        // false: effects are clips without samples that only last their length (a silent mixer
        // times them; nobody hears them). Headless runs.
        bool synthesizeEffects = true;
        // Tracks kept as 16-bit PCM for playing (half the memory); false keeps the floats.
        bool music16Bit = true;
    };

    // `dir` holds sounds/*.json and music/*.json. A relative path that does not exist is
    // also tried under the source tree. Bad files and sets are logged and skipped.
    bool Load(const std::string& dir = "content/audio");
    bool Load(const std::string& dir, const LoadOptions& options);

    // The clips of a set; an unknown name logs once and gives an empty list.
    const std::vector<AudioClipPtr>& Set(const std::string& name) const;
    bool HasSet(const std::string& name) const;
    std::vector<std::string> SetNames() const;

    // Tracks in playing order (sorted by file name). The clip is null until rendered.
    int TrackCount() const;
    const std::string& TrackName(int index) const; // "" outside the list
    AudioClipPtr Track(int index) const;
    bool IsTrackReady(int index) const;
    void PrioritizeTrack(int index); // render this one next
    bool WaitForTracks();            // blocks until all are rendered; false if any failed

    float EffectsLoadSeconds() const { return effectsSeconds_; }
    float MusicRenderSeconds() const; // total so far

private:
    void MusicWorker();

    std::map<std::string, std::vector<AudioClipPtr>> sets_;
    mutable std::set<std::string> warnedUnknown_;
    std::vector<std::string> trackNames_;
    std::vector<std::unique_ptr<MusicTrack>> tracks_;
    float effectsSeconds_ = 0.0f;

    mutable std::mutex mutex_; // guards the members below
    std::vector<AudioClipPtr> trackClips_;
    std::vector<bool> trackDone_;
    std::vector<int> trackOrder_;
    float musicSeconds_ = 0.0f;
    bool musicFailed_ = false;
    bool music16Bit_ = true;
    std::vector<std::thread> workers_;
    std::atomic<bool> cancel_{false};
};

// Writes every clip of every set and every track as 16-bit PCM WAV files into `dir`
// (created if needed), and a table of their levels in `dir`/levels.txt.
bool RenderSoundsToWav(const std::string& dir);
bool RenderSoundsToWav(AudioLibrary& library, const std::string& dir);
bool WriteWav(const AudioClip& clip, const std::string& path);

} // namespace vm
