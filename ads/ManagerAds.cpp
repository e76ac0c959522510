/*
 * Paces interstitials and turns a finished rewarded video into souls. Awake() publishes the pause
 * menu's offer and reads the pacing settings; Start() configures the ad service, initialises it
 * and registers this object for its callbacks. From then on Update() counts the interval down and
 * drives the service, a starting round leads to InterstitialDecision(), and the watch-ad button
 * leads to showRewardedVideo(). The pacing fields are static, so the running countdown outlives
 * the component and carries over to the next one until ResetPacing() is called.
 */
#include "ads/ManagerAds.h"

#include "engine/core/Events.h"
#include "engine/core/Log.h"
#include "flow/ManagerGameplay.h"
#include "platform/AppServices.h"
#include "platform/BuildSettings.h"
#include "platform/Preferences.h"
#include "platform/RemoteSettings.h"
#include "progression/ManagerContent.h"
#include "progression/ManagerData.h"
#include "controls/Player.h"
#include "ui/UIPause.h"

namespace {
// What the pause menu reads: the video it may offer now.
struct Offer : UIPause::RewardedVideoOffer {
    bool RewardedVideoReady() const override {
        return ManagerAds::instance && ManagerAds::instance->CanShowRewardedVideo();
    }
};
// Has static lifetime because the pause menu keeps a bare pointer to it; it holds no state and
// looks the manager up at each question.
const Offer kOffer;
} // namespace

using namespace vm;

void ManagerAds::ResetPacing() {
    IsUsingRoundsBeforeAd = false;
    roundsLeftBeforeAd = 10;
    secondsLeftBeforeAdDefaultValue = 120;
    secondsLeftBeforeAd = 120;
}

void ManagerAds::Awake() {
    instance = this;
    // The pause menu's watch-ad button.
    UIPause::rewardedVideo = &kOffer;
    if (AdMediation* ads = Ads()) ads->RequestRuntimePermissions();
    // Landscape only, either way up.
    AutoRotation landscape;
    landscape.portrait = false;
    landscape.portraitUpsideDown = false;
    landscape.landscapeLeft = true;
    landscape.landscapeRight = true;
    App().SetAutoRotation(landscape);
    App().SetOrientation(ScreenOrientation::LandscapeLeft);
    // The values at hand are applied first, so pacing works even when the forced update brings no
    // answer.
    ReadRemoteSettings();
    Remote().ForceUpdate();
}

void ManagerAds::OnEnable() {
    // The handler captures this, so OnDisable() must remove it by the id kept here; 0 stands for
    // none.
    remoteHandler_ = Remote().AddUpdatedHandler([this](const std::vector<std::string>&) { ReadRemoteSettings(); });
    // The player's fighter starts a round: an interstitial may be due.
    Player::OnRoundStarted.Add(this, [] {
        if (instance) instance->InterstitialDecision();
    });
    UIPause::OnWatchAd.Add(this, [] {
        if (instance) instance->showRewardedVideo();
    });
}

void ManagerAds::OnDisable() {
    if (remoteHandler_) Remote().RemoveUpdatedHandler(remoteHandler_);
    remoteHandler_ = 0;
    Player::OnRoundStarted.Remove(this);
    UIPause::OnWatchAd.Remove(this);
}

void ManagerAds::ReadRemoteSettings() {
    const RemoteSettings& r = Remote();
    IsUsingRoundsBeforeAd = r.GetBool("using_rounds_before_ad", false);
    roundsLeftBeforeAd = r.GetInt("rounds_before_ad", 10);
    secondsLeftBeforeAdDefaultValue = r.GetFloat("seconds_before_ad", 120);
    // The running countdown is left alone: a new interval starts with the next interstitial.
}

void ManagerAds::Start() {
    App().SetOrientation(ScreenOrientation::AutoRotation);
    AdMediation* ads = Ads();
    if (!ads) {
        Log::Info("Ads: no ad service in this build");
        return;
    }
    if (App().IsDevelopmentBuild()) {
        ads->SetTestMode(true);
        ads->SetLogLevel(AdLogLevel::Verbose);
    } else {
        ads->SetLogLevel(AdLogLevel::None);
    }
    ads->DisableNetwork("admob");
    ads->DisableLocationPermissionCheck();
    ads->DisableWriteExternalStoragePermissionCheck();
    ads->SetTriggerOnLoadedOnPrecache(kAdInterstitial, false);
    ads->SetChildDirectedTreatment(false);
    ads->MuteVideosIfCallsMuted(true);
    // Has to come before Initialize(): the house ad service starts its first loads there, and just
    // for the types marked here.
    ads->SetAutoCache(kAdInterstitial | kAdNonSkippableVideo, true);
    const int consent = Prefs().GetInt("result_gdpr_sdk", 0);
    Log::Info("result_gdpr_sdk: %d", consent);
    if (appKey.empty()) appKey = Build().adMediationAppKey;
    ads->Initialize(appKey, kAdInterstitial | kAdNonSkippableVideo, consent == 1);
    ads->SetInterstitialCallbacks(this);
    ads->SetNonSkippableVideoCallbacks(this);
    registered_ = true;
}

