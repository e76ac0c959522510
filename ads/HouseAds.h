#pragma once
// The desktop's ad service: house ads of our own. An interstitial is a full-screen card for a
// piece of content the player can still unlock (its picture, name and price), closable after
// 3 s; a rewarded video is a 15 s presentation (an animated picture, a jingle, a countdown)
// that reports finished when it runs out and closed without finishing when the player leaves
// early. Loading takes a moment and can fail, so the callbacks come as a mediation SDK gives
// them. While an ad covers the game the game is paused.
#include <string>

#include "engine/core/Engine.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Widgets.h"
#include "platform/AdMediation.h"

// The card or presentation on the screen; lives on its own top UI layer.
class HouseAdView : public vm::Component {
    VM_COMPONENT(HouseAdView)
public:
    int adType = vm::kAdInterstitial;
    float shownSeconds = 0;  // real seconds since it appeared
    float closableAfter = 3; // interstitial
    float length = 15;       // rewarded video
    vm::Ref<vm::UIText> countdown;
    vm::Ref<vm::Button> closeButton;
    vm::Ref<vm::Image> picture; // animated in the video
    vm::Ref<vm::Image> rays;
    // What happened, for the service to hear on its next update.
    bool ranOut = false;         // the video ran to its end
    bool closeRequested = false; // the player left

    void Update() override;
    // The close control or Escape.
    void CloseByPlayer();
    bool Closable() const { return adType == vm::kAdInterstitial ? shownSeconds >= closableAfter : true; }
};

class HouseAds : public vm::AdMediation {
public:
    static constexpr float kLoadSeconds = 1.5f;
    static constexpr float kRetrySeconds = 20.0f;
    static constexpr float kInterstitialClosableAfter = 3.0f;
    static constexpr float kVideoSeconds = 15.0f;
    static constexpr const char* kCloseButtonName = "Close Ad";

    void Initialize(const std::string& appKey, int adTypes, bool consent) override;
    bool IsLoaded(int adType) const override;
    bool CanShow(int adType) const override;
    bool Show(int adType) override;
    void Cache(int adType) override;
    void Update(float realSeconds) override;
    // Also in the frame it closed: the key that closed it does nothing else.
    bool IsShowing() const override;

    // In test mode: loads of these ad types fail (the failed callback comes instead of loaded).
    void ForceFailures(int adTypes) { forcedFailures_ = adTypes; }
    // What the player sees now; none when nothing is shown.
    HouseAdView* View() const { return view_.get(); }

    // Where the loads stand: a recorded round keeps it, so its playback has the same ad ready.
    struct LoadState {
        bool loading = false;
        bool loaded = false;
        float wait = 0;
    };
    LoadState LoadStateOf(int adType) const {
        const Slot& s = SlotOf(adType);
        return {s.loading, s.loaded, s.wait};
    }
    void RestoreLoadState(int adType, const LoadState& state) {
        Slot& s = SlotOf(adType);
        s.loading = state.loading;
        s.loaded = state.loaded;
        s.wait = state.wait;
    }

private:
    void Finished();
    void Closed(bool finished);
    struct Slot {
        bool loading = false;
        bool loaded = false;
        float wait = 0; // until the load (or a retry) ends
    };
    Slot& SlotOf(int adType) { return adType == vm::kAdInterstitial ? interstitial_ : video_; }
    const Slot& SlotOf(int adType) const { return adType == vm::kAdInterstitial ? interstitial_ : video_; }
    void StartLoad(int adType, float seconds);
    void Step(int adType, float dt);
    vm::GameObject* BuildInterstitial();
    vm::GameObject* BuildVideo();
    void Cover();
    void Uncover();

    Slot interstitial_, video_;
    int forcedFailures_ = 0;
    int shownType_ = 0;
    bool finishedReported_ = false;
    vm::Ref<HouseAdView> view_;
    bool pausedGame_ = false;
    bool mutedMusic_ = false;
    int closedFrame_ = -1;
    float musicLevel_ = 0;
};
