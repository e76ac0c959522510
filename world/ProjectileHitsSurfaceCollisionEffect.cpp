/*
 * Answers a hit from an object tagged as a projectile with a sound, optional particles and an
 * optional tinted mark, and recycles the marks it tracks as a ring.
 */
#include "world/ProjectileHitsSurfaceCollisionEffect.h"

#include "engine/render/SpriteRenderer.h"
#include "rules/Names.h"
#include "world/WeaponsSupport.h"

using namespace vm;

void ProjectileHitsSurfaceCollisionEffect::Fields(FieldVisitor& v) {
    v.Visit("graphicsColor", graphicsColor);
    v.Visit("particlesTemplate", particlesTemplate);
    v.Visit("graphicsTemplate", graphicsTemplate);
    v.Visit("penetrationSounds", penetrationSounds);
    v.Visit("maxMarks", maxMarks);
}

void ProjectileHitsSurfaceCollisionEffect::OnCollisionEnter(const Collision& c) {
    if (!c.collider || !c.collider->gameObject()->CompareTag(Names::Tag::Projectile) || !c.gameObject) return;
    const Vec2 at = c.gameObject->transform.position();
    weapons::MakeSound(penetrationSounds, transform(), weapons::SoundGroup::Collisions);
    if (GameObject* tmpl = particlesTemplate.get()) Engine::Get().Instantiate(tmpl, at, tmpl->transform.rotation());
    GameObject* tmpl = graphicsTemplate.get();
    if (!tmpl) return;
    GameObject* mark = Engine::Get().Instantiate(tmpl, at, 0);
    if (!mark) return;
    if (auto* sr = mark->GetComponentInChildren<SpriteRenderer>(true)) sr->color = graphicsColor;
    // A long burst of fire must not grow the scene without end: the oldest mark makes room.
    if (maxMarks <= 0) return;
    // A maxMarks of zero or less has already returned, so those marks go untracked and without
    // limit, and the cast never sees a negative number.
    if (marks_.size() < static_cast<size_t>(maxMarks)) {
        marks_.emplace_back(mark);
        return;
    }
    // With maxMarks 3, hits one to three fill slots 0 to 2; the fourth replaces slot 0, the
    // oldest, and moves nextMark_ to 1.
    if (GameObject* old = marks_[nextMark_].get()) Engine::Get().Destroy(old);
    marks_[nextMark_] = ObjRef(mark);
    nextMark_ = (nextMark_ + 1) % marks_.size();
}
