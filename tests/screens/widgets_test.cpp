// The small widgets, and the layout's once-a-frame pass.
#include "GameRun.h"

#include "engine/render/Renderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Widgets.h"
#include "fighters/AI.h"
#include "fighters/Character.h"
#include "progression/ManagerData.h"
#include "ui/ButtonBlink.h"
#include "ui/ManagerUserInterface.h"
#include "ui/ColorLogoGem.h"
#include "ui/Screens.h"
#include "ui/SetHeightToSumOfChildrenHeight.h"

using namespace vm;

namespace {
// Builds small UI trees from JSON text under a bare canvas, steps the engine at a fixed 1/60 s and
// compares colours, sizes, positions and pictures with worked-out values. Tests usually run a
// frame or two after building so that the components have started, then make a change and run the
// frames it needs to show. Because the step is fixed, frame counts stand for exact times. The logo
// test uses the whole game instead, since its widgets depend on the fighters and the player's
// colour.
struct Widgets : ::testing::Test {
    Engine eng;
    GameObject* canvas = nullptr;
    void SetUp() override {
        Screen::Set(1920, 1080);
        canvas = eng.CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
        eng.CreateObject("EventSystem")->AddComponent<EventSystem>();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) eng.Frame(1 / 60.f);
    }
    GameObject* Build(const std::string& text) { return screens::BuildFromText("widgets.json", text, canvas, false); }
};
} // namespace

TEST_F(Widgets, ButtonBlinkFlashesGreyAndAPressWithinTheFlashStartsItAgain) {
    GameObject* b = Build(R"({"root": {"name": "B", "kind": "button", "components": ["ButtonBlink"],
                                       "image": {"color": "#ff8000"}}})");
    ASSERT_NE(b, nullptr);
    auto* img = b->GetComponent<Image>();
    auto* button = b->GetComponent<Button>();
    Frames(1);
    // The hex byte 80 is 128, so green is 128/255, about 0.502, and not exactly one half.
    EXPECT_EQ(img->color, (Color{1, 128 / 255.0f, 0, 1}));
    const Color grey{0.5f, 0.5f, 0.5f, 1};
    struct Step {
        bool press;
        int frames;
        float lerp; // expected blend after the frames
    };
    // Pressed (grey the next frame, then back over 0.2 s), again 0.1 s in, then left to settle.
    const Step steps[] = {{true, 1, 0}, {false, 5, 5 / 12.f}, {true, 1, 0}, {false, 11, 11 / 12.f}, {false, 5, 1.0f}};
    // At 60 frames a second 0.2 s is 12 frames, so 5 frames after the grey one the blend is 5/12.
    // The second press drops it back to 0; 11 frames give 11/12, and 5 more pass the end, where it
    // stays at 1.
    for (const Step& s : steps) {
        if (s.press) button->Press();
        Frames(s.frames);
        // At 5/12 red should be 0.5 + 0.5 * 5/12, about 0.71. Green hardly moves between the two
        // colours, so red and blue carry the check.
        const Color want = Color::Lerp(grey, Color{1, 128 / 255.0f, 0, 1}, s.lerp);
        // One frame changes red by 0.5/12, about 0.042, so a tolerance of 0.02 still catches a
        // blend that is a frame early or late.
        EXPECT_NEAR(img->color.r, want.r, 0.02f);
        EXPECT_NEAR(img->color.g, want.g, 0.02f);
        EXPECT_NEAR(img->color.b, want.b, 0.02f);
    }
    // The pause menu's buttons flash while time stands still.
    Time::SetTimeScale(0);
    button->Press();
    // One grey frame and the 12 frames of the blend: the flash must run on time that the zero
    // scale does not stop.
    Frames(13);
    EXPECT_NEAR(img->color.r, 1, 0.01f);
    // The time scale is shared by the whole process, so it is put back for the tests that follow.
    Time::SetTimeScale(1);
}

