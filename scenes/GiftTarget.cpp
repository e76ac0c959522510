#include "scenes/GiftTarget.h"

#include "engine/core/Layers.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/SpriteRenderer.h"
#include "rules/Names.h"
#include "world/Fly.h"

using namespace vm;

GameObject* BuildGiftTargetTemplate() {
    GameObject* t = Engine::Get().CreateTemplate(Names::Tag::GiftGem);
    t->tag = Names::Tag::GiftGem;
    // Only shots meet it: it flies over the fighters and their clutter without pushing them.
    const int gift = Layers::Define("Gift");
    const int projectile = Layers::NameToLayer(Names::Layer::Projectile);
    if (gift >= 0) {
        t->layer = gift;
        for (int other = 0; other < 32; ++other)
            Physics2D::IgnoreLayerCollision(gift, other, other != projectile);
    }
    // It flies by itself: shots hit it, nothing pushes it.
    auto* body = t->AddComponent<Rigidbody2D>();
    body->SetBodyType(RigidbodyType2D::Kinematic);
    auto* circle = t->AddComponent<CircleCollider2D>();
    circle->SetRadius(0.45f);
    auto* sr = t->AddComponent<SpriteRenderer>();
    sr->sprite = "Gift Gem";
    sr->sortingLayerName = Names::Sorting::Effects;
    t->AddComponent<Fly>();
    return t;
}
