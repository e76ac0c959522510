#pragma once
// The cloud saved-games service: sign in, open a saved game by name, read its bytes, commit new
// bytes, and a picker. Every operation is asynchronous; its completion runs on the main thread
// when DeliverCompletions() is called there (the game does it at the end of each frame), never
// inside the call that started it. On the desktop the service is a WebDAV share; a phone build
// puts the platform's own saved-games service behind the same interface.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vm {

enum class SavedGameStatus {
    Success,
    NotSignedIn,          // no user, or the account is incomplete
    AuthenticationFailed, // the server refused the user name or password
    AccessRefused,        // signed in, but the server refuses this folder or file to this user
    FolderMissing,        // the account's folder (or the one it would be made in) is not there
    CloudFull,            // the server has no room for the saved game
    NetworkError,         // no connection, connection lost, not HTTP
    TimedOut,
    ServerError,          // the server answered with an error
    BadAnswer,            // an answer we could not read, or too large to be a saved game
    BadAddress,           // the account's address is not one we send a password to
    NotFound,
    Busy,                 // the service is shutting down
    Unsupported,          // this service cannot do that
};
const char* ToString(SavedGameStatus status);

// A handle to one saved game, as the last open or commit saw it.
struct SavedGameMetadata {
    std::string fileName;
    std::string description;
    bool exists = false;       // false: opened but never written
    std::string etag;          // the version that was opened (empty when none)
    std::int64_t size = 0;     // bytes
    std::int64_t lastModified = 0; // seconds since 1970 UTC, 0 = unknown
    std::int64_t playedTimeMs = 0;
};

struct SavedGamesConfig {
    bool enableSavedGames = true;
    bool debugLogging = false; // development builds only
};

enum class DataSource { ReadCacheOrNetwork, ReadNetworkOnly };
enum class ConflictResolution { UseLongestPlaytime };

// Changes to a saved game's metadata made with a commit; all empty = change nothing.
struct SavedGameMetadataUpdate {
    std::optional<std::string> description;
    std::optional<std::vector<std::uint8_t>> coverImage;
    std::optional<std::int64_t> playedTimeMs;
};

enum class SelectUIStatus { SavedGameSelected, UserClosedUI, InternalError, TimeoutError, AuthenticationError };
const char* ToString(SelectUIStatus status);

struct PickerOptions {
    std::string title;
    int maxDisplayed = 1;
    bool showCreate = false;
    bool showDelete = true;
    // The saved game the picker offers; nothing else in the account is ever listed.
    std::string savedGameName = "save_game";
};

// Where a service without a picker of its own shows one: the game's UI gets the listed saved
// games and calls `choose` exactly once (a selection, or closed).
using PickerChoice = std::function<void(SelectUIStatus, const SavedGameMetadata&)>;
using PickerPresenter =
    std::function<void(const PickerOptions&, const std::vector<SavedGameMetadata>&, PickerChoice choose)>;

using SignInDone = std::function<void(bool success)>;
using OpenDone = std::function<void(SavedGameStatus, const SavedGameMetadata&)>;
using ReadDone = std::function<void(SavedGameStatus, const std::vector<std::uint8_t>&)>;
using CommitDone = std::function<void(SavedGameStatus, const SavedGameMetadata&)>;
using DeleteDone = std::function<void(SavedGameStatus)>;

// Completions finished on a worker thread wait here until the main thread takes them.
class CompletionQueue {
public:
    void Post(std::function<void()> fn);
    // Runs what has finished, in order; completions posted meanwhile wait for the next call.
    int RunPending();
    bool Empty() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> pending_;
};

class SavedGamesService {
public:
    virtual ~SavedGamesService() = default;

    virtual void SetUp(const SavedGamesConfig& config) = 0;
    virtual void SignIn(SignInDone done) = 0;
    virtual bool IsSignedIn() const = 0;
    virtual std::string UserName() const = 0;
    virtual void Open(const std::string& name, DataSource source, ConflictResolution rule, OpenDone done) = 0;
    virtual void Read(const SavedGameMetadata& game, ReadDone done) = 0;
    virtual void Commit(const SavedGameMetadata& game, const SavedGameMetadataUpdate& update,
                        std::vector<std::uint8_t> bytes, CommitDone done) = 0;
    virtual void ShowPicker(const PickerOptions& options, PickerChoice done) = 0;
    // The picker's delete.
    virtual void Delete(const SavedGameMetadata& game, DeleteDone done) = 0;

    // Why the last sign-in failed (Success after one that worked).
    virtual SavedGameStatus LastSignInStatus() const {
        return IsSignedIn() ? SavedGameStatus::Success : SavedGameStatus::NotSignedIn;
    }
    // Services whose account the player types into the game (an address, a user and an app
    // password); the others sign in with the platform's own account and ignore these.
    virtual bool TakesAccount() const { return false; }
    virtual void SetAccount(const std::string& address, const std::string& user, const std::string& password) {}
    virtual std::string AccountAddress() const { return {}; }
    // Whether a password typed now is still known at the next start (a keyring keeps it), for
    // the panel's hint. Only known once the service has looked (SetUp); false until then.
    virtual bool PasswordOutlivesRun() const { return false; }

    // Services that draw no picker of their own show the game's.
    virtual void SetPickerPresenter(PickerPresenter presenter) { presenter_ = std::move(presenter); }

    // Main thread: runs the completions of finished operations. Returns how many ran.
    virtual int DeliverCompletions() { return completions_.RunPending(); }
    // True while an operation has not delivered its completion yet.
    virtual bool Busy() const = 0;

protected:
    CompletionQueue completions_;
    PickerPresenter presenter_;
};

// No cloud: every operation fails (sign-in with false), asynchronously like a real one.
class UnavailableSavedGames : public SavedGamesService {
public:
    void SetUp(const SavedGamesConfig&) override {}
    void SignIn(SignInDone done) override;
    bool IsSignedIn() const override { return false; }
    std::string UserName() const override { return {}; }
    void Open(const std::string& name, DataSource, ConflictResolution, OpenDone done) override;
    void Read(const SavedGameMetadata&, ReadDone done) override;
    void Commit(const SavedGameMetadata&, const SavedGameMetadataUpdate&, std::vector<std::uint8_t>,
                CommitDone done) override;
    void ShowPicker(const PickerOptions&, PickerChoice done) override;
    void Delete(const SavedGameMetadata&, DeleteDone done) override;
    bool Busy() const override { return !completions_.Empty(); }
};

// The process-wide service; an unavailable one until the app installs its own.
SavedGamesService& SavedGames();
void SetSavedGames(std::shared_ptr<SavedGamesService> service);
std::shared_ptr<SavedGamesService> SavedGamesShared();

} // namespace vm
