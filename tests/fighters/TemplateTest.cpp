// The fighter template: its shape, and copies that are fighters of their own.
#include "tests/fighters/FighterFixture.h"

#include <set>

#include "engine/anim/Animator.h"
#include "engine/render/ParticleSystem.h"

namespace fighter_test {
namespace {

using vm::GameObject;

// A null `o` gives false before `IsChildOf` is called, so each check through this helper also
// proves that the reference is set. The root counts as inside itself, which matters for references
// that point at the fighter's own object.
bool Inside(const GameObject* o, const GameObject* root) { return o && (o == root || o->IsChildOf(root)); }

TEST_F(FighterTest, TheTemplateHoldsAWholeFighter) {
    auto* c = fighterTemplate->GetComponent<Character>();
    // Stops the test here, since the lines below read through `c`.
    ASSERT_NE(c, nullptr);
    // Limbs, bodies and colliders come one per part. Joints are one fewer, as in a tree: 17 parts
    // need 16 links, because one part hangs from no other.
    EXPECT_EQ(c->activeLimbs.size(), 17u);
    EXPECT_EQ(c->rigidbodies.size(), 17u);
    EXPECT_EQ(c->colliders.size(), 17u);
    EXPECT_EQ(c->joints.size(), 16u);
    EXPECT_EQ(c->skins.size(), 19u);
    EXPECT_EQ(c->materialsSprites.size(), 9u);
    // The template's bodies are kinematic, so physics does not move them. The next test relies on
    // the same state to show that a copy has not gone limp.
    for (auto& rb : c->rigidbodies) EXPECT_TRUE(rb->isKinematic());
    EXPECT_EQ(c->chest->name.find("Chest") != std::string::npos, true);
    EXPECT_EQ(c->backHand->name, "B Hand");
    EXPECT_TRUE(c->meleeSpawn);
    EXPECT_TRUE(c->ropeTemplate);
    // Every part carries a cracks overlay and the "Limb" tag and layer.
    for (auto& l : c->activeLimbs) {
        GameObject* part = l->gameObject();
        EXPECT_EQ(part->tag, "Limb");
        EXPECT_EQ(part->layer, vm::Layers::NameToLayer("Limb"));
        EXPECT_NE(part->transform.Find("Cracks"), nullptr) << part->name;
        EXPECT_TRUE(l->character.get() == c);
    }
    // Nine hit effects, all different, with the Wood one in use.
    std::set<uint32_t> effects;
    // The list holds the addresses of the fields, so each is checked in place. Every index goes
    // into a set, where a repeat adds nothing: if two fields named the same object, the set would
    // end with eight entries and the count below would fail.
    for (auto* e : {&c->woodenChips, &c->metalSparks, &c->grassPieces, &c->rubberPieces, &c->plasticPieces,
                    &c->glassPieces, &c->rockPieces, &c->cartonPieces, &c->cottonPieces}) {
        ASSERT_TRUE(*e);
        ASSERT_NE((*e)->GetComponent<vm::ParticleSystem>(), nullptr);
        effects.insert(e->idx);
    }
    EXPECT_EQ(effects.size(), 9u);
    // Two references are compared here, so the effect in use must be the very object in the Wood
    // field and not one that looks like it.
    EXPECT_TRUE(c->chipsParticlesTemplate == c->woodenChips);
    // Chip pictures by material.
    EXPECT_EQ(c->metalSparks->GetComponent<vm::ParticleSystem>()->picture, "Chip Metal");
    EXPECT_EQ(c->cottonPieces->GetComponent<vm::ParticleSystem>()->picture, "Chip Cotton");
    // The animation states the game plays.
    auto controller = vm::AnimationLibrary::Load("fighter");
    ASSERT_TRUE(controller);
    // `FindState` gives an index, and 0 is a valid one, so the check is for at least 0; a missing
    // state gives a negative number.
    for (int i = 1; i <= 8; ++i) EXPECT_GE(controller->FindState("Pose " + std::to_string(i)), 0) << i;
    for (const char* s : {"Jump Left", "Jump Right"}) EXPECT_GE(controller->FindState(s), 0) << s;
    EXPECT_TRUE(controller->parameters.count("Pose"));
    // A null curve means that the clip leaves the X scale of Hips alone. That scale carries the
    // mirroring, so a clip with such a curve would write over the way a fighter faces.
    for (const auto& s : controller->states)
        EXPECT_EQ(s.clip.FindCurve("Hips", vm::AnimProperty::ScaleX), nullptr) << s.name << " animates mirroring";
}

// Both fighters come from one template, so a reference that was not redirected while copying would
// still point at the template or at the other copy. The loop follows the references of each copy
// and requires them to end under its own root; the second half then changes one fighter and looks
// for traces in the other.
TEST_F(FighterTest, TwoCopiesAreTwoIndependentFighters) {
    Character* a = Spawn({-3, 0}, true);
    Character* b = Spawn({3, 0}, false);
    for (Character* c : {a, b}) {
        SCOPED_TRACE(c == a ? "first" : "second");
        GameObject* root = c->gameObject();
        for (auto* part : {&c->hips, &c->chest, &c->head, &c->backHand, &c->frontFoot, &c->meleeSpawn})
            EXPECT_TRUE(Inside(part->get(), root));
        for (auto& l : c->activeLimbs) {
            EXPECT_TRUE(Inside(l->gameObject(), root));
            EXPECT_TRUE(l->character.get() == c);
        }
        for (auto& rb : c->rigidbodies) EXPECT_TRUE(Inside(rb->gameObject(), root));
        for (auto& j : c->joints) {
            EXPECT_TRUE(Inside(j->gameObject(), root));
            // The joint's own object and the body at its far end are checked separately. A joint
            // can sit in the right fighter and still be tied to a body outside it.
            ASSERT_TRUE(j->connectedBody());
            EXPECT_TRUE(Inside(j->connectedBody()->gameObject(), root));
        }
        for (auto& s : c->skins) EXPECT_TRUE(Inside(s->gameObject(), root));
        // Arms are components on the root itself, so their object must equal the root, while the
        // objects they refer to may lie anywhere below it.
        for (Arm* arm : {c->backArm.get(), c->frontArm.get()}) {
            ASSERT_NE(arm, nullptr);
            EXPECT_EQ(arm->gameObject(), root);
            EXPECT_TRUE(arm->character.get() == c);
            EXPECT_TRUE(Inside(arm->ik.get(), root));
            EXPECT_TRUE(Inside(arm->mount.get(), root));
            for (auto& rb : arm->rigidbodies) EXPECT_TRUE(Inside(rb->gameObject(), root));
            // Both lengths must be clearly above zero, so an arm whose bones were left unmeasured
            // fails here.
            EXPECT_GT(arm->upperArmLength, 0.1f);
            EXPECT_GT(arm->forearmLength, 0.1f);
        }
        // The two arms refer to each other crosswise, and each must find its partner in the same
        // copy.
        EXPECT_TRUE(c->backArm->otherArm.get() == c->frontArm.get());
        EXPECT_TRUE(c->frontArm->otherArm.get() == c->backArm.get());
        // Effects stay shared templates, never copies.
        EXPECT_TRUE(c->woodenChips->isTemplate());
    }
    // The opponent links are read after two frames have run, and in both directions.
    Frames(2);
    EXPECT_TRUE(a->opponent.get() == b);
    EXPECT_TRUE(b->opponent.get() == a);
    // What happens to one does not happen to the other.
    a->ChangeMaterial(Character::Metal);
    // Only `a` changes material and goes limp. `b` must keep its flag, its kinematic bodies and
    // the health of 4 on its first limb.
    a->Ragdoll();
    EXPECT_FALSE(b->isRagdoll);
    EXPECT_FLOAT_EQ(b->activeLimbs.front()->health, 4);
    for (auto& rb : b->rigidbodies) EXPECT_TRUE(rb->isKinematic());
    // One copy's body parts never collide with each other.
    EXPECT_TRUE(vm::Physics2D::GetIgnoreCollision(a->colliders[0].get(), a->colliders[5].get()));
    // The pair across the two fighters must still collide, or blows would pass through; the
    // ignoring is limited to pairs within one fighter.
    EXPECT_FALSE(vm::Physics2D::GetIgnoreCollision(a->colliders[0].get(), b->colliders[0].get()));
    // Each keeps its own ropes.
    int ropes = 0;
    // A joint counts once if its object has a child named Rope, so 16 means that each of the 16
    // joints has one.
    for (auto& j : a->joints)
        if (j->gameObject()->transform.Find("Rope")) ++ropes;
    EXPECT_EQ(ropes, 16);
}

// Each case takes a fresh built-in skeleton, breaks one thing and expects both a refusal and a
// reason that fits.
TEST(FighterSkeletonTest, BrokenSkeletonsAreRefused) {
    struct Case {
        const char* name;
        void (*breakIt)(FighterSkeleton&);
        // A fragment of the expected message, so the wording around it may change without breaking
        // the test.
        const char* reasonPart;
    };
    const Case cases[] = {
        {"missing part", [](FighterSkeleton& s) { s.parts.pop_back(); }, "17 parts"},
        {"unknown field", [](FighterSkeleton& s) { s.parts[3].field = "tail"; }, "unknown field"},
        {"field twice", [](FighterSkeleton& s) { s.parts[3].field = s.parts[4].field; }, "twice"},
        {"orphan", [](FighterSkeleton& s) { s.parts[5].parentField = "nowhere"; }, "unknown"},
        {"no chest gem", [](FighterSkeleton& s) { s.gems = {{"head", "Gem", {0, 0}, 0, 1, 0}}; }, "chest"},
        {"holder on nothing", [](FighterSkeleton& s) { s.meleeSpawn.parentField = "tail"; }, "unknown"},
        {"layer on nothing", [](FighterSkeleton& s) { s.layers[0].partField = "wing"; }, "unknown"},
    };
    std::string why;
    // The unbroken skeleton has to pass first; otherwise the refusals below would prove nothing
    // about the single change made in each case.
    EXPECT_TRUE(FighterSkeleton::BuiltIn().Valid(&why)) << why;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FighterSkeleton s = FighterSkeleton::BuiltIn();
        c.breakIt(s);
        // Cleared for each case, so that a reason left by the one before cannot satisfy the
        // search.
        why.clear();
        EXPECT_FALSE(s.Valid(&why));
        EXPECT_NE(why.find(c.reasonPart), std::string::npos) << why;
    }
    // The shipped skeleton (or the built-in one standing in for it) is whole.
    EXPECT_TRUE(FighterSkeleton::Load("content/fighter/skeleton.json").Valid(&why)) << why;
    // A path that does not exist still has to yield a whole skeleton, so callers get a usable
    // fighter without the file.
    EXPECT_TRUE(FighterSkeleton::Load("no/such/skeleton.json").Valid(&why)) << why;
}

} // namespace
} // namespace fighter_test
