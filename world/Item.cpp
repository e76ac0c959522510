/*
 * Carries an item through being held, fired, thrown and dropped. Awake gathers its child points,
 * colliders and picture and removes its own body, since LateUpdate pins a held item to its parent;
 * SetOwnerAndSortingOrder ties it to a fighter and a drawing order. Action spends ammo, ejects
 * shells, shows the flash and calls LaunchProjectile once per projectile, which aims it and
 * switches off unwanted collisions. Drop clears the owner and gives the item a body again. The
 * member scratch_ is a shared work buffer, so each step clears it before filling it.
 */
#include "world/Item.h"

#include <cmath>
#include <string>

#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/physics/Physics2D.h"
#include "engine/render/ParticleSystem.h"
#include "fighters/Arm.h"
#include "fighters/Character.h"
#include "fighters/Limb.h"
#include "flow/ManagerGameplay.h"
#include "progression/ManagerData.h"
#include "progression/SaveDataBundle.h"
#include "rules/ManagerSettings.h"
#include "rules/Names.h"
#include "rules/RecordRanges.h"
#include "world/Disassembler.h"
#include "world/Eater.h"
#include "world/LightningHitter.h"
#include "world/Projectile.h"
#include "world/WeaponsSupport.h"
#include "world/WorldText.h"

using namespace vm;

namespace {
// Seconds after a melee hit before the item can wound a limb again.
constexpr float kMeleeRearm = 0.25f;

// Zero counts as positive, so multiplying a scale by the result never flattens it to nothing.
float SignOf(float v) { return v >= 0 ? 1.0f : -1.0f; }

// Empty handles are skipped, so the list may still name colliders that are gone.
void IgnoreAll(Collider* a, const std::vector<Ref<Collider>>& others) {
    for (const auto& r : others)
        if (Collider* b = r.get()) Physics2D::IgnoreCollision(a, b);
}

SpriteRenderer* SpriteOf(const ObjRef& obj) {
    GameObject* o = obj.get();
    return o ? o->GetComponent<SpriteRenderer>() : nullptr;
}

// The item as the game's events name it: whose it is, by the side its fighter was built on.
const char* SideOf(const Character* owner) { return owner ? owner->SpawnSide() : "none"; }
} // namespace

void Item::Fields(FieldVisitor& v) {
    v.Visit("actionSound", actionSound);
    v.Visit("misfireSound", misfireSound);
    v.Visit("allItemProjectilesColliders", allItemProjectilesColliders);
    v.Visit("ammo", ammo);
    v.Visit("character", character);
    v.Visit("closeToBodyFactor", closeToBodyFactor);
    v.Visit("collisionSounds", collisionSounds);
    v.Visit("containerTemplates", containerTemplates);
    v.Visit("containerVelocity", containerVelocity);
    v.Visit("containerAngularVelocity", containerAngularVelocity);
    v.Visit("firerate", firerate);
    v.Visit("hasHitSurface", hasHitSurface);
    v.Visit("isFireball", isFireball);
    v.Visit("isMelee", isMelee);
    v.Visit("isWeapon", isWeapon);
    v.Visit("isTwoHanded", isTwoHanded);
    v.Visit("isAutomatic", isAutomatic);
    v.Visit("isThrowable", isThrowable);
    v.Visit("isOneThrowThrowable", isOneThrowThrowable);
    v.Visit("isDestroyable", isDestroyable);
    v.Visit("isUsingAmmoFeature", isUsingAmmoFeature);
    v.Visit("itemColliders", itemColliders);
    v.Visit("meleeDamage", meleeDamage);
    v.Visit("muzzle", muzzle);
    v.Visit("ejector", ejector);
    v.Visit("grip", grip);
    v.Visit("muzzleFlash", muzzleFlash);
    v.Visit("muzzleFlashTurnOffTimer", muzzleFlashTurnOffTimer);
    v.Visit("muzzleOriginalScale", muzzleOriginalScale);
    v.Visit("projectileTemplate", projectileTemplate);
    v.Visit("containerTemplate", containerTemplate);
    v.Visit("projectilesPerShot", projectilesPerShot);
    v.Visit("projectileVelocity", projectileVelocity);
    v.Visit("randomColor", randomColor);
    v.Visit("recoilForce", recoilForce);
    v.Visit("rigidbody", rigidbody);
    v.Visit("spreadAngle", spreadAngle);
    v.Visit("spriteRenderer", spriteRenderer);
    v.Visit("sprites", sprites);
    v.Visit("throwableMaxAngularVelocity", throwableMaxAngularVelocity);
    v.Visit("throwableMinAngularVelocity", throwableMinAngularVelocity);
    v.Visit("throwingAngle", throwingAngle);
    v.Visit("worldText", worldText);
    v.Visit("tesler", tesler);
    v.Visit("eater", eater);
    v.Visit("meleeDamageTimer", meleeDamageTimer);
    v.Visit("cataloguePosition", cataloguePosition);
}

