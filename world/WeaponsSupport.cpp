/*
 * Free functions through which weapons reach the audio manager, the camera shake and the events
 * log. Those singletons may be absent, in which case the request is dropped quietly. The hierarchy
 * helpers accept a null object and do nothing or return nothing for it.
 */
#include "world/WeaponsSupport.h"

#include "engine/anim/CameraFollow.h"
#include "engine/core/Events.h"
#include "engine/core/Random.h"
#include "rules/ManagerSettings.h"
#include "rules/Names.h"
#include "world/Janitor.h"

using namespace vm;

namespace weapons {

void MakeSound(const std::string& set, const Transform& where, SoundGroup group) {
    if (set.empty()) return;
    // The listener is told before the audio manager is checked, so it hears requests even when
    // nothing can play them.
    if (soundListener) soundListener(set, where.position(), group);
    if (ManagerAudio::instance) ManagerAudio::instance->MakeSound(set, where, group);
}

void MakeMeleeClashSound(const Transform& where) {
    ManagerAudio* audio = ManagerAudio::instance;
    if (audio && !audio->meleeCollisionSounds.empty()) {
        // This path bypasses MakeSound and must notify the listener itself; the fallback below
        // leaves that to MakeSound, so a clash is reported once either way.
        if (soundListener) soundListener("Melee Clash", where.position(), SoundGroup::Collisions);
        audio->MakeSound(audio->meleeCollisionSounds, where, SoundGroup::Collisions);
        return;
    }
    MakeSound("Melee Clash", where, SoundGroup::Collisions);
}

Janitor* AddJanitor(GameObject* obj) {
    if (!obj) return nullptr;
    // Reusing the existing component makes repeated calls harmless: an object never gets a second
    // one from here.
    if (auto* j = obj->GetComponent<Janitor>()) return j;
    return obj->AddComponent<Janitor>();
}

bool HasJanitor(const GameObject* obj) { return obj && obj->GetComponent<Janitor>(); }

void Shake(int preset) {
    if (!ManagerSettings::isShakingEnabled()) return;
    if (CameraShake* s = CameraShake::instance()) s->Shake(preset);
}

void Shake(const std::string& preset) {
    if (!ManagerSettings::isShakingEnabled()) return;
    if (CameraShake* s = CameraShake::instance()) s->Shake(preset);
}

void SetLayerRecursive(GameObject* obj, int layer) {
    // A negative layer leaves the whole hierarchy as it was.
    if (!obj || layer < 0) return;
    obj->layer = layer;
    for (GameObject* ch : obj->children()) SetLayerRecursive(ch, layer);
}

void CollectColliders(const GameObject* obj, std::vector<Collider*>& out) {
    if (!obj) return;
    obj->GetComponentsInChildren(out, true);
}

Color RandomLightColor() {
    const float r = Random::Range(0.5f, 1.0f);
    const float g = Random::Range(0.5f, 1.0f);
    const float b = Random::Range(0.5f, 1.0f);
    return {r, g, b, 1};
}

GameObject* FindActiveChildContaining(GameObject* root, const char* part) {
    if (!root) return nullptr;
    for (GameObject* ch : root->children()) {
        // An inactive child hides its whole subtree from the search. A match deep inside one child
        // also comes before a later sibling: with children "Arm" (holding "Skin 2") and "Skin",
        // looking for "Skin" returns "Skin 2".
        if (!ch->activeInHierarchy()) continue;
        if (ch->name.find(part) != std::string::npos) return ch;
        if (GameObject* deeper = FindActiveChildContaining(ch, part)) return deeper;
    }
    return nullptr;
}

void SortAgainstSkin(GameObject* limb, const std::vector<Ref<SpriteRenderer>>& sprites) {
    GameObject* skin = FindActiveChildContaining(limb, Names::Part::Skin);
    if (!skin) return;
    auto* skinSprite = skin->GetComponent<SpriteRenderer>();
    auto* own = limb->GetComponent<SpriteRenderer>();
    if (!skinSprite) return;
    // With the skin at 5, a limb at 3 gives the sprites order 6, and a limb at 7 gives them 4.
    // Equal orders count as the skin not being above, so 5 and 5 also give 4. A limb without a
    // picture counts as below its skin.
    const bool skinAbove = !own || skinSprite->sortingOrder > own->sortingOrder;
    const int order = skinAbove ? skinSprite->sortingOrder + 1 : skinSprite->sortingOrder - 1;
    for (const auto& ref : sprites) {
        SpriteRenderer* sr = ref.get();
        // Inactive sprites keep their old order, so they need another call once they are shown.
        if (sr && sr->gameObject()->activeInHierarchy()) sr->sortingOrder = order;
    }
}

void EmitShot(const char* side, int itemPosition) {
    // Event and field names are plain strings, so the compiler will not notice if a rename here
    // breaks a reader of the log.
    Events::Emit("shot", {{"side", side}, {"item", itemPosition}});
}

void EmitProjectileHit(const char* kind, const char* target) {
    Events::Emit("projectile_hit", {{"kind", kind}, {"target", target}});
}

void EmitExplosion(Vec2 at, float radius) {
    Events::Emit("explosion", {{"x", at.x}, {"y", at.y}, {"radius", radius}});
}

} // namespace weapons
