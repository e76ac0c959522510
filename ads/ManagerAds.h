#pragma once
// Ad pacing: sets up the ad mediation service at start, decides when a full-screen interstitial
// is due between fights (after a number of rounds or a time, as the remote settings choose),
// offers the rewarded video that pays 5 souls, and passes the player's consent choice on.
#include <string>

#include "engine/core/Engine.h"
#include "platform/AdMediation.h"

class ManagerAds : public vm::Component, public vm::InterstitialListener, public vm::NonSkippableVideoListener {
    VM_COMPONENT(ManagerAds)
public:
    static constexpr int kRewardedVideoSouls = 5;

    static inline ManagerAds* instance = nullptr;
    static inline bool IsUsingRoundsBeforeAd = false;
    static inline int roundsLeftBeforeAd = 10;
    static inline float secondsLeftBeforeAdDefaultValue = 120;
    static inline float secondsLeftBeforeAd = 120;

    bool rewardedVideoDidLoad = false;
    std::string appKey; // from the build settings when empty

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("rewardedVideoDidLoad", rewardedVideoDidLoad);
        v.Visit("appKey", appKey);
    }
    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;
    ~ManagerAds() override;

    void showInterstitial();
    void showRewardedVideo();
    // The watch-ad button: a rewarded video can be shown now.
    bool CanShowRewardedVideo() const;

    // When the player's fighter starts in an arena: outside the demo and the tutorial, shows an
    // interstitial when one is due. True when one was due (shown or not).
    bool InterstitialDecision();
    // The same rule without the demo and tutorial check and without side effects.
    static bool IsInterstitialDue();

    // Reads the three remote keys into the pacing fields.
    void ReadRemoteSettings();
    // Back to the defaults of a fresh start (tests; a new start scene).
    static void ResetPacing();

    // Interstitial callbacks.
    void OnInterstitialLoaded(bool isPrecache) override;
    void OnInterstitialFailedToLoad() override;
    void OnInterstitialShown() override;
    void OnInterstitialClosed() override;
    void OnInterstitialClicked() override;
    void OnInterstitialExpired() override;
    // Rewarded (non-skippable) video callbacks.
    void OnNonSkippableVideoLoaded(bool isPrecache) override;
    void OnNonSkippableVideoFailedToLoad() override;
    void OnNonSkippableVideoShown() override;
    void OnNonSkippableVideoFinished() override;
    void OnNonSkippableVideoClosed(bool finished) override;
    void OnNonSkippableVideoExpired() override;

private:
    void Unregister();
    int remoteHandler_ = 0;
    bool registered_ = false;
    bool videoFinished_ = false;
};
