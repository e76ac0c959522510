/*
 * Gives each test an engine of its own and puts the static state around it back to known values.
 * `SetUp` resets that state and hooks up the capture of events and log lines before it creates the
 * engine, so output from its construction is caught too. `TearDown` drops the engine first and
 * unhooks afterwards, because both callbacks write into this fixture and must not outlive it.
 * Tests move time on in fixed steps and then read what was collected.
 */
#pragma once
// A fresh engine with an empty preferences store and a default save record per test, a 16:9
// screen, the game's physics layers and the events log captured.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Camera.h"
#include "engine/core/Engine.h"
#include "engine/core/EventsListener.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/physics/Physics.h"
#include "flow/ManagerScene.h"
#include "platform/MemoryPreferences.h"
#include "progression/ManagerContent.h"
#include "progression/MatchMode.h"
#include "progression/SaveDataBundle.h"
#include "rules/ManagerSettings.h"

struct MatchFixture : ::testing::Test {
    static constexpr float kFrame = 1.0f / 60.0f;
    std::unique_ptr<vm::Engine> engine;
    std::vector<nlohmann::json> events;
    std::vector<std::string> logs;

    void SetUp() override {
        vm::Screen::Set(1920, 1080);
        vm::Layers::ResetToDefaults();
        vm::SetPrefs(std::make_shared<vm::MemoryPreferences>());
        SaveDataBundle::saveData = SaveData::Defaults();
        SaveDataBundle::saveData.chosenLanguage = "English";
        MatchMode::demo = false;
        ManagerSettings::OnBoundariesBounciness.Clear();
        ManagerContent::picturesManifest = "";
        ManagerScene::sceneCamera.reset();
        // A fixed seed makes the random choices the same in every run.
        vm::Random::Seed(2024);
        vm::Events::SetListener([this](const nlohmann::json& e) { events.push_back(e); });
        vm::Log::SetSink([this](vm::LogLevel, const std::string& line) { logs.push_back(line); });
        engine = std::make_unique<vm::Engine>();
    }
    void TearDown() override {
        engine.reset();
        vm::Events::SetListener(nullptr);
        vm::Log::SetSink(nullptr);
        ManagerScene::sceneCamera.reset();
        ManagerSettings::OnBoundariesBounciness.Clear();
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine->Frame(kFrame);
    }
    // Steps until the predicate holds (true) or the budget runs out (false).
    template <class Pred>
    bool FramesUntil(Pred pred, int budget) {
        // The predicate is checked before each step and once more after the last, so a budget of 0
        // still tests it once without moving time.
        for (int i = 0; i < budget; ++i) {
            if (pred()) return true;
            engine->Frame(kFrame);
        }
        return pred();
    }

    // Needs the engine from `SetUp`, since it creates the object through the global accessor.
    static vm::GameObject* MainCamera(float size = 5) {
        vm::GameObject* cam = vm::Engine::Get().CreateObject("Main Camera");
        cam->tag = "MainCamera";
        cam->transform.localPosition = {0, 0, -10};
        cam->AddComponent<vm::Camera>()->orthographicSize = size;
        return cam;
    }

    // Returns copies in the order the events arrived; an event without an "event" key counts as
    // having an empty name.
    std::vector<nlohmann::json> EventsNamed(const std::string& name) const {
        std::vector<nlohmann::json> out;
        for (const auto& e : events)
            if (e.value("event", "") == name) out.push_back(e);
        return out;
    }
};
