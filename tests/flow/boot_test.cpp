/*
 * Checks the first steps of a start: the one-time changes to stored settings and the choice of the
 * scene that follows. The first test calls those functions directly on preferences in memory, and
 * the second lets the boot scene make the choice inside a running engine.
 */
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "flow/loading.h"
#include "platform/MemoryPreferences.h"

using namespace vm;

TEST(Boot, QuickFixesRunOnceAndPickTheNextScene) {
    auto prefs = std::make_shared<MemoryPreferences>();
    SetPrefs(prefs);
    // Both begin at values other than 0, so the reset to 0 can be seen.
    prefs->SetInt("Difficulty", 2);
    prefs->SetInt("Talking", 1);
    loading::ApplyQuickFixes();
    EXPECT_EQ(prefs->GetInt("Settings Quick Fix"), 1);
    // The fallback of -1 tells a stored 0 from a key that is missing.
    EXPECT_EQ(prefs->GetInt("Difficulty", -1), 0);
    EXPECT_FLOAT_EQ(prefs->GetFloat("Boundaries Bounce"), 2.0f);
    EXPECT_FLOAT_EQ(prefs->GetFloat("Projectiles Knockback"), 100.0f);
    EXPECT_EQ(prefs->GetInt("Talking", -1), 0);
    // A second start leaves the player's later choices alone.
    prefs->SetInt("Difficulty", 1);
    prefs->SetInt("Talking", 1);
    // The "Settings Quick Fix" mark is already 1 by now, so this call must leave both values as
    // they are.
    loading::ApplyQuickFixes();
    EXPECT_EQ(prefs->GetInt("Difficulty"), 1);
    EXPECT_EQ(prefs->GetInt("Talking"), 1);

    EXPECT_STREQ(loading::NextSceneName(), "GDPR");
    prefs->SetInt("result_gdpr", 1);
    EXPECT_STREQ(loading::NextSceneName(), "Startup");
}

TEST(Boot, BootSceneGoesOnWithoutFades) {
    SetPrefs(std::make_shared<MemoryPreferences>());
    Prefs().SetInt("result_gdpr", 1);
    Engine eng;
    std::vector<int> loaded;
    eng.SetBuildList({{"Boot", [] { Engine::Get().CreateObject("L")->AddComponent<loading>(); }},
                      {"GDPR", {}},
                      {"Startup", {}}});
    eng.AddSceneLoadedHandler([&](int i) { loaded.push_back(i); });
    eng.LoadSceneNow(0);
    eng.Frame(1 / 60.f);
    // Index 1 is skipped because `result_gdpr` is set, and a single frame is enough to get from 0
    // to 2.
    EXPECT_EQ(loaded, (std::vector<int>{0, 2}));
}
