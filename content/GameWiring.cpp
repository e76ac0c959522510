/*
 * Connects the progression code to the running game through function hooks: Awake installs them
 * and OnDestroy clears them, so none outlives this component.
 */
#include "content/GameWiring.h"

#include "engine/ui/Graphic.h"
#include "flow/ManagerGameplay.h"
#include "progression/ProgressionLinks.h"
#include "ui/Localization.h"
#include "ui/ManagerSettings.h"

void GameWiring::Awake() {
    ProgressionLinks::isDemo = [] { return ManagerGameplay::IsDemo(); };
    ProgressionLinks::setReadyForNextArena = [] {
        if (ManagerGameplay::instance) ManagerGameplay::instance->isReadyForNextArena = true;
    };
    // The hook captures this reference rather than the component, and a souls text that no longer
    // exists is skipped.
    vm::Ref<vm::UIText> text = soulsText;
    ProgressionLinks::showHudSouls = [text](int souls) {
        if (vm::UIText* t = text.get()) t->text = std::to_string(souls);
    };
    // The language list of the menus starts at the stored language.
    LocalizationPackage::SetCurrentLanguage(ManagerSettings::language());
}

void GameWiring::OnDestroy() {
    ProgressionLinks::isDemo = nullptr;
    ProgressionLinks::setReadyForNextArena = nullptr;
    ProgressionLinks::showHudSouls = nullptr;
}
