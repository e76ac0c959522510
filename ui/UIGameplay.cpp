/*
 * Keeps the single-player HUD in step with the saved progress, the current goal, the gem and the
 * manual slow motion. OnEnable subscribes to the managers' events and loads the starting values,
 * OnDisable undoes the subscriptions, and LateUpdate compares each widget with the current state
 * and writes only the differences. Slow motion goes the other way: the typed text becomes a time
 * scale that is handed to ManagerTime, whose event then tints the icon.
 */
#include "ui/UIGameplay.h"

#include <charconv>
#include <cmath>

#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "fighters/Character.h"
#include "fighters/Gem.h"
#include "flow/ManagerGameplay.h"
#include "flow/ManagerScene.h"
#include "flow/ManagerTime.h"
#include "progression/ManagerContent.h"
#include "progression/ManagerData.h"
#include "progression/MatchMode.h"
#include "progression/SaveDataBundle.h"
#include "rules/GameTexts.h"
#include "rules/Localization.h"
#include "ui/ManagerUserInterface.h"
#include "ui/Screens.h"

using namespace vm;

namespace {
// Serves as a unique address that marks these handlers' owner; the number itself is not used.
const int kHandlersOwner = 0;
} // namespace

void UIGameplay::Fields(FieldVisitor& v) {
    v.Visit("souls", souls);
    v.Visit("goal", goal);
    v.Visit("goalDescription", goalDescription);
    v.Visit("goalMessage", goalMessage);
    v.Visit("goalResetButton", goalResetButton);
    v.Visit("pause", pause);
    v.Visit("gem", gem);
    v.Visit("gemIcon", gemIcon);
    v.Visit("gemFill", gemFill);
    v.Visit("outline", outline);
    v.Visit("playerGemPointer", playerGemPointer);
    v.Visit("playerPointerShadow", playerPointerShadow);
    v.Visit("AIGemPointer", AIGemPointer);
    v.Visit("aiPointerShadow", aiPointerShadow);
    v.Visit("charactersFinder", charactersFinder);
    v.Visit("slowMotionField", slowMotionField);
    v.Visit("manualSlowMotionIcon", manualSlowMotionIcon);
    v.Visit("disabledManualSlowmotionColor", disabledManualSlowmotionColor);
}

void UIGameplay::Bind(GameObject* root) {
    if (!root) return;
    // Two fields do not share their node's name: the outline is taken from the gemIcon node, and
    // the finder's node name has a space and capitals.
    screens::Bind(*this, root, {.nodeOf = {{"outline", "gemIcon"}, {"charactersFinder", "Characters Finder"}}, .notOnScreen = {}});
}

void UIGameplay::RegisterHandlers() {
    screens::Handlers::Register("UIGameplay.Pause", [] {
        // The instance is looked up at the tap, not at registration, so handlers can be registered
        // before a HUD exists.
        if (instance) instance->Pause();
    }, &kHandlersOwner);
    screens::Handlers::Register("UIGameplay.SwitchSlowMotion", [] {
        if (instance) instance->SwitchSlowMotion(true);
    }, &kHandlersOwner);
}

void UIGameplay::Awake() {
    instance = this;
    Gem::powerControlsParent = gameObject()->ref(); // a full gem's power controls sit on the HUD
    // The user-interface manager shows it once a fight arena is in. A HUD built switched off
    // wakes only when that happens, and then stays.
    const ManagerScene* scene = ManagerScene::instance;
    // A HUD that wakes with a fight scene (index 4 or higher) already loaded must stay on; in any
    // other scene, or in a demo, it switches itself off.
    const bool shownForAFight = scene && scene->currentSceneIndex >= 4 && !ManagerGameplay::IsDemo();
    if (!shownForAFight) gameObject()->SetActive(false);
}

void UIGameplay::OnDestroy() {
    // Clears the pointer only if it is still this object, so a newer HUD that has already taken
    // the place is kept.
    if (instance == this) instance = nullptr;
}

void UIGameplay::OnEnable() {
    // A tap on the time field selects its number, so typing 0.5 gives 0.5.
    if (InputField* field = slowMotionField.get()) field->selectOnFocus = true;
    // All three listeners are keyed by this object and removed in OnDisable, so switching the HUD
    // off and on does not stack them up.
    ManagerScene::OnLoaded.Add(this, [this] { SceneLoaded(); });
    ManagerData::OnShowSouls.Add(this, [this](int count) {
        if (UIText* t = souls.get()) t->text = std::to_string(count);
    });
    ManagerTime::OnManualSlowMotionSwitched.Add(this, [this](bool on) { TintSlowMotionIcon(on); });
    const Color player = ManagerData::color();
    if (Image* fill = gemFill.get()) fill->color = player;
    if (Outline* o = outline.get()) o->effectColor = player;
    // Events raised while the HUD was off were missed, so the count is read directly once here.
    if (UIText* t = souls.get()) t->text = std::to_string(ManagerData::souls());
    if (GameObject* reset = goalResetButton.get()) reset->SetActive(false);
    if (UIText* t = goal.get()) t->text.clear();
}

void UIGameplay::OnDisable() {
    ManagerScene::OnLoaded.Remove(this);
    ManagerData::OnShowSouls.Remove(this);
    ManagerTime::OnManualSlowMotionSwitched.Remove(this);
}

// Fills the translated template by placeholder name: a required count of 30 replaces "souls" with
// the text 30, and the item's name and group go into the other two.
std::string UIGameplay::GoalLine(int required, const std::string& name, const std::string& group,
                                 const std::string& language) {
    // Russian keeps one word form for souls whatever the number.
    return GameTexts::Fill(GameTexts::Get("hud.goal_line", TextLanguage(language)),
                           {{"souls", std::to_string(required)}, {"name", name}, {"group", group}});
}

