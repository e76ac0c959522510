// Long autoplay runs of the program: interstitials come at the configured pace, by time and by
// rounds (through remote settings from a local server), and never during the menu's demo.
#include <gtest/gtest.h>

#include <fstream>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "../app/RunProgram.h"
#include "../support/Scratch.h"
#include "AdsFixture.h"

using namespace vm;

namespace {

std::vector<nlohmann::json> ReadEvents(const std::filesystem::path& file) {
    std::vector<nlohmann::json> ev;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) ev.push_back(nlohmann::json::parse(line));
    return ev;
}

std::vector<nlohmann::json> RunGame(const std::string& seconds, const std::string& seed, test::EnvChanges env,
                                const test::TempDir& dir) {
    const auto events = dir / "e.jsonl";
    test::Ran r = test::RunVelmora({"--headless", "--autoplay", "--consent", "personalised", "--seconds", seconds,
                                    "--seed", seed, "--data-dir", (dir / "data").string(), "--events", events.string()},
                                   dir.Path(), std::move(env));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return ReadEvents(events);
}

// Frame of the first fighter built for the player: the demo ends there.
long PlayStarts(const std::vector<nlohmann::json>& ev) {
    for (const auto& e : ev)
        if (e.value("event", "") == "fighter_built" && e.value("isPlayer", false)) return e["frame"].get<long>();
    return -1;
}

} // namespace

TEST(AutoplayPacing, ByTimeEveryTwoMinutesOfRealTimeAndNotInTheDemo) {
    test::TempDir dir;
    const auto ev = RunGame("900", "5", {{"VELMORA_REMOTE_SETTINGS_URL", std::nullopt}}, dir);
    const long play = PlayStarts(ev);
    ASSERT_GE(play, 0);
    std::vector<long> shown;
    for (const auto& e : ev)
        if (e.value("event", "") == "interstitial") {
            EXPECT_GE(e["frame"].get<long>(), play) << "never in the demo";
            if (e.value("shown", false)) shown.push_back(e["frame"].get<long>());
        }
    // 900 s of real time at 120 s a card (and the 3 s each stays): five to seven of them.
    EXPECT_GE(shown.size(), 5u);
    EXPECT_LE(shown.size(), 7u);
    for (size_t i = 1; i < shown.size(); ++i) {
        const double gap = (shown[i] - shown[i - 1]) / 60.0;
        EXPECT_GE(gap, 120) << i;
        EXPECT_LT(gap, 120 + 60) << "the next fighter after the interval shows it: " << i;
    }
}

TEST(AutoplayPacing, ByRoundsEveryThirdRoundFromTheRemoteSettings) {
    TestServer server;
    server.server.Get("/settings.json", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"using_rounds_before_ad":true,"rounds_before_ad":3})", "application/json");
    });
    server.Start();
    test::TempDir dir;
    const auto ev = RunGame("600", "8", {{"VELMORA_REMOTE_SETTINGS_URL", server.Url("/settings.json")}}, dir);
    const long play = PlayStarts(ev);
    ASSERT_GE(play, 0);
    int roundsSince = 0, shown = 0, remote = 0;
    bool first = true;
    for (const auto& e : ev) {
        const std::string n = e.value("event", "");
        remote += n == "remote_settings";
        if (n == "round_end" && !e.value("isDemo", true)) ++roundsSince;
        if (n == "interstitial") {
            EXPECT_GE(e["frame"].get<long>(), play) << "never in the demo";
            // Decided when the next player's fighter starts, after the third round.
            if (!first) {
                EXPECT_EQ(roundsSince, 3);
            } else {
                EXPECT_GE(roundsSince, 3);
            }
            first = false;
            roundsSince = 0;
            shown += e.value("shown", false);
        }
    }
    EXPECT_EQ(remote, 1);
    EXPECT_GE(shown, 5);
}
