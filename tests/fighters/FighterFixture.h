#pragma once
// A fresh engine with a camera, a floor and the fighter template; builders for fighters and items.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "scenes/FighterTemplate.h"
#include "engine/core/Camera.h"
#include "engine/core/Engine.h"
#include "engine/core/EventsListener.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/physics/Physics.h"
#include "fighters/Arm.h"
#include "fighters/Character.h"
#include "fighters/Limb.h"
#include "flow/ManagerScene.h"
#include "progression/SaveDataBundle.h"
#include "rules/ManagerSettings.h"

namespace fighter_test {

constexpr float kFrame = 1.0f / 60.0f;


class FighterTest : public ::testing::Test {
protected:
    FighterTest() {
        vm::Layers::ResetToDefaults();
        vm::Log::SetQuiet(true);
        vm::Random::Seed(7);
        vm::Screen::Set(1280, 720);
        SaveDataBundle::saveData = SaveData::Defaults();
        vm::Physics2D::Install();
        // Every action of an item reports a shot with the item's catalogue place.
        vm::Events::SetListener([this](const nlohmann::json& j) {
            if (j.value("event", std::string()) == "shot") ++shots[j.value("item", 0)];
        });

        vm::GameObject* cam = engine.CreateObject("Main Camera");
        cam->tag = "MainCamera";
        cam->transform.localPosition = {0, 2, 0};
        camera = cam->AddComponent<vm::Camera>();
        camera->orthographicSize = 5;
        ManagerScene::sceneCamera = camera;

        surface = engine.CreateObject("Surface");
        surface->transform.localPosition = {0, 0, 0};
        vm::GameObject* floor = engine.CreateObject("Floor");
        floor->tag = "Arena";
        floor->layer = vm::Layers::NameToLayer("Arena");
        floor->transform.localPosition = {0, -0.5f, 0};
        floor->AddComponent<vm::BoxCollider2D>()->SetSize({60, 1});

        fighterTemplate = BuildFighterTemplate();
    }
    ~FighterTest() override {
        ManagerScene::sceneCamera = nullptr;
        Character::OnGemDestroyed.Clear();
        vm::Events::SetListener({});
        vm::Log::SetQuiet(false);
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Frame(kFrame);
    }

    // A fighter copied from the template; it starts on the next frame.
    Character* Spawn(vm::Vec2 at, bool isPlayer, int pose = 1, bool customizeable = false) {
        vm::GameObject* o = engine.Instantiate(fighterTemplate, at, 0);
        auto* c = o->GetComponent<Character>();
        c->isPlayer = isPlayer;
        c->isCustomizeable = customizeable;
        c->ApplyPose(pose);
        return c;
    }

    // An item template; melee, two-handed and throwable as asked. Its shots are counted under
    // its own number.
    vm::GameObject* ItemTemplate(const char* name, bool melee = false, bool twoHanded = false,
                                 bool throwable = false, float recoil = 0.2f) {
        vm::GameObject* t = engine.CreateTemplate(name);
        auto* item = t->AddComponent<Item>();
        item->cataloguePosition = ++itemCount;
        item->isMelee = melee;
        item->isTwoHanded = twoHanded;
        item->isThrowable = throwable;
        item->recoilForce = recoil;
        item->firerate = 1;
        auto* col = t->AddComponent<vm::BoxCollider2D>();
        col->SetSize({0.5f, 0.1f});
        vm::GameObject* grip = engine.CreateObject("Grip", t);
        grip->transform.localPosition = {0.15f, 0, 0};
        return t;
    }

    // Actions of the item an arm holds.
    int Shots(const Arm* arm) { return arm->item ? shots[arm->item->cataloguePosition] : -1; }

    vm::Vec2 ToScreen(vm::Vec2 world) const { return camera->WorldToScreenPoint(world); }

    // Steps until `done` holds or the frames run out; true when it held.
    template <class Pred>
    bool StepUntil(Pred done, int maxFrames = 600) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            engine.Frame(kFrame);
        }
        return done();
    }

    vm::Engine engine;
    std::map<int, int> shots;
    int itemCount = 0;
    vm::Camera* camera = nullptr;
    vm::GameObject* surface = nullptr;
    vm::GameObject* fighterTemplate = nullptr;
};

inline float Wrap(float deg) { return vm::WrapAngle(deg); }

} // namespace fighter_test
