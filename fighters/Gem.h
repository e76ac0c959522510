#pragma once
// The player's gem core: charged by every defeated opponent, emptied by the player's own defeat.
// When it is full at the start of a round its kind's power controls appear on the fight HUD for
// that round. The gauge it animates is read by the HUD, which draws it with the kind's icon.
#include <string>

#include "engine/core/Engine.h"

class Character;

class Gem : public vm::Component {
    VM_COMPONENT(Gem)
public:
    static constexpr float kFillRise = 0.5f;  // gauge per game second, up
    static constexpr float kFillFall = 0.75f; // and down

    static inline Gem* instance = nullptr;
    static inline float currentEnergy = 0;       // lives for the whole run, never saved
    static inline vm::ObjRef instantiatedInterface; // the power controls on the HUD, or none
    static inline vm::ObjRef powerControlsParent;   // where power controls go: the HUD, set by it

    float maximumEnergy = 1;
    vm::ObjRef userInterfaceTemplate; // this kind's power controls; may be empty
    std::string icon;                 // this kind's picture
    float goal = 0;
    bool start = false;
    float gauge = 0;        // the charge as the gauge shows it, moving towards goal
    bool gaugeShown = false; // gauge and icon are set (from Start on)

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("maximumEnergy", maximumEnergy);
        v.Visit("userInterfaceTemplate", userInterfaceTemplate);
        v.Visit("icon", icon);
    }
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Start() override;
    void Update() override;

    void ChangeCharge(Character* character);
    void UpdateChargeUI();
    void Activate();

    static void DestroyPowerControls();

private:
    int lastDirection_ = 0; // the gauge's last move: 1 up, -1 down
};