void UIGameplay::LateUpdate() {
    ShowGemGauge();
    // A duel is nobody's progress: no souls, goal or gem gauge; its own HUD shows the score.
    const bool duel = MatchMode::duel;
    // activeSelf() == duel is true exactly when the state is wrong: shown during a duel, or hidden
    // outside one. Only then is it switched.
    if (GameObject* o = souls ? souls->gameObject() : nullptr; o && o->activeSelf() == duel) o->SetActive(!duel);
    if (GameObject* o = gem ? gem->gameObject() : nullptr; o && o->activeSelf() == duel) o->SetActive(!duel);
    // A negative item ID means that no goal is set; the line is then emptied and its message box
    // hidden.
    const bool hasGoal = ManagerData::goalItemID() >= 0 && !duel;
    if (UIText* t = goalDescription.get()) {
        std::string line = hasGoal ? GoalLine(ManagerContent::goalSoulsRequired, ManagerContent::goalNameToShow,
                                              ManagerContent::goalGroupToShow, Localization::CurrentLanguage())
                                   : std::string();
        if (t->text != line) t->text = std::move(line);
    }
    if (GameObject* m = goalMessage.get(); m && m->activeSelf() != hasGoal) m->SetActive(hasGoal);
    // The same mismatch test: the button should show exactly when isLastToUnlock is false, so
    // equal values mean it must be switched.
    if (GameObject* reset = goalResetButton.get(); reset && reset->activeSelf() == ManagerContent::isLastToUnlock)
        reset->SetActive(!ManagerContent::isLastToUnlock);

    if (GameObject* p = pause.get()) {
        bool show = ManagerScene::instance && ManagerScene::instance->currentSceneIndex >= 4;
        const ManagerGameplay* g = ManagerGameplay::instance;
        // In a tutorial the pause button stays even while a fighter lies defeated; in other fights
        // a defeat on either side hides it.
        if (show && !(g && g->isTutorial)) {
            auto defeated = [](const Ref<Character>& c) { return c.get() && c->isDefeated; };
            if (g && (defeated(g->leftCharacter) || defeated(g->rightCharacter))) show = false;
        }
        if (p->activeSelf() != show) p->SetActive(show);
    }

    // Raises a negative stored count to zero before it is printed below.
    if (ManagerData::souls() < 0) ManagerData::souls(0);
    if (UIText* t = souls.get()) {
        std::string count = std::to_string(ManagerData::souls());
        if (t->text != count) t->text = std::move(count);
    }

    if (Log::IsDevelopmentBuild() && Input::GetKeyDown(Key::U))
        if (ManagerContent* content = ManagerContent::instance) content->Unlock();
}

// Turns the typed text into a time scale from 0 to 2. Text that is not entirely a number, or a
// number out of range, gives 0.1 and is not clamped: "1,5" gives 1.5, "2.5" gives 0.1 and "0"
// stays 0.
float UIGameplay::TypedTimeScale(const std::string& typed) {
    // Digits with a point (a comma, as some keyboards give, counts as one); anything else is 0.1.
    std::string s;
    // Spaces are dropped wherever they stand, so "0, 5" also reads as 0.5.
    for (char c : typed)
        if (c != ' ') s += c == ',' ? '.' : c;
    float v = 0;
    const char* end = s.data() + s.size();
    // from_chars ignores the locale, so the point always works as the decimal sign. It stops at
    // the first character that does not fit, hence the check that it reached the end: "1.2.3" and
    // "1e1" are refused. It also accepts "inf" and "nan", which isfinite turns away.
    auto [ptr, ec] = std::from_chars(s.data(), end, v, std::chars_format::fixed);
    if (s.empty() || ec != std::errc() || ptr != end || !std::isfinite(v)) return 0.1f;
    return v >= 0 && v <= 2 ? v : 0.1f;
}

void UIGameplay::ShowGemGauge() {
    const Gem* g = Gem::instance;
    // While the gauge is not shown, the last picture and fill amount stay as they were.
    if (!g || !g->gaugeShown) return;
    if (Image* i = gemIcon.get(); i && i->sprite != g->icon) i->sprite = g->icon;
    if (Image* f = gemFill.get()) {
        if (f->sprite != g->icon) f->sprite = g->icon;
        f->fillAmount = g->gauge;
    }
}

float UIGameplay::TypedScale() const {
    const InputField* field = slowMotionField.get();
    // A missing field counts as empty text and so gives 0.1.
    return TypedTimeScale(field ? field->text() : std::string());
}

void UIGameplay::SwitchSlowMotion(bool tappedByPlayer) {
    if (ManagerTime* time = ManagerTime::instance) time->SwitchManualSlowMotion(tappedByPlayer, TypedScale());
}

void UIGameplay::TintSlowMotionIcon(bool on) {
    if (Image* icon = manualSlowMotionIcon.get()) icon->color = on ? Color::White() : disabledManualSlowmotionColor;
}

void UIGameplay::SceneLoaded() {
    // The icon goes to its off colour first, so that a switch reported while the manager applies
    // the typed scale is not painted over.
    TintSlowMotionIcon(false);
    if (ManagerTime* time = ManagerTime::instance) time->ManualSlowMotionAtLoad(TypedScale());
}

void UIGameplay::Pause() {
    if (ManagerUserInterface* ui = ManagerUserInterface::instance) ui->EnablePauseMenu();
}
