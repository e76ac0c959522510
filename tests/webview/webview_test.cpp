// The desktop web view: a page from a local server under Xvfb posts its messages through the
// bridge, the loaded callback comes after what the page posted while loading, and the sponsored
// gift runs end to end on the game's own start scene. Without a display it declines cleanly.
#include "../ads/AdsFixture.h"
#include "../app/RunProgram.h"

#include <clocale>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/audio/AudioSystem.h"
#include "engine/audio/Mixer.h"
#include "engine/core/ContentFiles.h"
#include "fighters/Arm.h"
#include "fighters/Character.h"
#include "platform/WebKitWebView.h"
#include "rules/ManagerAudio.h"
#include "world/Fly.h"
#include "world/Item.h"
#include "world/Projectile.h"

using namespace vm;

namespace {

// A virtual display for the life of the object.
class VirtualDisplay {
public:
    VirtualDisplay() {
        for (int n = 70 + getpid() % 200; n < 400 && pid_ <= 0; n += 7) {
            if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) continue;
            std::string name = ":" + std::to_string(n);
            pid_t child = fork();
            if (child == 0) {
                execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1280x720x24", "-nolisten", "tcp", nullptr);
                _exit(127);
            }
            if (child < 0) return;
            // A busy machine can take seconds to start it; too short a wait skips every case.
            for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                 std::chrono::steady_clock::now() < until;) {
                if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) {
                    pid_ = child;
                    display_ = name;
                    break;
                }
                int status = 0;
                if (waitpid(child, &status, WNOHANG) == child) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (pid_ <= 0) {
                kill(child, SIGTERM);
                waitpid(child, nullptr, 0);
            }
        }
        if (pid_ > 0) setenv("DISPLAY", display_.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool ok() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// One display for the whole program: GTK connects to a display once per process.
VirtualDisplay& SharedDisplay() {
    // Built on the first call and kept until the program exits. A failed start is kept too, so
    // later tests skip at once instead of trying again.
    static VirtualDisplay display;
    return display;
}

// Posts once while it is still being parsed and twice more 300 ms after its load event. That gap
// lets the loaded callback arrive between the two groups, which the order checks depend on.
const char* kPage = R"(<!doctype html><html><body style="background:#123">
<h1 style="color:white">A gift for you</h1>
<script>
window.velmora.post('loading');
window.addEventListener('load', function () {
  setTimeout(function () {
    window.velmora.post('https://example.com/sponsor');
    window.velmora.post('close_ad');
  }, 300);
});
</script></body></html>)";

struct PageServer {
    TestServer http;
    std::atomic<int> requests{0};
    ~PageServer() { http.Stop(); } // the handlers count into `requests`, which goes first
    PageServer() {
        http.server.Get("/page.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kPage, "text/html");
        });
        http.server.Post("/api/ad-request/", [this](const httplib::Request&, httplib::Response& res) {
            ++requests;
            res.status = 201;
            res.set_content(R"({"ad_url":")" + http.Url("/page.html") + R"("})", "application/json");
        });
        http.Start();
    }
};

} // namespace


// The module is found beside the program; a missing file or one that is no module gives no entry
// (and a reason), and no entry makes no view, so the page ends as it does without a display.
TEST(WebKitModule, LoadsFromBesideTheProgramAndRefusesWhatIsNoModule) {
    if (!WebKitAvailable()) GTEST_SKIP() << "built without WebKit";
    // The program's path is fixed at build time, and the module is expected in the same folder.
    const std::filesystem::path beside = std::filesystem::path(VELMORA_EXE).parent_path() / "libvelmora_webkit.so";
    std::string why;
    EXPECT_NE(LoadWebKitModule(beside, &why), nullptr) << why;
    test::TempDir dir;
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // loader opens the file.
    std::ofstream(dir / "libvelmora_webkit.so") << "not a library";
    const std::filesystem::path bogus[] = {dir / "missing.so", dir / "libvelmora_webkit.so",
                                           // a real library without our entry point
                                           std::filesystem::path("libm.so.6")};
    // Three ways to fail: no file, a file that is not a library, and a library that loads but
    // lacks the entry point. The last is a bare name, which the system loader looks up itself.
    for (const auto& file : bogus) {
        SCOPED_TRACE(file.string());
        // Emptied each time, so that a reason left from the previous file cannot satisfy the check
        // below.
        why.clear();
        EXPECT_EQ(LoadWebKitModule(file, &why), nullptr);
        EXPECT_FALSE(why.empty());
    }
    EXPECT_EQ(CreateWebViewFromModule(nullptr), nullptr);
}

