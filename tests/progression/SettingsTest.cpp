// The settings component: its start-up chores, the wall bounciness and the development aids.
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody2D.h"
#include "world/ScreenBoundaries.h"
#include "platform/AppServices.h"
#include "rules/RecordRanges.h"
#include "tests/progression/ProgressionFixture.h"
#include "tests/support/Scratch.h"

#include <bit>
#include <cstdint>
#include <limits>

namespace {

using Settings = ProgressionTest;

// The object is active, so adding the component wakes it at once. The app services and both
// volumes therefore have to be in place before that line.
TEST_F(Settings, WakeFixesTheFrameRateAndCopiesBothVolumes) {
    vm::SetApp(std::make_shared<vm::RecordingAppServices>());
    SaveDataBundle::saveData.soundsVolume = -12;
    SaveDataBundle::saveData.musicVolume = -6.5f;
    auto* settings = engine->CreateObject("Settings")->AddComponent<ManagerSettings>();
    EXPECT_EQ(ManagerSettings::instance, settings);
    EXPECT_EQ(vm::App().TargetFrameRate(), 60);
    EXPECT_EQ(ManagerSettings::soundsVolume, -12.0f);
    EXPECT_EQ(ManagerSettings::musicVolume, -6.5f);
    // The services are global, so they are taken away again before the next test.
    vm::SetApp(nullptr);
}

// Follows a bounciness of 3.5 from the record to the material on both walls, and checks that the
// change is announced once, not once per wall.
TEST_F(Settings, StartPutsTheBouncinessOnTheLeftWallThenTheRight) {
    vm::GameObject* bounds = engine->CreateObject("Screen Boundaries");
    // Kept inactive until both walls exist and are assigned, so the component does not wake with
    // empty wall pointers.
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
    // With an argument the accessor sets the value. It must not raise the event by itself, since
    // the list is still expected to be empty further down.
    ManagerSettings::boundariesBounciness(3.5f);
    bounds->SetActive(true);
    engine->CreateObject("Settings")->AddComponent<ManagerSettings>();
    EXPECT_TRUE(raised.empty()) << "walls are set when the settings start, not when they wake";
    // The first frame runs the component's start, which applies the bounciness.
    Step();
    // The handler holds a reference to the local vector, so it must go before the test returns.
    ManagerSettings::OnBoundariesBounciness.Remove(this);
    EXPECT_EQ(raised, std::vector<float>{3.5f});
    for (vm::GameObject* w : walls) {
        EXPECT_TRUE(w->activeSelf()) << w->name;
        const vm::Collider* c = w->GetComponent<vm::Collider>();
        ASSERT_TRUE(c && c->sharedMaterial()) << w->name;
        EXPECT_FLOAT_EQ(c->sharedMaterial()->bounciness, 3.5f) << w->name;
    }
}

// Applies the bounciness twice: first with no ScreenBoundaries in the engine, then with one whose
// left wall was never assigned. The absent left wall must not keep the right one from getting its
// material.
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

// Each accessor called with an argument writes to the static record. The store sees nothing until
// Save, which is why the key is absent before it and holds 9 after it.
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
    // The fallback 7 tells a stored 0 apart from a missing key, which would read as 7.
    EXPECT_EQ(store->GetInt("Shaking", 7), 0);
}

// Only exactly 1 counts as true, so 2 and -1 both load as false rather than as "not zero".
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
    // A scale that differs from both 1 and the override of 3, so the first step shows that the
    // override leaves it alone while the flag is off.
    engine->time().timeScale = 0.5f;
    Step();
    EXPECT_EQ(engine->time().timeScale, 0.5f);
    // Switched on after the component woke, so the flag has to be read during the frame and not
    // just at waking.
    settings->useTimescaleCheat = true;
    Step();
    EXPECT_EQ(engine->time().timeScale, 3.0f);
}

// Wakes two components in turn. In a development build the one that does not hide the cursor calls
// the hook with true, and the hiding one makes no call at all, not even with false. In other
// builds neither calls it.
TEST_F(Settings, CursorIsShownInDevelopmentUnlessHidden) {
    std::vector<bool> shown;
    ManagerSettings::setCursorVisible = [&](bool v) { shown.push_back(v); };
    for (bool hide : {false, true}) {
        vm::GameObject* obj = engine->CreateObject("Settings");
        obj->SetActive(false);
        obj->AddComponent<ManagerSettings>()->hideMouseCursor = hide;
        obj->SetActive(true);
    }
    // The hook refers to the local vector and is static, so it is cleared before the vector goes
    // away.
    ManagerSettings::setCursorVisible = nullptr;
    EXPECT_EQ(shown, vm::Log::IsDevelopmentBuild() ? std::vector<bool>{true} : std::vector<bool>{});
}

} // namespace

