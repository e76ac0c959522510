// The program from the command line: bad options and endless input are refused with exit 2 and a
// line naming what is wrong; writes that fail end the run with an error line and exit 1.
#include "platform/DataFolderLock.h"
#include "tests/app/RunProgram.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <sys/stat.h>

namespace vm::test {
namespace {

struct BadOption {
    std::vector<std::string> args;
    std::string says; // part of the line that tells which value is wrong
};

TEST(CommandLine, AbsurdOptionsAreRefusedNamingTheValue) {
    TempDir dir;
    const std::string data = (dir / "data").string();
    const BadOption cases[] = {
        {{"--seconds", "nan"}, "--seconds takes a number of seconds from 0 to 1000000000, not 'nan'"},
        {{"--seconds", "inf"}, "not 'inf'"},
        {{"--seconds", "1e300"}, "not '1e300'"},
        {{"--seconds", "-1"}, "not '-1'"},
        {{"--seconds", "0x10"}, "not '0x10'"},
        {{"--frames", "1e30"}, "--frames takes a whole number from 0 to 60000000000, not '1e30'"},
        {{"--frames", "2.5"}, "not '2.5'"},
        {{"--frames", "99999999999999999999999"}, "not '99999999999999999999999'"},
        {{"--seed", "1e30"}, "--seed takes a whole number from 0 to 18446744073709551615, not '1e30'"},
        {{"--seed", "nan"}, "not 'nan'"},
        {{"--seed", "1.5"}, "not '1.5'"},
        {{"--seed", "18446744073709551616"}, "not '18446744073709551616'"},
        {{"--seed", "-3"}, "not '-3'"},
        {{"--size", "100x100junk"}, "--size takes WIDTHxHEIGHT, each from 64 to 8192, not '100x100junk'"},
        {{"--size", "4294967396x100"}, "not '4294967396x100'"},
        {{"--size", "x720"}, "not 'x720'"},
        {{"--size", "32x32"}, "not '32x32'"},
        {{"--size", "640x32"}, "not '640x32'"},
        {{"--data-dir", ""}, "--data-dir needs a name"},
        {{"--events", ""}, "--events needs a name"},
        {{"--frame-times", ""}, "--frame-times needs a name"},
        {{"--frame-times", data + "/t.txt"}, "--frame-times goes with a window run, not with --headless"},
        {{"--export-save", data + "/a", "--import-save", data + "/b"}, "give only one"},
        {{"--render-sounds", data, "--export-save", data + "/a"}, "give only one"},
        {{"--seconds"}, "missing value after --seconds"},
        {{"--consent", "maybe"}, "--consent takes personalised or non-personalised"},
        {{"--no-such-option"}, "unknown option: --no-such-option"},
    };
    for (const BadOption& c : cases) {
        std::vector<std::string> args = {"--headless", "--data-dir", data};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Ran r = RunVelmora(args, dir.Path());
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        EXPECT_EQ(r.exitCode, 2) << shown << "\n" << r.output;
        EXPECT_TRUE(r.Says(c.says)) << shown << "\n" << r.output;
    }
    // Nothing ran: no data folder was made.
    EXPECT_FALSE(std::filesystem::exists(data));
}

TEST(CommandLine, GoodNumbersStillRun) {
    TempDir dir;
    const Ran r = RunVelmora({"--headless", "--data-dir", (dir / "data").string(), "--seconds", "0.5", "--seed",
                        "18446744073709551615", "--size", "640x360"},
                      dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const Ran frames = RunVelmora({"--headless", "--data-dir", (dir / "data").string(), "--frames", "30"}, dir.Path());
    EXPECT_EQ(frames.exitCode, 0) << frames.output;
}

TEST(CommandLine, InputThatCouldNeverEndIsRefused) {
    TempDir dir;
    const std::string big = (dir / "big.txt").string();
    { std::ofstream(big) << "0 move 10 10\n"; }
    std::filesystem::resize_file(big, (4u << 20) + 1); // sparse: a 4 MiB script and one byte
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string file;
        std::string says;
    } cases[] = {
        {"/dev/zero", "/dev/zero is not a file"},
        {dir.Path().string(), "is not a file"},
        {fifo, "is not a file"},
        {big, "larger than 4194304 bytes"},
        {(dir / "missing.txt").string(), "is not a file"},
    };
    for (const auto& c : cases) {
        const Ran r = RunVelmora({"--headless", "--seconds", "1", "--data-dir", (dir / "data").string(), "--input", c.file},
                          dir.Path());
        EXPECT_EQ(r.exitCode, 2) << c.file << "\n" << r.output;
        EXPECT_TRUE(r.Says(c.says)) << c.file << "\n" << r.output;
    }
    // A script with absurd numbers names its line.
    dir.Write("odd.txt", "0 move 10 10\n1 down 1e30 5\n");
    const Ran odd = RunVelmora({"--headless", "--seconds", "1", "--data-dir", (dir / "data").string(), "--input",
                          (dir / "odd.txt").string()},
                        dir.Path());
    EXPECT_EQ(odd.exitCode, 2) << odd.output;
    EXPECT_TRUE(odd.Says("line 2")) << odd.output;
    // A script with CRLF line ends plays; control bytes of a bad one are shown, not printed raw.
    dir.Write("crlf.txt", "0 move 10 10\r\n0.5 down 10 10\r\n0.6 up 10 10\r\n");
    const Ran crlf = RunVelmora({"--headless", "--seconds", "1", "--data-dir", (dir / "data").string(), "--input",
                                 (dir / "crlf.txt").string()},
                                dir.Path());
    EXPECT_EQ(crlf.exitCode, 0) << crlf.output;
    dir.Write("cr.txt", "0 move 10 10\r\n0.5 tap Pl\ray\x1b[2J\n");
    const Ran cr = RunVelmora({"--headless", "--seconds", "1", "--data-dir", (dir / "data").string(), "--input",
                               (dir / "cr.txt").string()},
                              dir.Path());
    EXPECT_EQ(cr.exitCode, 2) << cr.output;
    EXPECT_TRUE(cr.Says("ay\\x1b[2J'")) << cr.output;
    EXPECT_EQ(cr.output.find('\r'), std::string::npos) << cr.output;
    EXPECT_EQ(cr.output.find('\x1b'), std::string::npos) << cr.output;
}

TEST(CommandLine, WritesToAFullDeviceFail) {
    TempDir dir;
    const std::string data = (dir / "data").string();
    const Ran events = RunVelmora({"--headless", "--seconds", "1", "--data-dir", data, "--events", "/dev/full"}, dir.Path());
    EXPECT_EQ(events.exitCode, 1) << events.output;
    EXPECT_TRUE(events.Says("cannot write the events log '/dev/full': No space left on device")) << events.output;

    const Ran shot = RunVelmora({"--headless", "--frames", "5", "--data-dir", data, "--screenshot", "/dev/full"}, dir.Path());
    EXPECT_EQ(shot.exitCode, 1) << shot.output;
    EXPECT_TRUE(shot.Says("screenshot: cannot write /dev/full")) << shot.output;
    EXPECT_FALSE(shot.Says("screenshot: /dev/full (")) << "logged as written:\n" << shot.output;
}

// A back-up is written beside its name and renamed over it: a full disk leaves the old back-up
// whole, says so in one line and exits 1. Backing up needs no content, so nothing asks for it.
TEST(CommandLine, AnExportThatCannotBeWrittenLeavesTheOldBackUpWhole) {
    TempDir dir;
    const std::string data = (dir / "data").string();
    const auto backup = dir / "backup.bin";
    ASSERT_EQ(RunVelmora({"--headless", "--seconds", "1", "--consent", "personalised", "--data-dir", data}, dir.Path())
                  .exitCode,
              0);
    std::filesystem::create_directories(dir / "no content");
    const EnvChanges noContent = {{"VELMORA_CONTENT", (dir / "no content").string()}};
    const Ran first = RunVelmora({"--export-save", backup.string(), "--data-dir", data}, dir.Path(), noContent);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_FALSE(first.Says("not found")) << first.output;
    const std::string before = ReadAll(backup);
    ASSERT_GT(before.size(), 1000u);

    Launch full;
    full.args = {"--export-save", backup.string(), "--data-dir", data};
    full.env = noContent;
    full.inChild = [] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{0, 0};
        setrlimit(RLIMIT_FSIZE, &lim);
    };
    const Ran r = RunVelmora(full, dir.Path());
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_TRUE(r.Says("cannot write " + backup.string())) << r.output;
    EXPECT_TRUE(r.Says("an earlier back-up there is unchanged")) << r.output;
    EXPECT_FALSE(r.Says("not found")) << r.output;
    EXPECT_EQ(ReadAll(backup), before);
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1u) << "no temporary file is left behind";

