/*
 * Floating text that rises, trembles sideways, fades and removes itself, together with the ammo
 * count template it is made from. The template is built in code on first request and kept for as
 * long as its engine lasts. Fade and removal both run on unscaled time, so slow motion or a pause
 * does not stretch them.
 */
#include "world/WorldText.h"

#include "engine/core/Log.h"
#include "rules/Names.h"

using namespace vm;

namespace {
// The handle is kept with the engine that made it, since it means nothing in another one.
struct Resource {
    Engine* engine = nullptr;
    ObjRef object;
};
Resource g_ammoCount;

GameObject* BuildAmmoCount() {
    GameObject* t = Engine::Get().CreateTemplate(Names::Object::AmmoCount);
    auto* mesh = t->AddComponent<TextMesh>();
    mesh->fontSize = 28;
    mesh->characterSize = 0.01f;
    mesh->bold = true;
    mesh->sortingLayerName = Names::Sorting::Effects;
    mesh->sortingOrder = 100;
    mesh->outlineColor = {0.08f, 0.06f, 0.1f, 0.9f}; // white digits read on sky and snow too
    auto* wt = t->AddComponent<WorldText>();
    wt->text = mesh;
    wt->speed = 1;
    wt->sideStep = 0.5f;
    wt->time = 1;
    return t;
}
} // namespace

GameObject* WorldText::LoadResource(const std::string& name) {
    if (name != Names::Object::AmmoCount) {
        Log::Warn("no floating text named '%s'", name.c_str());
        return nullptr;
    }
    if (!Engine::Exists()) return nullptr;
    Engine* e = &Engine::Get();
    // Matching addresses are not proof enough, as a new engine may be created where an old one
    // stood; hence the further checks on the object itself.
    GameObject* kept = g_ammoCount.engine == e ? g_ammoCount.object.get() : nullptr;
    // A handle from an earlier engine may name another object in this one.
    if (!kept || !kept->isTemplate() || !kept->GetComponent<WorldText>()) {
        g_ammoCount.engine = e;
        kept = BuildAmmoCount();
        g_ammoCount.object = ObjRef(kept);
    }
    return kept;
}

// Only looks and never builds, unlike LoadResource.
bool WorldText::ResourceLoaded(const std::string& name) {
    if (name != "Ammo Count" || !Engine::Exists() || g_ammoCount.engine != &Engine::Get()) return false;
    const GameObject* kept = g_ammoCount.object.get();
    return kept && kept->isTemplate() && kept->GetComponent<WorldText>();
}

void WorldText::Awake() {
    timer = time;
    if (!text) text = GetComponent<TextMesh>();
}

void WorldText::SetText(const std::string& value, Color color) {
    if (TextMesh* t = text.get()) {
        t->text = value;
        t->color = color;
    }
    // Later calls change the words but not the clock: with a time of 1, a second call after 0.4
    // seconds still leaves the removal at about 1 second. Text that is never set is never removed,
    // as the countdown starts here.
    if (removing_) return;
    removing_ = true;
    StartRoutine(RemoveLater(timer));
}

Routine WorldText::RemoveLater(float seconds) {
    co_await WaitRealSeconds(seconds);
    Engine::Get().Destroy(gameObject());
}

void WorldText::Update() {
    const float dt = Time::unscaledDeltaTime();
    // Drawn afresh each frame, so the text jitters instead of drifting one way. With sideStep 0.5
    // and a frame of 0.02 seconds it moves at most 0.01 sideways.
    const float r = rng_.Range(-sideStep, sideStep);
    Vec3& p = transform().localPosition;
    p.x += r * dt;
    p.y += speed * dt;
    // Overwrites the alpha given to SetText. A time of zero would divide by zero, so it counts as
    // fully faded.
    if (TextMesh* t = text.get()) t->color.a = time > 0 ? Clamp01(timer / time) : 0;
    if (timer > 0) timer -= dt;
}
