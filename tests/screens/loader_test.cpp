// The screen loader: what each part of a node builds, and how bad files and nodes are reported.
#include <gtest/gtest.h>

#include "engine/ui/ColorPicker.h"

#include "engine/core/Engine.h"
#include "engine/core/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/UI.h"
#include "engine/ui/Widgets.h"
#include "progression/SaveDataBundle.h"
#include "tests/support/Scratch.h"
#include "rules/Localization.h"
#include "ui/Screens.h"
#include "ui/UISkin.h"

using namespace vm;

namespace {

// Feeds small screens written as JSON to the loader and checks the objects it builds and the lines
// it logs. Each test gets its own engine, canvas and log capture, so an empty log means a clean
// build and an exact line count means that nothing was reported twice. Handlers live in a shared
// table under their owner's address, and must be registered before the build, because a control
// naming an unknown one is left out. Tests that depend on input, language or state pictures then
// run frames, and the last ones bind a component's fields to the built nodes with screens::Bind.
struct Loader : ::testing::Test {
    Engine eng;
    GameObject* canvas = nullptr;
    test::LogCapture log;
    // Only its address matters: it is the owner under which the fixture and most tests register
    // their handlers. The value is never read.
    int token = 0;

    void SetUp() override {
        // Input is static and outlives a test, so a pointer or button left over from an earlier
        // one is cleared here and again in TearDown.
        Input::Reset();
        // The pixel positions that tests hand to TapAt are worked out from this size.
        Screen::Set(1920, 1080);
        // The record is static as well. Defaults and then English give each test the same start,
        // whatever language the last one chose.
        SaveDataBundle::saveData = SaveData::Defaults();
        SaveDataBundle::saveData.chosenLanguage = "English";
        canvas = eng.CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
        eng.CreateObject("EventSystem")->AddComponent<EventSystem>();
        // A handler that does nothing, so a screen can hold a working button without the test
        // having to register one.
        screens::Handlers::Register("Test.Press", [] {}, &token);
    }
    void TearDown() override {
        // Drops everything registered under the token, including what a test added itself. Those
        // lambdas refer to locals of the test body, which are gone by now, so they must not stay
        // in the table.
        screens::Handlers::Unregister(&token);
        Input::Reset();
    }
    // The file name is only a label for the log lines; the text comes from the argument and no
    // file is opened.
    GameObject* Build(const std::string& text, const std::string& file = "test.json") {
        return screens::BuildFromText(file, text, canvas);
    }
    void Frame() {
        eng.Frame(1 / 60.f);
        // Starts a new round of input after the engine's frame, so a press made before Frame() is
        // new for that one frame only.
        Input::BeginFrame();
    }
    // Press and release get a frame each, so the controls see the button go down and then up, as
    // with a real tap.
    void TapAt(Vec2 p) {
        Input::SetPointer(p);
        Input::PressButton(0);
        Frame();
        Input::ReleaseButton(0);
        Frame();
    }
};

// A root holding a good sibling "Keep" and one node under test.
std::string WithNode(const std::string& node) {
    // The node comes last among Root's children, so a log line names it as "Root/" and its own
    // name. Its text is pasted in unchecked and must be one complete JSON object, or the whole
    // file becomes unreadable instead of one node being at fault.
    return R"({"root": {"name": "Root", "fill": true, "children": [
        {"name": "Keep", "size": [10, 10]}, )" + node + "]}}";
}

} // namespace

