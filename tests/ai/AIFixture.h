/*
 * Builds a complete two-fighter match in code and steps it frame by frame, so tests can watch how
 * the controllers behave. A test fills in a Setup, constructs an Arena, advances it with Frames
 * and then reads the fighters, the events and the warnings. The constructor first resets
 * process-wide state, then creates the scene, the fighters and their controllers, and hands out
 * weapons last. Log sink, event listener, save data and scene camera are shared by the whole
 * process, so arenas must follow one another and not overlap.
 */
#pragma once
// An arena on the simulated clock: camera, floor, the match manager in a chosen mode and two
// fighters copied from the fighter template, the right one (and in the demo the left one too)
// driven by the opponent controller. Events and warnings are recorded.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scenes/DamageContent.h"
#include "scenes/FighterTemplate.h"
#include "engine/core/Camera.h"
#include "engine/core/Engine.h"
#include "engine/core/EventsListener.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/physics/Physics.h"
#include "fighters/AI.h"
#include "fighters/Arm.h"
#include "fighters/BuildCharacter.h"
#include "fighters/Character.h"
#include "fighters/Limb.h"
#include "flow/ManagerGameplay.h"
#include "flow/ManagerScene.h"
#include "platform/MemoryPreferences.h"
#include "progression/ManagerContent.h"
#include "progression/MatchMode.h"
#include "progression/SaveDataBundle.h"
#include "rules/ManagerSettings.h"
#include "world/Item.h"

namespace ai_test {

constexpr float kFrame = 1.0f / 60.0f;

// Demo puts an AI on both fighters. Tutorial and Play both give the left one a Player and differ
// here only in the manager's isTutorial flag.
enum class Mode { Demo, Tutorial, Play };

struct Setup {
    Mode mode = Mode::Demo;
    int gameMode = 3;
    bool leftGun = true;  // a one-handed gun in each fighter's back arm
    bool rightGun = true;
    // Swaps the back arm's pistol for the rifle, so it has no effect unless rightGun is set. The
    // front arm gets the pistol either way.
    bool rightAutomatic = false;
    bool rightFrontGun = false;
    bool rightMelee = false; // a stowed melee weapon on the right fighter
    std::vector<std::string> gemPictures{}; // when given: a catalogue holding these gem pictures
};

// One arena with its own engine; several can be built in a row (one per seed).
class Arena {
public:
    // Declared first and so destroyed last of the members. The raw pointers below are not owned
    // here and are not to be used once the arena is gone.
    vm::Engine engine;
    vm::Camera* camera = nullptr;
    ManagerGameplay* gameplay = nullptr;
    Character* left = nullptr;
    Character* right = nullptr;
    AI* rightAI = nullptr;
    AI* leftAI = nullptr; // the demo only
    vm::GameObject* meleeTemplate = nullptr;
    std::vector<nlohmann::json> events;
    std::vector<std::string> warnings;

    explicit Arena(const Setup& s, uint64_t seed = 1) {
        vm::Layers::ResetToDefaults();
        vm::Log::SetQuiet(true);
        // This sink and the listener below capture `this`, so an Arena must stay at the address
        // where it was built.
        vm::Log::SetSink([this](vm::LogLevel level, const std::string& text) {
            if (level >= vm::LogLevel::Warn) warnings.push_back(text);
        });
        vm::Events::SetListener([this](const nlohmann::json& e) { events.push_back(e); });
        vm::SetPrefs(std::make_shared<vm::MemoryPreferences>());
        vm::Screen::Set(1280, 720);
        // Seeded before any object exists, so random draws made while the scene is built also
        // follow from the seed.
        vm::Random::Seed(seed);
        SaveDataBundle::saveData = SaveData::Defaults();
        SaveDataBundle::saveData.gameMode = s.gameMode;
        MatchMode::demo = false;
        // Static like the save data and the demo flag above: handlers left by an earlier arena
        // would otherwise still be called.
        Character::OnGemDestroyed.Clear();
        vm::Physics2D::Install();

        vm::GameObject* cam = engine.CreateObject("Main Camera");
        cam->tag = "MainCamera";
        cam->transform.localPosition = {0, 1, -10};
        camera = cam->AddComponent<vm::Camera>();
        ManagerScene::sceneCamera = camera;

        vm::GameObject* floor = engine.CreateObject("Surface");
        floor->tag = "Arena";
        floor->layer = vm::Layers::NameToLayer("Arena");
        auto* col = floor->AddComponent<vm::BoxCollider2D>();
        // With the box centred on its offset, the floor spans x from -20 to 20 and y from -2 to 0.
        // Its top is the height at which the fighters are spawned.
        col->SetSize({40, 2});
        col->SetOffset({0, -1});

        vm::GameObject* managers = engine.CreateObject("Managers");
        if (!s.gemPictures.empty()) {
            ManagerContent* content = managers->AddComponent<ManagerContent>();
            content->gemsSprites = s.gemPictures;
        }
        gameplay = managers->AddComponent<ManagerGameplay>();
        gameplay->isDemo = s.mode == Mode::Demo;
        gameplay->isTutorial = s.mode == Mode::Tutorial;
        gameplay->gameMode = s.gameMode;

        vm::GameObject* tpl = BuildFighterTemplate();
        // The template is dressed before the two spawns, so both copies carry the damage content.
        DamageContent::DressFighterTemplate(tpl);
        vm::GameObject* gun = GunTemplate("Pistol", false);
        vm::GameObject* automatic = GunTemplate("Rifle", true);
        meleeTemplate = MeleeTemplate();

        const bool demo = s.mode == Mode::Demo;
        left = Spawn(tpl, {-1.5f, 0}, !demo);
        right = Spawn(tpl, {1.5f, 0}, false);
        gameplay->leftCharacter = left;
        gameplay->rightCharacter = right;
        if (demo) {
            leftAI = left->gameObject()->AddComponent<AI>();
        } else {
            gameplay->player = left->gameObject()->AddComponent<Player>();
        }
        rightAI = right->gameObject()->AddComponent<AI>();
        gameplay->ai = rightAI;

        if (s.leftGun) left->backArm->GiveItem(gun);
        if (s.rightGun) right->backArm->GiveItem(s.rightAutomatic ? automatic : gun);
        if (s.rightFrontGun) right->frontArm->GiveItem(gun);
        if (s.rightMelee) {
            rightAI->meleeTemplate = meleeTemplate;
            vm::GameObject* holder = right->meleeSpawn.get();
            vm::GameObject* stowed = engine.Instantiate(meleeTemplate, holder->transform.position(),
                                                        holder->transform.rotation(), holder);
            // The sword's collider sits on its Blade child, so the whole tree is searched.
            // Switched off, a stowed weapon touches nothing.
            for (vm::Collider* c : stowed->GetComponentsInChildren<vm::Collider>(true)) c->SetEnabled(false);
        }
    }

