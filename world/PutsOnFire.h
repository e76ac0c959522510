#pragma once
// A flame that sets the first limb it touches on fire and then burns on that limb.
#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"

class PutsOnFire : public vm::Component {
    VM_COMPONENT(PutsOnFire)
public:
    vm::Ref<vm::Collider> col;
    bool done = false;       // it has set a limb on fire already
    bool isFireball = false; // gone on touching anything that is not a limb

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("col", col);
        v.Visit("done", done);
        v.Visit("isFireball", isFireball);
    }
    void Start() override;
    void OnTriggerEnter(vm::Collider* other) override;
};
