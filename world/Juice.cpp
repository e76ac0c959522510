/*
 * Feeds a particle system one droplet per frame until the supply in juice runs out, and turns
 * droplets that fall under the floor line into stains. Awake looks up the floor height, the limb
 * and the owner's gem colour. Update then copies the particles out, edits them and writes them
 * back before it emits the next one. The object destroys itself when the supply and the live
 * particles are both gone.
 */
#include "world/Juice.h"

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/SpriteRenderer.h"
#include "fighters/Character.h"
#include "fighters/Limb.h"
#include "flow/ManagerTime.h"
#include "world/DamageSound.h"
#include "world/ScreenBoundaries.h"

using namespace vm;

void Juice::Awake() {
    particleSystem = GetComponent<ParticleSystem>();
    if (!particleSystem) Log::Warn("juice on '%s' has no particle effect", gameObject()->name.c_str());
    particles.reserve(kBufferSize);
    hasFloor_ = false;
    if (ScreenBoundaries* bounds = ScreenBoundaries::instance)
        if (const Collider* floor = bounds->surfaceCollider.get()) {
            surfacePosition = Vec3(floor->transform().position(), 0);
            hasFloor_ = true;
        }
    limb = gameObject()->GetComponentInParent<Limb>();
    if (const Limb* l = limb.get())
        if (const Character* c = l->character.get())
            if (const SpriteRenderer* gem = c->gemSpriteRenderer.get()) color = gem->color;
    if (velocityDrop == 0) {
        Log::Warn("juice velocityDrop is 0; droplets keep their own motion");
    }
}

void Juice::Update() {
    ParticleSystem* system = particleSystem.get();
    if (!system) return;
    const float dt = Time::deltaTime();
    const bool paused = ManagerTime::instance && ManagerTime::instance->isPaused;

    const Rigidbody2D* body = nullptr;
    if (!applied)
        if (const Limb* l = limb.get())
            if (const Rigidbody2D* b = l->rigidbody.get(); b && b->bodyType() == RigidbodyType2D::Dynamic) body = b;
    // The limb's horizontal speed is reversed and divided by velocityDrop: a limb moving at 6 with
    // a drop of 2 pushes by -3. The push is added on every frame until applied is set. A drop of
    // zero gives no push instead of a division by zero.
    const Vec2 push = body && velocityDrop != 0 ? Vec2{-body->velocity().x / velocityDrop, 0} : Vec2{};

    const bool local = system->simulationSpace == SimulationSpace::Local;
    // Particles of a local system are stored relative to this object, so the floor test needs
    // their world position and the push has to be turned back into local space.
    const Affine2 toWorld = local ? transform().WorldMatrix() : Affine2{};
    const Affine2 toLocal = local ? toWorld.Inverse() : Affine2{};

    system->GetParticles(particles);
    for (Particle& p : particles) {
        const Vec2 world = local ? toWorld.Apply(p.position) : p.position;
        if (hasFloor_ && world.y < surfacePosition.y) {
            if (!paused) DamageSound::Make(splatSounds, world, DamageSound::Collisions);
            Stain(world.x);
            p.remainingLifetime = 0;
            continue;
        }
        if (body) p.velocity += local ? toLocal.ApplyVector(push) : push;
        p.color = color;
    }
    system->SetParticles(particles);

    if (juice > 0) {
        // Emitting after SetParticles keeps the older copy from overwriting the new droplet, which
        // gets its colour in the next Update.
        system->Emit(1);
        --juice;
        ++emitted_;
    }
    applyTimer -= dt;
    if (applyTimer <= 0) applied = true;

    // The particle count alone would not do, since it can be zero while juice is still left.
    if (juice <= 0 && system->particleCount() == 0) Engine::Get().Destroy(gameObject());
}

void Juice::Stain(float x) {
    const GameObject* tpl = bloodStainTemplate.get();
    if (!tpl) return;
    GameObject* stain = Engine::Get().Instantiate(tpl, Vec2{x, surfacePosition.y}, 0);
    const bool flipX = Random::Range(0, 2) == 1;
    const bool flipY = Random::Range(0, 2) == 1;
    if (auto* sprite = stain->GetComponent<SpriteRenderer>()) {
        sprite->color = color;
        sprite->flipX = flipX;
        sprite->flipY = flipY;
    }
    Vec3& scale = stain->transform.localScale;
    // A template scale of 1 ends between 0.95 and 1.05 in width and between 0.99 and 1 in height,
    // so neighbouring stains differ a little.
    scale.x += Random::Range(-0.05f, 0.05f);
    scale.y += Random::Range(-0.01f, 0.0f);
    stain->transform.localPosition.y += Random::Range(-0.1f, 0.1f);
}
