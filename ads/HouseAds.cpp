/*
 * Runs full-screen ads behind the mediation interface. Loads are timers: Step() counts a slot
 * down, then tells the listener loaded or failed. Show() spends a loaded slot, builds a layer
 * carrying a HouseAdView and stops the game through Cover(). The view counts its own time and just
 * raises ranOut or closeRequested; Update() reads those flags, reports the ending, removes the
 * layer and starts the next load. Update() therefore has to keep being called with real time while
 * the game is paused, or an ad would never end.
 */
#include "ads/HouseAds.h"

#include <cmath>

#include "ui/SceneKit.h"
#include "engine/audio/AudioLibrary.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "flow/ManagerTime.h"
#include "progression/ManagerContent.h"
#include "rules/GameTexts.h"
#include "rules/ManagerSettings.h"

using namespace vm;

namespace {
constexpr int kLayerOrder = 32700; // over the HUD and menus, under the fade curtain

std::string Say(std::string_view key) {
    return std::string(GameTexts::Get(key, TextLanguage(ManagerSettings::language())));
}

const char* TypeName(int adType) { return adType == kAdInterstitial ? "interstitial" : "rewarded video"; }
} // namespace

// ---------------------------------------------------------------------------------------------
// The view

void HouseAdView::Update() {
    const float dt = Time::unscaledDeltaTime();
    shownSeconds += dt;
    if (adType == kAdInterstitial) {
        // Rounded up, so the label reads 3, 2, 1 and goes blank in the frame Closable() turns
        // true: at 2.1 s shown, 3 - 2.1 = 0.9 gives 1; at 3.0 s it gives 0.
        const int left = static_cast<int>(std::ceil(closableAfter - shownSeconds));
        if (UIText* t = countdown.get()) t->text = left > 0 ? std::to_string(left) : "";
        if (Button* b = closeButton.get()) b->interactable = Closable();
    } else {
        const float left = length - shownSeconds;
        if (UIText* t = countdown.get()) t->text = std::to_string(static_cast<int>(std::ceil(std::max(0.0f, left))));
        // The gem breathes and its rays turn.
        if (Image* p = picture.get()) {
            const float s = 1.0f + 0.08f * std::sin(shownSeconds * 3.2f);
            if (RectTransform* r = RectTransform::Of(p->gameObject())) r->sizeDelta = {420 * s, 420 * s};
            const float hue = 0.5f + 0.5f * std::sin(shownSeconds * 0.9f);
            p->color = Color{1.0f, 0.85f + 0.15f * hue, 0.7f + 0.3f * (1 - hue), 1};
        }
        if (Image* r = rays.get()) {
            r->gameObject()->transform.localEulerAngles = {0, 0, shownSeconds * 25.0f};
            const float a = 0.55f + 0.35f * std::sin(shownSeconds * 2.0f);
            r->color = Color{1, 0.9f, 0.5f, a};
        }
        // Tested before Escape, with an early return, so a video that runs out in the same frame
        // as the key press counts as watched to the end.
        if (left <= 0) {
            ranOut = true;
            return;
        }
    }
    if (Input::GetKeyDown(Key::Escape)) CloseByPlayer();
}

// Raises a flag instead of destroying anything, so the view stays valid for the rest of its frame
// and HouseAds::Update() does the closing. An interstitial ignores the call before closableAfter,
// and a video that already ran out cannot turn into one that was left.
void HouseAdView::CloseByPlayer() {
    if (Closable() && !ranOut) closeRequested = true;
}

// ---------------------------------------------------------------------------------------------
// The service

void HouseAds::Initialize(const std::string& appKey, int adTypes, bool consent) {
    (void)appKey; // house ads need no account
    consent_ = consent;
    initialized_ = true;
    if (logLevel_ != AdLogLevel::None) Log::Info("House ads: ready (test mode %d, consent %d)", testMode_, consent);
    // Both masks must name a type for its load to start here, so the auto cache mask has to be set
    // before this call. A type left out waits for Cache().
    for (int type : {kAdInterstitial, kAdNonSkippableVideo})
        if ((adTypes & type) && (autoCache_ & type)) StartLoad(type, kLoadSeconds);
}

