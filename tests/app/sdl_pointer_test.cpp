// Mouse and touch events as the game's one pointer.
#include <gtest/gtest.h>

#include "app/SdlPointer.h"
#include "engine/core/Input.h"

using vm::Input;
using vm::Vec2;

namespace {

constexpr int kW = 1280, kH = 720;

// SDL gives finger positions as fractions of the window from 0 to 1, with y growing downwards.
SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

// Motion and button events keep their position in different members of the SDL_Event union, so the
// type decides which is filled. A which of SDL_TOUCH_MOUSEID marks a mouse event that SDL made
// from a touch.
SDL_Event Mouse(Uint32 type, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.which = which;
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.which = which;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
    }
    return e;
}

SDL_Event Window(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

// Input is static state shared by all tests in the process, so it is reset on both sides of each
// test.
struct SdlPointerTest : ::testing::Test {
    SdlPointer pointer;
    void SetUp() override { Input::Reset(); }
    void TearDown() override { Input::Reset(); }
    // Drawable and window have the same size here, so one mouse unit is one pixel.
    void Feed(const SDL_Event& e) { pointer.Handle(e, kW, kH, kW, kH); }
};

} // namespace

TEST_F(SdlPointerTest, TheFirstFingerIsThePointerAndOthersAreIgnored) {
    Feed(Finger(SDL_FINGERDOWN, 7, 0.25f, 0.5f));
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    // 0.25 of 1280 is 320. The game's y grows upwards, so a finger at 0.5 lands on 720 - 360 =
    // 360.
    EXPECT_EQ(Input::mousePosition(), (Vec2{320, 360}));
    EXPECT_TRUE(Input::touchSupported());
    // A new frame clears the pressed-this-frame state, so the later checks see a button that is
    // merely held.
    Input::BeginFrame();

    // A second finger neither moves the pointer nor lifts it.
    Feed(Finger(SDL_FINGERDOWN, 9, 0.9f, 0.1f));
    Feed(Finger(SDL_FINGERMOTION, 9, 0.8f, 0.1f));
    Feed(Finger(SDL_FINGERUP, 9, 0.8f, 0.1f));
    EXPECT_EQ(Input::mousePosition(), (Vec2{320, 360}));
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_FALSE(Input::GetMouseButtonUp(0));

    Feed(Finger(SDL_FINGERMOTION, 7, 0.5f, 0.0f));
    EXPECT_EQ(Input::mousePosition(), (Vec2{640, 720})) << "the top edge of the screen is y 720";
    Feed(Finger(SDL_FINGERUP, 7, 0.5f, 0.0f));
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    Input::BeginFrame();

    // Once the first finger is up, the next finger down is the pointer.
    Feed(Finger(SDL_FINGERDOWN, 9, 0.0f, 1.0f));
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_EQ(Input::mousePosition(), (Vec2{0, 0}));
}

TEST_F(SdlPointerTest, TheMouseEventsMadeUpFromTouchesAreDropped) {
    Feed(Finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f));
    Feed(Mouse(SDL_MOUSEMOTION, 10, 10, SDL_TOUCH_MOUSEID));
    Feed(Mouse(SDL_MOUSEBUTTONUP, 10, 10, SDL_TOUCH_MOUSEID));
    // Had the made-up motion been taken, the pointer would be at 10, 710.
    EXPECT_EQ(Input::mousePosition(), (Vec2{640, 360}));
    EXPECT_TRUE(Input::GetMouseButton(0));
}

TEST_F(SdlPointerTest, TheMouseIsThePointerInDrawablePixels) {
    // A window of 640 x 360 units drawn at 1280 x 720 pixels.
    pointer.Handle(Mouse(SDL_MOUSEBUTTONDOWN, 100, 60), kW, kH, kW / 2, kH / 2);
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    // Window units are doubled to pixels before y is flipped: 100 becomes 200, and 60 becomes 120,
    // then 720 - 120 = 600.
    EXPECT_EQ(Input::mousePosition(), (Vec2{200, 600}));
}

TEST_F(SdlPointerTest, LosingFocusMidDragReleasesThePointer) {
    for (Uint8 what : {Uint8(SDL_WINDOWEVENT_FOCUS_LOST), Uint8(SDL_WINDOWEVENT_MINIMIZED)}) {
        SCOPED_TRACE(int(what));
        Input::Reset();
        // A new pointer forgets the finger followed in the previous round.
        pointer = SdlPointer{};
        Feed(Finger(SDL_FINGERDOWN, 3, 0.5f, 0.5f));
        Input::BeginFrame();
        EXPECT_FALSE(pointer.Handle(Window(what), kW, kH, kW, kH)) << "the window's own handling goes on";
        EXPECT_FALSE(Input::GetMouseButton(0));
        // The release counts as an ordinary lift, so code waiting for the button to go up still
        // sees it.
        EXPECT_TRUE(Input::GetMouseButtonUp(0));
        Input::BeginFrame();
        // The finger's own lift, when it comes, changes nothing; a new touch is a new press.
        Feed(Finger(SDL_FINGERUP, 3, 0.5f, 0.5f));
        EXPECT_FALSE(Input::GetMouseButtonUp(0));
        // A different finger id shows that the pointer no longer waits for finger 3.
        Feed(Finger(SDL_FINGERDOWN, 4, 0.1f, 0.5f));
        EXPECT_TRUE(Input::GetMouseButtonDown(0));
    }
}