    const Ran imported = RunVelmora({"--import-save", backup.string(), "--data-dir", data}, dir.Path(), noContent);
    EXPECT_EQ(imported.exitCode, 0) << imported.output;
    EXPECT_FALSE(imported.Says("not found")) << imported.output;
}

TEST(CommandLine, AScreenshotGoesOnlyIntoAnExistingFolder) {
    TempDir dir;
    const auto missing = dir / "no" / "such";
    const Ran r = RunVelmora({"--headless", "--frames", "5", "--data-dir", (dir / "data").string(), "--screenshot",
                        (missing / "x.png").string()},
                      dir.Path());
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_TRUE(r.Says("there is no folder")) << r.output;
    EXPECT_FALSE(std::filesystem::exists(dir / "no"));
}

TEST(CommandLine, FrameTimesGoOnlyIntoAnExistingFolder) {
    TempDir dir;
    const auto missing = dir / "no" / "such";
    // Checked before a window would open: no display is needed to be told.
    for (const auto& [file, says] : {std::pair{missing / "t.txt", std::string("--frame-times: there is no folder")},
                                     std::pair{dir.Path(), std::string("is a folder")}}) {
        const Ran r = RunVelmora({"--data-dir", (dir / "data").string(), "--frame-times", file.string()}, dir.Path());
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_TRUE(r.Says(says)) << r.output;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "no"));
    EXPECT_FALSE(std::filesystem::exists(dir / "data"));
}

