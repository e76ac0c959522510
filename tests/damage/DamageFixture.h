/*
 * Resets the program-wide state a fight reads (layers, random seed, save data, match mode), routes
 * logs, events and sounds into lists, and builds the camera and match manager. A test or derived
 * fixture then adds what it needs with AddBounds and SpawnFighters, moves time with Frames, and
 * reads the outcome through the lookup and Count helpers. The listeners point back into the
 * fixture, so TearDown must detach them before it dies.
 */
#pragma once
// A fight scene on the simulated clock: a camera that frames and shakes, the match manager, the
// screen walls with a floor, and two fighters copied from the fighter template (the player's on
// the left). Sounds, events and log lines are recorded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scenes/DamageContent.h"
#include "scenes/FighterTemplate.h"
#include "engine/anim/CameraFollow.h"
#include "engine/core/Camera.h"
#include "engine/core/Engine.h"
#include "engine/core/EventsListener.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/physics/Physics.h"
#include "fighters/Character.h"
#include "fighters/Limb.h"
#include "flow/ManagerGameplay.h"
#include "progression/ManagerData.h"
#include "progression/MatchMode.h"
#include "progression/SaveDataBundle.h"
#include "world/DamageSound.h"
#include "world/ScreenBoundaries.h"

// One heard sound. The group is a plain int, to which DamageSound::Group converts by itself; the
// position is dropped.
struct PlayedSound {
    std::string set;
    int group;
};

class DamageFixture : public ::testing::Test {
protected:
    // Static, so the listener lambda reaches it without a capture; it outlives each fixture
    // object, which is why SetUp clears it.
    static inline std::vector<PlayedSound> sounds;
    static constexpr float kFrame = 1.0f / 60.0f;
    static constexpr float kFloorY = -2.0f;

    // The raw pointers below lead to objects made through this engine. A test that destroys the
    // fighters must call SpawnFighters again before using player or opponent.
    vm::Engine engine;
    vm::CameraFollow* follow = nullptr;
    ManagerGameplay* gameplay = nullptr;
    vm::GameObject* floor = nullptr;
    Character* player = nullptr;
    Character* opponent = nullptr;
    std::vector<nlohmann::json> events;
    std::vector<std::string> warnings;
    int readyCalls = 0;

    // The recorders are attached before the first object is created, so warnings and events from
    // building the scene are kept too. The fixed seed makes random choices repeat from run to run.
    void SetUp() override {
        vm::Layers::ResetToDefaults();
        vm::Random::Seed(20261223);
        vm::Log::SetSink([this](vm::LogLevel level, const std::string& text) {
            if (level >= vm::LogLevel::Warn) warnings.push_back(text);
        });
        vm::Events::SetListener([this](const nlohmann::json& e) { events.push_back(e); });
        sounds.clear();
        DamageSound::SetListener([](const std::string& set, vm::Vec2, DamageSound::Group group) {
            sounds.push_back({set, group});
        });
        SaveDataBundle::saveData = SaveData::Defaults();
        MatchMode::demo = false;
        // The fixture's address is the key under which TearDown removes this handler.
        ManagerData::OnSoulsSettled.Add(this, [this] { ++readyCalls; });
        Character::OnGemDestroyed.Clear();

        vm::GameObject* cam = engine.CreateObject("Main Camera");
        cam->tag = "MainCamera";
        cam->AddComponent<vm::Camera>();
        follow = cam->AddComponent<vm::CameraFollow>();
        cam->AddComponent<vm::CameraShake>();

        vm::GameObject* managers = engine.CreateObject("Managers");
        gameplay = managers->AddComponent<ManagerGameplay>();
        gameplay->isDemo = false;
    }

    // The engine member is destroyed after this body returns, so whatever its teardown emits no
    // longer reaches the recorders.
    void TearDown() override {
        vm::Events::SetListener(nullptr);
        DamageSound::SetListener(nullptr);
        vm::Log::SetSink(nullptr);
        ManagerData::OnSoulsSettled.Remove(this);
        MatchMode::demo = false;
        Character::OnGemDestroyed.Clear();
    }

