/*
 * Floats picture bubbles above a fighter's head at random intervals, each with a sound. AddTo
 * builds the objects under the fighter, Start finds the head and lists the emoji in the scene, and
 * Update pairs this one with another, then keeps it over the head and runs the timers. When the
 * wait runs out, Speak shows a new bubble and may shorten the partner's wait, so the two seem to
 * converse.
 */
#include "fighters/Emoji.h"

#include <algorithm>

#include "fighters/Character.h"
#include "fighters/Limb.h"
#include "rules/ManagerAudio.h"
#include "rules/ManagerSettings.h"
#include "rules/Names.h"

using namespace vm;

void Emoji::Fields(FieldVisitor& v) {
    v.Visit("allEmoji", allEmoji);
    v.Visit("minDelay", minDelay);
    v.Visit("maxDelay", maxDelay);
    v.Visit("currentTime", currentTime);
    v.Visit("chosenTime", chosenTime);
    v.Visit("fadeTimer", fadeTimer);
    v.Visit("fadeTime", fadeTime);
    v.Visit("movingSpeed", movingSpeed);
    v.Visit("head", head);
    v.Visit("image", image);
    v.Visit("mumbling", mumbling);
    v.Visit("offset", offset);
    v.Visit("otherEmoji", otherEmoji);
}

Emoji* Emoji::AddTo(GameObject* fighterRoot) {
    Engine& eng = Engine::Get();
    // Must sit under the fighter: Start and Update find the Character by searching up the parents.
    // The picture is a child of its own so it can drift upwards while this object stays pinned to
    // the head.
    GameObject* obj = eng.CreateObject("Emoji", fighterRoot);
    GameObject* pic = eng.CreateObject("Bubble", obj);
    auto* sr = pic->AddComponent<SpriteRenderer>();
    sr->sortingLayerName = Names::Sorting::Effects;
    sr->sortingOrder = 50;
    sr->color.a = 0; // nothing shows before the first bubble
    auto* e = obj->AddComponent<Emoji>();
    e->image = sr;
    e->allEmoji = {"Emoji Grin", "Emoji Angry", "Emoji Laugh", "Emoji Shock", "Emoji Cool",
                   "Emoji Skull", "Emoji Heart", "Emoji Question", "Emoji Exclamation"};
    return e;
}

void Emoji::Start() {
    if (Character* c = gameObject()->GetComponentInParent<Character>())
        if (GameObject* h = c->head.get()) head = h->GetComponent<Limb>();
    currentTime = chosenTime = rng_.Range(minDelay, maxDelay);
    if (SpriteRenderer* sr = image.get()) imageStart_ = sr->transform().localPosition;
    emojis.clear();
    for (Emoji* e : Engine::Get().FindObjectsOfType<Emoji>()) emojis.emplace_back(e);
}

void Emoji::Update() {
    // With talking off, everything freezes, timers and a half-faded bubble included.
    if (!ManagerSettings::talking()) return;
    if (!otherEmoji && emojis.size() >= 2) {
        for (const auto& e : emojis)
            if (e.get() && e.get() != this) {
                otherEmoji = e;
                break;
            }
        return;
    }
    Limb* h = head.get();
    if (!otherEmoji || !h || h->isDeactivated) {
        // Alone in the scene, or the head is off: this bubble is done for good.
        gameObject()->SetActive(false);
        return;
    }
    const float dt = Time::deltaTime();
    Character* c = gameObject()->GetComponentInParent<Character>();
    const bool mirrored = c && c->transform().WorldMatrix().a < 0;
    const Vec2 headAt = h->transform().position();
    transform().SetPosition(Vec2{headAt.x + (mirrored ? -offset.x : offset.x), headAt.y + offset.y});
    // The face reads the same way on both sides.
    Vec3& s = transform().localScale;
    // The fighter's mirroring already flips this child, so a matching negative scale cancels it
    // out.
    if ((s.x < 0) != mirrored) s.x = -s.x;
    if (SpriteRenderer* sr = image.get()) {
        sr->transform().localPosition.y += movingSpeed * dt;
        // fadeTime is in seconds and clamped, so a bubble stays opaque until its last second: from
        // 1.5 it holds for 0.5 s, then fades over 1 s.
        sr->color.a = Clamp01(fadeTime);
    }
    fadeTime -= dt;
    currentTime -= dt;
    if (currentTime <= 0) Speak();
}

void Emoji::Speak() {
    currentTime = chosenTime = rng_.Range(minDelay, maxDelay);
    if (SpriteRenderer* sr = image.get()) {
        sr->sortingLayerName = Names::Sorting::Effects; // above both fighters, whatever their layers
        if (!allEmoji.empty()) {
            const size_t n = allEmoji.size();
            // With nine names, a roll of 0.5 gives 4.5, so index 4; the min keeps a roll of
            // exactly 1 inside the list.
            sr->sprite = allEmoji[std::min(n - 1, static_cast<size_t>(rng_.Value() * static_cast<float>(n)))];
        }
        sr->transform().localPosition = imageStart_;
    }
    fadeTime = fadeTimer;
    if (ManagerAudio* audio = ManagerAudio::instance) audio->MakeSound(mumbling, transform(), ManagerAudio::mixerGroup::Weapons);
    // The other fighter may answer soon.
    if (Emoji* other = otherEmoji.get(); other && other->currentTime > 1 && rng_.Value() < 0.5f) other->currentTime = 1;
}