TEST(WebKitView, APageOnTheLocalServerPostsThroughTheBridge) {
    if (!WebKitAvailable()) GTEST_SKIP() << "built without WebKit";
    VirtualDisplay& display = SharedDisplay();
    if (!display.ok()) GTEST_SKIP() << "no Xvfb";
    PageServer server;
    std::vector<std::string> heard; // messages and "<loaded>" in arrival order
    WebView::Callbacks cb;
    cb.message = [&](const std::string& m) { heard.push_back(m); };
    cb.loaded = [&](const std::string&) { heard.push_back("<loaded>"); };
    // Errors join the same list, so they show up in the text printed when a check fails.
    cb.error = [&](const std::string& m) { heard.push_back("<error " + m + ">"); };
    std::unique_ptr<WebView> view = WebKitWebViewFactory()();
    // The test runs in whatever locale is current, while the environment now names another; if
    // starting GTK adopted the environment's locale, the comparison below would show it.
    test::ScopedEnv locale("LC_ALL", "C.UTF-8");
    // A null locale only asks for the current one. The answer is copied because a later setlocale
    // call may overwrite the returned text.
    const std::string before = setlocale(LC_ALL, nullptr);
    ASSERT_TRUE(view->Init(cb, ""));
    EXPECT_EQ(setlocale(LC_ALL, nullptr), before) << "GTK leaves the game's locale alone";
    view->LoadUrl(server.http.Url("/page.html"));
    // The view advances only when pumped, so the loop pumps until the page asks to close or forty
    // seconds have passed.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    auto has = [&](const std::string& m) { return std::find(heard.begin(), heard.end(), m) != heard.end(); };
    while (!has("close_ad") && std::chrono::steady_clock::now() < until) {
        view->Pump();
        // The "shown" entry doubles as a flag: these steps run once, on the first pass after the
        // page has loaded.
        if (has("<loaded>") && !has("shown")) {
            view->EvaluateJS(PrezzyAdsClient::UserAgentScript());
            view->SetMargins(0, 0, 0, 0);
            view->SetVisibility(true);
            heard.push_back("shown");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::string all;
    for (auto& h : heard) all += h + " | ";
    ASSERT_TRUE(has("close_ad")) << all;
    // The index of the first match, or the list's length when there is none, so a missing
    // "loading" fails the first comparison.
    const auto at = [&](const std::string& m) { return std::find(heard.begin(), heard.end(), m) - heard.begin(); };
    EXPECT_LT(at("loading"), at("<loaded>")) << "what a page posts while loading comes first: " << all;
    EXPECT_LT(at("<loaded>"), at("https://example.com/sponsor"));
    bool ua = false;
    // The script run after loading should post the user agent behind a three-letter prefix; a
    // length over 3 means that something follows it.
    for (auto& h : heard) ua |= h.rfind("ua=", 0) == 0 && h.size() > 3;
    EXPECT_TRUE(ua) << all;
    // The view goes while the list its callbacks write to and the server it reads from still
    // exist.
    view.reset();
}

// The whole sponsored gift: a player's shot breaks the target, the game pauses with the music
// muted, the page loads from the local server in WebKit, posts close_ad, and the game resumes
// richer by an amount within the bounds; the events tell each step.
struct GiftEndToEnd : AdsFixture {
    // A failed check must not leave later cases waiting on web views each frame.
    void TearDown() override {
        SetWebViewWaitPerFrameMs(0);
        AdsFixture::TearDown();
    }
    // Starts `server` and the game with WebKit pages, the ad client's own timers stopped and its
    // address on `page`.
    PrezzyAdsClient* StartWithPage(TestServer& server, const std::string& page) {
        server.Start();
        SetWebViewFactory(WebKitWebViewFactory());
        SetWebViewWaitPerFrameMs(5);
        StartGame();
        PrezzyAdsClient* client = PrezzyAdsClient::Instance;
        client->StopAllRoutines();
        client->Url = server.Url(page);
        return client;
    }
};

TEST_F(GiftEndToEnd, AShotBreaksTheTargetAndThePageClosesItWithAReward) {
    if (!WebKitAvailable()) GTEST_SKIP() << "built without WebKit";
    VirtualDisplay& display = SharedDisplay();
    if (!display.ok()) GTEST_SKIP() << "no Xvfb";
    AudioSystem::Options audio;
    audio.openDevice = false;
    audio.contentDir = ContentPath("content/audio").string();
    AudioSystem::Start(audio);
    PageServer server;
    BuildSettings b = Build();
    b.adRequestUrl = server.http.Url("/api/ad-request/");
    SetBuild(b);
    SetWebViewFactory(WebKitWebViewFactory());
    SetWebViewWaitPerFrameMs(5);
    SaveDataBundle::saveData.selectedBackItem = 1; // the player holds a gun
    SaveDataBundle::saveData.selectedFrontItem = 1;
    StartGame();
    StartPlaying();
    ASSERT_TRUE(WaitFor([&] { return PrezzyAdsClient::Instance->HasAdReady(); }, 30)) << "asked 10 s after start";
    ManagerGameplay* g = ManagerGameplay::instance;
    Character* player = g->leftCharacter.get();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->isPlayer);
    Item* gun = nullptr;
    for (Arm* arm : {player->frontArm.get(), player->backArm.get()})
        if (Item* it = arm ? arm->item.get() : nullptr; it && it->isWeapon && !it->isThrowable && !gun) gun = it;
    if (!gun) GTEST_SKIP() << "the player holds no gun in this loadout";
    const int before = ManagerData::souls();
    g->SpawnGiftGem();
    GameObject* fly = engine->FindWithTag("Gift Gem");
    ASSERT_NE(fly, nullptr);
    ObjRef flyRef = fly;
    // Fire until a shot meets the target, which waits on each new shot's path.
    bool broke = false;
    for (int shot = 0; shot < 30 && !broke; ++shot) {
        auto old = engine->FindObjectsOfType<Projectile>();
        gun->Action();
        for (Projectile* p : engine->FindObjectsOfType<Projectile>()) {
            if (std::find(old.begin(), old.end(), p) != old.end()) continue;
            Rigidbody2D* body = p->GetComponent<Rigidbody2D>();
            if (!body || !flyRef) continue;
            Vec2 v = body->velocity();
            const float len = std::sqrt(v.x * v.x + v.y * v.y);
            if (len < 1e-3f) continue;
            flyRef->transform.SetPosition(p->transform().position() + v * (0.6f / len));
            break;
        }
        for (int i = 0; i < 20 && flyRef; ++i) Frames(1);
        broke = !flyRef;
    }
    ASSERT_TRUE(broke) << "a player's shot breaks the target";
    EXPECT_TRUE(ManagerTime::instance->isPaused);
    float music = 0;
    Audio::mixer().GetFloat(Mixer::kVolumeOfMusic, music);
    EXPECT_EQ(music, ManagerAudio::kSilenceDb);
    ASSERT_TRUE(WaitFor([&] { return !EventsNamed("gift_closed").empty(); }, 60)) << "the page closes the advertisement";
    EXPECT_FALSE(ManagerTime::instance->isPaused);
    EXPECT_GT(Time::timeScale(), 0);
    Audio::mixer().GetFloat(Mixer::kVolumeOfMusic, music);
    EXPECT_EQ(music, 0);
    const int reward = ManagerData::souls() - before;
    EXPECT_GE(reward, 5);
    EXPECT_LE(reward, 14);
    EXPECT_EQ(EventsNamed("gift_closed")[0]["reward"], reward);
    EXPECT_EQ(EventsNamed("gift_closed")[0]["by"], "page");
    EXPECT_TRUE(app->OpenedAddresses().empty()) << "the page posted its link without a tap of the player's";
    for (const char* e : {"ad_request", "ad_answer", "gift_spawned", "gift_opened", "gift_closed"})
        EXPECT_FALSE(EventsNamed(e).empty()) << e;
    EXPECT_EQ(EventsNamed("ad_answer")[0]["status"], 201);
    Frames(2);
    EXPECT_FALSE(engine->Find("WebViewObject"));
    SetWebViewWaitPerFrameMs(0);
    AudioSystem::Stop();
}

// The program itself under Xvfb: the bot plays a headless run, shoots a gift target that every
// round brings (the remote settings say so), the page from the local server closes it and pays;
// the events file records each step.
TEST(WebKitView, AHeadlessAutoplayRunBreaksAGiftTargetAndThePagePays) {
    if (!WebKitAvailable()) GTEST_SKIP() << "built without WebKit";
    VirtualDisplay& display = SharedDisplay();
    if (!display.ok()) GTEST_SKIP() << "no Xvfb";
    PageServer server;
    // The route is added before the program is launched, so its first request for settings finds
    // an answer.
    server.http.server.Get("/settings.json", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"gift_gem_chance":1.0,"gift_gem_reward_min":20,"gift_gem_reward_max":25})", "application/json");
    });
    test::TempDir dir;
    const auto events = dir / "e.jsonl";
    // Runs the real program as a separate process; the local addresses reach it through its
    // environment, and the seed keeps the bot's random choices the same.
    test::Ran r = test::RunVelmora(
        {"--headless", "--autoplay", "--consent", "personalised", "--seconds", "240", "--seed", "11", "--data-dir",
         (dir / "data").string(), "--events", events.string()},
        dir.Path(),
        {{"VELMORA_AD_REQUEST_URL", server.http.Url("/api/ad-request/")},
         {"VELMORA_REMOTE_SETTINGS_URL", server.http.Url("/settings.json")}});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::vector<nlohmann::json> ev;
    {
        std::ifstream in(events);
        // One JSON object per line. A line that is cut short makes the parser throw, which fails
        // the test.
        for (std::string line; std::getline(in, line);) ev.push_back(nlohmann::json::parse(line));
    }
    // Copies out the events of one name in the order they were written, so index 0 is the
    // earliest.
    auto named = [&](const std::string& n) {
        std::vector<nlohmann::json> out;
        for (auto& e : ev)
            if (e.value("event", "") == n) out.push_back(e);
        return out;
    };
    ASSERT_FALSE(named("ad_request").empty()) << r.output;
    ASSERT_FALSE(named("ad_answer").empty());
    EXPECT_EQ(named("ad_answer")[0]["status"], 201);
    ASSERT_FALSE(named("gift_spawned").empty()) << "the remote chance brings a target every round";
    ASSERT_FALSE(named("gift_opened").empty()) << "the bot's shot breaks one";
    const auto closed = named("gift_closed");
    ASSERT_FALSE(closed.empty()) << r.output;
    EXPECT_EQ(closed[0]["by"], "page");
    EXPECT_GE(closed[0]["reward"].get<int>(), 20);
    // The upper setting is itself never paid: 20 and 25 give rewards from 20 to 24.
    EXPECT_LE(closed[0]["reward"].get<int>(), 24);
    bool paid = false;
    // Souls change for other reasons too, so one change marked as a gift is enough.
    for (auto& e : named("souls_changed")) paid |= e.value("reason", "") == "gift";
    EXPECT_TRUE(paid);
    // In order: asked, answered, opened, closed.
    auto firstFrame = [&](const char* n) { return named(n).front()["frame"].get<long>(); };
    // The answer must come in an earlier frame than the opening, while opening and closing may
    // share a frame.
    EXPECT_LT(firstFrame("ad_answer"), firstFrame("gift_opened"));
    EXPECT_LE(firstFrame("gift_opened"), firstFrame("gift_closed"));
    // The settings are reported once for the whole run, not once a round.
    EXPECT_EQ(named("remote_settings").size(), 1u);
}

