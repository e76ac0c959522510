/*
 * Gives each weapon test its own engine, stepped by hand, with process-wide state such as layers,
 * random seed, save data and gravity set to known values first. Builders make the cast: limbs are
 * assembled into fighters or lone targets, and projectile templates go into item templates, which
 * an arm then receives as a copy. A test usually builds these, links two fighters as opponents,
 * uses the item and runs frames until the effect shows. Sounds and events raised meanwhile are
 * gathered in lists that the counting helpers read.
 */
#pragma once
// A fresh engine per test with small fighters, targets, walls and weapon templates built in code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/EventsListener.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/physics/Physics.h"
#include "engine/render/SpriteRenderer.h"
#include "fighters/Arm.h"
#include "fighters/Character.h"
#include "fighters/Limb.h"
#include "flow/ManagerGameplay.h"
#include "progression/SaveDataBundle.h"
#include "world/Item.h"
#include "world/Janitor.h"
#include "world/Projectile.h"
#include "world/WeaponsSupport.h"

namespace weapons_test {

// Tests count time in frames of this length: 60 make a second, 15 a quarter of one.
constexpr float kFrame = 1.0f / 60.0f;

// Shortcuts to the parts that MakeFighter creates. The pointers own nothing and are of no use once
// the root has been destroyed.
struct Fighter {
    vm::GameObject* root = nullptr;
    Character* character = nullptr;
    Arm* back = nullptr;
    Arm* front = nullptr;
    // Eight entries: 0 and 1 are hips and chest, 2 to 4 the back arm, 5 to 7 the front arm, each
    // from the shoulder outwards.
    std::vector<Limb*> limbs; // hips, chest, back upper arm, back forearm, back hand, front ...
    Limb* chest = nullptr;
    Limb* hips = nullptr;
    vm::GameObject* backHand = nullptr;
    vm::GameObject* frontHand = nullptr;
};

class WeaponsTest : public ::testing::Test {
protected:
    // These settings are shared by the whole process, so whatever an earlier test left behind is
    // overwritten here. The engine member already exists when this body runs.
    WeaponsTest() {
        vm::Layers::ResetToDefaults();
        vm::Log::SetQuiet(true);
        // A fixed seed gives each test the same run of random numbers, whichever tests ran before
        // it.
        vm::Random::Seed(7);
        SaveDataBundle::saveData = SaveData::Defaults();
        vm::Physics2D::SetGravity({0, 0});
        // Both listeners write into this object, so they must not outlive it; the destructor takes
        // them out.
        weapons::soundListener = [this](const std::string& set, vm::Vec2, weapons::SoundGroup) { sounds.push_back(set); };
        vm::Events::SetListener([this](const nlohmann::json& j) { events.push_back(j); });
    }
    ~WeaponsTest() override {
        // Unhooked before any member goes. The lists are declared after the engine and so are
        // destroyed before it; a sound or event raised while the engine shuts down would otherwise
        // be written to a dead list.
        weapons::soundListener = nullptr;
        vm::Events::SetListener(nullptr);
        vm::Log::SetQuiet(false);
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Frame(kFrame);
    }
    int CountEvents(const std::string& name) const {
        int n = 0;
        // An event without a name reads as an empty string, so it is skipped instead of throwing.
        for (const auto& e : events) n += e.value("event", "") == name;
        return n;
    }
    int CountSounds(const std::string& set) const {
        int n = 0;
        for (const auto& s : sounds) n += s == set;
        return n;
    }
    template <class T>
    int Count() const {
        return static_cast<int>(engine.FindObjectsOfType<T>(true).size());
    }

    static int Layer(const char* name) { return vm::Layers::NameToLayer(name); }

    // A body part: dynamic body, box collider tagged and layered "Limb", a picture and its
    // cracks overlay.
    Limb* MakeLimb(Character* owner, vm::GameObject* parent, const std::string& name, vm::Vec2 pos,
                   vm::Vec2 size = {0.3f, 0.3f}) {
        vm::GameObject* o = engine.CreateObject(name, parent);
        o->tag = "Limb";
        o->layer = Layer("Limb");
        // The position is in world space even under a parent. MakeFighter relies on this: it
        // passes places that already include the root's own position.
        o->transform.SetPosition(pos);
        auto* rb = o->AddComponent<vm::Rigidbody2D>();
        rb->SetUseAutoMass(true);
        o->AddComponent<vm::BoxCollider2D>()->SetSize(size);
        auto* sr = o->AddComponent<vm::SpriteRenderer>();
        sr->sortingOrder = 10;
        // The overlay starts hidden, as the limb is unhurt.
        engine.CreateObject("Cracks", o)->AddComponent<vm::SpriteRenderer>()->SetEnabled(false);
        // Added after the body, collider, picture and overlay, so all of them are there for the
        // limb to find.
        auto* limb = o->AddComponent<Limb>();
        limb->character = owner;
        // Without an owner the limb works alone and is listed nowhere. With one, it enters the
        // character's three lists at the same place in each.
        if (owner) {
            owner->activeLimbs.emplace_back(limb);
            owner->colliders.emplace_back(o->GetComponent<vm::Collider>());
            owner->rigidbodies.emplace_back(rb);
        }
        return limb;
    }

