// The settings component: its start-up chores, the wall bounciness and the development aids.
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody2D.h"
#include "world/ScreenBoundaries.h"
#include "platform/AppServices.h"
#include "tests/progression/ProgressionFixture.h"

namespace {

using Settings = ProgressionTest;

TEST_F(Settings, WakeFixesTheFrameRateAndCopiesBothVolumes) {
    vm::SetApp(std::make_shared<vm::RecordingAppServices>());
    SaveDataBundle::saveData.soundsVolume = -12;
    SaveDataBundle::saveData.musicVolume = -6.5f;
    auto* settings = engine->CreateObject("Settings")->AddComponent<ManagerSettings>();
    EXPECT_EQ(ManagerSettings::instance, settings);
    EXPECT_EQ(vm::App().TargetFrameRate(), 60);
    EXPECT_EQ(ManagerSettings::soundsVolume, -12.0f);
    EXPECT_EQ(ManagerSettings::musicVolume, -6.5f);
    vm::SetApp(nullptr);
}

TEST_F(Settings, StartPutsTheBouncinessOnTheLeftWallThenTheRight) {
    vm::GameObject* bounds = engine->CreateObject("Screen Boundaries");
    bounds->SetActive(false);
    auto* sb = bounds->AddComponent<ScreenBoundaries>();
    std::vector<vm::GameObject*> walls;
    for (const char* name : {"Left Wall", "Right Wall"}) {
        vm::GameObject* w = engine->CreateObject(name, bounds);
        w->AddComponent<vm::BoxCollider2D>();
        w->AddComponent<vm::Rigidbody2D>()->SetBodyType(vm::RigidbodyType2D::Static);
        walls.push_back(w);
    }
    sb->leftBoundary = walls[0];
    sb->rightBoundary = walls[1];
    std::vector<float> raised;
    ManagerSettings::OnBoundariesBounciness.Add(this, [&](float b) { raised.push_back(b); });
    ManagerSettings::boundariesBounciness(3.5f);
    bounds->SetActive(true);
    engine->CreateObject("Settings")->AddComponent<ManagerSettings>();
    EXPECT_TRUE(raised.empty()) << "walls are set when the settings start, not when they wake";
    Step();
    ManagerSettings::OnBoundariesBounciness.Remove(this);
    EXPECT_EQ(raised, std::vector<float>{3.5f});
    for (vm::GameObject* w : walls) {
        EXPECT_TRUE(w->activeSelf()) << w->name;
        const vm::Collider* c = w->GetComponent<vm::Collider>();
        ASSERT_TRUE(c && c->sharedMaterial()) << w->name;
        EXPECT_FLOAT_EQ(c->sharedMaterial()->bounciness, 3.5f) << w->name;
    }
}

TEST_F(Settings, MissingWallsAreSkipped) {
    ManagerSettings::boundariesBounciness(1.5f);
    ManagerSettings::ApplyBoundariesBounciness(); // no screen bounds at all
    vm::GameObject* bounds = engine->CreateObject("Screen Boundaries");
    auto* sb = bounds->AddComponent<ScreenBoundaries>();
    vm::GameObject* right = engine->CreateObject("Right Wall", bounds);
    right->AddComponent<vm::BoxCollider2D>();
    sb->rightBoundary = right;
    ManagerSettings::ApplyBoundariesBounciness(); // only the right wall exists
    const vm::Collider* c = right->GetComponent<vm::Collider>();
    ASSERT_TRUE(c->sharedMaterial());
    EXPECT_FLOAT_EQ(c->sharedMaterial()->bounciness, 1.5f);
}

TEST_F(Settings, AccessorsChangeTheRecordInMemoryOnly) {
    ManagerSettings::characterLimbHealth(9);
    ManagerSettings::opponentSetting(2);
    ManagerSettings::language("Russian");
    ManagerSettings::isShakingEnabled(false);
    ManagerSettings::playerAppearsWithRandomUnlockedEquipment(true);
    const SaveData& r = SaveDataBundle::saveData;
    EXPECT_EQ(r.limbsHealth, 9);
    EXPECT_EQ(r.opponentSetting, 2);
    EXPECT_EQ(r.chosenLanguage, "Russian");
    EXPECT_FALSE(r.screenShaking);
    EXPECT_TRUE(r.usesRandomEquipment);
    EXPECT_FALSE(store->HasKey("Limbs Health"));
    SaveDataBundle::saveData.Save(*store);
    EXPECT_EQ(store->GetInt("Limbs Health"), 9);
    EXPECT_EQ(store->GetInt("Shaking", 7), 0);
}

TEST_F(Settings, StoredBooleansOtherThanOneReadAsOff) {
    store->SetInt("Shaking", 2);
    store->SetInt("Talking", 1);
    store->SetInt("Sounds", -1);
    SaveDataBundle::saveData = SaveData(*store);
    EXPECT_FALSE(ManagerSettings::isShakingEnabled());
    EXPECT_TRUE(ManagerSettings::talking());
    EXPECT_FALSE(ManagerSettings::areSoundsEnabled());
}

TEST_F(Settings, TimeScaleOverrideActsOnlyWhenAsked) {
    if (!vm::Log::IsDevelopmentBuild()) GTEST_SKIP() << "a development aid";
    vm::GameObject* obj = engine->CreateObject("Settings");
    obj->SetActive(false);
    auto* settings = obj->AddComponent<ManagerSettings>();
    settings->timeScaleCheat = 3;
    obj->SetActive(true);
    engine->time().timeScale = 0.5f;
    Step();
    EXPECT_EQ(engine->time().timeScale, 0.5f);
    settings->useTimescaleCheat = true;
    Step();
    EXPECT_EQ(engine->time().timeScale, 3.0f);
}

TEST_F(Settings, CursorIsShownInDevelopmentUnlessHidden) {
    std::vector<bool> shown;
    ManagerSettings::setCursorVisible = [&](bool v) { shown.push_back(v); };
    for (bool hide : {false, true}) {
        vm::GameObject* obj = engine->CreateObject("Settings");
        obj->SetActive(false);
        obj->AddComponent<ManagerSettings>()->hideMouseCursor = hide;
        obj->SetActive(true);
    }
    ManagerSettings::setCursorVisible = nullptr;
    EXPECT_EQ(shown, vm::Log::IsDevelopmentBuild() ? std::vector<bool>{true} : std::vector<bool>{});
}

} // namespace
