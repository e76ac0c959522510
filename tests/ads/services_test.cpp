// The outside services' desktop backends against a local HTTP server: the HTTP client, the
// remote settings with their ETag and cached copy, and the build settings.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <chrono>
#include <thread>

#include "AdsFixture.h"
#include "engine/core/EventsListener.h"

using namespace vm;

namespace {

// Polls the client until `done` holds or the wall-clock budget ends.
template <class Pred>
bool PollUntil(HttpClient& http, Pred done, double seconds = 5) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the first Poll, so one that already holds returns true at
    // once. Poll runs the completions on this thread, which is why the callbacks in these tests
    // write plain locals without a lock.
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        http.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

TEST(HttpClientTest, RequestsAnswersAndRefusals) {
    std::string seenBody, seenType, seenMethod; // before the server, which its handlers outlive otherwise
    TestServer s;
    s.server.Post("/echo", [&](const httplib::Request& req, httplib::Response& res) {
        seenBody = req.body;
        seenType = req.get_header_value("Content-Type");
        res.status = 201;
        res.set_header("ETag", "\"v1\"");
        res.set_content("made", "text/plain");
    });
    s.server.Get("/big", [](const httplib::Request&, httplib::Response& res) { res.set_content(std::string(5000, 'x'), "text/plain"); });
    s.server.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
        // Four times the 200 ms timeout of the "too slow" case, so the client has to give up
        // first.
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        res.set_content("late", "text/plain");
    });
    s.Start();
    CurlHttpClient http;

    HttpResponse got;
    bool done = false;
    HttpRequest post;
    post.method = "POST";
    post.url = s.Url("/echo");
    post.headers = {{"Content-Type", "application/json"}};
    post.body = R"({"a":1})";
    EXPECT_NE(http.Send(post, [&](const HttpResponse& r) { got = r, done = true; }), 0u);
    EXPECT_FALSE(done) << "completions come from Poll only";
    ASSERT_TRUE(PollUntil(http, [&] { return done; }));
    EXPECT_TRUE(got.transferOk);
    EXPECT_EQ(got.status, 201);
    EXPECT_EQ(got.body, "made");
    EXPECT_EQ(got.Header("etag"), "\"v1\"");
    EXPECT_EQ(seenBody, R"({"a":1})");
    EXPECT_EQ(seenType, "application/json");

    struct Case {
        const char* name;
        HttpRequest req;
        bool transferOk;
    };
    auto get = [&](std::string url, long timeoutMs = 5000, size_t cap = 1 << 20) {
        HttpRequest r;
        r.url = std::move(url);
        r.timeoutMs = timeoutMs;
        r.maxResponseBytes = cap;
        return r;
    };
    HttpRequest injected = get(s.Url("/echo"));
    // Written out as it stands, this value would end its header line and add a second header, X-B,
    // to the request, so the client is expected to fail it instead.
    injected.headers = {{"X-A", "1\r\nX-B: 2"}};
    // Each row expects its callback to come, even when no connection is possible. "not found" must
    // stay the last row, because the checks after the loop read the response it leaves in `got`.
    const Case cases[] = {
        {"too slow", get(s.Url("/slow"), 200), false},
        {"too large", get(s.Url("/big"), 5000, 1000), false},
        {"nobody listens", get("http://127.0.0.1:1/x"), false},
        {"file address", get("file:///etc/passwd"), false},
        {"other scheme", get("ftp://127.0.0.1/x"), false},
        {"header with a line break", injected, false},
        {"not found", get(s.Url("/none")), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flag is shared by the cases: left true from the one before, PollUntil would return
        // at once and `got` would still hold the old response.
        done = false;
        auto t0 = std::chrono::steady_clock::now();
        http.Send(c.req, [&](const HttpResponse& r) { got = r, done = true; });
        ASSERT_TRUE(PollUntil(http, [&] { return done; }, 3));
        EXPECT_EQ(got.transferOk, c.transferOk) << got.error;
        if (!c.transferOk) {
            EXPECT_FALSE(got.error.empty());
        }
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 2.0);
    }
    // An HTTP error is still a finished transfer: the 404 has transferOk true, while Succeeded
    // also takes the status into account.
    EXPECT_EQ(got.status, 404);
    EXPECT_FALSE(got.Succeeded());
    EXPECT_EQ(http.Pending(), 0u);
}

