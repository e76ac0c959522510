/*
 * Builds the game's sounds from JSON recipes: effects are rendered while loading on a few
 * short-lived threads, music by one queue that a worker or the loading thread empties. The queue,
 * the finished clips and the wanted flags share one mutex, and rendering runs outside it. Choosing
 * the playing track rewrites the wanted flags and the queue and may interrupt the render in
 * progress; the renderer looks at the flags again before it keeps a result. Sets, track names and
 * track objects have no lock, so a reload first joins the worker. The rest exports the clips as
 * WAV files with a table of levels.
 */
#include "engine/audio/AudioLibrary.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/audio/ClipStats.h"
#include "engine/audio/Music.h"
#include "engine/audio/Synth.h"
#include "engine/core/ContentFiles.h"
#include "engine/core/Log.h"

namespace vm {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using Clock = std::chrono::steady_clock;

float SecondsSince(Clock::time_point start) {
    return std::chrono::duration<float>(Clock::now() - start).count();
}

// A missing directory gives an empty list rather than an error; the caller decides how serious
// that is. Directory iteration has no promised order, so the sort is what fixes the track indices
// and which of two equal set names comes last.
std::vector<fs::path> JsonFiles(const fs::path& dir) {
    std::vector<fs::path> files;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return files;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        if (e.is_regular_file(ec) && e.path().extension() == ".json") files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool ReadJson(const fs::path& file, json& out) {
    std::ifstream in(file);
    if (!in) {
        Log::Error("Audio: cannot read %s", file.string().c_str());
        return false;
    }
    out = json::parse(in, nullptr, false, true); // comments allowed, no exceptions
    if (out.is_discarded()) {
        Log::Error("Audio: %s is not valid JSON", file.string().c_str());
        return false;
    }
    return true;
}

// Keeps letters and digits and turns other characters into underscores, so "Hit/Wall 2" becomes
// "Hit_Wall_2". The cast matters because isalnum is undefined for negative char values.
std::string FileName(const std::string& name) {
    std::string out;
    for (char c : name) out += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    return out;
}

// Writes the low byte first whatever the host's byte order, as WAV requires: 0x1234 goes out as 34
// 12.
void Put16(std::ofstream& f, uint16_t v) {
    const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    f.write(b, 2);
}
void Put32(std::ofstream& f, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((v >> (8 * i)) & 0xFF);
        f.write(&c, 1);
    }
}

// Set returns a reference, so the answer for an unknown name needs an object that outlives the
// call; kNoName does the same for TrackName.
const std::vector<AudioClipPtr> kNoClips;

// The allocator keeps freed blocks of a worker's arena resident; hand them back to the system.
void ReturnFreedMemory() {
#if defined(__GLIBC__)
    // With other C libraries the function is empty, so callers need no platform check of their
    // own.
    malloc_trim(0);
#endif
}
const std::string kNoName;

} // namespace

// Defined here because the header only forward-declares MusicTrack, and the unique_ptr members
// need the complete type to be destroyed.
AudioLibrary::AudioLibrary() = default;

AudioLibrary::~AudioLibrary() {
    {
        // The flags are atomic, yet they are set under the mutex: otherwise the worker could test
        // its wait condition, miss the notification and then sleep for good, leaving the join
        // below hanging. cancel_ ends the worker's loop, abandon_ tells the render in progress to
        // stop early.
        std::lock_guard<std::mutex> lock(mutex_);
        cancel_ = true;
        abandon_ = true;
    }
    changed_.notify_all();
    for (auto& w : workers_) w.join();
}

bool AudioLibrary::Load(const std::string& dir) { return Load(dir, LoadOptions{}); }

