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
        Events::Emit("custom", {{"name", "Сир \"Дон\"\nline"}, {"n", 3}});
        eng.LoadScene(1);
        eng.Frame(1 / 60.f);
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
