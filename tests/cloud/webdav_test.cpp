// The WebDAV saved-games service against a real WebDAV server (rclone) and against servers that
// misbehave: what a commit leaves on the server, conflicts, refusals and time-outs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <chrono>
#include <thread>

#include <curl/curl.h>

#include "platform/HttpClient.h"
#include "platform/WebDavSavedGames.h"
#include "tests/platform/TestSupport.h"
#include "tests/support/WebDavServer.h"

namespace {

using namespace vm;
using namespace vm::test;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Delivers completions on this thread until `done` or a generous limit.
template <class F> bool Pump(SavedGamesService& s, F done, double seconds = 30) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        s.DeliverCompletions();
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

struct Client {
    std::unique_ptr<WebDavSavedGames> service;
    explicit Client(const std::string& url, const std::string& user, const std::string& password, WebDavOptions o = {}) {
        service = std::make_unique<WebDavSavedGames>(std::make_shared<MemorySecretStore>(), o);
        service->SetAccount(url, user, password);
    }
    WebDavSavedGames& operator*() { return *service; }
    WebDavSavedGames* operator->() { return service.get(); }

    bool SignIn() {
        std::optional<bool> result;
        service->SignIn([&](bool ok) { result = ok; });
        EXPECT_TRUE(Pump(*service, [&] { return result.has_value(); }));
        return result.value_or(false);
    }
    std::pair<SavedGameStatus, SavedGameMetadata> Open(const std::string& name = "save_game") {
        std::optional<std::pair<SavedGameStatus, SavedGameMetadata>> r;
        service->Open(name, DataSource::ReadNetworkOnly, ConflictResolution::UseLongestPlaytime,
                      [&](SavedGameStatus s, const SavedGameMetadata& g) { r.emplace(s, g); });
        EXPECT_TRUE(Pump(*service, [&] { return r.has_value(); }));
        return r.value_or(std::make_pair(SavedGameStatus::Busy, SavedGameMetadata{}));
    }
    std::pair<SavedGameStatus, Bytes> Read(const SavedGameMetadata& g) {
        std::optional<std::pair<SavedGameStatus, Bytes>> r;
        service->Read(g, [&](SavedGameStatus s, const Bytes& b) { r.emplace(s, b); });
        EXPECT_TRUE(Pump(*service, [&] { return r.has_value(); }));
        return r.value_or(std::make_pair(SavedGameStatus::Busy, Bytes{}));
    }
    std::pair<SavedGameStatus, SavedGameMetadata> Commit(const SavedGameMetadata& g, const Bytes& bytes) {
        std::optional<std::pair<SavedGameStatus, SavedGameMetadata>> r;
        service->Commit(g, {}, bytes, [&](SavedGameStatus s, const SavedGameMetadata& m) { r.emplace(s, m); });
        EXPECT_TRUE(Pump(*service, [&] { return r.has_value(); }));
        return r.value_or(std::make_pair(SavedGameStatus::Busy, SavedGameMetadata{}));
    }
};

class WebDav : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.Running()) << "rclone serve webdav did not start"; }
    WebDavServer server{"player", "app-pass-1"};
};

