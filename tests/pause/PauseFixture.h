/*
 * Drives the whole game to the point where a pause menu test can begin, and keeps what the tests
 * need to watch it. SetUp puts recording services in place of the app and analytics ones.
 * StartFight then loads the scenes in order and sets root, menu and handlers, so it has to run
 * before OpenMenu, Node or Press. Finished scene loads are gathered in one list, and the waiting
 * helpers compare its length before and after some frames.
 */
#pragma once
// The game's own start scene with a fight under way and the pause menu ready to open. Controls
// the screen does not provide are made here and wired to the menu's handlers by name, the way
// the screen loader wires them.
#include "tests/match/MatchFixture.h"

#include <map>
#include <string>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Input.h"
#include "scenes/Game.h"
#include "flow/ManagerGameplay.h"
#include "flow/ManagerTime.h"
#include "platform/AdMediation.h"
#include "platform/Analytics.h"
#include "platform/AppServices.h"
#include "progression/ManagerData.h"
#include "rules/ManagerAudio.h"
#include "ui/ManagerUserInterface.h"
#include "ui/UIGameplay.h"
#include "ui/Screens.h"
#include "ui/UIPause.h"
#include "world/ScreenBoundaries.h"

struct PauseFixture : MatchFixture {
    UIPause* menu = nullptr;
    // Null until StartFight has found it; Node searches and creates under it.
    vm::GameObject* root = nullptr;
    // Holds the scene index of each load finished since StartFight subscribed. NextLoad and
    // LoadsWithin look at its size only, so it must go on growing during a test.
    std::vector<int> loads;
    std::shared_ptr<vm::RecordingAppServices> app;
    std::shared_ptr<vm::RecordingAnalytics> analytics;

    void SetUp() override {
        MatchFixture::SetUp();
        vm::AudioSystem::Options audio;
        // The tracks the tests page through are made in StartFight, so the clip library is not
        // needed.
        audio.loadLibrary = false;
        vm::AudioSystem::Start(audio);
        app = std::make_shared<vm::RecordingAppServices>();
        vm::SetApp(app);
        analytics = std::make_shared<vm::RecordingAnalytics>();
        vm::SetAnalytics(analytics);
        // StartFight saves this record to the store, so a plain fight starts as for someone who
        // has seen the tutorial. The ResetTutorial check relies on it being true beforehand.
        SaveDataBundle::saveData.sawTutorial = true;
    }
    void TearDown() override {
        // The callback holds this fixture's address, so it must be gone before the fixture is.
        ManagerScene::OnLoaded.Remove(this);
        vm::Input::Reset();
        MatchFixture::TearDown();
        vm::AudioSystem::Stop();
        vm::SetApp(nullptr);
        vm::SetAnalytics(nullptr);
        // The ad service is installed by single tests, not by SetUp; clearing it here covers a
        // test that returned early from a failed ASSERT.
        vm::SetAds(nullptr);
    }

    // The start scene, its demo, then play in a fight arena, settled; the menu not yet open.
    // The record as it stands is what the store holds when the game starts.
    void StartFight(bool tutorial = false) {
        // The start scene reads its record from the store, so without this save the values a test
        // set beforehand would not reach the menu.
        SaveDataBundle::saveData.Save(vm::Prefs());
        InstallGame({true, ""});
        engine->LoadSceneNow(ManagerGameplay::kStartScene);
        // Added after the start scene's load call, so that the first entry waited for is the arena
        // the demo goes on to.
        ManagerScene::OnLoaded.Add(this, [this] { loads.push_back(ManagerScene::instance->currentSceneIndex); });
        ASSERT_TRUE(NextLoad()) << "the demo arena";
        Settle();
        if (ManagerAudio* a = ManagerAudio::instance) {
            // Three named tracks give the paging a known length: next after index 2 is index 0,
            // shown as "Track A".
            a->tracksFromLibrary = false;
            a->musicTracks = {Clip("a"), Clip("b"), Clip("c")};
            a->musicTracksNames = {"Track A", "Track B", "Track C"};
        }
        if (tutorial) ManagerGameplay::instance->StartTutorial();
        else ManagerGameplay::instance->StartPlaying();
        ASSERT_TRUE(NextLoad()) << "the fight arena";
        Settle();
        // While the demo flag is set, Escape and a lost window open no menu, so the tests need it
        // off.
        ASSERT_FALSE(ManagerGameplay::instance->isDemo);
        root = ManagerUserInterface::instance->uiPause.get();
        ASSERT_NE(root, nullptr);
        menu = root->GetComponent<UIPause>();
        ASSERT_NE(menu, nullptr) << "the start scene's pause root carries the menu";
        // Comes last because it needs both root, for new nodes, and menu, for the handlers.
        EnsureControls();
    }