// A data folder that cannot be made (a file stands in its way): one line says so and what it
// means, the game plays on keeping nothing, and the exit code says the record was not stored.
TEST(CommandLine, AnUnusableDataFolderIsOneLine) {
    TempDir dir;
    dir.Write("file", "x");
    const std::string data = (dir / "file" / "data").string();
    const Ran r = RunVelmora({"--headless", "--seconds", "3", "--seed", "1", "--consent", "personalised", "--data-dir", data},
                             dir.Path());
    EXPECT_EQ(r.exitCode, 1) << r.output;
    std::vector<std::string> told;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("[warn]", 0) == 0 || line.rfind("[error]", 0) == 0) told.push_back(line);
    ASSERT_EQ(told.size(), 1u) << r.output;
    EXPECT_NE(told[0].find(data), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("nothing of this run will be kept"), std::string::npos) << told[0];
}

// A data folder on a disk that fills up: the record cannot be stored at quit, and the exit code
// says so; the record stored before is still whole.
TEST(CommandLine, ARecordThatCannotBeStoredAtQuitFailsTheRun) {
    TempDir dir;
    const std::string data = (dir / "data").string();
    const Ran first = RunVelmora({"--headless", "--seconds", "2", "--seed", "1", "--consent", "personalised", "--data-dir", data}, dir.Path());
    ASSERT_EQ(first.exitCode, 0) << first.output;
    const auto store = std::filesystem::path(data) / "prefs.sqlite3";
    const std::string before = ReadAll(store);
    ASSERT_FALSE(before.empty());

    // No file may grow: every write to the store (and its journal) fails as on a full disk.
    Launch full;
    full.args = {"--headless", "--seconds", "2", "--seed", "2", "--consent", "personalised", "--data-dir", data};
    full.inChild = [] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{0, 0};
        setrlimit(RLIMIT_FSIZE, &lim);
    };
    const Ran r = RunVelmora(full, dir.Path());
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_TRUE(r.Says("the save record could not be stored")) << r.output;
    EXPECT_EQ(ReadAll(store), before);
}