// Builds each fault beside a good node and asks for three things: one log line with file, path and
// reason, the good node still there, and the faulty one gone.
TEST_F(Loader, EachBrokenNodeGivesOneLineNamingFileAndNodeAndIsLeftOut) {
    struct Case {
        const char* what;
        std::string node;
        const char* expect; // a part of the log line
    };
    // Several values are picked to slip past a weaker check. "#-00001" has the right length and
    // fails only on its digits. 1e39 is a fine double but past the largest float, about 3.4e38.
    // 4294967309 is 2^32 + 13, so cut down to 32 bits it would pass as a harmless 13.
    const Case cases[] = {
        {"unknown node kind", R"({"name": "Bad", "kind": "dial"})", "unknown node kind 'dial'"},
        {"unknown handler", R"({"name": "Bad", "kind": "button", "onClick": "Nobody.Home"})",
         "no handler 'Nobody.Home' is registered"},
        {"handler without owner", R"({"name": "Bad", "kind": "button", "onClick": "Home"})", "Owner.Method"},
        {"missing picture", R"({"name": "Bad", "image": {"picture": "No Such Picture"}})",
         "no picture named 'No Such Picture'"},
        {"anchor outside 0..1", R"({"name": "Bad", "anchor": [1.5, 0]})", "'anchor' must lie within 0..1"},
        {"anchor not a pair", R"({"name": "Bad", "anchorMin": [0]})", "'anchorMin' must be two numbers"},
        {"anchors crossed", R"({"name": "Bad", "anchorMin": [1, 1], "anchorMax": [0, 0]})", "'anchorMin' must not"},
        {"bad colour", R"({"name": "Bad", "image": {"color": "red"}})", "'color' must be a colour"},
        {"signed colour", R"({"name": "Bad", "image": {"color": "#-00001"}})", "not #-00001"},
        {"colour of five digits", R"({"name": "Bad", "text": {"literal": "x", "color": "#12345"}})", "not #12345"},
        {"colour not hex", R"({"name": "Bad", "image": {"color": "#GGGGGG"}})", "not #GGGGGG"},
        {"unknown message key", R"({"name": "Bad", "text": {"key": "NoSuchKey"}})", "no message 'NoSuchKey'"},
        {"key and literal both", R"({"name": "Bad", "text": {"key": "Quit", "literal": "x"}})", "exactly one"},
        {"misspelt field", R"({"name": "Bad", "szie": [1, 2]})", "unknown field 'szie'"},
        {"bad alignment", R"({"name": "Bad", "text": {"literal": "x", "align": "middle"}})", "'align'"},
        {"unknown component", R"({"name": "Bad", "components": ["Nope"]})", "unknown component 'Nope'"},
        {"bad layout type", R"({"name": "Bad", "layout": {"type": "spiral"}})", "'type' of a layout"},
        {"broken child", R"({"name": "Bad", "children": [{"name": "Kid", "size": "big"}]})", "'size' must be two numbers"},
        {"colour picker with a picture", R"({"name": "Bad", "kind": "colorpicker", "image": {}})", "takes no 'image'"},
        {"anchor y outside 0..1", R"({"name": "Bad", "anchorMin": [0.5, -0.25]})", "'anchorMin' must lie within 0..1"},
        {"size past a float", R"({"name": "Bad", "size": [1e39, 10]})",
         "'size' is 1e+39, not a number from -100000 to 100000"},
        {"scale 1e300", R"({"name": "Bad", "scale": 1e300})", "'scale' is 1e+300"},
        {"line spacing 1e8", R"({"name": "Bad", "text": {"literal": "x", "lineSpacing": 1e8}})",
         "'lineSpacing' is 100000000.0, not a number from 0 to 10"},
        {"font size 0", R"({"name": "Bad", "text": {"literal": "x", "size": 0}})", "'size' is 0, not a number from 1"},
        {"whole number given 4.5", R"({"name": "Bad", "canvas": {"order": 4.5}})", "'order' is 4.5, not a whole number"},
        {"order past an int", R"({"name": "Bad", "canvas": {"order": 4294967309}})", "'order' is 4294967309"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, since the count below is for this build alone.
        log.lines.clear();
        GameObject* root = Build(WithNode(c.node));
        ASSERT_NE(root, nullptr);
        // Exactly one: a second line would mean that the same fault, or something following from
        // it, was reported again.
        ASSERT_EQ(log.lines.size(), 1u) << log.Joined();
        const std::string& line = log.lines[0];
        EXPECT_NE(line.find("test.json"), std::string::npos) << line;
        // For the broken child the path goes on to the child, and this part of it still matches.
        EXPECT_NE(line.find("Root/Bad"), std::string::npos) << line;
        EXPECT_NE(line.find(c.expect), std::string::npos) << line;
        EXPECT_NE(screens::Find(root, "Keep"), nullptr) << "the rest of the screen is built";
        // A fault takes out the node it sits in and no more. Here it sits in the child, so the
        // parent "Bad" stays and only "Kid" is missing.
        if (std::string(c.what) == "broken child") {
            EXPECT_NE(screens::Find(root, "Bad"), nullptr) << "only the broken child goes";
            EXPECT_EQ(screens::Find(root, "Kid"), nullptr);
        } else {
            EXPECT_EQ(screens::Find(root, "Bad"), nullptr);
        }
        // Taken down at once, so the next case starts with a canvas that does not hold this tree.
        eng.DestroyImmediate(root);
    }
}

// A node left out takes its name with it: a control that pointed at it is told in a line of its
// own and keeps nothing, instead of holding a node that is gone.
TEST_F(Loader, ADroppedNodeLeavesNoReferenceToIt) {
    // "Mark" is dropped for its size, which lies outside the allowed range, while the toggle
    // naming it as checkmark is sound and stays.
    GameObject* root = Build(WithNode(R"({"name": "Bad", "kind": "toggle", "checkmark": "Mark",
        "children": [{"name": "Mark", "size": [1e39, 1]}]})"));
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(log.lines.size(), 2u) << log.Joined();
    // The order shows how the build goes: the child's own fault is told first, and the name
    // pointing at it is found to lead nowhere only afterwards.
    EXPECT_NE(log.lines[0].find("Root/Bad/Mark"), std::string::npos) << log.lines[0];
    EXPECT_NE(log.lines[1].find("names no node 'Mark'; left unset"), std::string::npos) << log.lines[1];
    GameObject* bad = screens::Find(root, "Bad");
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(screens::Find(root, "Mark"), nullptr);
    auto* toggle = bad->GetComponent<Toggle>();
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->checkmark.get(), nullptr);
    for (int i = 0; i < 3; ++i) Frame(); // nothing reaches for the node that is gone
}

// A fault in the file or its root leaves nothing to build on, so the result is null, unlike a
// fault in a child node, which costs only that node.
TEST_F(Loader, FilesThatCannotBeReadBuildNothingWithOneLine) {
    struct Case {
        const char* what;
        const char* text;
        const char* expect;
    };
    // The first text breaks off in the middle of an object. "[1, 2]" is valid JSON but no object,
    // so it gets the same complaint as an object without a root.
    const Case cases[] = {
        {"bad JSON", R"({"root": {"name": "Root",)", "not valid JSON"},
        {"no root", R"({"screen": 1})", "\"root\""},
        {"not an object", "[1, 2]", "\"root\""},
        {"nameless root", R"({"root": {"size": [1, 1]}})", "needs a \"name\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.lines.clear();
        EXPECT_EQ(Build(c.text, "broken.json"), nullptr);
        ASSERT_EQ(log.lines.size(), 1u) << log.Joined();
        EXPECT_NE(log.lines[0].find("broken.json"), std::string::npos);
        EXPECT_NE(log.lines[0].find(c.expect), std::string::npos) << log.lines[0];
    }
    log.lines.clear();
    test::TempDir dir;
    screens::BuildOptions opt;
    // From here the loader reads from disk: it looks for the screen name plus ".json" in this
    // folder, which is new and empty.
    opt.folder = dir.path().string();
    EXPECT_EQ(screens::Build("absent", canvas, opt), nullptr);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("absent.json"), std::string::npos);
}

TEST_F(Loader, RectanglesTextsAndPicturesComeOutAsWritten) {
    // Box uses the short "anchor", which sets both corners to one point, and Label gives the two
    // corners apart and an inset in place of a size.
    GameObject* root = Build(R"({"root": {"name": "Root", "fill": true, "children": [
        {"name": "Box", "anchor": [1, 0], "pivot": [1, 0], "pos": [-20, 30], "size": [300, 80],
         "image": {"picture": "UI Panel", "border": [10, 12, 14, 16], "color": "#ff000080"}},
        {"name": "Label", "anchorMin": [0, 0.5], "anchorMax": [1, 1], "inset": 10,
         "text": {"literal": "Hi", "size": 40, "align": "upper-left", "bold": true, "outline": "#00ff00"}},
        {"name": "Hidden", "active": false}
    ]}})");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(log.lines.empty()) << log.Joined();
    auto* box = RectTransform::Of(screens::Find(root, "Box"));
    EXPECT_EQ(box->anchorMin, (Vec2{1, 0}));
    EXPECT_EQ(box->anchorMax, (Vec2{1, 0}));
    EXPECT_EQ(box->pivot, (Vec2{1, 0}));
    EXPECT_EQ(box->anchoredPosition, (Vec2{-20, 30}));
    EXPECT_EQ(box->sizeDelta, (Vec2{300, 80}));
    auto* img = box->gameObject()->GetComponent<Image>();
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->sprite, "UI Panel");
    // The type is not written in the JSON; giving a border is what makes the picture sliced.
    EXPECT_EQ(img->type, Image::Type::Sliced);
    // The top is the last of the four border numbers, 10, 12, 14 and 16.
    EXPECT_FLOAT_EQ(img->border.top, 16);
    // An eight-digit colour ends in its alpha: hex 80 is 128, and 128 / 255 is about 0.502.
    EXPECT_NEAR(img->color.a, 128 / 255.0f, 1e-4f);
    auto* label = screens::FindComponent<UIText>(root, "Label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, "Hi");
    EXPECT_EQ(label->alignment, TextAnchor::UpperLeft);
    EXPECT_TRUE(label->bold);
    // An inset of 10 takes 10 from both sides of the stretched rectangle, so the size relative to
    // the anchors is -20 on each axis. The "size" of 40 inside the text belongs to the font and
    // plays no part here.
    EXPECT_EQ(RectTransform::Of(label->gameObject())->sizeDelta, (Vec2{-20, -20}));
    ASSERT_NE(label->gameObject()->GetComponent<Outline>(), nullptr);
    // Six digits leave the alpha out, and it comes out as 1.
    EXPECT_EQ(label->gameObject()->GetComponent<Outline>()->effectColor, (Color{0, 1, 0, 1}));
    EXPECT_FALSE(screens::Find(root, "Hidden")->activeSelf());
}

