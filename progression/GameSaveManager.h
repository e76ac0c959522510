#pragma once
// Talks to the cloud saved-games service and converts between its bytes and the save record.
// One plain object, made when first used. Its completion handlers run on the main thread;
// every path that fails ends with the tap blocker and the busy animation hidden. It reports
// through the events below; the cloud panel listens and shows them.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "platform/SavedGames.h"

// The line the player is shown about the last operation.
enum class CloudProblem {
    None,        // clears the line
    Status,      // what the service answered (the status that comes with it)
    NotARecord,  // the cloud held bytes that are not a save record
    NoSavedGame, // the cloud held nothing
};

class GameSaveManager {
public:
    static GameSaveManager& Instance();

    // An operation is running (true; taps wait and the busy animation shows) or has ended.
    static inline vm::Event<bool> OnBusy;
    static inline vm::Event<CloudProblem, vm::SavedGameStatus> OnProblem;
    // The record reached the cloud, so it can be loaded back.
    static inline vm::Event<> OnSaved;
    // A record from the cloud is now the current one; it takes effect after a restart.
    static inline vm::Event<> OnRecordReplaced;

    bool isGoingToSave = false; // the pending open is for a save rather than a load
    std::string fileSaveName = "save_game";

    bool isUserAuthenticated() const;

    void AutomaticallySaveOrLoad();

    // The picker path.
    void ShowUI();
    void ShowSelectUI();
    void OnSavedGameSelected(vm::SelectUIStatus status, const vm::SavedGameMetadata& game);
    void LoadSelectedInUISaveFromCloud(const vm::SavedGameMetadata& game);

    // Completions of the service's calls.
    void SavedGameOpened(vm::SavedGameStatus status, const vm::SavedGameMetadata& game);
    void SavedGameLoaded(vm::SavedGameStatus status, const std::vector<std::uint8_t>& data);
    void SavedGameWritten(vm::SavedGameStatus status, const vm::SavedGameMetadata& game);

private:
    GameSaveManager() = default;
    void Open(const std::string& name);
};
