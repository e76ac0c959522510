/*
 * Saves or loads the cloud game as one blocking command that reports on the terminal and returns
 * an exit code. Arguments are checked first, then it signs in and opens save_game; after that it
 * either commits the serialized record or reads one back and stores it locally. Each step is an
 * asynchronous call followed by WaitFor, and the next step starts only when the one before has
 * succeeded.
 */
#include "app/CloudCommand.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "platform/Preferences.h"
#include "platform/WebDavSavedGames.h"
#include "progression/SaveDataBundle.h"

using namespace vm;

namespace {

// The operations complete on this thread when asked, as they would between frames.
template <class F> void WaitFor(SavedGamesService& service, F done) {
    // There is no time limit here: the loop ends only once a delivered completion makes done()
    // true. Because callers stay in this loop until then, their callbacks can capture local
    // variables by reference.
    while (!done()) {
        service.DeliverCompletions();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// What happened, in words a player can act on.
const char* Describe(SavedGameStatus status) {
    // Without a default case a compiler can warn when a new status has no text; the return after
    // the switch covers values outside the enum.
    switch (status) {
    case SavedGameStatus::Success: return "done";
    case SavedGameStatus::NotSignedIn: return "not signed in";
    case SavedGameStatus::AuthenticationFailed: return "the server refused the user name or password";
    case SavedGameStatus::AccessRefused: return "the server refuses this user access to the folder";
    case SavedGameStatus::FolderMissing: return "the folder does not exist on the server (create it first)";
    case SavedGameStatus::CloudFull: return "the cloud is full";
    case SavedGameStatus::NetworkError: return "no connection to the server";
    case SavedGameStatus::TimedOut: return "the server did not answer in time";
    case SavedGameStatus::ServerError: return "the server failed";
    case SavedGameStatus::BadAnswer: return "the server's answer could not be read";
    case SavedGameStatus::BadAddress: return "the server sent the request to another address, which is not followed";
    case SavedGameStatus::NotFound: return "not found on the server";
    case SavedGameStatus::Busy: return "stopped";
    case SavedGameStatus::Unsupported: return "not supported by this server";
    }
    return "unknown";
}

// Returns the exit code itself, so a failed step can end the command in one statement. The message
// carries both the readable text and the status name.
int Failed(const char* what, SavedGameStatus status) {
    std::fprintf(stderr, "velmora: %s failed: %s (%s); nothing changed\n", what, Describe(status), ToString(status));
    return 1;
}

} // namespace

int RunCloudCommand(bool save, const std::string& url, const std::string& user, const std::string& password) {
    std::string why;
    if (!IsAcceptableWebDavAddress(url, &why)) {
        std::fprintf(stderr, "velmora: --cloud-url: %s\n", why.c_str());
        return 2;
    }
    if (password.empty()) {
        std::fprintf(stderr, "velmora: set VELMORA_CLOUD_PASSWORD to the account's app password\n");
        return 2;
    }
    // The shell passes the password each time: nothing is kept in the keyring for it.
    WebDavSavedGames cloud(std::make_shared<MemorySecretStore>());
    cloud.SetAccount(url, user, password);
    // Empty means no answer yet, which is different from an answer of false; WaitFor tests only
    // that a value has arrived. The later steps use the same pattern with a status.
    std::optional<bool> signedIn;
    cloud.SignIn([&](bool ok) { signedIn = ok; });
    WaitFor(cloud, [&] { return signedIn.has_value(); });
    if (!*signedIn) return Failed("signing in", cloud.LastSignInStatus());

    std::optional<SavedGameStatus> opened;
    // Filled by the Open callback and needed by both Commit and Read, so neither may run before
    // Open has succeeded.
    SavedGameMetadata game;
    cloud.Open("save_game", DataSource::ReadNetworkOnly, ConflictResolution::UseLongestPlaytime,
               [&](SavedGameStatus s, const SavedGameMetadata& g) {
                   opened = s;
                   game = g;
               });
    WaitFor(cloud, [&] { return opened.has_value(); });
    if (*opened != SavedGameStatus::Success) return Failed("opening save_game", *opened);

    SaveDataBundle::CreateRecord();
    if (save) {
        auto bytes = SaveDataBundle::ToByteArray(SaveDataBundle::saveData);
        if (!bytes) {
            std::fprintf(stderr, "velmora: the save record could not be serialized\n");
            return 1;
        }
        // Taken now because the bytes are moved into Commit below and the success message still
        // needs their count.
        const std::size_t size = bytes->size();
        std::optional<SavedGameStatus> written;
        cloud.Commit(game, {}, std::move(*bytes), [&](SavedGameStatus s, const SavedGameMetadata&) { written = s; });
        WaitFor(cloud, [&] { return written.has_value(); });
        if (*written != SavedGameStatus::Success) return Failed("saving", *written);
        std::printf("saved %zu bytes to %ssave_game\n", size, cloud.AccountAddress().c_str());
        return 0;
    }
    std::optional<SavedGameStatus> read;
    std::vector<std::uint8_t> data;
    cloud.Read(game, [&](SavedGameStatus s, const std::vector<std::uint8_t>& b) {
        read = s;
        // `b` is only a reference inside the callback, so the bytes are copied for use after it
        // returns.
        data = b;
    });
    WaitFor(cloud, [&] { return read.has_value(); });
    if (*read != SavedGameStatus::Success) return Failed("loading", *read);
    // A successful read can still bring zero bytes. That counts as no saved game and returns 1,
    // while bytes that do not parse return 2 below.
    if (data.empty()) {
        std::fprintf(stderr, "velmora: there is no saved game in %s; nothing changed\n", cloud.AccountAddress().c_str());
        return 1;
    }
    if (!SaveDataBundle::FromByteArray(std::span<const std::uint8_t>(data))) {
        std::fprintf(stderr, "velmora: save_game in the cloud is not a valid save record; nothing changed\n");
        return 2;
    }
    // Reached only after the bytes were accepted as a record, so a bad download is never saved.
    // Success is printed only once Flush has returned true.
    SaveDataBundle::saveData.Save();
    if (!Prefs().Flush()) {
        std::fprintf(stderr, "velmora: the record could not be stored\n");
        return 1;
    }
    std::printf("loaded %zu bytes from %ssave_game\n", data.size(), cloud.AccountAddress().c_str());
    return 0;
}
