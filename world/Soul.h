#pragma once
// The glowing pickup a defeated fighter releases: it drifts from where it appeared to the
// winner's gem and, on arrival, makes the gem blink, settles the souls of the fight and
// refreshes the goal bar, exactly once.
#include <string>

#include "engine/core/Engine.h"
#include "engine/render/ParticleSystem.h"

class Character;

class Soul : public vm::Component {
    VM_COMPONENT(Soul)
public:
    static constexpr float kArrivalDistance = 0.1f;

    vm::Ref<Character> characterWhoWon;
    bool hasPlayedAnimation = false;
    float lerpTime = 0;
    vm::Ref<vm::ParticleSystem> ps;
    std::string receivedSoulSound = "Soul Received"; // a sound set
    vm::ObjRef soulReceivedParticles;               // template placed on the gem on arrival
    float speed = 1;
    vm::Vec2 startPosition{0, 0};
    vm::ObjRef target;
    bool toPlayer = false;

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("characterWhoWon", characterWhoWon);
        v.Visit("ps", ps);
        v.Visit("receivedSoulSound", receivedSoulSound);
        v.Visit("soulReceivedParticles", soulReceivedParticles);
        v.Visit("speed", speed);
        v.Visit("target", target);
    }
    void Awake() override;
    void Start() override;
    void Update() override;

    // Called right after the soul is made from the loser's soul template.
    void SetTargetAndColor(Character* whoDied);

    bool hasArrived() const { return arrived_; }
    vm::Color color() const { return color_; }

private:
    void Arrive();
    void TargetLost();

    vm::Color color_ = vm::Color::White();
    bool playerLost_ = false;
    bool hadTarget_ = false;
    bool arrived_ = false;
    bool settled_ = false;
};