bool AudioLibrary::Load(const std::string& dir, const LoadOptions& options) {
    // The old worker reads tracks_ without the lock, so it must be gone before the lists are
    // cleared. Both flags are then reset, or the next worker would quit at once. Clearing sets_
    // also ends the references that Set handed out earlier.
    if (!workers_.empty()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            cancel_ = true;
            abandon_ = true;
        }
        changed_.notify_all();
        for (auto& w : workers_) w.join();
        workers_.clear();
        cancel_ = false;
        abandon_ = false;
    }
    sets_.clear();
    tracks_.clear();
    trackNames_.clear();
    const fs::path root = ContentPath(dir);
    bool ok = true;

    const auto start = Clock::now();
    std::vector<std::pair<std::string, SoundRecipe>> recipes;
    const auto soundFiles = JsonFiles(root / "sounds");
    if (soundFiles.empty()) {
        Log::Error("Audio: no sound recipes in %s", (root / "sounds").string().c_str());
        ok = false;
    }
    for (const auto& file : soundFiles) {
        json j;
        if (!ReadJson(file, j)) {
            ok = false;
            continue;
        }
        if (!j.is_object()) {
            Log::Error("Audio: %s must map set names to recipes", file.string().c_str());
            ok = false;
            continue;
        }
        for (auto it = j.begin(); it != j.end(); ++it) {
            // Searching backwards from position 0 can only match at the start, so this tests for a
            // prefix.
            if (it.key().rfind("//", 0) == 0) continue; // a note for whoever edits the file
            SoundRecipe recipe;
            std::string error;
            if (!recipe.Parse(it.key(), it.value(), error)) {
                Log::Error("Audio: %s: %s", file.filename().string().c_str(), error.c_str());
                ok = false;
                continue;
            }
            if (recipe.Variants() < 3) Log::Warn("Audio: sound set \"%s\" has fewer than 3 variants", it.key().c_str());
            // Keys are unique within one parsed object, so a repeat comes from another file, and
            // the file later in name order wins. The replacement keeps the earlier entry's
            // position.
            auto same = std::find_if(recipes.begin(), recipes.end(), [&](const auto& r) { return r.first == it.key(); });
            if (same != recipes.end()) {
                Log::Warn("Audio: sound set \"%s\" is defined twice; the last wins", it.key().c_str());
                same->second = std::move(recipe);
            } else {
                recipes.emplace_back(it.key(), std::move(recipe));
            }
        }
    }

    // Every clip is independent of the others: render them on a few threads.
    std::vector<std::pair<size_t, int>> jobs;
    // One job per variant: two sets with 3 and 2 variants give (0,0) (0,1) (0,2) (1,0) (1,1).
    for (size_t r = 0; r < recipes.size(); ++r) {
        for (int k = 0; k < recipes[r].second.Variants(); ++k) jobs.emplace_back(r, k);
    }
    // Sized before the threads start, so each job writes its own slot and the vector never
    // reallocates; no lock is needed.
    std::vector<AudioClipPtr> rendered(jobs.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        // The atomic counter hands out each index once. A thread that draws a number past the end
        // stops, so faster threads simply take more jobs.
        for (size_t i = next++; i < jobs.size(); i = next++) {
            const SoundRecipe& recipe = recipes[jobs[i].first].second;
            rendered[i] = options.synthesizeEffects ? recipe.Render(jobs[i].second) : recipe.Timing(jobs[i].second);
        }
    };
    // hardware_concurrency may report 0, which the clamp turns into 1; 8 cores give 4. Timing
    // alone stays on the calling thread.
    const unsigned threads = options.synthesizeEffects ? std::clamp(std::thread::hardware_concurrency(), 1u, 4u) : 1u;
    std::vector<std::thread> helpers;
    // Counts from 1 because the calling thread also runs work().
    for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
    for (auto& h : helpers) h.join();
    if (options.synthesizeEffects) ReturnFreedMemory(); // the helpers' scratch
    // Filled in job order after the joins, so variant k sits at index k of its set whichever
    // thread finished first.
    for (size_t i = 0; i < jobs.size(); ++i) sets_[recipes[jobs[i].first].first].push_back(rendered[i]);
    const int clipCount = static_cast<int>(jobs.size());
    effectsSeconds_ = SecondsSince(start);
    if (options.synthesizeEffects)
        Log::Info("Audio: %zu sound sets, %d clips synthesized in %.0f ms on %u threads", sets_.size(), clipCount,
                  static_cast<double>(effectsSeconds_ * 1000.0f), threads);
    else
        Log::Info("Audio: %zu sound sets, %d clips timed only (nobody listens)", sets_.size(), clipCount);

    for (const auto& file : JsonFiles(root / "music")) {
        json j;
        if (!ReadJson(file, j)) {
            ok = false;
            continue;
        }
        auto track = std::make_unique<MusicTrack>();
        std::string error;
        if (!track->Parse(j, error)) {
            Log::Error("Audio: %s: %s", file.filename().string().c_str(), error.c_str());
            ok = false;
            continue;
        }
        // Names and tracks grow together and share an index. A file that fails to parse takes no
        // index: if the second of three is bad, the third becomes track 1.
        trackNames_.push_back(track->Name());
        tracks_.push_back(std::move(track));
    }
    if (tracks_.empty()) Log::Warn("Audio: no music tracks in %s", (root / "music").string().c_str());

    {
        std::lock_guard<std::mutex> lock(mutex_);
        trackClips_.assign(tracks_.size(), nullptr);
        trackWanted_.assign(tracks_.size(), options.keepAllTracks);
        trackOrder_.clear();
        rendering_ = -1;
        musicSeconds_ = 0.0f;
        musicFailed_ = false;
        music16Bit_ = options.music16Bit;
        keepAllTracks_ = options.keepAllTracks;
        // WantLocked takes a remainder by the track count, so it must not be called with an empty
        // list.
        if (keepAllTracks_) {
            for (int i = 0; i < static_cast<int>(tracks_.size()); ++i) trackOrder_.push_back(i);
        } else if (!tracks_.empty()) {
            WantLocked(0); // the first start's track, until the game says which plays
        }
    }
    if (options.renderMusic && !tracks_.empty()) {
        if (options.musicInBackground) {
            // One worker, track by track: a track's scratch is a few times its own size, so only
            // one is ever being made (the wanted one first, see SetPlayingTrack).
            workers_.emplace_back([this] { MusicWorker(); });
        } else {
            // Empties the queue on the calling thread; a track that fails does not end the loop,
            // since RenderNext still returns true for it.
            while (RenderNext()) {
            }
        }
    }
    return ok;
}

