// The whole program, headless, driven by a pointer script through the pause menu: it opens the
// menu in a fight, changes every slider and switch, pages through languages, tracks and the
// opponent's equipment, and presses Continue. The store must hold every change after a SIGTERM
// (menu still open) and after a SIGKILL sent once Continue was pressed.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/SqlitePreferences.h"
#include "tests/support/Scratch.h"

namespace {

namespace fs = std::filesystem;
using vm::test::TempDir;

// Opens the menu in a fight and changes everything it offers. Sliders are tapped at their
// left end or middle; every stored default is somewhere else.
const char* kFight = "2.0 tap Play\n";
const char* kChanges = R"(5.5 tap Open(gameplaySettings)
5.6 tap sliderDifficulty 0.5 0.5
5.7 tap sliderTime 0.5 0.5
5.8 tap sliderMode 0.5 0.5
5.9 tap sliderBounce 0.02 0.5
6.0 tap sliderHealth 0.98 0.5
6.1 tap opponentSetting 0.02 0.5
6.2 tap ammoToggle
6.3 tap randomAIClothes
6.4 tap ChangeOpponentBackArm(1)
6.5 tap ChangeOpponentFrontArm(1)
6.6 tap ChangeOpponentSpine(1)
6.7 tap ChangeOpponentPose(1)
6.8 tap ChangeOpponentSkin(-1)
6.9 tap ChangeOpponentMaterial(1)
7.0 tap Close(gameplaySettings)
7.1 tap Open(gameSettings)
7.2 tap soundsToggle
7.3 tap musicToggle
7.4 tap muzzleFlashesToggle
7.5 tap containersToggle
7.6 tap chipsToggle
7.7 tap garbageToggle
7.8 tap joystickToggle
7.9 tap shakingToggle
8.0 tap talking
8.1 tap destructibles
8.2 tap juice
8.3 tap NextTrack
8.4 tap NextTrack
8.5 tap PrevTrack
8.6 tap NextLanguage
8.7 tap PrevLanguage
)";

const char* kContinue = R"(8.8 tap Close(gameSettings)
8.9 tap Continue
)";

// What the store must hold afterwards: every key the script changed.
struct Expect {
    const char* key;
    enum { Int, Float, String } kind;
    double value;
    const char* text = nullptr;
};
const Expect kExpected[] = {
    {"Difficulty", Expect::Int, 1},
    {"Gameplay Speed", Expect::Float, 0.55},
    {"Game Mode", Expect::Int, 2},
    {"Boundaries Bounce", Expect::Float, 0},
    {"Projectiles Knockback", Expect::Float, 25},
    {"Limbs Health", Expect::Int, 10},
    {"Opponent Setting", Expect::Int, 1},
    {"Is Using Ammo", Expect::Int, 1},
    {"Opponent Uses Random Clothes Parts", Expect::Int, 1},
    {"Selected Opponent B Item", Expect::Int, 2},
    {"Selected Opponent F Item", Expect::Int, 1},
    {"Selected Opponent Melee Item", Expect::Int, 19}, // the first melee weapon
    {"Selected Opponent Pose", Expect::Int, 1},
    {"Selected Opponent Skin", Expect::Int, -1}, // the last skin: checked against the count below
    {"Selected Opponent Material", Expect::Int, 1},
    {"Sounds", Expect::Int, 0},
    {"Music", Expect::Int, 0},
    {"Graphics Muzzle Flashes", Expect::Int, 0},
    {"Graphics Containers", Expect::Int, 0},
    {"Graphics Characters Chips", Expect::Int, 0},
    {"Garbage", Expect::Int, 0},
    {"Joystick", Expect::Int, 0},
    {"Shaking", Expect::Int, 0},
    {"Talking", Expect::Int, 1},
    {"Destructibles", Expect::Int, 1},
    {"Juice", Expect::Int, 0},
    {"Music Track", Expect::Int, 1},
    {"Language", Expect::String, 0, "English"},
};

std::vector<nlohmann::json> ReadEvents(const fs::path& file) {
    std::vector<nlohmann::json> out;
    std::ifstream in(file);
    for (std::string l; std::getline(in, l);) {
        auto j = nlohmann::json::parse(l, nullptr, false);
        if (!j.is_discarded()) out.push_back(std::move(j));
    }
    return out;
}

