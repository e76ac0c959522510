#pragma once
// The registry of UI roots: switches them on each load and opens the pause menu.
#include "engine/core/Engine.h"
#include "engine/core/Event.h"

// A page over the game shown from above the screens (the sponsored gift's). While it covers the
// game the menu stays shut and the back key is the page's; its owner registers it here.
class GameCover {
public:
    virtual ~GameCover() = default;
    virtual bool CoversGame() const = 0;
};

class UIUnlocks;

class ManagerUserInterface : public vm::Component {
    VM_COMPONENT(ManagerUserInterface)
    static inline ManagerUserInterface* instance = nullptr;
    static inline const GameCover* cover = nullptr;
    // The back key was pressed while the cover covers the game: its owner closes it.
    static inline vm::Event<> OnBackOverCover;

    vm::ObjRef pleaseRestartUI, uiDemo, uiGameplay, uiControls, uiUnlocks, uiPause, uiTutorial, uiCustomization;
    std::string buttonClickSound;

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("pleaseRestartUI", pleaseRestartUI);
        v.Visit("uiDemo", uiDemo);
        v.Visit("uiGameplay", uiGameplay);
        v.Visit("uiControls", uiControls);
        v.Visit("uiUnlocks", uiUnlocks);
        v.Visit("uiPause", uiPause);
        v.Visit("uiTutorial", uiTutorial);
        v.Visit("uiCustomization", uiCustomization);
        v.Visit("buttonClickSound", buttonClickSound);
    }
    void Awake() override { instance = this; }
    void OnDestroy() override {
        if (instance == this) instance = nullptr;
    }
    void OnEnable() override;
    void OnDisable() override;

    void Update() override;
    // Losing the window or going to the background mid-fight opens the menu.
    void OnApplicationPause(bool paused) override;

    void Loaded();
    // Play was chosen: the demo's layer goes under the game's and its screen goes away.
    void PlayStarted();
    void EnablePauseMenu();
    // A fight is on the screen: play or tutorial in a fight arena, not the menu's demo.
    bool IsInFight() const;
    bool IsPauseMenuOpen() const;

private:
    UIUnlocks* Banner() const;
    static void Show(const vm::ObjRef& root, bool on) {
        if (vm::GameObject* o = root.get()) o->SetActive(on);
    }
};
