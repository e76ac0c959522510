/*
 * Runs the HUD and the results screen of a duel. RegisterHandlers has to run before the screens
 * are built and Bind after, since Bind takes its widgets from the finished nodes. From then on
 * LateUpdate copies the score, the gem gauges and the pause state out of ManagerGameplay and Gem
 * every frame. The results arrive by event instead: OnDuelEnded calls ShowResults, which keeps the
 * winner in shownWinner_, and LateUpdate reads that to translate the line again or to hide the
 * screen once duel mode is off.
 */
#include "ui/UIDuel.h"

#include "fighters/Character.h"
#include "fighters/Gem.h"
#include "flow/ManagerGameplay.h"
#include "flow/ManagerScene.h"
#include "engine/render/SpriteRenderer.h"
#include "progression/MatchMode.h"
#include "rules/GameTexts.h"
#include "rules/Localization.h"
#include "ui/ManagerUserInterface.h"
#include "ui/Screens.h"

using namespace vm;

namespace {
// Only the address matters: it is the owner key given with each handler, and the value is never
// read.
const int kHandlersOwner = 0;

void Show(const ObjRef& o, bool on) {
    // Switches only on a real change, so LateUpdate can call this every frame; an empty reference
    // is skipped.
    if (GameObject* g = o.get(); g && g->activeSelf() != on) g->SetActive(on);
}

// A fighter's gem colour, opaque; white while there is no fighter.
Color GemColour(const Ref<Character>& c) {
    const Character* f = c.get();
    const SpriteRenderer* gem = f ? f->gemSpriteRenderer.get() : nullptr;
    return gem ? Color{gem->color.r, gem->color.g, gem->color.b, 1} : Color::White();
}
// A side's gauge: the back in a dim shade of the gem colour, the charge over it in the colour,
// both in the picture of the side's gem kind.
void ShowGauge(Image* back, Image* fill, const Gem* gem, Color colour) {
    // With no gem, or a gem without an icon, both images keep the picture they already have.
    const std::string* icon = gem && !gem->icon.empty() ? &gem->icon : nullptr;
    if (back) {
        // A gem channel of 0.5 becomes 0.2 here, while the charge over it keeps 0.5.
        back->color = Color{colour.r * 0.4f, colour.g * 0.4f, colour.b * 0.4f, 0.8f};
        if (icon && back->sprite != *icon) back->sprite = *icon;
    }
    if (fill) {
        fill->color = colour;
        if (icon && fill->sprite != *icon) fill->sprite = *icon;
        // No gem, or a gem whose gauge is not shown, reads as an empty gauge. The next line holds
        // the rest within 0 to 1, so 1.3 fills it fully.
        const float amount = gem && gem->gaugeShown ? gem->gauge : 0.0f;
        fill->fillAmount = amount < 0 ? 0 : amount > 1 ? 1 : amount;
    }
}

std::string WinnerLine(int winner, Language lang) {
    // Any winner other than 0 reads as the right side, so callers must rule out -1 first, as both
    // do.
    return std::string(winner == 0 ? GameTexts::Get("duel.left_wins", lang) : GameTexts::Get("duel.right_wins", lang));
}
} // namespace

void UIDuel::Awake() {
    instance = this;
    // The listener captures this object, so OnDestroy has to remove it under the same key.
    ManagerGameplay::OnDuelEnded.Add(this, [this](int winner) { ShowResults(winner); });
}

void UIDuel::OnDestroy() {
    ManagerGameplay::OnDuelEnded.Remove(this);
    if (instance == this) instance = nullptr;
}

void UIDuel::RegisterHandlers() {
    screens::Handlers::Register("UIDuel.Pause", [] {
        if (ManagerUserInterface* ui = ManagerUserInterface::instance) ui->EnablePauseMenu();
    }, &kHandlersOwner);
    screens::Handlers::Register("UIDuel.Rematch", [] {
        if (ManagerGameplay* g = ManagerGameplay::instance) g->Rematch();
    }, &kHandlersOwner);
    screens::Handlers::Register("UIDuel.Menu", [] {
        if (ManagerGameplay* g = ManagerGameplay::instance) g->BackToMenu();
    }, &kHandlersOwner);
}

void UIDuel::Bind(GameObject* hudScreen, GameObject* resultsScreen) {
    // Fields visits these two labels as well, but they belong to the results screen and are looked
    // up there below.
    if (hudScreen) screens::Bind(*this, hudScreen, {.nodeOf = {}, .notOnScreen = {"duelWinner", "duelFinalScore"}});
    // A full gem's powers in a duel sit on its own side's half.
    Gem::duelControlsParent[0] = duelPowersLeft;
    Gem::duelControlsParent[1] = duelPowersRight;
    if (resultsScreen) {
        results = resultsScreen->ref();
        duelWinner = screens::FindComponent<UIText>(resultsScreen, "duelWinner");
        duelFinalScore = screens::FindComponent<UIText>(resultsScreen, "duelFinalScore");
        // Stays hidden until ShowResults gets a winner of 0 or 1.
        resultsScreen->SetActive(false);
    }
}

std::string UIDuel::ScoreText(int left, int right) { return std::to_string(left) + " : " + std::to_string(right); }

void UIDuel::ShowResults(int winner) {
    // Stored even for -1, which is how LateUpdate knows that nothing is left to hide or translate.
    shownWinner_ = winner;
    const ManagerGameplay* g = ManagerGameplay::instance;
    if (winner >= 0 && g) {
        const Language lang = TextLanguage(Localization::CurrentLanguage());
        if (UIText* t = duelWinner.get()) t->text = WinnerLine(winner, lang);
        if (UIText* t = duelFinalScore.get()) t->text = ScoreText(g->duelScore[0], g->duelScore[1]);
    }
    Show(results, winner >= 0);
}

void UIDuel::LateUpdate() {
    const ManagerGameplay* g = ManagerGameplay::instance;
    const bool inDuel = MatchMode::duel && g && ManagerScene::instance &&
                        ManagerScene::instance->currentSceneIndex >= ManagerGameplay::kFirstFightArena;
    Show(duelPanel, inDuel);
    if (!inDuel) {
        // ShowResults(-1) resets shownWinner_, so this runs once after duel mode ends and not on
        // every later frame.
        if (shownWinner_ >= 0 && !MatchMode::duel) ShowResults(-1);
        return;
    }
    if (UIText* t = duelScore.get()) {
        std::string s = ScoreText(g->duelScore[0], g->duelScore[1]);
        if (t->text != s) t->text = std::move(s);
    }
    // The manager pointer needs no further check from here on, because inDuel already required it.
    ShowGauge(duelGemLeft.get(), duelGemFillLeft.get(), Gem::duelGems[0], GemColour(g->leftCharacter));
    ShowGauge(duelGemRight.get(), duelGemFillRight.get(), Gem::duelGems[1], GemColour(g->rightCharacter));
    // Either side may pause, as in a fight: not while a fighter lies defeated.
    const bool defeated = (g->leftCharacter && g->leftCharacter->isDefeated) || (g->rightCharacter && g->rightCharacter->isDefeated);
    Show(duelPause, !defeated);
    // The results' words follow a language changed meanwhile.
    if (shownWinner_ >= 0) {
        // Only the winner's line is rebuilt; the score is digits and reads the same in every
        // language.
        const Language lang = TextLanguage(Localization::CurrentLanguage());
        if (UIText* t = duelWinner.get()) {
            std::string w = WinnerLine(shownWinner_, lang);
            if (t->text != w) t->text = std::move(w);
        }
    }
}
