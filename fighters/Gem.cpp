#include "fighters/Gem.h"

#include "progression/MatchMode.h"

#include <algorithm>

#include "controls/FightControls.h"
#include "engine/core/Events.h"
#include "engine/render/SpriteRenderer.h"
#include "fighters/BuildCharacter.h"
#include "fighters/Character.h"
#include "flow/ManagerGameplay.h"

using namespace vm;

void Gem::DestroyPowerControls() {
    if (GameObject* shown = instantiatedInterface.get()) Engine::Get().Destroy(shown);
    // The handle is emptied at once, because Activate builds nothing while it is set.
    instantiatedInterface.reset();
}

void Gem::DestroyDuelPowerControls(int s) {
    if (s < 0 || s > 1) return;
    if (GameObject* shown = duelInterface[s].get()) Engine::Get().Destroy(shown);
    duelInterface[s].reset();
}

void Gem::StartDuel() {
    for (int s = 0; s < 2; ++s) {
        duelEnergy[s] = 0;
        DestroyDuelPowerControls(s);
    }
}

int Gem::DuelSideOf(const Character* fighter) {
    const ManagerGameplay* g = ManagerGameplay::instance;
    if (!MatchMode::duel || !g || !fighter) return -1;
    if (fighter == g->leftCharacter.get()) return 0;
    if (fighter == g->rightCharacter.get()) return 1;
    return -1;
}

void Gem::Awake() {
    const GameObject* up = gameObject()->parent();
    const Character* owner = up ? up->GetComponentInParent<Character>() : nullptr;
    side = DuelSideOf(owner);
    if (side >= 0) {
        duelGems[side] = this;
        DestroyDuelPowerControls(side);
        Activate();
        return;
    }
    instance = this;
    DestroyPowerControls();
    Activate();
}

void Gem::OnEnable() {
    Character::OnGemDestroyed.Add(this, [this](Character* c) { ChangeCharge(c); });
}

void Gem::OnDisable() { Character::OnGemDestroyed.Remove(this); }

void Gem::OnDestroy() {
    if (instance == this) instance = nullptr;
    for (Gem*& g : duelGems)
        if (g == this) g = nullptr;
}

void Gem::Activate() {
    if (side >= 0) {
        // A duel side's powers go on its own half of the duel's HUD and answer only that side.
        if (duelInterface[side] || duelEnergy[side] != maximumEnergy) return;
        const GameObject* controls = userInterfaceTemplate.get();
        GameObject* parent = duelControlsParent[side].get();
        if (!controls || !parent) return;
        GameObject* copy = Engine::Get().Instantiate(controls, parent);
        if (!copy) return;
        // The right side's are the left's in a mirror: the punch outermost with the fist
        // towards the other fighter, the outer arrow pointing (and jumping) away from it.
        if (side == 1) copy->transform.localScale.x = -copy->transform.localScale.x;
        for (UIJumps* j : copy->GetComponentsInChildren<UIJumps>(true)) {
            j->side = side;
            j->mirrored = side == 1;
        }
        for (UIMelee* m : copy->GetComponentsInChildren<UIMelee>(true)) m->side = side;
        duelInterface[side] = copy->ref();
        Events::Emit("gem_powers", {{"gem", gameObject()->name}, {"controls", controls->name}, {"side", side == 0 ? "left" : "right"}});
        return;
    }
    // The single game's charge is not the duel's: a duel shows none of it.
    if (MatchMode::duel) return;
    if (instantiatedInterface || currentEnergy != maximumEnergy) return;
    const GameObject* controls = userInterfaceTemplate.get();
    GameObject* parent = powerControlsParent.get();
    if (!controls || !parent) return;
    GameObject* copy = Engine::Get().Instantiate(controls, parent);
    if (!copy) return;
    instantiatedInterface = copy->ref();
    Events::Emit("gem_powers", {{"gem", gameObject()->name}, {"controls", controls->name}});
}

void Gem::Start() {
    gauge = maximumEnergy > 0 ? Energy() / maximumEnergy : 0;
    gaugeShown = true;
    const ManagerGameplay* g = ManagerGameplay::instance;
    const Player* p = g ? g->player.get() : nullptr;
    const Character* c = p ? p->character.get() : nullptr;
    if (side == 1) c = g ? g->rightCharacter.get() : nullptr; // a duel's right fighter wears its own kind too
    SpriteRenderer* sr = c ? c->gemSpriteRenderer.get() : nullptr;
    if (sr && !icon.empty()) {
        // The kind's picture is menu-sized: keep the spot's drawn size.
        const Vec2 before = sr->size();
        sr->sprite = icon;
        const Vec2 after = sr->size();
        if (before.x > 0 && after.x > 0) {
            const float k = before.x / after.x;
            sr->transform().localScale.x *= k;
            sr->transform().localScale.y *= k;
        }
    }
}

void Gem::ChangeCharge(Character* character) {
    if (side >= 0) {
        // A duel side: its own defeat empties it, the other side's charges it. No soul flies,
        // so the gauge moves at once.
        DestroyDuelPowerControls(side);
        float& energy = duelEnergy[side];
        if (character && DuelSideOf(character) == side) {
            energy = 0;
            gauge = goal = 0;
            lastDirection_ = 0;
        } else {
            energy = std::min(energy + 1, maximumEnergy);
        }
        Events::Emit("gem_charge", {{"energy", energy}, {"side", side == 0 ? "left" : "right"}});
        UpdateChargeUI();
        return;
    }
    if (MatchMode::duel) return; // the player's charge waits for the next single fight
    DestroyPowerControls(); // power lasts one round at most
    if (character && character->isPlayer) {
        currentEnergy = 0;
        // The powers are gone with the defeat: a gauge still full until the soul arrives would
        // promise controls that are not there.
        gauge = goal = 0;
        lastDirection_ = 0;
    } else {
        currentEnergy = std::min(currentEnergy + 1, maximumEnergy);
    }
    Events::Emit("gem_charge", {{"energy", currentEnergy}});
}

void Gem::UpdateChargeUI() {
    start = true;
    lastDirection_ = 0;
    goal = maximumEnergy > 0 ? Energy() / maximumEnergy : 0;
}

void Gem::Update() {
    if (!start) return;
    const float dt = Time::deltaTime();
    const int direction = gauge < goal ? 1 : gauge > goal ? -1 : 0;
    // One step past the goal, then it settles on it instead of trembling around it.
    if (direction != 0 && direction == -lastDirection_) {
        gauge = goal;
        lastDirection_ = 0;
        return;
    }
    if (direction > 0) gauge += kFillRise * dt;
    else if (direction < 0) gauge -= kFillFall * dt;
    if (direction != 0) lastDirection_ = direction;
}
