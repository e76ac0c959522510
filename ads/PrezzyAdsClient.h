#pragma once
// The sponsored gift advertisement: keeps one advertisement address ready (asked of the ad
// network 10 s after start and after every advertisement shown), opens its page over the game
// when the gift target breaks, and pays a random number of souls when the page asks to close.
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/Engine.h"
#include "platform/WebView.h"
#include "ui/ManagerUserInterface.h"

// The scene object "WebViewObject" carries the page now shown.
class WebViewObject : public vm::Component {
    VM_COMPONENT(WebViewObject)
public:
    std::shared_ptr<vm::WebView> view; // shared: copies of the object share nothing else
    void Update() override;
    void OnDestroy() override;
};

class PrezzyAdsClient : public vm::Component {
    VM_COMPONENT(PrezzyAdsClient)
public:
    static constexpr float kFirstRequestDelay = 10;
    static constexpr float kFirstBackOff = 1;
    static constexpr float kMaxBackOff = 300;
    static constexpr float kGiftDelayAfterLoad = 1.5f; // game seconds after an arena loads
    static constexpr float kDefaultGiftChance = 0.15f;

    static inline PrezzyAdsClient* Instance = nullptr;
    // Where packaged pages are copied to (the data folder); set by the app.
    static inline std::filesystem::path persistentDataPath;
    // Where packaged pages come from.
    static inline std::string packagedPagesFolder = "content/ads";
    // Every request gives up after this long; the game never waits for it.
    static inline long requestTimeoutMs = 10000;

    std::string RequestUrl;
    std::string DevRequestUrl;
    std::string PreparedUrl;
    std::string Url;
    vm::ObjRef webViewObject;
    bool webviewVisible = false;
    // The request's numbers (build settings).
    int customer = 13;
    int game = 5;
    int templateNumber = 1;
    // Taken from the build settings when the client wakes.
    bool addressesFromBuild = true;

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("RequestUrl", RequestUrl);
        v.Visit("DevRequestUrl", DevRequestUrl);
        v.Visit("PreparedUrl", PreparedUrl);
        v.Visit("Url", Url);
        v.Visit("webviewVisible", webviewVisible);
        v.Visit("addressesFromBuild", addressesFromBuild);
    }
    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;
    ~PrezzyAdsClient() override;

    void RequestAd(bool TestMode);
    void RequestDevAd(bool TestMode);
    void LoadAd();
    // The gift target broke: the music goes quiet, the game pauses and the gift page opens.
    void GiftBroken();
    void LoadPreparedVideoAd();
    void ChangePreparedUrl(const std::string& newUrl) { PreparedUrl = newUrl; }
    void RenderWebview();
    void CloseAd();

    // An advertisement page is ready to open (and a page can be shown here).
    bool HasAdReady() const;
    // A page is open now (or closed in this frame: the key that closed it does nothing else).
    bool IsShowing() const;
    bool IsOpen() const { return adOpen_; }
    // Escape or the back key in the game window while a page is open.
    void CloseByPlayer() { ClosedByPlayer(); }
    // What the screens see of the page: whether the client's page covers the game.
    struct Cover : GameCover {
        bool CoversGame() const override { return Instance && Instance->IsShowing(); }
    };
    static inline const Cover cover;
    // The JSON body of a request, fields in order.
    std::string RequestBody(bool testMode) const;
    // Seconds before the next request after a "no ads" answer or a failed request.
    float backOffSeconds() const { return backOff_; }
    // What the page's loaded callback runs.
    static const char* UserAgentScript();

private:
    void SendRequest(bool testMode);
    void RetryLater();
    void OnAnswer(bool transferOk, long status, const std::string& error, const std::string& body);
    void OpenPage(std::string u);
    bool CopyPackagedPage(const std::string& name, std::filesystem::path& htmlOut);
    void OnPageMessage(const std::string& msg);
    void ClosedByPlayer();
    void EndWithoutReward(const char* why);
    void Resume();
    void DestroyWebView();
    void SceneLoaded();
    vm::Routine SpawnGiftLater(int load);
    vm::Routine RequestLater(float seconds);

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    float backOff_ = kFirstBackOff;
    bool adOpen_ = false;
    bool webViewUnavailable_ = false;
    bool warnedNoAddress_ = false;
    vm::RoutineId retry_ = 0;
    int loads_ = 0; // scene loads seen
    int closedFrame_ = -1;
    bool webviewVisibleNow_ = false; // the page now open has shown
    bool linkAllowed_ = false;       // the player tapped the page since its last link
};
