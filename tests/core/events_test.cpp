/*
 * Drives the event log through files in the temp directory and reads them back: each line must be
 * one whole JSON object with its time, frame and event name. The log is shared state reached
 * through static calls, so a test that writes opens it, emits, closes it and then removes the
 * file. An engine, where a test makes one, adds its own scene events and pushes the lines out by
 * the end of each frame.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "engine/core/Engine.h"
#include "engine/core/EventsListener.h"

using namespace vm;

TEST(Events, OneValidJsonObjectPerLine) {
    std::string path = ::testing::TempDir() + "/events_test.jsonl";
    {
        Engine eng;
        eng.SetBuildList({{"Boot", {}}, {"Next", {}}});
        ASSERT_TRUE(Events::Open(path));
        eng.LoadSceneNow(0);
        eng.Frame(1 / 60.f);
        // A raw line feed would cut the record in two for getline, so it must be written escaped
        // and come back whole after parsing.
        Events::Emit("custom", {{"name", "Сир \"Дон\"\nline"}, {"n", 3}});
        eng.LoadScene(1);
        eng.Frame(1 / 60.f);
        // The bytes 0xff and 0xfe occur in no valid UTF-8 text. The record must still parse as
        // JSON; what becomes of the name is not checked.
        Events::Emit("bad_utf8", {{"name", std::string("\xff\xfe", 2)}});
        Events::Close();
    }
    std::ifstream in(path);
    std::string line;
    std::vector<nlohmann::json> rows;
    while (std::getline(in, line)) {
        auto j = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << line;
        ASSERT_TRUE(j.is_object());
        ASSERT_TRUE(j.contains("t") && j.contains("frame") && j.contains("event"));
        rows.push_back(j);
    }
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0]["event"], "scene_loaded");
    EXPECT_EQ(rows[0]["index"], 0);
    EXPECT_EQ(rows[0]["name"], "Boot");
    EXPECT_EQ(rows[1]["name"], "Сир \"Дон\"\nline");
    EXPECT_EQ(rows[2]["name"], "Next");
    // LoadScene(1) is asked for after the first frame and carried out in the second, hence frame
    // 2.
    EXPECT_EQ(rows[2]["frame"], 2);
    std::remove(path.c_str());
}

TEST(Events, UnwritablePathIsRefused) {
    EXPECT_FALSE(Events::Open("/nonexistent-dir/x/events.jsonl"));
    EXPECT_FALSE(Events::IsOpen());
    Events::Emit("ignored"); // no crash with no file
}

TEST(Events, LinesReachTheFileByTheEndOfTheirFrame) {
    std::string path = ::testing::TempDir() + "/events_frame_test.jsonl";
    // Reads through a stream of its own, so it counts just what has reached the file while the log
    // is still open.
    auto lines = [&] {
        std::ifstream in(path);
        int n = 0;
        for (std::string line; std::getline(in, line);) ++n;
        return n;
    };
    {
        Engine eng;
        ASSERT_TRUE(Events::Open(path));
        for (int i = 0; i < 3; ++i) Events::Emit("hit", {{"n", i}});
        eng.Frame(1 / 60.f);
        EXPECT_EQ(lines(), 3) << "a kill after this frame keeps them";
        Events::Emit("late");
        eng.Frame(1 / 60.f);
        EXPECT_EQ(lines(), 4);
        Events::Close();
    }
    std::remove(path.c_str());
}

// The log's bytes are what runs are compared by: each kind of value keeps the form it always had
// (a float as the double it widens to, keys in order, lists as arrays, the first of a name twice).
TEST(Events, EveryKindOfValueKeepsItsWrittenForm) {
    std::string path = ::testing::TempDir() + "/events_kinds_test.jsonl";
    const std::vector<std::string> names{"a", "b"};
    {
        ASSERT_TRUE(Events::Open(path));
        // alpha is given twice and 0.1 stays, not 7. big is the largest unsigned 64-bit value and
        // neg is -(2^53 + 1); a double holds neither exactly, so both would change if written
        // through one.
        Events::Emit("kinds", {{"zeta", 0.1f},
                               {"alpha", 0.1},
                               {"big", std::uint64_t{18446744073709551615u}},
                               {"neg", std::int64_t{-9007199254740993}},
                               {"flag", false},
                               {"whole", 2.0f},
                               {"tiny", 1e-7},
                               {"text", std::string_view("sv")},
                               {"names", names},
                               {"rgb", Events::Value::List({0L, 255L, Events::Value::List({})})},
                               {"alpha", 7}});
        Events::Fields later = {{"side", "left"}};
        later.push_back({"pieces", Events::Value::List({1, 2})});
        Events::Emit("built", later);
        Events::Close();
    }
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "{\"alpha\":0.1,\"big\":18446744073709551615,\"event\":\"kinds\",\"flag\":false,\"frame\":0,"
                        "\"names\":[\"a\",\"b\"],\"neg\":-9007199254740993,\"rgb\":[0,255,[]],\"t\":0.0,"
                        "\"text\":\"sv\",\"tiny\":1e-07,\"whole\":2.0,\"zeta\":0.10000000149011612}");
    EXPECT_EQ(lines[1], "{\"event\":\"built\",\"frame\":0,\"pieces\":[1,2],\"side\":\"left\",\"t\":0.0}");
    std::remove(path.c_str());
}