bool HouseAds::IsLoaded(int adType) const { return initialized_ && SlotOf(adType).loaded; }
bool HouseAds::CanShow(int adType) const { return IsLoaded(adType) && !view_; }
bool HouseAds::IsShowing() const { return static_cast<bool>(view_) || closedFrame_ == Time::frameCount(); }

void HouseAds::Cache(int adType) {
    if (!initialized_) return;
    Slot& s = SlotOf(adType);
    // A load or retry already running keeps its remaining wait, so repeated calls neither restart
    // nor shorten it.
    if (!s.loaded && !s.loading) StartLoad(adType, kLoadSeconds);
}

void HouseAds::StartLoad(int adType, float seconds) {
    Slot& s = SlotOf(adType);
    s.loading = true;
    s.loaded = false;
    s.wait = seconds;
}

void HouseAds::Update(float realSeconds) {
    Step(kAdInterstitial, realSeconds);
    Step(kAdNonSkippableVideo, realSeconds);
    // shownType_ rather than view_ says whether an ad is open, so a view destroyed from outside is
    // still noticed below and the pause and mute are undone.
    if (!shownType_) return;
    HouseAdView* v = view_.get();
    if (!v) {
        Closed(false); // the view went with its objects (a quit): the ad ends unfinished
    } else if (v->ranOut) {
        Finished();
        Closed(true);
    } else if (v->closeRequested) {
        Closed(false);
    }
}

// Takes dt off the wait until it is used up: with 1.5 s and steps of 0.5 s, the third step leaves
// 0 and ends the load.
void HouseAds::Step(int adType, float dt) {
    Slot& s = SlotOf(adType);
    if (!s.loading) return;
    s.wait -= dt;
    if (s.wait > 0) return;
    s.loading = false;
    if (testMode_ && (forcedFailures_ & adType)) {
        if (logLevel_ == AdLogLevel::Verbose) Log::Info("House ads: %s failed to load (forced)", TypeName(adType));
        // The retry starts before the listener hears of the failure. A listener that answers with
        // Cache() then finds the slot loading and cannot replace the 20 s wait with the 1.5 s one.
        if (autoCache_ & adType) StartLoad(adType, kRetrySeconds);
        if (adType == kAdInterstitial) {
            if (interstitialListener_) interstitialListener_->OnInterstitialFailedToLoad();
        } else if (videoListener_) {
            videoListener_->OnNonSkippableVideoFailedToLoad();
        }
        return;
    }
    // Set before the callback, so a listener may show the ad straight away.
    s.loaded = true;
    if (adType == kAdInterstitial) {
        if (interstitialListener_) interstitialListener_->OnInterstitialLoaded(false);
    } else if (videoListener_) {
        videoListener_->OnNonSkippableVideoLoaded(false);
    }
}

bool HouseAds::Show(int adType) {
    if (!CanShow(adType)) return false;
    SlotOf(adType).loaded = false;
    GameObject* root = adType == kAdInterstitial ? BuildInterstitial() : BuildVideo();
    if (!root) return false;
    view_ = root->GetComponent<HouseAdView>();
    shownType_ = adType;
    finishedReported_ = false;
    Cover();
    if (adType == kAdInterstitial) {
        if (interstitialListener_) interstitialListener_->OnInterstitialShown();
    } else {
        if (const auto& jingle = Audio::library().Set("Ad Jingle"); !jingle.empty()) {
            PlayParams p;
            p.group = MixerGroup::Master; // heard while the game's effects are frozen
            p.priority = 0;
            Audio::mixer().Play(jingle[0], p);
        }
        if (videoListener_) videoListener_->OnNonSkippableVideoShown();
    }
    return true;
}

// Reports a video's end once and remembers it for Closed(), which must therefore come second. An
// interstitial has no finished event and passes through.
void HouseAds::Finished() {
    if (shownType_ != kAdNonSkippableVideo || finishedReported_) return;
    finishedReported_ = true;
    if (videoListener_) videoListener_->OnNonSkippableVideoFinished();
}