void AudioLibrary::MusicWorker() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return cancel_ || !trackOrder_.empty(); });
            // Closing comes before queued work, so tracks still waiting are not started.
            if (cancel_) return;
        }
        RenderNext();
    }
}

bool AudioLibrary::RenderNext() {
    int index = -1;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // cancel_ is tested in the same locked section that resets abandon_, so the reset cannot
        // wipe out a stop request made by closing.
        if (cancel_ || trackOrder_.empty()) return false;
        index = trackOrder_.front();
        trackOrder_.erase(trackOrder_.begin());
        rendering_ = index;
        abandon_ = false;
    }
    const auto start = Clock::now();
    // Runs without the mutex, so Track and SetPlayingTrack are not held up for a whole render.
    // abandon_ is passed by address so that another thread can interrupt it.
    AudioClipPtr clip = tracks_[static_cast<size_t>(index)]->Render(&abandon_, music16Bit_);
    ReturnFreedMemory(); // the float scratch of the track, about four times the kept clip
    const float seconds = SecondsSince(start);
    AudioClipPtr unwanted; // freed after the lock
    {
        std::lock_guard<std::mutex> lock(mutex_);
        rendering_ = -1;
        const size_t i = static_cast<size_t>(index);
        if (!cancel_) {
            // The flag is read again because SetPlayingTrack may have changed it during the
            // render. Only kept clips add to musicSeconds_.
            if (clip && trackWanted_[i]) {
                trackClips_[i] = clip;
                musicSeconds_ += seconds;
                Log::Info("Audio: music track %d \"%s\" (%.1f s) rendered in %.0f ms", index, trackNames_[i].c_str(),
                          static_cast<double>(clip->Length()), static_cast<double>(seconds * 1000.0f));
            } else if (clip) {
                unwanted = std::move(clip); // the player moved on meanwhile
            } else if (!abandon_) {
                // No clip and no request to stop means a real failure. It stays recorded until the
                // next Load, and WaitForTracks reports it.
                musicFailed_ = true;
            } else if (trackWanted_[i] &&
                       std::find(trackOrder_.begin(), trackOrder_.end(), index) == trackOrder_.end()) {
                trackOrder_.push_back(index); // put aside for the playing one; made after it
            }
        }
        abandon_ = false;
    }
    // rendering_ is already -1 here, so WaitForTracks can see that the work is finished.
    changed_.notify_all();
    if (unwanted) {
        unwanted.reset();
        ReturnFreedMemory();
    }
    return true;
}

