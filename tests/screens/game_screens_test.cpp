// The game's own screens: every screen file builds cleanly, the start scene wires every handler
// its screens name, and a pointer script can press the menu's Play by name.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Input.h"
#include "engine/core/Layers.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UI.h"
#include "scenes/Game.h"
#include "flow/ManagerGameplay.h"
#include "flow/ManagerScene.h"
#include "platform/MemoryPreferences.h"
#include "progression/SaveDataBundle.h"
#include "tests/support/Scratch.h"
#include "ui/ManagerUserInterface.h"
#include "ui/Screens.h"

using namespace vm;

namespace {
// Builds the screens on a fresh engine for each test, with preferences in memory and default save
// data. One test builds every listed screen on a bare canvas; the other installs the game, loads
// its first scenes and presses Play. Both find trouble by counting captured log lines that contain
// "screen ".
struct GameScreens : ::testing::Test {
    std::unique_ptr<Engine> eng;
    void SetUp() override {
        Input::Reset();
        Screen::Set(1280, 720);
        Layers::ResetToDefaults();
        SetPrefs(std::make_shared<MemoryPreferences>());
        SaveDataBundle::saveData = SaveData::Defaults();
        eng = std::make_unique<Engine>();
    }
    void TearDown() override {
        eng.reset();
        Input::Reset();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            // Input is advanced before the engine frame; the script loop below keeps the same
            // order and applies its steps in between.
            Input::BeginFrame();
            eng->Frame(1 / 60.f);
        }
    }
};
} // namespace

TEST_F(GameScreens, EveryScreenFileBuildsWithoutAComplaint) {
    const auto names = screens::List();
    // The loop below would pass on an empty list, so these names must be there first.
    for (const char* expected : {"consent", "menu", "unlock_banner", "restart_notice"})
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    GameObject* canvas = eng->CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    for (const std::string& n : names) {
        SCOPED_TRACE(n);
        // A new capture for each screen, so the count belongs to the one named in the trace.
        test::LogCapture log;
        screens::BuildOptions opt;
        opt.checkHandlers = false; // their owners are checked in the scenes below
        GameObject* root = screens::Build(n, canvas, opt);
        EXPECT_NE(root, nullptr);
        EXPECT_EQ(log.Count("screen "), 0) << log.Joined();
    }
}

TEST_F(GameScreens, TheStartSceneWiresItsScreensAndAScriptPressesPlayByName) {
    // Opened before the game is installed, so the count further down covers both scene loads and
    // the wait for the arena.
    test::LogCapture log;
    InstallGame({true, ""});
    eng->LoadSceneNow(1); // the privacy page
    Frames(2);
    EXPECT_NE(screens::Find(eng->Find("Consent Canvas"), "AgreePersonalised"), nullptr);
    eng->LoadSceneNow(2);
    ASSERT_NE(ManagerGameplay::instance, nullptr);
    // The menu is pressed once the demo's arena is in and the curtain is up.
    Vec2 at;
    auto settled = [] {
        ManagerScene* s = ManagerScene::instance;
        return s && s->currentSceneIndex >= 4 && !s->isLoading && !s->isFadingToBlack && !s->isFadingFromBlack &&
               s->fade && s->fade->color.a < 0.01f;
    };
    // At most 900 frames, or 15 seconds of game time.
    for (int i = 0; i < 900 && !settled(); ++i) Frames(1);
    ASSERT_TRUE(settled());
    // Checked ahead of the script, so that a hidden button fails here and not as a script error.
    ASSERT_TRUE(UI::FindVisibleNode("Play", {0.5f, 0.5f}, at));
    ASSERT_NE(ManagerUserInterface::instance, nullptr);
    EXPECT_TRUE(ManagerUserInterface::instance->pleaseRestartUI) << "the restart notice is built";
    EXPECT_FALSE(ManagerUserInterface::instance->pleaseRestartUI->activeSelf());
    EXPECT_EQ(log.Count("screen "), 0) << log.Joined();
    // The starting state that the tap must change; without it the last check would prove nothing.
    EXPECT_TRUE(ManagerGameplay::IsDemo());

    InputScript script;
    std::string error;
    ASSERT_TRUE(script.Parse("0 tap Play", &error)) << error;
    script.SetNodeLocator([](const std::string& n, Vec2 f, Vec2& p) { return UI::FindVisibleNode(n, f, p); });
    bool left = false;
    // The script clock i / 60 keeps step with the frames. The loop runs on after the tap at 0,
    // because the demo need not end in the same frame.
    for (int i = 0; i < 900 && !left; ++i) {
        Input::BeginFrame();
        ASSERT_TRUE(script.Apply(i / 60.0, &error)) << error;
        eng->Frame(1 / 60.f);
        left = !ManagerGameplay::IsDemo();
    }
    EXPECT_TRUE(left) << "Play leaves the demo";
}
