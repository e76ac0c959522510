#include "world/Janitor.h"

#include "flow/ManagerScene.h"
#include "progression/SaveDataBundle.h"
#include "ui/ManagerSettings.h"

using namespace vm;

namespace {
constexpr int kCustomizationArena = 3;
}

void Janitor::Awake() {
    isGarbageEnabled = SaveDataBundle::saveData.garbageCollection;
    SpriteRenderer* sr = GetComponent<SpriteRenderer>();
    spriteRenderer = sr;
    if (sr) {
        initialSpriteColor = sr->color;
        sr->sortingLayerName = "Garbage";
    }
}

void Janitor::Start() {
    rigidbody = GetComponent<Rigidbody2D>();
    colliders.clear();
    for (Collider* c : gameObject()->GetComponentsInChildren<Collider>(true)) colliders.emplace_back(c);
    behaviours.clear();
    // What an editor calls behaviours: anything with an on/off switch that acts. Drawings are
    // hidden separately and bodies are frozen, so neither belongs here.
    for (Component* c : gameObject()->GetComponentsInChildren<Component>(true)) {
        if (dynamic_cast<Janitor*>(c) || dynamic_cast<Renderable*>(c) || dynamic_cast<Rigidbody2D*>(c)) continue;
        behaviours.emplace_back(c);
    }
}

void Janitor::OnBecameInvisible() {
    if (ManagerScene::instance && ManagerScene::instance->currentSceneIndex == kCustomizationArena)
        Engine::Get().Destroy(gameObject());
}

void Janitor::Update() {
    if (gameObject()->parent()) return; // held or stuck: wait until released

    const float dt = Time::deltaTime();
    Rigidbody2D* body = rigidbody.get();
    if (body && body->bodyType() != RigidbodyType2D::Static) {
        speed = body->speed();
        if (speed < kRestingSpeed) {
            if (idleTimer < ManagerSettings::garbageLifetime) idleTimer += dt;
            if (idleTimer >= ManagerSettings::garbageLifetime) {
                body->SetBodyType(RigidbodyType2D::Static);
                for (auto& c : colliders)
                    if (Collider* col = c.get()) col->SetEnabled(false);
            }
        } else {
            idleTimer = 0;
        }
        return;
    }

    if (colorLerpTimer < 1) {
        colorLerpTimer += dt;
        Color target = initialSpriteColor;
        if (isGarbageEnabled) target.a = 0;
        else target = kGrey;
        if (SpriteRenderer* sr = spriteRenderer.get())
            sr->color = Color::Lerp(initialSpriteColor, target, Clamp01(colorLerpTimer));
    }
    if (colorLerpTimer >= 1 && !finished_) Finish();
}

void Janitor::Finish() {
    finished_ = true;
    SpriteRenderer* sr = spriteRenderer.get();
    if (sr) sr->sortingLayerName = "Garbage";
    if (isGarbageEnabled) {
        if (sr) sr->SetEnabled(false);
        for (auto& b : behaviours)
            if (Component* c = b.get()) c->SetEnabled(false);
    }
    SetEnabled(false);
}
