/*
 * Runs the cloud save from the scene's side: it configures the saved-games service, turns the
 * panel's controls into service calls and shows progress or failure on the panel. Connecting is a
 * chain of sign-in, open and read, each step started by the completion of the one before. Saving
 * and loading are handed to GameSaveManager, which is told the direction through isGoingToSave.
 * Completions are delivered by the end-of-frame system that Start adds, and they reach the panel
 * through the static instance, which can be null by then.
 */
#include "progression/ManagerGPG.h"

#include "engine/core/Log.h"
#include "platform/Preferences.h"
#include "progression/GameSaveManager.h"
#include "progression/SaveDataBundle.h"

using namespace vm;

namespace {

// The record is read on each call, so a message built after a language change already uses the new
// language. Any value other than "Russian" gives English.
bool Russian() { return SaveDataBundle::saveData.chosenLanguage == "Russian"; }

const char* Say(const char* english, const char* russian) { return Russian() ? russian : english; }

} // namespace

void ManagerGPG::Start() {
    SavedGamesConfig config;
    config.enableSavedGames = true;
    config.debugLogging = Log::IsDevelopmentBuild();
    SavedGames().SetUp(config);
    // The account typed last time; its password comes from the secret store at sign-in.
    if (SavedGames().TakesAccount() && SavedGames().AccountAddress().empty() && Prefs().HasKey(kAddressKey))
        SavedGames().SetAccount(Prefs().GetString(kAddressKey), Prefs().GetString(kUserKey), "");
    // A negative id means no system is registered yet, so a repeated Start does not add a second
    // delivery per frame.
    if (deliverySystem_ < 0)
        deliverySystem_ = Engine::Get().AddSystem(Phase::EndOfFrame, [](float) { SavedGames().DeliverCompletions(); });
}

void ManagerGPG::OnDestroy() {
    // The engine can be gone before this component is, so its existence is checked before Get is
    // called.
    if (deliverySystem_ >= 0 && Engine::Exists()) Engine::Get().RemoveSystem(deliverySystem_);
    deliverySystem_ = -1;
    // Only the current holder clears the pointer: if another ManagerGPG woke later and took it
    // over, destroying this one must not cut that one off.
    if (instance == this) instance = nullptr;
}

void ManagerGPG::SetAccount(const std::string& address, const std::string& user, const std::string& password) {
    if (!SavedGames().TakesAccount()) return;
    SavedGames().SetAccount(address, user, password);
    // Start hands these two values back to the service when it has no address yet. The password
    // goes to the service alone.
    Prefs().SetString(kAddressKey, address);
    Prefs().SetString(kUserKey, user);
}

void ManagerGPG::ConnectToGPGS() {
    // Stays on until the chain ends: a failed sign-in, a failed open and the end of the read each
    // switch it off, so a new early exit has to do the same.
    ShowBusy(true);
    ShowProblem("");
    // The completions do not capture this. They look the instance up when they run, so a panel
    // destroyed while the service was working is skipped instead of being reached through a
    // dangling pointer.
    SavedGames().SignIn([](bool success) {
        ManagerGPG* m = instance;
        // Set for both results: a failed sign-in also disables a button that an earlier success
        // had enabled.
        if (m) m->SetSaveInteractable(success);
        if (!success) {
            if (m) {
                m->ShowProblem(ProblemText(SavedGames().LastSignInStatus()));
                m->ShowBusy(false);
            }
            return;
        }
        // Opened from the network and not from a local copy, because the load button is to reflect
        // what the cloud holds now.
        SavedGames().Open(GameSaveManager::Instance().fileSaveName, DataSource::ReadNetworkOnly,
                          ConflictResolution::UseLongestPlaytime, [](SavedGameStatus status, const SavedGameMetadata& game) {
                              if (status != SavedGameStatus::Success) {
                                  if (ManagerGPG* m = instance) {
                                      m->ShowProblem(ProblemText(status));
                                      m->ShowBusy(false);
                                  }
                                  return;
                              }
                              // The read needs the metadata that the open delivers, so it can only
                              // be started from inside this completion.
                              SavedGames().Read(game, [](SavedGameStatus s, const std::vector<std::uint8_t>& data) {
                                  ManagerGPG* m = instance;
                                  if (s == SavedGameStatus::Success) {
                                      Log::Dev("SaveGameLoaded, success=%s", ToString(s));
                                      if (!data.empty()) Log::Dev("There's some data.");
                                      else Log::Dev("There's no data.");
                                      // A successful read of zero bytes is no failure: no problem
                                      // is shown, but the load button is disabled.
                                      if (m) m->SetLoadInteractable(!data.empty());
                                  } else if (m) {
                                      m->ShowProblem(ProblemText(s));
                                  }
                                  if (m) m->ShowBusy(false);
                              });
                          });
    });
}

// Goes on after either sign-in result, which is only logged. The direction is whatever
// isGoingToSave holds when the completion runs, since nothing here sets it.
void ManagerGPG::ConnectAndSaveOrLoad() {
    SavedGames().SignIn([](bool success) {
        Log::Dev("Authenticated? / %s", success ? "True" : "False");
        GameSaveManager::Instance().AutomaticallySaveOrLoad();
    });
}

void ManagerGPG::SaveToCloud() {
    ShowBlocker(true);
    ShowBusy(true);
    ShowProblem("");
    // Must be set before the next call, which takes no argument and so learns only from this flag
    // that it is to save. The blocker and the animation are still on when this method returns.
    GameSaveManager::Instance().isGoingToSave = true;
    GameSaveManager::Instance().AutomaticallySaveOrLoad();
}

void ManagerGPG::LoadFromCloud() {
    ShowBlocker(true);
    ShowBusy(true);
    ShowProblem("");
    // The same call as in SaveToCloud; false turns it into a load.
    GameSaveManager::Instance().isGoingToSave = false;
    GameSaveManager::Instance().AutomaticallySaveOrLoad();
}

void ManagerGPG::ShowGPGSaveUI() {
    ShowProblem("");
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

// The switch has no default, so a compiler that checks enum switches can point out a status added
// later. Four failures the player cannot act on share one text.
std::string ManagerGPG::ProblemText(SavedGameStatus status) {
    switch (status) {
    case SavedGameStatus::Success: return "";
    case SavedGameStatus::AuthenticationFailed:
        return Say("Wrong user name or app password", "Неверное имя или пароль приложения");
    case SavedGameStatus::NotSignedIn: return Say("Sign in first", "Сначала войдите");
    case SavedGameStatus::NetworkError: return Say("No connection to the cloud", "Нет связи с облаком");
    case SavedGameStatus::TimedOut: return Say("The cloud did not answer in time", "Облако не ответило вовремя");
    case SavedGameStatus::BadAddress:
        return Say("Check the address: it must start with https://", "Проверьте адрес: он должен начинаться с https://");
    case SavedGameStatus::NotFound: return NoSavedGameText();
    case SavedGameStatus::ServerError:
    case SavedGameStatus::BadAnswer:
    case SavedGameStatus::Busy:
    case SavedGameStatus::Unsupported:
        return Say("The cloud failed, try again later", "Облако не справилось, попробуйте позже");
    }
    // Reached only by a value outside the listed cases; it leaves the error line blank.
    return "";
}

// Concerns the content of a file that did arrive, so no service status leads here from
// ProblemText.
std::string ManagerGPG::NotARecordText() {
    return Say("The cloud file is not a Velmora save", "Файл в облаке не сохранение Velmora");
}

std::string ManagerGPG::NoSavedGameText() {
    return Say("There is no saved game in the cloud", "В облаке нет сохранённой игры");
}
