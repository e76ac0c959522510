/*
 * Steps the player through a numbered tutorial laid over a live fight. A scene load starts it at
 * step 0 when the tutorial flag is set, the save has not seen it and the scene is a fight arena.
 * From there page buttons and the fight conditions polled in Update both go through NextStep,
 * which raises the step at once and leaves AdvanceLater to show the page after a delay. The
 * running and advancing flags tie these together: without the first nothing advances, and while
 * the second is up further requests are dropped. Reaching the end and declining share one exit,
 * DeclineTutorial.
 */
#include "ui/NewTutorial.h"

#include "engine/core/Camera.h"
#include "engine/core/Events.h"
#include "engine/core/Input.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "fighters/AI.h"
#include "fighters/Character.h"
#include "fighters/Limb.h"
#include "flow/ManagerGameplay.h"
#include "flow/ManagerScene.h"
#include "progression/ManagerData.h"
#include "progression/SaveDataBundle.h"
#include "ui/Screens.h"
#include "ui/UIGameplay.h"

using namespace vm;

namespace {
// Only its address matters: it is the owner key passed with each handler registration below.
const int kHandlers = 0;

// Update calls this every frame, so SetActive is reached only when the state really changes.
void Show(const ObjRef& o, bool on) {
    if (GameObject* g = o.get(); g && g->activeSelf() != on) g->SetActive(on);
}

void SetHealth(Character* c, float health) {
    if (!c) return;
    for (const Ref<Limb>& l : c->activeLimbs)
        if (Limb* limb = l.get()) limb->health = health;
}

Character* Opponent() {
    const ManagerGameplay* g = ManagerGameplay::instance;
    return g ? g->rightCharacter.get() : nullptr;
}

Character* PlayerFighter() {
    const ManagerGameplay* g = ManagerGameplay::instance;
    return g ? g->leftCharacter.get() : nullptr;
}

// While a page's blocker covers the screen the HUD's buttons cannot be pressed: they look it.
void HudPressable(bool on) {
    // No CanvasGroup counts as pressable, so one is added only the first time the HUD has to be
    // blocked.
    UIGameplay* hud = UIGameplay::instance;
    if (!hud) return;
    CanvasGroup* group = hud->GetComponent<CanvasGroup>();
    if (!group) {
        if (on) return;
        group = hud->gameObject()->AddComponent<CanvasGroup>();
    }
    group->interactable = on;
}

// A pointer wears its fighter's colour, as the markers along the bottom edge do.
void Tint(const ObjRef& pointer, const Character* c) {
    GameObject* marker = pointer.get();
    Image* image = marker ? marker->GetComponent<Image>() : nullptr;
    if (!image || !c) return;
    if (c->isPlayer) {
        const Color mine = ManagerData::color();
        image->color = Color{mine.r, mine.g, mine.b, 1};
    } else if (const SpriteRenderer* sr = c->gemSpriteRenderer.get()) {
        // An opponent has no saved colour, so the gem's is taken; alpha is forced to 1 in both
        // cases so a faded source cannot hide the pointer.
        image->color = Color{sr->color.r, sr->color.g, sr->color.b, 1};
    }
}

bool Tutorial() { return ManagerGameplay::instance && ManagerGameplay::instance->isTutorial; }
} // namespace

// The handlers look the instance up when pressed, not when registered, so they can be registered
// before the component exists and do nothing once it is gone.
void NewTutorial::RegisterHandlers() {
    screens::Handlers::Register("NewTutorial.AgreeToTutorial", [] {
        if (instance) instance->AgreeToTutorial();
    }, &kHandlers);
    screens::Handlers::Register("NewTutorial.DeclineTutorial", [] {
        if (instance) instance->DeclineTutorial();
    }, &kHandlers);
    screens::Handlers::Register("NewTutorial.CloseScreen", [] {
        if (instance) instance->CloseScreen();
    }, &kHandlers);
    // A page's own button: the page goes, and the next one follows after the given seconds.
    screens::Handlers::Register("NewTutorial.NextStep", [](const screens::HandlerArgs& a) {
        if (!instance) return;
        float delay = 0;
        try {
            // "1.5" gives 1.5 seconds and an empty argument 0; text that is no number makes stof
            // throw and also ends as 0.
            delay = a.arg.empty() ? 0 : std::stof(a.arg);
        } catch (...) {
            delay = 0;
        }
        // The order matters: CloseScreen hides the page of the current step, and NextStep moves
        // that step on.
        instance->CloseScreen();
        instance->NextStep(delay);
    }, &kHandlers);
}

