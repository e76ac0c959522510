/*
 * Drives the cloud-save panel: account entry, sign-in, saving, loading and a picker for the stored
 * game. Buttons reach the methods through handlers registered in Awake; requests go to
 * SavedGames() or GameSaveManager, and results come back through callbacks or the four events
 * subscribed in OnEnable. Callbacks given to the service find the manager through instance rather
 * than a captured pointer, because they may arrive after it is destroyed. While a picker request
 * is pending, pickerChoice_ holds the caller's callback; loading, closing, replacement and
 * destruction each empty it before answering.
 */
#include "ui/ManagerGPG.h"

#include <utility>

#include <cstdio>
#include <ctime>

#include "engine/core/Events.h"
#include "engine/core/Log.h"
#include "rules/Names.h"
#include "ui/Screens.h"
#include "platform/HttpClient.h"
#include "platform/Preferences.h"
#include "progression/GameSaveManager.h"
#include "progression/SaveDataBundle.h"
#include "rules/GameTexts.h"
#include "rules/TextByLanguage.h"
#include "ui/ManagerUserInterface.h"

using namespace vm;

namespace {

Language Shown() { return TextLanguage(SaveDataBundle::saveData.chosenLanguage); }

std::string Say(std::string_view key) { return std::string(GameTexts::Get(key, Shown())); }

} // namespace

void ManagerGPG::Awake() {
    instance = this;
    RegisterHandlers();
}

void ManagerGPG::Start() {
    if (SavedGames().TakesAccount())
        SavedGames().SetPickerPresenter([](const PickerOptions& o, const std::vector<SavedGameMetadata>& games,
                                           PickerChoice choose) {
            // With no manager alive the request is still answered, so the service is not left
            // waiting for a choice.
            if (ManagerGPG* m = instance) m->PresentPicker(o, games, std::move(choose));
            else if (choose) choose(SelectUIStatus::InternalError, {});
        });
    SavedGamesConfig config;
    config.enableSavedGames = true;
    config.debugLogging = Log::IsDevelopmentBuild();
    SavedGames().SetUp(config);
    // The account typed last time; its password comes from the secret store at sign-in.
    if (SavedGames().TakesAccount() && Prefs().HasKey(kAddressKey)) {
        const std::string stored = Prefs().GetString(kAddressKey);
        if (AddressHoldsCredentials(stored)) {
            // Kept by an earlier version: a password in the clear has no place in the store.
            Log::Warn("cloud: the stored cloud address held a user name or password; it is forgotten");
            Prefs().SetString(kAddressKey, WithoutCredentials(stored));
        } else if (SavedGames().AccountAddress().empty()) {
            // Reached with a stored address when the service has no account yet, so one set
            // earlier in the run is not overwritten.
            SavedGames().SetAccount(stored, Prefs().GetString(kUserKey), "");
        }
    }
    // A negative id means no system is registered; the test keeps a second from being added.
    // Completion callbacks are delivered through this system.
    if (deliverySystem_ < 0)
        deliverySystem_ = Engine::Get().AddSystem(Phase::EndOfFrame, [](float) { SavedGames().DeliverCompletions(); });
}

void ManagerGPG::OnEnable() {
    using Cloud = GameSaveManager;
    // Subscriptions are keyed by this, and OnDisable removes the same four; while disabled, none
    // of them updates the panel.
    Cloud::OnBusy.Add(this, [this](bool on) {
        ShowBlocker(on);
        ShowBusy(on);
    });
    Cloud::OnProblem.Add(this, [this](CloudProblem problem, SavedGameStatus status) {
        switch (problem) {
        case CloudProblem::None: ShowProblem(""); break;
        case CloudProblem::Status: ShowProblem(ProblemText(status)); break;
        case CloudProblem::NotARecord: ShowProblem(NotARecordText()); break;
        case CloudProblem::NoSavedGame: ShowProblem(NoSavedGameText()); break;
        }
    });
    Cloud::OnSaved.Add(this, [this] {
        ShowProblem("");
        // What was just saved can be loaded back.
        SetLoadInteractable(true);
        Show(SaveManagerUI, false);
    });
    Cloud::OnRecordReplaced.Add(this, [] {
        if (ManagerUserInterface* ui = ManagerUserInterface::instance) Show(ui->pleaseRestartUI, true);
    });
}

