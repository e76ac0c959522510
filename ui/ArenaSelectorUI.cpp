/*
 * Moves a position through the arena list of ManagerContent, with -1 standing for the random
 * choice. OnEnable loads the position from the saved record, the two arrow methods change it, and
 * all three finish in UpdateDisplay, which refreshes the name and picture and stores the position
 * back. OnDisable compares the position with the one held since opening and announces a net
 * change. With no content the list counts as empty and the position settles at -1.
 */
#include "ui/ArenaSelectorUI.h"

#include "engine/core/Events.h"
#include "flow/ManagerGameplay.h"
#include "flow/ManagerScene.h"
#include "progression/ManagerContent.h"
#include "progression/SaveDataBundle.h"
#include "rules/GameTexts.h"
#include "rules/Localization.h"
#include "ui/Screens.h"

using namespace vm;

namespace {
const int kHandlers = 0;
}

void ArenaSelectorUI::Bind(GameObject* root) { screens::Bind(*this, root); }

void ArenaSelectorUI::RegisterHandlers() {
    // The member pointer is bound here but the object is looked up at the press, so handlers can
    // be registered before a selector exists and do nothing without one.
    auto on = [](void (ArenaSelectorUI::*fn)()) {
        return [fn] {
            if (instance) (instance->*fn)();
        };
    };
    screens::Handlers::Register("ArenaSelectorUI.PreviousArena", on(&ArenaSelectorUI::PreviousArena), &kHandlers);
    screens::Handlers::Register("ArenaSelectorUI.NextArena", on(&ArenaSelectorUI::NextArena), &kHandlers);
    screens::Handlers::Register("ArenaSelectorUI.Open", [] {
        if (instance) instance->gameObject()->SetActive(true);
    }, &kHandlers);
    screens::Handlers::Register("ArenaSelectorUI.Close", [] {
        if (instance) instance->gameObject()->SetActive(false);
    }, &kHandlers);
}

std::string ArenaSelectorUI::RandomName(const std::string& language) {
    return std::string(GameTexts::Get("arenas.random", LanguageNamed(language))); // "" for other languages
}

int ArenaSelectorUI::Count() const {
    const ManagerContent* c = ManagerContent::instance;
    return c ? static_cast<int>(c->arenas.size()) : 0;
}

bool ArenaSelectorUI::IsLocked(int position) const {
    const ManagerContent* c = ManagerContent::instance;
    return c && position >= 0 && position < Count() && !c->arenas[position].isUnlocked;
}

void ArenaSelectorUI::OnEnable() {
    int stored = SaveDataBundle::saveData.selectedArena;
    if (stored < -1 || stored >= Count()) stored = -1; // junk in the record reads as random, as in the fights
    // Both start equal, so going one arena forward and back again before closing counts as no
    // change in OnDisable.
    previousArenaIndex = arenaIndex = stored;
    UpdateDisplay();
}

void ArenaSelectorUI::OnDisable() {
    if (arenaIndex == previousArenaIndex) return;
    previousArenaIndex = arenaIndex;
    Events::Emit("arena_chosen", {{"arena", arenaIndex}});
    // Only a fight moves on; the customization arena leaves for the chosen arena by itself.
    const ManagerScene* scene = ManagerScene::instance;
    if (ManagerGameplay* g = ManagerGameplay::instance;
        g && !g->isDemo && scene && scene->currentSceneIndex >= ManagerGameplay::kFirstFightArena)
        g->isReadyForNextArena = true;
}

void ArenaSelectorUI::NextArena() {
    const int last = Count() - 1;
    // With four arenas and only 2 locked, a step from 1 lands on 3, and a step from 3 gives 4,
    // past the end, so it wraps to -1.
    ++arenaIndex;
    if (arenaIndex > last) {
        arenaIndex = -1;
    } else if (arenaIndex > 0) {
        while (arenaIndex <= last && IsLocked(arenaIndex)) ++arenaIndex;
        if (arenaIndex > last) arenaIndex = -1;
    }
    UpdateDisplay();
}

void ArenaSelectorUI::PreviousArena() {
    const int last = Count() - 1;
    --arenaIndex;
    // With four arenas and only 3 locked, stepping back from -1 gives -2, wraps to 3 and moves
    // down to 2.
    if (arenaIndex < -1) arenaIndex = last;
    if (arenaIndex >= 1) {
        while (arenaIndex >= 0 && IsLocked(arenaIndex)) --arenaIndex;
        if (arenaIndex < 0) arenaIndex = -1;
    }
    UpdateDisplay();
}

void ArenaSelectorUI::UpdateDisplay() {
    const ManagerContent* c = ManagerContent::instance;
    if (!c || arenaIndex < 0 || arenaIndex >= Count()) {
        if (UIText* t = arenaName.get()) t->text = RandomName(Localization::CurrentLanguage());
        if (Image* img = arenaSprite.get()) img->sprite = randomArenaImage;
    } else {
        const auto& arena = c->arenas[arenaIndex];
        if (UIText* t = arenaName.get()) t->text = arena.localizedName;
        if (Image* img = arenaSprite.get()) img->sprite = arena.sprite;
    }
    SaveDataBundle::saveData.selectedArena = arenaIndex;
}
