#include "scenes/Scenes.h"

#include "rules/Names.h"
#include "scenes/ArenaScenes.h"
#include "scenes/ControlsContent.h"
#include "scenes/DamageContent.h"
#include "scenes/FighterTemplate.h"
#include "scenes/GameWiring.h"
#include "scenes/GiftTarget.h"
#include "scenes/WeaponTemplates.h"
#include "ui/SceneKit.h"
#include "engine/core/Camera.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/EventSystem.h"
#include "flow/ManagerGameplay.h"
#include "flow/ManagerScene.h"
#include "flow/ManagerTime.h"
#include "flow/Preserver.h"
#include "flow/loading.h"
#include "platform/AppServices.h"
#include "platform/Preferences.h"
#include "progression/ManagerContent.h"
#include "progression/ManagerData.h"
#include "ui/ManagerGPG.h"
#include "progression/SaveDataBundle.h"
#include "rules/Localization.h"
#include "ads/ManagerAds.h"
#include "rules/ManagerAudio.h"
#include "rules/ManagerSettings.h"
#include "ui/ManagerUserInterface.h"
#include "ads/PrezzyAdsClient.h"
#include "ui/UICustomization.h"
#include "ui/UIPause.h"
#include "ui/UIUnlocks.h"
#include "ui/ArenaSelectorUI.h"
#include "ui/GoalSelectionUI.h"
#include "ui/NewTutorial.h"
#include "ui/UIGameplay.h"
#include "ui/UIDuel.h"
#include "controls/FightControls.h"
#include "ui/ClipPanel.h"
#include "ui/Screens.h"

using namespace vm;

namespace {
GameObject* MakeCamera(GameObject* parent = nullptr) {
    GameObject* cam = Engine::Get().CreateObject("Main Camera", parent);
    cam->tag = Names::Tag::MainCamera;
    cam->transform.localPosition = {0, 0, -10};
    auto* c = cam->AddComponent<Camera>();
    c->orthographicSize = 5;
    c->backgroundColor = {0.09f, 0.1f, 0.14f, 1};
    return cam;
}

// Handlers of the screens without an owner component of their own.
const int kSceneHandlers = 0;

// The fight HUD from its screen file; the catalogue's goal bar and the fighter markers live in it.
GameObject* BuildHud(GameObject* hudLayer, ManagerContent* content) {
    UIGameplay::RegisterHandlers();
    ClipPanel::RegisterHandlers(); // before the pause menu too, which has "Save last round"
    screens::Handlers::Register("ManagerContent.Unlock", [] {
        if (ManagerContent::instance) ManagerContent::instance->Unlock();
    }, &kSceneHandlers);
    screens::Handlers::Register("ManagerContent.GetNewGoal", [] {
        if (ManagerContent::instance) ManagerContent::instance->GetNewGoal();
    }, &kSceneHandlers);
    GameObject* root = screens::Build("hud", hudLayer);
    if (!root) root = kit::Fill(hudLayer, "Gameplay"); // the fight goes on without a HUD
    content->goalSlider = screens::FindComponent<Slider>(root, "goalSlider");
    content->goalSliderFill = screens::FindComponent<vm::Image>(root, "goalSliderFill");
    content->goalSliderBackground = screens::FindComponent<vm::Image>(root, "goalSliderBackground");
    content->unlockButton = ObjRef(screens::Find(root, "unlockButton"));
    content->unlockImage = screens::FindComponent<vm::Image>(root, "unlockImage");
    WireCharacterFinders(screens::Find(root, "Characters Finder"));
    if (GameObject* clips = screens::Find(root, "clipPanel")) clips->AddComponent<ClipPanel>()->Bind(clips);
    auto* hud = root->AddComponent<UIGameplay>(); // switches its object off until a fight
    hud->Bind(root);
    return root;
}

// The banner that names a new unlock, from its screen file.
UIUnlocks* BuildUnlockBanner(GameObject* root) {
    GameObject* banner = screens::Build("unlock_banner", root);
    if (!banner) return nullptr;
    auto* ui = banner->AddComponent<UIUnlocks>();
    screens::Bind(*ui, banner);
    return ui;
}

// The goal list and the arena selector, each switched off until a control opens it.
void BuildGoalWindows(GameObject* layer) {
    GameObject* goals = kit::Fill(layer, "Goal Selection");
    goals->SetActive(false);
    auto* goalScreen = goals->AddComponent<GoalSelectionUI>();
    GoalSelectionUI::instance = goalScreen; // its object sleeps until opened
    if (GameObject* screen = screens::Build("goal_selection", goals)) goalScreen->Bind(screen);
    GameObject* arenas = kit::Fill(layer, "Arena Selector");
    arenas->SetActive(false);
    auto* selector = arenas->AddComponent<ArenaSelectorUI>();
    ArenaSelectorUI::instance = selector;
    if (GameObject* screen = screens::Build("arena_selector", arenas)) selector->Bind(screen);
}

void AnswerConsent(bool personalised) {
    Prefs().SetInt("result_gdpr", 1);
    Prefs().SetInt("result_gdpr_sdk", personalised ? 1 : 0);
    Prefs().Flush();
    // A new player goes from this page straight to the tutorial's greeting.
    ManagerGameplay::playFirst = true;
    Engine::Get().LoadScene("Startup");
}
} // namespace

