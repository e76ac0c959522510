/*
 * Drives cloud saving and loading as a chain of asynchronous service calls: a game is opened
 * first, and the completion of that open either commits the current record or reads the stored
 * bytes. The direction is held in isGoingToSave, which is read when the open completes, so it must
 * be set before the open and left alone until then. A load can also begin in the service's picker,
 * after a sign-in if one is needed, and then joins the same chain. Results go out through the
 * static events, and a chain ends by raising OnBusy with false.
 */
#include "progression/GameSaveManager.h"

#include "engine/core/Events.h"
#include "engine/core/Log.h"
#include "progression/SaveDataBundle.h"

using namespace vm;

namespace {

void DevLog(const std::string& text) { Log::Dev("%s", text.c_str()); }
void DevWarn(const std::string& text) {
    if (Log::IsDevelopmentBuild()) Log::Write(LogLevel::Warn, text);
}

void EndOperation() { GameSaveManager::OnBusy.Raise(false); }

// The default status fills the event's second argument for problems found here, where the service
// itself reported no error.
void Problem(CloudProblem problem, SavedGameStatus status = SavedGameStatus::Success) {
    GameSaveManager::OnProblem.Raise(problem, status);
}
void Problem(SavedGameStatus status) { Problem(CloudProblem::Status, status); }

void Emit(const char* op, SavedGameStatus status) {
    Events::Emit("cloud", {{"op", op}, {"status", ToString(status)}});
}

} // namespace

GameSaveManager& GameSaveManager::Instance() {
    static GameSaveManager instance;
    return instance;
}

bool GameSaveManager::isUserAuthenticated() const { return SavedGames().IsSignedIn(); }

// Raises only the false side of OnBusy, on failure; the caller is expected to have raised true and
// chosen the direction.
void GameSaveManager::AutomaticallySaveOrLoad() {
    if (!isUserAuthenticated()) {
        DevLog("SaveToCloud: Not authenticated!");
        Problem(SavedGameStatus::NotSignedIn);
        EndOperation();
        return;
    }
    Open(fileSaveName);
}

void GameSaveManager::Open(const std::string& name) {
    // The handler captures nothing and reaches the object through Instance(), so it holds no
    // pointer that could go stale while the service works.
    SavedGames().Open(name, DataSource::ReadNetworkOnly, ConflictResolution::UseLongestPlaytime,
                      [](SavedGameStatus status, const SavedGameMetadata& game) {
                          Instance().SavedGameOpened(status, game);
                      });
}

void GameSaveManager::SavedGameOpened(SavedGameStatus status, const SavedGameMetadata& game) {
    if (status != SavedGameStatus::Success) {
        DevWarn(std::string("Error opening game: ") + ToString(status));
        Problem(status);
        Emit(isGoingToSave ? "save" : "load", status);
        EndOperation();
        return;
    }
    if (isGoingToSave) {
        Log::Info("Saving progress to the cloud... filename: %s", fileSaveName.c_str());
        // The record is serialized now, after the open has completed, so changes made while
        // waiting for the service are included in what is sent.
        auto bytes = SaveDataBundle::ToByteArray(SaveDataBundle::saveData);
        if (!bytes) {
            // Nothing is sent rather than a broken record.
            Log::Warn("Error saving game: the record could not be serialized");
            Problem(SavedGameStatus::BadAnswer);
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
        OnSaved.Raise();
    } else {
        Log::Warn("Error saving game: %s", ToString(status));
        Problem(status);
    }
    EndOperation();
}

// A successful read can still fail as a load. No bytes is logged as NotFound and bytes that do not
// parse as BadAnswer, so the event log tells the three outcomes apart.
void GameSaveManager::SavedGameLoaded(SavedGameStatus status, const std::vector<std::uint8_t>& data) {
    if (status == SavedGameStatus::Success) {
        Log::Info("SaveGameLoaded, success=%s", ToString(status));
        if (!data.empty()) {
            Log::Warn("There was some data!");
            if (SaveDataBundle::FromByteArray(std::span<const std::uint8_t>(data))) {
                Emit("load", status);
                Problem(CloudProblem::None);
                OnRecordReplaced.Raise();
            } else {
                // The current record stays; asking for a restart would promise a change that
                // did not happen.
                Emit("load", SavedGameStatus::BadAnswer);
                Problem(CloudProblem::NotARecord);
            }
        } else {
            Log::Warn("Data is empty, there is no previously saved game!");
            Emit("load", SavedGameStatus::NotFound);
            Problem(CloudProblem::NoSavedGame);
        }
    } else {
        Log::Warn("Error reading game: %s", ToString(status));
        Emit("load", status);
        Problem(status);
    }
    EndOperation();
}

// Without a sign-in the picker waits for the sign-in's completion; a refused sign-in ends the
// operation here, before any picker appears.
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
            Problem(SavedGames().LastSignInStatus());
            EndOperation();
        }
    });
}

void GameSaveManager::ShowSelectUI() {
    PickerOptions options;
    options.title = SavedGames().UserName() + "'s Velmora Saved Progress";
    options.maxDisplayed = 1;
    options.savedGameName = fileSaveName;
    // Creating is not offered because this path only loads: a new entry would have nothing to
    // read.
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
    // Closing the picker is a choice, not a failure, so it shows no message. Errors without a
    // counterpart of their own become ServerError.
    if (status != SelectUIStatus::UserClosedUI)
        Problem(status == SelectUIStatus::TimeoutError          ? SavedGameStatus::TimedOut
                                        : status == SelectUIStatus::AuthenticationError ? SavedGameStatus::NotSignedIn
                                                                                         : SavedGameStatus::ServerError);
    EndOperation();
}

void GameSaveManager::LoadSelectedInUISaveFromCloud(const SavedGameMetadata& game) {
    if (!isUserAuthenticated()) {
        Log::Info("LoadFromCloud: Not authenticated!");
        EndOperation();
        return;
    }
    Log::Info("Loading game progress from the cloud.");
    // The flag may still be true from an earlier save. Without this reset the completed open would
    // commit the current record over the game the player chose to load.
    isGoingToSave = false;
    // The picker's load runs as the load control's does: taps wait for it to end.
    OnBusy.Raise(true);
    // Only the name is taken from the picked entry; opening it again gives the read metadata
    // fetched from the network with conflicts resolved.
    Open(game.fileName);
}