struct Child {
    pid_t pid = -1;
    ~Child() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // Waits for the child to end; its exit status, or 128 + the signal that ended it.
    int Wait() {
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

struct PauseScript : ::testing::Test {
    TempDir dir;
    fs::path data = dir / "data";
    fs::path events = dir / "events.jsonl";
    fs::path script = dir / "script.txt";
    Child run;

    void SetUp() override {
        fs::create_directories(data);
        auto prefs = vm::SqlitePreferences::OpenInDirectory(data);
        prefs->SetInt("result_gdpr", 1);
        prefs->SetInt("Saw Tutorial", 1);
        prefs->SetString("Language", "English");
        ASSERT_TRUE(prefs->Flush());
    }

    void Start(const std::string& text) {
        std::ofstream(script) << text;
        run.pid = fork();
        ASSERT_GE(run.pid, 0);
        if (run.pid == 0) {
            int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0) {
                dup2(devnull, STDOUT_FILENO);
                dup2(devnull, STDERR_FILENO);
            }
            // Run from the source tree: a build that does not look there itself finds it this way.
            if (!std::getenv("VELMORA_CONTENT"))
                setenv("VELMORA_CONTENT", (std::filesystem::current_path() / "content").c_str(), 0);
            execl(VELMORA_EXE, VELMORA_EXE, "--headless", "--seconds", "900", "--seed", "5", "--data-dir",
                  data.c_str(), "--events", events.c_str(), "--input", script.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }

    // Polls the events file until `done` holds for what it has (true) or 120 s of wall time pass.
    template <class Pred>
    bool WaitFor(Pred done) {
        for (int i = 0; i < 1200; ++i) {
            if (done(ReadEvents(events))) return true;
            int status = 0;
            if (waitpid(run.pid, &status, WNOHANG) == run.pid) {
                run.pid = -1;
                return done(ReadEvents(events));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    static bool Has(const std::vector<nlohmann::json>& e, const std::string& name, const nlohmann::json& fields = {}) {
        for (const auto& x : e) {
            if (x.value("event", "") != name) continue;
            bool all = true;
            for (auto it = fields.begin(); fields.is_object() && it != fields.end(); ++it)
                all = all && x.contains(it.key()) && x[it.key()] == it.value();
            if (all) return true;
        }
        return false;
    }

    void ExpectStoreHoldsEveryChange() {
        vm::SqlitePreferences prefs(data / vm::SqlitePreferences::kFileName);
        for (const Expect& e : kExpected) {
            SCOPED_TRACE(e.key);
            ASSERT_TRUE(prefs.HasKey(e.key));
            switch (e.kind) {
            case Expect::Int:
                if (e.value >= 0) EXPECT_EQ(prefs.GetInt(e.key, -99), static_cast<int>(e.value));
                else EXPECT_GT(prefs.GetInt(e.key, -99), 1) << "stepped back from the first";
                break;
            case Expect::Float: EXPECT_NEAR(prefs.GetFloat(e.key, -99), e.value, 0.02); break;
            case Expect::String: EXPECT_EQ(prefs.GetString(e.key, "?"), e.text); break;
            }
        }
    }
};

TEST_F(PauseScript, EveryChangeSurvivesASigtermWithTheMenuOpen) {
    // Opened with the HUD's pause button.
    Start(std::string(kFight) + "5.0 tap pause\n" + kChanges);
    // The last change of the script: back to English.
    ASSERT_TRUE(WaitFor([](const auto& e) { return Has(e, "language", {{"language", "English"}}); }))
        << "the script did not get through the menu";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(run.pid, SIGTERM);
    EXPECT_EQ(run.Wait(), 0) << "a SIGTERM ends the game cleanly";
    const auto e = ReadEvents(events);
    EXPECT_TRUE(Has(e, "language", {{"language", "Russian"}}));
    EXPECT_TRUE(Has(e, "pause_menu", {{"open", true}}));
    ExpectStoreHoldsEveryChange();
}

TEST_F(PauseScript, EveryChangeSurvivesASigkillOnceContinueWasPressed) {
    // Opened with the Escape key.
    Start(std::string(kFight) + "5.0 key escape\n" + kChanges + kContinue);
    // Continue closes the menu (which saves and flushes) and, as the mode, the opponent and the
    // ammunition changed, loads a new arena; the kill comes once that arena is there.
    auto newArena = [](const std::vector<nlohmann::json>& e) {
        bool continued = false;
        for (const auto& x : e) {
            if (x.value("event", "") == "pause_menu_continue") continued = true;
            if (continued && x.value("event", "") == "fighter_built" && x.value("isPlayer", true) == false) return true;
        }
        return false;
    };
    ASSERT_TRUE(WaitFor(newArena)) << "Continue did not load a new arena";
    kill(run.pid, SIGKILL);
    EXPECT_EQ(run.Wait(), 128 + SIGKILL);
    const auto e = ReadEvents(events);
    bool continued = false, saved = false;
    int loads = 0, loadsAfter = 0;
    for (const auto& x : e) {
        const std::string name = x.value("event", "");
        if (name == "save" && x.value("reason", "") == "pause_menu" && x.value("flushed", false)) saved = true;
        if (name == "pause_menu_continue") {
            continued = true;
            EXPECT_TRUE(saved) << "the record is flushed before the menu goes on";
            EXPECT_EQ(x.value("newArena", false), true);
        }
        if (name == "scene_loaded") {
            ++loads;
            loadsAfter += continued;
        }
        // The opponent of the new arena wears what the arrows chose (weapons only: no melee).
        if (continued && name == "fighter_built" && x.value("isPlayer", true) == false) {
            EXPECT_EQ(x.value("back", -9), 2);
            EXPECT_EQ(x.value("front", -9), 1);
            EXPECT_EQ(x.value("melee", -9), -1);
            EXPECT_EQ(x.value("material", -9), 1);
        }
    }
    EXPECT_EQ(loads, 5) << "boot, start scene, demo arena, fight arena, the new arena";
    EXPECT_EQ(loadsAfter, 1);
    ExpectStoreHoldsEveryChange();
}

} // namespace