// --frame-times: one line per presented frame (when it was shown, when it was drawn), after a
// line with the process's start on the monotonic clock; times only grow.
TEST(CommandLine, AWindowWritesWhenEachFrameWasPresented) {
    TempDir dir;
    const auto times = dir / "frames.txt";
    Launch l;
    l.args = {"--data-dir", (dir / "data").string(), "--size", "320x180", "--frames", "30", "--frame-times",
              times.string()};
    l.env = {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"},
             {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}};
    const auto out = dir / "window.txt";
    ChildGuard child{Start(l, out)};
    int status = 0;
    ASSERT_TRUE(WaitFor([&] { return waitpid(child.pid, &status, WNOHANG) == child.pid; }, 120))
        << "still running: " << ReadAll(out);
    child.pid = -1;
    ASSERT_TRUE(WIFEXITED(status)) << ReadAll(out);
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadAll(out);
    std::istringstream in(ReadAll(times));
    std::string header;
    ASSERT_TRUE(std::getline(in, header));
    EXPECT_EQ(header.rfind("# start_ns ", 0), 0u) << header;
    EXPECT_GT(std::atoll(header.c_str() + 11), 0);
    std::vector<double> ms;
    for (std::string line; std::getline(in, line);) {
        double presented = 0, drawn = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%lf %lf", &presented, &drawn), 2) << line;
        EXPECT_LE(drawn, presented) << line;
        if (!ms.empty()) {
            EXPECT_GE(drawn, ms.back()) << "drawn after the last present: " << line;
        }
        ms.push_back(presented);
    }
    ASSERT_EQ(ms.size(), 30u);
    EXPECT_GT(ms.front(), 0.0);
    for (size_t i = 1; i < ms.size(); ++i) EXPECT_GE(ms[i], ms[i - 1]) << "line " << i + 2;
    // A window paces to 60 fps: 29 periods take most of half a second (a loaded machine, longer).
    EXPECT_GT(ms.back() - ms.front(), 29 * 16.0 * 0.9);
}

} // namespace
} // namespace vm::test

namespace vm::test {
namespace {

// A game runs on a folder: an import, an export and a second game are refused and change
// nothing; once the game is killed (SIGKILL, no clean-up), they work again.
TEST(CommandLine, OneProcessPerDataFolder) {
    TempDir dir;
    const std::string data = (dir / "data").string();
    const std::string backup = (dir / "backup.bin").string();
    ASSERT_EQ(RunVelmora({"--headless", "--seconds", "1", "--consent", "personalised", "--data-dir", data}, dir.Path())
                  .exitCode,
              0);
    ASSERT_EQ(RunVelmora({"--export-save", backup, "--data-dir", data}, dir.Path()).exitCode, 0);

    Launch game;
    game.args = {"--headless", "--seconds", "1000000", "--consent", "personalised", "--data-dir", data};
    ChildGuard running{Start(game, dir / "game.txt")};
    // The holder writes its id into the lock file; probing with a lock of our own could take it
    // from under a game still starting.
    const auto lockFile = std::filesystem::path(data) / DataFolderLock::kFileName;
    ASSERT_TRUE(WaitFor([&] { return ReadAll(lockFile) == std::to_string(running.pid) + "\n"; }, 60));
    ASSERT_EQ(DataFolderLock(data).state(), DataFolderLock::State::InUse);

    const std::string inUse = "the data folder " + data + " is in use by another velmora (process " +
                              std::to_string(running.pid) + "); nothing was changed";
    const std::vector<std::vector<std::string>> refused = {
        {"--import-save", backup, "--data-dir", data},
        {"--export-save", (dir / "other.bin").string(), "--data-dir", data},
        {"--headless", "--seconds", "1", "--data-dir", data},
    };
    for (const auto& args : refused) {
        const Ran r = RunVelmora(args, dir.Path());
        EXPECT_EQ(r.exitCode, 1) << args[0] << "\n" << r.output;
        EXPECT_TRUE(r.Says(inUse)) << args[0] << "\n" << r.output;
        EXPECT_FALSE(r.Says("imported")) << r.output;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "other.bin"));

