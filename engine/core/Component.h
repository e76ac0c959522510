#pragma once
// The base of every behaviour. The engine calls the hooks; game code overrides what it needs.
#include <cstdint>
#include <string>

#include "engine/core/Fields.h"
#include "engine/core/Handle.h"
#include "engine/core/Routine.h"

namespace vm {

class GameObject;
class Transform;
struct Collision; // engine/physics
class Collider;   // engine/physics
class Engine;

using RoutineId = uint64_t;

class Component {
public:
    Component() = default;
    // Copies carry the settings of a component, never its identity or state in the engine.
    Component(const Component& o) : enabled_(o.enabled_) {}
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    virtual const char* TypeName() const = 0;
    virtual Component* CloneRaw() const = 0;
    // Lists the fields (for template copies, content loading and dumps).
    virtual void Fields(FieldVisitor& v) {}

    // Lifecycle hooks.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    // Physics hooks (called after each physics step).
    virtual void OnCollisionEnter(const Collision& c) {}
    virtual void OnCollisionStay(const Collision& c) {}
    virtual void OnCollisionExit(const Collision& c) {}
    virtual void OnTriggerEnter(Collider* other) {}
    virtual void OnTriggerStay(Collider* other) {}
    virtual void OnTriggerExit(Collider* other) {}
    virtual void OnBecameInvisible() {}
    // Application hooks.
    virtual void OnApplicationPause(bool paused) {}
    virtual void OnApplicationQuit() {}
    // A named message (SendMessage, animation events). Return true when handled.
    virtual bool OnMessage(const std::string& name) { return false; }

    GameObject* gameObject() const { return owner_; }
    Transform& transform() const;
    bool enabled() const { return enabled_; }
    void SetEnabled(bool on);
    bool isActiveAndEnabled() const;
    bool isStarted() const { return started_; }

    template <class T> T* GetComponent() const;

    RoutineId StartRoutine(Routine r);
    void StopRoutine(RoutineId id);
    void StopAllRoutines();

    uint32_t handleIndex() const { return idx_; }
    uint32_t handleGen() const { return gen_; }

private:
    friend class Engine;
    friend class GameObject;
    GameObject* owner_ = nullptr;
    uint32_t idx_ = 0, gen_ = 0;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool live_ = false; // receiving frame hooks
    bool destroyed_ = false;
    int liveIndex_ = -1;
};

template <class T>
Ref<T>::Ref(const T* p) {
    if (p) {
        idx = p->handleIndex();
        gen = p->handleGen();
    }
}

} // namespace vm

// Inside each concrete component class.
#define VM_COMPONENT(T)                                                                             \
public:                                                                                            \
    const char* TypeName() const override { return #T; }                                           \
    vm::Component* CloneRaw() const override { return new T(*this); }