void Item::Awake() {
    GameObject* self = gameObject();
    if (isWeapon && !isThrowable) {
        if (SpriteRenderer* flash = muzzleFlash.get()) {
            flash->SetEnabled(false);
            // ShowMuzzleFlash stretches from this saved size; stretching the current one would
            // compound from shot to shot.
            muzzleOriginalScale = flash->transform().localScale;
        }
    }
    if (self->parent()) {
        transform().localPosition = {0, 0, 0};
        transform().localEulerAngles = {0, 0, 0};
    }
    // Emptied first because the search fills only empty handles. Only direct children are looked
    // at, and the first of each name wins.
    muzzle.reset();
    ejector.reset();
    grip.reset();
    for (GameObject* ch : self->children()) {
        if (!muzzle && ch->name == Names::Object::Muzzle) muzzle = ObjRef(ch);
        else if (!ejector && ch->name == Names::Object::Ejector) ejector = ObjRef(ch);
        else if (!grip && ch->name == Names::Object::Grip) grip = ObjRef(ch);
    }

    // Rebuilt from this object's own hierarchy, since the field may already hold entries when the
    // item wakes.
    itemColliders.clear();
    scratch_.clear();
    weapons::CollectColliders(self, scratch_);
    for (Collider* c : scratch_) itemColliders.emplace_back(c);
    scratch_.clear();

    // The item's own picture: on the item itself, else the first one below it that is not the flash.
    SpriteRenderer* own = self->GetComponent<SpriteRenderer>();
    if (!own) {
        std::vector<SpriteRenderer*> all;
        self->GetComponentsInChildren(all, true);
        for (SpriteRenderer* sr : all)
            if (sr != muzzleFlash.get()) {
                own = sr;
                break;
            }
    }
    spriteRenderer = own;
    isDestroyable = self->GetComponent<Disassembler>() != nullptr;
    worldText = ObjRef(WorldText::LoadResource(Names::Object::AmmoCount));

    // A held item hangs on the hand's body and has none of its own.
    if (auto* rb = self->GetComponent<Rigidbody2D>()) {
        // Simulation goes off first, so the body is out of the physics whenever its removal takes
        // effect.
        rb->SetSimulated(false);
        Engine::Get().Destroy(rb);
    }
    rigidbody.reset();
}

void Item::Start() {
    // A copy taken once: IsAmmoRuleActive tests this field, not the saved setting.
    isUsingAmmoFeature = SaveDataBundle::saveData.isUsingAmmo;
    // LateUpdate zeroes the item's own rotation while it is held, so the holding angle has to go
    // on the parent. A throwingAngle of 0 counts as unset and gives -90; 30 gives 30.
    if (GameObject* parent = gameObject()->parent())
        parent->transform.localEulerAngles = {0, 0, throwingAngle == 0 ? -90.0f : throwingAngle};
}

void Item::OnEnable() {
    SpriteRenderer* sr = spriteRenderer.get();
    if (!sprites.empty() && sr) sr->sprite = sprites[static_cast<size_t>(Random::Range(0, static_cast<int>(sprites.size())))];
    if (randomColor && sr) sr->color = weapons::RandomLightColor();
    Character* owner = character.get();
    // A throwable in the hand must not push against the fighter holding it. With no owner set yet,
    // nothing is switched off here.
    if (owner && isThrowable)
        for (const auto& mine : itemColliders)
            if (Collider* a = mine.get()) IgnoreAll(a, owner->colliders);
}

