#pragma once
// A HUD marker on the screen edge that points at one fighter's gem (one for each fighter).
#include "engine/core/Engine.h"
#include "engine/ui/Graphic.h"

class Character;
class Limb;

class CharacterFinder : public vm::Component {
    VM_COMPONENT(CharacterFinder)
public:
    static inline CharacterFinder* instance = nullptr; // the marker that woke last

    vm::Ref<vm::Image> arrow;
    vm::Ref<Character> character; // re-read every frame
    bool isPlayerFinder = false;
    vm::ObjRef name; // the moving part of the marker
    vm::Ref<CharacterFinder> otherFinder;
    vm::Ref<Limb> vitalLimb;

    void Fields(vm::FieldVisitor& v) override;
    void Awake() override;
    void OnDestroy() override;
    void LateUpdate() override;
    // Time left before the next look for a fighter (kept with a recorded round).
    float searchCooldown() const { return searchCooldown_; }
    void SetSearchCooldown(float seconds) { searchCooldown_ = seconds; }

private:
    Character* Follow();
    float searchCooldown_ = 0;
};
