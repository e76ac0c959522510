#pragma once
// The cloud save's scene side: sets the saved-games service up, runs the operations the cloud
// panel's controls trigger, and holds that panel's objects. The service's completions are
// delivered at the end of every frame, so none runs in the middle of another component's update.
#include <string>

#include "engine/core/Engine.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Widgets.h"
#include "platform/SavedGames.h"

class ManagerGPG : public vm::Component {
    VM_COMPONENT(ManagerGPG)
public:
    static inline ManagerGPG* instance = nullptr;

    vm::ObjRef SaveManagerUI;          // the cloud panel; hidden after a successful save
    vm::ObjRef SaveLoadTapBlocker;     // stops taps while a save or load runs
    vm::ObjRef SavingLoadingAnimation; // the busy animation
    vm::Ref<vm::Button> saveToCloud;   // interactable only after a successful sign-in
    vm::Ref<vm::Button> loadFromCloud; // interactable only when the cloud holds data
    vm::Ref<vm::UIText> errorLine;     // one short line telling the player what went wrong

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("SaveManagerUI", SaveManagerUI);
        v.Visit("SaveLoadTapBlocker", SaveLoadTapBlocker);
        v.Visit("SavingLoadingAnimation", SavingLoadingAnimation);
        v.Visit("saveToCloud", saveToCloud);
        v.Visit("loadFromCloud", loadFromCloud);
        v.Visit("errorLine", errorLine);
    }
    void Awake() override { instance = this; }
    void Start() override;
    void OnDestroy() override;

    // Wired to the panel's controls.
    void ConnectToGPGS();
    void ConnectAndSaveOrLoad();
    void SaveToCloud();
    void LoadFromCloud();
    void ShowGPGSaveUI();

    // The account typed into the panel (services that take one). An empty password keeps the
    // one the secret store has. Address and user are remembered in the preferences store; the
    // password never is.
    void SetAccount(const std::string& address, const std::string& user, const std::string& password);

    // Pieces the paths share.
    void ShowBusy(bool on);
    void ShowBlocker(bool on);
    void SetSaveInteractable(bool on);
    void SetLoadInteractable(bool on);
    // The player's line for a failure; an empty text clears it.
    void ShowProblem(const std::string& text);
    static std::string ProblemText(vm::SavedGameStatus status);
    static std::string NotARecordText();
    static std::string NoSavedGameText();

    static constexpr const char* kAddressKey = "Cloud Address";
    static constexpr const char* kUserKey = "Cloud User";

private:
    static void Show(const vm::ObjRef& root, bool on) {
        if (vm::GameObject* o = root.get()) o->SetActive(on);
    }
    int deliverySystem_ = -1;
};
