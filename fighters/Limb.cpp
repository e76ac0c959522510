/*
 * Runs a fighter's body part from its set-up to its removal from the body. Update samples the
 * part's speed and runs the burning, freezing and fading, while contacts compare that speed with
 * the other part's and hurt the slower one. Fire ticks and contacts both go through Damage, which
 * either lowers the health and redraws the cracks or hands over to DestroyLimb. DestroyLimb frees
 * what is stuck in or hangs on the part, then finds the pieces that lost their link to the gem.
 * Deactivate is the common end of destroyed and cut-off parts: it kicks the part loose, takes it
 * off its fighter's lists and starts the darkening that Update carries out.
 */
#include "fighters/Limb.h"

#include "progression/MatchMode.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "engine/anim/CameraFollow.h"
#include "engine/core/Events.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "fighters/AI.h"
#include "flow/ManagerGameplay.h"
#include "flow/ManagerScene.h"
#include "flow/ManagerTime.h"
#include "progression/ManagerData.h"
#include "progression/SaveDataBundle.h"
#include "rules/Names.h"
#include "rules/RecordRanges.h"
#include "world/DamageSound.h"
#include "world/ScreenBoundaries.h"
#include "world/Soul.h"

using namespace vm;

namespace {

// Compared with the scene index: from this index on, plastic parts take their fighter's chosen
// colour.
constexpr int kFirstFightArena = 4;

// Removes the first match and keeps the order of the rest; a list without the value stays as it
// is.
template <class T>
void Erase(std::vector<T>& list, const T& value) {
    // An unset reference is skipped, so a part without a joint, for example, cannot take an empty
    // entry out of the list.
    if (!value) return;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == value) {
            list.erase(list.begin() + static_cast<long>(i));
            return;
        }
}

bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// The first object of the part (itself included, inactive ones too, hierarchy order) whose name
// holds "Cracks" and that draws a picture.
SpriteRenderer* FindCracks(GameObject* o) {
    // A matching name without a picture does not end the search; it goes on into the children.
    if (Contains(o->name, Names::Part::Cracks))
        if (auto* s = o->GetComponent<SpriteRenderer>()) return s;
    for (auto* ch : o->children())
        if (auto* s = FindCracks(ch)) return s;
    return nullptr;
}

// Depth-first search for an active gem. An inactive object hides its whole branch, so a gem below
// it does not keep a piece of the body alive.
bool HoldsGem(const GameObject* o) {
    if (!o->activeInHierarchy()) return false;
    if (o->CompareTag(Names::Tag::Gem)) return true;
    for (const GameObject* ch : o->children())
        if (HoldsGem(ch)) return true;
    return false;
}

// Pictures below `o` that darken with its part: active, not cracks, not held items, and not
// belonging to another body part still attached (that one darkens itself).
void GatherFadeSprites(GameObject* o, bool isPart, std::vector<Ref<SpriteRenderer>>& out) {
    if (!o->activeInHierarchy()) return;
    // isPart is true just for the outermost call; without it the dying part would be stopped here
    // by its own Limb.
    if (!isPart && o->GetComponent<Limb>()) return;
    // The part's own picture is left out because Update colours it through spriteRenderer.
    // Children of a skipped crack or item are still visited.
    if (!isPart && !Contains(o->name, Names::Part::Cracks) && !o->CompareTag(Names::Tag::Item))
        if (auto* s = o->GetComponent<SpriteRenderer>()) out.emplace_back(s);
    for (GameObject* ch : o->children()) GatherFadeSprites(ch, false, out);
}

float Squared(Vec2 v) { return v.SqrLength(); }

} // namespace

void Limb::Awake() {
    // The setting replaces the field's default of 4, and ShowCracks measures the damage against
    // the same setting.
    health = static_cast<float>(ManagerSettings::characterLimbHealth());
    rigidbody = GetComponent<Rigidbody2D>();
    collider = GetComponent<Collider>();
    spriteRenderer = GetComponent<SpriteRenderer>();
    if (spriteRenderer) initialColor = spriteRenderer->color;
    cracksSpriteRenderer = FindCracks(gameObject());
    if (!cracksSpriteRenderer)
        Log::Warn("body part '%s' has no \"Cracks\" overlay; its damage will not show", gameObject()->name.c_str());
    else if (spriteRenderer)
        cracksSpriteRenderer->sortingLayerName = spriteRenderer->sortingLayerName;
    hj2d = GetComponent<HingeJoint2D>();
    // A missing body or collider is just reported; the code below checks both references before
    // using them.
    if (!rigidbody || !collider)
        Log::Warn("body part '%s' lacks its %s", gameObject()->name.c_str(), rigidbody ? "collider" : "rigid body");
}

