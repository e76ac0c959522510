#pragma once
// A recorded round as bytes: what it starts from (random state, clock, the save record with the
// settings and loadouts, the match's own state) and the input of every frame. The file is
//
//   "VMREPLAY" | u32 version | u32 payload length | payload | u32 CRC-32 of all bytes before it
//
// little-endian throughout; the payload is u32 plain length | zlib stream of the plain fields
// (version 2 on; version 1 kept them plain and is refused like any other). The reader checks the magic, then the version (a replay of another
// version is refused, never guessed at), then the length and the checksum, and only then
// decodes, with every count and number brought within its bounds.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/InputFrame.h"

namespace vm::replay {

constexpr uint32_t kVersion = 2;
constexpr size_t kMaxFileBytes = 16u << 20;
constexpr size_t kMaxPlainBytes = 64u << 20; // the payload unpacked
constexpr size_t kMaxRecordBytes = 1u << 20;
constexpr size_t kMaxStateBytes = 1u << 20;
constexpr size_t kMaxTextBytes = 4096;
constexpr size_t kMaxPointers = 16;
constexpr size_t kMaxPads = 8;

enum class Mode : uint8_t { Play = 0, Tutorial = 1, Duel = 2 };

struct ScreenChange {
    uint32_t frame = 0; // applied before this frame
    int32_t width = 0, height = 0;
    bool operator==(const ScreenChange&) const = default;
};

struct Replay {
    // Where the round began.
    uint64_t seed = 0;              // the run's --seed, for people reading the file
    uint64_t randomState[4] = {};   // the engine's random source when the arena was built
    int32_t sceneIndex = 0;         // the arena's build index
    Mode mode = Mode::Play;
    double time = 0, unscaledTime = 0, fixedTime = 0; // the engine clock then
    int32_t frameCount = 0;
    float timeScale = 1;
    double stepAccumulator = 0;
    int32_t screenWidth = 0, screenHeight = 0;
    int64_t recordedAtUnix = 0;     // wall clock when the round began (informative)
    std::vector<uint8_t> saveRecord; // the save record's byte form: settings, loadouts, souls
    std::string state;              // the match's own state (JSON, read by the player)
    // What the round did.
    std::vector<InputFrame> frames;
    std::vector<ScreenChange> screenChanges;
    double gameSeconds = 0;         // game time the round lasted
    uint64_t endDigest = 0;         // a digest of the world when the round ended (0: none)

    bool operator==(const Replay& o) const;
    double realSeconds() const;     // sum of the frames' dt
};

std::vector<uint8_t> Encode(const Replay& r);

enum class ReadError { None, NotAReplay, OtherVersion, Truncated, Damaged, TooLarge };
struct ReadResult {
    std::optional<Replay> replay;
    ReadError error = ReadError::None;
    uint32_t version = 0;  // the file's version when it had one
    std::string message;   // one line: what is wrong with the bytes
};
ReadResult Decode(std::span<const uint8_t> bytes);

// Reads a file (at most kMaxFileBytes); the message names the file.
ReadResult ReadFile(const std::string& path);
// Writes to a temporary name beside `path` and renames, so no half file is ever under `path`.
// False with `error` set (one line) when it could not.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

uint32_t Crc32(std::span<const uint8_t> bytes);

} // namespace vm::replay
