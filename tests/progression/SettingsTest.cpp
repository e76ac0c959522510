// The settings component: its start-up chores, the wall bounciness and the development aids.
#include "platform/AppServices.h"
#include "tests/progression/ProgressionFixture.h"

namespace {

using Settings = ProgressionTest;

// No frame is run, so the frame rate and both volumes must be set on waking, within AddComponent.
TEST_F(Settings, WakeFixesTheFrameRateAndCopiesBothVolumes) {
    // The recording services keep the requested frame rate so that it can be read back.
    vm::SetApp(std::make_shared<vm::RecordingAppServices>());
    SaveDataBundle::saveData.soundsVolume = -12;
    SaveDataBundle::saveData.musicVolume = -6.5f;
    auto* settings = engine->CreateObject("Settings")->AddComponent<ManagerSettings>();
    EXPECT_EQ(ManagerSettings::instance, settings);
    EXPECT_EQ(vm::App().TargetFrameRate(), 60);
    EXPECT_EQ(ManagerSettings::soundsVolume, -12.0f);
    EXPECT_EQ(ManagerSettings::musicVolume, -6.5f);
    // The fixture's TearDown does not restore the app services, so the test has to do it.
    vm::SetApp(nullptr);
}

// The journal fixes the order for each wall: switched off, given its bounciness, switched on, then
// put to sleep and woken. The left wall goes through all of it before the right one begins.
TEST_F(Settings, StartPutsTheBouncinessOnTheLeftWallThenTheRight) {
    vm::GameObject* left = engine->CreateObject("Left Wall");
    vm::GameObject* right = engine->CreateObject("Right Wall");
    std::vector<std::string> journal;
    ManagerSettings::boundaryWalls.find = [&](bool isLeft) { return isLeft ? left : right; };
    // Notes whether the wall is active at the moment of the call, which the final state could not
    // show. Multiplying by ten turns 3.5 into 35 and keeps decimals out of the text.
    ManagerSettings::boundaryWalls.setBounciness = [&](vm::GameObject& wall, float b) {
        journal.push_back(wall.name + (wall.activeSelf() ? " active" : " inactive") + " bounce " +
                          std::to_string(static_cast<int>(b * 10)));
    };
    ManagerSettings::boundaryWalls.sleepAndWake = [&](vm::GameObject& wall) {
        journal.push_back(wall.name + (wall.activeSelf() ? " active" : " inactive") + " sleep and wake");
    };
    ManagerSettings::boundariesBounciness(3.5f);
    engine->CreateObject("Settings")->AddComponent<ManagerSettings>();
    EXPECT_TRUE(journal.empty()) << "walls are set when the settings start, not when they wake";
    Step();
    EXPECT_EQ(journal, (std::vector<std::string>{
                           "Left Wall inactive bounce 35", "Left Wall active sleep and wake",
                           "Right Wall inactive bounce 35", "Right Wall active sleep and wake"}));
    EXPECT_TRUE(left->activeSelf());
    EXPECT_TRUE(right->activeSelf());
}

TEST_F(Settings, MissingWallsAreSkipped) {
    int calls = 0;
    ManagerSettings::boundaryWalls.setBounciness = [&](vm::GameObject&, float) { ++calls; };
    // SetUp left the find hook empty, so this call must return without reaching setBounciness.
    ManagerSettings::ApplyBoundariesBounciness(); // no way to find walls at all
    vm::GameObject* right = engine->CreateObject("Right Wall");
    // Gives no left wall, so the single counted call belongs to the right one. The sleepAndWake
    // hook is still empty here, which shows that it is optional.
    ManagerSettings::boundaryWalls.find = [&](bool isLeft) { return isLeft ? nullptr : right; };
    ManagerSettings::ApplyBoundariesBounciness(); // only the right wall exists
    EXPECT_EQ(calls, 1);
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
    // The missing key proves that the setter wrote nothing to the store. The value arrives there
    // only with the Save below.
    EXPECT_FALSE(store->HasKey("Limbs Health"));
    SaveDataBundle::saveData.Save(*store);
    EXPECT_EQ(store->GetInt("Limbs Health"), 9);
    // The default of 7 tells a stored 0 from a missing key, which would answer 7.
    EXPECT_EQ(store->GetInt("Shaking", 7), 0);
}

// Loading treats exactly 1 as on, so 2 and -1 both read as off. This is stricter than the integer
// setters of ManagerData, where any value but zero means on.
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
    // Inactive while the field is set, so the component wakes with its value in place.
    obj->SetActive(false);
    auto* settings = obj->AddComponent<ManagerSettings>();
    settings->timeScaleCheat = 3;
    obj->SetActive(true);
    // A value that is neither normal speed nor the override. It survives the first frame because a
    // timeScaleCheat of 3 does nothing until useTimescaleCheat is on, and the next frame then
    // replaces it.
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
        // Set before the object is activated, because the cursor is dealt with on waking and no
        // frame is run here.
        obj->AddComponent<ManagerSettings>()->hideMouseCursor = hide;
        obj->SetActive(true);
    }
    // The hook is static, refers to the local list and is not reset by the fixture, so it must be
    // dropped before the test ends.
    ManagerSettings::setCursorVisible = nullptr;
    // A hidden cursor means no call at all, not a call with false. In a development build only the
    // first object reports, and in other builds neither does.
    EXPECT_EQ(shown, vm::Log::IsDevelopmentBuild() ? std::vector<bool>{true} : std::vector<bool>{});
}

} // namespace
