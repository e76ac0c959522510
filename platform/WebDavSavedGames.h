#pragma once
// Saved games on a WebDAV share (Nextcloud, ownCloud, a NAS, any WebDAV server): the account is
// a folder address, a user name and an app password. Requests run one at a time on a worker
// thread with libcurl; their completions wait for the main thread's DeliverCompletions().
//
// A commit uploads to a temporary name and then moves it over the saved game, so a reader never
// sees half a file. It checks first that the saved game is still the version that was opened;
// when someone else wrote in between, the version with the longer play time stays the saved
// game and the other is kept beside it as "<name>.conflict-<UTC time>", so nothing is lost.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SavedGames.h"
#include "platform/SecretStore.h"

namespace vm {

struct WebDavOptions {
    long connectTimeoutMs = 5000;
    long requestTimeoutMs = 20000; // the whole request, answer included
    // Answers and saved games larger than this are refused (a record is a few kilobytes).
    std::size_t maxBytes = 1 << 20;
};

// A folder address we send a password to: https://, or http:// to this machine (a local
// server). Addresses carrying a user or password, spaces or control characters are refused.
bool IsAcceptableWebDavAddress(const std::string& url, std::string* why = nullptr);

// One resource of a PROPFIND answer.
struct DavEntry {
    std::string href; // percent-decoded path
    bool collection = false;
    std::string etag;
    std::int64_t size = -1;
    std::int64_t lastModified = 0;
};
// Reads a multistatus document. False for anything else (garbage, an HTML error page).
bool ParseMultistatus(std::string_view xml, std::vector<DavEntry>& out);
// "Fri, 25 Dec 2026 13:18:50 GMT" -> seconds since 1970; 0 when unreadable.
std::int64_t ParseHttpDate(std::string_view text);
// "save_game.conflict-20261225T131850Z".
std::string ConflictName(const std::string& name, std::int64_t unixSeconds);

class WebDavSavedGames : public SavedGamesService {
public:
    explicit WebDavSavedGames(std::shared_ptr<SecretStore> secrets, WebDavOptions options = {});
    // Stops the worker; a request in flight is cut off and its completion never runs.
    ~WebDavSavedGames() override;
    WebDavSavedGames(const WebDavSavedGames&) = delete;
    WebDavSavedGames& operator=(const WebDavSavedGames&) = delete;

    // Main thread. An empty password means the one the secret store keeps for the account.
    // A different account signs out.
    bool TakesAccount() const override { return true; }
    void SetAccount(const std::string& folderUrl, const std::string& user, const std::string& password) override;
    std::string AccountAddress() const override;
    bool PasswordOutlivesRun() const override;
    const std::string& AccountUser() const;
    bool HasPasswordInMemory() const;
    void SignOut();
    // Why the last sign-in failed (Success after one that worked).
    SavedGameStatus LastSignInStatus() const override;

    void SetUp(const SavedGamesConfig& config) override;
    void SignIn(SignInDone done) override;
    bool IsSignedIn() const override;
    std::string UserName() const override;
    void Open(const std::string& name, DataSource source, ConflictResolution rule, OpenDone done) override;
    void Read(const SavedGameMetadata& game, ReadDone done) override;
    void Commit(const SavedGameMetadata& game, const SavedGameMetadataUpdate& update, std::vector<std::uint8_t> bytes,
                CommitDone done) override;
    void ShowPicker(const PickerOptions& options, PickerChoice done) override;
    void Delete(const SavedGameMetadata& game, DeleteDone done) override;
    bool Busy() const override;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace vm
