#pragma once
// The goal screen: every catalogue entry as a tile, locked ones with their price first and owned
// ones after. A tap on a locked tile makes it the goal; its unlock button buys it at once. The
// current goal wears the crawling "Marching Ants" frame. Its layout is
// content/screens/goal_selection.json; Bind takes the nodes by their field names.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/ScrollRect.h"

class GoalSelectionUI : public vm::Component {
    VM_COMPONENT(GoalSelectionUI)
public:
    // The kind behind a tile. Not the numbering of the goal pick.
    enum class UnlockType : int32_t { item = 0, skin = 1, pose = 2, material = 3, gem = 4, arena = 5 };

    static inline GoalSelectionUI* instance = nullptr;

    vm::Ref<vm::ScrollRect> scroll;
    vm::ObjRef buttonExample; // the tile copied for every entry; kept switched off
    std::string marchingAnts = "Marching Ants";
    vm::ObjRef contentPanel;
    std::vector<vm::ObjRef> createdButtons;
    vm::Ref<vm::UIText> soulsAmount;

    // Set when its object wakes, or by the scene that builds it switched off.
    ~GoalSelectionUI() override {
        if (instance == this) instance = nullptr;
    }

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("scroll", scroll);
        v.Visit("buttonExample", buttonExample);
        v.Visit("marchingAnts", marchingAnts);
        v.Visit("contentPanel", contentPanel);
        v.Visit("soulsAmount", soulsAmount);
    }
    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void OnDestroy() override;

    void BuildButtons();
    void CreateButton(int id, const std::string& name, const std::string& sprite, int price, UnlockType unlockType);

    // Shows the screen over whatever is on; a fight waits under it.
    void Open();
    void Close();

    // Takes the nodes of a built goal screen by their names.
    void Bind(vm::GameObject* screenRoot);
    // Handlers of the goal screen and of the controls that open it (before the screens are built).
    static void RegisterHandlers();

    // The unlock button's words, for a price the player can or cannot pay now.
    static std::string UnlockLabel(bool affordable, const std::string& language);

private:
    void ChooseGoal(int id, UnlockType unlockType, vm::GameObject* button);
    void BuyNow(int id, UnlockType unlockType);
    static void SetWillUnlock(UnlockType unlockType);
    bool pausedTheGame_ = false;
};
