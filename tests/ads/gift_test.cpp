// The sponsored gift: the client's requests against a local ad server, the page's messages, the
// reward, and the gift target, on the game's own start scene.
#include "AdsFixture.h"
#include "../support/WebDavServer.h"

#include <cmath>
#include <condition_variable>
#include <fstream>
#include <limits>

#include "engine/audio/AudioSystem.h"
#include "engine/audio/Mixer.h"
#include "engine/core/ContentFiles.h"
#include "engine/core/Input.h"
#include "engine/core/Layers.h"
#include "engine/core/Math.h"
#include "engine/physics/Physics2D.h"
#include "rules/ManagerAudio.h"
#include "ui/ManagerUserInterface.h"
#include "world/Fly.h"

using namespace vm;

namespace {

// The ad network: answers as told and remembers what it was asked.
struct AdServer {
    TestServer http;
    // The handler runs on the server's thread while the test steps the game, so the mutex guards
    // the answer, the hang flag and the three lists. The request counter is atomic instead, so a
    // wait can poll it each frame without the lock.
    std::mutex m;
    int status = 201;
    std::string answer = R"({"ad_url":"http://127.0.0.1/ad/page 1.html"})";
    bool hang = false;
    std::condition_variable release;
    std::vector<std::string> bodies, contentTypes, paths;
    std::atomic<int> requests{0};

    // The handler notes a request before it hangs or answers, so a test can see that it arrived
    // while the client still waits. It holds the lock throughout, except inside the condition
    // wait, which gives the mutex up so that Answer() or a change of the hang flag can get in.
    AdServer() {
        http.server.Post(R"(/api/ad-request/)", [this](const httplib::Request& req, httplib::Response& res) {
            std::unique_lock lock(m);
            bodies.push_back(req.body);
            contentTypes.push_back(req.get_header_value("Content-Type"));
            paths.push_back(req.path);
            ++requests;
            // The wait ends after 5 s even if nobody clears the flag, so a failing test cannot
            // block the server thread for good. The client's timeout in a hang test must stay
            // below that, or a real answer arrives first.
            if (hang) release.wait_for(lock, std::chrono::seconds(5), [this] { return !hang; });
            res.status = status;
            // A 204 answer has no body by definition, so only the status is sent.
            if (status != 204) res.set_content(answer, "application/json");
        });
        http.server.Get("/page.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><script>window.velmora.post('https://example.com/x');"
                            "window.velmora.post('close_ad');</script></html>",
                            "text/html");
        });
        http.Start();
    }
    ~AdServer() {
        {
            // The flag changes under the lock, so a handler about to wait cannot miss the
            // notification that follows. Without the release, stopping the server could take up to
            // 5 s.
            std::lock_guard lock(m);
            hang = false;
        }
        release.notify_all();
        // The handlers use the mutex and the lists, which go before the server does.
        http.Stop();
    }
    // An empty body keeps the previous one: Answer(204) changes the status alone, and a later
    // success needs its own body only if the old one will not do.
    void Answer(int s, std::string body = "") {
        std::lock_guard lock(m);
        status = s;
        if (!body.empty()) answer = std::move(body);
    }
    std::string Url() const { return http.Url("/api/ad-request/"); }
};

// The level is read back from the mixer, not from a flag of the game. 0 is the normal level and
// ManagerAudio::kSilenceDb the muted one.
float MusicLevel() {
    float v = 0;
    Audio::mixer().GetFloat(Mixer::kVolumeOfMusic, v);
    return v;
}

struct GiftTest : AdsFixture {
    std::unique_ptr<AdServer> server;
    PrezzyAdsClient* client = nullptr;

