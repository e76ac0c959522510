#pragma once
// The game's own build list and start scene, run headless, with a pointer script that taps nodes
// by name through the normal input path.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/EventsListener.h"
#include "engine/core/Input.h"
#include "engine/core/Layers.h"
#include "engine/core/Random.h"
#include "engine/ui/UI.h"
#include "scenes/Game.h"
#include "flow/ManagerGameplay.h"
#include "flow/ManagerScene.h"
#include "platform/MemoryPreferences.h"
#include "progression/SaveDataBundle.h"
#include "tests/support/Scratch.h"

struct GameRun : ::testing::Test {
    std::unique_ptr<vm::Engine> eng;
    std::vector<nlohmann::json> events;

    void SetUp() override {
        vm::Input::Reset();
        vm::Screen::Set(1280, 720);
        vm::Layers::ResetToDefaults();
        vm::SetPrefs(std::make_shared<vm::MemoryPreferences>());
        SaveDataBundle::saveData = SaveData::Defaults();
        vm::Random::Seed(7);
        vm::Events::SetListener([this](const nlohmann::json& e) { events.push_back(e); });
        eng = std::make_unique<vm::Engine>();
        InstallGame({true, ""});
        eng->LoadSceneNow(2);
    }
    void TearDown() override {
        eng.reset();
        vm::Events::SetListener(nullptr);
        vm::Input::Reset();
    }
    void Frame() {
        vm::Input::BeginFrame();
        eng->Frame(1 / 60.f);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    template <class Pred>
    bool Until(Pred pred, int budget = 1200) {
        for (int i = 0; i < budget && !pred(); ++i) Frame();
        return pred();
    }
    // An arena is in and the curtain is up: a person's tap reaches the screens.
    static bool Settled(int minIndex = 4) {
        const ManagerScene* s = ManagerScene::instance;
        return s && s->currentSceneIndex >= minIndex && !s->isLoading && !s->isFadingToBlack &&
               !s->isFadingFromBlack && s->fade && s->fade->color.a < 0.01f;
    }
    // Runs a pointer script to its end (two frames after its last step); false with the error.
    bool Script(const std::string& text, std::string* error = nullptr) {
        vm::InputScript script;
        std::string err;
        if (!script.Parse(text, &err)) {
            if (error) *error = err;
            return false;
        }
        script.SetNodeLocator([](const std::string& n, vm::Vec2 f, vm::Vec2& p) { return vm::UI::FindVisibleNode(n, f, p); });
        double last = 0;
        for (const auto& line : {text}) (void)line;
        // Steps are few; run a second past the last time written.
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);) {
            double t;
            if (std::istringstream(l) >> t) last = std::max(last, t);
        }
        const int frames = static_cast<int>((last + 0.2) * 60) + 4;
        for (int i = 0; i < frames; ++i) {
            vm::Input::BeginFrame();
            if (!script.Apply(i / 60.0, &err)) {
                if (error) *error = err;
                return false;
            }
            eng->Frame(1 / 60.f);
        }
        return true;
    }
    // From the menu into a fight of the player's (the tutorial already seen unless asked).
    void PlayFromTheMenu(bool tutorial = false) {
        ASSERT_TRUE(Until([] { return Settled(); })) << "the demo arena comes in";
        SaveDataBundle::saveData.sawTutorial = !tutorial;
        std::string error;
        ASSERT_TRUE(Script("0 tap Play", &error)) << error;
        ASSERT_TRUE(Until([] { return !ManagerGameplay::IsDemo() && Settled(); })) << "a fight of the player's";
    }
};