void Limb::Start() {
    const Character* c = character.get();
    // The parts of a customizable fighter are never added to the camera's targets here.
    if (c && c->isCustomizeable) return;
    if (CameraFollow* follow = CameraFollow::instance()) follow->AddTarget(gameObject(), 1, 1, 0, {0, 0});
}

void Limb::OnDisable() { LeaveCamera(); }

void Limb::LeaveCamera() {
    // The camera may already be gone while a scene unloads; there is nothing to undo then.
    if (CameraFollow* follow = CameraFollow::instance()) follow->RemoveTarget(gameObject());
}

void Limb::Update() {
    const float dt = Time::deltaTime();
    Character* c = character.get();
    Rigidbody2D* body = rigidbody.get();
    SpriteRenderer* sprite = spriteRenderer.get();

    // Below the first fight arena the flag stays false and the test repeats in each frame. From
    // there on it runs once, whatever the material.
    if (!coloredPlasticeMaterial && ManagerScene::instance &&
        ManagerScene::instance->currentSceneIndex >= kFirstFightArena) {
        coloredPlasticeMaterial = true;
        if (c && c->material == Character::Plastic && sprite) {
            sprite->color = c->chosenColorForPlasticMaterial;
            // A dead plastic part darkens from its own colour, not from white.
            initialColor = sprite->color;
        }
    }

    if (body) {
        // Squared length, taken before the cap below, so the thresholds compared with it are
        // squared too: a sound threshold of 25 means 5 units per second. OnCollisionEnter reads
        // this sample, not the body's velocity at the contact. It keeps its last value once the
        // part is dead.
        if (!isDeactivated) speed = Squared(body->velocity());
        if (body->bodyType() == RigidbodyType2D::Dynamic) {
            const Vec2 v = body->velocity();
            // Both sides are squared to spare a root: a velocity of (40, 0) gives 1600 against 900
            // and becomes (30, 0).
            if (Squared(v) > kMaxSpeed * kMaxSpeed) body->SetVelocity(v.Normalized() * kMaxSpeed);
        }
    }

    // Fades to half brightness in one second. Halfway, a red of 0.8 is drawn as 0.6, and at the
    // end as 0.4. The timer may step past 1, so the blend is capped to land exactly on the dark
    // colour.
    if (isDeactivated && colorFadeTimer < 1) {
        colorFadeTimer += dt;
        const Color dark{initialColor.r * 0.5f, initialColor.g * 0.5f, initialColor.b * 0.5f, 1};
        const Color now = Color::Lerp(initialColor, dark, std::min(colorFadeTimer, 1.0f));
        if (sprite) sprite->color = now;
        // The gathered pictures take the part's blended colour instead of their own tint.
        for (const auto& r : fadeSprites_)
            if (SpriteRenderer* s = r.get(); s && s->gameObject()->activeInHierarchy()) s->color = now;
    }

    // A timer equal to damageDelay means ready, and a value between zero and the delay is a
    // running cooldown. At zero or below it rests until the next hard contact sets it back to the
    // full delay.
    if (damageTimer > 0 && damageTimer < damageDelay) damageTimer -= dt;

    // The timer starts at 0.5, so the first tick comes about half a second after the part catches
    // fire. At 0.5 damage per tick, a part with 4 health burns out on the eighth tick.
    if (isOnFire && !isDeactivated) {
        if (fireDamageTimer > 0) {
            fireDamageTimer -= dt;
        } else {
            Damage(transform().position(), kFireDamage, false, true);
            fireDamageTimer = kFireInterval;
        }
    }

    if (isFrozen) {
        if (HingeJoint2D* joint = hj2d.get()) {
            const JointAngleLimits2D l = joint->limits();
            // Zero limits lock the hinge. They also mark the work as done, so the tint is set just
            // in the frame that locks the joint, and a part without a joint is not tinted.
            if (l.min != 0 || l.max != 0) joint->SetLimits(0, 0);
            if (sprite) sprite->color = kFrozenColor;
        }
    }
}