// Ammo counts only in mode 3, for a non-melee item whose owner is not customizeable. The running
// ManagerGameplay decides the mode, and the recorded one is used when there is none. Losing the
// owner ends the rule, so a dropped item neither spends ammo nor asks to be dropped again.
bool Item::IsAmmoRuleActive() const {
    const Character* owner = character.get();
    if (!owner || owner->isCustomizeable || isMelee || !isUsingAmmoFeature) return false;
    const int mode = ManagerGameplay::instance ? ManagerGameplay::instance->gameMode : RecordRanges::GameMode();
    return mode == 3;
}

// Finds the arm by comparing item handles, back arm first, so an item named by both arms counts as
// the back one's. The result is null without an owner or when neither arm names the item, and
// AimedVelocity then returns zero.
Arm* Item::HoldingArm(const Character* owner) const {
    if (!owner) return nullptr;
    const Ref<Item> me(this);
    for (Arm* arm : {owner->backArm.get(), owner->frontArm.get()})
        if (arm && arm->item == me) return arm;
    return nullptr;
}

// Given null, it looks for the fighter on the root object; when there is none either, the item
// stays without an owner and keeps its sorting order.
void Item::SetOwnerAndSortingOrder(Character* owner) {
    if (!owner)
        if (GameObject* root = gameObject()->root()) owner = root->GetComponent<Character>();
    character = owner;

    SpriteRenderer* sr = spriteRenderer.get();
    if (owner && sr) {
        SpriteRenderer* frontHand = SpriteOf(owner->frontHand);
        if (isTwoHanded) {
            // One step under the front hand, so the hand covers the item: a hand at 12 puts it at
            // 11.
            if (frontHand) sr->sortingOrder = frontHand->sortingOrder - 1;
        } else {
            Arm* back = owner->backArm.get();
            Arm* front = owner->frontArm.get();
            const Ref<Item> me(this);
            if (back && back->item == me) {
                GameObject* upper = owner->backUpperArm.get();
                // A back-arm item goes one step above the upper arm's second child. With fewer
                // than two children the order stays as it was.
                if (upper && upper->children().size() > 1)
                    if (auto* second = upper->children()[1]->GetComponent<SpriteRenderer>())
                        sr->sortingOrder = second->sortingOrder + 1;
            } else if (front && front->item == me) {
                if (frontHand) sr->sortingOrder = frontHand->sortingOrder - 1;
            }
        }
        if (!owner->isPlayer) sr->sortingLayerName = Names::Sorting::OpponentLimb;
    }
    // Has to follow the ordering above, because the flash copies the item's final order.
    if (isWeapon && !isThrowable && sr)
        if (SpriteRenderer* flash = muzzleFlash.get()) flash->sortingOrder = sr->sortingOrder;
    // The x scale is multiplied by the facing, not set: with hips at x = -1 an item scale of 1
    // becomes -1, and a second call with the same facing would turn it back to 1.
    if (owner)
        if (GameObject* hips = owner->hips.get())
            transform().localScale.x *= SignOf(hips->transform.localScale.x);
    // The player's particles are lifted 1000 above the item, so an item at 11 gives 1011. Those of
    // an opponent, or of an item without an owner, share the item's order.
    if (auto* particles = gameObject()->GetComponentInChildren<ParticleSystem>(true)) {
        const int order = sr ? sr->sortingOrder : 0;
        if (owner && owner->isPlayer) {
            particles->sortingLayerName = Names::Sorting::PlayerLimb;
            particles->sortingOrder = order + 1000;
        } else {
            particles->sortingLayerName = Names::Sorting::OpponentLimb;
            particles->sortingOrder = order;
        }
    }
}

void Item::HideMuzzleFlash() {
    if (SpriteRenderer* flash = muzzleFlash.get()) flash->SetEnabled(false);
}

