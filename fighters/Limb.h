#pragma once
// A body part of a fighter: its health and what the fighter and its arms read of it.
// This is the field set the fighter needs; the damage rules (cracks, fire, freezing, collision
// damage, destruction and the soul) complete it.
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/physics/Physics2D.h"
#include "engine/render/SpriteRenderer.h"
#include "fighters/Arm.h"
#include "fighters/Character.h"
#include "ui/ManagerSettings.h"

class Limb : public vm::Component {
    VM_COMPONENT(Limb)
public:
    vm::Ref<Character> character;
    vm::Ref<vm::Collider> collider;
    vm::Ref<vm::Rigidbody2D> rigidbody;
    vm::Ref<vm::SpriteRenderer> spriteRenderer;
    vm::Ref<vm::SpriteRenderer> cracksSpriteRenderer;
    vm::Ref<vm::HingeJoint2D> hj2d;
    float health = 4;
    float speed = 0; // squared
    vm::Color initialColor = vm::Color::White();
    float colorFadeTimer = 0;
    float damageTimer = 0.5f;
    float damageDelay = 0.5f;
    float fireDamageTimer = 0.5f;
    float minSpeedToPlayCollisionSound = 25;
    bool isVital = false;
    bool isOnFire = false;
    bool isFrozen = false;
    bool isDeactivated = false;
    bool hasCollidedWithOpponentLimb = false;
    bool checkedDamageForTutorial = false;
    bool coloredPlasticeMaterial = false;
    vm::ObjRef juice;
    // Sound sets by name.
    std::vector<std::string> damageSounds, metalDamageSounds, grassDamageSounds, rubberDamageSounds,
        plasticDamageSounds, glassDamageSounds, rockDamageSounds, cartonDamageSounds, cottonDamageSounds;
    std::vector<std::string> collisionSounds, destructionSounds, gemBreakSounds;

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("character", character);
        v.Visit("collider", collider);
        v.Visit("rigidbody", rigidbody);
        v.Visit("spriteRenderer", spriteRenderer);
        v.Visit("cracksSpriteRenderer", cracksSpriteRenderer);
        v.Visit("hj2d", hj2d);
        v.Visit("health", health);
        v.Visit("damageDelay", damageDelay);
        v.Visit("minSpeedToPlayCollisionSound", minSpeedToPlayCollisionSound);
        v.Visit("juice", juice);
        v.Visit("damageSounds", damageSounds);
        v.Visit("metalDamageSounds", metalDamageSounds);
        v.Visit("grassDamageSounds", grassDamageSounds);
        v.Visit("rubberDamageSounds", rubberDamageSounds);
        v.Visit("plasticDamageSounds", plasticDamageSounds);
        v.Visit("glassDamageSounds", glassDamageSounds);
        v.Visit("rockDamageSounds", rockDamageSounds);
        v.Visit("cartonDamageSounds", cartonDamageSounds);
        v.Visit("cottonDamageSounds", cottonDamageSounds);
        v.Visit("collisionSounds", collisionSounds);
        v.Visit("destructionSounds", destructionSounds);
        v.Visit("gemBreakSounds", gemBreakSounds);
    }

    void Awake() override {
        health = static_cast<float>(ManagerSettings::characterLimbHealth());
        rigidbody = GetComponent<vm::Rigidbody2D>();
        collider = GetComponent<vm::Collider>();
        spriteRenderer = GetComponent<vm::SpriteRenderer>();
        if (spriteRenderer) initialColor = spriteRenderer->color;
        cracksSpriteRenderer = FindCracks(gameObject());
        if (cracksSpriteRenderer && spriteRenderer)
            cracksSpriteRenderer->sortingLayerName = spriteRenderer->sortingLayerName;
        hj2d = GetComponent<vm::HingeJoint2D>();
    }

    // The single entry for damage. Stand-in rule until the damage work lands: the fighter goes
    // ragdoll, health drops, and a part at zero becomes dead weight.
    void Damage(vm::Vec2 chipsPosition, float damage, bool withSound, bool damageByFire) {
        if (isDeactivated) return;
        if (auto* c = character.get()) c->Ragdoll();
        if (health - damage > 0) {
            health -= damage;
            return;
        }
        health = 0;
        DestroyLimb();
    }
    void SetOnFire() { isOnFire = true; }
    void DestroyLimb() {
        if (isDeactivated) return;
        const bool vital = isVital;
        Deactivate();
        if (vital)
            if (auto* c = character.get()) c->Defeat();
    }
    // Dead weight: the part leaves every list of its fighter.
    void Deactivate() {
        if (isDeactivated) return;
        isDeactivated = true;
        hasCollidedWithOpponentLimb = false;
        Character* c = character.get();
        if (!c) return;
        Erase(c->activeLimbs, vm::Ref<Limb>(this));
        Erase(c->rigidbodies, rigidbody);
        Erase(c->colliders, collider);
        Erase(c->joints, hj2d);
        for (Arm* arm : {c->backArm.get(), c->frontArm.get()})
            if (arm) Erase(arm->rigidbodies, rigidbody);
    }

private:
    template <class T>
    static void Erase(std::vector<T>& list, const T& value) {
        if (!value) return;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == value) {
                list.erase(list.begin() + static_cast<long>(i));
                return;
            }
    }
    // The first object of the part (itself included, hierarchy order) whose name holds "Cracks".
    static vm::SpriteRenderer* FindCracks(vm::GameObject* o) {
        if (o->name.find("Cracks") != std::string::npos)
            if (auto* s = o->GetComponent<vm::SpriteRenderer>()) return s;
        for (auto* ch : o->children())
            if (auto* s = FindCracks(ch)) return s;
        return nullptr;
    }
};