void ManagerGPG::OnDisable() {
    GameSaveManager::OnBusy.Remove(this);
    GameSaveManager::OnProblem.Remove(this);
    GameSaveManager::OnSaved.Remove(this);
    GameSaveManager::OnRecordReplaced.Remove(this);
}

void ManagerGPG::OnDestroy() {
    screens::Handlers::Unregister(this);
    // The presenter goes before the pending choice is answered, so the service cannot open a new
    // picker on an object being torn down.
    if (SavedGames().TakesAccount()) SavedGames().SetPickerPresenter(nullptr);
    // The exchange empties the member before the call, so a callback that comes back into this
    // class finds no pending choice and cannot be answered twice.
    if (pickerChoice_) std::exchange(pickerChoice_, nullptr)(SelectUIStatus::UserClosedUI, {});
    // The engine may already be gone at shutdown, and asking for it then is avoided.
    if (deliverySystem_ >= 0 && Engine::Exists()) Engine::Get().RemoveSystem(deliverySystem_);
    deliverySystem_ = -1;
    if (instance == this) instance = nullptr;
}

// False means nothing was changed: either the service takes no account or the address holds
// credentials. The password goes to the service alone; the preferences get just the address and
// the user name.
bool ManagerGPG::SetAccount(const std::string& address, const std::string& user, const std::string& password) {
    if (!SavedGames().TakesAccount()) return false;
    // Nothing of an address that carries a password goes anywhere: not the service, not the store.
    if (AddressHoldsCredentials(address)) return false;
    SavedGames().SetAccount(address, user, password);
    Prefs().SetString(kAddressKey, address);
    Prefs().SetString(kUserKey, user);
    return true;
}

// Three steps, each started from the callback of the one before: sign in, open the save, read it.
// The result sets the buttons: saving needs a successful sign-in, loading also needs non-empty
// data. Each path that ends the chain turns the busy animation off, and a new path must do so too,
// or it would spin on.
void ManagerGPG::ConnectToGPGS() {
    ShowBusy(true);
    ShowProblem("");
    SavedGames().SignIn([](bool success) {
        ManagerGPG* m = instance;
        if (m) m->SetSaveInteractable(success);
        if (!success) {
            if (m) {
                m->ShowProblem(ProblemText(SavedGames().LastSignInStatus()));
                m->ShowBusy(false);
            }
            return;
        }
        SavedGames().Open(GameSaveManager::Instance().fileSaveName, DataSource::ReadNetworkOnly,
                          ConflictResolution::UseLongestPlaytime, [](SavedGameStatus status, const SavedGameMetadata& game) {
                              if (status != SavedGameStatus::Success) {
                                  if (ManagerGPG* m = instance) {
                                      m->ShowProblem(ProblemText(status));
                                      m->ShowBusy(false);
                                  }
                                  return;
                              }
                              SavedGames().Read(game, [](SavedGameStatus s, const std::vector<std::uint8_t>& data) {
                                  ManagerGPG* m = instance;
                                  if (s == SavedGameStatus::Success) {
                                      Log::Dev("SaveGameLoaded, success=%s", ToString(s));
                                      if (!data.empty()) Log::Dev("There's some data.");
                                      else Log::Dev("There's no data.");
                                      // An empty save is a normal answer, not a problem: no
                                      // message, and loading stays off.
                                      if (m) m->SetLoadInteractable(!data.empty());
                                  } else if (m) {
                                      m->ShowProblem(ProblemText(s));
                                  }
                                  if (m) m->ShowBusy(false);
                              });
                          });
    });
}

void ManagerGPG::ConnectAndSaveOrLoad() {
    SavedGames().SignIn([](bool success) {
        Log::Dev("Authenticated? / %s", success ? "True" : "False");
        // Runs after either answer, since the sign-in result is just logged here; whether it saves
        // or loads depends on the last value of isGoingToSave.
        GameSaveManager::Instance().AutomaticallySaveOrLoad();
    });
}

