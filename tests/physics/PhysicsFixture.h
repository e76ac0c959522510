/*
 * Tests build on PhysicsTest: they place objects through its builders, then advance the engine by
 * a fixed time per frame, so elapsed game time depends on the frame count and not on the wall
 * clock. A Recorder added to an object tallies the contact callbacks that arrive there for later
 * checks. The objects live in the fixture's engine, so pointers from the builders must not outlast
 * it or an earlier destroy.
 */
#pragma once
// A fresh engine and physics world per test, with builders for the usual small scenes.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics.h"

namespace vm::test {

constexpr float kFrame = 1.0f / 60.0f;

// Counts and keeps what the physics layer reports to an object.
class Recorder : public Component {
    VM_COMPONENT(Recorder)
public:
    int enters = 0, stays = 0, exits = 0;
    int triggerEnters = 0, triggerStays = 0, triggerExits = 0;
    int invisible = 0;
    std::vector<Collision> collisions; // enter events
    // Borrowed pointers, not removed on exit: one may outlive its collider.
    std::vector<Collider*> triggerOthers;
    std::vector<std::string> exitedNames; // who left, read while it still existed
    std::function<void(const Collision&)> onEnter;

    void OnCollisionEnter(const Collision& c) override {
        ++enters;
        collisions.push_back(c);
        // Called after the count and the list are updated, so a hook already finds this contact in
        // both.
        if (onEnter) onEnter(c);
    }
    void OnCollisionStay(const Collision&) override { ++stays; }
    void OnCollisionExit(const Collision&) override { ++exits; }
    void OnTriggerEnter(Collider* other) override {
        ++triggerEnters;
        triggerOthers.push_back(other);
    }
    void OnTriggerStay(Collider*) override { ++triggerStays; }
    void OnTriggerExit(Collider* other) override {
        ++triggerExits;
        exitedNames.push_back(other->gameObject()->name);
    }
    void OnBecameInvisible() override { ++invisible; }
};

class PhysicsTest : public ::testing::Test {
protected:
    // The engine member is already built when this body runs.
    PhysicsTest() {
        Layers::ResetToDefaults();
        Log::SetQuiet(true);
    }
    // Runs before the engine member is destroyed, so logging is back on during its teardown.
    ~PhysicsTest() override { Log::SetQuiet(false); }

    // Frames(30) is half a second of game time.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Frame(kFrame);
    }

    // The size is the full extent: a box 1 high centred at y 0.5 rests on a floor whose top is at
    // y 0.
    GameObject* Box(const char* name, Vec2 pos, Vec2 size, RigidbodyType2D type = RigidbodyType2D::Dynamic,
                    GameObject* parent = nullptr) {
        GameObject* o = engine.CreateObject(name, parent);
        // Under a parent, pos is still a world position; without one, local and world are the
        // same.
        if (parent) o->transform.SetPosition(pos);
        else o->transform.localPosition = Vec3(pos);
        auto* rb = o->AddComponent<Rigidbody2D>();
        rb->SetBodyType(type);
        o->AddComponent<BoxCollider2D>()->SetSize(size);
        return o;
    }

    GameObject* Ball(const char* name, Vec2 pos, float radius, RigidbodyType2D type = RigidbodyType2D::Dynamic) {
        GameObject* o = engine.CreateObject(name);
        o->transform.localPosition = Vec3(pos);
        o->AddComponent<Rigidbody2D>()->SetBodyType(type);
        o->AddComponent<CircleCollider2D>()->SetRadius(radius);
        return o;
    }

    // A fixed shape with no body.
    GameObject* Wall(const char* name, Vec2 pos, Vec2 size, const char* layer = "Default") {
        GameObject* o = engine.CreateObject(name);
        o->transform.localPosition = Vec3(pos);
        o->layer = Layers::NameToLayer(layer);
        o->AddComponent<BoxCollider2D>()->SetSize(size);
        return o;
    }

    static Rigidbody2D* Body(GameObject* o) { return o->GetComponent<Rigidbody2D>(); }
    // Asks for the base type, so it serves boxes and circles alike.
    static Collider* Col(GameObject* o) { return o->GetComponent<Collider>(); }

    Engine engine;
};

} // namespace vm::test