// Each ending comes through here. shownType_ is copied and cleared first, so a second call for the
// same ad returns without effect. Pause and music are put back before the listener runs, so it
// finds the game as it was before the ad.
void HouseAds::Closed(bool finished) {
    const int type = shownType_;
    if (!type) return;
    shownType_ = 0;
    closedFrame_ = Time::frameCount();
    if (GameObject* v = view_ ? view_->gameObject() : nullptr) Destroy(v);
    view_.reset();
    Uncover();
    if (type == kAdInterstitial) {
        if (interstitialListener_) interstitialListener_->OnInterstitialClosed();
    } else if (videoListener_) {
        videoListener_->OnNonSkippableVideoClosed(finished && finishedReported_);
    }
    if (autoCache_ & type) StartLoad(type, kLoadSeconds);
}

// While an ad covers the game, the game stands still and the music rests.
void HouseAds::Cover() {
    // A game that was already paused is left alone and not marked; otherwise Uncover() would start
    // it again although something else had stopped it.
    pausedGame_ = false;
    if (ManagerTime* t = ManagerTime::instance; t && !t->isPaused) {
        t->Pause(true);
        pausedGame_ = true;
    }
    // musicLevel_ receives the present level and the return value says whether there was one;
    // without it nothing is lowered and nothing is put back.
    mutedMusic_ = Audio::mixer().GetFloat(Mixer::kVolumeOfMusic, musicLevel_);
    if (mutedMusic_) Audio::mixer().SetFloat(Mixer::kVolumeOfMusic, -80.0f);
}

// Undoes just what Cover() did, going by its two flags, then clears them so that a repeated call
// changes nothing.
void HouseAds::Uncover() {
    if (pausedGame_)
        if (ManagerTime* t = ManagerTime::instance) t->Pause(false);
    pausedGame_ = false;
    if (mutedMusic_) Audio::mixer().SetFloat(Mixer::kVolumeOfMusic, musicLevel_);
    mutedMusic_ = false;
}

// ---------------------------------------------------------------------------------------------
// What is shown

namespace {

struct Offer {
    std::string name, sprite;
    int souls = 0;
};

// A piece of content the player does not own yet, drawn from the catalogue.
Offer PickOffer() {
    // Entries without a sprite are skipped, since the card would have no picture. The four kinds
    // share one pool, so a kind with more locked entries comes up more often.
    std::vector<Offer> offers;
    if (ManagerContent* c = ManagerContent::instance) {
        for (const auto& e : c->items)
            if (!e.isUnlocked && !e.sprite.empty()) offers.push_back({e.localizedName, e.sprite, e.souls});
        for (const auto& e : c->poses)
            if (!e.isUnlocked && !e.sprite.empty()) offers.push_back({e.localizedName, e.sprite, e.souls});
        for (const auto& e : c->arenas)
            if (!e.isUnlocked && !e.sprite.empty()) offers.push_back({e.localizedName, e.sprite, e.souls});
        for (const auto& e : c->gems)
            if (!e.isUnlocked && !e.sprite.empty()) offers.push_back({e.localizedName, e.sprite, e.souls});
        if (offers.empty())
            for (const auto& e : c->items)
                if (!e.sprite.empty()) offers.push_back({e.localizedName, e.sprite, e.souls});
    }
    if (offers.empty()) return {"Velmora", "House Ad Gem", 0};
    // The result is used as an index, so this relies on the upper bound being left out: 4 offers
    // need 0 to 3.
    return offers[static_cast<size_t>(Random::Range(0, static_cast<int>(offers.size())))];
}

GameObject* Layer(const char* name) {
    GameObject* root = kit::Canvas(name, kLayerOrder);
    Engine::Get().DontDestroyOnLoad(root);
    kit::Image(kit::Fill(root, "Backdrop"), "", {0.05f, 0.05f, 0.08f, 0.96f}); // takes every touch
    return root;
}

} // namespace