namespace scenes {

void Boot() {
    MakeCamera();
    Engine::Get().CreateObject("Loading")->AddComponent<loading>();
}

void Consent() {
    MakeCamera();
    Engine::Get().CreateObject("EventSystem")->AddComponent<EventSystem>();
    // The record is read from the store only in the start scene: the page reads the stored
    // language itself, and a first start speaks the device's language.
    SaveDataBundle::saveData.chosenLanguage = Prefs().HasKey("Language")
                                                  ? Prefs().GetString("Language", "English")
                                                  : (SystemLanguage() == "Russian" ? "Russian" : "English");
    GameObject* canvas = kit::Canvas("Consent Canvas", 10);
    canvas->AddComponent<PrivacyPolicyMessage>();
    screens::Handlers::Register("Consent.AgreePersonalised", [] { AnswerConsent(true); }, &kSceneHandlers);
    screens::Handlers::Register("Consent.AgreeNotPersonalised", [] { AnswerConsent(false); }, &kSceneHandlers);
    screens::Handlers::Register("Consent.Quit", [] { App().Quit(); Engine::Get().RequestQuit(); }, &kSceneHandlers);
    screens::Build("consent", canvas);
}

void Startup() {
    Engine& eng = Engine::Get();
    MakeCamera();
    // The managers live from here to the end of the application.
    GameObject* managers = eng.CreateObject("Managers");
    managers->AddComponent<Preserver>();
    managers->AddComponent<SaveDataBundle>(); // first: every other manager reads the record on wake
    managers->AddComponent<ManagerSettings>();
    auto* content = managers->AddComponent<ManagerContent>();
    // What an editor would have set on the catalogue: the templates it hands out.
    SetUpLayerCollisions();
    GameObject* fighter = BuildFighterTemplate();
    DamageContent::DressFighterTemplate(fighter);
    content->characterTemplate = fighter;
    content->destructiblesTemplates = BuildDestructiblesTemplates();
    BuildWeaponTemplates(*content);
    controls_content::BuildGemTemplates(*content);
    managers->AddComponent<ManagerData>();
    managers->AddComponent<ManagerTime>();
    managers->AddComponent<ManagerGameplay>()->giftGemTemplate = BuildGiftTargetTemplate();
    auto* scene = managers->AddComponent<ManagerScene>();
    auto* registry = managers->AddComponent<ManagerUserInterface>();
    auto* audio = managers->AddComponent<ManagerAudio>();
    auto* cloud = managers->AddComponent<ManagerGPG>();
    cloud->RegisterHandlers(); // before the pause menu and the panel are built
    audio->destructionsGroup = eng.CreateObject("Destructions", managers);
    audio->collisionsGroup = eng.CreateObject("Collisions", managers);
    audio->weaponsGroup = eng.CreateObject("Weapons", managers);
    audio->gemsGroup = eng.CreateObject("Gems", managers);
    eng.CreateObject("EventSystem", managers)->AddComponent<EventSystem>();
    managers->AddComponent<ManagerAds>();
    managers->AddComponent<PrezzyAdsClient>();

    // The arena tint, drawn over the arena.
    GameObject* tintObj = eng.CreateObject("Tint", managers);
    auto* tint = tintObj->AddComponent<SpriteRenderer>();
    tint->sprite = "Plain"; // flat white, so the tint is an even wash
    tint->sortingLayerName = Names::Sorting::Foreground;
    tint->sortingOrder = 1000;
    tint->color = Color::Clear();
    scene->tint = tint;

    // The menu over the demo.
    GameObject* demo = kit::Canvas("Demo Canvas", 32765, managers);
    auto* demoLayer = demo->GetComponent<vm::Canvas>();
    demoLayer->overrideSorting = false;
    screens::Handlers::Register("UIMenu.Play", [] {
        if (ManagerGameplay::instance) ManagerGameplay::instance->StartPlaying();
    }, &kSceneHandlers);
    screens::Handlers::Register("UIMenu.PlayTwo", [] {
        if (ManagerGameplay::instance) ManagerGameplay::instance->StartDuel();
    }, &kSceneHandlers);
    registry->uiDemo = screens::Build("menu", demo);

    // The goal screen and the arena selector, over the HUD and the customization screen.
    GoalSelectionUI::RegisterHandlers(); // the HUD's goal panel opens it
    ArenaSelectorUI::RegisterHandlers();
    GameObject* windows = kit::Canvas("Goals Canvas", 30000, managers);
    windows->GetComponent<vm::Canvas>()->overrideSorting = false;
    BuildGoalWindows(windows);

    // The fight HUD, the unlock banner and the pause menu: their screens fill these roots.
    GameObject* hud = kit::Canvas("HUD Canvas", 100, managers);
    hud->GetComponent<vm::Canvas>()->overrideSorting = false;
    GameObject* gameplay = BuildHud(hud, content);
    registry->uiGameplay = gameplay;
    controls_content::BuildPlayerControls(managers, gameplay, registry);
    // A duel's HUD over the fight HUD, and its results over both.
    UIDuel::RegisterHandlers();
    GameObject* duelHud = screens::Build("duel_hud", gameplay);
    if (duelHud) controls_content::BindDuelSticks(managers, duelHud);
    GameObject* duelRoot = kit::Fill(hud, "Duel Results");
    auto* duel = duelRoot->AddComponent<UIDuel>();
    duel->Bind(duelHud, screens::Build("duel_results", duelRoot));
    if (GameObject* controlsRoot = registry->uiControls.get())
        if (auto* controls = controlsRoot->GetComponent<UIControls>()) {
            controls->duelJumps[0] = ObjRef(screens::Find(duelHud, "duelJumpsLeft"));
            controls->duelJumps[1] = ObjRef(screens::Find(duelHud, "duelJumpsRight"));
        }
    GameObject* unlocks = kit::Fill(hud, "Unlocks");
    BuildUnlockBanner(unlocks);
    unlocks->SetActive(false);
    registry->uiUnlocks = unlocks;
    // The tutorial's pages, over the fight and under the pause menu that can restart it.
    GameObject* tutorialRoot = kit::Fill(hud, "Tutorial");
    auto* tutorial = tutorialRoot->AddComponent<NewTutorial>();
    NewTutorial::RegisterHandlers();
    if (GameObject* screen = screens::Build("tutorial", tutorialRoot)) tutorial->Bind(screen);
    registry->uiTutorial = tutorialRoot;
    GameObject* pause = kit::Fill(hud, "Pause");
    pause->SetActive(false);
    auto* pauseMenu = pause->AddComponent<UIPause>();
    pauseMenu->RegisterScreenHandlers(); // before the build: controls without a handler are left out
    if (GameObject* screen = screens::Build("pause", pause)) {
        pauseMenu->BindScreen(screen);
        if (auto* clips = screens::FindComponent<ClipPanel>(gameplay, "clipPanel"))
        {
            clips->pauseLabel = screens::FindComponent<UIText>(screen, "saveLastRoundLabel");
            clips->RefreshTexts();
        }
    }
    registry->uiPause = pause;
    // The cloud save panel, over the pause menu that opens it.
    cloud->BuildPanel(kit::Fill(hud, "Cloud Save"));
    // Asks for a restart after a saved game was read from the cloud.
    screens::Handlers::Register("UIRestart.Quit", [] { App().Quit(); Engine::Get().RequestQuit(); }, &kSceneHandlers);
    if (GameObject* restart = screens::Build("restart_notice", hud)) {
        restart->SetActive(false);
        registry->pleaseRestartUI = restart;
    }

    // The curtain, above everything until the first fade-in ends.
    GameObject* fadeLayer = kit::Canvas("Fade Canvas", 32766, managers);
    fadeLayer->GetComponent<vm::Canvas>()->overrideSorting = false;
    GameObject* curtain = kit::Fill(fadeLayer, "Curtain");
    scene->fade = kit::Image(curtain, "", Color::Black());
    scene->fadeCanvas = fadeLayer->GetComponent<vm::Canvas>();
    scene->demoCanvas = demoLayer;

    // Last: joins the subsystems once everything above is awake.
    managers->AddComponent<GameWiring>();
}

void Customization() {
    BuildCustomizationScene();
    // The screen lives with the arena; its choices are checked before the arena builds its fighter.
    GameObject* layer = kit::Canvas("Customization Canvas", 200);
    GameObject* root = kit::Fill(layer, "Customization Screen");
    auto* screen = root->AddComponent<UICustomization>();
    screen->RegisterScreenHandlers(); // before the build: controls without a handler are left out
    if (GameObject* built = screens::Build("customization", root)) screen->BindScreen(built);
    if (ManagerUserInterface* ui = ManagerUserInterface::instance) ui->uiCustomization = root;
}

void Arena(int buildIndex) { BuildArenaScene(buildIndex); }

} // namespace scenes