// The caller holds mutex_ and passes a valid index. The track after the last is the first: with 5
// tracks, index 4 keeps 4 and 0 and drops 1 to 3.
void AudioLibrary::WantLocked(int index) {
    const int count = static_cast<int>(tracks_.size());
    const int next = (index + 1) % count;
    for (int i = 0; i < count; ++i) {
        const bool wanted = i == index || i == next;
        trackWanted_[static_cast<size_t>(i)] = wanted;
        if (!wanted) trackClips_[static_cast<size_t>(i)] = nullptr; // a voice still playing it keeps its copy
    }
    // The queue is rebuilt with the playing track first. With a single track both indices are 0,
    // and the search keeps it from being queued twice. The one being made is left out: if 1 is
    // rendering when 0 is asked for and has no clip, the queue becomes [0], the render is
    // abandoned, and RenderNext puts 1 back behind 0.
    trackOrder_.clear();
    for (int i : {index, next})
        if (!trackClips_[static_cast<size_t>(i)] && rendering_ != i &&
            std::find(trackOrder_.begin(), trackOrder_.end(), i) == trackOrder_.end())
            trackOrder_.push_back(i);
    // A track being made that is no longer wanted, or that holds up the one that plays, stops.
    if (rendering_ >= 0 && (!trackWanted_[static_cast<size_t>(rendering_)] ||
                            (rendering_ != index && !trackClips_[static_cast<size_t>(index)])))
        abandon_ = true;
}

const std::vector<AudioClipPtr>& AudioLibrary::Set(const std::string& name) const {
    auto it = sets_.find(name);
    if (it != sets_.end()) return it->second;
    // insert reports true only for a name not seen before, which limits the warning to once per
    // name.
    if (warnedUnknown_.insert(name).second) Log::Warn("Audio: no sound set \"%s\"", name.c_str());
    return kNoClips;
}

bool AudioLibrary::HasSet(const std::string& name) const { return sets_.count(name) != 0; }

std::vector<std::string> AudioLibrary::SetNames() const {
    std::vector<std::string> names;
    for (const auto& [name, clips] : sets_) names.push_back(name);
    return names;
}

int AudioLibrary::TrackCount() const { return static_cast<int>(trackNames_.size()); }

const std::string& AudioLibrary::TrackName(int index) const {
    if (index < 0 || index >= TrackCount()) return kNoName;
    return trackNames_[static_cast<size_t>(index)];
}

// The shared pointer is copied under the lock, so the caller's clip survives when WantLocked lets
// go of the library's own.
AudioClipPtr AudioLibrary::Track(int index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index < 0 || index >= static_cast<int>(trackClips_.size())) return nullptr;
    return trackClips_[static_cast<size_t>(index)];
}

bool AudioLibrary::IsTrackReady(int index) const { return Track(index) != nullptr; }

void AudioLibrary::PrioritizeTrack(int index) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = std::find(trackOrder_.begin(), trackOrder_.end(), index);
        // Only a queued track can move; one that is finished, being made or not wanted is left as
        // it is.
        if (it == trackOrder_.end()) return;
        trackOrder_.erase(it);
        trackOrder_.insert(trackOrder_.begin(), index);
    }
    changed_.notify_all();
}

void AudioLibrary::SetPlayingTrack(int index) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (index < 0 || index >= static_cast<int>(tracks_.size())) return;
        // With all tracks kept, this only reorders: [1, 2, 3] with index 3 becomes [3, 1, 2]. The
        // render in progress goes on.
        if (keepAllTracks_) {
            auto it = std::find(trackOrder_.begin(), trackOrder_.end(), index);
            if (it != trackOrder_.end()) {
                trackOrder_.erase(it);
                trackOrder_.insert(trackOrder_.begin(), index);
            }
        } else {
            WantLocked(index);
        }
    }
    changed_.notify_all();
}