void Item::Update() {
    if (SpriteRenderer* flash = muzzleFlash.get(); flash && flash->enabled()) {
        // The timer is tested before it is lowered, so even a long frame shows the flash: 0.01
        // less a step of 0.016 leaves it lit, and the next update turns it off.
        if (muzzleFlashTurnOffTimer > 0) muzzleFlashTurnOffTimer -= Time::deltaTime();
        else flash->SetEnabled(false);
    }
    // Asks the fighter to let go once the ammo is spent. The last shot is not lost, because Action
    // lowers the count to 0 and still launches.
    if (IsAmmoRuleActive() && ammo <= 0)
        if (Character* owner = character.get()) owner->DropItem(this);
    // Counts up from the 0.001 that a hit sets. On reaching kMeleeRearm it returns to 0, the one
    // value at which OnCollisionEnter deals damage.
    if (meleeDamageTimer > 0 && meleeDamageTimer < kMeleeRearm) meleeDamageTimer += Time::deltaTime();
    else meleeDamageTimer = 0;
}

// Holds the item at its parent's origin against whatever moved it during the frame. Without an
// owner it is left alone, so a dropped item can fall.
void Item::LateUpdate() {
    if (!character) return;
    transform().localPosition = {0, 0, 0};
    transform().localEulerAngles = {0, 0, 0};
}

void Item::OnCollisionEnter(const Collision& c) {
    Character* owner = character.get();
    if (owner && isMelee && c.collider) {
        GameObject* other = c.gameObject;
        // The tag is read from the collider's own object but the Limb from the collision's
        // gameObject; the two need not be the same, hence the null test.
        if (c.collider->gameObject()->CompareTag(Names::Tag::Limb) && meleeDamageTimer == 0) {
            if (Limb* limb = other ? other->GetComponent<Limb>() : nullptr) {
                // Small but not zero, because Update only advances a timer above 0. It is set
                // before the damage, so a contact arising from the hit finds the item already
                // spent.
                meleeDamageTimer = 0.001f;
                limb->Damage(c.collider->transform().position(), meleeDamage, true, false);
            }
        } else if (c.collider->gameObject()->CompareTag(Names::Tag::Melee) && c.contactCount > 0) {
            // One spark object for each contact point of the clash.
            if (GameObject* sparks = owner->metalSparks.get())
                for (const ContactPoint2D& p : c.points()) Engine::Get().Instantiate(sparks, p.point, 0);
            weapons::MakeMeleeClashSound(transform());
            // The struck limb is thrown back the way it came at twenty times its speed: (2, 0)
            // becomes (-40, 0).
            if (Limb* limb = other ? other->GetComponentInParent<Limb>() : nullptr)
                if (Rigidbody2D* rb = limb->rigidbody.get()) rb->SetVelocity(rb->velocity() * -20.0f);
            weapons::Shake(0);
        }
    }
    // Recorded only without an owner, so bumps made while the item is in the hand do not count.
    if (!owner && !hasHitSurface) hasHitSurface = true;
}

void Item::EjectShell(const GameObject* shellTemplate) {
    if (!shellTemplate) return;
    // Shells leave from the ejector, else from the muzzle, else from the item itself.
    const Transform* from = ejector ? &ejector->transform : (muzzle ? &muzzle->transform : &transform());
    GameObject* shell = Engine::Get().Instantiate(shellTemplate, from->position(), from->rotation());
    if (!shell) return;
    weapons::AddJanitor(shell);
    scratch_.clear();
    weapons::CollectColliders(shell, scratch_);
    // The shell appears at the item, and without this the two would push each other apart.
    for (Collider* c : scratch_) IgnoreAll(c, itemColliders);
    scratch_.clear();
    if (SpriteRenderer* own = spriteRenderer.get())
        if (auto* sr = shell->GetComponentInChildren<SpriteRenderer>(true)) sr->color = own->color;
    // Mirrors the shell when the item itself is mirrored, whichever ancestor caused it, since the
    // lossy scale includes the parents.
    shell->transform.localScale.x *= SignOf(transform().lossyScale().x);
    if (auto* rb = shell->GetComponent<Rigidbody2D>()) {
        // With containerVelocity at 4 the sideways push lies between -4 and 4 and the vertical one
        // between 1 and 4, so a positive setting always throws the shell upward.
        const float u = Random::Range(-containerVelocity, containerVelocity);
        const float v = Random::Range(0.25f * containerVelocity, containerVelocity);
        rb->SetVelocity(rb->velocity() + Vec2{u, v});
        rb->SetAngularVelocity(rb->angularVelocity() + Random::Range(-containerAngularVelocity, containerAngularVelocity));
    }
}