    void SetUp() override {
        AdsFixture::SetUp();
        AudioSystem::Options audio;
        // No sound device is opened, so the tests run on machines without one, while the mixer
        // still holds the levels that MusicLevel() reads.
        audio.openDevice = false;
        audio.contentDir = ContentPath("content/audio").string();
        AudioSystem::Start(audio);
        // The timeout is static and outlives a test. It is set here and again in TearDown so that
        // a test which shortens it does not affect the next.
        PrezzyAdsClient::requestTimeoutMs = 10000;
    }
    void TearDown() override {
        // The game and its services go first, while the audio system and the ad server still
        // exist. The server is stopped only afterwards.
        AdsFixture::TearDown();
        AudioSystem::Stop();
        server.reset();
        PrezzyAdsClient::requestTimeoutMs = 10000;
        PrezzyAdsClient::packagedPagesFolder = "content/ads";
    }
    // Brings up the game with its client pointed at the local server. With the address in the
    // build settings, it must be set before the scene loads, and the client then asks on its own
    // schedule. Otherwise the client's routines are stopped and the test decides when to ask.
    void Start(bool addressInBuild = false) {
        server = std::make_unique<AdServer>();
        if (addressInBuild) {
            BuildSettings b = Build();
            b.adRequestUrl = server->Url();
            SetBuild(b);
        }
        StartGame();
        client = PrezzyAdsClient::Instance;
        if (!addressInBuild) {
            client->StopAllRoutines(); // the test asks for itself
            client->RequestUrl = server->Url();
            // Url equal to RequestUrl stands for having no advertisement. Both are set together so
            // that the client starts from that state.
            client->Url = client->RequestUrl;
        }
    }
    // Asks and waits for the answer.
    bool Ask() {
        // The count is taken before asking, and the wait is for one more than that, so answers
        // left from earlier requests do not satisfy it.
        const size_t answers = EventsNamed("ad_answer").size();
        client->RequestAd(false);
        return WaitFor([&] { return EventsNamed("ad_answer").size() > answers; });
    }
    // Counts log lines that contain the text, not occurrences: a line holding it twice counts
    // once.
    int Count(const std::string& part) const {
        int n = 0;
        for (const auto& l : logs) n += l.find(part) != std::string::npos;
        return n;
    }
    // A page made ready by the network, opened as the broken gift target opens it.
    void OpenGift() {
        // A failed ASSERT leaves only this function, which must return void for it to compile; the
        // calling test goes on with its next line.
        ASSERT_TRUE(Ask());
        ASSERT_TRUE(client->HasAdReady());
        // Pausing and muting come before the page opens, so that closing it has something to undo:
        // the tests look for the time scale and the music to return.
        ManagerTime::instance->Pause(true);
        ManagerAudio::instance->MuteMusic();
        client->LoadAd();
        ASSERT_TRUE(page->alive);
    }
};

} // namespace

TEST_F(GiftTest, TheFirstRequestGoesTenSecondsAfterStartWithItsFieldsInOrder) {
    Start(true);
    const double started = Time::unscaledTime();
    ASSERT_TRUE(WaitFor([&] { return server->requests.load() > 0; }, 30)) << "asked 10 s after start";
    // The clock is read only after StartGame has stepped the engine to the demo arena, and the
    // request is noticed between frames, so the measured time may differ from ten seconds by 2.5 s
    // either way.
    EXPECT_NEAR(Time::unscaledTime() - started, 10, 2.5);
    ASSERT_TRUE(WaitFor([&] { return !EventsNamed("ad_answer").empty(); }));
    // The lists are written on the server's thread, so they are read under its lock.
    std::lock_guard lock(server->m);
    ASSERT_EQ(server->bodies.size(), 1u);
    // The whole text is compared, so the order of the fields and the absence of spaces count as
    // well as the values.
    EXPECT_EQ(server->bodies[0], R"({"customer":13,"game":5,"template":1,"google_ad_id":"","test_mode":false})");
    EXPECT_EQ(server->contentTypes[0], "application/json");
    EXPECT_EQ(Count("{\"customer\":13"), 1) << "the JSON is logged";
    EXPECT_GE(Count("advertising identifier will be empty"), 1);
    EXPECT_EQ(client->Url, "http://127.0.0.1/ad/page 1.html");
    EXPECT_EQ(EventsNamed("ad_request").size(), 1u);
    EXPECT_EQ(EventsNamed("ad_answer")[0]["status"], 201);
}

