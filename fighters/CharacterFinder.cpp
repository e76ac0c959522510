#include "fighters/CharacterFinder.h"

#include "engine/core/Camera.h"
#include "engine/ui/RectTransform.h"
#include "fighters/Character.h"
#include "flow/ManagerScene.h"
#include "progression/ManagerData.h"

void CharacterFinder::Fields(vm::FieldVisitor& v) {
    v.Visit("arrow", arrow);
    v.Visit("character", character);
    v.Visit("isPlayerFinder", isPlayerFinder);
    v.Visit("name", name);
    v.Visit("otherFinder", otherFinder);
    v.Visit("vitalLimb", vitalLimb);
}

void CharacterFinder::Awake() { instance = this; }

void CharacterFinder::OnDestroy() {
    if (instance == this) instance = nullptr;
}

// The fighter this marker follows. Fighters come with arena loads, so the look-up runs only when
// the one followed is gone, and then at most a few times a second.
Character* CharacterFinder::Follow() {
    if (Character* c = character.get(); c && c->isPlayer == isPlayerFinder) return c;
    character = nullptr;
    searchCooldown_ -= vm::Time::unscaledDeltaTime();
    if (searchCooldown_ > 0) return nullptr;
    searchCooldown_ = 0.25f;
    for (Character* c : vm::Engine::Get().FindObjectsOfType<Character>())
        if (c->isPlayer == isPlayerFinder) {
            character = c;
            return c;
        }
    return nullptr;
}

void CharacterFinder::LateUpdate() {
    if (ManagerScene::instance && ManagerScene::instance->currentSceneIndex < 4) return;
    Character* c = Follow();
    vm::GameObject* marker = name.get();
    if (!c || !marker) return;

    if (vm::Image* a = arrow.get()) {
        if (isPlayerFinder)
            a->color = ManagerData::color();
        else if (auto* sr = c->gemSpriteRenderer.get())
            a->color = vm::Color{sr->color.r, sr->color.g, sr->color.b, 1};
    }

    if (c->isDefeated || !c->gem) {
        if (marker->activeSelf()) marker->SetActive(false);
        return;
    }
    if (!marker->activeSelf()) marker->SetActive(true);
    vm::Camera* cam = ManagerScene::sceneCamera.get();
    if (!cam) cam = vm::Camera::main();
    if (!cam) return;
    const float x = cam->WorldToScreenPoint(c->gem->transform.position()).x;
    auto* rect = marker->GetComponent<vm::RectTransform>();
    auto* own = gameObject()->GetComponent<vm::RectTransform>();
    if (rect && own) {
        // On the strip's middle line, whatever its pivot: a marker on the bottom edge is cut in half.
        const vm::Rect strip = own->ScreenRect();
        rect->SetScreenPosition({x, strip.y + strip.h * 0.5f});
    }
    else
        marker->transform.SetPosition(vm::Vec2{x, transform().position().y});
}