void Limb::OnCollisionEnter(const Collision& col) {
    Character* c = character.get();
    const ManagerGameplay* gameplay = ManagerGameplay::instance;
    if (gameplay && gameplay->isTutorial && c && !c->isPlayer) {
        // A tutorial opponent ignores contacts until its controller wakes.
        const AI* ai = c->GetComponent<AI>();
        // An opponent without an AI is not held back and goes on to the checks below.
        if (ai && !ai->isAwake) return;
    }
    if (!col.collider) return;
    GameObject* otherObject = col.collider->gameObject();

    // Comes before the defeat and cooldown checks, so the parts of a beaten fighter still make a
    // sound when they hit the arena.
    if (otherObject->CompareTag(Names::Tag::Arena) && speed >= minSpeedToPlayCollisionSound)
        DamageSound::Make(collisionSounds, transform().position(), DamageSound::Collisions);

    const bool otherIsLimb = otherObject->CompareTag(Names::Tag::Limb);
    // Set before the speed check, so slow touches count too.
    if (otherIsLimb) hasCollidedWithOpponentLimb = true;

    if ((c && c->isDefeated) || speed < ManagerSettings::characterLimbSpeedToDoDamage || !otherIsLimb) return;

    // Setting the timer and then comparing for equality lets a hit through when the cooldown has
    // run out and rejects one while it is running.
    if (damageTimer <= 0) damageTimer = damageDelay;
    if (damageTimer != damageDelay) return;

    Limb* other = otherObject->GetComponent<Limb>();
    // The touched collider may sit on an object without a Limb; the body it is attached to is
    // asked next.
    if (!other && col.collider->attachedRigidbody())
        other = col.collider->attachedRigidbody()->GetComponent<Limb>();
    // The comparison is strict: at equal speeds this part does no damage.
    if (other && speed > other->speed) {
        Rigidbody2D* otherBody = other->rigidbody.get();
        Rigidbody2D* ownBody = rigidbody.get();
        // The push follows this part's direction of travel and has a fixed size, however fast the
        // part was.
        if (otherBody && ownBody && otherBody->bodyType() != RigidbodyType2D::Static)
            otherBody->SetVelocity(otherBody->velocity() + ownBody->velocity().Normalized() *
                                                               ManagerSettings::characterLimbAdditionalKnockBackForce);
        const Vec2 hit = col.contactCount > 0 ? col.contacts[0].point : other->transform().position();
        other->Damage(hit, 1, true, false);
    }
    // Starts the cooldown by taking the timer below the full delay. This happens even when the
    // other part was faster and no damage was done.
    damageTimer -= Time::deltaTime();
}

// The pointer leads into this part's own lists, so it must not outlive the part. Null tells the
// caller to play nothing.
const std::vector<std::string>* Limb::DamageSoundsFor(int material) const {
    switch (material) {
    case Character::Wood: return &damageSounds;
    case Character::Metal: return &metalDamageSounds;
    case Character::Grass: return &grassDamageSounds;
    case Character::Rubber: return &rubberDamageSounds;
    case Character::Plastic: return &plasticDamageSounds;
    case Character::Glass: return &glassDamageSounds;
    case Character::Rock: return &rockDamageSounds;
    case Character::Carton: return &cartonDamageSounds;
    case Character::Cotton: return &cottonDamageSounds;
    default: return nullptr;
    }
}

const char* Limb::Side() const {
    // Both fighters of the menu demo are computer fighters: only the side tells them apart.
    const Character* c = character.get();
    return c ? c->SpawnSide() : "none";
}

bool Limb::IsPlayers() const {
    const Character* c = character.get();
    return c && c->isPlayer;
}

// Reads the health as it stands, so call it after the change. The damage is the amount asked for:
// a hit of 5 on a part with 2 health reports damage 5 and health 0.
void Limb::ReportDamage(float damage) const {
    Events::Emit("limb_damaged", {{"side", Side()},
                                  {"isPlayer", IsPlayers()},
                                  {"part", gameObject()->name},
                                  {"damage", damage},
                                  {"health", health}});
}

