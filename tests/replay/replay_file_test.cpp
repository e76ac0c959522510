/*
 * Checks that a recorded round survives being encoded to bytes and decoded again, and that the
 * decoder answers unusable bytes with an error kind and a one-line message. One fixed sample
 * replay feeds all four tests: it is compared whole after a round trip, damaged by hand in known
 * ways, damaged at random, and written to disk. Damage meant to get past the checksum is sealed
 * again with a recomputed one, so the checks behind it are reached. The disk test also forces
 * write failures and looks for leftover files.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/replay/ReplayFile.h"

using namespace vm;
using namespace vm::replay;

namespace {
// Nearly every field gets a value of its own, so a field that is dropped or swapped with another
// shows up in the whole-replay comparison. Nothing here depends on time or chance, so each call
// builds the same replay.
Replay Sample() {
    Replay r;
    r.seed = 42;
    r.randomState[0] = 1;
    r.randomState[1] = 0xFFFFFFFFFFFFFFFFull;
    r.randomState[2] = 3;
    r.randomState[3] = 4;
    r.sceneIndex = 5;
    r.mode = Mode::Tutorial;
    r.time = 12.5;
    r.unscaledTime = 13.25;
    r.fixedTime = 12.0;
    r.frameCount = 777;
    r.timeScale = 0.5f;
    r.stepAccumulator = 0.004;
    r.screenWidth = 1280;
    r.screenHeight = 720;
    r.recordedAtUnix = 1700000000;
    r.saveRecord = {1, 2, 3, 0, 255};
    r.state = R"({"gameplay":{"gameMode":3}})";
    r.gameSeconds = 3.5;
    r.endDigest = 99;
    r.screenChanges = {{10, 1920, 1080}};
    // A mouse press held over frames, a second finger, a pad, typed text and the wheel.
    for (int i = 0; i < 40; ++i) {
        InputFrame f;
        // Frames 0, 7, 14, 21, 28 and 35 are twice as long as the rest, so the step time changes
        // and changes back.
        f.dt = i % 7 == 0 ? 1.0f / 30 : 1.0f / 60;
        InputFrame::Pointer mouse;
        // Integer division moves the mouse one unit every third frame: x is 100 for frames 0 to 2,
        // 101 for 3 to 5, and 113 at frame 39. The frames between repeat the position.
        mouse.position = {100.0f + static_cast<float>(i / 3), 200};
        mouse.held = i >= 5 && i < 20 ? 1 : 0;
        // The press edge falls on the first held frame, 5. The release edge falls on frame 20, the
        // first one no longer held.
        mouse.down = i == 5 ? 1 : 0;
        mouse.up = i == 20 ? 1 : 0;
        f.pointers.push_back(mouse);
        if (i >= 10 && i < 15) f.pointers.push_back({7, {900, 300}, 1, i == 10 ? uint8_t{1} : uint8_t{0}, 0});
        if (i >= 25) {
            InputFrame::Pad pad;
            pad.slot = 1;
            pad.held = 0x5;
            // The first two axes are the ends of the signed 16-bit range, where a narrowing or
            // sign mistake would show.
            pad.axes = {-32768, 32767, 0, 100, -100, 1};
            f.pads.push_back(pad);
        }
        if (i == 30) f.text = "привет";
        if (i == 31) f.scroll = {0, -2};
        f.keysHeld = i >= 33 ? (uint64_t{1} << 27) : 0;
        f.keysDown = i == 33 ? (uint64_t{1} << 27) : 0;
        f.touch = i > 35;
        r.frames.push_back(f);
    }
    return r;
}

// Works on its own copy and overwrites the last four bytes with the checksum of everything before
// them, lowest byte first: 0x11223344 is stored as 44 33 22 11. The input must already have those
// four bytes at its end; with fewer, size() - 4 would wrap round.
std::vector<uint8_t> WithCrc(std::vector<uint8_t> bytes) {
    const uint32_t crc = Crc32(std::span<const uint8_t>(bytes).first(bytes.size() - 4));
    for (int i = 0; i < 4; ++i) bytes[bytes.size() - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
    return bytes;
}
} // namespace

TEST(ReplayFile, RoundTripKeepsEveryFrameExactly) {
    const Replay r = Sample();
    const std::vector<uint8_t> bytes = Encode(r);
    ReadResult back = Decode(bytes);
    ASSERT_TRUE(back.replay) << back.message;
    EXPECT_TRUE(*back.replay == r);
    // Frame 12 lies within frames 10 to 14, where the second finger joins the mouse.
    EXPECT_EQ(back.replay->frames[12].pointers.size(), 2u);
    EXPECT_EQ(back.replay->frames[30].text, "привет");
    EXPECT_EQ(back.replay->frames[31].scroll.y, -2);
    EXPECT_EQ(back.replay->frames[32].scroll.y, 0); // the wheel is this frame's only
    // Unchanged frames cost a byte: 40 frames stay far below 40 full frames.
    EXPECT_LT(bytes.size(), 900u);
}

TEST(ReplayFile, BadBytesAreRefusedWithOneLine) {
    const std::vector<uint8_t> good = Encode(Sample());
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        ReadError error;
        const char* says;
    };
    std::vector<uint8_t> flipped = good;
    // Changes a single bit and leaves the stored checksum alone, so the two no longer agree.
    flipped[good.size() / 2] ^= 0x10;
    std::vector<uint8_t> future = good;
    future[8] = 3; // version 3, checksum made right: a newer game wrote it
    future = WithCrc(future);
    std::vector<uint8_t> older = good;
    older[8] = 1; // version 1 kept its fields unpacked
    older = WithCrc(older);
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    Replay wrongScene = Sample();
    wrongScene.sceneIndex = 0x7F0000FF; // written as it is, checksum and all
    const std::vector<uint8_t> badField = Encode(wrongScene);
    // A payload whose packed stream is cut short, with header length and checksum made right.
    std::vector<uint8_t> badStream(good.begin(), good.end() - 4 - 6);
    // The length at bytes 12 to 15 counts only the payload after the 16-byte header. If the good
    // payload has P bytes, dropping the checksum and six more bytes leaves 16 + P - 6, so P - 6 is
    // stored.
    const uint32_t shorter = static_cast<uint32_t>(badStream.size() - 16);
    for (int i = 0; i < 4; ++i) badStream[12 + i] = static_cast<uint8_t>(shorter >> (8 * i));
    // Makes room for the checksum, which would otherwise overwrite the last four bytes of the
    // payload.
    badStream.resize(badStream.size() + 4);
    badStream = WithCrc(badStream);
    const std::string text = "round 1: a text file, not a replay";
    // The text case is 34 bytes, longer than the header, so it is refused for its content and not
    // its length. "body cut" loses the checksum and five payload bytes, while "no checksum" loses
    // just the last four.
    const Case cases[] = {
        {"empty", {}, ReadError::NotAReplay, "not a replay"},
        {"foreign", std::vector<uint8_t>(text.begin(), text.end()), ReadError::NotAReplay, "not a replay"},
        {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 10), ReadError::Truncated, "truncated"},
        {"body cut", std::vector<uint8_t>(good.begin(), good.end() - 9), ReadError::Truncated, "truncated"},
        {"no checksum", std::vector<uint8_t>(good.begin(), good.end() - 4), ReadError::Truncated, "truncated"},
        {"flipped byte", flipped, ReadError::Damaged, "checksum"},
        {"bytes after", longer, ReadError::Damaged, "damaged"},
        {"future version", future, ReadError::OtherVersion, "version 3"},
        {"old version", older, ReadError::OtherVersion, "a replay of version 1; this game plays version 2 only"},
        {"packed stream cut", badStream, ReadError::Damaged, "do not unpack"},
        {"field out of range", badField, ReadError::Damaged, "scene index"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReadResult r = Decode(c.bytes);
        EXPECT_FALSE(r.replay);
        EXPECT_EQ(r.error, c.error);
        EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
        EXPECT_EQ(r.message.find('\n'), std::string::npos);
    }
}

// Random damage of every kind: nothing crashes, and what is taken writes back to the same replay.
TEST(ReplayFile, RandomDamageNeverCrashesTheReader) {
    const std::vector<uint8_t> good = Encode(Sample());
    uint64_t s = 0x12345;
    // A xorshift generator: the fixed seed repeats the same damage on every run, so a failing
    // round can be reproduced. The seed must not be zero, as a zero state would stay zero.
    auto next = [&s] {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    };
    int taken = 0;
    for (int round = 0; round < 4000; ++round) {
        std::vector<uint8_t> b = good;
        const int edits = 1 + static_cast<int>(next() % 4);
        for (int e = 0; e < edits; ++e) {
            // The remainder needs a buffer that is not empty. Cutting at position 0 or erasing the
            // last byte left can empty it, which is why the edits stop then.
            const size_t at = next() % b.size();
            switch (next() % 4) {
            case 0: b[at] = static_cast<uint8_t>(next()); break;
            case 1: b.resize(at); break;
            case 2: b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint8_t>(next())); break;
            default: b.erase(b.begin() + static_cast<std::ptrdiff_t>(at)); break;
            }
            if (b.empty()) break;
        }
        // Half the time with a checksum that matches, so the decoder itself is tried.
        if (round % 2 && b.size() > 20) b = WithCrc(b);
        ReadResult r = Decode(b);
        if (!r.replay) {
            EXPECT_FALSE(r.message.empty());
            continue;
        }
        ++taken;
        ReadResult again = Decode(Encode(*r.replay));
        ASSERT_TRUE(again.replay) << again.message;
        EXPECT_TRUE(*again.replay == *r.replay);
    }
    // Some damage may be accepted, for instance a byte overwritten with its old value, but at
    // least one round must be refused.
    EXPECT_LT(taken, 4000);
}

TEST(ReplayFile, WritesThroughATemporaryNameAndNeverLeavesHalfAFile) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("replay-file-test-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::vector<uint8_t> bytes = Encode(Sample());
    std::string error;
    ASSERT_TRUE(WriteFile((dir / "a.vmreplay").string(), bytes, error)) << error;
    EXPECT_FALSE(fs::exists(dir / "a.vmreplay.part"));
    ReadResult r = ReadFile((dir / "a.vmreplay").string());
    ASSERT_TRUE(r.replay) << r.message;
    // A folder that is not there: one line, nothing written.
    EXPECT_FALSE(WriteFile((dir / "missing" / "b.vmreplay").string(), bytes, error));
    EXPECT_NE(error.find("cannot write"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "missing" / "b.vmreplay"));
    // A disk that fills up half way (a file size limit in a child): no file under the final
    // name, and the temporary is gone too.
    const fs::path full = dir / "full.vmreplay";
    // The size limit is set in a child because it holds for the whole process and would also hit
    // the parent's later writes.
    pid_t pid = fork();
    if (pid == 0) {
        // By default this signal kills the process that exceeds the limit. Ignored, it lets the
        // write fail with an error instead, so WriteFile can clean up and report.
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{64, 64};
        setrlimit(RLIMIT_FSIZE, &lim);
        std::string why;
        const bool ok = WriteFile(full.string(), bytes, why);
        // The verdict travels in the exit code, since a failed expectation in the child would not
        // reach the parent's results. _exit also skips the exit handlers and buffered output
        // inherited from the parent.
        _exit(!ok && why.find("cannot write") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // The exit code means something only if the child ended by itself, so that is tested first; a
    // child killed by a signal fails here.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(fs::exists(full));
    EXPECT_FALSE(fs::exists(dir / "full.vmreplay.part"));
    fs::remove_all(dir);
}