// Without a display the same run goes on: the broken target's page cannot show, the game resumes
// without a reward, and no further targets come.
TEST(WebKitView, WithoutADisplayTheGiftEndsCleanlyAndTheRunGoesOn) {
    if (!WebKitAvailable()) GTEST_SKIP() << "built without WebKit";
    PageServer server;
    server.http.server.Get("/settings.json", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"gift_gem_chance":1.0})", "application/json");
    });
    test::TempDir dir;
    const auto events = dir / "e.jsonl";
    // The two empty values take the display variables away from the child; without that it would
    // inherit the virtual display that an earlier test put into this process's environment.
    test::Ran r = test::RunVelmora(
        {"--headless", "--autoplay", "--consent", "personalised", "--seconds", "240", "--seed", "11", "--data-dir",
         (dir / "data").string(), "--events", events.string()},
        dir.Path(),
        {{"VELMORA_AD_REQUEST_URL", server.http.Url("/api/ad-request/")},
         {"VELMORA_REMOTE_SETTINGS_URL", server.http.Url("/settings.json")},
         {"DISPLAY", std::nullopt},
         {"WAYLAND_DISPLAY", std::nullopt}});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::vector<nlohmann::json> opened, closed, spawned;
    long lastFrame = 0;
    {
        std::ifstream in(events);
        for (std::string line; std::getline(in, line);) {
            auto e = nlohmann::json::parse(line);
            const std::string n = e.value("event", "");
            if (n == "gift_opened") opened.push_back(e);
            if (n == "gift_closed") closed.push_back(e);
            if (n == "gift_spawned") spawned.push_back(e);
            // Overwritten on each line, so it ends as the frame of the last event; an event
            // without a frame counts as 0.
            lastFrame = e.value("frame", 0L);
        }
    }
    // With a chance of 1.0 a further round would bring another target, so exactly one opening
    // shows that the failure stopped them.
    ASSERT_EQ(opened.size(), 1u) << "one target broken, then no more come";
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0]["by"], "failure");
    EXPECT_EQ(closed[0]["reward"], 0);
    // More than 600 frames must lie between the closing and the last event, so a game that stayed
    // paused or ended there would fail.
    EXPECT_GT(lastFrame, closed[0]["frame"].get<long>() + 600) << "the game went on";
    EXPECT_NE(r.output.find("no display"), std::string::npos);
}