    // Runs before the members are destroyed. `events` and `warnings` go before the engine does, so
    // a callback still attached during its teardown would write into dead vectors.
    ~Arena() {
        vm::Events::SetListener(nullptr);
        vm::Log::SetSink(nullptr);
        vm::Log::SetQuiet(false);
        ManagerScene::sceneCamera = nullptr;
        Character::OnGemDestroyed.Clear();
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Frame(kFrame);
    }

    int CountEvents(const std::string& name) const {
        int n = 0;
        for (const auto& e : events)
            if (e.value("event", "") == name) ++n;
        return n;
    }

    // Gives null both when the part's object is gone and when it has no Limb.
    static Limb* LimbOf(const vm::ObjRef& part) {
        vm::GameObject* o = part.get();
        return o ? o->GetComponent<Limb>() : nullptr;
    }

    // The gem must still exist: unlike LimbOf, this does not check for null.
    vm::Vec2 GemOf(const Character* c) const { return c->gem->transform.position(); }

private:
    Character* Spawn(vm::GameObject* tpl, vm::Vec2 at, bool isPlayer) {
        vm::GameObject* o = engine.Instantiate(tpl, at, 0);
        o->name = isPlayer ? "Player" : "Computer";
        auto* c = o->GetComponent<Character>();
        c->isPlayer = isPlayer;
        c->ApplyPose(1);
        return c;
    }

    // A gun that launches nothing: its shots are only the arm's movements.
    vm::GameObject* GunTemplate(const char* name, bool automatic) {
        vm::GameObject* t = engine.CreateTemplate(name);
        auto* item = t->AddComponent<Item>();
        item->isWeapon = true;
        item->isAutomatic = automatic;
        item->recoilForce = 0.2f;
        // Enough not to run dry in a test: at one round per frame it lasts about 16,667 simulated
        // seconds.
        item->ammo = 1000000;
        t->tag = "Item";
        t->AddComponent<vm::SpriteRenderer>()->sprite = name;
        t->AddComponent<vm::BoxCollider2D>()->SetSize({0.4f, 0.1f});
        // The box reaches 0.2 from the centre, so the muzzle lies 0.05 beyond its front edge.
        engine.CreateObject("Muzzle", t)->transform.localPosition = {0.25f, 0, 0};
        return t;
    }

    vm::GameObject* MeleeTemplate() {
        vm::GameObject* t = engine.CreateTemplate("Sword");
        t->tag = "Item";
        auto* item = t->AddComponent<Item>();
        item->isMelee = true;
        t->AddComponent<vm::SpriteRenderer>()->sprite = "Sword";
        // The root is tagged as an item, while the collider and the "Melee" tag are on this child.
        vm::GameObject* blade = engine.CreateObject("Blade", t);
        blade->tag = "Melee";
        blade->AddComponent<vm::BoxCollider2D>()->SetSize({0.8f, 0.08f});
        return t;
    }
};

} // namespace ai_test
