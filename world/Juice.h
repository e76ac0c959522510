#pragma once
// The spray of coloured droplets a damaged body part sheds: ten droplets, one a frame, that take
// the part's motion for a moment; a droplet that falls below the floor line becomes a stain on
// the floor with a splat. The effect removes itself once its last droplet is gone.
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/render/ParticleSystem.h"

class Limb;

class Juice : public vm::Component {
    VM_COMPONENT(Juice)
public:
    static constexpr int kBufferSize = 1000;

    bool applied = false;
    float applyTimer = 0.1f;
    vm::ObjRef bloodStainTemplate;
    vm::Color color = vm::Color::White();
    int juice = 10;
    vm::Ref<Limb> limb;
    std::vector<vm::Particle> particles;
    vm::Ref<vm::ParticleSystem> particleSystem;
    std::vector<std::string> splatSounds{"Juice Splat"};
    vm::Vec3 surfacePosition{0, 0, 0};
    float velocityDrop = 1;

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("applyTimer", applyTimer);
        v.Visit("bloodStainTemplate", bloodStainTemplate);
        v.Visit("color", color);
        v.Visit("juice", juice);
        v.Visit("limb", limb);
        v.Visit("particleSystem", particleSystem);
        v.Visit("splatSounds", splatSounds);
        v.Visit("velocityDrop", velocityDrop);
    }
    void Awake() override;
    void Update() override;

    int emitted() const { return emitted_; }
    bool hasFloor() const { return hasFloor_; }

private:
    void Stain(float x);

    bool hasFloor_ = false;
    int emitted_ = 0;
};