// One text takes its words from the message table and the other carries both languages itself.
// They must behave alike when the language changes on a screen that is already built.
TEST_F(Loader, TextsByKeyFollowTheLanguageAndTextsInBothLanguagesToo) {
    GameObject* root = Build(R"({"root": {"name": "Root", "children": [
        {"name": "ByKey", "text": {"key": "Continue"}},
        {"name": "Both", "text": {"en": "Play", "ru": "Играть"}}]}})");
    ASSERT_NE(root, nullptr);
    auto* byKey = screens::FindComponent<UIText>(root, "ByKey");
    auto* both = screens::FindComponent<UIText>(root, "Both");
    // A text by key gets a Localization component, checked before any frame has run.
    ASSERT_NE(byKey->gameObject()->GetComponent<Localization>(), nullptr);
    Frame();
    EXPECT_EQ(byKey->text, "Continue");
    EXPECT_EQ(both->text, "Play");
    // Only the record is changed and nothing is built again; the next frame has to bring the new
    // words.
    SaveDataBundle::saveData.chosenLanguage = "Russian";
    Frame();
    EXPECT_EQ(byKey->text, Localization::TextOf(Localization::Word::Continue, "Russian", true));
    EXPECT_EQ(both->text, "Играть");
    // Neither text has a German version, so both go back to English.
    SaveDataBundle::saveData.chosenLanguage = "German";
    Frame();
    EXPECT_EQ(byKey->text, "Continue");
    EXPECT_EQ(both->text, "Play");
}

