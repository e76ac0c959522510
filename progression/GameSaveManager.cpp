#include "progression/GameSaveManager.h"

#include "engine/core/Events.h"
#include "engine/core/Log.h"
#include "ui/ManagerGPG.h"
#include "progression/SaveDataBundle.h"
#include "ui/ManagerUserInterface.h"

using namespace vm;

namespace {

void DevLog(const std::string& text) { Log::Dev("%s", text.c_str()); }
void DevWarn(const std::string& text) {
    if (Log::IsDevelopmentBuild()) Log::Write(LogLevel::Warn, text);
}

void EndOperation() {
    if (ManagerGPG* m = ManagerGPG::instance) {
        m->ShowBlocker(false);
        m->ShowBusy(false);
    }
}

void Problem(const std::string& text) {
    if (ManagerGPG* m = ManagerGPG::instance) m->ShowProblem(text);
}

void Emit(const char* op, SavedGameStatus status) {
    Events::Emit("cloud", {{"op", op}, {"status", ToString(status)}});
}

} // namespace

GameSaveManager& GameSaveManager::Instance() {
    static GameSaveManager instance;
    return instance;
}

bool GameSaveManager::isUserAuthenticated() const { return SavedGames().IsSignedIn(); }

void GameSaveManager::AutomaticallySaveOrLoad() {
    if (!isUserAuthenticated()) {
        DevLog("SaveToCloud: Not authenticated!");
        Problem(ManagerGPG::ProblemText(SavedGameStatus::NotSignedIn));
        EndOperation();
        return;
    }
    Open(fileSaveName);
}

void GameSaveManager::Open(const std::string& name) {
    SavedGames().Open(name, DataSource::ReadNetworkOnly, ConflictResolution::UseLongestPlaytime,
                      [](SavedGameStatus status, const SavedGameMetadata& game) {
                          Instance().SavedGameOpened(status, game);
                      });
}

void GameSaveManager::SavedGameOpened(SavedGameStatus status, const SavedGameMetadata& game) {
    if (status != SavedGameStatus::Success) {
        DevWarn(std::string("Error opening game: ") + ToString(status));
        Problem(ManagerGPG::ProblemText(status));
        Emit(isGoingToSave ? "save" : "load", status);
        EndOperation();
        return;
    }
    if (isGoingToSave) {
        Log::Info("Saving progress to the cloud... filename: %s", fileSaveName.c_str());
        auto bytes = SaveDataBundle::ToByteArray(SaveDataBundle::saveData);
        if (!bytes) {
            // Nothing is sent rather than a broken record.
            Log::Warn("Error saving game: the record could not be serialized");
            Problem(ManagerGPG::ProblemText(SavedGameStatus::BadAnswer));
            EndOperation();
            return;
        }
        SavedGames().Commit(game, SavedGameMetadataUpdate{}, std::move(*bytes),
                            [](SavedGameStatus s, const SavedGameMetadata& g) { Instance().SavedGameWritten(s, g); });
    } else {
        Log::Info("Loading progress from the cloud... filename: %s", game.fileName.c_str());
        SavedGames().Read(game, [](SavedGameStatus s, const std::vector<std::uint8_t>& data) {
            Instance().SavedGameLoaded(s, data);
        });
    }
}

void GameSaveManager::SavedGameWritten(SavedGameStatus status, const SavedGameMetadata& game) {
    Emit("save", status);
    if (status == SavedGameStatus::Success) {
        Log::Info("Game %s written", game.description.c_str());
        if (ManagerGPG* m = ManagerGPG::instance) {
            m->ShowProblem("");
            // What was just saved can be loaded back.
            m->SetLoadInteractable(true);
            if (GameObject* panel = m->SaveManagerUI.get()) panel->SetActive(false);
        }
    } else {
        Log::Warn("Error saving game: %s", ToString(status));
        Problem(ManagerGPG::ProblemText(status));
    }
    EndOperation();
}

void GameSaveManager::SavedGameLoaded(SavedGameStatus status, const std::vector<std::uint8_t>& data) {
    if (status == SavedGameStatus::Success) {
        Log::Info("SaveGameLoaded, success=%s", ToString(status));
        if (!data.empty()) {
            Log::Warn("There was some data!");
            if (SaveDataBundle::FromByteArray(std::span<const std::uint8_t>(data))) {
                Emit("load", status);
                Problem("");
                if (ManagerUserInterface* ui = ManagerUserInterface::instance)
                    if (GameObject* notice = ui->pleaseRestartUI.get()) notice->SetActive(true);
            } else {
                // The current record stays; asking for a restart would promise a change that
                // did not happen.
                Emit("load", SavedGameStatus::BadAnswer);
                Problem(ManagerGPG::NotARecordText());
            }
        } else {
            Log::Warn("Data is empty, there is no previously saved game!");
            Emit("load", SavedGameStatus::NotFound);
            Problem(ManagerGPG::NoSavedGameText());
        }
    } else {
        Log::Warn("Error reading game: %s", ToString(status));
        Emit("load", status);
        Problem(ManagerGPG::ProblemText(status));
    }
    EndOperation();
}

void GameSaveManager::ShowUI() {
    if (isUserAuthenticated()) {
        ShowSelectUI();
        return;
    }
    SavedGames().SignIn([](bool success) {
        DevLog(std::string("Authenticated? / ") + (success ? "True" : "False"));
        if (success) {
            Instance().ShowSelectUI();
        } else {
            Problem(ManagerGPG::ProblemText(SavedGames().LastSignInStatus()));
            EndOperation();
        }
    });
}

void GameSaveManager::ShowSelectUI() {
    PickerOptions options;
    options.title = SavedGames().UserName() + "'s Velmora Saved Progress";
    options.maxDisplayed = 1;
    options.savedGameName = fileSaveName;
    options.showCreate = false;
    options.showDelete = true;
    SavedGames().ShowPicker(options, [](SelectUIStatus status, const SavedGameMetadata& game) {
        Instance().OnSavedGameSelected(status, game);
    });
}

void GameSaveManager::OnSavedGameSelected(SelectUIStatus status, const SavedGameMetadata& game) {
    if (status == SelectUIStatus::SavedGameSelected) {
        LoadSelectedInUISaveFromCloud(game);
        return;
    }
    Log::Info("%s", ToString(status));
    if (status != SelectUIStatus::UserClosedUI)
        Problem(ManagerGPG::ProblemText(status == SelectUIStatus::TimeoutError          ? SavedGameStatus::TimedOut
                                        : status == SelectUIStatus::AuthenticationError ? SavedGameStatus::NotSignedIn
                                                                                         : SavedGameStatus::ServerError));
    EndOperation();
}

void GameSaveManager::LoadSelectedInUISaveFromCloud(const SavedGameMetadata& game) {
    if (!isUserAuthenticated()) {
        Log::Info("LoadFromCloud: Not authenticated!");
        EndOperation();
        return;
    }
    Log::Info("Loading game progress from the cloud.");
    isGoingToSave = false;
    // The picker's load runs as the load control's does: taps wait for it to end.
    if (ManagerGPG* m = ManagerGPG::instance) {
        m->ShowBlocker(true);
        m->ShowBusy(true);
    }
    Open(game.fileName);
}
