/*
 * Runs two countdowns for the round-video controls: one for how long the save offer stays up, one
 * for how long a result line stays. A destroyed gem starts the offer through Defeat, Update counts
 * both down and shows or hides the button, and a press on it ends the offer and raises an event.
 * Whoever makes the clip calls ShowProgress while working and then ShowSaved or ShowFailed, which
 * lower the busy flag that ShowProgress raised.
 */
#include "ui/ClipPanel.h"

#include <algorithm>

#include "fighters/Character.h"
#include "flow/ManagerGameplay.h"
#include "rules/GameTexts.h"
#include "rules/Localization.h"
#include "ui/Screens.h"

using namespace vm;

namespace {
const int kHandlersOwner = 0;

Language Lang() { return TextLanguage(Localization::CurrentLanguage()); }

// Update calls this each frame, so SetActive runs just when the state differs.
void Show(const ObjRef& o, bool on) {
    if (GameObject* g = o.get(); g && g->activeSelf() != on) g->SetActive(on);
}
} // namespace

void ClipPanel::Fields(FieldVisitor& v) {
    v.Visit("saveClipButton", saveClipButton);
    v.Visit("clipProgress", clipProgress);
    v.Visit("saveClipLabel", saveClipLabel);
    v.Visit("clipStatus", clipStatus);
    v.Visit("clipProgressFill", clipProgressFill);
}

void ClipPanel::Bind(GameObject* root) {
    if (!root) return;
    screens::Bind(*this, root, {.nodeOf = {}, .notOnScreen = {}});
}

void ClipPanel::RegisterHandlers() {
    screens::Handlers::Register("ClipPanel.SaveClip", [] {
        // Ending the offer here hides the button at the next Update; the event is raised even
        // without a panel.
        if (instance) instance->offerLeft_ = 0;
        if (OnSaveClip.HasSubscribers()) OnSaveClip.Raise();
    }, &kHandlersOwner);
    screens::Handlers::Register("ClipPanel.SaveLastRound", [] {
        if (OnSaveLastRound.HasSubscribers()) OnSaveLastRound.Raise();
    }, &kHandlersOwner);
}

void ClipPanel::Awake() { instance = this; }

void ClipPanel::OnEnable() { Character::OnGemDestroyed.Add(this, [this](Character*) { Defeat(); }); }

void ClipPanel::OnDisable() { Character::OnGemDestroyed.Remove(this); }

void ClipPanel::OnDestroy() {
    // The subscription captures this, so it must not outlive the panel; it is removed here as well
    // as in OnDisable.
    Character::OnGemDestroyed.Remove(this);
    if (instance == this) instance = nullptr;
}

void ClipPanel::Defeat() {
    if (ManagerGameplay::IsDemo()) return;
    offerLeft_ = kOfferSeconds;
}

void ClipPanel::RefreshTexts() {
    const std::string language = Localization::CurrentLanguage();
    if (language == language_) return;
    language_ = language;
    if (UIText* t = saveClipLabel.get()) t->text = std::string(GameTexts::Get("clip.save", Lang()));
    if (UIText* t = pauseLabel.get()) t->text = std::string(GameTexts::Get("clip.save_last_round", Lang()));
}

void ClipPanel::Update() {
    RefreshTexts();
    // Unscaled time keeps both countdowns running while the game time is slowed or stopped.
    const float dt = Time::unscaledDeltaTime();
    if (offerLeft_ > 0) offerLeft_ -= dt;
    Show(saveClipButton, offerLeft_ > 0 && !busy_);
    if (resultLeft_ > 0) {
        resultLeft_ -= dt;
        if (resultLeft_ <= 0) Status("");
    }
}

void ClipPanel::Status(const std::string& line) {
    if (UIText* t = clipStatus.get()) t->text = line;
    Show(ObjRef(clipStatus.get() ? clipStatus->gameObject() : nullptr), !line.empty());
}

void ClipPanel::ShowProgress(float fraction) {
    busy_ = true;
    // Stops the countdown of an earlier result, which would otherwise blank the saving line
    // partway through the new clip.
    resultLeft_ = 0;
    Show(clipProgress, true);
    if (Image* f = clipProgressFill.get()) f->fillAmount = std::clamp(fraction, 0.0f, 1.0f);
    Status(std::string(GameTexts::Get("clip.saving", Lang())));
}

void ClipPanel::ShowSaved(const std::string& path) {
    busy_ = false;
    Show(clipProgress, false);
    Status(GameTexts::Fill(std::string(GameTexts::Get("clip.saved", Lang())), {{"path", path}}));
    // Starts the six seconds after which Update blanks and hides the line.
    resultLeft_ = kResultSeconds;
}

void ClipPanel::ShowFailed(const std::string& why) {
    busy_ = false;
    Show(clipProgress, false);
    Status(GameTexts::Fill(std::string(GameTexts::Get("clip.failed", Lang())), {{"why", why}}));
    resultLeft_ = kResultSeconds;
}
