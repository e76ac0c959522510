#pragma once
// The game's own build list and start scene, with a player's record that has seen the tutorial,
// driven through the pointer as a person would: presses, moves and releases fed to the engine's
// input before each frame, on the simulated clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "controls/FightControls.h"
#include "controls/ManagerInput.h"
#include "controls/Player.h"
#include "engine/core/Camera.h"
#include "engine/core/Engine.h"
#include "engine/core/EventsListener.h"
#include "engine/core/Input.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/render/detail/VisualRandom.h"
#include "engine/ui/RectTransform.h"
#include "fighters/AI.h"
#include "fighters/Arm.h"
#include "fighters/Gem.h"
#include "fighters/Limb.h"
#include "scenes/Game.h"
#include "flow/ManagerGameplay.h"
#include "flow/ManagerScene.h"
#include "flow/ManagerTime.h"
#include "platform/MemoryPreferences.h"
#include "platform/Preferences.h"
#include "progression/ManagerContent.h"
#include "progression/MatchMode.h"
#include "progression/SaveDataBundle.h"
#include "rules/ManagerSettings.h"
#include "ui/ManagerUserInterface.h"
#include "ui/UIGameplay.h"

struct PlayFixture : ::testing::Test {
    static constexpr float kFrame = 1.0f / 60.0f;
    std::unique_ptr<vm::Engine> engine;
    std::vector<nlohmann::json> events;
    std::vector<std::string> errors;

    void SetUp() override {
        events.clear();
        errors.clear();
        vm::Screen::Set(1920, 1080);
        vm::Layers::ResetToDefaults();
        auto prefs = std::make_shared<vm::MemoryPreferences>();
        prefs->SetInt("Saw Tutorial", 1);
        prefs->SetString("Language", "English");
        vm::SetPrefs(prefs);
        SaveDataBundle::saveData = SaveData::Defaults();
        MatchMode::demo = false;
        ManagerSettings::OnBoundariesBounciness.Clear();
        ManagerScene::sceneCamera.reset();
        Gem::currentEnergy = 0;
        Gem::instantiatedInterface.reset();
        vm::Input::Reset();
        vm::Random::Seed(77);
        // Particle effects take their seeds from a process-wide counter, and a juice droplet that
        // lands stains the floor with the game's draws: without this a case plays differently
        // after the cases before it.
        vm::detail::VisualRandom::ResetSeeds();
        vm::Events::SetListener([this](const nlohmann::json& e) { events.push_back(e); });
        vm::Log::SetSink([this](vm::LogLevel level, const std::string& line) {
            if (level == vm::LogLevel::Error) errors.push_back(line);
        });
        engine = std::make_unique<vm::Engine>();
        InstallGame({true, ""});
        engine->LoadSceneNow(2);
    }
    void TearDown() override {
        engine.reset();
        vm::Input::Reset();
        vm::Events::SetListener(nullptr);
        vm::Log::SetSink(nullptr);
        ManagerScene::sceneCamera.reset();
        ManagerSettings::OnBoundariesBounciness.Clear();
        Gem::currentEnergy = 0;
        Gem::instantiatedInterface.reset();
    }

    // ---- The pointer ----
    void Frame() {
        engine->Frame(kFrame);
        vm::Input::BeginFrame();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    void Down(vm::Vec2 px) {
        vm::Input::SetPointer(px);
        vm::Input::PressButton(0);
        Frame();
    }
    void Move(vm::Vec2 px) {
        vm::Input::SetPointer(px);
        Frame();
    }
    void Up() {
        vm::Input::ReleaseButton(0);
        Frame();
    }
    void Tap(vm::Vec2 px) {
        Down(px);
        Up();
    }
    static vm::Vec2 CentreOf(const vm::GameObject* o) {
        const auto* rt = o ? o->GetComponent<vm::RectTransform>() : nullptr;
        if (!rt) return {-1, -1};
        const vm::Rect r = rt->ScreenRect();
        return {r.x + r.w / 2, r.y + r.h / 2};
    }
    static vm::Vec2 OnScreen(vm::Vec2 world) {
        vm::Camera* cam = ManagerScene::sceneCamera.get();
        return cam ? cam->WorldToScreenPoint(world) : world;
    }
    template <class Pred>
    bool FramesUntil(Pred pred, int budget) {
        for (int i = 0; i < budget; ++i) {
            if (pred()) return true;
            Frame();
        }
        return pred();
    }

    // ---- The game ----
    ManagerGameplay& Match() { return *ManagerGameplay::instance; }
    Player* ThePlayer() { return ManagerGameplay::instance ? ManagerGameplay::instance->player.get() : nullptr; }
    Character* Me() {
        Player* p = ThePlayer();
        return p ? p->character.get() : nullptr;
    }
    Character* Them() {
        AI* ai = ManagerGameplay::instance ? ManagerGameplay::instance->ai.get() : nullptr;
        return ai ? ai->character.get() : nullptr;
    }
    AI* Opponent() { return ManagerGameplay::instance ? ManagerGameplay::instance->ai.get() : nullptr; }
    static int MeleePosition() {
        const auto& items = ManagerContent::instance->items;
        for (size_t i = 1; i < items.size(); ++i)
            if (items[i].isMelee) return static_cast<int>(i);
        return -1;
    }

    // Waits for the menu, presses Play with the pointer and waits until the first arena of play
    // is up and the curtain has lifted.
    bool PressPlay() {
        const ManagerUserInterface* ui = ManagerUserInterface::instance;
        const vm::GameObject* menu = ui ? ui->uiDemo.get() : nullptr;
        if (!menu) return Fail("no menu");
        const vm::Transform* play = menu->transform.Find("Play");
        if (!play) return Fail("no Play control");
        if (!FramesUntil([&] { return ManagerScene::instance->currentSceneIndex >= 4; }, 600) || !CurtainUp())
            return Fail("the demo arena never came");
        Tap(CentreOf(play->gameObject()));
        return NextArena() || Fail("no arena of play after Play");
    }
    static bool Fail(const char* why) {
        ADD_FAILURE() << why;
        return false;
    }
    // Waits until a new arena of play has loaded and faded in.
    bool NextArena() {
        const vm::Ref<Player> before = ManagerGameplay::instance->player;
        return FramesUntil([&] {
            const Player* p = ThePlayer();
            return p && before.get() != p;
        }, 1200) && CurtainUp();
    }
    // Waits until the fade-in after a load has ended.
    bool CurtainUp() {
        return FramesUntil([&] { return ManagerScene::instance->isFadingFromBlack; }, 120) &&
               FramesUntil([&] { return !ManagerScene::instance->isFadingFromBlack; }, 120);
    }
    int Count(const std::string& event, const std::string& key = "", const std::string& value = "") const {
        int n = 0;
        for (const auto& e : events) {
            if (e.value("event", "") != event) continue;
            if (!key.empty() && !(e.contains(key) && e[key].is_string() && e[key] == value)) continue;
            ++n;
        }
        return n;
    }
};
