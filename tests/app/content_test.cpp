// The program on a damaged copy of the real content: each damage gives its line, and the game
// still starts where it can do without the damaged value; without a table it cannot start.
#include "SourceDir.h"
#include "tests/app/RunProgram.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <regex>

namespace vm::test {
namespace {
namespace fs = std::filesystem;

// Rewrites the first match of an ECMAScript regex in a file, so `with` may use groups such as $1.
// A pattern that matches nothing fails the test instead of letting it pass on undamaged content.
// ASSERT_NE returns from this function only (and needs it to be void): the file is then left as it
// was and the caller goes on.
void Replace(const fs::path& file, const std::string& pattern, const std::string& with) {
    std::string text = ReadAll(file);
    const std::string changed = std::regex_replace(text, std::regex(pattern), with, std::regex_constants::format_first_only);
    ASSERT_NE(changed, text) << pattern << " not in " << file;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << changed;
}

// A picture of one path with `segments` line segments.
std::string PathPicture(int segments) {
    // The points jump about within 0 to 199, so the lines keep crossing: i = 1 gives 37 91, i = 2
    // gives 74 182, i = 3 gives 111 73. A segment takes 5 to 9 bytes, which lets callers choose
    // the cap they hit: 300,000 segments are at least 1.5 MB, past the 262144 byte limit, while
    // 12,000 stay under 108 KB and can only be refused for their cost.
    std::string d = "M0 0";
    for (int i = 0; i < segments; ++i) d += " L" + std::to_string(i * 37 % 200) + " " + std::to_string(i * 91 % 200);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"200\"><path fill=\"red\" d=\"" + d +
           "\"/></svg>";
}

// One way to spoil the content: `apply` edits a private copy, then the program runs on it and must
// end with `exitCode` and print `says`.
struct Damage {
    const char* name;
    std::function<void(const fs::path& content)> apply;
    // Also picks the further checks: 0 expects traces of a game that started, anything else
    // expects that no store was made.
    int exitCode;
    // Matched as a substring of stdout and stderr together, so it may be just the telling part of
    // a line.
    std::string says;
};

// Relative to the content folder; the cases on width, grip anchor and missing icon all use this
// one picture.
const std::string kIcon = "pictures/catalogue/items/Icon Bazookus.svg";

// Every case gets a fresh folder and a fresh copy of the content, so damages never add up and the
// source tree stays untouched.
TEST(DamagedContent, EachDamageHasItsLineAndTheGameStartsWhereItCan) {
    const Damage cases[] = {
        {"icon width '.'", [](const fs::path& c) { Replace(c / kIcon, R"re(width="340")re", R"re(width=".")re"); }, 0,
         "Icon Bazookus.svg: width=\".\" is not a number of pixels; its size is guessed"},
        {"icon width of 40 digits",
         [](const fs::path& c) {
             // Forty nines are all digits, yet the value is near 1e40, past the 3.4e38 or so that
             // a float can hold.
             Replace(c / kIcon, R"re(width="340")re", "width=\"" + std::string(40, '9') + "\"");
         },
         0, "Icon Bazookus.svg: width=\"9999999999999999999999999999999999999999\" is not a number of pixels"},
        {"anchor cx '.'",
         [](const fs::path& c) { Replace(c / kIcon, R"re((id="grip"[^>]*\bcx=)"[^"]*")re", R"re($1".")re"); }, 0,
         "Icon Bazookus.svg: grip cx=\".\" is not a number of pixels; its grip anchor is left out"},
        {"weapon value 1e300",
         [](const fs::path& c) { Replace(c / "weapons.json", R"re("firerate": 0\.5)re", R"re("firerate": 1e300)re"); },
         0, "value 'firerate' should be a number; the default is kept"},
        {"prop size 1e300",
         [](const fs::path& c) { Replace(c / "props.json", R"re("size": \[[^\]]*\])re", R"re("size": [1e300, 1])re"); },
         0, "'size' of"},
        {"animation length a text",
         [](const fs::path& c) {
             // The file stays valid JSON; just the type of this one value is wrong.
             Replace(c / "animations/fighter.json", R"re("length": 2\.4)re", R"re("length": "long")re");
         },
         0, "length must be a number"},
        {"sound length 1e300",
         [](const fs::path& c) {
             // 1e300 is a valid JSON number and fits a double, but not a float.
             Replace(c / "audio/sounds/ui.json", R"re("length": 0\.06)re", R"re("length": 1e300)re");
         },
         0, "ui.json: sound set \"Button Click\": \"length\" must be a number or [lo, hi]"},
        {"a picture of 300,000 segments",
         [](const fs::path& c) { std::ofstream(c / "pictures/world/Huge.svg") << PathPicture(300000); }, 0,
         "Huge.svg: it is larger than 262144 bytes"},
        {"a picture of 12,000 segments",
         [](const fs::path& c) { std::ofstream(c / "pictures/world/Busy.svg") << PathPicture(12000); }, 0,
         "Busy.svg: it is too costly to draw"},
        {"a picture with y1=\"1e308%\"",
         [](const fs::path& c) {
             // The id g3e99999 holds text that looks like a huge number and stands before the real
             // one. The expected line names 1e308%, so a check that took the id for a number would
             // fail here.
             std::ofstream(c / "pictures/world/Far.svg")
                 << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\"><defs><linearGradient "
                    "id=\"g3e99999\" x1=\"0\" y1=\"1e308%\"/></defs><rect width=\"100\" height=\"100\" "
                    "fill=\"url(#g3e99999)\"/></svg>";
         },
         0, "Far.svg: it holds the number 1e308%, past what a picture may hold"},
        {"a path number past a float",
         [](const fs::path& c) {
             // The colour #1e3000 is the decoy here, as it could be read as 1e3000; the number to
             // be named is 4e39 in the path, which follows its command letter without a space.
             std::ofstream(c / "pictures/world/Wide.svg")
                 << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\"><path fill=\"#1e3000\" "
                    "d=\"M0 0L4e39 10Z\"/></svg>";
         },
         0, "Wide.svg: it holds the number 4e39,"},
        {"Play sized 1e39",
         [](const fs::path& c) {
             // The brackets are escaped for the regex, and the whole position and size pair is
             // matched so that the Play node is hit and not another node of the same size.
             Replace(c / "screens/menu.json", R"re("pos": \[-250, 180\], "size": \[460, 140\])re",
                     R"re("pos": [-250, 180], "size": [1e39, 140])re");
         },
         0, "screen menu.json, node 'Menu/Play': 'size' is 1e+39, not a number from -100000 to 100000; the node is left out"},
        {"a line spacing of 1e8",
         [](const fs::path& c) {
             // The expected line shows the value as 100000000.0: the number is reported as parsed,
             // not as it was written in the file.
             Replace(c / "screens/menu.json", R"re("size": 60, "bold": true)re", R"re("size": 60, "lineSpacing": 1e8, "bold": true)re");
         },
         0, "'lineSpacing' is 100000000.0, not a number from 0 to 10; the node is left out"},
        {"a screen nested 10,000 levels deep",
         [](const fs::path& c) {
             // Each opener leaves an object and its array unclosed, and each "]}" closes one such
             // pair, so the text is well-formed JSON around one innermost node. It goes in as the
             // first child of the first "children" list, with a comma before the children already
             // there. Only the depth is wrong, and the rest of the screen must survive.
             std::string deep;
             for (int i = 0; i < 10000; ++i) deep += R"({"name": "d", "children": [)";
             deep += R"({"name": "d"})";
             for (int i = 0; i < 10000; ++i) deep += "]}";
             Replace(c / "screens/menu.json", R"re("children": \[)re", "\"children\": [" + deep + ",");
         },
         0, "it lies deeper than 32 levels of nodes; the node is left out"},
        {"a missing icon",
         [](const fs::path& c) { fs::remove(c / kIcon); }, 0,
         "Icon Bazookus.svg not found; its anchors are guessed"},
        {"no English texts", [](const fs::path& c) { fs::remove(c / "texts/en.json"); }, 0,
         "texts/en.json not found; its texts show their keys"},
        {"Russian texts cut short", [](const fs::path& c) { std::ofstream(c / "texts/ru.json") << "{\"Credits\": "; },
         0, "texts/ru.json is not a JSON object; its texts show their keys"},
        {"no weapons table", [](const fs::path& c) { fs::remove(c / "weapons.json"); }, 1,
         "lacks content/weapons.json; the game cannot be built without it"},
        {"an empty content folder",
         [](const fs::path& c) {
             // The folder is made again because it must exist and be empty: this case is about the
             // list of lacking tables, while a folder that does not exist gives another message,
             // tested below.
             fs::remove_all(c);
             fs::create_directory(c);
         },
         1, "lacks content/weapons.json, content/arenas.json"},
    };
    for (const Damage& d : cases) {
        TempDir dir;
        const fs::path content = dir / "content";
        fs::copy(fs::path(VELMORA_SOURCE_DIR) / "content", content, fs::copy_options::recursive);
        // Must come after the copy and before the run, as the program reads the content at its
        // start.
        d.apply(content);
        const auto t0 = std::chrono::steady_clock::now();
        // The events log and the screenshot are asked for as evidence: they show afterwards
        // whether the game really started and drew, which the exit code alone does not.
        const Ran r = RunVelmora({"--headless", "--seconds", "3", "--consent", "personalised", "--data-dir",
                                  (dir / "data").string(), "--events", (dir / "events.jsonl").string(),
                                  "--screenshot", (dir / "last.png").string()},
                                 dir.Path(), {{"VELMORA_CONTENT", content.string()}});
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_EQ(r.exitCode, d.exitCode) << d.name << "\n" << r.output;
        EXPECT_TRUE(r.Says(d.says)) << d.name << "\n" << r.output;
        // The damaged copy is what was read: nothing came from the source tree.
        EXPECT_FALSE(r.Says(VELMORA_SOURCE_DIR)) << d.name << "\n" << r.output;
        // Measured once the run has ended, so this catches damage that makes loading very slow.
        EXPECT_LT(seconds, 60) << d.name;
        if (d.exitCode == 0) {
            EXPECT_NE(ReadAll(dir / "events.jsonl").find("\"name\":\"Startup\""), std::string::npos) << d.name;
            EXPECT_TRUE(fs::exists(dir / "last.png")) << d.name;
        } else {
            // A refused start must come before the store is created, or a broken install would
            // leave a record behind.
            EXPECT_FALSE(fs::exists(dir / "data" / "prefs.sqlite3")) << d.name << ": started anyway";
        }
    }
}

// The content is looked for next to the program, in the install prefix, then in VELMORA_CONTENT.
TEST(DamagedContent, AContentFolderThatIsNotThereIsNamed) {
    // "nowhere" is never created. The variable given here replaces the default that Exec sets for
    // tests, so the program sees this path and not the source tree's content.
    TempDir dir;
    const Ran r = RunVelmora({"--headless", "--seconds", "1", "--data-dir", (dir / "data").string()}, dir.Path(),
                             {{"VELMORA_CONTENT", (dir / "nowhere").string()}});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_TRUE(r.Says("VELMORA_CONTENT names " + (dir / "nowhere").string() + ", which is not a folder")) << r.output;
}

} // namespace
} // namespace vm::test

namespace vm::test {
namespace {

// Many costly pictures (each under the caps) make a slow start; SIGTERM and SIGINT end it
// within a picture or two, with the shell's exit code, and save nothing.
TEST(DamagedContent, ASignalEndsASlowStartAtOnce) {
    for (int sig : {SIGTERM, SIGINT}) {
        TempDir dir;
        const fs::path content = dir / "content";
        fs::copy(fs::path(VELMORA_SOURCE_DIR) / "content", content, fs::copy_options::recursive);
        // At 9,000 segments a picture is at most about 81 KB, below the size cap, and it has fewer
        // segments than the 12,000 refused as too costly above. Sixty of them add up to a start
        // long enough to interrupt.
        for (int i = 0; i < 60; ++i) std::ofstream(content / ("pictures/world/Slow " + std::to_string(i) + ".svg")) << PathPicture(9000);
        Launch l;
        l.args = {"--headless", "--seconds", "3", "--consent", "personalised", "--data-dir", (dir / "data").string(),
                  "--screenshot", (dir / "last.png").string()};
        l.env = {{"VELMORA_CONTENT", content.string()}};
        const fs::path out = dir / "out.txt";
        // If the wait below fails, the test returns early and the guard kills and reaps the child.
        ChildGuard child{Start(l, out)};
        const fs::path lockFile = dir / "data" / "velmora.lock";
        // The process id stays the same across exec, so finding it in the lock file proves that
        // the program itself is running and has taken the folder, not just that the fork
        // succeeded.
        ASSERT_TRUE(WaitFor([&] { return ReadAll(lockFile) == std::to_string(child.pid) + "\n"; }, 60));
        // Lets the start get further than the lock before the signal is sent.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto t0 = std::chrono::steady_clock::now();
        kill(child.pid, sig);
        const Ran r = Finish(child.pid, out);
        // Finish has already reaped the child; without this the guard would signal an id that the
        // system may have given to another process.
        child.pid = -1;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // 143 for SIGTERM (15) and 130 for SIGINT (2). The program has to catch the signal and
        // exit by itself: a child killed by it would leave exitCode at -1.
        EXPECT_EQ(r.exitCode, 128 + sig) << r.output;
        EXPECT_TRUE(r.Says("stopped by signal " + std::to_string(sig) + " while starting; nothing was saved"))
            << r.output;
        EXPECT_LT(seconds, 6) << "the start went on after the signal"; // the whole start takes 12 s or more
        EXPECT_FALSE(fs::exists(dir / "last.png"));
        // Nothing was written to the store: the consent given on the command line is not kept.
        const Ran after = RunVelmora({"--export-save", (dir / "b.bin").string(), "--data-dir", (dir / "data").string()},
                                     dir.Path());
        EXPECT_EQ(after.exitCode, 0) << after.output;
        // Searches the raw bytes of the database file for the key's text. A file that does not
        // exist reads as empty and passes too.
        EXPECT_TRUE(ReadAll(dir / "data" / "prefs.sqlite3").find("result_gdpr") == std::string::npos);
    }
}

} // namespace
} // namespace vm::test

namespace vm::test {
namespace {

// The program's own folder comes first: a copy of the program with content beside it reads that
// content, whatever VELMORA_CONTENT says; an empty one beside it is not passed over.
TEST(DamagedContent, ContentNextToTheProgramComesFirst) {
    TempDir dir;
    const fs::path program = dir / "velmora";
    // copy_file carries the permissions over, so the copy can be executed.
    fs::copy_file(VELMORA_EXE, program);
    fs::copy(fs::path(VELMORA_SOURCE_DIR) / "content", dir / "content", fs::copy_options::recursive);
    // Left empty on purpose: had the variable won over the folder beside the program, the run
    // would lack its tables and fail.
    fs::create_directory(dir / "elsewhere");
    // Starts the copy with its own fork and pipe, because RunVelmora always executes VELMORA_EXE,
    // which lies in another folder.
    auto run = [&] {
        int fds[2];
        if (pipe(fds) != 0) return Ran{};
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            dup2(fds[1], 1);
            dup2(fds[1], 2);
            // Set after the fork, so the test process keeps its own environment.
            setenv("VELMORA_CONTENT", (dir / "elsewhere").c_str(), 1);
            const std::string data = (dir / "data").string();
            execl(program.c_str(), program.c_str(), "--headless", "--seconds", "1", "--data-dir", data.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        // The parent must drop its write end, or read would never report the end of the output and
        // the loop below would hang.
        close(fds[1]);
        Ran r;
        char buf[4096];
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) r.output.append(buf, static_cast<size_t>(n));
        close(fds[0]);
        int status = 0;
        // Waiting comes after reading: a child that filled the pipe would block on its write and
        // never exit.
        waitpid(pid, &status, 0);
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    };
    const Ran beside = run();
    EXPECT_EQ(beside.exitCode, 0) << beside.output;
    EXPECT_TRUE(beside.Says("content: " + (dir / "content").string())) << beside.output;

    // The program and the variable stay the same; just the folder beside the program is now empty.
    // The run must fail naming that folder, which shows that the search stops there.
    fs::remove_all(dir / "content");
    fs::create_directory(dir / "content");
    const Ran empty = run();
    EXPECT_EQ(empty.exitCode, 1) << empty.output;
    EXPECT_TRUE(empty.Says("the content folder " + (dir / "content").string() + " lacks content/weapons.json"))
        << empty.output;
}

} // namespace
} // namespace vm::test