TEST_F(Loader, ControlsCallTheirHandlersWithArgumentAndValue) {
    std::vector<std::string> calls;
    // The name is registered without an argument, so the "(-1)" written in the JSON arrives in
    // a.arg. ArgInt is handed 99, and the expected -1 shows that its number was read from the
    // argument instead.
    screens::Handlers::Register("Test.Step", screens::Handler([&](const screens::HandlerArgs& a) {
        calls.push_back("step " + a.arg + " " + std::to_string(a.ArgInt(99)) + " " + a.node->name);
    }), &token);
    screens::Handlers::Register("Test.Switch", screens::Handler([&](const screens::HandlerArgs& a) {
        calls.push_back(std::string("switch ") + (a.isOn ? "on" : "off"));
    }), &token);
    screens::Handlers::Register("Test.Slide", screens::Handler([&](const screens::HandlerArgs& a) {
        calls.push_back("slide " + std::to_string(static_cast<int>(a.value)));
    }), &token);
    // The J in the raw string's delimiter is needed: "Step(-1)" contains a bracket followed by a
    // quote, which would end a plain raw string right there.
    GameObject* root = Build(R"J({"root": {"name": "Root", "fill": true, "children": [
        {"name": "Step(-1)", "kind": "button", "onClick": "Test.Step(-1)", "anchor": [0.25, 0.5], "size": [200, 100],
         "image": {}},
        {"name": "Switch", "kind": "toggle", "onChange": "Test.Switch", "checkmark": "Tick", "anchor": [0.5, 0.5],
         "size": [200, 100], "image": {}, "children": [{"name": "Tick", "fill": true, "image": {"raycast": false}}]},
        {"name": "Slide", "kind": "slider", "onChange": "Test.Slide", "min": 0, "max": 10, "whole": true,
         "handleRect": "Handle", "fillRect": "Fill", "anchor": [0.75, 0.5], "size": [400, 60], "image": {},
         "children": [{"name": "Area", "fill": true, "children": [
             {"name": "Fill", "anchorMin": [0, 0], "anchorMax": [0, 1], "size": [0, 0]},
             {"name": "Handle", "size": [20, 60]}]}]}
    ]}})J");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(log.lines.empty()) << log.Joined();
    auto* toggle = screens::FindComponent<Toggle>(root, "Switch");
    auto* slider = screens::FindComponent<Slider>(root, "Slide");
    ASSERT_TRUE(toggle && slider);
    // The JSON gives only the name "Tick"; the loader has to turn it into the picture on that
    // child.
    EXPECT_EQ(toggle->checkmark.get(), static_cast<Graphic*>(screens::FindComponent<Image>(root, "Tick")));
    EXPECT_EQ(slider->handleRect.get(), RectTransform::Of(screens::Find(root, "Handle")));
    Frame();
    TapAt({1920 * 0.25f, 540});
    TapAt({960, 540});
    TapAt({1920 * 0.75f + 200 * 0.5f - 1, 540}); // the handle's area is 400 wide: near its right end
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], "step -1 -1 Step(-1)");
    EXPECT_EQ(calls[1], "switch on");
    // The tap is at x = 1440 + 100 - 1 = 1539 and the slider runs from 1240 to 1640. That is 299 /
    // 400, or 0.7475 of the way, so 7.475 on a scale of 0 to 10, and 7 as a whole number.
    EXPECT_EQ(calls[2], "slide 7");
}

