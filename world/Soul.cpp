/*
 * Carries a soul from the loser to the winner's gem and has the fight settled when it gets there.
 * SetTargetAndColor must run before the flight, since it chooses the colour, the winner and the
 * target; Update then moves the soul until either Arrive or TargetLost ends the matter. `arrived_`
 * and `settled_` keep those endings from repeating, because Update goes on running afterwards.
 */
#include "world/Soul.h"

#include <algorithm>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/Events.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TrailRenderer.h"
#include "fighters/AI.h"
#include "fighters/Character.h"
#include "fighters/Gem.h"
#include "flow/ManagerGameplay.h"
#include "progression/ManagerContent.h"
#include "progression/ManagerData.h"
#include "rules/Names.h"
#include "world/DamageSound.h"

using namespace vm;

void Soul::Awake() {
    ps = GetComponent<ParticleSystem>();
    const float a = Random::Range(0.0f, 0.5f);
    const float b = Random::Range(0.0f, 0.5f);
    // The offset of up to 0.5 on each axis keeps souls released at one spot from flying the same
    // line. Only the start of the path is stored; the object itself moves in Update.
    startPosition = transform().position() + Vec2{a, b};
}

// The path takes 1/speed seconds, so a configured speed of 1 gives flights of between half a
// second and two seconds.
void Soul::Start() { speed *= Random::Range(0.5f, 2.0f); }

void Soul::SetTargetAndColor(Character* whoDied) {
    if (!whoDied) {
        Log::Warn("a soul without a defeated fighter has nowhere to go");
        return;
    }
    // Kept for Arrive, which has to tell ManagerData which side lost.
    playerLost_ = whoDied->isPlayer;
    if (whoDied->isPlayer) {
        color_ = ManagerData::color();
        toPlayer = false;
    } else {
        if (!ManagerGameplay::IsDemo()) toPlayer = true;
        // The computer opponent's gem colour: the one the match manager built last (in the
        // demo, the right-hand fighter, whichever side lost). Without one, the loser's.
        const Character* computer = whoDied;
        if (ManagerGameplay* gameplay = ManagerGameplay::instance)
            if (const AI* ai = gameplay->ai.get())
                if (const Character* c = ai->character.get()) computer = c;
        const SpriteRenderer* gem = computer->gemSpriteRenderer.get();
        // Alpha is forced to 1 so that a faded gem does not give a faint soul.
        color_ = gem ? Color{gem->color.r, gem->color.g, gem->color.b, 1} : Color::White();
    }
    if (ParticleSystem* p = ps.get()) {
        // Both start colours are set; changing one alone would leave the template's colour in the
        // other.
        p->startColor = color_;
        p->startColorMax = color_;
    }
    if (auto* sprite = GetComponent<SpriteRenderer>()) sprite->color = color_;
    if (auto* trail = GetComponent<TrailRenderer>()) {
        trail->startColor = color_;
        trail->endColor = {color_.r, color_.g, color_.b, 0};
    }
    characterWhoWon = whoDied->opponent;
    const Character* winner = characterWhoWon.get();
    target = winner ? winner->gem : ObjRef();
    // Lets Update tell a gem that has disappeared from one that was never found, as both leave
    // `target` empty.
    hadTarget_ = static_cast<bool>(target);
    if (!hadTarget_) Log::Warn("the soul of '%s' finds no winner's gem", whoDied->gameObject()->name.c_str());
}

void Soul::Update() {
    GameObject* t = target.get();
    if (!t) {
        if (hadTarget_ && !arrived_) TargetLost();
        return;
    }
    lerpTime += speed * Time::deltaTime();
    const Vec2 goal = t->transform.position();
    // The blend runs from the fixed start to the gem's present place, so a moving gem is still
    // met: at lerpTime 0.5 the soul is halfway to wherever the gem is now. From 1 on it sits
    // exactly on the gem, which guarantees the arrival test passes while the gem exists.
    transform().SetPosition(Vec2::Lerp(startPosition, goal, std::min(lerpTime, 1.0f)));
    if (!arrived_ && Vec2::Distance(transform().position(), goal) < kArrivalDistance) Arrive();
}

void Soul::Arrive() {
    // Set first, as Update calls this only while the flag is false.
    arrived_ = true;
    GameObject* t = target.get();
    const Character* winner = characterWhoWon.get();

    if (!hasPlayedAnimation && t) {
        hasPlayedAnimation = true;
        if (auto* animator = t->GetComponent<Animator>()) {
            if (Transform* blink = t->transform.Find(Names::Object::GemBlink)) {
                auto* sprite = blink->gameObject()->GetComponent<SpriteRenderer>();
                const SpriteRenderer* gem = winner ? winner->gemSpriteRenderer.get() : nullptr;
                if (sprite && gem) {
                    sprite->sprite = gem->sprite;
                    // The fighter's pictures may have moved layer since the template was made.
                    sprite->sortingLayerName = gem->sortingLayerName;
                    // One step above the gem, so the blink is drawn over it.
                    sprite->sortingOrder = gem->sortingOrder + 1;
                }
            }
            animator->Play("Blink");
        }
        if (const GameObject* tpl = soulReceivedParticles.get()) {
            // The gem becomes the parent, so the effect travels with it.
            GameObject* fx = Engine::Get().Instantiate(tpl, transform().position(), transform().rotation(), t);
            std::vector<ParticleSystem*> systems;
            fx->GetComponentsInChildren(systems, true);
            const Color c = ps ? ps->startColor : color_;
            for (ParticleSystem* s : systems) {
                s->startColor = c;
                s->startColorMax = c;
            }
            fx->transform.localScale = {1, 1, 1};
        }
        DamageSound::Make({receivedSoulSound}, transform().position(), DamageSound::Gems);
    }

    if (Gem::instance) Gem::instance->UpdateChargeUI();

    settled_ = true;
    // The souls are settled before the goal slider is refreshed, so the refresh comes after the
    // change.
    ManagerData::SettleSouls(playerLost_);
    if (ManagerContent::instance) ManagerContent::instance->UpdateGoalSlider();
    if (ParticleSystem* p = ps.get()) p->Stop();
    Events::Emit("soul_arrived", {{"to", winner && winner->isPlayer ? "player" : "opponent"}});
}

void Soul::TargetLost() {
    // The winner's gem went before the soul got there: no souls change, but the match goes on.
    if (settled_) return;
    // `arrived_` stays false here, so Update calls this again each frame; this flag makes the
    // match move on only once.
    settled_ = true;
    Log::Info("the soul's target is gone; no souls change");
    ManagerData::MoveOnWithoutSouls();
}
