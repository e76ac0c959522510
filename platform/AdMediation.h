#pragma once
// The ad mediation service: full-screen interstitials and non-skippable rewarded videos, each
// fetched ahead (cached) and shown on request, with callbacks in the order a mediation SDK gives
// them: loaded or failed after a fetch; shown, then (videos) finished, then closed. Callbacks run
// on the main thread from Update. The desktop backend shows house ads (ui/HouseAds); Android
// fills the same interface with its SDK; tests use a scripted one.
#include <memory>
#include <string>
#include <vector>

namespace vm {

enum AdType : int { kAdInterstitial = 1, kAdNonSkippableVideo = 2 };

enum class AdLogLevel { None, Debug, Verbose };

class InterstitialListener {
public:
    virtual ~InterstitialListener() = default;
    virtual void OnInterstitialLoaded(bool isPrecache) {}
    virtual void OnInterstitialFailedToLoad() {}
    virtual void OnInterstitialShown() {}
    virtual void OnInterstitialClosed() {}
    virtual void OnInterstitialClicked() {}
    virtual void OnInterstitialExpired() {}
};

class NonSkippableVideoListener {
public:
    virtual ~NonSkippableVideoListener() = default;
    virtual void OnNonSkippableVideoLoaded(bool isPrecache) {}
    virtual void OnNonSkippableVideoFailedToLoad() {}
    virtual void OnNonSkippableVideoShown() {}
    virtual void OnNonSkippableVideoFinished() {}
    virtual void OnNonSkippableVideoClosed(bool finished) {}
    virtual void OnNonSkippableVideoExpired() {}
};

class AdMediation {
public:
    virtual ~AdMediation() = default;

    // Configuration, before Initialize.
    virtual void RequestRuntimePermissions() {}
    virtual void SetTestMode(bool on) { testMode_ = on; }
    virtual void SetLogLevel(AdLogLevel level) { logLevel_ = level; }
    virtual void DisableNetwork(const std::string& name) { disabledNetworks_.push_back(name); }
    virtual void DisableLocationPermissionCheck() {}
    virtual void DisableWriteExternalStoragePermissionCheck() {}
    virtual void SetTriggerOnLoadedOnPrecache(int adTypes, bool on) {}
    virtual void SetChildDirectedTreatment(bool on) { childDirected_ = on; }
    virtual void MuteVideosIfCallsMuted(bool on) {}
    virtual void SetAutoCache(int adTypes, bool on) { autoCache_ = on ? (autoCache_ | adTypes) : (autoCache_ & ~adTypes); }
    // Starts the service for the ad types; `consent`: the player allowed personalised ads.
    virtual void Initialize(const std::string& appKey, int adTypes, bool consent) = 0;
    void SetInterstitialCallbacks(InterstitialListener* l) { interstitialListener_ = l; }
    void SetNonSkippableVideoCallbacks(NonSkippableVideoListener* l) { videoListener_ = l; }

    virtual bool IsLoaded(int adType) const = 0;
    virtual bool CanShow(int adType) const = 0;
    // False when nothing could be shown.
    virtual bool Show(int adType) = 0;
    virtual void Cache(int adType) = 0;
    // Back in front after the application lost focus.
    virtual void OnResume() {}
    // Once a frame with real seconds: loading and presentations move on, callbacks happen.
    virtual void Update(float realSeconds) {}
    // An ad covers the game now.
    virtual bool IsShowing() const { return false; }

    bool testMode() const { return testMode_; }
    AdLogLevel logLevel() const { return logLevel_; }
    bool consent() const { return consent_; }
    bool initialized() const { return initialized_; }
    bool childDirected() const { return childDirected_; }
    int autoCache() const { return autoCache_; }
    const std::vector<std::string>& disabledNetworks() const { return disabledNetworks_; }

protected:
    InterstitialListener* interstitialListener_ = nullptr;
    NonSkippableVideoListener* videoListener_ = nullptr;
    bool testMode_ = false;
    AdLogLevel logLevel_ = AdLogLevel::None;
    bool consent_ = false;
    bool initialized_ = false;
    bool childDirected_ = false;
    int autoCache_ = 0;
    std::vector<std::string> disabledNetworks_;
};

// The process-wide service; none until the game installs one (ManagerAds then does nothing).
AdMediation* Ads();
void SetAds(std::shared_ptr<AdMediation> ads);

} // namespace vm