TEST_F(Loader, HandlersAreLookedUpWhenTheyFireSoANewOwnerTakesOver) {
    int first = 0, second = 0;
    // Two owners apart from the fixture's token, so one can leave while the other's handlers stay.
    // Only their addresses are used.
    const int ownerA = 0, ownerB = 0;
    // Registered before the build, because a button whose handler nobody has registered is left
    // out.
    screens::Handlers::Register("Test.Go", [&] { ++first; }, &ownerA);
    GameObject* root = Build(R"({"root": {"name": "Go", "kind": "button", "onClick": "Test.Go"}})");
    auto* button = root->GetComponent<Button>();
    // Calls the button directly, without pointer or frame, so only the handler lookup is under
    // test.
    button->Press();
    screens::Handlers::Unregister(&ownerA);
    button->Press(); // nobody: nothing happens, nothing breaks
    // The same name under another owner. The button was built while the first owner held it, so
    // reaching this handler proves that the button kept the name and not the function.
    screens::Handlers::Register("Test.Go", [&] { ++second; }, &ownerB);
    button->Press();
    screens::Handlers::Unregister(&ownerB);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

TEST_F(Loader, LayoutGroupsFittersScrollListsAndStatePictures) {
    // Content and viewport are given by name, and a node may name itself: the viewport "List" is
    // the root that carries the scroll. The column's height is not written down; the fitter must
    // take it from the layout.
    GameObject* root = Build(R"({"root": {"name": "List", "kind": "scroll", "content": "Column", "viewport": "List",
        "vertical": true, "horizontal": false, "movement": "clamped", "size": [400, 300], "mask": true,
        "group": {"alpha": 0.5, "interactable": false},
        "children": [{"name": "Column", "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
            "layout": {"type": "vertical", "spacing": 10, "padding": [5, 5, 5, 5], "controlHeight": true,
                       "expandHeight": false},
            "fitter": {"vertical": "preferred"},
            "children": [
              {"name": "A", "element": {"preferredHeight": 100}},
              {"name": "B", "kind": "button", "onClick": "Test.Press", "element": {"preferredHeight": 50},
               "image": {"picture": "UI Button", "pressed": "UI Button Pressed", "disabled": "UI Button Disabled"}}
            ]}]}})");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(log.lines.empty()) << log.Joined();
    auto* scroll = root->GetComponent<ScrollRect>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->movementType, ScrollRect::MovementType::Clamped);
    EXPECT_EQ(scroll->content.get(), RectTransform::Of(screens::Find(root, "Column")));
    // Works out the layout at once, so the sizes can be read before the first frame.
    UI::UpdateLayout();
    // Top padding 5, A with 100, spacing 10, B with 50 and bottom padding 5 make 170.
    EXPECT_FLOAT_EQ(RectTransform::Of(screens::Find(root, "Column"))->size().y, 5 + 100 + 10 + 50 + 5);
    EXPECT_FLOAT_EQ(root->GetComponent<CanvasGroup>()->alpha, 0.5f);
    // The group switches the button off, so its plate shows the disabled picture.
    Frame();
    EXPECT_EQ(screens::FindComponent<Image>(root, "B")->sprite, "UI Button Disabled");
    // With the group on again the button gets its normal picture back, so the disabled one must
    // not have replaced it for good.
    root->GetComponent<CanvasGroup>()->interactable = true;
    Frame();
    EXPECT_EQ(screens::FindComponent<Image>(root, "B")->sprite, "UI Button");
}

