#pragma once
// The player's gem core: charged by every defeated opponent, emptied by the player's own defeat.
// When it is full at the start of a round its kind's power controls appear on the fight HUD for
// that round. The gauge it animates is read by the HUD, which draws it with the kind's icon.
// In a duel each side's fighter carries one with a charge of its own that lives only as long as
// the duel: the single game's charge waits untouched for the next single fight.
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

    // A duel's two sides (0 left, 1 right): each one's charge, the gem core of its fighter, the
    // power controls it shows and the half of the duel's HUD they go on (set by that HUD).
    static inline float duelEnergy[2] = {0, 0};
    static inline Gem* duelGems[2] = {nullptr, nullptr};
    static inline vm::ObjRef duelInterface[2];
    static inline vm::ObjRef duelControlsParent[2];
    // A new duel: both sides start empty.
    static void StartDuel();

    float maximumEnergy = 1;
    vm::ObjRef userInterfaceTemplate; // this kind's power controls; may be empty
    std::string icon;                 // this kind's picture
    float goal = 0;
    bool start = false;
    float gauge = 0;        // the charge as the gauge shows it, moving towards goal
    bool gaugeShown = false; // gauge and icon are set (from Start on)
    int side = -1;           // the duel side whose core this is; -1 the single game's player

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
    static void DestroyDuelPowerControls(int side);
    // The side a duel fighter plays on, -1 outside a duel or for any other fighter.
    static int DuelSideOf(const Character* fighter);

private:
    float& Energy() { return side >= 0 ? duelEnergy[side] : currentEnergy; }
    int lastDirection_ = 0; // the gauge's last move: 1 up, -1 down
};