TEST_F(GiftTest, AnswersByStatus) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        bool ready;     // an advertisement is ready afterwards
        const char* log;
    };
    const Case cases[] = {
        {"201 with an address", 201, R"({"ad_url":"http://127.0.0.1/ad/1"})", true, "Request finished successfully!"},
        {"200 is not a success", 200, R"({"ad_url":"http://127.0.0.1/ad/2"})", false, "Request failed (status:200)"},
        {"500", 500, "oops", false, "HTTP error"},
        {"201 with a broken body", 201, "{not json", false, "no usable ad_url"},
        {"201 without an address", 201, R"({"url":"x"})", false, "no usable ad_url"},
        {"204", 204, "", false, "Response 204: No ads"},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with nothing ready. Otherwise the address from the first case would
        // still be there and the refused answers after it would seem to leave an advertisement.
        client->Url = client->RequestUrl;
        server->Answer(c.status, c.body);
        // Cleared so that Count() sees only the messages of this case.
        logs.clear();
        ASSERT_TRUE(Ask());
        EXPECT_EQ(client->HasAdReady(), c.ready) << client->Url;
        EXPECT_GE(Count(c.log), 1);
        EXPECT_EQ(EventsNamed("ad_answer").back()["status"], c.status);
    }
    // Refused and broken answers are ordinary events for the game: they are logged, but not as
    // errors.
    EXPECT_EQ(Log::ErrorCount(), 0);
}

TEST_F(GiftTest, NoAdsBacksOffDoublingAndAnAdvertisementResetsIt) {
    Start();
    server->Answer(204);
    ASSERT_TRUE(Ask());
    // The value is the wait after the one already scheduled. It starts at 1; the first 204
    // schedules a retry in 1 s and doubles it to 2.
    EXPECT_FLOAT_EQ(client->backOffSeconds(), 2) << "the next ask waits 1 s";
    const int after = server->requests.load();
    // Thirty frames are half a second of game time, less than the 1 s wait, so no retry may have
    // gone out yet.
    Frames(30);
    EXPECT_EQ(server->requests.load(), after) << "not at once";
    // 1 + 2 + 4 s: three more asks in a little over 7 s of play, none in a tight loop.
    for (int i = 0; i < 8 * 60; ++i) {
        engine->Frame(kFrame);
        // Game time runs much faster than the wall clock here. The short sleep gives the server's
        // thread time to answer between frames, since the next wait starts only after an answer.
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    // The result is ignored on purpose: this only allows for a slow answer, and the bounds below
    // decide. They leave one request either way around the expected three.
    WaitFor([&] { return server->requests.load() >= after + 3; }, 3);
    EXPECT_GE(server->requests.load(), after + 2);
    EXPECT_LE(server->requests.load(), after + 4);
    EXPECT_GE(client->backOffSeconds(), 8);
    // From 8 s the doubling goes 16, 32, 64, 128, 256 and then meets the limit of 300 instead of
    // 512. Six answers are enough, and the rest show that it stays there.
    for (int i = 0; i < 20; ++i) {
        const size_t answers = EventsNamed("ad_answer").size();
        client->RequestAd(false); // every 204 doubles it
        ASSERT_TRUE(WaitFor([&] { return EventsNamed("ad_answer").size() > answers; }));
    }
    EXPECT_FLOAT_EQ(client->backOffSeconds(), 300) << "at most 5 minutes";
    server->Answer(201, R"({"ad_url":"http://127.0.0.1/ad/3"})");
    ASSERT_TRUE(Ask());
    EXPECT_FLOAT_EQ(client->backOffSeconds(), 1);
    EXPECT_TRUE(client->HasAdReady());
}

TEST_F(GiftTest, ARequestThatNeverAnswersTimesOutAndTheGameGoesOn) {
    Start();
    // Shortened after the start, for the request below. 400 ms is far under the 4 s allowed for
    // the answer, which in turn is under the server's own 5 s release, so an answer within the
    // wait can only be the client giving up.
    PrezzyAdsClient::requestTimeoutMs = 400;
    {
        std::lock_guard lock(server->m);
        server->hang = true;
    }
    const int framesBefore = Time::frameCount();
    const size_t answers = EventsNamed("ad_answer").size();
    client->RequestAd(false);
    ASSERT_TRUE(WaitFor([&] { return EventsNamed("ad_answer").size() > answers; }, 4));
    // The request must not block the game loop: if it did, the frame count would hardly move
    // during the 400 ms.
    EXPECT_GT(Time::frameCount() - framesBefore, 5) << "frames went on while it waited";
    EXPECT_EQ(EventsNamed("ad_answer").back()["ok"], false);
    EXPECT_FALSE(client->HasAdReady());
    EXPECT_GE(Count("timed out") + Count("Timeout"), 1);
    // The server still hangs, so the retry cannot succeed (and reset the back-off) before we look.
    const int asked = server->requests.load();
    Frames(30);
    EXPECT_EQ(server->requests.load(), asked) << "a failed request is not repeated at once";
    ASSERT_TRUE(WaitFor([&] { return server->requests.load() > asked; })) << "but asked again after a back-off";
    EXPECT_FLOAT_EQ(client->backOffSeconds(), 2);
    {
        std::lock_guard lock(server->m);
        server->hang = false;
    }
    server->release.notify_all();
}

// No network when the first request goes: the client keeps asking, backing off, and the gift
// comes once the network is there, instead of never this session.
TEST_F(GiftTest, AFailedRequestIsRetriedWithBackOffUntilTheNetworkAnswers) {
    Start();
    const std::string up = client->RequestUrl;
    // Nothing listens on a port just found free, so the connection is refused at once and no
    // timeout has to pass.
    client->RequestUrl = "http://127.0.0.1:" + std::to_string(test::FreeLoopbackPort()) + "/api/ad-request/";
    client->RequestAd(false);
    ASSERT_TRUE(WaitFor([&] { return EventsNamed("ad_answer").size() >= 2; }, 30)) << "asked again after 1 s";
    EXPECT_EQ(EventsNamed("ad_answer")[0]["ok"], false);
    // Two failures have doubled the wait twice: 1 to 2, then 2 to 4. A third may already be in if
    // the machine is slow, hence the lower bound.
    EXPECT_GE(client->backOffSeconds(), 4) << "1 s, then 2 s";
    EXPECT_LE(EventsNamed("ad_request").size(), 3u) << "not in a tight loop";
    client->RequestUrl = up; // the network is back
    // Url moves with RequestUrl, because the two being equal is what stands for nothing ready.
    // Left on the dead address, it could pass for an advertisement.
    client->Url = up;
    ASSERT_TRUE(WaitFor([&] { return EventsNamed("ad_answer").back()["ok"] == true; }, 30));
    EXPECT_TRUE(client->HasAdReady());
    EXPECT_FLOAT_EQ(client->backOffSeconds(), 1) << "an advertisement resets the back-off";
    const size_t requests = EventsNamed("ad_request").size();
    // Ten seconds of play, ten times the reset wait of 1 s, so a retry still scheduled would show
    // up.
    Frames(600);
    EXPECT_EQ(EventsNamed("ad_request").size(), requests) << "nothing more is asked while one is ready";
}

TEST_F(GiftTest, ThePageClosesTheAdvertisementAndPaysWithinTheBounds) {
    Start();
    const int before = ManagerData::souls();
    // Kept for the comparison after closing: the demo may run in slow motion, so the scale to
    // return to need not be 1.
    const float scale = Time::timeScale();
    OpenGift();
    EXPECT_EQ(Time::timeScale(), 0);
    EXPECT_EQ(MusicLevel(), ManagerAudio::kSilenceDb);
    ASSERT_EQ(page->loaded.size(), 1u);
    EXPECT_EQ(page->loaded[0], "http://127.0.0.1/ad/page%201.html");
    EXPECT_EQ(EventsNamed("gift_opened").size(), 1u);
    EXPECT_TRUE(engine->Find("WebViewObject"));
    // A link before the page shows is ignored; after, it opens in the browser.
    page->cb.message("https://example.com/early");
    EXPECT_TRUE(app->OpenedAddresses().empty());
    page->cb.loaded("http://127.0.0.1/ad/page%201.html");
    ASSERT_EQ(page->scripts.size(), 1u);
    EXPECT_EQ(page->scripts[0], PrezzyAdsClient::UserAgentScript());
    EXPECT_TRUE(page->visible);
    // The fake page starts with margins of -1, which add up to -4. A sum of 0 therefore also shows
    // that the margins were set, and the page covers the whole window.
    EXPECT_EQ(page->margins[0] + page->margins[1] + page->margins[2] + page->margins[3], 0);
    EXPECT_TRUE(client->webviewVisible);
    page->cb.message("ua=Mozilla/5.0");
    page->cb.tapped();
    page->cb.message("https://example.com/shop");
    page->cb.message("httpfoo://x");
    page->cb.message("file:///etc/passwd");
    ASSERT_EQ(app->OpenedAddresses().size(), 1u);
    EXPECT_EQ(app->OpenedAddresses()[0], "https://example.com/shop");
    EXPECT_GE(Count("CallFromJS[ua=Mozilla/5.0]"), 1);

    // Noted before the page closes, so that the request which follows the closing counts as new.
    const int asked = server->requests.load();
    std::vector<int> hud;
    // Removes the listener even when an ASSERT leaves the test early. The event is static and the
    // callback refers to the local list, so it must not stay registered. The list is declared
    // first and so outlives this guard.
    struct Listening {
        ~Listening() { ManagerData::OnShowSouls.Remove(this); }
    } listening;
    ManagerData::OnShowSouls.Add(&listening, [&](int souls) { hud.push_back(souls); });
    page->cb.message("close_ad");
    page->cb.message("close_ad"); // twice: still one reward
    ASSERT_EQ(hud.size(), 1u) << "the HUD shows the new count";
    EXPECT_EQ(hud[0], ManagerData::souls());
    EXPECT_FLOAT_EQ(Time::timeScale(), scale);
    EXPECT_FALSE(ManagerTime::instance->isPaused);
    // Back at the normal level, so the mute made in OpenGift is undone.
    EXPECT_EQ(MusicLevel(), 0);
    const int reward = ManagerData::souls() - before;
    EXPECT_GE(reward, 5);
    EXPECT_LE(reward, 14);
    const auto closed = EventsNamed("gift_closed");
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0]["reward"], reward);
    // The web view is not destroyed inside its own message callback but by the next frame, so the
    // checks for its absence need one step. The recorded state outlives the page because the test
    // shares it.
    Frames(1);
    EXPECT_FALSE(page->alive) << "the web view is gone";
    EXPECT_FALSE(engine->Find("WebViewObject"));
    EXPECT_EQ(client->Url, client->RequestUrl);
    ASSERT_TRUE(WaitFor([&] { return server->requests.load() > asked; })) << "the next one is asked for";
}

TEST_F(GiftTest, CloseBeforeThePageLoadedStillPays) {
    Start();
    const int before = ManagerData::souls();
    OpenGift();
    // The loaded callback is never sent, so the page was never made visible, yet its own closing
    // message still earns the reward.
    page->cb.message("close_ad");
    EXPECT_GE(ManagerData::souls() - before, 5);
    EXPECT_FALSE(client->webviewVisible);
}

TEST_F(GiftTest, ClosingTheWindowEndsTheAdvertisementWithoutAReward) {
    Start();
    const int before = ManagerData::souls();
    OpenGift();
    page->cb.closedByPlayer();
    EXPECT_EQ(ManagerData::souls(), before);
    // Only above zero is asked for, since the demo's slow motion may set a scale other than 1.
    EXPECT_GT(Time::timeScale(), 0);
    EXPECT_FALSE(ManagerTime::instance->isPaused);
    EXPECT_EQ(MusicLevel(), 0);
    EXPECT_EQ(EventsNamed("gift_closed").back()["reward"], 0);
    Frames(1);
    EXPECT_FALSE(page->alive);
}

TEST_F(GiftTest, WithoutADisplayTheAdvertisementEndsCleanly) {
    Start();
    // Must be set before LoadAd, which creates the page and calls Init. The refusal has to undo
    // the pause and the mute by itself, as no page exists to send a closing message.
    page->initOk = false;
    const int before = ManagerData::souls();
    ASSERT_TRUE(Ask());
    ManagerTime::instance->Pause(true);
    ManagerAudio::instance->MuteMusic();
    client->LoadAd();
    EXPECT_EQ(ManagerData::souls(), before);
    EXPECT_GT(Time::timeScale(), 0);
    EXPECT_EQ(MusicLevel(), 0);
    EXPECT_GE(Count("no display"), 1);
    EXPECT_FALSE(client->HasAdReady()) << "no more gift targets where no page can show";
    Frames(1);
    EXPECT_FALSE(engine->Find("WebViewObject"));
}

TEST_F(GiftTest, TheRewardFollowsTheRemoteBounds) {
    struct Case {
        const char* name;
        std::optional<int> min, max;
        int lo, hi;
    };
    // The upper bound is exclusive: 20 and 22 pay 20 or 21, and 7 and 8 always pay 7. A maximum
    // below the minimum pays the minimum, and negative bounds pay 0. The defaults come first,
    // before any bound has been applied.
    const Case cases[] = {
        {"defaults", std::nullopt, std::nullopt, 5, 14},
        {"20 to 22", 20, 22, 20, 21},
        {"one value", 7, 8, 7, 7},
        {"max below min", 10, 3, 10, 10},
        {"negative", -5, -1, 0, 0},
    };
    Start();
    client->RequestUrl.clear(); // no asking between pages
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json t = nlohmann::json::object();
        if (c.min) t["gift_gem_reward_min"] = *c.min;
        if (c.max) t["gift_gem_reward_max"] = *c.max;
        remote->Apply(t);
        // Both start outside every possible reward, so the first draw replaces them.
        int lo = 1 << 30, hi = -1;
        // The exact ends of the range must turn up. With ten equally likely values, one given
        // value is missed in 150 draws with a chance of 0.9 to the power 150, about one in seven
        // million.
        for (int i = 0; i < 150; ++i) {
            client->Url = "http://127.0.0.1/ad/x";
            const int before = ManagerData::souls();
            client->LoadAd();
            page->cb.message("close_ad");
            const int r = ManagerData::souls() - before;
            lo = std::min(lo, r);
            hi = std::max(hi, r);
        }
        EXPECT_EQ(lo, c.lo);
        EXPECT_EQ(hi, c.hi);
    }
}