    static vm::AudioClipPtr Clip(const std::string& name) {
        auto clip = std::make_shared<vm::AudioClip>();
        clip->name = name;
        // All samples are zero: the clip has a length but makes no sound.
        clip->samples.assign(4800, 0.0f);
        return clip;
    }

    void OpenMenu() {
        ManagerUserInterface::instance->EnablePauseMenu();
        Frames(2); // the menu starts on its first frame
    }

    bool NextLoad(int budget = 900) {
        // Counting starts at the call, so a load that finished earlier is not seen: call this
        // right after the request. It stops at the first new load, or gives false when the budget
        // of frames runs out.
        const size_t before = loads.size();
        return FramesUntil([&] { return loads.size() > before; }, budget);
    }
    void Settle() {
        ManagerScene* s = ManagerScene::instance;
        auto idle = [&] { return !s->isLoading && !s->isFadingToBlack && !s->isFadingFromBlack; };
        FramesUntil(idle, 300);
        // A load or fade may begin shortly after things look idle. These 35 frames let it start,
        // and the second wait sees it through.
        Frames(35);
        FramesUntil(idle, 300);
    }
    // Frames enough for a requested load to happen; true when one did.
    bool LoadsWithin(int frames = 120) {
        const size_t before = loads.size();
        // Runs the full number of frames even when a load comes early, unlike NextLoad, so false
        // means that none came in that time.
        Frames(frames);
        return loads.size() > before;
    }

    // ---- controls ----
    std::map<std::string, std::function<void()>> handlers;

