/*
 * Keeps a list of enemy limbs inside a trigger area and strikes some of them at random intervals.
 * The trigger callbacks fill and empty targets and bolts, which are parallel lists: a limb and its
 * bolt share an index, so both must change together. Update runs two countdowns, one to the next
 * Zap and one that hides the bolts Zap has shown. The object ends after a fixed lifetime or as
 * soon as it leaves the screen.
 */
#include "world/LightningHitter.h"

#include <algorithm>

#include "engine/core/Random.h"
#include "fighters/Character.h"
#include "fighters/Limb.h"
#include "rules/Names.h"
#include "world/WeaponsSupport.h"

using namespace vm;

namespace {
constexpr float kLifetime = 7;
}

void LightningHitter::Fields(FieldVisitor& v) {
    v.Visit("character", character);
    v.Visit("audioSource", audioSource);
    v.Visit("zapSound", zapSound);
    v.Visit("boltTemplate", boltTemplate);
    v.Visit("bolts", bolts);
    v.Visit("targets", targets);
    v.Visit("timerReset", timerReset);
    v.Visit("dTimerReset", dTimerReset);
    v.Visit("damage", damage);
}

void LightningHitter::Awake() {
    audioSource = GetComponent<AudioSource>();
    timer = timerReset;
    dTimer = dTimerReset;
    Engine::Get().Destroy(gameObject(), kLifetime);
}

void LightningHitter::OnBecameInvisible() { Engine::Get().Destroy(gameObject()); }

void LightningHitter::Update() {
    const float dt = Time::deltaTime();
    Vec3& s = transform().localScale;
    // The scale falls by 0.05 a second on each axis, which is 0.35 over the full lifetime of 7
    // seconds.
    s = s - Vec3{0.05f, 0.05f, 0.05f} * dt;
    if (timer > 0) {
        timer -= dt;
    } else {
        // The next gap is drawn anew between zero and timerReset; a gap shorter than dTimerReset
        // restarts the display time before the bolts are hidden.
        timer = Random::Range(0.0f, timerReset);
        Zap();
    }
    if (dTimer > 0) {
        dTimer -= dt;
    } else {
        for (const auto& b : bolts)
            if (LightningBolt* bolt = b.get()) bolt->Hide();
    }
}

void LightningHitter::OnTriggerEnter(Collider* other) {
    if (!other || !other->gameObject()->CompareTag(Names::Tag::Limb)) return;
    Limb* limb = other->gameObject()->GetComponent<Limb>();
    if (!limb || limb->character == character || limb->isDeactivated || limb->health <= 0) return;
    const Ref<Limb> ref(limb);
    // A limb with several colliders can enter more than once but gets only one entry.
    if (std::find(targets.begin(), targets.end(), ref) != targets.end()) return;
    targets.push_back(ref);
    LightningBolt* bolt = nullptr;
    if (GameObject* tmpl = boltTemplate.get())
        if (GameObject* copy = Engine::Get().Instantiate(tmpl, gameObject())) {
            copy->transform.localPosition = {0, 0, 0};
            bolt = copy->GetComponent<LightningBolt>();
            if (bolt) bolt->SetTarget(limb->gameObject());
        }
    // An entry is added even when no bolt could be made; without the empty handle later bolts
    // would slide onto the wrong limbs.
    bolts.emplace_back(bolt);
}

void LightningHitter::OnTriggerExit(Collider* other) {
    if (!other || !other->gameObject()->CompareTag(Names::Tag::Limb)) return;
    if (Limb* limb = other->gameObject()->GetComponent<Limb>()) Remove(limb);
}

void LightningHitter::Zap() {
    dTimer = dTimerReset;
    // The count of limbs struck is drawn anew before every pass, so one target is never struck
    // (the draw excludes its upper end) and several give a varying number.
    for (int i = 0; i < Random::Range(0, static_cast<int>(targets.size())); ++i) {
        Limb* limb = targets[static_cast<size_t>(i)].get();
        if (!limb) continue;
        if (LightningBolt* bolt = i < static_cast<int>(bolts.size()) ? bolts[static_cast<size_t>(i)].get() : nullptr)
            bolt->Show();
        limb->Damage(limb->transform().position(), damage, false, true);
        if (AudioSource* src = audioSource.get(); src && src->clip) src->Play();
        else weapons::MakeSound(zapSound, transform(), weapons::SoundGroup::Weapons);
        if (Rigidbody2D* rb = limb->rigidbody.get()) {
            const float a = Random::Range(-1.0f, 1.0f);
            const float b = Random::Range(-1.0f, 1.0f);
            const float c = Random::Range(0.0f, 25.0f);
            // One factor scales both axes: draws of 0.5, -1 and 10 add (5, -10) to the velocity.
            rb->SetVelocity(rb->velocity() + Vec2{a, b} * c);
            rb->SetAngularVelocity(rb->angularVelocity() + Random::Range(-360.0f, 360.0f));
        }
        if (limb->isDeactivated || limb->health <= 0) Remove(limb);
    }
    // Limbs whose objects are gone leave the lists too.
    for (size_t i = targets.size(); i-- > 0;)
        if (!targets[i]) {
            // Going from the back keeps the indexes still to be visited valid after an erase.
            if (i < bolts.size()) {
                if (LightningBolt* bolt = bolts[i].get()) Engine::Get().Destroy(bolt->gameObject());
                bolts.erase(bolts.begin() + static_cast<long>(i));
            }
            targets.erase(targets.begin() + static_cast<long>(i));
        }
}

void LightningHitter::Remove(Limb* limb) {
    const Ref<Limb> ref(limb);
    auto it = std::find(targets.begin(), targets.end(), ref);
    // An unknown limb is no error: OnTriggerExit also calls this for limbs that OnTriggerEnter
    // turned away.
    if (it == targets.end()) return;
    const size_t at = static_cast<size_t>(it - targets.begin());
    targets.erase(it);
    if (at < bolts.size()) {
        if (LightningBolt* bolt = bolts[at].get()) Engine::Get().Destroy(bolt->gameObject());
        bolts.erase(bolts.begin() + static_cast<long>(at));
    }
}
