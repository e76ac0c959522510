#include "fighters/Gem.h"

#include "progression/MatchMode.h"

#include <algorithm>

#include "engine/core/Events.h"
#include "engine/render/SpriteRenderer.h"
#include "fighters/BuildCharacter.h"
#include "fighters/Character.h"
#include "flow/ManagerGameplay.h"

using namespace vm;

void Gem::DestroyPowerControls() {
    if (GameObject* shown = instantiatedInterface.get()) Engine::Get().Destroy(shown);
    instantiatedInterface.reset();
}

void Gem::Awake() {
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
}

void Gem::Activate() {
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
    gauge = maximumEnergy > 0 ? currentEnergy / maximumEnergy : 0;
    gaugeShown = true;
    const ManagerGameplay* g = ManagerGameplay::instance;
    const Player* p = g ? g->player.get() : nullptr;
    const Character* c = p ? p->character.get() : nullptr;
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
    goal = maximumEnergy > 0 ? currentEnergy / maximumEnergy : 0;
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