// A hostile page floods links: without a tap of the player's none opens the browser, and each
// tap lets one through, however many the page posts after it.
TEST_F(GiftTest, APageOpensTheBrowserOnlyOncePerTap) {
    Start();
    OpenGift();
    page->cb.loaded("http://127.0.0.1/ad/page%201.html");
    for (int i = 0; i < 44; ++i) page->cb.message("https://example.com/flood/" + std::to_string(i));
    EXPECT_TRUE(app->OpenedAddresses().empty());
    EXPECT_GE(Count("did not tap"), 1);
    page->cb.tapped();
    for (int i = 0; i < 5; ++i) page->cb.message("https://example.com/after-tap/" + std::to_string(i));
    page->cb.tapped();
    page->cb.tapped(); // two taps before a link still let one through
    page->cb.message("https://example.com/second");
    page->cb.message("https://example.com/third");
    // The list covers the whole test: of the five links after the first tap only number 0 got
    // through, and of the two after the double tap only the first.
    EXPECT_EQ(app->OpenedAddresses(),
              (std::vector<std::string>{"https://example.com/after-tap/0", "https://example.com/second"}));
    page->cb.message("close_ad");
    Frames(1);
    // A tap on one page is not a tap on the next.
    client->Url = "http://127.0.0.1/ad/2";
    client->LoadAd();
    page->cb.loaded("http://127.0.0.1/ad/2");
    page->cb.message("https://example.com/next-page");
    EXPECT_EQ(app->OpenedAddresses().size(), 2u);
    page->cb.closedByPlayer();
    Frames(1);
}