void Limb::Damage(Vec2 chipsPosition, float damage, bool withSound, bool damageByFire) {
    if (isDeactivated) return;
    // A NaN would fail the comparison below and destroy the part at once, so such values are
    // dropped before anything changes.
    if (!std::isfinite(damage)) {
        Log::Warn("damage of %f to '%s' ignored", static_cast<double>(damage), gameObject()->name.c_str());
        return;
    }
    Character* c = character.get();
    if (c && damage > 0) c->lastDamageTime = Time::time();

    if (!checkedDamageForTutorial && c && !c->isPlayer) {
        checkedDamageForTutorial = true;
        // The tutorial waits for the opponent's first damage.
        if (AI* ai = c->GetComponent<AI>()) ai->hasBeenDamagedForTutorial = true;
    }

    if (c) c->Ragdoll();

    if (ManagerData::charactersChips() == 1 && !damageByFire && c)
        if (const GameObject* chips = c->chipsParticlesTemplate.get()) Engine::Get().Instantiate(chips, chipsPosition, 0);

    const bool paused = ManagerTime::instance && ManagerTime::instance->isPaused;
    // The effect becomes a child of the part and moves with it. Fire ticks and a paused game
    // create none.
    if (ManagerData::juice() && !damageByFire && !paused)
        if (const GameObject* tpl = juice.get())
            Engine::Get().Instantiate(tpl, chipsPosition, transform().rotation(), gameObject());

    // Reaching exactly zero destroys the part: health 1 and damage 1 end here. The health is set
    // first so that the event shows 0, and the hit sound is left out because DestroyLimb plays its
    // own.
    if (!(health - damage > 0)) {
        health = 0;
        ShowCracks();
        ReportDamage(damage);
        DestroyLimb();
        return;
    }

    if (!damageByFire && withSound && c)
        if (const auto* sounds = DamageSoundsFor(static_cast<int>(c->material)))
            DamageSound::Make(*sounds, transform().position(), DamageSound::Collisions);

    // Must come before the next two calls, which both read the new health.
    health -= damage;
    ShowCracks();
    ReportDamage(damage);
}

void Limb::ShowCracks() {
    SpriteRenderer* cracks = cracksSpriteRenderer.get();
    if (!cracks) return;
    const Character* c = character.get();
    Color tint = Color::White();
    if (c)
        if (const SpriteRenderer* gem = c->gemSpriteRenderer.get()) tint = gem->color;
    const float full = static_cast<float>(ManagerSettings::characterLimbHealth());
    // Health above the setting (a sturdier material) shows no cracks yet.
    const float alpha = full > 0 ? 1 - health / full : 1;
    cracks->color = {tint.r, tint.g, tint.b, Clamp01(alpha)};
    // The overlay's object may be switched off as well as its renderer, so both are turned on;
    // HideCracks turns off just the renderer.
    if (!cracks->gameObject()->activeSelf()) cracks->gameObject()->SetActive(true);
    cracks->SetEnabled(true);
}

void Limb::HideCracks() {
    if (SpriteRenderer* cracks = cracksSpriteRenderer.get()) cracks->SetEnabled(false);
}

// Does nothing unless the part's name marks it as the chest. Deactivate calls it too, because a
// chest can be cut off without being destroyed.
void Limb::DestroyStowedMeleeWeapon() {
    if (!Contains(gameObject()->name, Names::Part::Chest)) return;
    const Character* c = character.get();
    GameObject* spawn = c ? c->meleeSpawn.get() : nullptr;
    if (spawn && !spawn->children().empty()) Engine::Get().Destroy(spawn->children().front());
}

namespace {

// Projectiles are found by their component's type name, so body parts need nothing of the
// projectile code. Collects the outermost projectile objects below `o`.
void CollectProjectiles(GameObject* o, std::vector<GameObject*>& out) {
    for (const auto& c : o->components())
        if (std::string_view(c->TypeName()) == "Projectile") {
            // The search stops at the outermost projectile; anything nested in it travels along
            // when it is detached.
            out.push_back(o);
            return;
        }
    for (GameObject* ch : o->children()) CollectProjectiles(ch, out);
}

void SetLayerRecursive(GameObject* o, int layer) {
    o->layer = layer;
    for (GameObject* ch : o->children()) SetLayerRecursive(ch, layer);
}

} // namespace