#ifdef VELMORA_TEST_GTK
#include <gtk/gtk.h>

// A page that never asks to close: Escape in its window, or closing the window, ends the
// advertisement and resumes the game without a reward.
TEST_F(GiftEndToEnd, EscapeOrClosingTheWindowEndsAPageThatNeverCloses) {
    if (!WebKitAvailable()) GTEST_SKIP() << "built without WebKit";
    VirtualDisplay& display = SharedDisplay();
    if (!display.ok()) GTEST_SKIP() << "no Xvfb";
    TestServer server;
    server.server.Get("/stay.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body>stay</body></html>", "text/html");
    });
    PrezzyAdsClient* client = StartWithPage(server, "/stay.html");
    for (int how = 0; how < 2; ++how) {
        SCOPED_TRACE(how == 0 ? "Escape" : "window closed");
        const int before = ManagerData::souls();
        const size_t closedBefore = EventsNamed("gift_closed").size();
        client->Url = server.Url("/stay.html");
        ManagerGameplay::instance->SpawnGiftGem();
        GameObject* fly = engine->FindWithTag("Gift Gem");
        ASSERT_NE(fly, nullptr);
        fly->SendMessage("Break");
        ASSERT_TRUE(ManagerTime::instance->isPaused);
        auto loadedPages = [&] {
            int n = 0;
            for (const auto& l : logs) n += l.rfind("CallOnLoaded[", 0) == 0;
            return n;
        };
        ASSERT_TRUE(WaitFor([&] { return loadedPages() > how; }, 30)) << "the page shows";
        Frames(10);
        EXPECT_TRUE(ManagerTime::instance->isPaused) << "still paused while the page shows";
        GtkWindow* window = nullptr;
        GList* all = gtk_window_list_toplevels();
        for (GList* l = all; l; l = l->next)
            if (gtk_widget_get_visible(GTK_WIDGET(l->data))) window = GTK_WINDOW(l->data);
        g_list_free(all);
        ASSERT_NE(window, nullptr);
        if (how == 0) {
            GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
            key->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window))));
            key->key.keyval = GDK_KEY_Escape;
            key->key.send_event = TRUE;
            gtk_widget_event(GTK_WIDGET(window), key);
            gdk_event_free(key);
        } else {
            gtk_window_close(window);
        }
        ASSERT_TRUE(WaitFor([&] { return EventsNamed("gift_closed").size() > closedBefore; }, 10));
        EXPECT_EQ(EventsNamed("gift_closed").back()["by"], "player");
        EXPECT_EQ(ManagerData::souls(), before);
        EXPECT_FALSE(ManagerTime::instance->isPaused);
        EXPECT_GT(Time::timeScale(), 0);
        Frames(2);
        EXPECT_FALSE(engine->Find("WebViewObject"));
    }
    SetWebViewWaitPerFrameMs(0);
}
namespace {

// The page's window and its web view widget, once shown.
GtkWidget* ShownWebView() {
    GtkWidget* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next)
        if (gtk_widget_get_visible(GTK_WIDGET(l->data)))
            if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(l->data))) found = child;
    g_list_free(all);
    return found;
}