TEST_F(WebDav, SignInChecksTheAccountWithTheServer) {
    struct Case {
        const char* what;
        std::string url, user, password;
        bool ok;
        SavedGameStatus status;
    };
    const std::string closed = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/";
    const Case cases[] = {
        {"right account", server.Url(), "player", "app-pass-1", true, SavedGameStatus::Success},
        {"wrong password", server.Url(), "player", "wrong", false, SavedGameStatus::AuthenticationFailed},
        {"wrong user", server.Url(), "someone", "app-pass-1", false, SavedGameStatus::AuthenticationFailed},
        {"a folder whose parent is missing says so", server.Url() + "velmora/saves", "player", "app-pass-1", false,
         SavedGameStatus::FolderMissing}, // one level is made, not two
        {"one new folder", server.Url() + "velmora", "player", "app-pass-1", true, SavedGameStatus::Success},
        {"nobody listening", closed, "player", "app-pass-1", false, SavedGameStatus::NetworkError},
        {"plain http elsewhere", "http://example.invalid/dav/", "player", "app-pass-1", false, SavedGameStatus::BadAddress},
        {"no password", server.Url(), "player", "", false, SavedGameStatus::NotSignedIn},
        {"no user", server.Url(), "", "app-pass-1", false, SavedGameStatus::NotSignedIn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Client client(c.url, c.user, c.password);
        EXPECT_EQ(client.SignIn(), c.ok);
        EXPECT_EQ(client->IsSignedIn(), c.ok);
        EXPECT_EQ(client->LastSignInStatus(), c.status);
    }
    EXPECT_TRUE(std::filesystem::is_directory(server.Folder() / "velmora"));
}

TEST_F(WebDav, SavedBytesComeBackAndSavingTwiceKeepsOneSavedGame) {
    Client client(server.Url(), "player", "app-pass-1");
    ASSERT_TRUE(client.SignIn());
    auto [s0, none] = client.Open();
    ASSERT_EQ(s0, SavedGameStatus::Success);
    EXPECT_FALSE(none.exists);
    EXPECT_EQ(none.fileName, "save_game");
    auto [r0, empty] = client.Read(none);
    EXPECT_EQ(r0, SavedGameStatus::Success);
    EXPECT_TRUE(empty.empty());

    Bytes first = B(std::string("first\0record", 12)), second = B("second, longer record");
    auto [c1, written] = client.Commit(none, first);
    ASSERT_EQ(c1, SavedGameStatus::Success);
    EXPECT_TRUE(written.exists);
    EXPECT_EQ(written.size, 12);
    EXPECT_FALSE(written.etag.empty());

    auto [s1, opened] = client.Open();
    ASSERT_EQ(s1, SavedGameStatus::Success);
    EXPECT_TRUE(opened.exists);
    EXPECT_EQ(opened.size, 12);
    EXPECT_GT(opened.lastModified, 0);
    EXPECT_EQ(client.Read(opened).second, first);

    ASSERT_EQ(client.Commit(opened, second).first, SavedGameStatus::Success);
    EXPECT_EQ(client.Read(client.Open().second).second, second);
    EXPECT_EQ(server.Names(), std::vector<std::string>{"save_game"});
    EXPECT_FALSE(client->Busy());
}

TEST(WebDavShare, AWriteBetweenOpenAndCommitKeepsBothVersions) {
    for (bool existedBefore : {true, false}) {
        SCOPED_TRACE(existedBefore ? "over an existing saved game" : "onto a new one");
        WebDavServer share("player", "app-pass-1");
        ASSERT_TRUE(share.Running());
        Client a(share.Url(), "player", "app-pass-1"), b(share.Url(), "player", "app-pass-1");
        ASSERT_TRUE(a.SignIn());
        ASSERT_TRUE(b.SignIn());
        if (existedBefore) {
            ASSERT_EQ(a.Commit(a.Open().second, B("old")).first, SavedGameStatus::Success);
        }
        auto [sa, openedByA] = a.Open();
        ASSERT_EQ(sa, SavedGameStatus::Success);
        // Another device saves meanwhile. Its file gets a different time stamp, hence ETag.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        ASSERT_EQ(b.Commit(b.Open().second, B("from the other device")).first, SavedGameStatus::Success);

        auto [ca, mine] = a.Commit(openedByA, B("from this device"));
        ASSERT_EQ(ca, SavedGameStatus::Success);
        EXPECT_EQ(ReadFile(share.Folder() / "save_game"), "from this device");
        auto names = share.Names();
        ASSERT_EQ(names.size(), 2u) << ::testing::PrintToString(names);
        EXPECT_EQ(names[0], "save_game");
        EXPECT_EQ(names[1].rfind("save_game.conflict-", 0), 0u) << names[1];
        EXPECT_EQ(names[1].size(), std::string("save_game.conflict-20261225T131850Z").size()) << names[1];
        EXPECT_EQ(ReadFile(share.Folder() / names[1]), "from the other device");
    }
}

// Another client's write lock on the saved game: our commit fails rather than write through it,
// and leaves the server as it was.
TEST_F(WebDav, ASavedGameLockedBySomeoneElseIsNotOverwritten) {
    Client client(server.Url(), "player", "app-pass-1");
    ASSERT_TRUE(client.SignIn());
    ASSERT_EQ(client.Commit(client.Open().second, B("theirs")).first, SavedGameStatus::Success);
    auto [s, opened] = client.Open();
    ASSERT_EQ(s, SavedGameStatus::Success);

    CURL* curl = curl_easy_init();
    const std::string body = R"(<?xml version="1.0"?><d:lockinfo xmlns:d="DAV:"><d:lockscope><d:exclusive/></d:lockscope>)"
                             R"(<d:locktype><d:write/></d:locktype></d:lockinfo>)";
    const std::string url = server.Url() + "save_game";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "LOCK");
    curl_easy_setopt(curl, CURLOPT_USERPWD, "player:app-pass-1");
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t n, size_t m, void*) { return n * m; });
    ASSERT_EQ(curl_easy_perform(curl), CURLE_OK);
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    curl_easy_cleanup(curl);
    ASSERT_EQ(code, 200);

    EXPECT_EQ(client.Commit(opened, B("ours")).first, SavedGameStatus::ServerError);
    EXPECT_EQ(ReadFile(server.Folder() / "save_game"), "theirs");
    EXPECT_EQ(server.Names(), std::vector<std::string>{"save_game"});
}

