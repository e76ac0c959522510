// The on-screen joystick and the colour picker.
#include <gtest/gtest.h>

#include "engine/core/Camera.h"
#include "engine/ui/ColorPicker.h"
#include "engine/ui/Joystick.h"
#include "tests/ui/UiTestSupport.h"

namespace vm {
namespace {

using test::UiScene;

// A joystick over the left half of the screen; its background is 300 units across.
struct StickScene : UiScene {
    GameObject* area;
    GameObject* background;
    GameObject* knob;
    Joystick* stick;
    StickScene() {
        area = Box("Joystick", nullptr, {0, 0}, {0.5f, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        area->GetComponent<Image>()->color = Color::Clear();
        background = Centered("Background", area, {0, 0}, {300, 300});
        knob = Centered("Handle", background, {0, 0}, {100, 100});
        stick = area->AddComponent<Joystick>();
    }
};

TEST(Joystick, AxesFollowTheFingerWithinTheRadius) {
    StickScene s;
    EXPECT_FALSE(s.background->activeSelf());
    Vec2 start{400, 500};
    s.Down(start);
    EXPECT_TRUE(s.background->activeSelf()); // its first child shows while touched
    EXPECT_TRUE(s.stick->isTouched());
    EXPECT_NEAR(UiScene::Centre(s.background).x, 400, 1e-3f); // it came to the finger

    struct Step {
        Vec2 move;
        float h, v;
    } steps[] = {
        {{75, 0}, 0.5f, 0},  {{150, 0}, 1, 0},   {{600, 0}, 1, 0}, // past the rim: still 1
        {{0, -150}, 0, -1},  {{-75, 75}, -0.5f, 0.5f},
        {{300, 300}, 0.70711f, 0.70711f}, // diagonal: unit length
    };
    for (const auto& st : steps) {
        s.Move(start + st.move);
        EXPECT_NEAR(s.stick->Horizontal(), st.h, 1e-3f) << st.move.x << "," << st.move.y;
        EXPECT_NEAR(s.stick->Vertical(), st.v, 1e-3f) << st.move.x << "," << st.move.y;
    }
    EXPECT_FLOAT_EQ(s.stick->Axis("Horizontal"), s.stick->Horizontal());
    EXPECT_FLOAT_EQ(s.stick->Axis("Vertical"), s.stick->Vertical());
    // The knob sits at the rim in that direction.
    Vec2 knob = UiScene::Centre(s.knob);
    EXPECT_NEAR(knob.x, 400 + 150 * 0.70711f, 0.01f);
    EXPECT_NEAR(knob.y, 500 + 150 * 0.70711f, 0.01f);

    s.Up(start + Vec2{300, 300});
    EXPECT_FALSE(s.background->activeSelf());
    EXPECT_FLOAT_EQ(s.stick->Horizontal(), 0);
    EXPECT_FLOAT_EQ(s.stick->Vertical(), 0);
}

TEST(Joystick, DeadZoneAxisOptionsAndDragPoint) {
    StickScene s;
    s.stick->deadZone = 0.2f;
    s.stick->axisOptions = Joystick::AxisOptions::Horizontal;
    GameObject* camObj = s.eng.CreateObject("Main Camera");
    camObj->tag = "MainCamera";
    camObj->AddComponent<Camera>()->orthographicSize = 5.4f; // 100 pixels per unit at 1080
    GameObject* marker = s.eng.CreateObject("Drag Point");
    s.stick->dragPoint = ObjRef(marker);

    s.Down({400, 500});
    s.Move({420, 500});
    EXPECT_FLOAT_EQ(s.stick->Horizontal(), 0); // inside the dead zone
    s.Move({400 + 90, 500 + 140});
    EXPECT_NEAR(s.stick->Horizontal(), 0.6f, 1e-3f);
    EXPECT_FLOAT_EQ(s.stick->Vertical(), 0);
    EXPECT_NEAR(marker->transform.position().x, (490 - 960) / 100.0f, 1e-3f);
    EXPECT_NEAR(marker->transform.position().y, (640 - 540) / 100.0f, 1e-3f);
    // A touch on the right half is not the joystick's.
    s.Up({490, 640});
    s.Down({1500, 500});
    EXPECT_FALSE(s.stick->isTouched());
}

TEST(ColorPicker, ColourRoundTripsThroughHueSaturationValue) {
    UiScene s;
    auto* picker = s.Centered("Picker", nullptr, {0, 0}, {560, 400}, false)->AddComponent<ColorPicker>();
    struct Case {
        Color c;
        float h, sat, v;
    } cases[] = {
        {{1, 0, 0}, 0, 1, 1},          {{0, 1, 0}, 1 / 3.0f, 1, 1}, {{0, 0, 1}, 2 / 3.0f, 1, 1},
        {{1, 0.5f, 0}, 1 / 12.0f, 1, 1}, {{0.2f, 0.4f, 0.6f}, 7 / 12.0f, 2 / 3.0f, 0.6f},
        {{1, 0, 0.5f}, 11 / 12.0f, 1, 1}, {{1, 1, 1}, -1, 0, 1}, {{0, 0, 0}, -1, -1, 0},
    };
    for (const auto& c : cases) {
        picker->SetColor(c.c);
        HSV hsv = picker->hsv();
        if (c.h >= 0) {
            EXPECT_NEAR(hsv.h, c.h, 1e-4f) << c.c.r << "," << c.c.g << "," << c.c.b;
        }
        if (c.sat >= 0) {
            EXPECT_NEAR(hsv.s, c.sat, 1e-4f);
        }
        EXPECT_NEAR(hsv.v, c.v, 1e-4f);
        Color back = picker->currentColor();
        EXPECT_NEAR(back.r, c.c.r, 1e-4f);
        EXPECT_NEAR(back.g, c.c.g, 1e-4f);
        EXPECT_NEAR(back.b, c.c.b, 1e-4f);
    }
    // Greys keep the hue the picker showed, so the hue bar does not jump.
    picker->SetColor({0, 1, 0});
    picker->SetColor({0.5f, 0.5f, 0.5f});
    EXPECT_NEAR(picker->hsv().h, 1 / 3.0f, 1e-4f);
}

TEST(ColorPicker, PointerPicksSaturationValueAndHue) {
    UiScene s;
    GameObject* obj = s.Centered("Picker", nullptr, {0, 0}, {560, 400}, false);
    auto* picker = obj->AddComponent<ColorPicker>(); // a Graphic itself: its own raycast target
    picker->hueBarWidth = 60;
    picker->gap = 20;
    std::vector<Color> seen;
    picker->AddListener([&](Color c) { seen.push_back(c); });
    picker->SetColor({1, 0, 0});
    seen.clear();
    Rect r = obj->GetComponent<RectTransform>()->ScreenRect(); // 680..1240 x 340..740
    // The square is 480 wide: half saturation, three quarters value.
    s.Tap({r.x + 240, r.y + 300});
    EXPECT_NEAR(picker->hsv().s, 0.5f, 1e-3f);
    EXPECT_NEAR(picker->hsv().v, 0.75f, 1e-3f);
    // Dragging from the square past its edge stays in the square, clamped.
    s.Drag({r.x + 240, r.y + 300}, {r.x + 900, r.y + 900}, 4);
    EXPECT_FLOAT_EQ(picker->hsv().s, 1);
    EXPECT_FLOAT_EQ(picker->hsv().v, 1);
    EXPECT_FLOAT_EQ(picker->hsv().h, 0);
    // The hue bar: a third of the way up is green.
    s.Tap({r.x + r.w - 30, r.y + r.h / 3});
    Color c = picker->currentColor();
    EXPECT_NEAR(c.r, 0, 1e-3f);
    EXPECT_NEAR(c.g, 1, 1e-3f);
    EXPECT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), c);
}

} // namespace
} // namespace vm