// Must run before the part is switched off, or the projectiles would vanish with it. The search
// also enters parts that still hang on this one, so their projectiles fly off too.
void Limb::ScatterStuckProjectiles() {
    // Collected first, because detaching objects while walking the children would change the list
    // being walked.
    std::vector<GameObject*> stuck;
    for (GameObject* ch : gameObject()->children()) CollectProjectiles(ch, stuck);
    if (stuck.empty()) return;
    const int garbage = Layers::NameToLayer(Names::Layer::Garbage);
    const float f = ManagerSettings::stuckThrowablesSpreadExplosionForceAfterLimbDestroyed;
    for (GameObject* o : stuck) {
        if (garbage >= 0) SetLayerRecursive(o, garbage);
        o->SetParent(nullptr, true);
        if (auto* body = o->GetComponent<Rigidbody2D>()) {
            // A body that is not dynamic would not fly off with the velocity given below.
            body->SetBodyType(RigidbodyType2D::Dynamic);
            body->SetGravityScale(1);
            const float u = Random::Range(-f, f);
            const float v = Random::Range(-f, f);
            body->SetVelocity(body->velocity() + Vec2{u, v});
            // The spin range is a thousand times the speed range: a force of 2 gives up to 2000
            // either way.
            body->SetAngularVelocity(body->angularVelocity() + Random::Range(-f, f) * 1000);
        }
        std::vector<Collider*> colliders;
        o->GetComponentsInChildren(colliders, true);
        for (Collider* col : colliders) col->SetEnabled(true);
    }
}

// Frees the parts jointed directly below this one and moves them under the fighter's root, where
// DeactivateDeadChunks looks for loose pieces. Without a fighter they get no parent.
void Limb::ReleaseHangingParts() {
    Character* c = character.get();
    GameObject* root = c ? c->gameObject() : nullptr;
    std::vector<HingeJoint2D*> joints;
    gameObject()->GetComponentsInChildren(joints, false);
    for (HingeJoint2D* joint : joints) {
        GameObject* o = joint->gameObject();
        // Deeper joints stay intact, so a freed part keeps whatever hangs on it; this part's own
        // joint is passed over too.
        if (o->parent() != gameObject()) continue;
        joint->SetEnabled(false);
        o->SetParent(root, true);
    }
}

// A piece directly below the fighter's root that holds no active gem is cut off, and its active
// parts die together. Relies on ReleaseHangingParts having run first.
void Limb::DeactivateDeadChunks() {
    Character* c = character.get();
    if (!c) return;
    GameObject* root = c->gameObject();
    std::vector<Limb*> limbs;
    root->GetComponentsInChildren(limbs, false);
    for (Limb* limb : limbs) {
        GameObject* chunk = limb->gameObject();
        if (chunk->parent() != root || HoldsGem(chunk)) continue;
        std::vector<Limb*> parts;
        chunk->GetComponentsInChildren(parts, false);
        for (Limb* part : parts) part->Deactivate();
    }
}

void Limb::BreakGem() {
    Character* c = character.get();
    DamageSound::Make(gemBreakSounds, transform().position(), DamageSound::Destructions);
    bool releaseSoul = true;
    if (c && c->isPlayer) {
        // A difficulty from outside the known range reads as 0: it costs nothing and must not stall the match.
        const int difficulty = RecordRanges::Difficulty();
        // With nothing to take from the player no soul flies, so the match is marked ready for the
        // next arena right here.
        if (difficulty == 0 || ManagerData::souls() <= 0) releaseSoul = false;
        if (!releaseSoul && ManagerGameplay::instance) ManagerGameplay::instance->isReadyForNextArena = true;
    }
    Events::Emit("gem_destroyed", {{"side", Side()}, {"isPlayer", IsPlayers()}});
    // Comes after the check above, so the duel rule by itself does not mark the next arena as
    // ready.
    if (MatchMode::duel) releaseSoul = false; // nobody's souls are at stake in a duel

    if (releaseSoul) {
        const GameObject* tpl = c ? c->soulTemplate.get() : nullptr;
        if (!tpl) {
            Log::Warn("fighter '%s' has no soul template; the fight ends without a soul",
                      c ? c->gameObject()->name.c_str() : "?");
            // Keeps the match going when there is no soul to do it.
            ManagerData::MoveOnWithoutSouls();
        } else {
            GameObject* soulObject = Engine::Get().Instantiate(tpl, transform().position(), 0);
            if (Soul* soul = soulObject->GetComponent<Soul>()) soul->SetTargetAndColor(c);
            else Log::Warn("the soul template has no Soul");
        }
    }

    if (c) {
        // A separate list, because Deactivate removes entries from the fighter's activeLimbs and
        // would upset a loop over that one.
        std::vector<Limb*> limbs;
        c->gameObject()->GetComponentsInChildren(limbs, false);
        for (Limb* limb : limbs) limb->Deactivate();
        c->Defeat();
    }
}