namespace {

// A record from a damaged store, an import or another device may hold any number. Where the
// game reads one it gets a value in the setting's range and one line says so; the record keeps
// what it held, so a later save writes back what was there.
struct StoredNumber {
    // One case: store puts a bad number into the record, read fetches it through the accessor the
    // game uses, converted to float where needed, and expected is the value that must come out.
    const char* name;
    std::function<void(SaveData&)> store;
    std::function<float()> read;
    float expected;
};

TEST_F(Settings, StoredNumbersOutsideTheirRangeAreUsedInRangeWithOneLineEach) {
    // Being constexpr, inf can be used in the lambdas below without a capture. The NaN comes from
    // a function call at run time, so those lambdas capture it.
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float nan = std::nanf("");
    // Numbers past an end of a clamped range give that end: limb health 2000000000 reads as 10 and
    // 0 reads as 1. NaN has no nearest end and gives a fixed value, such as 2 for bounciness.
    // Gameplay speed is different: 0, 3.4e38 and infinity all read as 1.
    const StoredNumber cases[] = {
        {"speed inf", [](SaveData& r) { r.gameplaySpeed = inf; }, [] { return RecordRanges::GameplaySpeed(); }, 1},
        {"speed 3.4e38", [](SaveData& r) { r.gameplaySpeed = 3.4e38f; }, [] { return RecordRanges::GameplaySpeed(); }, 1},
        {"speed NaN", [nan](SaveData& r) { r.gameplaySpeed = nan; }, [] { return RecordRanges::GameplaySpeed(); }, 1},
        {"speed 0", [](SaveData& r) { r.gameplaySpeed = 0; }, [] { return RecordRanges::GameplaySpeed(); }, 1},
        {"bounce inf", [](SaveData& r) { r.bounciness = inf; }, [] { return ManagerSettings::boundariesBounciness(); },
         RecordRanges::kMaxBounciness},
        {"bounce -3", [](SaveData& r) { r.bounciness = -3; }, [] { return ManagerSettings::boundariesBounciness(); }, 0},
        {"bounce NaN", [nan](SaveData& r) { r.bounciness = nan; }, [] { return ManagerSettings::boundariesBounciness(); },
         2},
        {"knockback 1e39 as float", [](SaveData& r) { r.projectilesKnockback = 3.4e38f; },
         [] { return ManagerSettings::projectilesKnockback(); }, 100},
        {"limb health 2e9", [](SaveData& r) { r.limbsHealth = 2000000000; },
         [] { return static_cast<float>(ManagerSettings::characterLimbHealth()); }, 10},
        {"limb health 0", [](SaveData& r) { r.limbsHealth = 0; },
         [] { return static_cast<float>(ManagerSettings::characterLimbHealth()); }, 1},
        {"difficulty -1", [](SaveData& r) { r.difficulty = -1; },
         [] { return static_cast<float>(RecordRanges::Difficulty()); }, 0},
        {"game mode 0", [](SaveData& r) { r.gameMode = 0; }, [] { return static_cast<float>(RecordRanges::GameMode()); }, 3},
        {"sounds volume -1e30", [](SaveData& r) { r.soundsVolume = -1e30f; }, [] { return RecordRanges::SoundsVolume(); },
         -80},
        {"music volume +inf", [](SaveData& r) { r.musicVolume = inf; }, [] { return RecordRanges::MusicVolume(); }, 0},
        {"red 7", [](SaveData& r) { r.color_r = 7; }, [] { return ManagerData::color().r; }, 1},
        {"green NaN", [nan](SaveData& r) { r.color_g = nan; }, [] { return ManagerData::color().g; }, 1},
    };
    for (const StoredNumber& c : cases) {
        SCOPED_TRACE(c.name);
        // Values already reported are remembered between reads. Without this, an earlier report
        // could silence the line that this case must produce.
        RecordRanges::ForgetToldValues();
        SaveDataBundle::saveData = SaveData::Defaults();
        c.store(SaveDataBundle::saveData);
        const SaveData stored = SaveDataBundle::saveData;
        vm::test::LogCapture log;
        EXPECT_FLOAT_EQ(c.read(), c.expected);
        // The second read must give the same value without adding a line.
        EXPECT_FLOAT_EQ(c.read(), c.expected);
        // Stops here if no line was logged, because the next check indexes the first one.
        ASSERT_EQ(log.lines.size(), 1u) << "one line however often it is read\n" << log.Joined();
        EXPECT_NE(log.lines[0].find("the record keeps its value"), std::string::npos) << log.lines[0];
        // In the NaN cases this needs a record comparison that accepts a NaN as equal to its own
        // copy, which a plain float comparison does not.
        EXPECT_TRUE(SaveDataBundle::saveData == stored) << "the stored value is kept";
    }
    // Values within range say nothing.
    RecordRanges::ForgetToldValues();
    SaveDataBundle::saveData = SaveData::Defaults();
    SaveDataBundle::saveData.gameplaySpeed = 0.25f;
    // Zero is the lower end of the bounciness range and is allowed, unlike a gameplay speed of
    // zero.
    SaveDataBundle::saveData.bounciness = 0;
    vm::test::LogCapture quiet;
    EXPECT_FLOAT_EQ(RecordRanges::GameplaySpeed(), 0.25f);
    EXPECT_FLOAT_EQ(ManagerSettings::boundariesBounciness(), 0);
    EXPECT_EQ(ManagerSettings::characterLimbHealth(), 4);
    EXPECT_TRUE(quiet.lines.empty()) << quiet.Joined();
}

} // namespace
