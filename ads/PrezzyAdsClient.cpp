/*
 * Fetches a gift advertisement ahead of time, offers it as a gift target in a round and shows its
 * web page when the gift is broken. Url carries the state: equal to RequestUrl means nothing is
 * ready, and an answer with status 201 replaces it with the page to open. SceneLoaded() draws for
 * a gift, GiftBroken() stops the game and opens the page, and CloseAd(), ClosedByPlayer() or
 * EndWithoutReward() resumes it; the first two then ask for the next advertisement. Callbacks that
 * may outlive the client hold a weak pointer to alive_ and test it before touching a member.
 */
#include "ads/PrezzyAdsClient.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/ContentFiles.h"
#include "engine/core/Events.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "flow/ManagerGameplay.h"
#include "flow/ManagerScene.h"
#include "flow/ManagerTime.h"
#include "platform/AdvertisingId.h"
#include "platform/AppServices.h"
#include "platform/BuildSettings.h"
#include "platform/HttpClient.h"
#include "platform/Preferences.h"
#include "platform/RemoteSettings.h"
#include "progression/ManagerContent.h"
#include "progression/ManagerData.h"
#include "rules/ManagerAudio.h"
#include "fighters/Gem.h"
#include "world/Fly.h"

using namespace vm;

namespace {

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

std::string SpacesEscaped(std::string s) {
    std::string out;
    for (char c : s) {
        if (c == ' ') out += "%20";
        else out += c;
    }
    return out;
}

// Text from outside, made fit for one log line.
std::string Printable(const std::string& s, size_t max = 400) {
    std::string out = s.substr(0, max);
    for (char& c : out) {
        // char may be signed; without the cast, bytes of 0x80 and up would be negative, fall below
        // 0x20 and blank out UTF-8 text.
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) c = ' ';
    }
    if (s.size() > max) out += "...";
    return out;
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
    if (auto at = s.rfind(from); at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The page's object

void WebViewObject::Update() {
    // Copy first: a callback may destroy this object (and the view with it).
    if (std::shared_ptr<WebView> v = view) v->Pump();
}

void WebViewObject::OnDestroy() { view.reset(); }

// ---------------------------------------------------------------------------------------------
// Life

void PrezzyAdsClient::Awake() {
    Instance = this;
    ManagerUserInterface::cover = &cover;
    if (addressesFromBuild) {
        const BuildSettings& b = Build();
        RequestUrl = b.adRequestUrl;
        DevRequestUrl = b.devAdRequestUrl;
        PreparedUrl = b.preparedAdUrl;
        customer = b.adCustomer;
        game = b.adGame;
        templateNumber = b.adTemplate;
    }
    Url = RequestUrl;
    AdId().Setup();
}

void PrezzyAdsClient::OnEnable() {
    ManagerScene::OnLoaded.Add(this, [this] { SceneLoaded(); });
    Fly::OnGiftBroken.Add(this, [this] { GiftBroken(); });
    ManagerUserInterface::OnBackOverCover.Add(this, [this] {
        if (IsShowing()) CloseByPlayer();
    });
}

void PrezzyAdsClient::OnDisable() {
    ManagerScene::OnLoaded.Remove(this);
    Fly::OnGiftBroken.Remove(this);
    ManagerUserInterface::OnBackOverCover.Remove(this);
}

void PrezzyAdsClient::OnDestroy() {
    DestroyWebView();
    if (Instance == this) Instance = nullptr;
}

PrezzyAdsClient::~PrezzyAdsClient() {
    if (Instance == this) Instance = nullptr;
}

void PrezzyAdsClient::Start() { StartRoutine(RequestLater(kFirstRequestDelay)); }

Routine PrezzyAdsClient::RequestLater(float seconds) {
    co_await WaitRealSeconds(seconds);
    // Cleared because this routine may be the one retry_ names: SendRequest() stops whatever
    // retry_ holds and would otherwise stop the routine that is calling it.
    retry_ = 0;
    Url = RequestUrl;
    SendRequest(false);
}

void PrezzyAdsClient::Update() { Http().Poll(); }

// ---------------------------------------------------------------------------------------------
// Requests

void PrezzyAdsClient::RequestAd(bool TestMode) {
    Url = RequestUrl;
    SendRequest(TestMode);
}

void PrezzyAdsClient::RequestDevAd(bool TestMode) {
    Url = DevRequestUrl;
    SendRequest(TestMode);
}

std::string PrezzyAdsClient::RequestBody(bool testMode) const {
    std::string adId;
    const AdvertisingId& ids = AdId();
    if (!ids.HasInitialised())
        Log::Warn("The advertising identifier will be empty: the platform's services have not finished initialising");
    adId = ids.GetAdId();
    nlohmann::ordered_json body;
    body["customer"] = customer;
    body["game"] = game;
    body["template"] = templateNumber;
    body["google_ad_id"] = adId;
    body["test_mode"] = testMode;
    return body.dump();
}

void PrezzyAdsClient::SendRequest(bool testMode) {
    if (RequestUrl.empty()) {
        if (!warnedNoAddress_) Log::Info("Gift ads: this build has no ad network address; no gift advertisements");
        warnedNoAddress_ = true;
        return;
    }
    // This request takes the place of one waiting to retry.
    if (retry_) StopRoutine(retry_);
    retry_ = 0;
    const std::string json = RequestBody(testMode);
    Log::Info("%s", json.c_str());
    Events::Emit("ad_request", {{"test_mode", testMode}});
    HttpRequest req;
    req.method = "POST";
    req.url = RequestUrl;
    req.headers.emplace_back("Content-Type", "application/json");
    req.body = json;
    // Connecting gets no more time than the whole request: a limit of 3000 ms gives 3000 here, one
    // of 10000 gives 5000.
    req.connectTimeoutMs = std::min(5000L, requestTimeoutMs);
    req.timeoutMs = requestTimeoutMs;
    req.maxResponseBytes = 64 * 1024;
    // The answer can arrive after the client is gone. The weak pointer expires together with
    // alive_, so it is checked before the first use of this.
    std::weak_ptr<bool> alive = alive_;
    Http().Send(std::move(req), [this, alive](const HttpResponse& r) {
        if (alive.expired()) return; // the client went meanwhile
        OnAnswer(r.transferOk, r.status, r.error, r.body);
    });
}

void PrezzyAdsClient::OnAnswer(bool transferOk, long status, const std::string& error, const std::string& body) {
    if (!transferOk || status >= 400) {
        Events::Emit("ad_answer", {{"status", status}, {"ok", false}});
        Log::Warn("%s\n%ld", Printable(transferOk ? "HTTP error" : error).c_str(), status);
        // No network at start must not mean no gift all session: ask again, backing off.
        RetryLater();
        return;
    }
    Log::Info("%s", Printable(body).c_str());
    // 201 may carry an advertisement, 204 says there is none and asks again later, and other codes
    // below 400, such as 200, change neither Url nor the back-off.
    if (status == 201) {
        Log::Info("Request finished successfully!");
        // With exceptions switched off, bad JSON yields a discarded value. That is not an object,
        // so adUrl stays empty and the length check below handles it.
        nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
        std::string adUrl;
        if (answer.is_object() && answer.contains("ad_url") && answer["ad_url"].is_string())
            adUrl = answer["ad_url"].get<std::string>();
        backOff_ = kFirstBackOff;
        if (adUrl.empty() || adUrl.size() > 4096) {
            // Nothing to open: keep what was there rather than an empty page.
            Log::Warn("Gift ads: the answer carries no usable ad_url; nothing is ready");
            Events::Emit("ad_answer", {{"status", status}, {"ok", false}});
            return;
        }
        Url = adUrl;
        Events::Emit("ad_answer", {{"status", status}, {"ok", true}});
    } else if (status == 204) {
        Log::Info("Response 204: No ads");
        Events::Emit("ad_answer", {{"status", status}, {"ok", true}});
        Url = RequestUrl;
        // Keep asking, but give a network with nothing to show room to breathe.
        RetryLater();
    } else {
        Log::Info("Request failed (status:%ld)", status);
        Events::Emit("ad_answer", {{"status", status}, {"ok", false}});
    }
}

// Doubles the wait up to the cap and keeps a single retry waiting. With a first wait of 10 s and a
// cap of 60 s, for example, the waits would be 10, 20, 40, 60 and 60.
void PrezzyAdsClient::RetryLater() {
    const float wait = backOff_;
    backOff_ = std::min(backOff_ * 2, kMaxBackOff);
    if (retry_) StopRoutine(retry_);
    retry_ = StartRoutine(RequestLater(wait));
}

bool PrezzyAdsClient::IsShowing() const { return adOpen_ || closedFrame_ == Time::frameCount(); }

bool PrezzyAdsClient::HasAdReady() const {
    // Without a RequestUrl both addresses are empty, hence the separate test for an empty Url.
    // webViewUnavailable_ stops gifts from being offered once a page window could not be opened.
    return !adOpen_ && !webViewUnavailable_ && !Url.empty() && Url != RequestUrl;
}

// ---------------------------------------------------------------------------------------------
// Pages

void PrezzyAdsClient::LoadAd() { OpenPage(Url); }

// Mutes and pauses before opening, because a failed opening ends in EndWithoutReward(), whose
// Resume() has to come after the pause.
void PrezzyAdsClient::GiftBroken() {
    if (ManagerAudio::instance) ManagerAudio::instance->MuteMusic();
    if (ManagerTime::instance) ManagerTime::instance->Pause(true);
    LoadAd();
}
void PrezzyAdsClient::LoadPreparedVideoAd() { OpenPage(PreparedUrl); }

const char* PrezzyAdsClient::UserAgentScript() { return "window.velmora.post('ua=' + navigator.userAgent);"; }

// Keeps to one page at a time. Web addresses load directly; another name is taken as a packaged
// page, copied to the data folder and loaded from there. Once adOpen_ is set, each failing return
// goes through EndWithoutReward(), or the game would stay paused with no page to close.
void PrezzyAdsClient::OpenPage(std::string u) {
    if (adOpen_) {
        Log::Warn("Gift ads: a page is already open; the new one is not opened");
        return;
    }
    adOpen_ = true;
    Events::Emit("gift_opened", {{"url", Printable(u, 200)}});
    // Gives such an address a scheme; without one it would fail the http test below and be taken
    // for a packaged page.
    if (StartsWith(u, "dash")) u = "http://" + u;

    // With non-personalised consent a page keeps nothing between pages or runs; with consent,
    // what it keeps stays in the game's data folder.
    WebViewStorage storage;
    if (!persistentDataPath.empty()) storage.folder = (persistentDataPath / "web").string();
    storage.keep = Prefs().GetInt("result_gdpr_sdk", 0) == 1;
    SetWebViewStorage(storage);
    // A tap left over from the previous page must not let this one open the browser.
    linkAllowed_ = false;
    std::unique_ptr<WebView> created = CreateWebView();
    if (!created) {
        EndWithoutReward("this build shows no web pages");
        return;
    }
    GameObject* obj = Engine::Get().CreateObject("WebViewObject");
    Engine::Get().DontDestroyOnLoad(obj);
    auto* holder = obj->AddComponent<WebViewObject>();
    // Ownership becomes shared, so WebViewObject::Update() can keep the view alive while one of
    // its callbacks closes the page.
    holder->view = std::move(created);
    webViewObject = obj;
    std::weak_ptr<bool> alive = alive_;
    WebView::Callbacks cb;
    cb.message = [this, alive](const std::string& msg) {
        if (!alive.expired()) OnPageMessage(msg);
    };
    // Once the page is visible an error is logged and nothing more, since the page can still ask
    // to close and the player can leave.
    cb.error = [this, alive](const std::string& msg) {
        Log::Warn("CallOnError[%s]", Printable(msg).c_str());
        // A page that failed to load never shows, so it could never ask to close.
        if (!alive.expired() && adOpen_ && !webviewVisibleNow_) EndWithoutReward("the page could not be loaded");
    };
    cb.loaded = [this, alive](const std::string& msg) {
        if (alive.expired()) return;
        Log::Info("CallOnLoaded[%s]", Printable(msg).c_str());
        if (WebViewObject* h = webViewObject ? webViewObject->GetComponent<WebViewObject>() : nullptr)
            if (h->view) h->view->EvaluateJS(UserAgentScript());
        RenderWebview();
    };
    cb.closedByPlayer = [this, alive] {
        if (!alive.expired()) ClosedByPlayer();
    };
    // Each tap lets the page open the browser once; a page cannot open it by itself.
    cb.tapped = [this, alive] {
        if (!alive.expired()) linkAllowed_ = true;
    };
    WebView* view = holder->view.get();
    if (!view->Init(std::move(cb), "")) {
        // Remembered for HasAdReady(), so later rounds draw no gift that could not be shown.
        webViewUnavailable_ = true;
        EndWithoutReward("no page can be shown here (no display)");
        return;
    }

    if (StartsWith(u, "http")) {
        const std::string address = SpacesEscaped(u);
        if (!IsHttpAddress(address)) {
            EndWithoutReward("the advertisement address is not an http or https address");
            return;
        }
        view->LoadUrl(address);
        return;
    }
    std::filesystem::path html;
    if (!CopyPackagedPage(u, html)) {
        EndWithoutReward("the packaged page cannot be opened");
        return;
    }
    view->LoadUrl(SpacesEscaped("file://" + html.string()));
}

bool PrezzyAdsClient::CopyPackagedPage(const std::string& name, std::filesystem::path& htmlOut) {
    // A page name from outside names a file of ours, never a path.
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name.find("..") != std::string::npos || name.find('\0') != std::string::npos) {
        Log::Warn("Gift ads: packaged page name \"%s\" refused", Printable(name, 100).c_str());
        return false;
    }
    if (persistentDataPath.empty()) {
        Log::Warn("Gift ads: no data folder to copy packaged pages to");
        return false;
    }
    // The page comes last, so its companions are in place before it. The name "gift.html" leads to
    // gift.jpg, gift.js and gift.html; a missing picture or script is passed over, a missing page
    // ends the copy.
    for (const char* ext : {".jpg", ".js", ".html"}) {
        const std::string file = Replace(name, ".html", ext);
        const std::filesystem::path from = ContentPath(packagedPagesFolder + "/" + file);
        std::ifstream in(from, std::ios::binary);
        if (!in) {
            if (std::string(ext) == ".html") {
                Log::Warn("Gift ads: packaged page %s not found", from.c_str());
                return false;
            }
            continue;
        }
        std::stringstream bytes;
        bytes << in.rdbuf();
        const std::filesystem::path to = persistentDataPath / file;
        std::ofstream out(to, std::ios::binary | std::ios::trunc);
        out << bytes.str();
        // Flushed before the test so that a write error, such as a full disk, shows up here and
        // not as a broken page.
        if (!out.flush()) {
            Log::Warn("Gift ads: cannot write %s", to.c_str());
            return false;
        }
        if (std::string(ext) == ".html") htmlOut = to;
    }
    return !htmlOut.empty();
}

// The page talks to the game in plain text: close_ad closes it with a reward, and text starting
// with http is a link. Other text is just logged.
void PrezzyAdsClient::OnPageMessage(const std::string& msg) {
    Log::Info("CallFromJS[%s]", Printable(msg).c_str());
    if (msg == "close_ad") {
        CloseAd();
    } else if (webviewVisible && StartsWith(msg, "http")) {
        // Links go to the system browser: web addresses only, handed over as one argument, and
        // one per tap of the player's: a page never starts the browser by itself.
        if (!linkAllowed_) {
            Log::Warn("Gift ads: a link the player did not tap is not opened");
        } else if (IsHttpAddress(msg)) {
            linkAllowed_ = false;
            App().OpenAddress(msg);
        } else {
            Log::Warn("Gift ads: link refused");
        }
    }
}

void PrezzyAdsClient::RenderWebview() {
    WebViewObject* h = webViewObject ? webViewObject->GetComponent<WebViewObject>() : nullptr;
    if (!h || !h->view) return;
    webviewVisible = true;
    webviewVisibleNow_ = true;
    h->view->SetMargins(0, 0, 0, 0);
    h->view->SetVisibility(true);
}

// Undoes GiftBroken(): music back, pause flag off and the time scale the pause had saved. The
// three endings of a page call it, failure included.
void PrezzyAdsClient::Resume() {
    if (ManagerAudio::instance) ManagerAudio::instance->UnmuteMusic();
    if (ManagerTime* t = ManagerTime::instance) {
        t->isPaused = false;
        Time::SetTimeScale(t->savedTimeScale);
    }
}

void PrezzyAdsClient::CloseAd() {
    // One reward per page, however often the page asks.
    if (!adOpen_) return;
    // Cleared first, so that anything below that leads back here finds the page closed and pays
    // nothing.
    adOpen_ = false;
    Resume();
    const RemoteSettings& r = Remote();
    const int min = r.GetInt("gift_gem_reward_min", 5);
    const int max = r.GetInt("gift_gem_reward_max", 15);
    // With the default bounds the draw lies between 5 and 15; bounds of -10 and -5 give 0.
    const int reward = std::max(0, Random::Range(min, max)); // odd remote bounds never take souls
    ManagerData::AddSouls(reward, "gift");
    if (Gem::instance) Gem::instance->UpdateChargeUI();
    if (ManagerContent::instance) ManagerContent::instance->UpdateGoalSlider();
    ManagerData::OnShowSouls.Raise(ManagerData::souls());
    Events::Emit("gift_closed", {{"reward", reward}, {"by", "page"}});
    // Marks the advertisement as used, so HasAdReady() is false until an answer brings another.
    Url = RequestUrl;
    SendRequest(false);
    // The view goes last, because this may be running inside one of its callbacks.
    DestroyWebView();
}

void PrezzyAdsClient::ClosedByPlayer() {
    if (!adOpen_) return;
    adOpen_ = false;
    Resume();
    Events::Emit("gift_closed", {{"reward", 0}, {"by", "player"}});
    Log::Info("Gift ads: the page was closed by the player; no reward");
    // The advertisement was seen: ask for the next one.
    Url = RequestUrl;
    SendRequest(false);
    DestroyWebView();
}

// Leaves Url alone and sends no request, so an advertisement that was ready stays on offer, unless
// webViewUnavailable_ was set.
void PrezzyAdsClient::EndWithoutReward(const char* why) {
    Log::Warn("Gift ads: %s; the game goes on without a reward", why);
    adOpen_ = false;
    Resume();
    Events::Emit("gift_closed", {{"reward", 0}, {"by", "failure"}});
    DestroyWebView();
}

void PrezzyAdsClient::DestroyWebView() {
    // Keeps IsShowing() true for the rest of this frame, so the input that closed the page can
    // still be told apart from input for the game.
    closedFrame_ = Time::frameCount();
    webviewVisibleNow_ = false;
    if (GameObject* obj = webViewObject.get()) {
        // The window goes at once; the object at the end of the frame.
        if (auto* h = obj->GetComponent<WebViewObject>()) h->view.reset();
        Engine::Get().Destroy(obj);
    }
    webViewObject.reset();
}

// ---------------------------------------------------------------------------------------------
// The gift target

void PrezzyAdsClient::SceneLoaded() {
    // Counted before the early returns, so a load without a gift also outdates a spawn still
    // waiting from the round before.
    ++loads_;
    ManagerGameplay* g = ManagerGameplay::instance;
    ManagerScene* s = ManagerScene::instance;
    if (!g || !s || g->isDemo || g->isTutorial || g->isDuel) return; // a duel has no gift targets
    const int index = s->currentSceneIndex;
    if (index < ManagerGameplay::kFirstFightArena || !HasAdReady()) return;
    const float chance = Remote().GetFloat("gift_gem_chance", kDefaultGiftChance);
    // With a chance of 0.25, a draw of 0.1 goes on to the spawn and one of 0.25 or more ends here;
    // a chance of 0 gives no gift.
    if (Random::Value() >= chance) return;
    StartRoutine(SpawnGiftLater(loads_));
}

// Takes the load number as it was at the draw. If the round was load 4 and another scene makes
// loads_ 5 during the wait, the two differ and nothing is spawned. The gameplay manager is fetched
// anew, since the one seen at the draw may be gone.
Routine PrezzyAdsClient::SpawnGiftLater(int load) {
    co_await WaitSeconds(kGiftDelayAfterLoad);
    ManagerGameplay* g = ManagerGameplay::instance;
    // Only in the round it was drawn for, while it is still on.
    if (!g || load != loads_ || g->isReadyForNextArena || !HasAdReady()) co_return;
    g->SpawnGiftGem();
}