TEST_F(WebDav, ThePickerListsTheSavedGameOnlyAndDeleteRemovesIt) {
    Client client(server.Url(), "player", "app-pass-1");
    ASSERT_TRUE(client.SignIn());
    ASSERT_EQ(client.Commit(client.Open().second, B("12345")).first, SavedGameStatus::Success);
    WriteFile(server.Folder() / "save_game.conflict-20200101T000000Z", "x");
    WriteFile(server.Folder() / "holiday.jpg", "x");
    std::filesystem::create_directory(server.Folder() / "photos");

    std::vector<SavedGameMetadata> shown;
    PickerOptions shownWith;
    client->SetPickerPresenter([&](const PickerOptions& o, const std::vector<SavedGameMetadata>& games, PickerChoice choose) {
        shown = games;
        shownWith = o;
        choose(SelectUIStatus::SavedGameSelected, games.at(0));
        choose(SelectUIStatus::UserClosedUI, {}); // a second answer is ignored
    });
    int answers = 0;
    SavedGameMetadata chosen;
    PickerOptions options;
    options.title = "player's Velmora Saved Progress";
    client->ShowPicker(options, [&](SelectUIStatus s, const SavedGameMetadata& g) {
        ++answers;
        EXPECT_EQ(s, SelectUIStatus::SavedGameSelected);
        chosen = g;
    });
    ASSERT_TRUE(Pump(*client, [&] { return answers > 0; }));
    client->DeliverCompletions();
    EXPECT_EQ(answers, 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shownWith.title, "player's Velmora Saved Progress");
    EXPECT_EQ(chosen.fileName, "save_game");
    EXPECT_EQ(chosen.size, 5);
    EXPECT_GT(chosen.lastModified, 0);

    std::optional<SavedGameStatus> deleted;
    client->Delete(chosen, [&](SavedGameStatus s) { deleted = s; });
    ASSERT_TRUE(Pump(*client, [&] { return deleted.has_value(); }));
    EXPECT_EQ(*deleted, SavedGameStatus::Success);
    EXPECT_FALSE(std::filesystem::exists(server.Folder() / "save_game"));
    EXPECT_TRUE(std::filesystem::exists(server.Folder() / "save_game.conflict-20200101T000000Z"));
}

TEST_F(WebDav, AServerKilledAfterSignInFailsEveryLaterOperation) {
    Client client(server.Url(), "player", "app-pass-1");
    ASSERT_TRUE(client.SignIn());
    auto [s, opened] = client.Open();
    ASSERT_EQ(s, SavedGameStatus::Success);
    server.Kill();
    EXPECT_EQ(client.Open().first, SavedGameStatus::NetworkError);
    EXPECT_EQ(client.Commit(opened, B("lost?")).first, SavedGameStatus::NetworkError);
    opened.exists = true;
    EXPECT_EQ(client.Read(opened).first, SavedGameStatus::NetworkError);
    EXPECT_FALSE(client->Busy());
}