void NewTutorial::Bind(GameObject* root) {
    // Steps run from 0 to kLastStep inclusive, so 12 needs 13 slots.
    tutorialScreens.assign(kLastStep + 1, ObjRef()); // page k is the node "tutorialScreens<k>"
    screens::Bind(*this, root);
    HideAll();
}

void NewTutorial::OnEnable() { ManagerScene::OnLoaded.Add(this, [this] { SceneLoaded(); }); }
void NewTutorial::OnDisable() { ManagerScene::OnLoaded.Remove(this); }
// The listener captures this, so it must not outlive the component.
void NewTutorial::OnDestroy() {
    ManagerScene::OnLoaded.Remove(this);
    if (instance == this) instance = nullptr;
}

// Null also during the delay between pages, when step already names a page that is not up yet.
GameObject* NewTutorial::ShownPage() const {
    if (!running_ || step < 0 || step >= static_cast<int>(tutorialScreens.size())) return nullptr;
    GameObject* page = tutorialScreens[step].get();
    return page && page->activeInHierarchy() ? page : nullptr;
}

void NewTutorial::HideAll() {
    HudPressable(true);
    for (const ObjRef& p : tutorialScreens) Show(p, false);
    Show(tapBlockOverlay, false);
    Show(tapBlockScreen, false);
    Show(tapBlockLeftSideOfScreen, false);
    Show(opponentPointer, false);
    Show(playerPointer, false);
}

void NewTutorial::ShowPage(int k) {
    for (int i = 0; i < static_cast<int>(tutorialScreens.size()); ++i) Show(tutorialScreens[i], i == k);
    Events::Emit("tutorial_step", {{"step", k}});
}

void NewTutorial::SceneLoaded() {
    // A load cuts short whatever was on its way.
    if (advance_) StopRoutine(advance_);
    advance_ = 0;
    advancing_ = false;
    running_ = false;
    HideAll();
    if (!Tutorial() || SaveDataBundle::saveData.sawTutorial) return;
    const ManagerScene* scene = ManagerScene::instance;
    if (!scene || scene->currentSceneIndex < ManagerGameplay::kFirstFightArena) return;
    // Only limbs active at this moment get the high health.
    SetHealth(PlayerFighter(), kSafeHealth);
    SetHealth(Opponent(), kSafeHealth);
    Show(tapBlockOverlay, true);
    Show(tapBlockLeftSideOfScreen, true);
    Show(tapBlockScreen, true);
    aiHealthChangedToNormal = false;
    aiCanMove = false;
    step = 0;
    running_ = true;
    ShowPage(0);
}

void NewTutorial::AgreeToTutorial() {
    if (ManagerGameplay* g = ManagerGameplay::instance) g->isTutorial = true;
    NextStep(0);
}

void NewTutorial::DeclineTutorial() {
    // Leaving from step 0 is a refusal; from a later step, such as 12, the event reports declined
    // as false.
    const bool declined = step == 0;
    if (advance_) StopRoutine(advance_);
    advance_ = 0;
    advancing_ = false;
    running_ = false;
    SaveDataBundle::saveData.sawTutorial = true;
    HideAll();
    Events::Emit("tutorial_end", {{"declined", declined}});
    if (ManagerGameplay* g = ManagerGameplay::instance) {
        // Cleared before the next arena is loaded, so SceneLoaded does not start the tutorial
        // there.
        g->isTutorial = false;
        g->LoadNextRandomUnlockedArena();
    }
}

void NewTutorial::NextStep(float delay) {
    if (!running_ || advancing_) return; // one step at a time, however many taps
    if (step >= kLastStep) {
        DeclineTutorial();
        return;
    }
    ++step;
    // Raised before the routine starts, because AdvanceLater is what lowers it again.
    advancing_ = true;
    advance_ = StartRoutine(AdvanceLater(delay));
}

Routine NewTutorial::AdvanceLater(float delay) {
    if (delay > 0) co_await WaitSeconds(delay);
    advancing_ = false;
    advance_ = 0;
    // The pages that ask the player to act let the fight through from their first frame: a
    // blocker shown for one frame would swallow the very tap the page asks for.
    const bool act = step == 2 || step == 4 || step == 6;
    Show(tapBlockScreen, !act);
    // Nothing raises the left-side blocker again until a load restarts the tutorial.
    if (step == 4) Show(tapBlockLeftSideOfScreen, false);
    ShowPage(step);
}

