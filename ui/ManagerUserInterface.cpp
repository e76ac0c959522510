#include "ui/ManagerUserInterface.h"

#include "platform/AdMediation.h"

#include "engine/core/Input.h"
#include "engine/ui/Canvas.h"
#include "platform/AdMediation.h"

#include "flow/ManagerGameplay.h"
#include "flow/ManagerScene.h"
#include "flow/ManagerTime.h"
#include "progression/ManagerContent.h"
#include "ui/UIPause.h"
#include "ui/UIUnlocks.h"

void ManagerUserInterface::OnEnable() {
    ManagerScene::OnLoaded.Add(this, [this] { Loaded(); });
    ManagerGameplay::OnPlayStarted.Add(this, [this] { PlayStarted(); });
    ManagerContent::OnUnlocked.Add(this, [this](const std::string& title, const std::string& name) {
        if (title.empty()) return; // a language without a banner title shows none
        if (UIUnlocks* banner = Banner()) banner->ShowUnlock(title, name);
    });
}

void ManagerUserInterface::OnDisable() {
    ManagerScene::OnLoaded.Remove(this);
    ManagerGameplay::OnPlayStarted.Remove(this);
    ManagerContent::OnUnlocked.Remove(this);
}

void ManagerUserInterface::PlayStarted() {
    if (vm::GameObject* demo = uiDemo.get()) {
        if (vm::Canvas* layer = demo->GetComponentInParent<vm::Canvas>()) layer->sortingOrder = 32765;
        demo->SetActive(false);
    }
}

UIUnlocks* ManagerUserInterface::Banner() const {
    // The banner under our root, else whichever banner the scene has.
    if (const vm::GameObject* root = uiUnlocks.get())
        if (UIUnlocks* banner = root->GetComponentInChildren<UIUnlocks>(true)) return banner;
    return vm::Engine::Get().FindObjectOfType<UIUnlocks>(true);
}

void ManagerUserInterface::Loaded() {
    Show(uiPause, false);
    Show(uiUnlocks, false);
    if (ManagerGameplay::IsDemo()) {
        Show(uiDemo, true);
        Show(uiGameplay, false); // back from a duel: the menu has no HUD
        return;
    }
    Show(uiDemo, false);
    // In the customization arena the HUD stays as the customization screen left it.
    if (ManagerScene::instance && ManagerScene::instance->currentSceneIndex >= 4) Show(uiGameplay, true);
}

void ManagerUserInterface::EnablePauseMenu() {
    Show(uiPause, true);
    if (ManagerTime* t = ManagerTime::instance) {
        t->isPaused = true;
        t->savedTimeScale = vm::Time::timeScale();
    }
    vm::Time::SetTimeScale(0);
}

bool ManagerUserInterface::IsInFight() const {
    // A menu root without a screen would stop the game with nothing to tap.
    const vm::GameObject* menu = uiPause.get();
    if (!menu || menu->children().empty()) return false;
    // An ad covering the game takes the keys itself.
    if (const vm::AdMediation* ads = vm::Ads(); ads && ads->IsShowing()) return false;
    if (cover && cover->CoversGame()) return false;
    const ManagerScene* scene = ManagerScene::instance;
    if (ManagerGameplay::IsDemo() || !scene || scene->isLoading) return false;
    return scene->currentSceneIndex >= ManagerGameplay::kFirstFightArena;
}

bool ManagerUserInterface::IsPauseMenuOpen() const {
    const vm::GameObject* menu = uiPause.get();
    return menu && menu->activeInHierarchy();
}

void ManagerUserInterface::Update() {
    // Escape on the desktop, the back key on a phone: open the menu, and from it, Continue.
    // A gamepad's Start does the same.
    if (!vm::Input::GetKeyDown(vm::Key::Escape) && !vm::Input::GetKeyDown(vm::Key::Back) &&
        !vm::Input::GetPadButtonDown(vm::PadButton::Start))
        return;
    // An ad over the game takes the key for itself; a gift page is closed by it.
    if (vm::AdMediation* ads = vm::Ads(); ads && ads->IsShowing()) return;
    if (cover && cover->CoversGame()) {
        OnBackOverCover.Raise();
        return;
    }
    if (IsPauseMenuOpen()) {
        if (UIPause* menu = UIPause::instance) menu->Continue();
    } else if (IsInFight()) {
        EnablePauseMenu();
    }
}

void ManagerUserInterface::OnApplicationPause(bool paused) {
    if (paused && IsInFight() && !IsPauseMenuOpen()) EnablePauseMenu();
}