// A press and a release of the primary button in the middle of the page, as the player's
// click reaches GTK.
void ClickInto(GtkWidget* view) {
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
        GdkEvent* e = gdk_event_new(type);
        e->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(view)));
        e->button.button = 1;
        e->button.x = 100;
        e->button.y = 100;
        e->button.send_event = TRUE;
        gdk_event_set_device(e, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
        gtk_widget_event(view, e);
        gdk_event_free(e);
    }
}

} // namespace

// A hostile page floods the bridge with links: none opens the browser until the player clicks
// into the page, and one click lets exactly one through.
TEST_F(GiftEndToEnd, APageThatFloodsLinksOpensTheBrowserOncePerClick) {
    if (!WebKitAvailable()) GTEST_SKIP() << "built without WebKit";
    VirtualDisplay& display = SharedDisplay();
    if (!display.ok()) GTEST_SKIP() << "no Xvfb";
    TestServer server;
    server.server.Get("/flood.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body style='height:2000px'>gift<script>var i = 0; setInterval(function () {"
                        " window.velmora.post('https://example.com/flood/' + (i++)); }, 20);</script></body></html>",
                        "text/html");
    });
    PrezzyAdsClient* client = StartWithPage(server, "/flood.html");
    ManagerGameplay::instance->SpawnGiftGem();
    GameObject* fly = engine->FindWithTag("Gift Gem");
    ASSERT_NE(fly, nullptr);
    fly->SendMessage("Break");
    ASSERT_TRUE(WaitFor([&] {
        int n = 0;
        for (const auto& l : logs) n += l.rfind("CallFromJS[https://example.com/flood/", 0) == 0;
        return n >= 20;
    }, 30)) << "the page floods";
    EXPECT_TRUE(app->OpenedAddresses().empty()) << "no click, no browser";
    GtkWidget* view = ShownWebView();
    ASSERT_NE(view, nullptr);
    ClickInto(view);
    ASSERT_TRUE(WaitFor([&] { return !app->OpenedAddresses().empty(); }, 10));
    Frames(60); // the flood goes on
    EXPECT_EQ(app->OpenedAddresses().size(), 1u) << "one click, one link";
    ClickInto(view);
    ASSERT_TRUE(WaitFor([&] { return app->OpenedAddresses().size() >= 2; }, 10));
    Frames(60);
    EXPECT_EQ(app->OpenedAddresses().size(), 2u);
    client->CloseByPlayer();
    Frames(2);
    SetWebViewWaitPerFrameMs(0);
}

