/*
 * On trigger contact, sets one limb burning and leaves a copy of its own object on that limb, then
 * switches itself off.
 */
#include "world/PutsOnFire.h"

#include "fighters/Character.h"
#include "fighters/Limb.h"
#include "rules/Names.h"

using namespace vm;

void PutsOnFire::Start() { col = GetComponent<Collider>(); }

void PutsOnFire::OnTriggerEnter(Collider* other) {
    if (!other) return;
    const bool isLimb = other->gameObject()->CompareTag(Names::Tag::Limb);
    // Tested ahead of done and the collider state, so neither keeps a fireball from being
    // destroyed.
    if (isFireball && !isLimb) {
        Engine::Get().Destroy(gameObject());
        return;
    }
    Collider* own = col.get();
    if (!own || !own->enabled() || done || !isLimb) return;
    Limb* limb = other->gameObject()->GetComponent<Limb>();
    if (!limb || limb->isDeactivated) return;
    if (limb->gameObject()->GetComponentInChildren<PutsOnFire>(true)) return; // already burning

    // Set before the isCustomizeable test, so touching such a character uses the flame up without
    // lighting anything.
    done = true;
    if (const Character* c = limb->character.get(); c && c->isCustomizeable) return;

    limb->SetOnFire();
    own->SetEnabled(false);
    // The copy carries `done` and the switched-off collider: it burns without spreading.
    if (GameObject* flame = Engine::Get().Instantiate(gameObject(), limb->gameObject())) {
        flame->transform.localPosition = {0, 0, 0};
        flame->transform.localScale = {1, 1, 1};
    }
    SetEnabled(false);
}
