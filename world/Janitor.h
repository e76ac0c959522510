#pragma once
// The clean-up every piece of debris receives: once it has lain still for a moment it is frozen
// in place and faded, then hidden and switched off (clean-up on) or left grey (clean-up off).
// Debris is never destroyed in a fight arena; only the customization arena removes what leaves
// the screen.
#include <vector>

#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/SpriteRenderer.h"

class Janitor : public vm::Component {
    VM_COMPONENT(Janitor)
public:
    static constexpr float kRestingSpeed = 0.1f;
    // Debris goes no faster than a body part may (world units per second): the side walls
    // bounce back harder than they are hit, and a dropped gun would pinball along them for ever.
    static constexpr float kMaxSpeed = 30;
    static void CapSpeed(vm::Rigidbody2D& body);
    static constexpr vm::Color kGrey{0.5f, 0.5f, 0.5f, 1};

    std::vector<vm::Ref<vm::Collider>> colliders;
    vm::Color initialSpriteColor = vm::Color::White();
    std::vector<vm::Ref<vm::Component>> behaviours;
    vm::Ref<vm::Rigidbody2D> rigidbody;
    float speed = 0;
    float idleTimer = 0;
    float colorLerpTimer = 0;
    vm::Ref<vm::SpriteRenderer> spriteRenderer; // its own sprite, else the first in its hierarchy
    bool isGarbageEnabled = true;
    // Every picture of the debris, most of them on children, each with its colour when it woke.
    std::vector<vm::Ref<vm::SpriteRenderer>> sprites;
    std::vector<vm::Color> initialColors;

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("colliders", colliders);
        v.Visit("initialSpriteColor", initialSpriteColor);
        v.Visit("behaviours", behaviours);
        v.Visit("rigidbody", rigidbody);
        v.Visit("spriteRenderer", spriteRenderer);
        v.Visit("sprites", sprites);
        v.Visit("initialColors", initialColors);
        v.Visit("isGarbageEnabled", isGarbageEnabled);
    }
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnBecameInvisible() override;

    bool isFinished() const { return finished_; }

private:
    void Finish();
    bool finished_ = false; // the fade has ended and its last step ran
};
