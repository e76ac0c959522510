/*
 * Builds the shared templates for a fighter's damage effects (soul, soul burst, juice, stain) and
 * hooks them, with sounds and a gem flash, onto a fighter template. Each template is built on
 * first request and kept in one cache that lasts as long as the engine holding the objects.
 * Builders may ask for other templates: the soul pulls in its burst and the juice its stain.
 * DressFighterTemplate ties this together, giving the character its soul, the limbs their juice
 * and sounds, and the gem spots their blink.
 */
#include "scenes/DamageContent.h"

#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TrailRenderer.h"
#include "fighters/Character.h"
#include "fighters/Limb.h"
#include "rules/Names.h"
#include "world/Juice.h"
#include "world/Soul.h"

using namespace vm;

namespace {

// Templates live in one engine; the engine's systems own the token, so a cache entry expires
// with the engine that holds it.
struct Cache {
    ObjRef soul, received, juice, stain;
    std::weak_ptr<int> token;
};
Cache g_cache;

// Returns the cache after making sure it belongs to the running engine. An expired token means the
// engine that held the templates is gone, so the slots are emptied together before any of them is
// read.
Cache& Fresh() {
    if (!g_cache.token.lock()) {
        g_cache = Cache{};
        auto token = std::make_shared<int>(0);
        // This system does no work per frame. Its captured copy keeps the token alive once the
        // local pointer goes out of scope; without it the token would expire at once and each
        // request would build a new template.
        Engine::Get().AddSystem(Phase::EndOfFrame, [token](float) {});
        g_cache.token = token;
    }
    return g_cache;
}

// Returns the object in the slot, or builds and stores it when the slot is empty or its object is
// gone. The slot is filled after the build returns, so a builder must not ask for its own
// template, directly or through another: that would recurse without end.
GameObject* Cached(ObjRef Cache::*slot, GameObject* (*build)()) {
    Cache& c = Fresh();
    if (GameObject* o = (c.*slot).get()) return o;
    // The build may come back into this function for another slot. The reference stays good
    // because the cache is a global, and the token is already alive, so the inner call does not
    // clear it.
    GameObject* o = build();
    c.*slot = o;
    return o;
}

GameObject* BuildSoulReceived() {
    GameObject* root = Engine::Get().CreateTemplate("Soul Received");
    auto* ps = root->AddComponent<ParticleSystem>();
    ps->duration = 0.6f;
    ps->looping = false;
    ps->playOnAwake = true;
    ps->rateOverTime = 0;
    // With the steady rate at zero, the effect is this one burst of 26, well under the limit of
    // 64.
    ps->bursts = {{0, 26}};
    ps->startLifetime = {0.3f, 0.7f};
    ps->startSpeed = {1.0f, 3.2f};
    ps->startSize = {0.06f, 0.14f};
    ps->drag = 2.5f;
    ps->sizeAtEnd = 0.2f;
    ps->colorAtEnd = Color{1, 1, 1, 0};
    ps->shapeRadius = 0.05f;
    ps->simulationSpace = SimulationSpace::Local;
    ps->stopAction = StopAction::Destroy;
    ps->maxParticles = 64;
    ps->picture = "Spark";
    ps->blend = BlendMode::Additive;
    ps->sortingLayerName = Names::Sorting::Effects;
    ps->sortingOrder = 22;
    return root;
}

GameObject* BuildSoul() {
    GameObject* root = Engine::Get().CreateTemplate("Soul");
    // The wisp's trail: particles left behind in the world as it flies.
    auto* ps = root->AddComponent<ParticleSystem>();
    ps->looping = true;
    ps->playOnAwake = true;
    ps->rateOverTime = 70;
    ps->startLifetime = {0.35f, 0.6f};
    ps->startSpeed = {0.0f, 0.3f};
    ps->startSize = {0.16f, 0.3f};
    ps->sizeAtEnd = 0;
    ps->colorAtEnd = Color{1, 1, 1, 0};
    ps->shapeRadius = 0.06f;
    ps->simulationSpace = SimulationSpace::World;
    // At 70 particles a second living at most 0.6 seconds, about 42 exist at once, so the limit
    // leaves ample room.
    ps->maxParticles = 200;
    ps->picture = "Soft Dot";
    ps->blend = BlendMode::Additive;
    ps->sortingLayerName = Names::Sorting::Effects;
    ps->sortingOrder = 20;
    auto* trail = root->AddComponent<TrailRenderer>();
    trail->time = 0.3f;
    trail->startWidth = 0.16f;
    trail->endWidth = 0;
    trail->blend = BlendMode::Additive;
    trail->sortingLayerName = Names::Sorting::Effects;
    // The soul is layered by order: ribbon 19, particles 20, core 21, with the received burst at
    // 22 above them.
    trail->sortingOrder = 19;
    auto* core = root->AddComponent<SpriteRenderer>();
    core->sprite = "Soul";
    core->blend = BlendMode::Additive;
    core->sortingLayerName = Names::Sorting::Effects;
    core->sortingOrder = 21;
    root->transform.localScale = {0.8f, 0.8f, 1};
    auto* soul = root->AddComponent<Soul>();
    // Goes through the cache, so asking for the soul also builds the burst if it does not exist
    // yet.
    soul->soulReceivedParticles = DamageContent::SoulReceivedTemplate();
    soul->receivedSoulSound = "Soul Received";
    return root;
}

GameObject* BuildStain() {
    GameObject* root = Engine::Get().CreateTemplate("Stain");
    auto* sr = root->AddComponent<SpriteRenderer>();
    sr->sprite = "Stain";
    sr->sortingLayerName = Names::Sorting::Background;
    sr->sortingOrder = 2; // over the floor strip, under everything that moves
    root->transform.localScale = {0.5f, 0.5f, 1};
    return root;
}

GameObject* BuildJuice() {
    GameObject* root = Engine::Get().CreateTemplate("Juice");
    auto* ps = root->AddComponent<ParticleSystem>();
    ps->looping = false;
    ps->playOnAwake = false; // the Juice component emits one droplet a frame
    ps->rateOverTime = 0;
    ps->startLifetime = {1.5f, 2.5f};
    ps->startSpeed = {1.5f, 3.5f};
    ps->startSize = {0.05f, 0.1f};
    ps->startRotation = {0, 360};
    ps->gravityModifier = 1;
    ps->shapeArc = 140;
    ps->shapeDirection = 90;
    ps->simulationSpace = SimulationSpace::World; // droplets leave the part behind
    // Tied to the Juice component's own buffer size, so the two limits change together.
    ps->maxParticles = Juice::kBufferSize;
    ps->picture = "Juice Drop";
    ps->sortingLayerName = Names::Sorting::Effects;
    ps->sortingOrder = 5;
    auto* juice = root->AddComponent<Juice>();
    juice->velocityDrop = 8; // a gentle share of the part's swing, not a fling
    juice->bloodStainTemplate = DamageContent::StainTemplate();
    juice->splatSounds = {"Juice Splat"};
    return root;
}

// Sound sets per body material, in the order of Character::Materials.
const char* const kDamageSets[Character::kMaterialCount] = {
    "Damage Wood", "Damage Metal", "Damage Grass", "Damage Rubber", "Damage Plastic",
    "Damage Glass", "Damage Rock", "Damage Carton", "Damage Cotton"};

// Collects matching objects depth first, the root included. It goes on below a match, so nested
// spots are found too.
void CollectGemSpots(GameObject* o, std::vector<GameObject*>& out) {
    if (o->name == Names::Object::Gem) out.push_back(o);
    for (GameObject* ch : o->children()) CollectGemSpots(ch, out);
}

} // namespace