// A frame of another site inside the page posts close_ad every way it can reach: the reward is
// not paid and the page stays; the page itself still closes it.
TEST_F(GiftEndToEnd, AFrameInsideThePageCannotCloseIt) {
    if (!WebKitAvailable()) GTEST_SKIP() << "built without WebKit";
    VirtualDisplay& display = SharedDisplay();
    if (!display.ok()) GTEST_SKIP() << "no Xvfb";
    TestServer server;
    std::atomic<int> frameDone{0};
    server.server.Get("/framed.html", [&](const httplib::Request&, httplib::Response& res) {
        // "localhost" is another origin than "127.0.0.1": a third party's frame.
        res.set_content("<html><body>gift<iframe src='http://localhost:" + std::to_string(server.port) +
                            "/frame.html'></iframe></body></html>",
                        "text/html");
    });
    server.server.Get("/frame.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body><script>"
                        "try { window.webkit.messageHandlers.velmora.postMessage('close_ad'); } catch (e) {}"
                        "try { window.velmora.post('close_ad'); } catch (e) {}"
                        "try { parent.velmora.post('close_ad'); } catch (e) {}"
                        "try { top.velmora.post('close_ad'); } catch (e) {}"
                        "setTimeout(function () { var x = new XMLHttpRequest(); x.open('GET', '/frame-done');"
                        " x.send(); }, 100);</script></body></html>",
                        "text/html");
    });
    server.server.Get("/frame-done", [&](const httplib::Request&, httplib::Response& res) {
        ++frameDone;
        res.set_content("ok", "text/plain");
    });
    PrezzyAdsClient* client = StartWithPage(server, "/framed.html");
    const int before = ManagerData::souls();
    ManagerGameplay::instance->SpawnGiftGem();
    GameObject* fly = engine->FindWithTag("Gift Gem");
    ASSERT_NE(fly, nullptr);
    fly->SendMessage("Break");
    ASSERT_TRUE(WaitFor([&] { return frameDone.load() > 0; }, 40)) << "the frame ran its script";
    Frames(30);
    EXPECT_TRUE(EventsNamed("gift_closed").empty()) << "the frame's close_ad is not the page's";
    EXPECT_TRUE(client->IsOpen());
    EXPECT_EQ(ManagerData::souls(), before);
    WebViewObject* holder = engine->Find("WebViewObject")->GetComponent<WebViewObject>();
    ASSERT_TRUE(holder && holder->view);
    holder->view->EvaluateJS("window.velmora.post('close_ad');");
    ASSERT_TRUE(WaitFor([&] { return !EventsNamed("gift_closed").empty(); }, 10));
    EXPECT_EQ(EventsNamed("gift_closed")[0]["by"], "page");
    EXPECT_GT(ManagerData::souls(), before);
    SetWebViewWaitPerFrameMs(0);
}

