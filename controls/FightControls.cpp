/*
 * Turns button clicks, duel inputs and the joystick into moves of the fighters. Jumps end in
 * fight_controls::Jump and blows in UIMelee::Strike, whether they come from a button bound in
 * Awake or, in a duel, from UIControls::DuelJump and fight_controls::PressPower, which first check
 * that the move is on offer. Side 0 is left and 1 is right; the gem panels use a negative side for
 * the single game and then act for side 0. A strike is only prepared by the click: FixedUpdate
 * delivers its force over the following physics steps.
 */
#include "controls/FightControls.h"

#include <algorithm>
#include <vector>

#include "controls/Player.h"
#include "engine/anim/Animator.h"
#include "engine/core/Events.h"
#include "engine/core/Random.h"
#include "engine/ui/Joystick.h"
#include "fighters/AI.h"
#include "fighters/Gem.h"
#include "fighters/Limb.h"
#include "flow/ManagerGameplay.h"
#include "flow/ManagerScene.h"
#include "flow/ManagerTime.h"
#include "controls/ManagerInput.h"
#include "progression/MatchMode.h"

using namespace vm;

namespace {

bool InTutorial() { return ManagerGameplay::instance && ManagerGameplay::instance->isTutorial; }

// Side 1 gives the right player and any other value the main one. The result is null when the
// game, the player or the character is missing, so callers have to check it.
Character* PlayerFighter(int side = 0) {
    const ManagerGameplay* g = ManagerGameplay::instance;
    const Player* p = g ? (side == 1 ? g->rightPlayer.get() : g->player.get()) : nullptr;
    return p ? p->character.get() : nullptr;
}

void WakeOpponent() {
    if (ManagerGameplay* g = ManagerGameplay::instance)
        if (AI* ai = g->ai.get()) ai->WakeUp();
}

// Calls SetActive only on a change, so Update can ask for the same state every frame.
void Show(const ObjRef& o, bool on) {
    if (GameObject* g = o.get(); g && g->activeSelf() != on) g->SetActive(on);
}

// Earlier listeners are removed first, so binding a button again still gives one call per click.
void Bind(const Ref<Button>& button, std::function<void()> fn) {
    if (Button* b = button.get()) {
        b->RemoveAllListeners();
        b->AddListener(std::move(fn));
    }
}

constexpr float kStrikeTime = 0.05f; // game seconds over which a strike's impulse is given

bool LimbLives(const Rigidbody2D* body) {
    if (!body) return false;
    const Limb* limb = body->gameObject()->GetComponent<Limb>();
    return limb && !limb->isDeactivated;
}

Rigidbody2D* BodyOf(const ObjRef& o) {
    GameObject* g = o.get();
    return g ? g->GetComponent<Rigidbody2D>() : nullptr;
}

// A duel side's powers answer a click only from that side's own pointer or finger.
bool AnswersClick(int side) { return side < 0 || ManagerInput::ClickingSide() == side; }

// Asks for activeInHierarchy, so a button that is on but sits under a hidden panel does not count
// as shown.
bool Shown(const Ref<Button>& b) {
    const Button* button = b.get();
    return button && button->gameObject()->activeInHierarchy() && button->IsInteractable();
}

const char* SideName(int side) { return side == 1 ? "right" : "left"; }

} // namespace

void fight_controls::Jump(bool left, int side) {
    // In the tutorial a jump leaves the opponent as it is.
    if (!InTutorial()) WakeOpponent();
    if (Character* c = PlayerFighter(side))
        if (Animator* a = c->animator.get()) a->Play(left ? "Jump Left" : "Jump Right");
    ManagerTime* time = ManagerTime::instance;
    // Outside the tutorial a slow motion already running is not started again; in the tutorial
    // each jump asks for it anew.
    if ((time && !time->isSlowMoted) || (InTutorial() && time)) time->EnableSlowMotion(true, 0.1f, 1, 5);
    // Sent even when no fighter or animator was found to play the jump.
    Events::Emit("player_action", {{"kind", "jump"}, {"side", side == 1 ? "right" : "left"}, {"direction", left ? "left" : "right"}});
}

// ---- The arrows of every arena ----