void Item::ShowMuzzleFlash() {
    SpriteRenderer* flash = muzzleFlash.get();
    if (!flash) return;
    flash->SetEnabled(true);
    flash->flipY = Random::Range(0, 2) == 0;
    // Width and height get separate factors, so the shape varies as well as the size: a 1 by 1
    // flash may come out 0.9 by 1.8.
    const float a = Random::Range(0.85f, 2.0f);
    const float b = Random::Range(0.85f, 2.0f);
    Vec3& s = flash->transform().localScale;
    s = {muzzleOriginalScale.x * a, muzzleOriginalScale.y * b, s.z};
    muzzleFlashTurnOffTimer = 0.01f;
}

// Aims from the upper arm towards the arm's ik target, not along the barrel, at a length of
// projectileVelocity. The spread shifts the target up or down by a distance, so it bends a near
// aim more than a far one: a shift of 1 turns a level aim by 45 degrees at distance 1, but by
// about 6 at distance 10. Each call draws its own shift, which scatters the projectiles of one
// shot. Without an owner, arm, ik or upper arm the result is zero.
Vec2 Item::AimedVelocity(const Character* owner, const Arm* arm) const {
    if (!owner || !arm) return {0, 0};
    GameObject* ik = arm->ik.get();
    const bool isBack = owner->backArm.get() == arm;
    GameObject* upper = isBack ? owner->backUpperArm.get() : owner->frontUpperArm.get();
    if (!ik || !upper) return {0, 0};
    const Vec2 target = ik->transform.position() + Vec2{0, Random::Range(-spreadAngle, spreadAngle)};
    const Vec2 direction = (target - upper->transform.position()).Normalized();
    return direction * projectileVelocity;
}

void Item::Action() {
    // Who fires is fixed at the release: a one-throw throwable leaves its owner on the way out
    // but still flies where it was aimed.
    Character* owner = character.get();
    Arm* arm = HoldingArm(owner);

    if (IsAmmoRuleActive() && ammo > 0) {
        // Lowered before the text is made, so the number shown is what remains: firing with 5
        // shows 4.
        --ammo;
        if (GameObject* tmpl = worldText.get())
            if (GameObject* t = Engine::Get().Instantiate(tmpl, transform().position(), 0))
                if (auto* wt = t->GetComponent<WorldText>()) wt->SetText(std::to_string(ammo), Color::White());
    }
    if (!actionSound.empty()) weapons::MakeSound(actionSound, transform(), weapons::SoundGroup::Weapons);

    if (!isThrowable && ManagerData::weaponsContainers() != 0) {
        if (GameObject* single = containerTemplate.get()) EjectShell(single);
        // Every listed template is ejected twice, so a list of two throws four shells, besides the
        // single one above.
        for (int pass = 0; pass < 2; ++pass)
            for (const ObjRef& t : containerTemplates) EjectShell(t.get());
    }
    if (isWeapon && !isThrowable && ManagerData::muzzleFlashes() != 0) ShowMuzzleFlash();

    // Collects the colliders of this action's projectiles, so that each launch can pair its own
    // with those before it. Cleared on both sides so nothing carries over to the next action.
    action_.clear();
    // Shared by all launches of the loop, so a one-throw item with several projectiles is dropped
    // once.
    bool droppedForThrow = false;
    for (int i = 0; i < projectilesPerShot; ++i) LaunchProjectile(owner, arm, droppedForThrow);
    action_.clear();

    // With nobody to hold it, the item takes the kick itself, against its own right axis: a force
    // of 3 on an item pointing right adds (-3, 0). The owner captured at the start decides, so an
    // item thrown during this action is not kicked.
    if (!owner) {
        BuildRigidbody();
        if (auto* rb = gameObject()->GetComponent<Rigidbody2D>())
            rb->SetVelocity(rb->velocity() - transform().right() * ManagerSettings::noOwnerItemShootSelfKnockBackForce);
    }
    weapons::EmitShot(SideOf(owner), cataloguePosition);
}