    // The floor and the three walls, as an arena lays them out.
    void AddBounds() {
        floor = engine.CreateObject("Surface");
        floor->tag = "Arena";
        floor->layer = vm::Layers::NameToLayer("Arena");
        floor->transform.localPosition = {0, kFloorY, 0};
        auto* floorCollider = floor->AddComponent<vm::BoxCollider2D>();
        floorCollider->SetSize({40, 2});
        // The box is 2 high and shifted down by 1, so its top face lies exactly at kFloorY, the
        // height at which the fighters are spawned: -2 - 1 + 1 = -2.
        floorCollider->SetOffset({0, -1});

        vm::GameObject* bounds = engine.CreateObject("Screen Boundaries");
        // Kept inactive until the floor collider and all three walls are assigned, then switched
        // on as a whole.
        bounds->SetActive(false);
        auto* sb = bounds->AddComponent<ScreenBoundaries>();
        sb->surfaceCollider = floorCollider;
        auto wall = [&](const char* name, vm::Vec2 pos, vm::Vec2 size) {
            vm::GameObject* w = engine.CreateObject(name, bounds);
            w->tag = "Arena";
            w->layer = vm::Layers::NameToLayer("Arena");
            w->transform.localPosition = {pos.x, pos.y, 0};
            w->AddComponent<vm::BoxCollider2D>()->SetSize(size);
            return w;
        };
        sb->topBoundary = wall("Top", {0, 8}, {40, 1});
        sb->leftBoundary = wall("Left", {-12, 0}, {1, 20});
        sb->rightBoundary = wall("Right", {12, 0}, {1, 20});
        bounds->SetActive(true);
    }

    static vm::GameObject* FighterTemplate() {
        vm::GameObject* tpl = BuildFighterTemplate();
        DamageContent::DressFighterTemplate(tpl);
        return tpl;
    }

    // The side is set before a frame has run, so the fighter's first frame already sees it.
    Character* Spawn(const char* name, vm::Vec2 at, bool isPlayer) {
        vm::GameObject* o = engine.Instantiate(FighterTemplate(), at, 0);
        o->name = name;
        auto* c = o->GetComponent<Character>();
        c->isPlayer = isPlayer;
        return c;
    }

    // Both fighters, started.
    void SpawnFighters() {
        player = Spawn("Player", {-1.5f, kFloorY}, true);
        opponent = Spawn("Computer", {1.5f, kFloorY}, false);
        Frames(1);
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Frame(kFrame);
    }

    // Null for an empty reference or a part without a Limb.
    static Limb* LimbOf(const vm::ObjRef& part) {
        vm::GameObject* o = part.get();
        return o ? o->GetComponent<Limb>() : nullptr;
    }
    // Stops at the first vital part, so a test that moves the gem must also clear the old flag.
    static Limb* VitalLimb(Character* c) {
        for (Limb* l : c->gameObject()->GetComponentsInChildren<Limb>(true))
            if (l->isVital) return l;
        return nullptr;
    }
    static bool InActiveLimbs(const Character* c, const Limb* l) {
        for (const auto& r : c->activeLimbs)
            if (r.get() == l) return true;
        return false;
    }

    // An event without the "event" key reads as an empty string and matches no real name.
    int CountEvents(const std::string& name) const {
        int n = 0;
        for (const auto& e : events)
            if (e.value("event", "") == name) ++n;
        return n;
    }
    int CountSounds(const std::string& set) const {
        int n = 0;
        for (const auto& s : sounds)
            if (s.set == set) ++n;
        return n;
    }
    // Counts top-level objects only, leaving out those already marked for destruction.
    int CountRoots(const std::string& name) const {
        int n = 0;
        for (vm::GameObject* r : engine.roots())
            if (r->name == name && !r->isDestroying()) ++n;
        return n;
    }
    template <class T>
    int CountLive() const {
        int n = 0;
        for (T* t : engine.FindObjectsOfType<T>())
            if (!t->gameObject()->isDestroying()) ++n;
        return n;
    }
};