TEST(HttpClientTest, OnlyWebAddresses) {
    for (const char* ok : {"http://a", "https://a.b/c?d=e", "HTTP://A"}) EXPECT_TRUE(IsHttpAddress(ok)) << ok;
    for (const char* bad : {"", "http://", "https:///x", "http://a b", "file:///x", "javascript:alert(1)", "httpx://a",
                            "market://details", "http://a\nb"})
        EXPECT_FALSE(IsHttpAddress(bad)) << bad;
}

namespace {
// A settings server that answers conditional requests. The handler runs on the server's side, so
// tests change body, etag and status under `m`. They must let go of the lock before polling, or
// the handler would wait on it and no answer would arrive.
struct RemoteServer {
    TestServer s;
    std::mutex m;
    std::string body = R"({"seconds_before_ad":60,"using_rounds_before_ad":true})";
    std::string etag = "\"one\"";
    int status = 200;
    std::vector<std::string> ifNoneMatch;
    // Members are destroyed in reverse order of declaration, so without this stop the strings and
    // the mutex would be gone before the server is.
    ~RemoteServer() { s.Stop(); } // the handler uses the members declared after the server
    RemoteServer() {
        s.server.Get("/settings.json", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m);
            ifNoneMatch.push_back(req.get_header_value("If-None-Match"));
            // With an empty etag, a request without the header would compare equal ("" == "") and
            // get a 304 although it holds no copy; the first condition prevents that.
            if (!etag.empty() && req.get_header_value("If-None-Match") == etag) {
                res.status = 304;
                return;
            }
            res.status = status;
            res.set_header("ETag", etag);
            res.set_content(body, "application/json");
        });
        s.Start();
    }
};
} // namespace

