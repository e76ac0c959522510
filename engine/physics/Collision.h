#pragma once
// What a contact callback receives. Pointers are valid during the callback only.
#include <span>

#include "engine/core/GameObject.h"

namespace vm {

class Collider;
class Rigidbody2D;

struct ContactPoint2D {
    Vec2 point;            // world
    Vec2 normal;           // unit, from the other collider towards ours
    float separation = 0;  // negative when overlapping
};

struct Collision {
    Collider* collider = nullptr;          // the other collider
    Collider* otherCollider = nullptr;     // ours
    Rigidbody2D* rigidbody = nullptr;      // the other collider's body, or none
    Rigidbody2D* otherRigidbody = nullptr; // our body, or none
    GameObject* gameObject = nullptr;      // the other body's object, else the other collider's
    Transform* transform = nullptr;        // of gameObject
    Vec2 relativeVelocity;                 // the other's velocity minus ours, before the step solved it
    int contactCount = 0;                  // 0 on exit
    ContactPoint2D contacts[2];

    const ContactPoint2D& GetContact(int i) const { return contacts[i < 0 ? 0 : (i > 1 ? 1 : i)]; }
    std::span<const ContactPoint2D> points() const {
        return {contacts, static_cast<size_t>(contactCount)};
    }
};

} // namespace vm