void Limb::DestroyLimb() {
    if (isDeactivated || destroyed_) return;
    // isDeactivated turns true only later in the sequence, so this flag keeps a second call from
    // repeating the steps in between.
    destroyed_ = true;
    Events::Emit("limb_destroyed", {{"side", Side()}, {"isPlayer", IsPlayers()}, {"part", gameObject()->name}});
    HideCracks();
    DamageSound::Make(destructionSounds, transform().position(), DamageSound::Destructions);
    DestroyStowedMeleeWeapon();
    ScatterStuckProjectiles();

    Character* c = character.get();
    if (ManagerData::charactersChips() == 1 && c)
        if (const GameObject* chips = c->chipsParticlesTemplate.get())
            Engine::Get().Instantiate(chips, transform().position(), 0);

    // The order matters: the hanging parts must be loose before the dead pieces are searched, and
    // the gem's part must still be active then to be found.
    ReleaseHangingParts();
    DeactivateDeadChunks();
    if (isVital) BreakGem();

    // Does nothing if the steps above already deactivated this part. It is needed for one that
    // hung on a piece still holding the gem.
    Deactivate();
    if (SpriteRenderer* sprite = spriteRenderer.get()) sprite->color = kDestroyedColor;
    // Comes last because the steps above search active objects only, and the freed parts have left
    // by now and stay visible.
    gameObject()->SetActive(false);
}

void Limb::Deactivate() {
    if (isDeactivated) return;
    isDeactivated = true;
    HideCracks();

    if (ManagerSettings::isShakingEnabled())
        if (CameraShake* shake = CameraShake::instance()) shake->Shake(0);

    // Drawn before the body is checked, so a part uses three random numbers with or without one.
    // The vertical kick is never downward.
    const float u = Random::Range(-10.0f, 10.0f);
    const float v = Random::Range(0.0f, 10.0f);
    const float w = Random::Range(-2500.0f, 2500.0f);
    if (Rigidbody2D* body = rigidbody.get()) {
        body->SetVelocity(body->velocity() + Vec2{u, v});
        body->SetAngularVelocity(body->angularVelocity() + w);
    }

    hasCollidedWithOpponentLimb = false;
    DestroyStowedMeleeWeapon();

    std::vector<SpriteRenderer*> sprites;
    gameObject()->GetComponentsInChildren(sprites, true);
    for (SpriteRenderer* s : sprites)
        if (!s->gameObject()->CompareTag(Names::Tag::Item)) s->sortingLayerName = Names::Sorting::InactiveLimb;
    if (SpriteRenderer* cracks = cracksSpriteRenderer.get()) cracks->sortingLayerName = Names::Sorting::InactiveLimb;
    fadeSprites_.clear();
    // Gathered once, at death: parts that DestroyLimb released earlier are no longer below this
    // one and are not included.
    GatherFadeSprites(gameObject(), true, fadeSprites_);

    // Dead parts pass through the top and side walls; no bottom boundary is in this list.
    if (Collider* own = collider.get())
        for (const Ref<Collider>* wall :
             {&ScreenBoundaries::topCollider, &ScreenBoundaries::leftCollider, &ScreenBoundaries::rightCollider})
            if (Collider* w = wall->get()) Physics2D::IgnoreCollision(own, w, true);

    if (gameObject()->activeInHierarchy()) StartRoutine(RemoveFromCamera(kCameraLeaveDelay));

    // From here on the fighter's lists no longer hold this part. Do not call Deactivate from a
    // loop over one of these lists, since it shrinks them.
    if (Character* c = character.get()) {
        Erase(c->activeLimbs, Ref<Limb>(this));
        Erase(c->rigidbodies, rigidbody);
        Erase(c->colliders, collider);
        Erase(c->joints, hj2d);
        for (Arm* arm : {c->backArm.get(), c->frontArm.get()})
            if (arm) Erase(arm->rigidbodies, rigidbody);
    }

    const int inactive = Layers::NameToLayer(Names::Layer::InactiveLimb);
    // Changes the layer of this object alone; its children keep theirs.
    if (inactive >= 0) gameObject()->layer = inactive;
}

Routine Limb::RemoveFromCamera(float seconds) {
    co_await WaitSeconds(seconds);
    LeaveCamera();
}