// Creates one projectile at the muzzle, or at the item when it has none. Tesler and eater items
// return early, so their shots skip the damage split, the throw and the collision pairing below.
// The owner and arm come from the caller because the item may lose its fighter halfway through.
void Item::LaunchProjectile(Character* owner, Arm* arm, bool& droppedForThrow) {
    GameObject* tmpl = projectileTemplate.get();
    if (!tmpl) {
        Log::Warn("item '%s' has no projectile template", gameObject()->name.c_str());
        return;
    }
    const Transform& from = muzzle ? muzzle->transform : transform();
    GameObject* shot = Engine::Get().Instantiate(tmpl, from.position(), from.rotation());
    if (!shot) return;
    shot->transform.localScale.x *= SignOf(transform().lossyScale().x);
    auto* body = shot->GetComponent<Rigidbody2D>();

    if (tesler) {
        if (auto* hitter = shot->GetComponent<LightningHitter>()) hitter->character = owner;
        if (body) body->SetVelocity(body->velocity() + AimedVelocity(owner, arm));
        return;
    }
    // An eater is handed a target instead of a velocity, since it steers itself; without an owner
    // the target is empty.
    if (eater) {
        if (auto* e = shot->GetComponent<Eater>()) e->opponent = owner ? owner->opponent : Ref<Character>();
        return;
    }

    Projectile* projectile = shot->GetComponent<Projectile>();
    if (projectile) {
        projectile->SetItem(this);
        // The damage is shared out among the projectiles of one shot: 12 over 4 gives 3 each.
        if (projectilesPerShot > 0) projectile->damage /= static_cast<float>(projectilesPerShot);
        if (auto* sr = shot->GetComponentInChildren<SpriteRenderer>(true)) {
            if (!sprites.empty()) sr->sprite = sprites[static_cast<size_t>(Random::Range(0, static_cast<int>(sprites.size())))];
            if (randomColor) sr->color = weapons::RandomLightColor();
        }
    }

    if (isThrowable) {
        // Looks at the current character, not the owner argument, which stays set after the item
        // has been let go.
        if (isOneThrowThrowable && !droppedForThrow && character) {
            droppedForThrow = true;
            if (Character* c = character.get()) c->DropItem(this);
        }
        // The projectile takes the place of the thrown item from here on. The rest of the launch
        // still runs, on the owner and arm passed in.
        gameObject()->SetActive(false);
    }

    // Pairs that must never touch are switched off once, here.
    const bool isNail = projectile && projectile->isNail;
    scratch_.clear();
    weapons::CollectColliders(shot, scratch_);
    // Marks where this projectile's colliders begin: with 6 listed and 2 added, the loops below
    // start from entries 6 and 7.
    const size_t firstNew = allItemProjectilesColliders.size();
    for (Collider* c : scratch_) {
        // Triggers are left out of the pairing, except those of a nail.
        if (c->isTrigger() && !isNail) continue;
        action_.emplace_back(c);
        allItemProjectilesColliders.emplace_back(c);
        IgnoreAll(c, itemColliders);
    }
    // Projectiles of one item never collide with one another, across shots: each new collider
    // meets every collider already listed (earlier pairs were switched off at their own launch).
    for (size_t i = firstNew; i < allItemProjectilesColliders.size(); ++i) {
        Collider* a = allItemProjectilesColliders[i].get();
        if (!a) continue;
        for (size_t j = 0; j < allItemProjectilesColliders.size(); ++j)
            if (j != i)
                if (Collider* b = allItemProjectilesColliders[j].get()) Physics2D::IgnoreCollision(a, b);
    }
    for (size_t i = 0; i < action_.size(); ++i)
        if (Collider* a = action_[i].get())
            for (size_t j = i + 1; j < action_.size(); ++j)
                if (Collider* b = action_[j].get()) Physics2D::IgnoreCollision(a, b);

    if (owner) {
        // The projectile must also pass the item in the fighter's other hand. When both arms name
        // this same item there is nothing more to switch off, as its colliders were handled above.
        Arm* other = arm ? arm->otherArm.get() : nullptr;
        Item* otherItem = other ? other->item.get() : nullptr;
        for (size_t i = firstNew; i < allItemProjectilesColliders.size(); ++i) {
            Collider* a = allItemProjectilesColliders[i].get();
            if (!a) continue;
            if (otherItem && otherItem != this) IgnoreAll(a, otherItem->itemColliders);
            IgnoreAll(a, owner->colliders);
        }
    }
    scratch_.clear();

    if (body) {
        body->SetVelocity(body->velocity() + AimedVelocity(owner, arm));
        if (isThrowable && owner) {
            GameObject* hips = owner->hips.get();
            // Turns the spin with the fighter: a draw of 500 gives -500 with the hips unmirrored
            // and +500 with them mirrored.
            const float facing = hips ? SignOf(hips->transform.localScale.x) : 1.0f;
            const float r = Random::Range(throwableMinAngularVelocity, throwableMaxAngularVelocity);
            body->SetAngularVelocity(body->angularVelocity() - r * facing);
        }
    }
    // Comes last, because removing entries would shift the indices that the loops above count
    // from.
    PruneDeadColliders();
}

