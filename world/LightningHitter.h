#pragma once
// What a lightning weapon launches: it drifts, shrinks and strikes the limbs of other fighters
// inside its area with bolts.
#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/render/LightningBolt.h"

class Character;
class Limb;

class LightningHitter : public vm::Component {
    VM_COMPONENT(LightningHitter)
public:
    vm::Ref<Character> character; // the launching fighter; its limbs are never targets
    vm::Ref<vm::AudioSource> audioSource;
    std::string zapSound = "Lightning Zap"; // played when the source has no clip
    vm::ObjRef boltTemplate;
    std::vector<vm::Ref<vm::LightningBolt>> bolts; // one per target, same order
    std::vector<vm::Ref<Limb>> targets;
    float timer = 0;
    float timerReset = 0.25f;
    float dTimer = 0;
    float dTimerReset = 0.1f;
    float damage = 0;

    void Fields(vm::FieldVisitor& v) override;
    void Awake() override;
    void Update() override;
    void OnBecameInvisible() override;
    void OnTriggerEnter(vm::Collider* other) override;
    void OnTriggerExit(vm::Collider* other) override;

    void Zap();
    void Remove(Limb* limb);
};
