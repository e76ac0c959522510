#pragma once
// The game's own start scene with the ad services swapped for test ones: house ads in test
// mode, local remote settings, a recording app, a web view that the test drives, and a local
// HTTP server for the requests.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "../match/MatchFixture.h"
#include "../support/Scratch.h"
#include "scenes/Game.h"
#include "flow/ManagerGameplay.h"
#include "flow/ManagerTime.h"
#include "platform/AdMediation.h"
#include "platform/AppServices.h"
#include "platform/BuildSettings.h"
#include "platform/HttpClient.h"
#include "platform/RemoteSettings.h"
#include "platform/WebView.h"
#include "progression/ManagerData.h"
#include "ads/HouseAds.h"
#include "ads/ManagerAds.h"
#include "ads/PrezzyAdsClient.h"

// A local HTTP server on a free loopback port, answering on its own thread.
class TestServer {
public:
    httplib::Server server;
    int port = 0;
    TestServer() {}
    void Start() {
        // One request per connection: a client's idle keep-alive would hold Stop() for seconds.
        server.set_keep_alive_max_count(1);
        port = server.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TestServer() { Stop(); }
    // Stops listening and waits for every handler to return. An owner whose handlers use its
    // own members calls this first: members declared after the server are destroyed before it.
    void Stop() {
        server.stop();
        if (thread_.joinable()) thread_.join();
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

private:
    std::thread thread_;
};

// A page the test drives: it records what the game asks of it and posts messages on demand.
struct FakeWebView : vm::WebView {
    struct State {
        bool initOk = true;
        int created = 0;
        std::vector<std::string> loaded, scripts;
        bool visible = false;
        int margins[4] = {-1, -1, -1, -1};
        Callbacks cb;
        bool alive = false;
    };
    std::shared_ptr<State> s;
    explicit FakeWebView(std::shared_ptr<State> st) : s(std::move(st)) {
        ++s->created;
        s->alive = true;
    }
    ~FakeWebView() override { s->alive = false; }
    bool Init(Callbacks callbacks, const std::string&) override {
        s->cb = std::move(callbacks);
        return s->initOk;
    }
    void LoadUrl(const std::string& url) override { s->loaded.push_back(url); }
    void EvaluateJS(const std::string& script) override { s->scripts.push_back(script); }
    void SetMargins(int l, int t, int r, int b) override {
        s->margins[0] = l, s->margins[1] = t, s->margins[2] = r, s->margins[3] = b;
    }
    void SetVisibility(bool v) override { s->visible = v; }
};

struct AdsFixture : MatchFixture {
    std::shared_ptr<HouseAds> houseAds;
    std::shared_ptr<vm::LocalRemoteSettings> remote;
    std::shared_ptr<vm::RecordingAppServices> app;
    std::shared_ptr<FakeWebView::State> page = std::make_shared<FakeWebView::State>();
    vm::test::TempDir dataDir;

    void SetUp() override {
        MatchFixture::SetUp();
        ManagerContent::picturesManifest = "content/catalogue_pictures.json"; // the real pictures
        ManagerAds::ResetPacing();
        ManagerGameplay::roundsPlayed = 0;
        houseAds = std::make_shared<HouseAds>();
        vm::SetAds(houseAds);
        remote = std::make_shared<vm::LocalRemoteSettings>();
        vm::SetRemote(remote);
        app = std::make_shared<vm::RecordingAppServices>();
        vm::SetApp(app);
        vm::SetHttp(std::make_shared<vm::CurlHttpClient>());
        vm::BuildSettings b;
        b.adMediationAppKey = "4b7303bc753a23941d5d89a06f795af7ac077e08d7457770";
        vm::SetBuild(b);
        auto st = page;
        vm::SetWebViewFactory([st] { return std::make_unique<FakeWebView>(st); });
        PrezzyAdsClient::persistentDataPath = dataDir.Path();
    }
    void TearDown() override {
        MatchFixture::TearDown();
        ManagerContent::picturesManifest = "";
        vm::SetAds(nullptr);
        vm::SetRemote(nullptr);
        vm::SetApp(nullptr);
        vm::SetHttp(nullptr);
        vm::SetWebViewFactory(nullptr);
        vm::ReloadBuild();
        PrezzyAdsClient::persistentDataPath.clear();
        ManagerAds::ResetPacing();
        ManagerGameplay::roundsPlayed = 0;
    }

    // The game's build list and start scene, with its demo arena loaded.
    void StartGame() {
        InstallGame({true, ""});
        engine->LoadSceneNow(2);
        ASSERT_NE(ManagerGameplay::instance, nullptr);
        ASSERT_NE(ManagerAds::instance, nullptr);
        ASSERT_NE(PrezzyAdsClient::Instance, nullptr);
        ASSERT_TRUE(FramesUntil([] { return ManagerScene::instance->currentSceneIndex >= 4; }, 900));
    }

    // Leaves the demo for a play arena and waits for it (the tutorial counts as seen).
    void StartPlaying() {
        SaveDataBundle::saveData.sawTutorial = true;
        int loadsBefore = LoadCount();
        ManagerGameplay::instance->StartPlaying();
        ASSERT_TRUE(FramesUntil([&] { return LoadCount() > loadsBefore; }, 900));
    }
    int LoadCount() const { return static_cast<int>(EventsNamed("scene_loaded").size()); }

    // Steps frames (1/60 s) until the predicate holds or `seconds` of wall-clock time pass:
    // HTTP answers come on the wall clock. The bound only ends a failing wait, so it is wide: a
    // loopback answer can take seconds on a machine busy with other builds.
    template <class Pred>
    bool WaitFor(Pred pred, double seconds = 30) {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > until) return false;
            engine->Frame(kFrame);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};
