// The program as a player runs it: a record that owns a few things is imported, the pause menu's
// Edit Character opens the customization screen, a pointer script makes one choice of every
// kind, types a name and presses Apply; the next fight's player carries every choice, and the
// store holds them after a SIGTERM.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/SqlitePreferences.h"
#include "tests/support/Scratch.h"


namespace {
// Run from the source tree: a build that does not look there itself finds the content this way.
void PointAtTheContent() {
    // The last argument of 0 tells setenv to keep a value that is already there. The path is taken
    // from the current directory, so this works only when run from the top of the tree.
    if (!std::getenv("VELMORA_CONTENT"))
        setenv("VELMORA_CONTENT", (std::filesystem::current_path() / "content").c_str(), 0);
}
} // namespace

namespace fs = std::filesystem;
using vm::test::TempDir;

namespace {

// Each line is a time in seconds, a verb and its target. Order matters: the costume comes first
// and the head and hands after it, which turns the choice into single pieces, and the two
// one-handed guns go to the front arm and then the back arm.
const char* kScript = R"(# Into a fight, the pause menu, Edit Character.
2.0 tap Play
5.0 tap pause
5.5 tap EditCharacter
8.0 tap ShowHideShop
8.6 tap Melee Gem
9.0 tap ShowScrollPanelHideSubCategory(posesPanel)
9.3 tap Sitting
9.6 tap ShowSubCategory(clothesCategory)
9.9 tap ShowScrollPanel(fullPanel)
10.2 tap Santa Claus Costume
10.5 tap ShowScrollPanel(headPanel)
10.8 tap Sir Don Digidon Costume
11.1 tap ShowScrollPanel(handsPanel)
11.4 tap Santa Claus Costume
11.7 tap ShowSubCategory(weaponsCategory)
12.0 tap ShowScrollPanel(onehandedWeaponsPanel)
12.3 tap Minipuffer
12.6 tap Mustol
12.9 tap ShowScrollPanel(meleeWeaponsPanel)
13.2 tap Katana
13.5 tap ShowScrollPanelHideSubCategory(materialsPanel)
13.8 tap Metal
14.1 tap colorPicker 0.92 0.9
14.4 tap colorPicker 0.5 0.8
14.7 tap nameInput
15.0 text Вася Пупкин
15.5 tap Apply
)";

// Reads one JSON value per line. The game may still be writing the file, so a line that does not
// parse, such as a half-written last one, is skipped without an exception. A file that does not
// exist yet gives an empty list.
std::vector<nlohmann::json> ReadEvents(const fs::path& file) {
    std::vector<nlohmann::json> out;
    std::ifstream in(file);
    for (std::string l; std::getline(in, l);) {
        auto j = nlohmann::json::parse(l, nullptr, false);
        if (!j.is_discarded()) out.push_back(std::move(j));
    }
    return out;
}

// Runs the game to its end with its output discarded and returns its exit code. A death by signal
// is reported the way a shell does, as 128 plus the signal number, so SIGTERM (15) gives 143.
int RunProgram(const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
        }
        std::vector<char*> argv{const_cast<char*>(VELMORA_EXE)};
        // The pointers borrow from args, which stays alive until execv replaces the process. The
        // list must end with a null pointer.
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        PointAtTheContent();
        execv(VELMORA_EXE, argv.data());
        // Reached only if execv fails. _exit skips the exit handlers and stream flushes that the
        // child inherited from the test process.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

