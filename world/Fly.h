#pragma once
// The sponsored gift target: it crosses the arena swaying for at most 10 s. When the player's
// shot breaks it ("Break"), it raises OnGiftBroken; the gift client answers by muting the music,
// pausing and opening the gift page.
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Event.h"

class Fly : public vm::Component {
    VM_COMPONENT(Fly)
public:
    static constexpr float kLifetime = 10;
    static inline vm::Event<> OnGiftBroken;
    static inline int minReward = 5;  // kept for bound controls; the reward comes from the page's client
    static inline int maxReward = 15;

    float speed = 2.4f;        // travel, units a second
    float angle = 0;           // sway phase
    float angleSpeed = 2.5f;   // phase change a second
    float minMaxPoint = 1.2f;  // phase bound
    float force = 18;          // sway amplitude, degrees
    bool gotMinSide = false;   // rising
    bool gotMaxSide = true;    // falling; it starts falling
    bool willMoveOtherSide = false; // travels to the right
    std::string openSound = "Gift Open";

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("speed", speed);
        v.Visit("angle", angle);
        v.Visit("angleSpeed", angleSpeed);
        v.Visit("minMaxPoint", minMaxPoint);
        v.Visit("force", force);
        v.Visit("gotMinSide", gotMinSide);
        v.Visit("gotMaxSide", gotMaxSide);
        v.Visit("willMoveOtherSide", willMoveOtherSide);
        v.Visit("openSound", openSound);
    }
    void Awake() override;
    void Update() override;
    bool OnMessage(const std::string& name) override;

    void Break();
    bool isBroken() const { return broken_; }

private:
    bool broken_ = false;
};