TEST_F(Loader, AnOwnerMayRegisterOneHandlerPerArgument) {
    std::vector<int> steps;
    // With the argument in the registered name, the handler answers only for that argument.
    // "Test.Pose(2)" finds neither its own entry nor a plain "Test.Pose", so its button is left
    // out.
    screens::Handlers::Register("Test.Pose(1)", [&] { steps.push_back(1); }, &token);
    screens::Handlers::Register("Test.Pose(-1)", [&] { steps.push_back(-1); }, &token);
    GameObject* root = Build(R"J({"root": {"name": "Root", "children": [
        {"name": "Pose(1)", "kind": "button", "onClick": "Test.Pose(1)"},
        {"name": "Pose(-1)", "kind": "button", "onClick": "Test.Pose(-1)"},
        {"name": "Pose(2)", "kind": "button", "onClick": "Test.Pose(2)"}]}})J");
    ASSERT_NE(root, nullptr);
    // The line gives the handler's name without the argument.
    EXPECT_EQ(log.Count("no handler 'Test.Pose'"), 1) << "the argument nobody registered is reported";
    EXPECT_EQ(screens::Find(root, "Pose(2)"), nullptr);
    // Pressed in the opposite order to the registration, so the recorded -1, 1 can only come from
    // each button reaching its own handler.
    screens::FindComponent<Button>(root, "Pose(-1)")->Press();
    screens::FindComponent<Button>(root, "Pose(1)")->Press();
    EXPECT_EQ(steps, (std::vector<int>{-1, 1}));
}