bool AudioLibrary::WaitForTracks() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Without a worker nothing would ever signal, so the wait is skipped; the loop below then
    // returns false if a wanted track was never made.
    if (!workers_.empty())
        changed_.wait(lock, [this] { return cancel_ || (trackOrder_.empty() && rendering_ < 0); });
    if (musicFailed_) return false;
    for (size_t i = 0; i < trackClips_.size(); ++i)
        if (trackWanted_[i] && !trackClips_[i]) return false;
    return true;
}

float AudioLibrary::MusicRenderSeconds() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return musicSeconds_;
}

bool WriteWav(const AudioClip& clip, const std::string& path) {
    std::ofstream f(path, std::ios::binary);
    if (!f) {
        Log::Error("Audio: cannot write %s", path.c_str());
        return false;
    }
    // Only one of the two buffers may hold data, since the header's size comes from one while both
    // are written below. A clip that has only silentFrames gives a valid header and no data.
    const size_t count = !clip.samples.empty() ? clip.samples.size() : clip.pcm.size();
    const uint32_t dataBytes = static_cast<uint32_t>(count * 2);
    const uint16_t channels = static_cast<uint16_t>(clip.channels);
    const uint32_t rate = static_cast<uint32_t>(clip.sampleRate);
    f.write("RIFF", 4);
    // The size leaves out the first 8 bytes of the 44-byte header. One second of stereo at 48000
    // Hz has 96000 samples, so 192000 data bytes, and 192036 is written here.
    Put32(f, 36 + dataBytes);
    f.write("WAVEfmt ", 8);
    Put32(f, 16);
    Put16(f, 1); // PCM
    Put16(f, channels);
    Put32(f, rate);
    Put32(f, rate * channels * 2);
    Put16(f, static_cast<uint16_t>(channels * 2));
    Put16(f, 16);
    f.write("data", 4);
    Put32(f, dataBytes);
    for (float s : clip.samples) Put16(f, static_cast<uint16_t>(ToPcm16(s)));
    for (int16_t s : clip.pcm) Put16(f, static_cast<uint16_t>(s));
    // A stream that has failed stays failed, so one test covers the writes before it.
    return static_cast<bool>(f);
}

bool RenderSoundsToWav(AudioLibrary& library, const std::string& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        Log::Error("Audio: cannot create %s (%s)", dir.c_str(), ec.message().c_str());
        return false;
    }
    // The result is not needed: tracks without a clip are found one by one below and make the
    // return value false.
    library.WaitForTracks();
    std::ofstream table(fs::path(dir) / "levels.txt");
    table << FormatStatsHeader() << "\n";
    bool ok = true;
    int files = 0;
    for (const auto& name : library.SetNames()) {
        const auto& clips = library.Set(name);
        for (size_t k = 0; k < clips.size(); ++k) {
            const std::string path = (fs::path(dir) / (FileName(name) + "_" + std::to_string(k + 1) + ".wav")).string();
            // WriteWav stands first so that it still runs after an earlier failure; with the
            // operands swapped, one bad file would stop all later ones.
            ok = WriteWav(*clips[k], path) && ok;
            table << FormatStats(AnalyzeClip(*clips[k])) << "\n";
            ++files;
        }
    }
    for (int i = 0; i < library.TrackCount(); ++i) {
        AudioClipPtr clip = library.Track(i);
        if (!clip) {
            ok = false;
            continue;
        }
        const std::string path =
            (fs::path(dir) / ("Music_" + std::to_string(i) + "_" + FileName(library.TrackName(i)) + ".wav")).string();
        ok = WriteWav(*clip, path) && ok;
        table << FormatStats(AnalyzeClip(*clip)) << "\n";
        ++files;
    }
    Log::Info("Audio: wrote %d WAV files and levels.txt to %s", files, dir.c_str());
    return ok;
}

bool RenderSoundsToWav(const std::string& dir) {
    AudioLibrary library;
    AudioLibrary::LoadOptions options;
    // Renders the tracks before Load returns. keepAllTracks is needed as well, or only the first
    // two would have clips and the others would count as failures.
    options.musicInBackground = false;
    options.music16Bit = false; // the levels table measures what was made
    options.keepAllTracks = true;
    const bool loaded = library.Load("content/audio", options);
    // The export comes first in the expression so that whatever did load is written even when Load
    // reports an error.
    return RenderSoundsToWav(library, dir) && loaded;
}

} // namespace vm
