/*
 * Breaks an object into loose pieces, once. Awake lists the bodies and colliders of the hierarchy,
 * stops those colliders from hitting one another and leaves the janitor of the pieces disabled
 * while the object is whole. FixedUpdate keeps the latest speed, OnCollisionEnter compares it with
 * firmness, and Break, reached from there or by message, frees the pieces and wakes their
 * janitors.
 */
#include "world/Disassembler.h"

#include "engine/core/Random.h"
#include "engine/physics/Physics2D.h"
#include "world/Janitor.h"
#include "world/WeaponsSupport.h"

using namespace vm;

void Disassembler::Fields(FieldVisitor& v) {
    v.Visit("amountOfTokens", amountOfTokens);
    v.Visit("body", body);
    v.Visit("destructionSounds", destructionSounds);
    v.Visit("firmness", firmness);
    v.Visit("garbage", garbage);
    v.Visit("garbageAngularVelocity", garbageAngularVelocity);
    v.Visit("garbageColliders", garbageColliders);
    v.Visit("garbageVelocity", garbageVelocity);
    v.Visit("ignoreFirstCollision", ignoreFirstCollision);
    v.Visit("rigidBody", rigidBody);
    v.Visit("speed", speed);
    v.Visit("tokensSpawnPoint", tokensSpawnPoint);
}

void Disassembler::Awake() {
    GameObject* self = gameObject();
    auto* own = self->GetComponent<Rigidbody2D>();
    body = own;
    rigidBody = own;

    std::vector<Rigidbody2D*> bodies;
    self->GetComponentsInChildren(bodies, true);
    garbage.clear();
    if (own) garbage.emplace_back(own);
    for (Rigidbody2D* rb : bodies)
        if (rb != own) garbage.emplace_back(rb);

    std::vector<Collider*> cols;
    weapons::CollectColliders(self, cols);
    garbageColliders.clear();
    for (Collider* c : cols) garbageColliders.emplace_back(c);
    // Visits each pair once: three colliders give (0,1), (0,2) and (1,2).
    for (size_t i = 0; i < cols.size(); ++i)
        for (size_t j = i + 1; j < cols.size(); ++j) Physics2D::IgnoreCollision(cols[i], cols[j]);

    for (const auto& r : garbage) {
        Rigidbody2D* piece = r.get();
        // The object's own body is in the list too; the whole object must not get a janitor as a
        // piece does.
        if (!piece || piece->gameObject() == self) continue;
        if (Janitor* j = weapons::AddJanitor(piece->gameObject())) j->SetEnabled(false);
    }
}

void Disassembler::FixedUpdate() {
    // An item held in a hand has no body of its own until it is dropped.
    if (Rigidbody2D* rb = gameObject()->GetComponent<Rigidbody2D>()) {
        rigidBody = rb;
        speed = rb->speed();
    } else {
        // With no body of its own the item counts as still, so only the other body's speed can
        // exceed a firmness of zero or more.
        speed = 0;
    }
}

void Disassembler::OnCollisionEnter(const Collision& c) {
    if (ignoreFirstCollision) return;
    const float v = c.rigidbody ? c.rigidbody->speed() : 0.0f;
    // Strictly above: at firmness 5 a speed of 5 holds and 5.1 breaks.
    if (speed > firmness || v > firmness) Break();
}

bool Disassembler::OnMessage(const std::string& name) {
    if (name != "Break") return false;
    Break();
    return true;
}

void Disassembler::Break() {
    // A further contact or message must not scatter the pieces again.
    if (broken_) return;
    broken_ = true;
    GameObject* self = gameObject();
    Rigidbody2D* own = self->GetComponent<Rigidbody2D>();
    const float ownSpin = own ? own->angularVelocity() : 0.0f;
    for (const auto& r : garbage) {
        Rigidbody2D* piece = r.get();
        if (!piece || piece->gameObject() == self) continue;
        GameObject* obj = piece->gameObject();
        // Detached first, so that destroying the object below does not take the piece along.
        obj->SetParent(nullptr, true);
        obj->SetActive(true);
        const float a = Random::Range(-garbageVelocity, garbageVelocity);
        const float b = Random::Range(-garbageVelocity, garbageVelocity);
        piece->SetVelocity(piece->velocity() + Vec2{a, b});
        const float spin = Random::Range(-garbageAngularVelocity, garbageAngularVelocity);
        // The piece inherits the whole object's spin: 200 plus a draw of -500 adds -300.
        piece->SetAngularVelocity(piece->angularVelocity() + ownSpin + spin);
        if (Janitor* j = obj->GetComponent<Janitor>()) j->SetEnabled(true);
        else weapons::AddJanitor(obj);
    }
    weapons::MakeSound(destructionSounds, transform(), weapons::SoundGroup::Destructions);
    Engine::Get().Destroy(self);
}
