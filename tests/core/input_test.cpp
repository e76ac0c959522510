/*
 * Plays timed text scripts into the global input state and checks what a game would read in each
 * frame. A step calls BeginFrame, which drops one-frame state such as presses, typed text and
 * scroll, and then Apply with the script time reached so far, which plays the events that have
 * come due.
 */
#include <gtest/gtest.h>

#include "engine/core/Input.h"

using namespace vm;

TEST(Input, ScriptDrivesPointerAndButtonsByTime) {
    Input::Reset();
    InputScript s;
    // The move at 0.1 is listed after the press at 0.5, yet Apply(0.2) plays the move alone:
    // events go by time, not by line. The # line is not counted, which leaves 5.
    ASSERT_TRUE(s.Parse("# tap then drag\n0.5 down 100 200\n0.1 move 10 20\n1.0 move 300 200\n1.5 up 300 200\n2 key r\n"));
    EXPECT_EQ(s.size(), 5u);
    Input::BeginFrame();
    s.Apply(0.2);
    EXPECT_EQ(Input::mousePosition(), (Vec2{10, 20}));
    EXPECT_FALSE(Input::GetMouseButton(0));
    Input::BeginFrame();
    // An event due exactly at the given time is played.
    s.Apply(0.5);
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButton(0));
    Input::BeginFrame();
    s.Apply(1.2);
    EXPECT_FALSE(Input::GetMouseButtonDown(0)) << "down lasts one frame";
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_EQ(Input::mousePosition(), (Vec2{300, 200}));
    Input::BeginFrame();
    s.Apply(1.6);
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_FALSE(Input::GetMouseButton(0));
    Input::BeginFrame();
    s.Apply(3);
    EXPECT_TRUE(Input::GetKeyDown(Key::R));
}

TEST(Input, BadScriptLinesAreReported) {
    InputScript s;
    std::string err;
    for (const char* bad : {"1.0 jump 1 2", "x down 1 2", "1.0 down 1", "1 key nosuchkey", "1 text", "1 text ",
                            "1 wheel", "1 wheel 1 2 3", "1 wheel 500"}) {
        EXPECT_FALSE(s.Parse(bad, &err)) << bad;
        EXPECT_NE(err.find("line 1"), std::string::npos);
    }
}

TEST(Input, ScriptTypesTextAndTurnsTheWheelWhereThePointerIs) {
    Input::Reset();
    InputScript s;
    // One wheel number is vertical, two are horizontal then vertical: -2 reads as (0, -2) and 1 3
    // as (1, 3).
    ASSERT_TRUE(s.Parse("0 move 40 50\n0.5 text Вася  Пупкин!\n1 wheel -2\n1.5 wheel 1 3\n"));
    Input::BeginFrame();
    s.Apply(0.6);
    EXPECT_EQ(Input::typedText(), "Вася  Пупкин!") << "the rest of the line, spaces kept";
    EXPECT_EQ(Input::scrollDelta(), (Vec2{0, 0}));
    Input::BeginFrame();
    EXPECT_EQ(Input::typedText(), "") << "typed text lasts one frame";
    s.Apply(1.0);
    EXPECT_EQ(Input::scrollDelta(), (Vec2{0, -2}));
    EXPECT_EQ(Input::mousePosition(), (Vec2{40, 50}));
    Input::BeginFrame();
    s.Apply(1.6);
    EXPECT_EQ(Input::scrollDelta(), (Vec2{1, 3}));
    // A flood of wheel events in one frame is held to a sane amount.
    Input::BeginFrame();
    // A thousand steps of 1 would add up to 1000, but the total stops at 100.
    for (int i = 0; i < 1000; ++i) Input::AddScroll({0, 1});
    EXPECT_EQ(Input::scrollDelta().y, 100);
}