void ManagerGPG::SaveToCloud() {
    ShowBlocker(true);
    ShowBusy(true);
    ShowProblem("");
    // The flag picks the direction of the call that follows, so it is set first. The blocker and
    // animation raised above come down through OnBusy, not here.
    GameSaveManager::Instance().isGoingToSave = true;
    GameSaveManager::Instance().AutomaticallySaveOrLoad();
}

void ManagerGPG::LoadFromCloud() {
    ShowBlocker(true);
    ShowBusy(true);
    ShowProblem("");
    GameSaveManager::Instance().isGoingToSave = false;
    GameSaveManager::Instance().AutomaticallySaveOrLoad();
}

void ManagerGPG::ShowGPGSaveUI() {
    ShowProblem("");
    ShowBusy(true); // until the list is shown, or the sign-in or the listing failed
    GameSaveManager::Instance().ShowUI();
}

void ManagerGPG::ShowBusy(bool on) { Show(SavingLoadingAnimation, on); }
void ManagerGPG::ShowBlocker(bool on) { Show(SaveLoadTapBlocker, on); }

void ManagerGPG::SetSaveInteractable(bool on) {
    if (Button* b = saveToCloud.get()) b->interactable = on;
}

void ManagerGPG::SetLoadInteractable(bool on) {
    if (Button* b = loadFromCloud.get()) b->interactable = on;
}

void ManagerGPG::ShowProblem(const std::string& text) {
    if (UIText* t = errorLine.get()) t->text = text;
}

// There is no default branch, so a compiler with enum warnings can point out a status added
// without a text; the final return covers a value outside the enum. Success gives an empty line,
// which clears the display.
std::string ManagerGPG::ProblemText(SavedGameStatus status) {
    switch (status) {
    case SavedGameStatus::Success: return "";
    case SavedGameStatus::AuthenticationFailed:
        return Say("cloud.wrong_password");
    case SavedGameStatus::AccessRefused: return Say("cloud.access_refused");
    case SavedGameStatus::FolderMissing: return Say("cloud.folder_missing");
    case SavedGameStatus::CloudFull: return Say("cloud.full");
    case SavedGameStatus::NotSignedIn: return Say("cloud.sign_in_first");
    case SavedGameStatus::NetworkError: return Say("cloud.no_connection");
    case SavedGameStatus::TimedOut: return Say("cloud.timed_out");
    case SavedGameStatus::BadAddress:
        return Say("cloud.bad_address");
    case SavedGameStatus::NotFound: return NoSavedGameText();
    case SavedGameStatus::ServerError:
    case SavedGameStatus::BadAnswer:
    case SavedGameStatus::Busy:
    case SavedGameStatus::Unsupported:
        return Say("cloud.failed");
    }
    return "";
}

std::string ManagerGPG::NotARecordText() {
    return Say("cloud.not_a_record");
}

std::string ManagerGPG::NoSavedGameText() {
    return Say("cloud.no_saved_game");
}

// Each handler captures this and is filed under this as owner, which lets OnDestroy drop them
// together before the pointer goes stale.
void ManagerGPG::RegisterHandlers() {
    using screens::Handlers::Register;
    Register("ManagerGPG.OpenPanel", std::function<void()>([this] { OpenPanel(); }), this);
    Register("ManagerGPG.ClosePanel", std::function<void()>([this] { ClosePanel(); }), this);
    Register("ManagerGPG.SignIn", std::function<void()>([this] { SignInFromPanel(); }), this);
    Register("ManagerGPG.ConnectToGPGS", std::function<void()>([this] { ConnectToGPGS(); }), this);
    Register("ManagerGPG.ConnectAndSaveOrLoad", std::function<void()>([this] { ConnectAndSaveOrLoad(); }), this);
    Register("ManagerGPG.SaveToCloud", std::function<void()>([this] { SaveToCloud(); }), this);
    Register("ManagerGPG.LoadFromCloud", std::function<void()>([this] { LoadFromCloud(); }), this);
    Register("ManagerGPG.ShowGPGSaveUI", std::function<void()>([this] { ShowGPGSaveUI(); }), this);
    Register("ManagerGPG.PickerLoad", std::function<void()>([this] { PickerLoad(); }), this);
    Register("ManagerGPG.PickerDelete", std::function<void()>([this] { PickerDelete(); }), this);
    Register("ManagerGPG.PickerClose", std::function<void()>([this] { PickerClose(); }), this);
}

