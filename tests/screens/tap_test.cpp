// Named taps in pointer scripts: the script finds the node on screen and presses it through the
// normal input path.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/UI.h"
#include "engine/ui/Widgets.h"
#include "tests/support/Scratch.h"
#include "ui/Screens.h"

using namespace vm;

namespace {

struct Taps : ::testing::Test {
    Engine eng;
    GameObject* root = nullptr;
    test::LogCapture log;
    int token = 0;
    std::vector<std::string> pressed;

    void SetUp() override {
        Input::Reset();
        Screen::Set(1280, 720);
        GameObject* canvas = eng.CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
        eng.CreateObject("EventSystem")->AddComponent<EventSystem>();
        for (const char* n : {"Under", "Over", "Far"})
            screens::Handlers::Register(std::string("Test.") + n, [this, n] { pressed.push_back(n); }, &token);
        // "Under" is half covered by "Over"; "Gone" is switched off; "Faded" is see-through.
        root = screens::BuildFromText("taps.json", R"({"root": {"name": "Root", "fill": true, "children": [
            {"name": "Under", "kind": "button", "onClick": "Test.Under", "anchor": [0.5, 0.5], "size": [400, 200],
             "image": {}},
            {"name": "Over", "kind": "button", "onClick": "Test.Over", "anchor": [0.5, 0.5], "pos": [50, 0],
             "size": [200, 200], "image": {}},
            {"name": "Far", "kind": "button", "onClick": "Test.Far", "anchor": [0, 0], "pivot": [0, 0],
             "size": [300, 100], "image": {}},
            {"name": "Gone", "active": false, "image": {}},
            {"name": "Faded", "anchor": [1, 1], "pos": [-100, -100], "group": {"alpha": 0}, "image": {}},
            {"name": "Outside", "anchor": [0, 0], "pos": [-5000, 0], "size": [10, 10], "image": {}}
        ]}})", canvas);
        ASSERT_NE(root, nullptr);
        ASSERT_TRUE(log.lines.empty()) << log.Joined();
    }
    void TearDown() override {
        screens::Handlers::Unregister(&token);
        Input::Reset();
    }
    // Runs the script for `frames` frames; false (with the error) when it fails.
    bool Run(const std::string& text, int frames, std::string* error) {
        InputScript script;
        if (!script.Parse(text, error)) return false;
        script.SetNodeLocator([](const std::string& n, Vec2 f, Vec2& at) { return UI::FindVisibleNode(n, f, at); });
        for (int i = 0; i < frames; ++i) {
            Input::BeginFrame();
            if (!script.Apply(i / 60.0, error)) return false;
            eng.Frame(1 / 60.f);
        }
        return true;
    }
};

} // namespace

TEST_F(Taps, TapsPressWhatAPersonWouldPressThere) {
    struct Case {
        const char* line;
        std::vector<std::string> pressed;
    };
    const Case cases[] = {
        {"0 tap Under", {"Over"}},           // its centre lies under the covering button
        {"0 tap Under 0.1 0.5", {"Under"}},  // its uncovered left part
        {"0 tap Over", {"Over"}},
        {"0 tap Far 0.99 0.99", {"Far"}},
        {"0 tap Far\n0 tap Over", {"Far", "Over"}}, // two taps at one time follow each other
        {"0 click Over", {"Over"}},                  // a click: down and up in one frame
        {"0 click Under 0.1 0.5", {"Under"}},
        {"0 click Far\n0 click Over", {"Far", "Over"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        pressed.clear();
        std::string error;
        ASSERT_TRUE(Run(c.line, 6, &error)) << error;
        EXPECT_EQ(pressed, c.pressed);
    }
}

TEST_F(Taps, ANameWithNoVisibleNodeFailsWithItsLine) {
    for (const char* name : {"Gone", "Faded", "Outside", "Nobody"}) {
        SCOPED_TRACE(name);
        std::string error;
        EXPECT_FALSE(Run(std::string("# first a comment\n0.0 move 1 1\n0.02 tap ") + name, 5, &error));
        EXPECT_NE(error.find("line 3"), std::string::npos) << error;
        EXPECT_NE(error.find(std::string("'") + name + "'"), std::string::npos) << error;
        EXPECT_FALSE(Run(std::string("0 click ") + name, 5, &error));
        EXPECT_NE(error.find("line 1"), std::string::npos) << error;
    }
}

TEST_F(Taps, ScriptLinesAreCheckedWhenRead) {
    std::string error;
    InputScript script;
    EXPECT_FALSE(script.Parse("0 tap", &error));
    EXPECT_NE(error.find("line 1"), std::string::npos);
    EXPECT_FALSE(script.Parse("0 move 1 1\n1 click", &error));
    EXPECT_NE(error.find("line 2: expected click NAME"), std::string::npos) << error;
    // Names may hold spaces and brackets; two trailing fractions are the point.
    EXPECT_TRUE(script.Parse("0 tap ChangePose(-1)\n1 tap Goal Reset 0.2 0.8\n2 tap Slider 0.5", &error)) << error;
    EXPECT_EQ(script.size(), 3u);
}