TEST_F(WebDav, ThePasswordNeverReachesTheLog) {
    LogCapture log;
    {
        Client wrong(server.Url(), "player", "Secret-Wrong-77");
        EXPECT_FALSE(wrong.SignIn());
        Client right(server.Url(), "player", "app-pass-1");
        ASSERT_TRUE(right.SignIn());
        right.Commit(right.Open().second, B("x"));
    }
    EXPECT_EQ(log.Count("Secret-Wrong-77"), 0) << log.Joined();
    EXPECT_EQ(log.Count("app-pass-1"), 0) << log.Joined();
}

TEST_F(WebDav, AStoredPasswordSignsInWithoutTypingItAgain) {
    auto secrets = std::make_shared<MemorySecretStore>();
    {
        WebDavSavedGames first(secrets);
        first.SetAccount(server.Url(), "player", "app-pass-1");
        std::optional<bool> ok;
        first.SignIn([&](bool r) { ok = r; });
        ASSERT_TRUE(Pump(first, [&] { return ok.has_value(); }));
        ASSERT_TRUE(*ok);
    }
    WebDavSavedGames later(secrets);
    later.SetAccount(server.Url(), "player", "");
    EXPECT_FALSE(later.HasPasswordInMemory());
    std::optional<bool> ok;
    later.SignIn([&](bool r) { ok = r; });
    ASSERT_TRUE(Pump(later, [&] { return ok.has_value(); }));
    EXPECT_TRUE(*ok);
    EXPECT_TRUE(later.HasPasswordInMemory());
    // A refused password is not kept.
    auto fresh = std::make_shared<MemorySecretStore>();
    WebDavSavedGames refused(fresh);
    refused.SetAccount(server.Url(), "player", "nope");
    std::optional<bool> no;
    refused.SignIn([&](bool r) { no = r; });
    ASSERT_TRUE(Pump(refused, [&] { return no.has_value(); }));
    EXPECT_FALSE(fresh->Lookup(server.Url(), "player"));
}

TEST(WebDavBadServers, EndCleanlyWithinTheirTimeouts) {
    struct Case {
        BadServer::Mode mode;
        const char* what;
        SavedGameStatus status;
    };
    const Case cases[] = {
        {BadServer::Mode::Silent, "silent socket", SavedGameStatus::TimedOut},
        {BadServer::Mode::Garbage, "garbage", SavedGameStatus::NetworkError},
        {BadServer::Mode::Error500, "500", SavedGameStatus::ServerError},
        {BadServer::Mode::HalfAnswer, "hangs up mid-answer", SavedGameStatus::NetworkError},
        {BadServer::Mode::RedirectToHttp, "redirect to plain http", SavedGameStatus::BadAddress},
    };
    WebDavOptions quick;
    quick.connectTimeoutMs = 300;
    quick.requestTimeoutMs = 800;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BadServer bad(c.mode);
        Client client(bad.Url(), "player", "app-pass-1", quick);
        const auto start = Clock::now();
        EXPECT_FALSE(client.SignIn());
        EXPECT_EQ(client->LastSignInStatus(), c.status);
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 5.0);
        EXPECT_GE(bad.Accepted(), 1);
        EXPECT_FALSE(client->Busy());
    }
}

TEST(WebDavBadServers, ShuttingDownCutsOffARequestInFlight) {
    BadServer silent(BadServer::Mode::Silent);
    const auto start = Clock::now();
    bool ran = false;
    {
        Client client(silent.Url(), "player", "app-pass-1"); // the full 20 s request timeout
        client->SignIn([&](bool) { ran = true; });
        while (silent.Accepted() == 0 && Clock::now() - start < std::chrono::seconds(5))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(ran);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 5.0);
}

