#include "scenes/GameWiring.h"

#include "engine/ui/Graphic.h"
#include "flow/ManagerGameplay.h"
#include "flow/ManagerScene.h"
#include "progression/SaveDataBundle.h"
#include "progression/ProgressionLinks.h"
#include "rules/Localization.h"
#include "rules/ManagerSettings.h"

void GameWiring::Awake() {
    ProgressionLinks::isDemo = [] { return ManagerGameplay::IsDemo(); };
    ProgressionLinks::setReadyForNextArena = [] {
        if (ManagerGameplay::instance) ManagerGameplay::instance->isReadyForNextArena = true;
    };
    vm::Ref<vm::UIText> text = soulsText;
    ProgressionLinks::showHudSouls = [text](int souls) {
        if (vm::UIText* t = text.get()) t->text = std::to_string(souls);
    };
    // A checkpoint at every scene change: a phone may kill the game without a pause first.
    ManagerScene::OnLoaded.Add(this, [] { SaveDataBundle::SaveAndFlush("scene"); });
    // The language list of the menus starts at the stored language.
    LocalizationPackage::SetCurrentLanguage(ManagerSettings::language());
}

void GameWiring::OnDestroy() {
    ManagerScene::OnLoaded.Remove(this);
    ProgressionLinks::isDemo = nullptr;
    ProgressionLinks::setReadyForNextArena = nullptr;
    ProgressionLinks::showHudSouls = nullptr;
}
