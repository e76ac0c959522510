/*
 * Builds the template of the gift gem: a kinematic body with a circle collider of radius 0.45, a
 * sprite on the Effects layer, and Fly to move it.
 */
#include "content/GiftTarget.h"

#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/SpriteRenderer.h"
#include "world/Fly.h"

using namespace vm;

GameObject* BuildGiftTargetTemplate() {
    GameObject* t = Engine::Get().CreateTemplate("Gift Gem");
    t->tag = "Gift Gem";
    // It flies by itself: shots hit it, nothing pushes it.
    auto* body = t->AddComponent<Rigidbody2D>();
    body->SetBodyType(RigidbodyType2D::Kinematic);
    auto* circle = t->AddComponent<CircleCollider2D>();
    circle->SetRadius(0.45f);
    auto* sr = t->AddComponent<SpriteRenderer>();
    sr->sprite = "Gift Gem";
    sr->sortingLayerName = "Effects";
    t->AddComponent<Fly>();
    return t;
}