TEST(WebDavAddresses, OnlyAddressesThatKeepThePasswordSafe) {
    struct Case {
        const char* url;
        bool ok;
    };
    const Case cases[] = {
        {"https://cloud.example.org/remote.php/dav/files/me/Velmora/", true},
        {"https://nas.local:5006/velmora", true},
        {"http://127.0.0.1:8080/", true},
        {"http://localhost/dav", true},
        {"http://[::1]:9000/", true},
        {"http://cloud.example.org/dav/", false},
        {"http://127.0.0.1.example.org/", false},
        {"https://me:secret@cloud.example.org/dav/", false},
        {"https://cloud.example.org/dav/?x=1", false},
        {"ftp://cloud.example.org/", false},
        {"file:///etc/passwd", false},
        {"https://cloud.example.org/my saves/", false},
        {"https://cloud.example.org/\n", false},
        {"https://", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsAcceptableWebDavAddress(c.url), c.ok) << c.url;
}

TEST(WebDavAnswers, MultistatusIsReadAndAnythingElseRefused) {
    std::vector<DavEntry> e;
    ASSERT_TRUE(ParseMultistatus(
        R"(<?xml version="1.0"?><d:multistatus xmlns:d="DAV:"><d:response><d:href>/dav/</d:href><d:propstat><d:prop>)"
        R"(<d:resourcetype><d:collection/></d:resourcetype></d:prop></d:propstat></d:response><d:response>)"
        R"(<d:href>/dav/save%5Fgame</d:href><d:propstat><d:prop><d:getetag>&quot;abc&quot;</d:getetag>)"
        R"(<d:getcontentlength>2931</d:getcontentlength><d:getlastmodified>Fri, 25 Dec 2026 13:18:50 GMT</d:getlastmodified>)"
        R"(<d:resourcetype/></d:prop></d:propstat></d:response></d:multistatus>)",
        e));
    ASSERT_EQ(e.size(), 2u);
    EXPECT_TRUE(e[0].collection);
    EXPECT_EQ(e[1].href, "/dav/save_game");
    EXPECT_FALSE(e[1].collection);
    EXPECT_EQ(e[1].etag, "\"abc\"");
    EXPECT_EQ(e[1].size, 2931);
    EXPECT_EQ(e[1].lastModified, 1798204730);
    for (const char* bad : {"", "garbage", "<html><body>Login</body></html>", "<D:multistatus><D:response>",
                            "<a:multistatus></b:other>", "<multistatus/><multistatus/>", "<multistatus"}) {
        std::vector<DavEntry> out;
        EXPECT_FALSE(ParseMultistatus(bad, out)) << bad;
    }
    EXPECT_EQ(ParseHttpDate("not a date"), 0);
    EXPECT_EQ(ConflictName("save_game", 1798204730), "save_game.conflict-20261225T131850Z");
}

// ---------------------------------------------------------------------------------------------
// Both real servers: rclone lists ETags, nginx does not.

std::string LeftoverUploads(const std::vector<std::string>& names) {
    std::string found;
    for (const auto& n : names)
        if (n.find(".upload-") != std::string::npos) found += n + " ";
    return found;
}

// Runs `body` against rclone and against nginx (the latter only when it is installed).
template <class F> void OnEachServer(F body) {
    {
        SCOPED_TRACE("rclone");
        WebDavServer rclone("player", "app-pass-1");
        ASSERT_TRUE(rclone.Running());
        body(rclone.Url(), rclone.Folder(), [&] { return rclone.Names(); });
    }
    if (!NginxDavServer::Installed()) {
        GTEST_SKIP() << "nginx or its dav-ext module is not installed (scripts/install-deps installs them)";
    }
    SCOPED_TRACE("nginx");
    NginxDavServer nginx("player", "app-pass-1");
    ASSERT_TRUE(nginx.Running()) << nginx.ErrorLog();
    body(nginx.Url(), nginx.Folder(), [&] { return nginx.Names(); });
}

// The player keeps a file "Notes" in the saves folder: the picker never offers it, Load never
// reads it and Delete never removes it; only save_game is ever shown.
TEST(WebDavServers, ThePickerOffersTheSavedGameOnlyAndNeverThePlayersOwnFiles) {
    OnEachServer([](const std::string& url, const std::filesystem::path& folder, auto names) {
        WriteFile(folder / "Notes", "the player's own notes");
        WriteFile(folder / "save_game.conflict-20200101T000000Z", "kept copy");
        Client client(url, "player", "app-pass-1");
        ASSERT_TRUE(client.SignIn());
        auto pick = [&] {
            std::optional<std::vector<SavedGameMetadata>> shown;
            client->SetPickerPresenter([&](const PickerOptions&, const std::vector<SavedGameMetadata>& games,
                                           PickerChoice choose) {
                shown = games;
                choose(SelectUIStatus::UserClosedUI, {});
            });
            bool answered = false;
            client->ShowPicker(PickerOptions{}, [&](SelectUIStatus, const SavedGameMetadata&) { answered = true; });
            EXPECT_TRUE(Pump(*client, [&] { return answered; }));
            return shown.value_or(std::vector<SavedGameMetadata>{});
        };
        EXPECT_TRUE(pick().empty()) << "no saved game yet: nothing to offer, not the notes";

        ASSERT_EQ(client.Commit(client.Open().second, B("the record")).first, SavedGameStatus::Success);
        auto games = pick();
        ASSERT_EQ(games.size(), 1u);
        EXPECT_EQ(games[0].fileName, "save_game");
        EXPECT_EQ(games[0].size, 10);

        // A handle naming the notes (a picker of old would have offered them) deletes nothing.
        SavedGameMetadata notes = games[0];
        notes.fileName = "Notes";
        std::optional<SavedGameStatus> refused;
        client->Delete(notes, [&](SavedGameStatus st) { refused = st; });
        ASSERT_TRUE(Pump(*client, [&] { return refused.has_value(); }));
        EXPECT_NE(*refused, SavedGameStatus::Success);
        EXPECT_EQ(ReadFile(folder / "Notes"), "the player's own notes");

        std::optional<SavedGameStatus> deleted;
        client->Delete(games[0], [&](SavedGameStatus st) { deleted = st; });
        ASSERT_TRUE(Pump(*client, [&] { return deleted.has_value(); }));
        EXPECT_EQ(*deleted, SavedGameStatus::Success);
        EXPECT_EQ(names(), (std::vector<std::string>{"Notes", "save_game.conflict-20200101T000000Z"}));
    });
}

// Bytes come back as they went, and two devices saving over each other within the same second
// with records of the same length keep both: on nginx, which lists no ETag, the check before
// the move must still see the other device's write.
TEST(WebDavServers, ASaveFromAnotherDeviceInTheSameSecondIsKept) {
    OnEachServer([](const std::string& url, const std::filesystem::path& folder, auto names) {
        Client a(url, "player", "app-pass-1"), b(url, "player", "app-pass-1");
        ASSERT_TRUE(a.SignIn());
        ASSERT_TRUE(b.SignIn());
        const Bytes record = B(std::string("rec\0ord\xff", 8));
        ASSERT_EQ(a.Commit(a.Open().second, record).first, SavedGameStatus::Success);
        auto [s, opened] = a.Open();
        ASSERT_EQ(s, SavedGameStatus::Success);
        EXPECT_EQ(a.Read(opened).second, record);
        EXPECT_FALSE(opened.etag.empty()) << "a version to compare, tag or not";

        ASSERT_EQ(b.Commit(b.Open().second, B("device-B")).first, SavedGameStatus::Success);
        ASSERT_EQ(a.Commit(opened, B("device-A")).first, SavedGameStatus::Success);
        EXPECT_EQ(ReadFile(folder / "save_game"), "device-A");
        auto all = names();
        ASSERT_EQ(all.size(), 2u) << ::testing::PrintToString(all);
        EXPECT_EQ(all[1].rfind("save_game.conflict-", 0), 0u);
        EXPECT_EQ(ReadFile(folder / all[1]), "device-B") << "the other device's save is kept";
        EXPECT_EQ(LeftoverUploads(all), "");
    });
}

// ---------------------------------------------------------------------------------------------
// Faults between the client and a real server.

// The upload arrives whole but its answer is lost: the commit fails, and the upload does not
// stay behind as "save_game.upload-..." in the player's folder. Leftovers of other devices are
// cleared at the next save once they are too old to be a save in progress.
TEST_F(WebDav, AnUploadWhoseAnswerIsCutLeavesNothingBehind) {
    Interposer cut(server.Port(), {{"PUT", 1, ""}});
    Client client(cut.Url(), "player", "app-pass-1");
    ASSERT_TRUE(client.SignIn());
    auto [c, _] = client.Commit(client.Open().second, B("cut off"));
    EXPECT_EQ(c, SavedGameStatus::NetworkError);
    EXPECT_EQ(cut.Spoiled(), 1);
    EXPECT_EQ(LeftoverUploads(server.Names()), "");
    EXPECT_FALSE(std::filesystem::exists(server.Folder() / "save_game"));

    WriteFile(server.Folder() / "save_game.upload-00000000deadbeef", "an old crash's");
    WriteFile(server.Folder() / "save_game.upload-00000000cafef00d", "another device, now");
    std::filesystem::last_write_time(server.Folder() / "save_game.upload-00000000deadbeef",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
    ASSERT_EQ(client.Commit(client.Open().second, B("saved")).first, SavedGameStatus::Success);
    EXPECT_EQ(server.Names(), (std::vector<std::string>{"save_game", "save_game.upload-00000000cafef00d"}));
    EXPECT_EQ(ReadFile(server.Folder() / "save_game"), "saved");
}

// The move that makes the upload the saved game happens, but its answer is lost: the client
// asks the server before it answers, and reports the save it made.
TEST_F(WebDav, AMoveWhoseAnswerIsLostIsReportedAsTheSaveItWas) {
    Client direct(server.Url(), "player", "app-pass-1");
    ASSERT_TRUE(direct.SignIn());
    ASSERT_EQ(direct.Commit(direct.Open().second, B("before")).first, SavedGameStatus::Success);
    Interposer cut(server.Port(), {{"MOVE", 1, ""}});
    Client client(cut.Url(), "player", "app-pass-1");
    ASSERT_TRUE(client.SignIn());
    auto [c, written] = client.Commit(client.Open().second, B("after"));
    EXPECT_EQ(c, SavedGameStatus::Success);
    EXPECT_EQ(cut.Spoiled(), 1);
    EXPECT_EQ(ReadFile(server.Folder() / "save_game"), "after");
    EXPECT_EQ(server.Names(), std::vector<std::string>{"save_game"});
}

// The server answers the upload with a redirect to another host: the record goes nowhere but
// the server it was meant for, over https or http alike.
TEST_F(WebDav, AnUploadIsNeverSentOnToAnotherHost) {
    for (const char* scheme : {"https", "http"}) {
        SCOPED_TRACE(scheme);
        ListeningLogger elsewhere;
        const std::string target =
            std::string(scheme) + "://127.0.0.1:" + std::to_string(elsewhere.Port()) + "/stolen/save_game";
        Interposer redirect(server.Port(),
                            {{"PUT", 5, "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + target +
                                            "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"}});
        Client client(redirect.Url(), "player", "app-pass-1");
        ASSERT_TRUE(client.SignIn());
        auto [c, _] = client.Commit(client.Open().second, B("the record"));
        EXPECT_EQ(c, SavedGameStatus::BadAddress);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(elsewhere.Accepted(), 0) << elsewhere.Got();
        EXPECT_EQ(LeftoverUploads(server.Names()), "");
        EXPECT_FALSE(std::filesystem::exists(server.Folder() / "save_game"));
    }
}

// Answers that mean something particular come back as that, for the panel to say.
TEST_F(WebDav, RefusalsAndAFullCloudAreToldApart) {
    struct Case {
        const char* what;
        std::string method, answer;
        bool signInFails;
        SavedGameStatus status;
    };
    const Case cases[] = {
        {"403 on the folder", "PROPFIND", "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n", true,
         SavedGameStatus::AccessRefused},
        {"507 on the upload", "PUT", "HTTP/1.1 507 Insufficient Storage\r\nContent-Length: 0\r\n\r\n", false,
         SavedGameStatus::CloudFull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Interposer spoil(server.Port(), {{c.method, 1, c.answer}});
        Client client(spoil.Url(), "player", "app-pass-1");
        if (c.signInFails) {
            EXPECT_FALSE(client.SignIn());
            EXPECT_EQ(client->LastSignInStatus(), c.status);
            continue;
        }
        ASSERT_TRUE(client.SignIn());
        EXPECT_EQ(client.Commit(client.Open().second, B("x")).first, c.status);
        EXPECT_EQ(LeftoverUploads(server.Names()), "");
    }
}

// With a proxy set, every address accepted as this machine is reached directly: the proxy
// never sees the request, nor the password it carries.
TEST(WebDavProxy, AddressesOnThisMachineNeverGoThroughAProxy) {
    ListeningLogger proxy;
    const std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.Port());
    ScopedEnv p1("http_proxy", proxyUrl.c_str()), p2("HTTPS_PROXY", proxyUrl.c_str()), p3("ALL_PROXY", proxyUrl.c_str()),
        p4("all_proxy", proxyUrl.c_str()), n1("no_proxy", nullptr), n2("NO_PROXY", nullptr);
    for (const char* host : {"127.0.0.2", "127.0.0.1"}) {
        SCOPED_TRACE(host);
        WebDavServer share("player", "app-pass-1", host);
        ASSERT_TRUE(share.Running());
        Client client(share.Url(), "player", "app-pass-1");
        EXPECT_TRUE(client.SignIn());
        EXPECT_EQ(client.Commit(client.Open().second, B("x")).first, SavedGameStatus::Success);
        // The ads' and remote settings' client under the same rule.
        CurlHttpClient http;
        std::optional<HttpResponse> got;
        HttpRequest q;
        q.url = share.Url();
        http.Send(q, [&](const HttpResponse& r) { got = r; });
        const auto until = Clock::now() + std::chrono::seconds(20);
        while (!got && Clock::now() < until) {
            http.Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(got.has_value());
        EXPECT_TRUE(got->transferOk) << got->error;
        EXPECT_EQ(got->status, 401) << "the share itself answered";
    }
    EXPECT_EQ(proxy.Accepted(), 0) << proxy.Got();
    EXPECT_EQ(proxy.Got().find("Authorization"), std::string::npos);
}

TEST(WebDavAddresses, EveryLoopbackAddressIsThisMachineAndNoNameIs) {
    for (const char* h : {"localhost", "LOCALHOST", "localhost.", "127.0.0.1", "127.0.0.2", "127.255.1.9", "[::1]"})
        EXPECT_TRUE(IsThisMachine(h)) << h;
    for (const char* h : {"127.0.0.1.example.org", "127.1", "127.0.0.256", "128.0.0.1", "example.org", "", "[::2]"})
        EXPECT_FALSE(IsThisMachine(h)) << h;
    EXPECT_TRUE(SameServer("https://a.example/x", "https://A.example:443/y"));
    EXPECT_FALSE(SameServer("https://a.example/x", "http://a.example/x"));
    EXPECT_FALSE(SameServer("http://127.0.0.1:80/", "http://127.0.0.1:81/"));
    EXPECT_EQ(ResolveLocation("http://h:1/dav/a", "b"), "http://h:1/dav/b");
    EXPECT_EQ(ResolveLocation("http://h:1/dav/a", "/c"), "http://h:1/c");
    EXPECT_EQ(ResolveLocation("http://h:1/dav/a", "//o/c"), "http://o/c");
    EXPECT_EQ(ResolveLocation("http://h:1/dav/a", "ftp://o/c"), "");
    EXPECT_TRUE(AddressHoldsCredentials("https://me:secret@cloud.example.org/dav/"));
    EXPECT_FALSE(AddressHoldsCredentials("https://cloud.example.org/dav/me@home"));
    EXPECT_EQ(WithoutCredentials("https://me:secret@cloud.example.org/dav/"), "https://cloud.example.org/dav/");
}

} // namespace
