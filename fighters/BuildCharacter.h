#pragma once
// What the fighter assembly (ManagerGameplay::BuildCharacter) puts on a new fighter: the fighter
// itself with its arms, and the controller that drives it. Until the player's controller is
// there, a small stand-in with the same name lets the assembly build.
#include "engine/core/Engine.h"
#include "fighters/Arm.h"
#include "fighters/Character.h"

#if __has_include("controls/Player.h")
#include "controls/Player.h"
#else
class Player : public vm::Component {
    VM_COMPONENT(Player)
public:
    vm::Ref<Character> character;
    vm::ObjRef meleeTemplate;
    void Fields(vm::FieldVisitor& v) override {
        v.Visit("character", character);
        v.Visit("meleeTemplate", meleeTemplate);
    }
    void Awake() override {
        character = GetComponent<Character>();
        gameObject()->name = "Player";
    }
};
#endif

#include "fighters/AI.h"

#if __has_include("controls/ManagerInput.h")
#include "controls/ManagerInput.h"
#define VELMORA_HAS_MANAGER_INPUT 1
#endif
