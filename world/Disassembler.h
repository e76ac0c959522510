#pragma once
// Makes an object breakable: a hard enough contact (or a Break call) scatters its pieces as
// clutter and removes the object.
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Rigidbody2D.h"

class Disassembler : public vm::Component {
    VM_COMPONENT(Disassembler)
public:
    int amountOfTokens = 0;
    vm::Ref<vm::Rigidbody2D> body;
    std::string destructionSounds; // sound set
    float firmness = 0;            // speed above which a contact breaks it
    // Every body of the hierarchy, inactive ones included: its own first (when it has one),
    // then its pieces.
    std::vector<vm::Ref<vm::Rigidbody2D>> garbage;
    float garbageAngularVelocity = 1500;
    std::vector<vm::Ref<vm::Collider>> garbageColliders;
    float garbageVelocity = 3;
    bool ignoreFirstCollision = false; // contacts never break it, only Break calls
    vm::Ref<vm::Rigidbody2D> rigidBody;
    float speed = 0;
    vm::ObjRef tokensSpawnPoint;

    void Fields(vm::FieldVisitor& v) override;
    void Awake() override;
    void FixedUpdate() override;
    void OnCollisionEnter(const vm::Collision& c) override;
    bool OnMessage(const std::string& name) override;

    void Break();
    bool isBroken() const { return broken_; }

private:
    bool broken_ = false;
};
