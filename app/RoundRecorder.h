#pragma once
// Keeps every fight round (play, tutorial, duel; never the menu demo) as a replay: when an arena
// is built it takes the random state, the clock, the save record and the match's own state; then
// the input of each frame until the next scene load. The last rounds are kept in a folder
// (replays/ in the data folder), oldest dropped beyond a count and a size.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/replay/ReplayFile.h"

class RoundRecorder {
public:
    struct Options {
        std::filesystem::path folder; // empty: rounds are kept in memory only
        size_t keep = 20;
        uint64_t maxFolderBytes = 64ull << 20;
        uint64_t seed = 0;
    };
    // A round longer than this (about 4.6 hours at 60 frames a second) stops being recorded.
    static constexpr size_t kMaxFrames = 1u << 20;
    static constexpr const char* kExtension = ".vmreplay";

    explicit RoundRecorder(Options options);
    ~RoundRecorder();
    RoundRecorder(const RoundRecorder&) = delete;
    RoundRecorder& operator=(const RoundRecorder&) = delete;

    // The input the engine is about to get this frame, and its real seconds. Call after the
    // devices, the bot or the script fed the input and before Engine::Frame.
    void BeforeFrame(float dt);
    // At quit: the round in progress is kept as far as it went.
    void Stop();

    bool recording() const { return current_.has_value(); }
    // The round in progress so far, else the last one that ended.
    std::optional<vm::replay::Replay> LastRound() const;
    const std::filesystem::path& lastFile() const { return lastFile_; }
    int roundsKept() const { return rounds_; }

private:
    void SceneBuilding(int index);
    void Begin(int index);
    void End();
    void Prune();

    Options options_;
    int handler_ = 0;
    std::optional<vm::replay::Replay> current_;
    std::optional<vm::replay::Replay> last_;
    std::filesystem::path lastFile_;
    int lastWidth_ = 0, lastHeight_ = 0;
    int rounds_ = 0;
    bool tooLong_ = false;
    bool folderFailed_ = false;
};
