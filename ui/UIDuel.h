#pragma once
// A duel's screens: its HUD (each side's gem gauge in its gem colour, the score, the left side's
// pause button, the places of each side's gem powers; the arrows in it belong to the fight
// controls) and the results of a finished duel with Rematch and Menu. Layouts:
// content/screens/duel_hud.json and duel_results.json.
#include "engine/core/Engine.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Widgets.h"

class UIDuel : public vm::Component {
    VM_COMPONENT(UIDuel)
public:
    static inline UIDuel* instance = nullptr;

    vm::ObjRef duelPanel;           // the duel's part of the HUD
    vm::Ref<vm::UIText> duelScore;  // "2 : 1"
    vm::Ref<vm::Image> duelGemLeft, duelGemRight;         // each side's gauge: its kind's picture, dim
    vm::Ref<vm::Image> duelGemFillLeft, duelGemFillRight; // and its charge over it
    vm::ObjRef duelPowersLeft, duelPowersRight;           // where each side's gem powers appear
    vm::ObjRef duelPause;
    vm::ObjRef results;             // the results screen's root
    vm::Ref<vm::UIText> duelWinner, duelFinalScore;

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("duelPanel", duelPanel);
        v.Visit("duelScore", duelScore);
        v.Visit("duelGemLeft", duelGemLeft);
        v.Visit("duelGemRight", duelGemRight);
        v.Visit("duelGemFillLeft", duelGemFillLeft);
        v.Visit("duelGemFillRight", duelGemFillRight);
        v.Visit("duelPowersLeft", duelPowersLeft);
        v.Visit("duelPowersRight", duelPowersRight);
        v.Visit("duelPause", duelPause);
        v.Visit("duelWinner", duelWinner);
        v.Visit("duelFinalScore", duelFinalScore);
    }
    void Awake() override;
    void OnDestroy() override;
    void LateUpdate() override;

    // Takes the nodes of the two built screens by their names.
    void Bind(vm::GameObject* hudScreen, vm::GameObject* resultsScreen);
    // Handlers of the two screens (before they are built).
    static void RegisterHandlers();
    // The results of a duel won by `winner` (0 left, 1 right); -1 hides them.
    void ShowResults(int winner);
    static std::string ScoreText(int left, int right);

private:
    int shownWinner_ = -1;
};
