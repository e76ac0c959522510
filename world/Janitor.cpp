/*
 * Takes loose debris through rest, freeze, fade and a last step. Awake records the pictures with
 * their colours and the clean-up setting, Start gathers the body, the colliders and the components
 * to switch off, and Update moves the debris on by the state of its body: one that is not static
 * is watched for rest, a static or missing one is faded. The static body type is thus itself the
 * sign that the resting phase is over. Finish runs once and ends with the component switching
 * itself off.
 */
#include "world/Janitor.h"

#include "flow/ManagerScene.h"
#include "progression/SaveDataBundle.h"
#include "rules/ManagerSettings.h"
#include "rules/Names.h"

using namespace vm;

namespace {
constexpr int kCustomizationArena = 3;
}

void Janitor::Awake() {
    // The setting is read here once, so a later change of the saved switch does not reach debris
    // that already woke.
    isGarbageEnabled = SaveDataBundle::saveData.garbageCollection;
    // Templates draw on children ("Picture"), so the whole hierarchy fades, not just the root.
    SpriteRenderer* own = GetComponent<SpriteRenderer>();
    sprites.clear();
    initialColors.clear();
    if (own) sprites.emplace_back(own);
    for (SpriteRenderer* sr : gameObject()->GetComponentsInChildren<SpriteRenderer>(true))
        if (sr != own) sprites.emplace_back(sr);
    for (auto& ref : sprites) {
        SpriteRenderer* sr = ref.get();
        initialColors.push_back(sr->color);
        sr->sortingLayerName = Names::Sorting::Garbage;
    }
    spriteRenderer = sprites.empty() ? Ref<SpriteRenderer>() : sprites.front();
    if (!initialColors.empty()) initialSpriteColor = initialColors.front();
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

void Janitor::CapSpeed(Rigidbody2D& body) {
    if (body.bodyType() != RigidbodyType2D::Dynamic) return;
    const Vec2 v = body.velocity();
    // A body falling at (0, -60) has a squared length of 3600 against 900 and leaves with (0,
    // -30): the direction stays.
    if (v.SqrLength() > kMaxSpeed * kMaxSpeed) body.SetVelocity(v.Normalized() * kMaxSpeed);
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
        CapSpeed(*body);
        speed = body->speed();
        if (speed < kRestingSpeed) {
            if (idleTimer < ManagerSettings::garbageLifetime) idleTimer += dt;
            if (idleTimer >= ManagerSettings::garbageLifetime) {
                // Freezing changes the branch: from the next frame on the static body sends Update
                // to the fade below.
                body->SetBodyType(RigidbodyType2D::Static);
                for (auto& c : colliders)
                    if (Collider* col = c.get()) col->SetEnabled(false);
            }
        } else {
            // Any movement starts the wait again, so only an unbroken rest leads to freezing.
            idleTimer = 0;
        }
        return;
    }

    if (colorLerpTimer < 1) {
        colorLerpTimer += dt;
        for (size_t i = 0; i < sprites.size() && i < initialColors.size(); ++i) {
            SpriteRenderer* sr = sprites[i].get();
            if (!sr) continue;
            // The blend starts from the stored colour, not the current one, so at a timer of 0.25
            // a white sprite turning grey stands at 0.875 per channel.
            const Color from = initialColors[i];
            Color target = from;
            if (isGarbageEnabled) target.a = 0;
            else target = kGrey;
            sr->color = Color::Lerp(from, target, Clamp01(colorLerpTimer));
        }
    }
    if (colorLerpTimer >= 1 && !finished_) Finish();
}

void Janitor::Finish() {
    finished_ = true;
    for (auto& ref : sprites)
        if (SpriteRenderer* sr = ref.get()) {
            sr->sortingLayerName = Names::Sorting::Garbage;
            if (isGarbageEnabled) sr->SetEnabled(false);
        }
    if (isGarbageEnabled) {
        // Trails, lines and the like go with the pictures.
        for (Renderable* r : gameObject()->GetComponentsInChildren<Renderable>(true)) r->SetEnabled(false);
        for (auto& b : behaviours)
            if (Component* c = b.get()) c->SetEnabled(false);
    }
    SetEnabled(false);
}