GameObject* ManagerGPG::BuildPanel(GameObject* parent) {
    GameObject* root = screens::Build("cloud_save", parent);
    if (!root) return nullptr;
    // Binding comes first because OpenPanel and the Show calls work through the bound fields; the
    // panel then starts hidden.
    screens::Bind(*this, root); // the panel itself is the root, "SaveManagerUI"
    root->SetActive(false);
    return root;
}

// The turn is 270 degrees a second: a frame of 1/60 second moves it by 4.5 degrees. A hidden
// animation is left where it is.
void ManagerGPG::Update() {
    // The busy animation turns on real time: the game is paused under the panel.
    if (GameObject* busy = SavingLoadingAnimation.get(); busy && busy->activeInHierarchy())
        if (Transform* spinner = busy->transform.Find(Names::Object::Spinner))
            spinner->SetLocalRotation(spinner->localRotation() - 270.0f * Time::unscaledDeltaTime());
}

void ManagerGPG::OpenPanel() {
    GameObject* panel = SaveManagerUI.get();
    if (!panel) return;
    // Fields are filled only when empty, so text typed before closing survives a reopen.
    if (InputField* f = cloudAddress.get(); f && f->text().empty()) f->SetTextWithoutNotify(SavedGames().AccountAddress());
    if (InputField* f = cloudUser.get(); f && f->text().empty()) f->SetTextWithoutNotify(SavedGames().UserName());
    if (GameObject* p = picker.get()) p->SetActive(false);
    // Say where a password typed now is kept, as it is on this machine.
    if (UIText* hint = cloudPasswordHint.get()) {
        const bool kept = SavedGames().PasswordOutlivesRun();
        auto text = [kept](Language language) {
            return std::string(kept ? GameTexts::Get("cloud.password_kept_by_keyring", language)
                                    : GameTexts::Get("cloud.password_kept_until_close", language));
        };
        // A label with TextByLanguage holds its own text per language, so both are replaced and
        // reapplied; writing hint->text alone would leave its old pair in place.
        if (auto* both = hint->gameObject()->GetComponent<TextByLanguage>()) {
            both->english = text(Language::English);
            both->russian = text(Language::Russian);
            both->Apply();
        } else {
            hint->text = text(Shown());
        }
    }
    ShowProblem("");
    panel->SetActive(true);
}

void ManagerGPG::ClosePanel() {
    // An open picker is answered as closed by the user before the panel goes, so its caller is not
    // left waiting.
    if (pickerChoice_) PickerClose();
    if (GameObject* panel = SaveManagerUI.get()) panel->SetActive(false);
}

void ManagerGPG::SignInFromPanel() {
    // A missing field falls back to the account the service already has; a field that exists
    // counts even when empty.
    const std::string address = cloudAddress.get() ? cloudAddress.get()->text() : SavedGames().AccountAddress();
    const std::string user = cloudUser.get() ? cloudUser.get()->text() : SavedGames().UserName();
    std::string password;
    if (InputField* f = cloudPassword.get()) {
        password = f->text();
        f->SetTextWithoutNotify(""); // the secret store keeps it from here on
    }
    if (AddressHoldsCredentials(address)) {
        // The field keeps the address without them, so the password is not left on the screen.
        if (InputField* f = cloudAddress.get()) f->SetTextWithoutNotify(WithoutCredentials(address));
        ShowProblem(Say("cloud.credentials_in_address"));
        return;
    }
    SetAccount(address, user, password);
    ConnectToGPGS();
}