TEST_F(Widgets, AColumnEndsAsHighAsItsOwnPreferredHeightAndItsParts) {
    GameObject* col = Build(R"({"root": {"name": "Column", "anchor": [0.5, 1], "pivot": [0.5, 1], "size": [600, 10],
        "element": {"preferredHeight": 100},
        "children": [{"name": "A", "anchor": [0.5, 1], "pivot": [0.5, 1], "size": [600, 40]},
                     {"name": "B", "anchor": [0.5, 1], "pivot": [0.5, 1], "size": [600, 60]}]}})");
    ASSERT_NE(col, nullptr);
    // The component is added while the column is off, so it first becomes active with both
    // children already in place.
    col->SetActive(false);
    auto* fit = col->AddComponent<SetHeightToSumOfChildrenHeight>();
    col->SetActive(true);
    Frames(2);
    // 100 for the column's own preferred height, plus 40 for A and 60 for B.
    EXPECT_FLOAT_EQ(fit->sumOfAllRectsHeight, 200);
    EXPECT_FLOAT_EQ(RectTransform::Of(col)->size().y, 200);
    EXPECT_FLOAT_EQ(RectTransform::Of(col)->size().x, 600) << "the width stays";
    EXPECT_FLOAT_EQ(RectTransform::Of(screens::Find(col, "A"))->anchoredPosition.y, -100) << "under the column's own text";
    // B's offset is A's height alone, not 100 + 40: the column's own 100 is not counted again
    // here.
    EXPECT_FLOAT_EQ(RectTransform::Of(screens::Find(col, "B"))->anchoredPosition.y, -40) << "under A";
    // Left unconstrained, the fitter no longer sets the height.
    EXPECT_EQ(col->GetComponent<ContentSizeFitter>()->verticalFit, ContentSizeFitter::FitMode::Unconstrained);
    // Enabled again, it measures again.
    RectTransform::Of(screens::Find(col, "B"))->sizeDelta.y = 80;
    // The changed size is picked up by switching the component off and on; the new sum is 100 + 40
    // + 80 = 220.
    fit->SetEnabled(false);
    fit->SetEnabled(true);
    Frames(2);
    EXPECT_FLOAT_EQ(RectTransform::Of(col)->size().y, 220);
}

TEST_F(Widgets, TheLayoutRunsOnceAFrameAndOnlyWhenSomethingChanged) {
    GameObject* list = Build(R"({"root": {"name": "List", "size": [400, 10],
        "layout": {"type": "vertical", "controlHeight": true, "expandHeight": false}, "fitter": {"vertical": "preferred"},
        "children": [{"name": "Line", "text": {"literal": "one", "size": 40}}]}})");
    ASSERT_NE(list, nullptr);
    auto renderer = Renderer::CreateHeadless(640, 360);
    renderer->Attach(eng);
    renderer->SetDrawEveryFrame(true);
    // The first layout happens in these frames; otherwise its pass would be counted against the
    // "nothing" step.
    Frames(2);
    struct Step {
        const char* what;
        std::function<void()> change;
        // The passes expected over all three frames of a step together, not per frame.
        int passes;
    };
    UIText* line = screens::FindComponent<UIText>(list, "Line");
    // The order matters, since each step starts from what the last one left. The repeated text
    // costs nothing only because the step before set the same text, and the two box steps run with
    // the line switched off.
    const Step steps[] = {
        {"nothing", [] {}, 0},
        {"a new text", [&] { line->text = "one\ntwo"; }, 1},
        {"the same text again", [&] { line->text = "one\ntwo"; }, 0},
        // The group places its lines: a line moved by hand is put back.
        {"a moved line", [&] { RectTransform::Of(line->gameObject())->anchoredPosition.x += 7; }, 1},
        {"a line switched off", [&] { line->gameObject()->SetActive(false); }, 1},
        {"a resized box", [&] { RectTransform::Of(list)->sizeDelta.x += 5; }, 1},
        // No size depends on a position: a box no group places moves without a pass.
        {"a moved box", [&] { RectTransform::Of(list)->anchoredPosition.x += 5; }, 0},
    };
    RectTransform* lineRect = RectTransform::Of(line->gameObject());
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Read before the change, so the line moved by 7 has to come back to its old place to
        // match.
        const float lineX = lineRect->anchoredPosition.x;
        s.change();
        const int before = UI::LayoutPasses();
        Frames(3);
        EXPECT_EQ(UI::LayoutPasses() - before, s.passes) << "a drawn frame with input lays out once, if at all";
        // A line that is switched off is left out, as the group does not place it.
        if (line->gameObject()->activeSelf()) {
            EXPECT_FLOAT_EQ(lineRect->anchoredPosition.x, lineX) << "the group places the line";
        }
    }
    line->gameObject()->SetActive(true);
    line->text = "one\ntwo\nthree";
    // A single frame on purpose: with more, a size that arrived a frame late would go unnoticed.
    Frames(1);
    EXPECT_NEAR(RectTransform::Of(list)->size().y, line->PreferredSize(1), 1)
        << "drawn with the new size in the frame of the change";
    // Detached while both the renderer and the engine are still alive; the local renderer is
    // destroyed before the fixture's engine.
    renderer->Detach();
}