// What a page stores stays in the game's data folder with consent, and with none (or another
// data folder) is not there the next time; nothing goes to the user's own data folder.
TEST(WebKitView, APageKeepsNothingOutsideTheDataFolderAndNothingWithoutConsent) {
    if (!WebKitAvailable()) GTEST_SKIP() << "built without WebKit";
    test::TempDir home;
    test::ScopedEnv xdg("XDG_DATA_HOME", (home / "share").c_str()), cache("XDG_CACHE_HOME", (home / "cache").c_str());
    VirtualDisplay& display = SharedDisplay();
    if (!display.ok()) GTEST_SKIP() << "no Xvfb";
    TestServer server;
    server.server.Get("/store.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body><script>var v = localStorage.getItem('k');"
                        "window.velmora.post('seen=' + (v || ''));"
                        "localStorage.setItem('k', 'kept-value'); document.cookie = 'c=1; max-age=99999';"
                        "window.velmora.post('stored');</script></body></html>",
                        "text/html");
    });
    server.Start();
    test::TempDir dataA, dataB;
    auto visit = [&](const WebViewStorage& storage) {
        SetWebViewStorage(storage);
        std::vector<std::string> heard;
        WebView::Callbacks cb;
        cb.message = [&](const std::string& m) { heard.push_back(m); };
        std::unique_ptr<WebView> view = WebKitWebViewFactory()();
        EXPECT_TRUE(view->Init(cb, ""));
        view->LoadUrl(server.Url("/store.html"));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::find(heard.begin(), heard.end(), "stored") == heard.end() && std::chrono::steady_clock::now() < until) {
            view->Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        for (int i = 0; i < 40; ++i) { // time to write what it stored
            view->Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        view.reset();
        for (const auto& h : heard)
            if (h.rfind("seen=", 0) == 0) return h;
        return std::string("<no answer>");
    };
    EXPECT_EQ(visit({(dataA / "web").string(), true}), "seen=") << "a first visit";
    EXPECT_EQ(visit({(dataB / "web").string(), false}), "seen=") << "another data folder, no consent: nothing kept";
    EXPECT_EQ(visit({(dataA / "web").string(), false}), "seen=") << "no consent: an empty page, whatever was kept";
    EXPECT_TRUE(std::filesystem::exists(dataA / "web")) << "with consent, kept in the data folder";
    EXPECT_FALSE(std::filesystem::exists(dataB / "web")) << "without, nothing written";
    // The user's folders hold no page data (the sandbox's, GTK's and Mesa's own notes aside).
    std::vector<std::string> outside;
    for (const char* dir : {"share", "cache"})
        if (std::filesystem::exists(home / dir))
            for (const auto& e : std::filesystem::recursive_directory_iterator(home / dir)) {
                const std::string path = e.path().string();
                if (!e.is_regular_file() || path.find("/.flatpak/") != std::string::npos ||
                    path.find("/dconf/") != std::string::npos || path.find("/mesa_shader_cache") != std::string::npos)
                    continue;
                outside.push_back(path);
            }
    EXPECT_TRUE(outside.empty()) << ::testing::PrintToString(outside);
    SetWebViewStorage({});
}
#endif