namespace DamageContent {

GameObject* SoulTemplate() { return Cached(&Cache::soul, BuildSoul); }
GameObject* SoulReceivedTemplate() { return Cached(&Cache::received, BuildSoulReceived); }
GameObject* JuiceTemplate() { return Cached(&Cache::juice, BuildJuice); }
GameObject* StainTemplate() { return Cached(&Cache::stain, BuildStain); }

// Built once and shared by the gems for the whole run. It refers to its target by name and holds
// no scene object, so unlike the templates it need not expire with an engine.
std::shared_ptr<const AnimatorController> GemBlinkController() {
    static const std::shared_ptr<const AnimatorController> controller = [] {
        auto c = std::make_shared<AnimatorController>();
        c->name = Names::Object::GemBlink;
        AnimationClip idle;
        idle.name = "Idle";
        idle.length = 1;
        idle.loop = true;
        // Idle pins the flash at zero scale, which keeps it invisible between blinks.
        idle.Scale(Names::Object::GemBlink, 0, {0, 0}, Interpolation::Constant);
        c->AddState(idle);
        AnimationClip blink;
        blink.name = "Blink";
        blink.length = 0.6f;
        blink.loop = false;
        // The flash starts at 0.6 of its size, swells to 1.7 by 0.12 seconds and shrinks to zero
        // at 0.6, the clip's length. Ending at zero matches Idle, so going back to it shows no
        // jump.
        blink.Scale(Names::Object::GemBlink, 0, {0.6f, 0.6f}, Interpolation::Smooth);
        blink.Scale(Names::Object::GemBlink, 0.12f, {1.7f, 1.7f}, Interpolation::Smooth);
        blink.Scale(Names::Object::GemBlink, 0.6f, {0, 0}, Interpolation::Smooth);
        c->AddState(blink);
        c->defaultState = "Idle";
        return std::shared_ptr<const AnimatorController>(std::move(c));
    }();
    return controller;
}

// Adds the flash as a child whose name must match the one the clips animate. A gem that already
// has such a child is left alone, so repeated calls do not stack flashes.
void AddGemBlink(GameObject* gem) {
    if (!gem) return;
    if (gem->transform.Find(Names::Object::GemBlink)) return;
    GameObject* blink = Engine::Get().CreateObject(Names::Object::GemBlink, gem);
    blink->transform.localScale = {0, 0, 1};
    auto* sr = blink->AddComponent<SpriteRenderer>();
    sr->color = Color{1, 1, 1, 0.85f};
    sr->blend = BlendMode::Additive;
    // The flash copies the gem's picture and sits one order above it. A gem without a sprite
    // renderer still gets the child, but with no picture set here.
    if (const auto* gemSprite = gem->GetComponent<SpriteRenderer>()) {
        sr->sprite = gemSprite->sprite;
        sr->sortingLayerName = gemSprite->sortingLayerName;
        sr->sortingOrder = gemSprite->sortingOrder + 1;
    }
    // An animator already on the gem is reused, and its controller is replaced.
    Animator* animator = gem->GetComponent<Animator>();
    if (!animator) animator = gem->AddComponent<Animator>();
    animator->SetController(GemBlinkController());
}

// A null template is ignored, and one without a Character is logged and left unchanged.
void DressFighterTemplate(GameObject* characterTemplate) {
    if (!characterTemplate) return;
    auto* character = characterTemplate->GetComponent<Character>();
    if (!character) {
        Log::Warn("damage content: '%s' is not a fighter", characterTemplate->name.c_str());
        return;
    }
    character->soulTemplate = SoulTemplate();

    std::vector<Limb*> limbs;
    characterTemplate->GetComponentsInChildren(limbs, true);
    for (Limb* limb : limbs) {
        limb->juice = JuiceTemplate();
        // The order must match kDamageSets, as one index picks from both: index 1 puts "Damage
        // Metal" into metalDamageSounds. A new material needs an entry in each list, or the loop
        // runs past the end of this one.
        std::vector<std::string>* sets[] = {&limb->damageSounds,        &limb->metalDamageSounds,
                                            &limb->grassDamageSounds,   &limb->rubberDamageSounds,
                                            &limb->plasticDamageSounds, &limb->glassDamageSounds,
                                            &limb->rockDamageSounds,    &limb->cartonDamageSounds,
                                            &limb->cottonDamageSounds};
        for (int m = 0; m < Character::kMaterialCount; ++m) *sets[m] = {kDamageSets[m]};
        limb->collisionSounds = {"Limb Collision"};
        limb->destructionSounds = {"Destruction"};
        limb->gemBreakSounds = {"Gem Break"};
    }

    // The spots are gathered first because AddGemBlink adds children, and the tree should not
    // change while its child lists are being walked.
    std::vector<GameObject*> spots;
    CollectGemSpots(characterTemplate, spots);
    for (GameObject* spot : spots) AddGemBlink(spot);
}

} // namespace DamageContent
