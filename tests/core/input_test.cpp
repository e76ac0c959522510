#include <gtest/gtest.h>

#include "engine/core/Input.h"

using namespace vm;

TEST(Input, ScriptDrivesPointerAndButtonsByTime) {
    Input::Reset();
    InputScript s;
    ASSERT_TRUE(s.Parse("# tap then drag\n0.5 down 100 200\n0.1 move 10 20\n1.0 move 300 200\n1.5 up 300 200\n2 key r\n"));
    EXPECT_EQ(s.size(), 5u);
    Input::BeginFrame();
    s.Apply(0.2);
    EXPECT_EQ(Input::mousePosition(), (Vec2{10, 20}));
    EXPECT_FALSE(Input::GetMouseButton(0));
    Input::BeginFrame();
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
    for (const char* bad : {"1.0 jump 1 2", "x down 1 2", "1.0 down 1", "1 key nosuchkey"}) {
        EXPECT_FALSE(s.Parse(bad, &err)) << bad;
        EXPECT_NE(err.find("line 1"), std::string::npos);
    }
}
