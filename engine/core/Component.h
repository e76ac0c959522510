#pragma once
// The base of every behaviour. The engine calls the hooks; game code overrides what it needs.
#include <atomic>
#include <cstdint>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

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

// The hooks a component class overrides. The engine calls only those: most components override
// two or three of the many, and a call that does nothing still costs a trip through the vtable.
enum ComponentHook : uint32_t {
    kHookUpdate = 1u << 0,
    kHookLateUpdate = 1u << 1,
    kHookFixedUpdate = 1u << 2,
    kHookCollisionEnter = 1u << 3,
    kHookCollisionStay = 1u << 4,
    kHookCollisionExit = 1u << 5,
    kHookTriggerEnter = 1u << 6,
    kHookTriggerStay = 1u << 7,
    kHookTriggerExit = 1u << 8,
    kHookBecameInvisible = 1u << 9,
    kAllHooks = (1u << 10) - 1,
};

// One per component class, made by VM_COMPONENT: a small index for per-type lookup caches and
// the hooks the class overrides.
struct ComponentType {
    static constexpr uint32_t kUnknown = ~0u;
    const std::type_info* info;
    uint32_t index;
    uint32_t hooks;
    ComponentType(const std::type_info& t, uint32_t overridden) : info(&t), index(Next()), hooks(overridden) {}

private:
    static uint32_t Next() {
        static std::atomic<uint32_t> next{0};
        return next++;
    }
};

class Component;
template <class T> T* ComponentAs(Component* c);

class Component {
public:
    Component() = default;
    // Copies carry the settings of a component, never its identity or state in the engine.
    Component(const Component& o) : enabled_(o.enabled_) {}
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    virtual const char* TypeName() const = 0;
    virtual Component* CloneRaw() const = 0;
    virtual const ComponentType& componentType() const = 0;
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
    // The hooks (ComponentHook bits) this component's class overrides.
    uint32_t hooks() const { return hooks_; }

private:
    friend class Engine;
    friend class GameObject;
    template <class T> friend T* ComponentAs(Component* c);
    // Reads the class identity; a class derived from a component without its own VM_COMPONENT
    // is not the class its identity names, so it gets no index and every hook.
    void IdentifyType() {
        const ComponentType& t = componentType();
        const bool exact = &typeid(*this) == t.info;
        typeIndex_ = exact ? t.index : ComponentType::kUnknown;
        hooks_ = exact ? t.hooks : kAllHooks;
    }
    GameObject* owner_ = nullptr;
    uint32_t typeIndex_ = ComponentType::kUnknown;
    uint32_t hooks_ = kAllHooks;
    uint32_t idx_ = 0, gen_ = 0;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool live_ = false; // receiving frame hooks
    bool destroyed_ = false;
    int liveIndex_ = -1;
    int tickIndex_[3] = {-1, -1, -1}; // in the engine's lists of Update, LateUpdate, FixedUpdate
};

template <class T>
Ref<T>::Ref(const T* p) {
    if (p) {
        idx = p->handleIndex();
        gen = p->handleGen();
    }
}

namespace detail {
// Per target type: whether a component class (by index) is one. 0 not known yet, 1 no, 2 yes.
template <class T> inline std::vector<uint8_t> g_isA;
} // namespace detail

// The component as a T, or none: what dynamic_cast answers, but asked once per pair of classes.
template <class T> T* ComponentAs(Component* c) {
    if constexpr (std::is_base_of_v<T, Component>) {
        return c;
    } else {
        const uint32_t index = c->typeIndex_;
        if (index == ComponentType::kUnknown) return dynamic_cast<T*>(c);
        std::vector<uint8_t>& known = detail::g_isA<T>;
        if (index >= known.size()) known.resize(index + 1, 0);
        uint8_t& k = known[index];
        if (k == 0) k = dynamic_cast<T*>(c) ? 2 : 1;
        if (k == 1) return nullptr;
        if constexpr (std::is_base_of_v<Component, T> && requires { static_cast<T*>(std::declval<Component*>()); }) return static_cast<T*>(c);
        else return dynamic_cast<T*>(c); // an interface beside Component
    }
}
template <class T> const T* ComponentAs(const Component* c) { return ComponentAs<const T>(const_cast<Component*>(c)); }

} // namespace vm

#define VM_DETAIL_HOOK(T, name, bit)                                                                \
    (std::is_same_v<decltype(&T::name), decltype(&vm::Component::name)> ? 0u : static_cast<uint32_t>(bit))

// Inside each concrete component class.
#define VM_COMPONENT(T)                                                                             \
public:                                                                                            \
    const char* TypeName() const override { return #T; }                                           \
    vm::Component* CloneRaw() const override { return new T(*this); }                              \
    const vm::ComponentType& componentType() const override {                                      \
        static const vm::ComponentType type(                                                       \
            typeid(T), VM_DETAIL_HOOK(T, Update, vm::kHookUpdate) |                                \
                           VM_DETAIL_HOOK(T, LateUpdate, vm::kHookLateUpdate) |                    \
                           VM_DETAIL_HOOK(T, FixedUpdate, vm::kHookFixedUpdate) |                  \
                           VM_DETAIL_HOOK(T, OnCollisionEnter, vm::kHookCollisionEnter) |          \
                           VM_DETAIL_HOOK(T, OnCollisionStay, vm::kHookCollisionStay) |            \
                           VM_DETAIL_HOOK(T, OnCollisionExit, vm::kHookCollisionExit) |            \
                           VM_DETAIL_HOOK(T, OnTriggerEnter, vm::kHookTriggerEnter) |              \
                           VM_DETAIL_HOOK(T, OnTriggerStay, vm::kHookTriggerStay) |                \
                           VM_DETAIL_HOOK(T, OnTriggerExit, vm::kHookTriggerExit) |                \
                           VM_DETAIL_HOOK(T, OnBecameInvisible, vm::kHookBecameInvisible));        \
        return type;                                                                               \
    }
