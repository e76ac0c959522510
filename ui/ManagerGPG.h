#pragma once
// The cloud save's scene side: sets the saved-games service up, runs the operations the cloud
// panel's controls trigger, and holds that panel's objects. The service's completions are
// delivered at the end of every frame, so none runs in the middle of another component's update.
#include <string>
#include <vector>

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
    // The panel's account fields and the in-game picker (the WebDAV service has none of its own).
    vm::Ref<vm::InputField> cloudAddress, cloudUser, cloudPassword;
    vm::ObjRef picker, pickerEntry, pickerEmpty;
    vm::Ref<vm::UIText> pickerTitle, pickerEntryText;
    vm::Ref<vm::UIText> cloudPasswordHint; // where a typed password is kept, as it is on this machine

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("SaveManagerUI", SaveManagerUI);
        v.Visit("SaveLoadTapBlocker", SaveLoadTapBlocker);
        v.Visit("SavingLoadingAnimation", SavingLoadingAnimation);
        v.Visit("saveToCloud", saveToCloud);
        v.Visit("loadFromCloud", loadFromCloud);
        v.Visit("errorLine", errorLine);
        v.Visit("cloudAddress", cloudAddress);
        v.Visit("cloudUser", cloudUser);
        v.Visit("cloudPassword", cloudPassword);
        v.Visit("cloudPasswordHint", cloudPasswordHint);
        v.Visit("picker", picker);
        v.Visit("pickerEntry", pickerEntry);
        v.Visit("pickerEmpty", pickerEmpty);
        v.Visit("pickerTitle", pickerTitle);
        v.Visit("pickerEntryText", pickerEntryText);
    }
    void Awake() override;
    // The panel's and the pause menu's handlers by name; a scene calls it before it builds the
    // screens that name them (Awake runs after the scene is built).
    void RegisterHandlers();
    void Start() override;
    void Update() override;
    // While enabled, the panel shows what the cloud logic reports.
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // Wired to the panel's controls.
    void ConnectToGPGS();
    void ConnectAndSaveOrLoad();
    void SaveToCloud();
    void LoadFromCloud();
    void ShowGPGSaveUI();

    // Builds the panel's screen (content/screens/cloud_save.json) under `parent`, hidden, and
    // takes its nodes as the fields above.
    vm::GameObject* BuildPanel(vm::GameObject* parent);
    // The panel: opened from the pause menu ("ManagerGPG.OpenPanel"), closed by its own button.
    void OpenPanel();
    void ClosePanel();
    // Sign in with what the fields hold; the password field is emptied at once.
    void SignInFromPanel();
    // The picker: the listed saved games, and the player's answer.
    void PresentPicker(const vm::PickerOptions& options, const std::vector<vm::SavedGameMetadata>& games,
                       vm::PickerChoice choose);
    void PickerLoad();
    void PickerDelete();
    void PickerClose();
    // "save_game   25.12.2026 13:18 UTC   2.9 KB" in the player's language.
    static std::string EntryText(const vm::SavedGameMetadata& game);

    // The account typed into the panel (services that take one). An empty password keeps the
    // one the secret store has. Address and user are remembered in the preferences store; the
    // password never is. An address that carries a user or password is taken nowhere (false).
    bool SetAccount(const std::string& address, const std::string& user, const std::string& password);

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
    vm::PickerChoice pickerChoice_;
    vm::SavedGameMetadata pickerGame_;
};
