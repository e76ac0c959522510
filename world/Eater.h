#pragma once
// What an eater weapon launches: it flies to a random limb of the opponent, bites it, wanders,
// and bites again until its lifetime ends; once the fight is over it flies up and away.
#include "engine/core/Engine.h"
#include "engine/render/TrailRenderer.h"

class Character;
class Limb;

class Eater : public vm::Component {
    VM_COMPONENT(Eater)
public:
    static constexpr float kBite = 0.25f;
    static constexpr float kReach = 0.1f;

    vm::Ref<Character> opponent;
    float speed = 4;
    vm::Ref<Limb> limbToAttack;
    bool isAttacking = true;
    vm::Vec2 goal{0, 0};
    float timer = 0;
    float lifetime = 8;
    float waitingTime = 0.6f;
    float waitDistance = 1;
    vm::Vec2 jiggle{1, 1};

    void Fields(vm::FieldVisitor& v) override;
    void Start() override;
    void Update() override;

private:
    void PickLimb(Character* c);
    vm::Vec2 WanderGoal() const;
};
