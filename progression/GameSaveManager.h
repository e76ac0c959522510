#pragma once
// Talks to the cloud saved-games service and converts between its bytes and the save record.
// One plain object, made when first used. Its completion handlers run on the main thread;
// every path that fails ends with the tap blocker and the busy animation hidden.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/SavedGames.h"

class GameSaveManager {
public:
    static GameSaveManager& Instance();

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