namespace {
// Runs the whole game, because the logos need its fighters, HUD and player colour.
struct LogoTint : GameRun {};
} // namespace

TEST_F(LogoTint, PlayerColouredPicturesFollowTheColourNextFrameAndTheOpponentsKeepItsGemTint) {
    ASSERT_TRUE(Until([] { return Settled(); }));
    Character* right = ManagerGameplay::instance->rightCharacter.get();
    // The opponent's case needs a right-hand fighter that is driven by an AI and has a gem of its
    // own to copy the tint from.
    ASSERT_TRUE(right && right->gameObject()->GetComponent<AI>() && right->gemSpriteRenderer);
    // A logo on the HUD, one on the menu, and one worn by the demo's right-hand fighter.
    GameObject* hudLogo = eng->CreateObject("Logo", ManagerUserInterface::instance->uiDemo.get());
    hudLogo->AddComponent<Image>();
    hudLogo->AddComponent<ColorLogoGem>();
    // The logo hangs under the fighter, and that parent is what sets it apart from the HUD logo.
    // It also draws with a SpriteRenderer where the other has an Image, so both kinds of picture
    // are covered.
    GameObject* worn = eng->CreateObject("Logo", right->gameObject());
    worn->AddComponent<SpriteRenderer>();
    worn->AddComponent<ColorLogoGem>();
    Frames(2);
    const Color first{0.2f, 0.6f, 0.3f, 1};
    ManagerData::color(first);
    Frame();
    EXPECT_EQ(hudLogo->GetComponent<Image>()->color, first) << "the next frame";
    EXPECT_EQ(worn->GetComponent<SpriteRenderer>()->color, right->gemSpriteRenderer->color) << "the opponent's own gem";
    // Gem and player colour change together to different values, red and blue, so a logo that
    // followed the wrong one would show it.
    right->gemSpriteRenderer->color = {0.9f, 0.1f, 0.1f, 1};
    ManagerData::color({0.1f, 0.1f, 0.9f, 1});
    Frame();
    EXPECT_EQ(hudLogo->GetComponent<Image>()->color, (Color{0.1f, 0.1f, 0.9f, 1}));
    EXPECT_EQ(worn->GetComponent<SpriteRenderer>()->color, (Color{0.9f, 0.1f, 0.1f, 1}));
}

TEST_F(Widgets, StatePicturesFollowTheirObjectsOwnControlThroughCopiesAndReplacements) {
    GameObject* a = Build(R"({"root": {"name": "A", "kind": "button",
        "image": {"picture": "UI Button", "pressed": "UI Button Pressed", "disabled": "UI Button Disabled"}}})");
    ASSERT_NE(a, nullptr);
    Frames(1);
    // Copied after A has run a frame, when its picture may already be tied to A's button; the copy
    // must follow its own button instead.
    GameObject* b = eng.Instantiate(a, canvas);
    auto sprite = [](GameObject* o) { return o->GetComponent<Image>()->sprite; };
    auto control = [](GameObject* o) { return o->GetComponent<Button>(); };
    struct Step {
        const char* what;
        bool aOn, bOn; // interactable
        bool replaceA; // A's button destroyed, then a new one added while disabled
        const char *aWant, *bWant;
    };
    // The first two steps switch off one button at a time, so a link between A and the copy would
    // change the wrong picture. In the third, aWant is the disabled picture although aOn is true,
    // because aOn goes to the old button just before it is destroyed.
    const Step steps[] = {
        {"A off", false, true, false, "UI Button Disabled", "UI Button"},
        {"the copy off alone", true, false, false, "UI Button", "UI Button Disabled"},
        {"A's button replaced", true, true, true, "UI Button Disabled", "UI Button"},
        {"the new button on", true, true, false, "UI Button", "UI Button"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        control(a)->interactable = s.aOn;
        control(b)->interactable = s.bOn;
        if (s.replaceA) {
            eng.Destroy(control(a));
            // The destroyed button is gone only after a frame has run, so the checks for no
            // control come after it.
            Frames(1);
            EXPECT_EQ(control(a), nullptr);
            EXPECT_EQ(sprite(a), "UI Button"); // no control: the plain picture
            // The new button starts disabled, unlike the old one, so a picture still following the
            // old button would stay plain and fail.
            a->AddComponent<Button>()->interactable = false;
        }
        Frames(1);
        EXPECT_EQ(sprite(a), s.aWant);
        EXPECT_EQ(sprite(b), s.bWant);
    }
}