// Drops empty handles, but only once the list holds 64 entries; a shorter list may keep some,
// which is why the pairing loops test each handle.
void Item::PruneDeadColliders() {
    // Handles of projectiles destroyed without their hook (scene teardown) read as none.
    if (allItemProjectilesColliders.size() < 64) return;
    std::erase_if(allItemProjectilesColliders, [](const Ref<Collider>& r) { return !r; });
}

void Item::Drop() {
    if (isWeapon && !isThrowable) HideMuzzleFlash();
    // Once the owner is gone LateUpdate stops pinning the item, which would otherwise cancel the
    // toss below.
    character.reset();
    gameObject()->SetParent(nullptr, true);
    const int vx = Random::Range(-5, 5);
    // Never negative, so the toss has no downward part.
    const float vy = Random::Range(0.0f, 5.0f);
    const int spin = Random::Range(-2500, 2500);
    // Awake removed the item's body, so one has to exist before the toss can be applied.
    BuildRigidbody();
    if (auto* rb = gameObject()->GetComponent<Rigidbody2D>()) {
        rb->SetVelocity(rb->velocity() + Vec2{static_cast<float>(vx), vy});
        rb->SetAngularVelocity(rb->angularVelocity() + static_cast<float>(spin));
    }
    MakeInactive();
    // A fireball is not left lying about: it is removed as soon as it is let go.
    if (isFireball) Engine::Get().Destroy(gameObject());
}

void Item::MakeInactive() {
    // The item's own object only: a part of its own (a guitar's body) can still be shot apart.
    gameObject()->layer = Layers::NameToLayer(Names::Layer::InactiveItem);
    // An item that already has a janitor gets no second one. The body is requested here too, for
    // calls that do not come through Drop.
    if (!weapons::HasJanitor(gameObject())) {
        BuildRigidbody();
        weapons::AddJanitor(gameObject());
    }
}

// Can be called repeatedly: a body already present is kept with its current motion, so the kick in
// Action and the toss in Drop add to what is there.
void Item::BuildRigidbody() {
    if (gameObject()->GetComponent<Rigidbody2D>()) return;
    auto* rb = gameObject()->AddComponent<Rigidbody2D>();
    rigidbody = rb;
    rb->SetUseAutoMass(true);
    rb->interpolation = RigidbodyInterpolation2D::Interpolate;
}