// What comes from the server is bytes until checked: an ETag that is not plain text (a byte that
// is no UTF-8 once threw out of the cache's JSON at every start) is dropped with one line, the
// answer's values still apply and the cache is written. An answer that only removes a key tells
// the handlers about that key.
TEST(RemoteSettingsTest, AnETagOfOddBytesIsDroppedAndARemovedKeyIsNews) {
    SetHttp(std::make_shared<CurlHttpClient>());
    RemoteServer server;
    {
        std::lock_guard lock(server.m);
        server.etag = std::string("\"v\xff\xfe\x01\"");
    }
    test::TempDir dir;
    const auto cache = dir / "remote_settings.json";
    std::vector<std::vector<std::string>> notices;
    {
        test::LogCapture log;
        HttpRemoteSettings r(server.s.Url("/settings.json"), cache);
        r.AddUpdatedHandler([&](const std::vector<std::string>& keys) { notices.push_back(keys); });
        r.ForceUpdate();
        ASSERT_TRUE(PollUntil(Http(), [&] { return !r.Busy(); }));
        EXPECT_EQ(r.GetFloat("seconds_before_ad", 120), 60);
        EXPECT_EQ(r.ETag(), "");
        EXPECT_EQ(log.Count("ETag"), 1) << log.Joined();
        ASSERT_TRUE(std::filesystem::exists(cache));
        {
            std::lock_guard lock(server.m);
            server.etag = "\"plain\"";
            server.body = R"({"seconds_before_ad":60})";
        }
        r.ForceUpdate();
        ASSERT_TRUE(PollUntil(Http(), [&] { return !r.Busy(); }));
        EXPECT_EQ(server.ifNoneMatch.back(), "") << "no tag was kept to send";
        ASSERT_EQ(notices.size(), 2u);
        // seconds_before_ad is 60 in both bodies and so is not reported. The missing key is, and
        // reading it falls back to the caller's default.
        EXPECT_EQ(notices[1], std::vector<std::string>{"using_rounds_before_ad"});
        EXPECT_FALSE(r.GetBool("using_rounds_before_ad", false));
        EXPECT_EQ(r.ETag(), "\"plain\"");
    }
    // The cache holds what was checked, and a copy whose tag was edited to odd bytes is read
    // without its tag.
    std::string text;
    {
        std::ifstream in(cache, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Inside the cache file the tag's quotes are escaped, so the search is for the word with its
    // backslashes and quotes, 9 characters. The replacement is a JSON escape for a control
    // character plus an x, which keeps the file valid JSON and spoils just the tag.
    ASSERT_NE(text.find("\\\"plain\\\""), std::string::npos) << text;
    text.replace(text.find("\\\"plain\\\""), 9, "\\u0007x");
    // The temporary stream closes at the end of this statement, so the edit is written out before
    // the next object reads the file.
    std::ofstream(cache, std::ios::binary | std::ios::trunc) << text;
    HttpRemoteSettings again(server.s.Url("/settings.json"), cache);
    EXPECT_EQ(again.ETag(), "");
    EXPECT_EQ(again.GetFloat("seconds_before_ad", 120), 60);
}

TEST(RemoteSettingsTest, FetchesKeepsTheETagCachesAndServesOffline) {
    SetHttp(std::make_shared<CurlHttpClient>());
    RemoteServer server;
    test::TempDir dir;
    const auto cache = dir / "remote_settings.json";
    std::vector<std::vector<std::string>> notices;
    std::vector<nlohmann::json> events;
    Events::SetListener([&](const nlohmann::json& e) {
        if (e.value("event", "") == "remote_settings") events.push_back(e);
    });
    {
        HttpRemoteSettings r(server.s.Url("/settings.json"), cache);
        EXPECT_EQ(r.GetFloat("seconds_before_ad", 120), 120) << "defaults before any answer";
        r.AddUpdatedHandler([&](const std::vector<std::string>& keys) { notices.push_back(keys); });
        r.ForceUpdate();
        ASSERT_TRUE(PollUntil(Http(), [&] { return !r.Busy(); }));
        EXPECT_EQ(r.GetFloat("seconds_before_ad", 120), 60);
        EXPECT_TRUE(r.GetBool("using_rounds_before_ad", false));
        EXPECT_EQ(r.GetInt("rounds_before_ad", 10), 10);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].size(), 2u);
        EXPECT_EQ(r.ETag(), "\"one\"");
        // The same again: the server says nothing changed, and nobody is told.
        r.ForceUpdate();
        ASSERT_TRUE(PollUntil(Http(), [&] { return !r.Busy(); }));
        // The tag matched, so the server sent a 304 without a body: the values stay and the
        // handler is not called.
        EXPECT_EQ(server.ifNoneMatch.back(), "\"one\"");
        EXPECT_EQ(notices.size(), 1u);
        // A new value: only that key is news.
        {
            std::lock_guard lock(server.m);
            server.body = R"({"seconds_before_ad":90,"using_rounds_before_ad":true})";
            server.etag = "\"two\"";
        }
        r.ForceUpdate();
        ASSERT_TRUE(PollUntil(Http(), [&] { return !r.Busy(); }));
        ASSERT_EQ(notices.size(), 2u);
        EXPECT_EQ(notices[1], std::vector<std::string>{"seconds_before_ad"});
        // Two events for three updates: the 304 raised none.
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[1]["changed"], nlohmann::json::array({"seconds_before_ad"}));
        // Broken or refused answers keep what is there.
        struct Bad {
            int status;
            const char* body;
        };
        // An array is valid JSON but no table, and the second body does not parse. The third is a
        // valid empty table, but comes with status 500; were it applied, it would remove the
        // stored keys and the read below would give 120.
        for (Bad b : {Bad{200, "[1,2]"}, Bad{200, "{oops"}, Bad{500, "{}"}}) {
            {
                std::lock_guard lock(server.m);
                server.status = b.status;
                server.body = b.body;
                server.etag = "\"bad\"";
            }
            r.ForceUpdate();
            ASSERT_TRUE(PollUntil(Http(), [&] { return !r.Busy(); }));
            EXPECT_EQ(r.GetFloat("seconds_before_ad", 120), 90) << b.body;
        }
    }
    ASSERT_TRUE(std::filesystem::exists(cache));
    // Offline: the cached copy serves until an answer comes.
    server.s.server.stop();
    HttpRemoteSettings offline(server.s.Url("/settings.json"), cache);
    // The constructor alone loads the copy, which still holds 90 from the last good answer. The
    // failed request that follows must not disturb it.
    EXPECT_EQ(offline.GetFloat("seconds_before_ad", 120), 90);
    offline.ForceUpdate();
    ASSERT_TRUE(PollUntil(Http(), [&] { return !offline.Busy(); }));
    EXPECT_EQ(offline.GetFloat("seconds_before_ad", 120), 90);
    // No address, or another address: the defaults, and no request without one.
    HttpRemoteSettings none("", cache);
    // `none` is given the same cache file, yet reads 120: a copy counts only for the address it
    // was fetched from.
    none.ForceUpdate();
    EXPECT_FALSE(none.Busy());
    EXPECT_EQ(none.GetFloat("seconds_before_ad", 120), 120);
    HttpRemoteSettings moved("http://127.0.0.1:1/other.json", cache);
    EXPECT_EQ(moved.GetFloat("seconds_before_ad", 120), 120);
    // A damaged copy is left aside.
    std::ofstream(cache) << "{broken";
    HttpRemoteSettings damaged(server.s.Url("/settings.json"), cache);
    EXPECT_EQ(damaged.GetFloat("seconds_before_ad", 120), 120);
    // The listener holds a reference to the local `events`, so it is removed before that vector
    // goes away.
    Events::SetListener(nullptr);
    SetHttp(nullptr);
}