void UIControls::Awake() {
    instance = this;
    Bind(jumpLeft, [this] { JumpLeft(); });
    Bind(jumpRight, [this] { JumpRight(); });
    for (int s = 0; s < 2; ++s) {
        GameObject* root = duelJumps[s].get();
        if (!root) continue;
        // The duel arrows are found by name, so the children must be called exactly "Jump Left"
        // and "Jump Right". A side without a root is skipped above.
        if (const Transform* t = root->transform.Find("Jump Left")) duelJumpLeft[s] = t->gameObject()->GetComponent<Button>();
        if (const Transform* t = root->transform.Find("Jump Right")) duelJumpRight[s] = t->gameObject()->GetComponent<Button>();
        // A click counts only from the side's own pointer or finger.
        Bind(duelJumpLeft[s], [this, s] {
            if (ManagerInput::ClickingSide() == s) DuelJump(s, true);
        });
        Bind(duelJumpRight[s], [this, s] {
            if (ManagerInput::ClickingSide() == s) DuelJump(s, false);
        });
    }
}

// A scene loaded while this component is disabled is missed, and the arrows then keep their old
// state.
void UIControls::OnEnable() { ManagerScene::OnLoaded.Add(this, [this] { Reset(); }); }
void UIControls::OnDisable() { ManagerScene::OnLoaded.Remove(this); }
void UIControls::OnDestroy() {
    // Cleared only while it still points here, so destroying an older object cannot wipe out its
    // successor.
    if (instance == this) instance = nullptr;
}

void UIControls::Reset() {
    disabledOnce = false;
    Show(jumpButtons, !MatchMode::duel);
    for (int s = 0; s < 2; ++s) {
        duelJumpOffered[s] = MatchMode::duel;
        Show(duelJumps[s], MatchMode::duel);
    }
}

// Gives each side one jump until the next Reset. The offer is withdrawn before the jump, so a
// second press is refused; false means that nothing was done.
bool UIControls::DuelJump(int side, bool left) {
    if (side < 0 || side > 1 || !duelJumpOffered[side] || !MatchMode::duel) return false;
    const Character* c = PlayerFighter(side);
    if (!c || c->isDefeated) return false;
    duelJumpOffered[side] = false;
    Show(duelJumps[side], false);
    fight_controls::Jump(left, side);
    return true;
}

// Works through the side's visible gem panel, so a power that is not on screen is refused. The
// left argument matters only for a jump.
bool fight_controls::PressPower(int side, Power power, bool left) {
    if (side < 0 || side > 1 || !MatchMode::duel) return false;
    GameObject* shown = Gem::duelInterface[side].get();
    if (!shown || !shown->activeInHierarchy()) return false;
    if (power == Power::Jump) {
        UIJumps* jumps = shown->GetComponent<UIJumps>();
        if (!jumps || jumps->side != side || !jumps->IsOffered()) return false;
        // Calls the jump itself and not the button's handler, so neither the mirrored swap nor the
        // check of the clicking side applies: left stays left.
        if (left) jumps->JumpLeft();
        else jumps->JumpRight();
        return true;
    }
    UIMelee* strikes = shown->GetComponent<UIMelee>();
    if (!strikes || strikes->side != side) return false;
    if (power == Power::Punch && strikes->CanPunch()) {
        strikes->Punch();
        return true;
    }
    if (power == Power::Kick && strikes->CanKick()) {
        strikes->Kick();
        return true;
    }
    return false;
}

// Withdraws unused arrows once the fighter is a ragdoll or gameMode is 1. In a duel each side is
// judged by its own fighter, so one may lose its arrows while the other keeps them.
void UIControls::Update() {
    const ManagerGameplay* g = ManagerGameplay::instance;
    if (MatchMode::duel) {
        Show(jumpButtons, false);
        for (int s = 0; s < 2; ++s) {
            const Character* c = PlayerFighter(s);
            if (!duelJumpOffered[s] || !g || !c) continue;
            if (c->isRagdoll || g->gameMode == 1) {
                duelJumpOffered[s] = false;
                Show(duelJumps[s], false);
            }
        }
        return;
    }
    const Character* c = PlayerFighter();
    // Once disabledOnce is set, this no longer touches the arrows until Reset clears it on a scene
    // load.
    if (!g || !c || disabledOnce) return;
    if (c->isRagdoll || g->gameMode == 1) {
        disabledOnce = true;
        Show(jumpButtons, false);
    }
}

