// Buttons, switches, sliders, text input, groups and the selected object.
#include <gtest/gtest.h>

#include "engine/ui/Widgets.h"
#include "tests/ui/UiTestSupport.h"

namespace vm {
namespace {

using test::UiScene;

// A scene with one 300 by 100 button in the middle of the screen whose listener counts taps. The
// listener captures this, so a scene must stay where it was built: a copied or moved one would
// still count into the old object.
struct ButtonScene : UiScene {
    GameObject* obj;
    Button* button;
    int taps = 0;
    ButtonScene() {
        obj = Centered("Continue", nullptr, {0, 0}, {300, 100});
        button = obj->AddComponent<Button>();
        button->AddListener([this] { ++taps; });
    }
    Vec2 on() const { return {960, 540}; }
    // The button reaches 150 to each side of x 960, so its right edge is at 1110 and this point at
    // 1360 is well clear of it.
    Vec2 off() const { return {960 + 400, 540}; }
};

TEST(Button, RunsItsHandlersOncePerTap) {
    ButtonScene s;
    s.Tap(s.on());
    EXPECT_EQ(s.taps, 1);
    // Held for a while, then released: still one tap.
    s.Down(s.on());
    s.Frames(20);
    EXPECT_EQ(s.taps, 1);
    s.Up(s.on());
    EXPECT_EQ(s.taps, 2);
    // Pressed on it, released elsewhere: no tap. Pressed elsewhere, released on it: no tap.
    s.Down(s.on());
    s.Up(s.off());
    s.Down(s.off());
    s.Up(s.on());
    EXPECT_EQ(s.taps, 2);
    // Several handlers each run once.
    int second = 0;
    // The new handler is added beside the one from the constructor, which is why the next tap
    // raises both counters.
    s.button->AddListener([&] { ++second; });
    s.Tap(s.on());
    EXPECT_EQ(s.taps, 3);
    EXPECT_EQ(second, 1);
}

TEST(Button, IgnoresTapsWhenNotInteractable) {
    struct Case {
        const char* what;
        std::function<void(ButtonScene&)> disable;
    } cases[] = {
        {"interactable off", [](ButtonScene& s) { s.button->interactable = false; }},
        {"group not interactable",
         [](ButtonScene& s) { s.canvasObj->AddComponent<CanvasGroup>()->interactable = false; }},
        {"button disabled", [](ButtonScene& s) { s.button->SetEnabled(false); }},
    };
    // A new scene is built for each case, so one way of disabling the button cannot hide the
    // failure of another.
    for (const auto& c : cases) {
        ButtonScene s;
        c.disable(s);
        s.Tap(s.on());
        // Press is also called directly, so the refusal has to sit in the button itself and not
        // only on the way from the pointer to it.
        s.button->Press();
        EXPECT_EQ(s.taps, 0) << c.what;
    }
    ButtonScene s;
    s.button->interactable = false;
    // Setting interactable is a plain assignment, so a frame runs before the tint is read.
    s.Frame();
    EXPECT_EQ(s.obj->GetComponent<Image>()->stateTint(), s.button->colors.disabled);
    s.button->interactable = true;
    s.Down(s.on());
    EXPECT_EQ(s.obj->GetComponent<Image>()->stateTint(), s.button->colors.pressed);
    s.Up(s.on());
    EXPECT_EQ(s.obj->GetComponent<Image>()->stateTint(), s.button->colors.highlighted); // mouse still over it
    s.Move(s.off());
    EXPECT_EQ(s.obj->GetComponent<Image>()->stateTint(), s.button->colors.normal);
}

TEST(Button, HandlerMayDestroyItsButton) {
    ButtonScene s;
    // The object goes away at once, while the button is still calling its handlers. The counting
    // listener was added first and has already run, so taps is 1. The second tap at the same point
    // then finds no button to press.
    s.button->AddListener([&] { s.eng.DestroyImmediate(s.obj); });
    s.Tap(s.on());
    EXPECT_EQ(s.taps, 1);
    s.Tap(s.on());
    EXPECT_EQ(s.taps, 1);
}

TEST(CanvasGroup, BlocksOrPassesInput) {
    ButtonScene s;
    // A full-screen panel over the button, inside a group.
    GameObject* panel = s.Box("Panel", nullptr, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    auto* group = panel->AddComponent<CanvasGroup>();
    s.Tap(s.on());
    EXPECT_EQ(s.taps, 0); // the panel takes it
    EXPECT_TRUE(EventSystem::IsPointerOverUI());

    group->blocksRaycasts = false; // a faded-out panel lets taps through
    group->alpha = 0;
    s.Tap(s.on());
    EXPECT_EQ(s.taps, 1);

    // A group around the button itself that blocks nothing: the button cannot be hit at all.
    GameObject* holder = s.Centered("Holder", nullptr, {0, 0}, {600, 600}, false);
    // Holder and button share the same centre, so on() still points at the button after the move
    // and a miss can only come from the holder's group.
    s.obj->SetParent(holder, true);
    holder->AddComponent<CanvasGroup>()->blocksRaycasts = false;
    // The pointer is placed without running a frame, so the query has to answer for the position
    // just set.
    Input::SetPointer(s.on());
    EXPECT_FALSE(EventSystem::IsPointerOverUI());
    s.Tap(s.on());
    EXPECT_EQ(s.taps, 1);
    // Blocking and fading are separate: the holder's group never had its alpha changed, and the
    // panel with alpha 0 is not a parent of the button.
    EXPECT_FLOAT_EQ(CanvasGroup::AlphaOf(s.obj), 1);
}

TEST(EventSystem, TracksTheSelectedObject) {
    ButtonScene s;
    // The three objects stand 300 apart and the tallest is 100 high, so each tap at a centre can
    // reach just one of them.
    GameObject* other = s.Centered("Other", nullptr, {0, 300}, {100, 100});
    other->AddComponent<Button>();
    GameObject* picture = s.Centered("Picture", nullptr, {0, -300}, {100, 100});
    s.Tap(s.on());
    EXPECT_EQ(s.events->currentSelectedGameObject(), s.obj);
    s.Tap(UiScene::Centre(other));
    EXPECT_EQ(s.events->currentSelectedGameObject(), other);
    s.Tap(UiScene::Centre(picture)); // not a widget
    EXPECT_EQ(s.events->currentSelectedGameObject(), nullptr);
    // The selection is already empty here, so this tap on the bare canvas checks that it stays
    // empty.
    s.Tap({50, 50});
    EXPECT_EQ(s.events->currentSelectedGameObject(), nullptr);
}

TEST(Toggle, FlipsAndReports) {
    UiScene s;
    GameObject* obj = s.Centered("Sounds", nullptr, {0, 0}, {120, 60});
    auto* toggle = obj->AddComponent<Toggle>();
    // The checkmark lies over the very point that is tapped. Once it is shown, the second tap has
    // to get through to the toggle it belongs to.
    GameObject* mark = s.Centered("Checkmark", obj, {0, 0}, {40, 40});
    toggle->checkmark = Ref<Graphic>(mark->GetComponent<Image>());
    std::vector<bool> seen;
    toggle->AddListener([&](bool on) { seen.push_back(on); });
    // The image starts out enabled, and the toggle starts off. The frame gives the toggle the
    // chance to hide the mark.
    s.Frame();
    EXPECT_FALSE(mark->GetComponent<Image>()->enabled());

    s.Tap({960, 540});
    s.Tap({960, 540});
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    // The value and the checkmark change but the listener is not called, so seen still holds the
    // two entries from the taps.
    toggle->SetIsOnWithoutNotify(true); // the menu showing a stored setting
    EXPECT_TRUE(toggle->isOn());
    EXPECT_TRUE(mark->GetComponent<Image>()->enabled());
    // The toggle is already on, so this is no change and nothing is reported even though this
    // setter normally notifies.
    toggle->SetIsOn(true);
    EXPECT_EQ(seen.size(), 2u);
    toggle->interactable = false;
    s.Tap({960, 540});
    EXPECT_TRUE(toggle->isOn());
}

TEST(Slider, WholeNumbersRoundAndReportOnlyChanges) {
    UiScene s;
    GameObject* obj = s.Centered("Difficulty", nullptr, {0, 0}, {1000, 40});
    auto* slider = obj->AddComponent<Slider>();
    slider->minValue = 0;
    slider->maxValue = 2;
    slider->wholeNumbers = true;
    std::vector<float> seen;
    slider->AddListener([&](float v) { seen.push_back(v); });

    // Values are clamped to the range 0 to 2 and rounded, with a half going up. The steps give 1,
    // 2, 2, 0, 0, 1. The second 2 and the second 0 change nothing, so the listener sees only 1, 2,
    // 0, 1.
    struct Case {
        float set, expect;
    } cases[] = {{1.4f, 1}, {1.6f, 2}, {2.4f, 2}, {-3, 0}, {0.49f, 0}, {0.5f, 1}};
    for (const auto& c : cases) {
        slider->SetValue(c.set);
        EXPECT_FLOAT_EQ(slider->value(), c.expect) << c.set;
    }
    EXPECT_EQ(seen, (std::vector<float>{1, 2, 0, 1}));

    // Tapping along the track picks the nearest whole number.
    seen.clear();
    // The track is 1000 wide and begins at 960 - 500 = 460. A fraction of 0.3 is the value 0.6 on
    // a range of 2 and rounds to 1, while 0.1 is 0.2 and rounds to 0. That first 0 is reported
    // because the loop above left the value at 1.
    struct Tap {
        float fraction, expect;
    } taps[] = {{0.1f, 0}, {0.6f, 1}, {0.9f, 2}, {0.3f, 1}};
    for (const auto& t : taps) {
        s.Tap({460 + 1000 * t.fraction, 540});
        EXPECT_FLOAT_EQ(slider->value(), t.expect) << t.fraction;
    }
    EXPECT_EQ(seen, (std::vector<float>{0, 1, 2, 1}));
}

TEST(Slider, DraggingFollowsThePointerAndMovesFillAndHandle) {
    UiScene s;
    GameObject* obj = s.Centered("Speed", nullptr, {0, 0}, {1000, 40});
    auto* slider = obj->AddComponent<Slider>();
    slider->minValue = 0.1f;
    slider->maxValue = 2;
    // The handle's parent is stretched over the whole slider, so the handle travels the full 1000.
    // The fill starts with no width, and the slider alone gives it one.
    GameObject* area = s.Box("Handle Area", obj, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, false);
    GameObject* handle = s.Centered("Handle", area, {0, 0}, {30, 60});
    GameObject* fill = s.Box("Fill", obj, {0, 0}, {0, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    slider->handleRect = Ref<RectTransform>(handle->GetComponent<RectTransform>());
    slider->fillRect = Ref<RectTransform>(fill->GetComponent<RectTransform>());

    // The last argument leaves the pointer down at the end of the drag, which the next move relies
    // on. At 750 of 1000 the value is 0.1 + 1.9 * 0.75 = 1.525.
    s.Drag({460 + 100, 540}, {460 + 750, 560}, 8, false);
    EXPECT_NEAR(slider->value(), 0.1f + 1.9f * 0.75f, 1e-3f);
    // The track ends at 1460, so the value is clamped to the maximum instead of running past it.
    s.Move({2000, 600}); // past the end while still held
    EXPECT_FLOAT_EQ(slider->value(), 2);
    s.Up({2000, 600});
    s.Move({460 + 500, 540}); // released: no longer follows
    EXPECT_FLOAT_EQ(slider->value(), 2);

    slider->SetValue(0.1f + 1.9f * 0.25f);
    // Handle and fill are compared after a frame, once the new value has been laid out. A quarter
    // of the range puts the handle at 710 and makes the fill 250 wide.
    s.Frame();
    EXPECT_NEAR(UiScene::Centre(handle).x, 460 + 250, 0.5f);
    EXPECT_NEAR(fill->GetComponent<RectTransform>()->ScreenRect().w, 250, 0.5f);
}

// What the field reported lives longer than the scene: the engine's teardown ends an edit in
// progress, and its handler still writes here.
struct FieldLog {
    std::vector<std::string> ended;
};

// Bases are destroyed in the reverse of the order listed, so FieldLog must stay in front of
// UiScene. Swapped, the vector would be gone by the time the scene's teardown calls the handler.
struct FieldScene : FieldLog, UiScene {
    GameObject* obj;
    InputField* field;
    UIText* label;
    FieldScene(InputField::ContentType type, int limit) {
        obj = Centered("Field", nullptr, {0, 0}, {400, 80});
        field = obj->AddComponent<InputField>();
        GameObject* t = Box("Text", obj, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, false);
        label = t->AddComponent<UIText>();
        field->textComponent = Ref<UIText>(label);
        field->contentType = type;
        field->characterLimit = limit;
        field->onEndEdit.push_back([this](const std::string& v) { ended.push_back(v); });
    }
    // The whole string is queued at once and then handled in a single frame, so the field must
    // work through several characters, backspaces included, in one go.
    void Type(const std::string& text) {
        Input::AddText(text);
        Frame();
    }
};

TEST(InputField, TypingBackspaceAndEndOfEdit) {
    FieldScene s(InputField::ContentType::Standard, 0);
    // Text typed without focus has to be dropped and not kept for later, or it would turn up in
    // front of the next word.
    s.Type("ignored"); // not focused yet
    EXPECT_EQ(s.field->text(), "");
    s.Tap({960, 540});
    ASSERT_TRUE(s.field->isFocused());
    s.Type("Velmora");
    s.Type("\b\b");
    s.Type(" Ёж");
    EXPECT_EQ(s.field->text(), "Velmo Ёж");
    s.Type("\b");
    EXPECT_EQ(s.field->text(), "Velmo Ё"); // a whole Cyrillic letter, not a byte
    // The key stays down across the frame so that the field can see it, and is let go before the
    // next edit begins.
    Input::PressKey(Key::Return);
    s.Frame();
    Input::ReleaseKey(Key::Return);
    EXPECT_FALSE(s.field->isFocused());
    EXPECT_EQ(s.ended, (std::vector<std::string>{"Velmo Ё"}));
    EXPECT_EQ(s.label->text, "Velmo Ё");

    // Tapping elsewhere also ends the edit.
    s.Tap({960, 540});
    // Focusing the field again keeps its text and goes on at the end, so the mark is appended to
    // what the first edit left.
    s.Type("!");
    s.Tap({100, 100});
    EXPECT_EQ(s.ended.size(), 2u);
    EXPECT_EQ(s.ended.back(), "Velmo Ё!");
}

// An edit still open when the engine ends (the game quitting with the keyboard up) is ended like
// one whose field is switched off: the handler gets the typed text, so it can still be stored.
TEST(InputField, AnEditOpenAtTheEndIsEndedWithItsText) {
    // Declared outside the block because the handler writes here while the scene is being
    // destroyed, after the scene's closing brace.
    std::vector<std::string> ended;
    {
        FieldScene s(InputField::ContentType::Standard, 0);
        s.field->onEndEdit.push_back([&ended](const std::string& v) { ended.push_back(v); });
        s.Tap({960, 540});
        s.Type("Ashwalker");
        ASSERT_TRUE(s.field->isFocused());
        // Nothing has been reported yet, so the entry checked below can only come from the
        // teardown.
        EXPECT_TRUE(ended.empty());
    }
    EXPECT_EQ(ended, (std::vector<std::string>{"Ashwalker"}));
}

TEST(InputField, ContentTypesAndLimits) {
    // Characters are filtered one at a time. In "a0,5.2x" the letters go, the comma becomes a
    // point, and the second point is dropped, giving 0.52. A minus counts only at the start. A
    // limit of 0 means no limit, and a limit of 3 keeps three letters, not three bytes.
    struct Case {
        InputField::ContentType type;
        int limit;
        const char* typed;
        const char* expect;
    } cases[] = {
        {InputField::ContentType::DecimalNumber, 0, "a0,5.2x", "0.52"},
        {InputField::ContentType::DecimalNumber, 0, "-1.5-", "-1.5"},
        {InputField::ContentType::IntegerNumber, 0, "12.5e3", "1253"},
        {InputField::ContentType::Standard, 3, "Привет", "При"},
        {InputField::ContentType::Standard, 0, "tab\there", "tabhere"},
        {InputField::ContentType::Password, 0, "pa ss-Ё1", "pa ss-Ё1"},
    };
    for (const auto& c : cases) {
        FieldScene s(c.type, c.limit);
        s.Tap({960, 540});
        s.Type(c.typed);
        EXPECT_EQ(s.field->text(), c.expect) << c.typed;
    }
}

TEST(InputField, APasswordIsShownAsDotsOnly) {
    FieldScene s(InputField::ContentType::Password, 0);
    s.Tap({960, 540});
    s.Type("sécret");
    s.Tap({100, 100}); // the edit ends: no caret
    EXPECT_EQ(s.field->text(), "sécret");
    // The word has six letters but seven bytes in UTF-8, so the dots are counted by letter.
    EXPECT_EQ(s.label->text, "••••••");
}

} // namespace
} // namespace vm