void ManagerGPG::PresentPicker(const PickerOptions& options, const std::vector<SavedGameMetadata>& games,
                               PickerChoice choose) {
    ShowBusy(false);
    // One request can be pending at a time: an older one is closed before its callback is
    // replaced.
    if (pickerChoice_) std::exchange(pickerChoice_, nullptr)(SelectUIStatus::UserClosedUI, {});
    GameObject* list = picker.get();
    if (!list) {
        if (choose) choose(SelectUIStatus::InternalError, {});
        return;
    }
    pickerChoice_ = std::move(choose);
    // The picker shows one entry, the first in the list. An empty list gives default metadata, and
    // PickerLoad and PickerDelete test its exists flag before acting.
    pickerGame_ = games.empty() ? SavedGameMetadata{} : games.front();
    if (UIText* t = pickerTitle.get()) t->text = options.title;
    if (UIText* t = pickerEntryText.get()) t->text = games.empty() ? "" : EntryText(pickerGame_);
    if (GameObject* e = pickerEntry.get()) e->SetActive(!games.empty());
    if (GameObject* e = pickerEmpty.get()) e->SetActive(games.empty());
    list->SetActive(true);
}

void ManagerGPG::PickerLoad() {
    if (!pickerChoice_ || !pickerGame_.exists) return;
    // The picker is hidden before the answer, as the callback may start the load at once or ask
    // for the picker again.
    if (GameObject* p = picker.get()) p->SetActive(false);
    std::exchange(pickerChoice_, nullptr)(SelectUIStatus::SavedGameSelected, pickerGame_);
}

void ManagerGPG::PickerClose() {
    if (GameObject* p = picker.get()) p->SetActive(false);
    if (pickerChoice_) std::exchange(pickerChoice_, nullptr)(SelectUIStatus::UserClosedUI, {});
}

void ManagerGPG::PickerDelete() {
    // Deleting does not answer the pending choice: the picker stays open, and the player leaves it
    // through PickerClose.
    if (!pickerChoice_ || !pickerGame_.exists) return;
    ShowBlocker(true);
    ShowBusy(true);
    ShowProblem("");
    SavedGames().Delete(pickerGame_, [](SavedGameStatus status) {
        ManagerGPG* m = instance;
        if (!m) return;
        Events::Emit("cloud", {{"op", "delete"}, {"status", ToString(status)}});
        if (status == SavedGameStatus::Success) {
            m->pickerGame_ = {};
            if (GameObject* e = m->pickerEntry.get()) e->SetActive(false);
            if (GameObject* e = m->pickerEmpty.get()) e->SetActive(true);
            m->SetLoadInteractable(false);
        } else {
            Log::Warn("Error deleting game: %s", ToString(status));
            m->ShowProblem(ProblemText(status));
        }
        m->ShowBlocker(false);
        m->ShowBusy(false);
    });
}

std::string ManagerGPG::EntryText(const SavedGameMetadata& game) {
    std::string when = Say("cloud.time_unknown");
    // Zero or less counts as unknown. The value is taken as seconds since 1970: 86400 gives
    // 02.01.1970 00:00 UTC, whatever the machine's time zone.
    if (game.lastModified > 0) {
        std::time_t t = static_cast<std::time_t>(game.lastModified);
        std::tm tm{};
        gmtime_r(&t, &tm);
        char buf[32];
        std::strftime(buf, sizeof buf, "%d.%m.%Y %H:%M UTC", &tm);
        when = buf;
    }
    char size[32];
    // 1023 is shown as whole bytes, 1536 as 1.5 of the larger unit, and with a decimal comma, 1,5,
    // in Russian.
    if (game.size < 1024) {
        std::snprintf(size, sizeof size, "%lld %s", static_cast<long long>(game.size), Say("cloud.bytes").c_str());
    } else {
        std::snprintf(size, sizeof size, "%.1f %s", static_cast<double>(game.size) / 1024.0,
                      Say("cloud.kilobytes").c_str());
        if (Shown() == Language::Russian)
            for (char& c : size)
                if (c == '.') c = ',';
    }
    return game.fileName + "   " + when + "   " + size;
}