void UIControls::JumpLeft() {
    Show(jumpButtons, false);
    fight_controls::Jump(true);
}

void UIControls::JumpRight() {
    Show(jumpButtons, false);
    fight_controls::Jump(false);
}

// ---- The jump gem's arrows ----

void UIJumps::Awake() {
    // The mirrored flag swaps what the buttons do: button1 then jumps right and button2 left.
    Bind(button1, [this] {
        if (!AnswersClick(side)) return;
        if (mirrored) JumpRight();
        else JumpLeft();
    });
    Bind(button2, [this] {
        if (!AnswersClick(side)) return;
        if (mirrored) JumpLeft();
        else JumpRight();
    });
}

// One shown button is enough. After a jump Hide has switched both off, so the panel no longer
// offers one.
bool UIJumps::IsOffered() const {
    const Character* c = PlayerFighter(side < 0 ? 0 : side);
    if (!c || c->isRagdoll || c->isDefeated || !gameObject()->activeInHierarchy()) return false;
    return Shown(button1) || Shown(button2);
}

// Hides the buttons but not the panel, so Update keeps running and can close the panel when the
// fighter becomes a ragdoll.
void UIJumps::Hide() {
    if (Button* b = button1.get()) b->gameObject()->SetActive(false);
    if (Button* b = button2.get()) b->gameObject()->SetActive(false);
}

void UIJumps::Update() {
    if (const Character* c = PlayerFighter(side < 0 ? 0 : side); c && c->isRagdoll) gameObject()->SetActive(false);
}

void UIJumps::JumpLeft() {
    Hide();
    fight_controls::Jump(true, side < 0 ? 0 : side);
}

void UIJumps::JumpRight() {
    Hide();
    fight_controls::Jump(false, side < 0 ? 0 : side);
}

// ---- The fight gem's strikes ----

void UIMelee::Awake() {
    Bind(punch, [this] {
        if (AnswersClick(side)) Punch();
    });
    Bind(kick, [this] {
        if (AnswersClick(side)) Kick();
    });
}

bool UIMelee::CanPunch() const { return gameObject()->activeInHierarchy() && Shown(punch); }
bool UIMelee::CanKick() const { return gameObject()->activeInHierarchy() && Shown(kick); }

// Remembers the fighter and its limbs once. Index 0 is the back limb and 1 the front one, an order
// Strike relies on when it looks for a weapon. If there is no fighter at this moment, player stays
// empty and Strike stops early.
void UIMelee::Start() {
    Character* c = PlayerFighter(side < 0 ? 0 : side);
    player = c;
    if (!c) return;
    hands[0] = BodyOf(c->backHand);
    hands[1] = BodyOf(c->frontHand);
    feet[0] = BodyOf(c->backFoot);
    feet[1] = BodyOf(c->frontFoot);
}

void UIMelee::Update() {
    // One living limb of a pair keeps its button usable; nothing in this class makes a button
    // interactable again.
    auto bothGone = [](Ref<Rigidbody2D> (&pair)[2]) { return !LimbLives(pair[0].get()) && !LimbLives(pair[1].get()); };
    if (!player) return;
    if (Button* b = punch.get(); b && bothGone(hands)) b->interactable = false;
    if (Button* b = kick.get(); b && bothGone(feet)) b->interactable = false;
}

void UIMelee::Punch() { Strike(hands, handsForce, punch.get(), true, "punch"); }
void UIMelee::Kick() { Strike(feet, feetForce, kick.get(), false, "kick"); }

