/*
 * Builds a small game in memory for tests of scene loads, fades and time control. SetUp registers
 * the build list and loads index 2, whose builder BuildStartup creates the managers and UI roots
 * and fills the fixture's pointers. Tests then step the engine with Frames or Settle and read the
 * managers' state, while loads records each OnLoaded raise after that.
 */
#pragma once
#include <gtest/gtest.h>

#include "ui/SceneKit.h"
#include "engine/core/Camera.h"
#include "engine/core/Engine.h"
#include "flow/ManagerGameplay.h"
#include "flow/ManagerScene.h"
#include "flow/ManagerTime.h"
#include "flow/Preserver.h"
#include "platform/MemoryPreferences.h"
#include "progression/SaveDataBundle.h"
#include "ui/ManagerUserInterface.h"
#include "ui/UIGameplay.h"

// A start scene with the managers, the curtain, the tint and the UI roots, and a few arenas.
struct FlowFixture : ::testing::Test {
    vm::Engine eng;
    // Taken once, when the start scene is built, and used after later loads too, so the Managers
    // object has to outlive a scene change.
    ManagerScene* scene = nullptr;
    ManagerUserInterface* registry = nullptr;
    ManagerGameplay* gameplay = nullptr;
    ManagerTime* time = nullptr;
    std::vector<int> loads; // OnLoaded raises, by the index current at the time

    static void Arena() {
        vm::GameObject* cam = vm::Engine::Get().CreateObject("Main Camera");
        cam->tag = "MainCamera";
        cam->AddComponent<vm::Camera>();
    }

    void SetUp() override {
        // Replaced before the scene is built, so that the managers start on empty preferences.
        vm::SetPrefs(std::make_shared<vm::MemoryPreferences>());
        // The position in the list is the scene index: the two empty entries hold 0 and 1, Startup
        // is 2 and the arenas are 3 to 8.
        std::vector<vm::SceneInfo> list = {{"Boot", {}}, {"GDPR", {}}, {"Startup", [this] { BuildStartup(); }}};
        for (int i = 3; i <= 8; ++i) list.push_back({"Arena " + std::to_string(i), Arena});
        eng.SetBuildList(list);
        eng.LoadSceneNow(2);
        // Added after the start scene has loaded, because the callback reads scene, which is null
        // until BuildStartup runs.
        ManagerScene::OnLoaded.Add(this, [this] { loads.push_back(scene->currentSceneIndex); });
    }
    // OnLoaded is static and its callback captures this fixture, so it must go before the fixture
    // does.
    void TearDown() override { ManagerScene::OnLoaded.Remove(this); }

    void BuildStartup() {
        Arena();
        vm::GameObject* m = eng.CreateObject("Managers");
        m->AddComponent<Preserver>();
        m->AddComponent<SaveDataBundle>();
        time = m->AddComponent<ManagerTime>();
        gameplay = m->AddComponent<ManagerGameplay>();
        gameplay->SetEnabled(false); // these tests drive the loads themselves
        scene = m->AddComponent<ManagerScene>();
        registry = m->AddComponent<ManagerUserInterface>();
        // Half a second is 30 frames at the default step.
        scene->fadeTimeInSeconds = 0.5f;
        scene->tintTransparency = 51;
        vm::GameObject* tintObj = eng.CreateObject("Tint", m);
        scene->tint = tintObj->AddComponent<vm::SpriteRenderer>();
        vm::GameObject* demo = kit::Canvas("Demo", 100, m);
        scene->demoCanvas = demo->GetComponent<vm::Canvas>();
        registry->uiDemo = kit::Fill(demo, "Menu");
        vm::GameObject* hud = kit::Canvas("HUD", 50, m);
        vm::GameObject* g = kit::Fill(hud, "Gameplay");
        g->AddComponent<UIGameplay>();
        // Starts switched off; a test that needs UIGameplay::instance turns this root on first.
        g->SetActive(false);
        registry->uiGameplay = g;
        registry->uiPause = kit::Fill(hud, "Pause");
        registry->uiUnlocks = kit::Fill(hud, "Unlocks");
        vm::GameObject* fade = kit::Canvas("Fade", 200, m);
        scene->fadeCanvas = fade->GetComponent<vm::Canvas>();
        scene->fade = kit::Image(kit::Fill(fade, "Curtain"), "", vm::Color::Black());
    }

    void Frames(int n, float dt = 1 / 60.f) {
        for (int i = 0; i < n; ++i) eng.Frame(dt);
    }
    // Runs until the scene manager is idle again (or the frame budget ends).
    void Settle(int budget = 600) {
        // Running out of budget, 10 s by default, is not reported, so a test that depends on
        // idleness must check it. Any routine still running in the engine also keeps this waiting.
        for (int i = 0; i < budget && (scene->isLoading || scene->isFadingToBlack || scene->isFadingFromBlack ||
                                       eng.routineCount() > 0);
             ++i)
            eng.Frame(1 / 60.f);
    }
    float curtainAlpha() const { return scene->fade->color.a; }
};