    // A fighter standing at `at`, facing right (or left when mirrored), with two arms whose aim
    // targets sit two units to the front at shoulder height. Built switched off and then woken,
    // as a copy of a template would be.
    Fighter MakeFighter(const char* name, vm::Vec2 at, bool player, bool mirrored = false) {
        Fighter f;
        f.root = engine.CreateObject(name);
        // Off while the parts are put together, so nothing wakes with half of its links missing.
        f.root->SetActive(false);
        f.root->transform.localPosition = {at.x, at.y, 0};
        f.character = f.root->AddComponent<Character>();
        f.character->isPlayer = player;
        f.character->isMirrored = mirrored;
        // Multiplies each sideways offset. Mirrored at (0.5, 0), the hand lands at (0, 0.8) and
        // the aim target at (-1.5, 0.8).
        const float facing = mirrored ? -1.0f : 1.0f;
        f.hips = MakeLimb(f.character, f.root, "Hips", at);
        // The flipped hips mark which way the fighter faces; the other limbs keep their scale and
        // are only placed on the other side.
        f.hips->transform().localScale.x = facing;
        f.character->hips = vm::ObjRef(f.hips->gameObject());
        f.chest = MakeLimb(f.character, f.root, "Chest", at + vm::Vec2{0, 0.6f}, {0.45f, 0.8f});
        f.character->chest = vm::ObjRef(f.chest->gameObject());
        f.limbs = {f.hips, f.chest};
        // Builds one arm and files its parts with the character, the arm component and the
        // returned record, all three of which must agree.
        auto arm = [&](bool isBack) {
            const std::string prefix = isBack ? "B " : "F ";
            const vm::Vec2 shoulder = at + vm::Vec2{0, 0.8f};
            Limb* upper = MakeLimb(f.character, f.root, prefix + "Upper Arm", shoulder, {0.1f, 0.1f});
            Limb* fore = MakeLimb(f.character, f.root, prefix + "Forearm", shoulder + vm::Vec2{0.25f * facing, 0}, {0.1f, 0.1f});
            Limb* hand = MakeLimb(f.character, f.root, prefix + "Hand", shoulder + vm::Vec2{0.5f * facing, 0}, {0.1f, 0.1f});
            // Items hang on the mount turned by their throwing angle (-90 by default): the hand
            // is turned so that a held item points straight ahead.
            hand->transform().localEulerAngles.z = 90;
            vm::GameObject* mount = engine.CreateObject("Mount", hand->gameObject());
            // The aim target hangs on the root and not on the hand, so it stays put when the arm
            // moves.
            vm::GameObject* ik = engine.CreateObject("IK", f.root);
            ik->transform.SetPosition(shoulder + vm::Vec2{2.0f * facing, 0});
            vm::GameObject* armObj = engine.CreateObject(prefix + "Arm", f.root);
            auto* a = armObj->AddComponent<Arm>();
            a->character = f.character;
            a->upperArm = vm::ObjRef(upper->gameObject());
            a->forearm = vm::ObjRef(fore->gameObject());
            a->hand = vm::ObjRef(hand->gameObject());
            a->mount = vm::ObjRef(mount);
            a->ik = vm::ObjRef(ik);
            // Upper arm, forearm, hand: this order gives the limbs list its fixed indices.
            for (Limb* l : {upper, fore, hand}) {
                f.limbs.push_back(l);
                a->rigidbodies.push_back(l->GetComponent<vm::Rigidbody2D>());
            }
            if (isBack) {
                f.character->backUpperArm = vm::ObjRef(upper->gameObject());
                f.character->backForearm = vm::ObjRef(fore->gameObject());
                f.character->backHand = vm::ObjRef(hand->gameObject());
                f.backHand = hand->gameObject();
                f.character->backArm = a;
                f.back = a;
            } else {
                f.character->frontUpperArm = vm::ObjRef(upper->gameObject());
                f.character->frontForearm = vm::ObjRef(fore->gameObject());
                f.character->frontHand = vm::ObjRef(hand->gameObject());
                f.frontHand = hand->gameObject();
                f.character->frontArm = a;
                f.front = a;
            }
        };
        // The back arm has to come first, since tests may index the limbs list.
        arm(true);
        arm(false);
        f.backHand->name = "B Hand";
        // Only possible now that both arms exist.
        f.back->otherArm = f.front;
        f.front->otherArm = f.back;
        // Last step: the fighter wakes with every link in place.
        f.root->SetActive(true);
        return f;
    }

    static void Oppose(Fighter& a, Fighter& b) {
        // Linked both ways, and apart from MakeFighter because both fighters must exist first.
        a.character->opponent = b.character;
        b.character->opponent = a.character;
    }