TEST_F(Loader, AFaultIsReportedOnceHoweverOftenTheScreenIsBuilt) {
    // The handler and file names are used by no other test here, so a fault already reported
    // elsewhere cannot hide this one.
    const std::string text = WithNode(R"({"name": "Again", "kind": "button", "onClick": "Nobody.Again"})");
    for (int i = 0; i < 3; ++i) {
        GameObject* root = Build(text, "again.json");
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(screens::Find(root, "Again"), nullptr) << "left out every time";
        eng.DestroyImmediate(root);
    }
    // The log is not emptied between the three builds, so this counts all of them: the node is
    // left out three times and reported once.
    EXPECT_EQ(log.Count("no handler 'Nobody.Again'"), 1);
}

TEST_F(Loader, AColourPickerHandsItsColourToItsHandler) {
    std::vector<Color> picked;
    // The handler gets the colour in its own field of the arguments, as a toggle hands over isOn
    // and a slider its value.
    screens::Handlers::Register("Test.Pick", screens::Handler([&](const screens::HandlerArgs& a) {
        picked.push_back(a.color);
    }), &token);
    GameObject* root = Build(R"J({"root": {"name": "Root", "fill": true, "children": [
        {"name": "Picker", "kind": "colorpicker", "onChange": "Test.Pick", "anchor": [0.5, 0.5], "size": [400, 200]}
    ]}})J");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(log.lines.empty()) << log.Joined();
    auto* picker = screens::FindComponent<ColorPicker>(root, "Picker");
    ASSERT_NE(picker, nullptr);
    Frame();
    // The picker is 400 by 200 around (960, 540), so it spans 760 to 1160 across and 440 to 640 in
    // height; the tap at (810, 600) falls well inside.
    TapAt({960 - 150, 540 + 60}); // in the square, left of the hue bar
    // A tap takes two frames, press and release, but must report the colour once.
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0], picker->currentColor());
}

namespace {
// An owner the way the game's screen owners are written: handles listed once in Fields().
struct BoundOwner : Component {
    VM_COMPONENT(BoundOwner)
public:
    // Three cases of one type: "panel" has a node on the screen, "absent" has none, and "state"
    // belongs to the owner and must be left alone although a node shares its name.
    ObjRef panel, absent, state;
    Ref<UIText> label;
    // A node of this name exists but carries only a picture, so there is no Button to take.
    Ref<Button> notAButton;
    Ref<Outline> glow; // sits on "label"
    // Each slot looks for the field's name with its index added: pages0, pages1, pages2.
    std::vector<ObjRef> pages;
    // Not a handle, so Bind must pass over it; the test checks that it is still 7.
    int count = 7;
    // The strings given here are the names that Bind looks for on the screen, so a changed string
    // needs the same change in the screen file. Their order is also the order in which missing
    // nodes are listed.
    void Fields(FieldVisitor& v) override {
        v.Visit("panel", panel);
        v.Visit("absent", absent);
        v.Visit("state", state);
        v.Visit("label", label);
        v.Visit("notAButton", notAButton);
        v.Visit("glow", glow);
        v.Visit("pages", pages);
        v.Visit("count", count);
    }
};
} // namespace