    kill(running.pid, SIGKILL);
    waitpid(running.pid, nullptr, 0);
    running.pid = -1;
    const Ran imported = RunVelmora({"--import-save", backup, "--data-dir", data}, dir.Path());
    EXPECT_EQ(imported.exitCode, 0) << imported.output;
    EXPECT_TRUE(imported.Says("imported the save record")) << imported.output;
}

} // namespace
} // namespace vm::test

#include <sqlite3.h>

namespace vm::test {
namespace {

std::string Query(const std::filesystem::path& file, const char* sql) {
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open(file.c_str(), &db) == SQLITE_OK) {
        sqlite3_exec(
            db, sql,
            [](void* o, int n, char** values, char**) {
                for (int i = 0; i < n; ++i) *static_cast<std::string*>(o) += (values[i] ? values[i] : "NULL") + std::string(i + 1 < n ? "|" : "\n");
                return 0;
            },
            &out, nullptr);
    }
    sqlite3_close(db);
    return out;
}

// 1234 souls written with a kind the store does not know: the game reads 0 and saves 0 over it,
// but the 1234 is kept aside first.
TEST(CommandLine, AnUnreadableStoredValueIsKeptBeforeTheGameSavesOverIt) {
    TempDir dir;
    const std::string data = (dir / "data").string();
    ASSERT_EQ(RunVelmora({"--headless", "--seconds", "2", "--consent", "personalised", "--data-dir", data}, dir.Path())
                  .exitCode,
              0);
    const auto store = std::filesystem::path(data) / "prefs.sqlite3";
    ASSERT_EQ(Query(store, "UPDATE prefs SET kind = 7, value = 1234 WHERE key = 'Souls'; SELECT changes();"), "1\n");

    const Ran r = RunVelmora({"--headless", "--seconds", "2", "--data-dir", data}, dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(r.Says("the value of \"Souls\" in " + store.string() + " cannot be read; it is kept in prefs_unreadable"))
        << r.output;
    EXPECT_EQ(Query(store, "SELECT kind, value FROM prefs WHERE key = 'Souls'"), "0|0\n");
    EXPECT_EQ(Query(store, "SELECT key, kind, value FROM prefs_unreadable"), "Souls|7|1234\n");
}

} // namespace
} // namespace vm::test