void ManagerAds::Update() {
    // Real time, so pauses and menus count towards the interval. In rounds mode the countdown
    // stands still.
    if (!IsUsingRoundsBeforeAd) secondsLeftBeforeAd -= Time::unscaledDeltaTime();
    if (AdMediation* ads = Ads()) ads->Update(Time::unscaledDeltaTime());
}

void ManagerAds::OnApplicationPause(bool paused) {
    if (paused) return;
    if (AdMediation* ads = Ads()) ads->OnResume();
}

// Called from both OnDestroy() and the destructor; registered_ lets the second call pass without
// touching the service.
void ManagerAds::Unregister() {
    if (!registered_) return;
    registered_ = false;
    if (AdMediation* ads = Ads()) {
        ads->SetInterstitialCallbacks(nullptr);
        ads->SetNonSkippableVideoCallbacks(nullptr);
    }
}

void ManagerAds::OnDestroy() {
    Unregister();
    // A newer manager may already have taken instance, and then neither it nor the pause menu's
    // offer may be cleared.
    if (instance == this) {
        instance = nullptr;
        if (UIPause::rewardedVideo == &kOffer) UIPause::rewardedVideo = nullptr;
    }
}

ManagerAds::~ManagerAds() {
    Unregister();
    if (instance == this) instance = nullptr;
}

// Counts up in one mode and down in the other: with 10 rounds set, 9 played is not due and 10 is;
// a countdown that has gone below zero stays due until it is reset.
bool ManagerAds::IsInterstitialDue() {
    if (IsUsingRoundsBeforeAd) return ManagerGameplay::roundsPlayed >= roundsLeftBeforeAd;
    return secondsLeftBeforeAd <= 0;
}

bool ManagerAds::InterstitialDecision() {
    ManagerGameplay* g = ManagerGameplay::instance;
    if (!g || g->isDemo || g->isTutorial) return false;
    if (!IsInterstitialDue()) return false;
    // Both counters restart before the attempt, so an ad that is not ready still uses up its turn
    // and the next is tried a full interval later, not at the next round. Resetting both also
    // gives a changed mode a fresh start.
    ManagerGameplay::roundsPlayed = 0;
    secondsLeftBeforeAd = secondsLeftBeforeAdDefaultValue;
    showInterstitial();
    return true;
}

void ManagerAds::showInterstitial() {
    AdMediation* ads = Ads();
    if (ads && ads->IsLoaded(kAdInterstitial) && ads->Show(kAdInterstitial)) {
        Events::Emit("interstitial", {{"shown", true}});
        return;
    }
    Events::Emit("interstitial", {{"shown", false}, {"reason", "not ready"}});
    if (ads) ads->Cache(kAdInterstitial);
}

bool ManagerAds::CanShowRewardedVideo() const {
    AdMediation* ads = Ads();
    // rewardedVideoDidLoad stays true after a showing, so CanShow() is what refuses a spent video.
    // IsShowing() adds the frame in which an ad closed.
    return ads && rewardedVideoDidLoad && ads->CanShow(kAdNonSkippableVideo) && !ads->IsShowing();
}

void ManagerAds::showRewardedVideo() {
    if (!CanShowRewardedVideo()) return;
    videoFinished_ = false;
    Ads()->Show(kAdNonSkippableVideo);
}

void ManagerAds::OnInterstitialLoaded(bool isPrecache) { Log::Dev("Ads: interstitial loaded (precache %d)", isPrecache); }
void ManagerAds::OnInterstitialFailedToLoad() { Log::Dev("Ads: interstitial failed to load"); }
void ManagerAds::OnInterstitialShown() { Log::Dev("Ads: interstitial shown"); }
void ManagerAds::OnInterstitialClosed() { Log::Dev("Ads: interstitial closed"); }
void ManagerAds::OnInterstitialClicked() { Log::Dev("Ads: interstitial clicked"); }
void ManagerAds::OnInterstitialExpired() { Log::Dev("Ads: interstitial expired"); }

void ManagerAds::OnNonSkippableVideoLoaded(bool isPrecache) {
    rewardedVideoDidLoad = true;
    Log::Dev("Ads: rewarded video loaded (precache %d)", isPrecache);
}
void ManagerAds::OnNonSkippableVideoFailedToLoad() {
    rewardedVideoDidLoad = false;
    Log::Dev("Ads: rewarded video failed to load");
}
void ManagerAds::OnNonSkippableVideoShown() { Log::Dev("Ads: rewarded video shown"); }
// The souls are paid here and not on closing, so a video left early pays nothing. They are added
// before the event is raised, which then carries the new total.
void ManagerAds::OnNonSkippableVideoFinished() {
    videoFinished_ = true;
    ManagerData::AddSouls(kRewardedVideoSouls, "rewarded_video");
    if (ManagerContent::instance) ManagerContent::instance->UpdateGoalSlider();
    ManagerData::OnShowSouls.Raise(ManagerData::souls());
    Log::Dev("Ads: rewarded video finished");
}
void ManagerAds::OnNonSkippableVideoClosed(bool finished) {
    Events::Emit("rewarded", {{"finished", finished}});
    Log::Dev("Ads: rewarded video closed (finished %d)", finished);
}
void ManagerAds::OnNonSkippableVideoExpired() { Log::Dev("Ads: rewarded video expired"); }