TEST(RemoteSettingsTest, ValuesOfTheWrongKindReadAsDefaults) {
    LocalRemoteSettings r;
    int rejected = 0;
    // Cleaning drops and counts what is no plain value: the object e, the array f and the null g
    // make 3. The number 1e300 passes here and is turned down later, when it is read as an int or
    // a float, whose ranges it exceeds.
    nlohmann::json t = CleanRemoteTable(nlohmann::json::parse(
        R"({"a":true,"b":3,"c":2.5,"d":"yes","e":{"x":1},"f":[1],"g":null,"h":1e300})"), rejected);
    EXPECT_EQ(rejected, 3);
    r.Apply(t);
    EXPECT_TRUE(r.GetBool("a", false));
    EXPECT_EQ(r.GetInt("b", 0), 3);
    EXPECT_EQ(r.GetInt("c", 0), 2);
    EXPECT_FLOAT_EQ(r.GetFloat("c", 0), 2.5f);
    EXPECT_EQ(r.GetBool("d", false), false) << "a word is not a switch";
    EXPECT_EQ(r.GetInt("d", 7), 7);
    EXPECT_EQ(r.GetInt("e", 7), 7);
    EXPECT_EQ(r.GetInt("h", 7), 7) << "out of range";
    EXPECT_EQ(r.GetFloat("h", 7), 7);
    EXPECT_EQ(r.GetString("d", ""), "yes");
}

TEST(BuildSettingsTest, TheTableAndTheEnvironment) {
    // The environment takes precedence over the table, so both variables are put out of the way
    // before the shipped values are read.
    test::ScopedEnv a("VELMORA_AD_REQUEST_URL", nullptr);
    test::ScopedEnv r("VELMORA_REMOTE_SETTINGS_URL", nullptr);
    BuildSettings shipped = BuildSettings::Load();
    EXPECT_EQ(shipped.adCustomer, 13);
    EXPECT_EQ(shipped.adGame, 5);
    EXPECT_EQ(shipped.adTemplate, 1);
    EXPECT_EQ(shipped.adMediationAppKey.size(), 48u);
    EXPECT_EQ(shipped.adMediationAppKey.find_first_not_of("0123456789abcdef"), std::string::npos);
    {
        test::ScopedEnv a2("VELMORA_AD_REQUEST_URL", "http://127.0.0.1:9/api/ad-request/");
        test::ScopedEnv r2("VELMORA_REMOTE_SETTINGS_URL", "https://example.com/s.json");
        BuildSettings s = BuildSettings::Load();
        EXPECT_EQ(s.adRequestUrl, "http://127.0.0.1:9/api/ad-request/");
        EXPECT_EQ(s.remoteSettingsUrl, "https://example.com/s.json");
    }
    {
        test::ScopedEnv a2("VELMORA_AD_REQUEST_URL", "file:///etc/passwd");
        EXPECT_EQ(BuildSettings::Load().adRequestUrl, "") << "only web addresses";
    }
    test::TempDir dir;
    // Each key is judged by itself: the word for ad_customer gives way to the default 13, ad_game
    // takes the file's 9, and the number given as an address becomes an empty string.
    dir.Write("b.json", R"({"ad_customer":"x","ad_game":9,"ad_request_url":7})");
    BuildSettings odd = BuildSettings::Load((dir / "b.json").string());
    EXPECT_EQ(odd.adCustomer, 13);
    EXPECT_EQ(odd.adGame, 9);
    EXPECT_EQ(odd.adRequestUrl, "");
}