namespace vm::test {
namespace {

// Stored numbers that once aborted the physics library (an infinite or huge bounce or speed) or
// froze a frame (a speed of NaN or 2^40); the floats are ones a float holds exactly, so the store
// gives back the same text: the game plays its seconds, says once per value what
// it uses instead, and the store keeps what was there.
TEST(CommandLine, StoredNumbersThatWouldBreakTheFightArePlayedInRange) {
    const char* stores[] = {
        "UPDATE prefs SET value = 9e999 WHERE key = 'Gameplay Speed'; UPDATE prefs SET value = 1.7014118346046923e38 WHERE key = 'Boundaries Bounce';",
        "UPDATE prefs SET value = NULL WHERE key = 'Gameplay Speed'; UPDATE prefs SET value = -9e999 WHERE key = 'Boundaries Bounce';",
        "UPDATE prefs SET value = 1099511627776.0 WHERE key = 'Gameplay Speed'; UPDATE prefs SET value = 2000000000 WHERE key = 'Limbs Health';",
    };
    for (const char* sql : stores) {
        SCOPED_TRACE(sql);
        TempDir dir;
        const std::string data = (dir / "data").string();
        ASSERT_EQ(RunVelmora({"--headless", "--seconds", "1", "--consent", "personalised", "--data-dir", data}, dir.Path())
                      .exitCode,
                  0);
        const auto store = std::filesystem::path(data) / "prefs.sqlite3";
        Query(store, sql);
        const std::string before = Query(store, "SELECT key, quote(value) FROM prefs WHERE key IN ('Gameplay Speed', "
                                                "'Boundaries Bounce', 'Limbs Health') ORDER BY key");
        const auto events = dir / "events.jsonl";
        const Ran r = RunVelmora({"--headless", "--seconds", "20", "--seed", "3", "--autoplay", "--data-dir", data,
                                  "--events", events.string()},
                                 dir.Path());
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(ReadAll(events).find("\"reason\":\"quit\""), std::string::npos) << "the run reached its seconds";
        EXPECT_TRUE(r.Says("Save record: \"")) << r.output;
        size_t lines = 0;
        for (size_t at = r.output.find("Save record: \""); at != std::string::npos; at = r.output.find("Save record: \"", at + 1))
            ++lines;
        EXPECT_EQ(lines, 2u) << "one line per stored value\n" << r.output;
        EXPECT_EQ(Query(store, "SELECT key, quote(value) FROM prefs WHERE key IN ('Gameplay Speed', 'Boundaries Bounce', "
                               "'Limbs Health') ORDER BY key"),
                  before);
    }
}

// Without a display SDL would fall back to its offscreen driver and play to nobody.
TEST(CommandLine, AWindowRunWithoutADisplayStops) {
    TempDir dir;
    const EnvChanges noDisplay = {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt},
                                  {"SDL_VIDEODRIVER", std::nullopt}};
    const Ran r = RunVelmora({"--data-dir", (dir / "data").string()}, dir.Path(), noDisplay);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_TRUE(r.Says("no display to open a window on (set DISPLAY or WAYLAND_DISPLAY); --headless runs without one"))
        << r.output;
    EXPECT_FALSE(std::filesystem::exists(dir / "data")) << "it went on to open the data folder";
    // Asked for by name, the driver is taken: the game plays in a window nobody sees, and quits on SIGTERM.
    Launch asked;
    asked.args = {"--data-dir", (dir / "data").string(), "--size", "320x180"};
    // The graphics drivers loaded for the window leave allocations behind that a leak check
    // cannot even name (they are unloaded by then): not ours to check.
    asked.env = {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"},
                 {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}};
    const auto out = dir / "window.txt";
    ChildGuard child{Start(asked, out)};
    const auto lockFile = dir / "data" / "velmora.lock";
    ASSERT_TRUE(WaitFor([&] { return ReadAll(lockFile) == std::to_string(child.pid) + "\n"; }, 60)) << ReadAll(out);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    kill(child.pid, SIGTERM);
    const Ran window = Finish(child.pid, out);
    child.pid = -1;
    EXPECT_FALSE(window.Says("no display")) << window.output;
    EXPECT_TRUE(window.exitCode == 0 || window.exitCode == 128 + SIGTERM) << window.output;
}

// A window run ends by itself after its --frames or --seconds, leaving its screenshot, as a
// headless one does.
TEST(CommandLine, AWindowRunEndsAfterItsFramesOrSeconds) {
    for (const std::vector<std::string>& bound : {std::vector<std::string>{"--frames", "30"}, {"--seconds", "0.5"}}) {
        SCOPED_TRACE(bound[0]);
        TempDir dir;
        Launch l;
        l.args = {"--data-dir", (dir / "data").string(), "--size", "320x180", "--screenshot", (dir / "last.png").string(),
                  bound[0], bound[1]};
        l.env = {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"},
                 {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}};
        const auto out = dir / "window.txt";
        ChildGuard child{Start(l, out)};
        int status = 0;
        // Generous: the bound is what ends it, the wait only catches a run that never ends.
        ASSERT_TRUE(WaitFor([&] { return waitpid(child.pid, &status, WNOHANG) == child.pid; }, 120))
            << "still running: " << ReadAll(out);
        child.pid = -1;
        ASSERT_TRUE(WIFEXITED(status)) << ReadAll(out);
        EXPECT_EQ(WEXITSTATUS(status), 0) << ReadAll(out);
        EXPECT_TRUE(std::filesystem::exists(dir / "last.png")) << ReadAll(out);
    }
}

} // namespace
} // namespace vm::test