    vm::GameObject* Node(const std::string& name) {
        if (vm::GameObject* found = screens::Find(root, name)) return found;
        vm::GameObject* o = vm::Engine::Get().CreateObject(name, root);
        vm::RectTransform::Of(o);
        return o;
    }
    vm::Ref<vm::UIText> Text(vm::Ref<vm::UIText>& field, const std::string& name) {
        if (!field) field = Node(name)->AddComponent<vm::UIText>();
        return field;
    }
    void SliderControl(vm::Ref<vm::Slider>& field, const std::string& name, float lo, float hi, bool whole,
                       float initial, const std::string& handler) {
        // A slider the screen provides keeps its own range, value and listener.
        if (field) return;
        auto* s = Node(name)->AddComponent<vm::Slider>();
        s->minValue = lo;
        s->maxValue = hi;
        s->wholeNumbers = whole;
        // The range is set before the value, and the listener is added after it, so making the
        // control stores nothing in the record.
        s->SetValueWithoutNotify(initial);
        // at() throws on a name the menu does not have, so a misspelt handler fails the test
        // instead of leaving a dead control.
        auto fn = handlers.at("UIPause." + handler);
        // The new value is dropped, because the handler reads the slider itself.
        s->AddListener([fn](float) { fn(); });
        field = s;
    }
    void ToggleControl(vm::Ref<vm::Toggle>& field, const std::string& name, const std::string& handler) {
        if (field) return;
        auto* t = Node(name)->AddComponent<vm::Toggle>();
        auto fn = handlers.at("UIPause." + handler);
        t->AddListener([fn](bool) { fn(); });
        field = t;
    }
    void Page(vm::ObjRef& field, const std::string& name) {
        if (!field) {
            // Only a page made here is closed by hand; one from the screen keeps the state it has.
            field = Node(name);
            field.get()->SetActive(false);
        }
    }
    void EnsureControls() {
        // Filled before any control is made, since the slider and toggle helpers look their
        // handlers up here.
        handlers = menu->Handlers();
        Page(menu->gameplaySettings, "gameplaySettings");
        Page(menu->gameSettings, "gameSettings");
        Page(menu->credits, "credits");
        Page(menu->privacyPolicy, "privacyPolicy");
        SliderControl(menu->sliderDifficulty, "sliderDifficulty", 0, 2, true, 0, "ChangeDifficulty");
        SliderControl(menu->sliderTime, "sliderTime", 0.1f, 1, false, 1, "ChangeGameplaySpeed");
        SliderControl(menu->sliderMode, "sliderMode", 1, 3, true, 3, "ChangeGameMode");
        SliderControl(menu->sliderBounce, "sliderBounce", 1, 3, true, 2, "ChangeBounce");
        SliderControl(menu->sliderHealth, "sliderHealth", 1, 10, true, 4, "ChangeHealth");
        SliderControl(menu->opponentSetting, "opponentSetting", 1, 3, true, 3, "SwitchOpponentMode");
        Text(menu->difficulty, "difficulty");
        Text(menu->timeText, "timeText");
        Text(menu->modeText, "modeText");
        Text(menu->sliderBounceText, "sliderBounceText");
        Text(menu->sliderHealthText, "sliderHealthText");
        Text(menu->opponentSettingValueText, "opponentSettingValueText");
        ToggleControl(menu->joystickToggle, "joystickToggle", "SwitchJoystick");
        ToggleControl(menu->soundsToggle, "soundsToggle", "SwitchSounds");
        ToggleControl(menu->musicToggle, "musicToggle", "SwitchMusic");
        ToggleControl(menu->muzzleFlashesToggle, "muzzleFlashesToggle", "SwitchFlashes");
        ToggleControl(menu->containersToggle, "containersToggle", "SwitchContainers");
        ToggleControl(menu->chipsToggle, "chipsToggle", "SwitchChips");
        ToggleControl(menu->garbageToggle, "garbageToggle", "SwitchGarbage");
        // The "(true)" belongs to the handler's name and marks a real press. The tests call the
        // "(false)" forms themselves.
        ToggleControl(menu->ammoToggle, "ammoToggle", "SwitchAmmo(true)");
        ToggleControl(menu->randomAIClothes, "randomAIClothes", "SwitchRandomAIClothes(true)");
        ToggleControl(menu->talking, "talking", "Talking(true)");
        ToggleControl(menu->destructibles, "destructibles", "SwitchDestructibles(true)");
        ToggleControl(menu->juice, "juice", "SwitchJuice(true)");
        ToggleControl(menu->shakingToggle, "shakingToggle", "SwitchShaking(true)");
        Text(menu->musicTrackName, "musicTrackName");
        Text(menu->opponentBackArm, "opponentBackArm");
        Text(menu->opponentFrontArm, "opponentFrontArm");
        Text(menu->opponentSpine, "opponentSpine");
        Text(menu->opponentPose, "opponentPose");
        Text(menu->opponentSkin, "opponentSkin");
        Text(menu->opponentMaterial, "opponentMaterial");
        // Only the first entry spells out std::pair; it sets the element type for the plain braces
        // after it, so the fields listed must all have the same type.
        for (auto [field, name] : {std::pair{&menu->opponentBackArmButton, "opponentBackArmButton"},
                                   {&menu->opponentFrontArmButton, "opponentFrontArmButton"},
                                   {&menu->opponentSpineButton, "opponentSpineButton"},
                                   {&menu->opponentPoseButton, "opponentPoseButton"},
                                   {&menu->opponentSkinButton, "opponentSkinButton"},
                                   {&menu->opponentMaterialButton, "opponentMaterialButton"},
                                   {&menu->ZOLTButton, "ZOLTButton"},
                                   {&menu->ZOLTButtonCover, "ZOLTButtonCover"}})
            if (!*field) *field = Node(name);
        if (!menu->watchAdButton) menu->watchAdButton = Node("watchAdButton")->AddComponent<vm::Button>();
    }
    // Takes the name without its prefix but with its argument, such as "Open(credits)". The
    // handler runs directly, so a button that is not interactable does not stop it.
    void Press(const std::string& handler) { handlers.at("UIPause." + handler)(); }
    static std::string TextOf(const vm::Ref<vm::UIText>& t) { return t ? t->text : "<none>"; }
};