void NewTutorial::CloseScreen() {
    Show(tapBlockScreen, false);
    if (step >= 0 && step < static_cast<int>(tutorialScreens.size())) Show(tutorialScreens[step], false);
    // Closing page 7 starts the real fight: the opponent's limbs drop from 100000 to 5 and Update
    // may wake the AI. The flag keeps a second close from resetting the health mid-fight.
    if (step == 7 && !aiHealthChangedToNormal) {
        SetHealth(Opponent(), kFinalFightHealth);
        aiHealthChangedToNormal = true;
        aiCanMove = true;
    }
}

void NewTutorial::Follow(const ObjRef& pointer, GameObject* chest) {
    GameObject* marker = pointer.get();
    if (!marker) return;
    Camera* cam = ManagerScene::sceneCamera.get();
    if (!cam) cam = Camera::main();
    // Without a chest or a camera there is no position to follow, so the pointer is hidden rather
    // than left at its last place.
    if (!chest || !cam) {
        Show(pointer, false);
        return;
    }
    Show(pointer, true);
    Tint(pointer, chest->GetComponentInParent<Character>());
    if (RectTransform* rt = marker->GetComponent<RectTransform>())
        rt->SetScreenPosition(cam->WorldToScreenPoint(chest->transform.position()));
}

void NewTutorial::Update() {
    if (!Tutorial()) return;
    ManagerGameplay* g = ManagerGameplay::instance;
    // Written every frame, so a flag raised elsewhere during the tutorial does not last.
    g->isReadyForNextArena = false;
    if (AI* ai = g->ai.get()) {
        // Until aiCanMove is set the AI is put back to sleep each frame, whatever woke it;
        // afterwards WakeUp is called only when it is not awake.
        if (aiCanMove && !ai->isAwake) ai->WakeUp();
        else if (!aiCanMove) ai->isAwake = false;
    }
    if (UIGameplay* hud = UIGameplay::instance) {
        if (GameObject* p = hud->pause.get(); p && !p->activeSelf()) p->SetActive(true);
        if (Image* icon = hud->manualSlowMotionIcon.get())
            if (GameObject* parent = icon->gameObject()->parent(); parent && !parent->activeSelf()) parent->SetActive(true);
    }
    {
        const GameObject* blocker = tapBlockScreen.get();
        // The HUD follows the full-screen blocker's actual state, so code that shows or hides the
        // blocker need not update the buttons.
        HudPressable(!(running_ && blocker && blocker->activeInHierarchy()));
    }
    // Fight conditions are not polled during a step change, so one that stays true cannot skip a
    // page.
    if (!running_ || advancing_) {
        Show(opponentPointer, false);
        Show(playerPointer, false);
        return;
    }
    Character* opponent = Opponent();
    Character* me = PlayerFighter();
    Show(opponentPointer, step == 2);
    Show(playerPointer, step == 4);
    switch (step) {
    case 2:
        Show(tapBlockScreen, false);
        Follow(opponentPointer, opponent ? opponent->chest.get() : nullptr);
        // The page goes at once and page 3 follows two seconds later.
        if (AI* ai = g->ai.get(); ai && ai->hasBeenDamagedForTutorial) {
            Show(tutorialScreens[2], false);
            NextStep(2);
        }
        break;
    case 4:
        Show(tapBlockScreen, false);
        Show(tapBlockLeftSideOfScreen, false);
        Follow(playerPointer, me ? me->chest.get() : nullptr);
        // Having no items left is what counts as the guns being dropped.
        if (me && !me->hasItems()) {
            Show(tutorialScreens[4], false);
            NextStep(0);
        }
        break;
    case 6:
        Show(tapBlockScreen, false);
        if (Input::GetMouseButtonDown(0) || Input::GetKeyDown(Key::Space) || Input::GetKeyDown(Key::Return)) {
            Show(tutorialScreens[6], false);
            NextStep(2);
        }
        break;
    case 7:
        // NextStep makes the step 8 immediately, so a defeat that stays true advances only once.
        if (opponent && opponent->isDefeated) NextStep(2);
        break;
    default: break;
    }
}