    // The arm takes a copy of the template, as in a fight.
    Item* Give(Arm* arm, const vm::GameObject* itemTemplate) {
        arm->GiveItem(itemTemplate);
        // Returns the copy now in the hand, not the template, so a test can change it without
        // touching the template.
        return arm->item.get();
    }

    // A fixed surface tagged and layered "Arena".
    vm::GameObject* Wall(vm::Vec2 pos, vm::Vec2 size) {
        // No rigid body is added, which is what keeps it in place. EveryWeaponTellsOnTheOpponent
        // looks for this name when it clears the scene.
        vm::GameObject* o = engine.CreateObject("Wall");
        o->tag = "Arena";
        o->layer = Layer("Arena");
        o->transform.localPosition = {pos.x, pos.y, 0};
        o->AddComponent<vm::BoxCollider2D>()->SetSize(size);
        return o;
    }

    // A lone limb-like target with its own fighter record.
    Limb* Target(vm::Vec2 pos, Character** owner = nullptr, bool customizable = false) {
        vm::GameObject* root = engine.CreateObject("Target");
        // Switched off until the flag and the limb are set, as in MakeFighter. The root stays at
        // the origin; only the limb is placed at the given position.
        root->SetActive(false);
        auto* c = root->AddComponent<Character>();
        c->isCustomizeable = customizable;
        Limb* limb = MakeLimb(c, root, "Target Limb", pos, {0.4f, 0.4f});
        root->SetActive(true);
        // Handed back only on request, for tests that need the character as well as the limb.
        if (owner) *owner = c;
        return limb;
    }

    // A projectile template: dynamic body, circle collider tagged "Projectile", a picture.
    vm::GameObject* ProjectileTemplate(const char* name, float radius = 0.05f) {
        vm::GameObject* t = engine.CreateTemplate(name);
        t->tag = "Projectile";
        t->layer = Layer("Projectile");
        auto* rb = t->AddComponent<vm::Rigidbody2D>();
        // At the default 20 units a second a shot covers about 0.33 units per frame, more than the
        // width of a 0.3 limb, so checking only its end positions could miss the limb.
        rb->SetCollisionDetectionMode(vm::CollisionDetectionMode2D::Continuous);
        t->AddComponent<vm::CircleCollider2D>()->SetRadius(radius);
        t->AddComponent<vm::SpriteRenderer>();
        t->AddComponent<Projectile>();
        return t;
    }

    // A blade-first thrown projectile: a handle box tagged "Projectile" and a "Damager" tip
    // pointing along +x.
    vm::GameObject* BladeTemplate(const char* name) {
        vm::GameObject* t = engine.CreateTemplate(name);
        t->tag = "Projectile";
        t->layer = Layer("Projectile");
        auto* rb = t->AddComponent<vm::Rigidbody2D>();
        rb->SetCollisionDetectionMode(vm::CollisionDetectionMode2D::Continuous);
        t->AddComponent<vm::BoxCollider2D>()->SetSize({0.2f, 0.05f});
        t->AddComponent<vm::SpriteRenderer>();
        vm::GameObject* tip = engine.CreateObject("Tip", t);
        // The part that counts as sharp is found by this tag; the handle keeps "Projectile" and
        // stays blunt.
        tip->tag = "Damager";
        tip->layer = Layer("Projectile");
        // The tip's centre lies ahead of the handle's, so a blade flying along +x meets its target
        // tip first.
        tip->transform.localPosition = {0.15f, 0, 0};
        tip->AddComponent<vm::BoxCollider2D>()->SetSize({0.1f, 0.05f});
        auto* p = t->AddComponent<Projectile>();
        // Set only here; ProjectileTemplate leaves the flag at its default.
        p->isStuckable = true;
        return t;
    }

    // An item template: an Item with a small collider tagged "Item" and a "Muzzle" in front.
    vm::GameObject* ItemTemplate(const char* name, vm::GameObject* projectile, int perShot = 1, float velocity = 20) {
        vm::GameObject* t = engine.CreateTemplate(name);
        t->tag = "Item";
        t->layer = Layer("Item");
        t->AddComponent<vm::BoxCollider2D>()->SetSize({0.3f, 0.1f});
        t->AddComponent<vm::SpriteRenderer>();
        vm::GameObject* muzzle = engine.CreateObject("Muzzle", t);
        // Shots start in front of the item's own small collider, not inside it.
        muzzle->transform.localPosition = {0.3f, 0, 0};
        auto* item = t->AddComponent<Item>();
        item->isWeapon = true;
        // Refers to the given template, so several items can share one projectile.
        item->projectileTemplate = vm::ObjRef(projectile);
        item->projectilesPerShot = perShot;
        item->projectileVelocity = velocity;
        // Returns the object and not the Item, since that is what Give takes.
        return item->gameObject();
    }

    // Declared first so that it is destroyed last, after the two lists below.
    vm::Engine engine;
    // Set names in the order they were played; position and sound group are not kept.
    std::vector<std::string> sounds;
    // Whole events, so a test can look at their fields as well as count them.
    std::vector<nlohmann::json> events;
};

} // namespace weapons_test