// Picks a living limb of the pair and a random active limb of the opponent, then stores both for
// FixedUpdate. The event goes out before the opponent is looked up, so a strike with nobody to aim
// at is still reported but gets no force.
void UIMelee::Strike(Ref<Rigidbody2D> (&limbs)[2], float force, Button* button, bool preferWeaponHand,
                     const char* kind) {
    WakeOpponent(); // a strike wakes the opponent even in the tutorial
    Character* c = player.get();
    if (!c) return;
    // Comes before the limbs are checked, so a fighter with no limb left for this strike becomes a
    // ragdoll too.
    c->Ragdoll();
    std::vector<Rigidbody2D*> candidates;
    for (auto& l : limbs)
        if (Rigidbody2D* body = l.get(); LimbLives(body)) candidates.push_back(body);
    // A duel's strikes say whose they are; the single game's events stay as they were.
    auto report = [&](const std::string& limb) {
        if (side < 0) Events::Emit("player_action", {{"kind", kind}, {"limb", limb}});
        else Events::Emit("player_action", {{"kind", kind}, {"side", SideName(side)}, {"limb", limb}});
    };
    // With both limbs gone the strike is reported with an empty limb name and the button is turned
    // off.
    if (candidates.empty()) {
        if (button) button->interactable = false;
        report("");
        return;
    }
    Rigidbody2D* chosen = candidates[static_cast<size_t>(Random::Range(0, static_cast<int>(candidates.size())))];
    // The front candidate is the back hand only while that hand lives; the comparison keeps a lost
    // hand's weapon from deciding for the other hand. A melee item in the back arm overrides the
    // random choice.
    if (preferWeaponHand && candidates.front() == limbs[0].get()) {
        const Arm* back = c->backArm.get();
        if (back && back->item && back->item->isMelee) chosen = candidates.front();
    }
    report(chosen->gameObject()->name);
    const ManagerGameplay* g = ManagerGameplay::instance;
    const AI* ai = g ? g->ai.get() : nullptr;
    const Character* opponent = ai ? ai->character.get() : nullptr;
    if (side >= 0) opponent = PlayerFighter(1 - side); // a duel's strike goes at the other side
    if (!opponent || opponent->activeLimbs.empty()) return;
    const Limb* target =
        opponent->activeLimbs[static_cast<size_t>(Random::Range(0, static_cast<int>(opponent->activeLimbs.size())))].get();
    const Rigidbody2D* targetBody = target ? target->rigidbody.get() : nullptr;
    if (!targetBody) return;
    // The strength is an impulse: given in one physics step it would only shake the hand inside its
    // arm (and the hand's speed limit would throw most of it away), so it is delivered over the
    // first few steps, each aimed at where the target part is by then.
    striking_ = chosen;
    strikeTarget_ = targetBody;
    strikeImpulse_ = force;
    // A new strike within these 0.05 seconds replaces the one under way, and the rest of the
    // earlier impulse is dropped.
    strikeLeft_ = kStrikeTime;
}

void UIMelee::FixedUpdate() {
    Rigidbody2D* body = striking_.get();
    const Rigidbody2D* target = strikeTarget_.get();
    // Losing the striking limb or the target body midway ends the strike early.
    if (!body || !target || strikeLeft_ <= 0 || !LimbLives(body)) {
        striking_.reset();
        return;
    }
    // The last step is cut to the time left, so the shares add up to the whole impulse. With steps
    // of 0.02 s the 0.05 s go as 0.02, 0.02 and 0.01, which is 40, 40 and 20 percent; uncut, three
    // steps would give 120.
    const float dt = std::min(Time::fixedDeltaTime(), strikeLeft_);
    strikeLeft_ -= dt;
    const Vec2 d = (target->position() - body->position()).Normalized();
    body->AddForce(d * (strikeImpulse_ * dt / kStrikeTime), ForceMode2D::Impulse);
}

// ---- The joystick sample ----

void PlayerExample::Update() {
    const GameObject* o = joystick.get();
    const Joystick* stick = o ? o->GetComponent<Joystick>() : nullptr;
    if (!stick) return;
    Transform& t = transform();
    // The stick is read along the object's own axes, so turning the object turns its movement.
    // Normalising keeps only the direction: a push of (0.3, 0.4) becomes (0.6, 0.8) and moves at
    // the full moveSpeed.
    const Vec2 right = t.TransformDirection({1, 0});
    const Vec2 forward = t.TransformDirection({0, 1});
    const Vec2 move = (right * stick->Horizontal() + forward * stick->Vertical()).Normalized();
    t.SetPosition(t.position() + move * (moveSpeed * Time::deltaTime()));
}