TEST_F(Loader, AnOwnerTakesEachFieldFromTheNodeOfItsNameAndHearsOfEveryOneMissing) {
    // The gap between pages0 and pages2 is deliberate: one missing page must not shift or stop the
    // pages after it.
    GameObject* root = Build(R"({"root": {"name": "Owned", "fill": true, "children": [
        {"name": "panel", "size": [10, 10], "children": [
            {"name": "label", "text": {"literal": "x", "outline": true}}]},
        {"name": "notAButton", "image": {}},
        {"name": "pages0"}, {"name": "pages2"}, {"name": "state"}]}})", "owned.json");
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(log.lines.empty()) << log.Joined();
    auto* owner = eng.CreateObject("Owner")->AddComponent<BoundOwner>();
    // The owner decides how many pages it wants before binding. Bind fills the slots that exist,
    // and an empty list asks for nothing.
    owner->pages.resize(3);
    // A recognisable object placed in "state" beforehand; if Bind touched the field, it would hold
    // the screen's node of that name or nothing.
    const ObjRef kept = eng.CreateObject("Kept");
    owner->state = kept;

    // nodeOf sends "glow" to the node "label", where the outline sits, and notOnScreen takes
    // "state" out of the search, so it is neither filled nor reported.
    const auto missing = screens::Bind(*owner, root, {.nodeOf = {{"glow", "label"}}, .notOnScreen = {"state"}});
    // The names come in the order of Fields(). A page is listed with its index, and a node without
    // the wanted component counts as missing too.
    EXPECT_EQ(missing, (std::vector<std::string>{"absent", "notAButton", "pages1"}));
    EXPECT_EQ(owner->panel.get(), screens::Find(root, "panel"));
    EXPECT_EQ(owner->label.get(), screens::FindComponent<UIText>(root, "label"));
    EXPECT_EQ(owner->glow.get(), screens::FindComponent<Outline>(root, "label")) << "a field may name another node";
    EXPECT_EQ(owner->pages[0].get(), screens::Find(root, "pages0"));
    EXPECT_FALSE(owner->pages[1]);
    EXPECT_EQ(owner->pages[2].get(), screens::Find(root, "pages2"));
    EXPECT_EQ(owner->state, kept) << "the owner's own state is not a node";
    EXPECT_FALSE(owner->absent);
    EXPECT_FALSE(owner->notAButton) << "a node without the component leaves the field unset";
    EXPECT_EQ(owner->count, 7);
    ASSERT_EQ(log.lines.size(), 3u) << log.Joined();
    EXPECT_EQ(log.Count("screen 'Owned' has no node 'absent' for BoundOwner.absent"), 1) << log.Joined();
    EXPECT_EQ(log.Count("screen 'Owned' has no node 'pages1' for BoundOwner.pages"), 1) << log.Joined();
    EXPECT_EQ(log.Count("node 'notAButton' has no component of the kind BoundOwner.notAButton holds"), 1)
        << log.Joined();

    // Bound again (every scene builds its screens anew): the same answer, no new lines.
    EXPECT_EQ(screens::Bind(*owner, root, {.nodeOf = {{"glow", "label"}}, .notOnScreen = {"state"}}), missing);
    EXPECT_EQ(log.lines.size(), 3u) << log.Joined();

    // No screen at all: one line, every node missing.
    log.lines.clear();
    // Bound without options and with no pages sized, so "state" now counts as missing like the
    // rest, and the pages add nothing to the six.
    auto* lone = eng.CreateObject("Lone")->AddComponent<BoundOwner>();
    EXPECT_EQ(screens::Bind(*lone, nullptr).size(), 6u) << "absent panel label notAButton glow state; no pages";
    EXPECT_EQ(log.lines.size(), 1u) << log.Joined();
}
