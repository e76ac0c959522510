#pragma once
// Placed on surfaces: sounds, particles and marks where projectiles strike.
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/physics/Collision.h"

class ProjectileHitsSurfaceCollisionEffect : public vm::Component {
    VM_COMPONENT(ProjectileHitsSurfaceCollisionEffect)
public:
    vm::Color graphicsColor = vm::Color::White();
    vm::ObjRef particlesTemplate;
    vm::ObjRef graphicsTemplate;
    std::string penetrationSounds;
    // The marks one surface keeps; the oldest goes when a new one would pass the bound.
    int maxMarks = 48;

    void Fields(vm::FieldVisitor& v) override;
    void OnCollisionEnter(const vm::Collision& c) override;

private:
    std::vector<vm::ObjRef> marks_;
    size_t nextMark_ = 0;
};