// What a page may keep: nothing without consent to personalised ads; with it, only in the
// game's data folder.
TEST_F(GiftTest, APageKeepsDataOnlyInTheDataFolderAndOnlyWithConsent) {
    Start();
    client->RequestUrl.clear();
    std::vector<WebViewStorage> seen;
    auto st = page;
    // The storage setting is noted at the moment a page is made, which is when it has to be right.
    // The list is a local captured by reference, so no page may be made after the test body ends;
    // TearDown removes the factory.
    SetWebViewFactory([st, &seen] {
        seen.push_back(GetWebViewStorage());
        return std::make_unique<FakeWebView>(st);
    });
    for (int consent : {0, 1}) {
        // The consent changes between two pages of the same run, so it must be looked up again for
        // each page and not once at the start.
        Prefs().SetInt("result_gdpr_sdk", consent);
        client->Url = "http://127.0.0.1/ad/x";
        client->LoadAd();
        page->cb.closedByPlayer();
        Frames(1);
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[0].keep) << "non-personalised: an ephemeral page";
    EXPECT_TRUE(seen[1].keep);
    EXPECT_EQ(std::filesystem::path(seen[1].folder).parent_path(), dataDir.Path());
}

// Remote reward bounds near the top of int: the count stops at the largest int, never wraps
// to a negative number that the save would store as 0.
TEST_F(GiftTest, SoulsSaturateInsteadOfWrapping) {
    Start();
    client->RequestUrl.clear();
    remote->Apply({{"gift_gem_reward_min", 2147483000}, {"gift_gem_reward_max", 2147483647}});
    // This leaves 212 up to the largest int, while the smallest possible reward is 2147483000, so
    // the first payment already passes the limit. The second starts at the limit and must stay
    // there.
    ManagerData::SetSouls(2147483435, "test");
    for (int i = 0; i < 2; ++i) {
        client->Url = "http://127.0.0.1/ad/x";
        client->LoadAd();
        page->cb.message("close_ad");
        Frames(1);
        EXPECT_EQ(ManagerData::souls(), std::numeric_limits<int>::max());
    }
    ManagerData::SetSouls(-2147483000, "test");
    // The same at the other end: the sum would be -2147485000, below the smallest int of
    // -2147483648.
    ManagerData::AddSouls(-2000, "test");
    EXPECT_EQ(ManagerData::souls(), std::numeric_limits<int>::min());
    EXPECT_EQ(SaturatingAdd(std::numeric_limits<int>::max(), 1), std::numeric_limits<int>::max());
    EXPECT_EQ(SaturatingAdd(-5, 3), -2);
}