GameObject* HouseAds::BuildInterstitial() {
    const Offer offer = PickOffer();
    GameObject* root = Layer("House Ad");
    auto* view = root->AddComponent<HouseAdView>();
    view->adType = kAdInterstitial;
    view->closableAfter = kInterstitialClosableAfter;
    GameObject* card = kit::Rect(root, "Card", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {1100, 760});
    kit::Image(card, "House Ad Card");
    GameObject* head = kit::Rect(card, "Headline", {0, 1}, {1, 1}, {0, -70}, {-80, 90}, {0.5f, 1});
    kit::Text(head, Say("house_ad.headline"), 54, TextAnchor::MiddleCenter,
              {1, 0.92f, 0.7f, 1})->bold = true;
    GameObject* pic = kit::Rect(card, "Picture", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 30}, {360, 300});
    kit::Image(pic, offer.sprite)->preserveAspect = true;
    GameObject* name = kit::Rect(card, "Name", {0, 0}, {1, 0}, {0, 190}, {-80, 70}, {0.5f, 0});
    kit::Text(name, offer.name, 50, TextAnchor::MiddleCenter)->bold = true;
    GameObject* price = kit::Rect(card, "Price", {0, 0}, {1, 0}, {0, 120}, {-80, 60}, {0.5f, 0});
    const std::string souls = std::to_string(offer.souls);
    kit::Text(price, GameTexts::Fill(Say("house_ad.price"), {{"souls", souls}}),
              38, TextAnchor::MiddleCenter, {0.75f, 0.9f, 1, 1});
    GameObject* count = kit::Rect(root, "Countdown", {1, 1}, {1, 1}, {-150, -60}, {120, 100}, {1, 1});
    view->countdown = kit::Text(count, "3", 60, TextAnchor::MiddleCenter, {1, 1, 1, 0.8f});
    Button* close = kit::Button(root, kCloseButtonName, "X", {1, 1}, {-90, -90}, {110, 110}, [] {},
                                {0.75f, 0.25f, 0.22f, 1});
    // The listener holds a Ref instead of the bare pointer, so a click arriving after the view is
    // gone finds null and does nothing.
    Ref<HouseAdView> ref = view;
    close->AddListener([ref] {
        if (HouseAdView* v = ref.get()) v->CloseByPlayer();
    });
    close->interactable = false;
    view->closeButton = close;
    return root;
}

GameObject* HouseAds::BuildVideo() {
    GameObject* root = Layer("House Video");
    auto* view = root->AddComponent<HouseAdView>();
    view->adType = kAdNonSkippableVideo;
    view->length = kVideoSeconds;
    GameObject* raysObj = kit::Rect(root, "Rays", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 40}, {900, 900});
    view->rays = kit::Image(raysObj, "House Ad Rays");
    view->rays->raycastTarget = false;
    GameObject* gem = kit::Rect(root, "Gem", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 40}, {420, 420});
    view->picture = kit::Image(gem, "House Ad Gem");
    view->picture->preserveAspect = true;
    view->picture->raycastTarget = false;
    GameObject* head = kit::Rect(root, "Headline", {0, 1}, {1, 1}, {0, -60}, {0, 100}, {0.5f, 1});
    kit::Text(head, Say("house_ad.video_headline"), 58,
              TextAnchor::MiddleCenter, {1, 0.92f, 0.7f, 1})->bold = true;
    GameObject* count = kit::Rect(root, "Countdown", {0.5f, 0}, {0.5f, 0}, {0, 90}, {300, 120}, {0.5f, 0});
    view->countdown = kit::Text(count, "15", 84, TextAnchor::MiddleCenter);
    view->countdown->bold = true;
    Button* close = kit::Button(root, kCloseButtonName, "X", {1, 1}, {-90, -90}, {110, 110}, [] {},
                                {0.45f, 0.45f, 0.5f, 1});
    Ref<HouseAdView> ref = view;
    close->AddListener([ref] {
        if (HouseAdView* v = ref.get()) v->CloseByPlayer();
    });
    // Not locked at first as on the card: Closable() is true for a video from the start, and
    // leaving early costs the finished report.
    view->closeButton = close;
    return root;
}
