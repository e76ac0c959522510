#pragma once
// The first-play tutorial: numbered pages over a real fight, with tap blockers so the player reads
// a page before acting. Some steps wait for the fight: the opponent hit (2), the guns dropped for
// the melee weapon (4), a tap anywhere (6), the opponent defeated (7). Until step 7 nobody can be
// hurt for good; from step 7 the opponent is fragile and fights back. Its layout is
// content/screens/tutorial.json; Bind takes the nodes by their field names.
#include <vector>

#include "engine/core/Engine.h"

class NewTutorial : public vm::Component {
    VM_COMPONENT(NewTutorial)
public:
    static constexpr int kLastStep = 12;
    static constexpr float kSafeHealth = 100000;
    static constexpr float kFinalFightHealth = 5;

    static inline NewTutorial* instance = nullptr;

    std::vector<vm::ObjRef> tutorialScreens; // page k shows at step k
    vm::ObjRef tapBlockOverlay, tapBlockScreen, tapBlockLeftSideOfScreen;
    vm::ObjRef opponentPointer, playerPointer;
    int step = 0;
    bool aiHealthChangedToNormal = false;
    bool aiCanMove = false;

    ~NewTutorial() override {
        if (instance == this) instance = nullptr;
    }
    void Fields(vm::FieldVisitor& v) override {
        v.Visit("tutorialScreens", tutorialScreens);
        v.Visit("tapBlockOverlay", tapBlockOverlay);
        v.Visit("tapBlockScreen", tapBlockScreen);
        v.Visit("tapBlockLeftSideOfScreen", tapBlockLeftSideOfScreen);
        v.Visit("opponentPointer", opponentPointer);
        v.Visit("playerPointer", playerPointer);
    }
    void Awake() override { instance = this; }
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;

    void AgreeToTutorial();
    void DeclineTutorial();
    void NextStep(float delay);
    void CloseScreen();

    // True while a page is on the screen and the tutorial runs.
    bool IsRunning() const { return running_; }
    // The page of the current step when it is shown, else none.
    vm::GameObject* ShownPage() const;

    void Bind(vm::GameObject* screenRoot);
    // Handlers of the pages' buttons (before the screen is built).
    static void RegisterHandlers();

private:
    void SceneLoaded();
    void ShowPage(int k);
    void HideAll();
    void Follow(const vm::ObjRef& pointer, vm::GameObject* chest);
    vm::Routine AdvanceLater(float delay);
    bool running_ = false;
    bool advancing_ = false; // a step change is on its way
    vm::RoutineId advance_ = 0;
};
