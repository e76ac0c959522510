/*
 * Steers a homing biter through a cycle of attack and rest. While isAttacking is set, goal follows
 * the chosen limb; a bite clears the flag and sends the eater wandering until timer reaches
 * waitingTime. Update settles the goal first and only then moves, so the end of the fight can
 * override whatever the cycle chose.
 */
#include "world/Eater.h"

#include <cmath>

#include "engine/core/Random.h"
#include "fighters/Character.h"
#include "fighters/Limb.h"

using namespace vm;

namespace {
// Turns a random hue, saturation and value into RGB, with c as the strongest channel's share and m
// as the grey added to all three. For h 0.75, s 0.5, v 1: c is 0.5, hp 4.5, x 0.25 and m 0.5,
// giving (0.75, 0.5, 1).
Color RandomHsv(float alpha) {
    const float h = Random::Range(0.5f, 1.0f), s = Random::Range(0.5f, 1.0f), v = Random::Range(0.5f, 1.0f);
    const float c = v * s;
    const float hp = std::fmod(h * 6.0f, 6.0f);
    const float x = c * (1 - std::fabs(std::fmod(hp, 2.0f) - 1));
    float r = 0, g = 0, b = 0;
    if (hp < 1) r = c, g = x;
    else if (hp < 2) r = x, g = c;
    else if (hp < 3) g = c, b = x;
    else if (hp < 4) g = x, b = c;
    else if (hp < 5) r = x, b = c;
    else r = c, b = x;
    const float m = v - c;
    return {r + m, g + m, b + m, alpha};
}
} // namespace

void Eater::Fields(FieldVisitor& v) {
    v.Visit("opponent", opponent);
    v.Visit("speed", speed);
    v.Visit("limbToAttack", limbToAttack);
    v.Visit("isAttacking", isAttacking);
    v.Visit("goal", goal);
    v.Visit("timer", timer);
    v.Visit("lifetime", lifetime);
    v.Visit("waitingTime", waitingTime);
    v.Visit("waitDistance", waitDistance);
    v.Visit("jiggle", jiggle);
}

void Eater::PickLimb(Character* c) {
    // The old target stays when there is nothing to pick from, so callers still have to check
    // limbToAttack.
    if (!c || c->activeLimbs.empty()) return;
    limbToAttack = c->activeLimbs[static_cast<size_t>(Random::Range(0, static_cast<int>(c->activeLimbs.size())))];
}

Vec2 Eater::WanderGoal() const {
    const Vec2 at = transform().position();
    const float a = Random::Range(-waitDistance, waitDistance);
    const float b = Random::Range(-waitDistance, waitDistance);
    return at + Vec2{a, b};
}

void Eater::Start() {
    if (auto* trail = GetComponent<TrailRenderer>()) {
        trail->startColor = RandomHsv(1);
        trail->endColor = RandomHsv(0);
    }
    PickLimb(opponent.get());
    goal = transform().position();
    Engine::Get().Destroy(gameObject(), lifetime);
}

void Eater::Update() {
    const float dt = Time::deltaTime();
    const Vec2 at = transform().position();
    Character* enemy = opponent.get();

    // The limb it went for may be gone with its object; a living opponent gets a fresh pick.
    if (enemy && !limbToAttack) PickLimb(enemy);
    if (enemy && limbToAttack) {
        Limb* limb = limbToAttack.get();
        // With no active limb left, it keeps to the deactivated one.
        if (limb->isDeactivated && !enemy->activeLimbs.empty()) {
            PickLimb(enemy);
            limb = limbToAttack.get();
        }
        if (isAttacking && limb) {
            const Vec2 target = limb->transform().position();
            goal = target;
            if (Vec2::Distance(at, target) <= kReach) {
                isAttacking = false;
                limb->Damage(target, kBite, false, false);
                goal = WanderGoal();
            }
        }
        // The frame of a bite falls through to here, so it already counts towards the wait.
        if (!isAttacking) {
            if (timer >= waitingTime) {
                isAttacking = true;
                timer = 0;
            } else {
                if (Vec2::Distance(at, goal) <= kReach) goal = WanderGoal();
                timer += dt;
            }
        }
    }
    const Character* enemyOfEnemy = enemy ? enemy->opponent.get() : nullptr;
    // Set anew from the current position in each frame, so the goal stays 100 units above and is
    // not reached.
    if (!enemy || enemy->isDefeated || (enemyOfEnemy && enemyOfEnemy->isDefeated)) goal = at + Vec2{0, 100};

    const Vec2 to = goal - at;
    const float step = speed * dt;
    // Landing on the goal when it is within one step prevents overshoot and spares normalizing a
    // zero vector. At speed 4 and dt 0.02 the step is 0.08.
    Vec2 next = to.Length() <= step ? goal : at + to.Normalized() * step;
    const float jx = Random::Range(-jiggle.x, jiggle.x);
    const float jy = Random::Range(-jiggle.y, jiggle.y);
    // Added after the clamp, so the eater may end slightly off its goal; kReach absorbs such
    // misses.
    next += Vec2{jx, jy} * dt;
    transform().SetPosition(next);
}
