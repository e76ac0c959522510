#include "platform/SavedGames.h"

namespace vm {

const char* ToString(SavedGameStatus status) {
    switch (status) {
    case SavedGameStatus::Success: return "Success";
    case SavedGameStatus::NotSignedIn: return "NotSignedIn";
    case SavedGameStatus::AuthenticationFailed: return "AuthenticationFailed";
    case SavedGameStatus::AccessRefused: return "AccessRefused";
    case SavedGameStatus::FolderMissing: return "FolderMissing";
    case SavedGameStatus::CloudFull: return "CloudFull";
    case SavedGameStatus::NetworkError: return "NetworkError";
    case SavedGameStatus::TimedOut: return "TimedOut";
    case SavedGameStatus::ServerError: return "ServerError";
    case SavedGameStatus::BadAnswer: return "BadAnswer";
    case SavedGameStatus::BadAddress: return "BadAddress";
    case SavedGameStatus::NotFound: return "NotFound";
    case SavedGameStatus::Busy: return "Busy";
    case SavedGameStatus::Unsupported: return "Unsupported";
    }
    // Reached only by a value outside the enum. With no default case, compilers can warn when a
    // new status lacks its name here.
    return "Unknown";
}

const char* ToString(SelectUIStatus status) {
    switch (status) {
    case SelectUIStatus::SavedGameSelected: return "SavedGameSelected";
    case SelectUIStatus::UserClosedUI: return "UserClosedUI";
    case SelectUIStatus::InternalError: return "InternalError";
    case SelectUIStatus::TimeoutError: return "TimeoutError";
    case SelectUIStatus::AuthenticationError: return "AuthenticationError";
    }
    return "Unknown";
}

void CompletionQueue::Post(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.push_back(std::move(fn));
}

// Takes the whole batch under the lock, then runs it unlocked. A completion may therefore call
// Post() without deadlocking on the mutex, and what it posts waits for the next call. Empty
// functions are skipped but still counted in the result.
int CompletionQueue::RunPending() {
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ready.swap(pending_);
    }
    for (auto& fn : ready)
        if (fn) fn();
    return static_cast<int>(ready.size());
}

bool CompletionQueue::Empty() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_.empty();
}

void UnavailableSavedGames::SignIn(SignInDone done) {
    completions_.Post([done] {
        if (done) done(false);
    });
}

// The name is captured by value, since the caller's string may be gone when the completion runs.
// The metadata returned carries that name and `exists` false.
void UnavailableSavedGames::Open(const std::string& name, DataSource, ConflictResolution, OpenDone done) {
    completions_.Post([done, name] {
        SavedGameMetadata game;
        game.fileName = name;
        if (done) done(SavedGameStatus::NotSignedIn, game);
    });
}

void UnavailableSavedGames::Read(const SavedGameMetadata&, ReadDone done) {
    completions_.Post([done] {
        if (done) done(SavedGameStatus::NotSignedIn, {});
    });
}

void UnavailableSavedGames::Commit(const SavedGameMetadata& game, const SavedGameMetadataUpdate&,
                                   std::vector<std::uint8_t>, CommitDone done) {
    completions_.Post([done, game] {
        if (done) done(SavedGameStatus::NotSignedIn, game);
    });
}

// The presenter is never called here; the choice arrives as an authentication error with empty
// metadata.
void UnavailableSavedGames::ShowPicker(const PickerOptions&, PickerChoice done) {
    completions_.Post([done] {
        if (done) done(SelectUIStatus::AuthenticationError, {});
    });
}

void UnavailableSavedGames::Delete(const SavedGameMetadata&, DeleteDone done) {
    completions_.Post([done] {
        if (done) done(SavedGameStatus::NotSignedIn);
    });
}

namespace {
std::shared_ptr<SavedGamesService>& Installed() {
    static std::shared_ptr<SavedGamesService> service = std::make_shared<UnavailableSavedGames>();
    return service;
}
} // namespace

SavedGamesService& SavedGames() { return *Installed(); }
// Shares ownership, so a holder keeps its service alive even after SetSavedGames() installs
// another.
std::shared_ptr<SavedGamesService> SavedGamesShared() { return Installed(); }

void SetSavedGames(std::shared_ptr<SavedGamesService> service) {
    // Null brings back the unavailable service, which keeps the dereference in SavedGames() valid.
    Installed() = service ? std::move(service) : std::make_shared<UnavailableSavedGames>();
}

} // namespace vm