TEST(CustomizationScript, EveryKindOfChoiceReachesTheNextFightAndTheStoreAfterASigterm) {
    TempDir dir;
    // Two data directories: one for the record to be exported and a fresh one that receives it by
    // import, so what the game finds in the second came through the record file.
    const fs::path owner = dir / "owner", data = dir / "data", record = dir / "record.bin";
    const fs::path events = dir / "events.jsonl", script = dir / "script.txt";
    fs::create_directories(owner);
    fs::create_directories(data);
    {
        // A record that owns the other gem and a few more things, exported the way a player backs up.
        auto prefs = vm::SqlitePreferences::OpenInDirectory(owner);
        for (const char* name : {"Melee Gem", "Sitting", "Santa Claus Costume", "Sir Don Digidon Costume", "Minipuffer",
                                 "Mustol", "Katana", "Metal"})
            prefs->SetInt(std::string("Unlocked ") + name, 1);
        prefs->SetInt("Saw Tutorial", 1);
        // The export runs in another process, so the entries have to be written out first.
        ASSERT_TRUE(prefs->Flush());
    }
    ASSERT_EQ(RunProgram({"--data-dir", owner.string(), "--export-save", record.string()}), 0);
    ASSERT_EQ(RunProgram({"--data-dir", data.string(), "--import-save", record.string()}), 0);
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the game starts.
    std::ofstream(script) << kScript;

    // Forked here and not through RunProgram, which waits for the end: this game must be watched
    // while it runs and then be told to stop.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
        }
        PointAtTheContent();
        // execl reads a variable argument list, so the closing null has to be cast to a character
        // pointer.
        execl(VELMORA_EXE, VELMORA_EXE, "--headless", "--seconds", "900", "--consent", "personalised", "--data-dir",
              data.c_str(), "--events", events.c_str(), "--input", script.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Waits for the player of the fight that Apply starts.
    nlohmann::json built;
    // Up to 1200 looks with a pause of 100 ms after each, so about two minutes at most. The
    // non-empty name tells the fight after Apply from the first one, which was built before a name
    // was typed.
    for (int i = 0; i < 1200 && built.is_null(); ++i) {
        for (const auto& e : ReadEvents(events))
            if (e.value("event", "") == "fighter_built" && e.value("isPlayer", false) && e.value("side", "") == "left" &&
                e.value("name", "") != "")
                built = e;
        int status = 0;
        if (built.is_null() && waitpid(pid, &status, WNOHANG) == pid) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    // Checked only after the signal and the wait, since a failed ASSERT leaves the test at once
    // and would leave the game running.
    ASSERT_FALSE(built.is_null()) << "Apply did not start a fight with the chosen fighter";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a SIGTERM ends the game cleanly";

    // The default -9 is none of the expected values, so a missing field fails the check.
    EXPECT_EQ(built.value("back", -9), 29);
    EXPECT_EQ(built.value("front", -9), 5);
    EXPECT_EQ(built.value("melee", -9), 20);
    // The event reports 2 for the pose that the store keeps as 1; the two count differently.
    EXPECT_EQ(built.value("pose", -9), 2);
    EXPECT_EQ(built.value("skin", -9), -1) << "clothes pieces after the costume";
    // The first number is the head (1, Sir Don) and the fourth the hands (2, Santa); the rest were
    // never chosen.
    EXPECT_EQ(built["pieces"], nlohmann::json({1, 0, 0, 2, 0, 0}));
    EXPECT_EQ(built.value("gem", -9), 1);
    EXPECT_EQ(built.value("material", -9), 1);
    EXPECT_NE(built["color"], nlohmann::json({0, 255, 0})) << "the picked colour, not the green of a new record";
    EXPECT_EQ(built.value("name", ""), "Вася Пупкин");

    // Opened only now that the game has ended, so it reads what was really left on disk.
    vm::SqlitePreferences prefs(data / vm::SqlitePreferences::kFileName);
    const std::pair<const char*, int> stored[] = {
        {"Selected B Item", 29}, {"Selected F Item", 5}, {"Selected Melee Item", 20}, {"Selected Pose", 1},
        {"Selected Skin", -1},   {"Selected Head Skin", 1}, {"Selected Hands Skin", 2}, {"Gem Type", 1},
        {"Body Material", 1}};
    for (const auto& [key, value] : stored) {
        SCOPED_TRACE(key);
        EXPECT_EQ(prefs.GetInt(key, -99), value);
    }
    EXPECT_EQ(prefs.GetString("Name", ""), "Вася Пупкин");
    const float g = prefs.GetFloat("Color G", -1);
    // A missing green value reads as -1 and fails; one of 0.9 or more would be close to the full
    // green of a new record.
    EXPECT_TRUE(prefs.HasKey("Color R") && g >= 0 && g < 0.9f) << "the colour is kept";
}
