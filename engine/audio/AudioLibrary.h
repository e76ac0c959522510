#pragma once
// Every sound set and music track of the game, built from content/audio at start.
// Effects are rendered during Load (they are small); music tracks render on a worker
// thread afterwards, so start-up does not wait for them. A track is 7-8 MB even as 16-bit PCM,
// so the game keeps only the one playing and the one after it (made ahead, so stepping on
// never waits); another is made again when it is asked for.
#include <atomic>
#include <condition_variable>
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
        // Every track is made and kept (tools, tests); false keeps the playing one and the next.
        bool keepAllTracks = false;
    };

    // `dir` holds sounds/*.json and music/*.json. A relative path that does not exist is
    // also tried under the source tree. Bad files and sets are logged and skipped.
    bool Load(const std::string& dir = "content/audio");
    bool Load(const std::string& dir, const LoadOptions& options);

    // The clips of a set; an unknown name logs once and gives an empty list.
    const std::vector<AudioClipPtr>& Set(const std::string& name) const;
    bool HasSet(const std::string& name) const;
    std::vector<std::string> SetNames() const;

    // Tracks in playing order (sorted by file name). The clip is null until rendered, and again
    // once it is no longer kept (see SetPlayingTrack); a clip handed out stays whole.
    int TrackCount() const;
    const std::string& TrackName(int index) const; // "" outside the list
    AudioClipPtr Track(int index) const;
    bool IsTrackReady(int index) const;
    void PrioritizeTrack(int index); // render this one next
    // The track that plays now: it is made first, then the one after it; the library lets go
    // of the others (all are kept with keepAllTracks). Before it is called, track 0 is assumed.
    void SetPlayingTrack(int index);
    // Blocks until the wanted tracks (all, with keepAllTracks) are rendered; false if any failed
    // or the music is not made at all.
    bool WaitForTracks();

    float EffectsLoadSeconds() const { return effectsSeconds_; }
    float MusicRenderSeconds() const; // total so far

private:
    void MusicWorker();
    bool RenderNext(); // one queued track; false when none is queued or the library is closing
    void WantLocked(int index);

    std::map<std::string, std::vector<AudioClipPtr>> sets_;
    mutable std::set<std::string> warnedUnknown_;
    std::vector<std::string> trackNames_;
    std::vector<std::unique_ptr<MusicTrack>> tracks_;
    float effectsSeconds_ = 0.0f;

    mutable std::mutex mutex_; // guards the members below
    std::vector<AudioClipPtr> trackClips_;
    std::vector<int> trackOrder_;   // what the worker makes next, first first
    std::vector<bool> trackWanted_; // kept once made
    int rendering_ = -1;            // the track being made
    float musicSeconds_ = 0.0f;
    bool musicFailed_ = false;
    bool music16Bit_ = true;
    bool keepAllTracks_ = false;
    std::condition_variable changed_; // work queued, a track done, or closing
    std::vector<std::thread> workers_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> abandon_{false}; // the track being made is no longer wanted
};

// Writes every clip of every set and every track as 16-bit PCM WAV files into `dir`
// (created if needed), and a table of their levels in `dir`/levels.txt.
bool RenderSoundsToWav(const std::string& dir);
bool RenderSoundsToWav(AudioLibrary& library, const std::string& dir);
bool WriteWav(const AudioClip& clip, const std::string& path);

} // namespace vm
