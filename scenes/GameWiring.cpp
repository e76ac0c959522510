#include "scenes/GameWiring.h"

#include "flow/ManagerScene.h"
#include "progression/SaveDataBundle.h"
#include "rules/Localization.h"
#include "rules/ManagerSettings.h"

void GameWiring::Awake() {
    // A checkpoint at every scene change: a phone may kill the game without a pause first.
    ManagerScene::OnLoaded.Add(this, [] { SaveDataBundle::SaveAndFlush("scene"); });
    // The language list of the menus starts at the stored language.
    LocalizationPackage::SetCurrentLanguage(ManagerSettings::language());
}

void GameWiring::OnDestroy() {
    ManagerScene::OnLoaded.Remove(this);
}
