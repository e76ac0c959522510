#include "ui/ManagerUserInterface.h"

#include "flow/ManagerGameplay.h"
#include "flow/ManagerScene.h"
#include "flow/ManagerTime.h"

void ManagerUserInterface::OnEnable() { ManagerScene::OnLoaded.Add(this, [this] { Loaded(); }); }

void ManagerUserInterface::OnDisable() { ManagerScene::OnLoaded.Remove(this); }

void ManagerUserInterface::Loaded() {
    Show(uiPause, false);
    Show(uiUnlocks, false);
    if (ManagerGameplay::IsDemo()) {
        Show(uiDemo, true);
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