TEST_F(GiftTest, AddressesAndPackagedPages) {
    Start();
    // "dash" names get a scheme; spaces become %20.
    client->Url = "dash.example.com/ad 1";
    client->LoadAd();
    ASSERT_FALSE(page->loaded.empty());
    EXPECT_EQ(page->loaded.back(), "http://dash.example.com/ad%201");
    page->cb.closedByPlayer();
    Frames(1);

    // A packaged page and its companions are copied to the data folder and opened from there.
    test::TempDir pages;
    pages.Write("gift.html", "<html>gift</html>");
    pages.Write("gift.js", "var a = 1;");
    pages.Write("gift.jpg", "JPG");
    // The folder is static, so TearDown sets it back for the next test.
    PrezzyAdsClient::packagedPagesFolder = pages.Path().string();
    client->Url = "gift.html";
    client->LoadAd();
    EXPECT_EQ(page->loaded.back(), "file://" + (dataDir.Path() / "gift.html").string());
    for (const char* f : {"gift.html", "gift.js", "gift.jpg"}) EXPECT_TRUE(std::filesystem::exists(dataDir / f)) << f;
    page->cb.closedByPlayer();
    Frames(1);

    // Names from outside never reach outside the folders.
    pages.Write("inner/evil.html", "x");
    // Each name fails in its own way: a step up, a subfolder, the parent itself, a backslash and a
    // file that is not there. The file in the subfolder does exist, so that name is refused for
    // its form and not because nothing was found.
    for (const char* name : {"../gift.html", "inner/evil.html", "..", "a\\b.html", "missing.html"}) {
        SCOPED_TRACE(name);
        const size_t loads = page->loaded.size();
        const int before = ManagerData::souls();
        client->Url = name;
        client->LoadAd();
        EXPECT_EQ(page->loaded.size(), loads) << "nothing opened";
        EXPECT_FALSE(client->IsOpen());
        EXPECT_EQ(ManagerData::souls(), before);
        // An advertisement that cannot open must not leave the game stopped.
        EXPECT_GT(Time::timeScale(), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(dataDir / "evil.html"));
}

TEST_F(GiftTest, TheDevelopmentRequestChangesTheAddressButAsksTheSameEndpoint) {
    Start();
    // Nothing has to listen here: the address is only expected to appear in Url. The request
    // itself arrives at the local server, as the recorded body below shows.
    client->DevRequestUrl = "http://127.0.0.1:1/api/ad-request/";
    server->Answer(500);
    const size_t answers = EventsNamed("ad_answer").size();
    client->RequestDevAd(true);
    EXPECT_EQ(client->Url, client->DevRequestUrl);
    ASSERT_TRUE(WaitFor([&] { return EventsNamed("ad_answer").size() > answers; }));
    std::lock_guard lock(server->m);
    ASSERT_FALSE(server->bodies.empty());
    EXPECT_NE(server->bodies.back().find("\"test_mode\":true"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// The gift target

TEST_F(GiftTest, TheGiftTargetSwaysCrossesAndLeavesAfterTenSeconds) {
    Start();
    ManagerGameplay* g = ManagerGameplay::instance;
    ASSERT_TRUE(g->giftGemTemplate) << "the start scene sets the template";
    g->SetEnabled(false); // the demo stays in this arena
    for (int side : {-1, 1}) {
        SCOPED_TRACE(side);
        GameObject* obj = engine->Instantiate(g->giftGemTemplate.get(), Vec2{10.0f * side, 2.3f}, 0);
        // The raw pointer cannot tell when the object is destroyed; the reference turns false
        // then, and the checks on the lifetime rely on that.
        ObjRef ref = obj;
        EXPECT_EQ(obj->tag, "Gift Gem");
        // Shots meet it; fighters, items and clutter pass.
        for (const char* layer : {"Limb", "Item", "Melee", "Gem", "Garbage", "Arena", "Default"})
            EXPECT_TRUE(Physics2D::GetIgnoreLayerCollision(obj->layer, Layers::NameToLayer(layer))) << layer;
        EXPECT_FALSE(Physics2D::GetIgnoreLayerCollision(obj->layer, Layers::NameToLayer("Projectile")));
        Fly* fly = obj->GetComponent<Fly>();
        ASSERT_NE(fly, nullptr);
        EXPECT_EQ(fly->willMoveOtherSide, side < 0) << "it travels towards the middle";
        float minAngle = 0, maxAngle = 0;
        const float x0 = obj->transform.position().x;
        const double t0 = Time::time();
        for (int i = 0; i < 5 * 60; ++i) {
            Frames(1);
            ASSERT_TRUE(ref);
            minAngle = std::min(minAngle, fly->angle);
            maxAngle = std::max(maxAngle, fly->angle);
            // The swing is checked on each frame: the rotation is the sine of the running angle
            // times the force, while the angle itself moves between the limits tested below.
            EXPECT_NEAR(obj->transform.localRotation(), std::sin(fly->angle) * fly->force, 1e-3f);
        }
        EXPECT_LT(minAngle, -fly->minMaxPoint + 0.1f);
        EXPECT_GT(maxAngle, fly->minMaxPoint - 0.1f);
        EXPECT_LE(maxAngle, fly->minMaxPoint + 0.1f);
        // The sign makes travel towards the middle positive on both sides. From -10 the target
        // moves right and the factor is 1; from 10 it moves left and the factor is -1.
        const float travelled = (obj->transform.position().x - x0) * -side;
        const float gameSeconds = static_cast<float>(Time::time() - t0); // a demo's slow motion stretches it
        // Distance is compared with game time, not with the number of frames, so slow motion does
        // not matter. A tenth less is allowed, but hardly anything more.
        EXPECT_GT(travelled, fly->speed * gameSeconds * 0.9f);
        EXPECT_LE(travelled, fly->speed * gameSeconds + 0.05f);
        // Ten seconds of game time (a demo's slow motion stretches them).
        FramesUntil([&] { return Time::time() - t0 > 9.9; }, 60 * 600);
        EXPECT_TRUE(ref);
        FramesUntil([&] { return Time::time() - t0 > 10.05; }, 60 * 600);
        EXPECT_FALSE(ref) << "gone after 10 s";
    }
    // One for each side. The targets were instantiated directly, without SpawnGiftGem, and are
    // still reported.
    EXPECT_EQ(EventsNamed("gift_spawned").size(), 2u);
}

TEST_F(GiftTest, BreakingTheTargetPausesMutesAndOpensThePage) {
    Start();
    ASSERT_TRUE(Ask());
    ManagerGameplay::instance->SpawnGiftGem();
    GameObject* obj = engine->FindWithTag("Gift Gem");
    ASSERT_NE(obj, nullptr);
    ObjRef ref = obj;
    // A development build breaks the target with a key, so that path is used there; other builds
    // get the message sent to the object directly.
    if (Log::IsDevelopmentBuild()) {
        Input::PressKey(Key::Space); // the development key
        Frames(1);
        Input::BeginFrame();
        Input::ReleaseKey(Key::Space);
    } else {
        EXPECT_TRUE(obj->SendMessage("Break"));
    }
    Frames(1);
    EXPECT_FALSE(ref);
    EXPECT_TRUE(ManagerTime::instance->isPaused);
    EXPECT_EQ(Time::timeScale(), 0);
    EXPECT_EQ(MusicLevel(), ManagerAudio::kSilenceDb);
    ASSERT_TRUE(page->alive);
    EXPECT_EQ(page->loaded.back(), "http://127.0.0.1/ad/page%201.html");
    Frames(120);
    EXPECT_EQ(Time::timeScale(), 0) << "paused until the page closes";
    page->cb.message("close_ad");
    EXPECT_GT(Time::timeScale(), 0);
}

// The target only says it broke; whoever answers does the rest. Without the client, nothing stops.
TEST_F(GiftTest, ABrokenTargetRaisesItsEventOnceAndOnlyTheClientPausesAndMutes) {
    Start();
    ASSERT_TRUE(Ask());
    client->SetEnabled(false); // the client stops answering
    int raised = 0;
    // The event is static and the callback refers to a local counter, so the listener is removed
    // again before the test ends.
    Fly::OnGiftBroken.Add(this, [&raised] { ++raised; });
    ManagerGameplay::instance->SpawnGiftGem();
    GameObject* obj = engine->FindWithTag("Gift Gem");
    ASSERT_NE(obj, nullptr);
    Fly* fly = obj->GetComponent<Fly>();
    ASSERT_NE(fly, nullptr);
    fly->Break();
    fly->Break();
    EXPECT_EQ(raised, 1);
    EXPECT_FALSE(ManagerTime::instance->isPaused);
    EXPECT_GT(Time::timeScale(), 0);
    EXPECT_GT(MusicLevel(), ManagerAudio::kSilenceDb);
    EXPECT_TRUE(page->loaded.empty()) << "no page without the client";
    Fly::OnGiftBroken.Remove(this);
    client->SetEnabled(true);
}

TEST_F(GiftTest, TheTargetComesAtARoundsStartOnlyWhileAnAdvertisementIsReady) {
    struct Case {
        const char* name;
        bool ready;
        double chance;
        bool demo;
        bool expected;
    };
    const Case cases[] = {
        {"ready, sure", true, 1.0, false, true},
        {"ready, never", true, 0.0, false, false},
        {"nothing ready", false, 1.0, false, false},
        {"in the demo", true, 1.0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh game, so the fixture is taken down and set up by hand. This
        // pairs with the calls made by the test framework: its SetUp is undone in the first round,
        // and its TearDown ends the last. The remote settings are made anew in SetUp, so the
        // chance must be set after it.
        TearDown();
        SetUp();
        events.clear();
        remote->Set("gift_gem_chance", c.chance);
        Start();
        // Set before play begins, so that no request made on the way can leave an advertisement
        // ready.
        if (!c.ready) server->Answer(204);
        if (!c.demo) StartPlaying();
        if (c.ready) {
            ASSERT_TRUE(Ask());
        }
        const int loads = LoadCount();
        if (c.demo) {
            ASSERT_TRUE(ManagerGameplay::instance->isDemo);
        }
        // The flag and the spent timer make the game load the next arena at once, without playing
        // a round to its end.
        ManagerGameplay::instance->isReadyForNextArena = true;
        ManagerGameplay::instance->timer = 0;
        ASSERT_TRUE(FramesUntil([&] { return LoadCount() > loads; }, 900));
        Frames(3 * 60);
        EXPECT_EQ(!EventsNamed("gift_spawned").empty(), c.expected);
    }
}

TEST_F(GiftTest, APageThatFailsToLoadEndsTheAdvertisementAndEscapeInTheGameWindowClosesOne) {
    Start();
    StartPlaying();
    // Fails before it shows: nothing to close it with, so it ends.
    const int before = ManagerData::souls();
    OpenGift();
    page->cb.error("Could not connect");
    EXPECT_FALSE(client->IsOpen());
    EXPECT_FALSE(ManagerTime::instance->isPaused);
    EXPECT_EQ(EventsNamed("gift_closed").back()["by"], "failure");
    // Lets the failed page be destroyed before OpenGift asks for the next advertisement and opens
    // another.
    Frames(2);
    // An error after the page showed is only noted.
    OpenGift();
    page->cb.loaded("x");
    page->cb.error("a late image failed");
    EXPECT_TRUE(ManagerTime::instance->isPaused);
    // Escape in the game's own window closes the page, and opens no menu.
    Input::PressKey(Key::Escape);
    Frames(1);
    Input::BeginFrame();
    Input::ReleaseKey(Key::Escape);
    Frames(2);
    EXPECT_EQ(EventsNamed("gift_closed").back()["by"], "player");
    EXPECT_FALSE(ManagerUserInterface::instance->IsPauseMenuOpen());
    EXPECT_FALSE(ManagerTime::instance->isPaused);
    // Neither ending pays: not the failure to load, and not the player closing the page with
    // Escape.
    EXPECT_EQ(ManagerData::souls(), before);
}
