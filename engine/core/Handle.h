#pragma once
// Generational handles: a handle to a destroyed object or component reads as none.
#include <cstdint>
#include <functional>

namespace vm {

class GameObject;
class Component;

namespace detail {
struct HandleSlot {
    void* ptr = nullptr;
    uint32_t gen = 1;
    bool isObject = false;
};
// The running engine's slots, published by the engine whenever they move; none while no
// engine runs. Kept here so reading a handle is a few loads, not a call.
struct HandleTable {
    const HandleSlot* slots = nullptr;
    uint32_t count = 0;
};
inline HandleTable g_handles;

inline void* ResolveSlot(uint32_t idx, uint32_t gen, bool wantObject) {
    if (idx >= g_handles.count) return nullptr;
    const HandleSlot& s = g_handles.slots[idx];
    return s.gen == gen && s.isObject == wantObject ? s.ptr : nullptr; // slot 0 never holds one
}
} // namespace detail

struct ObjRef {
    uint32_t idx = 0, gen = 0;
    ObjRef() = default;
    ObjRef(std::nullptr_t) {}
    ObjRef(const GameObject* obj); // defined in GameObject.h's companion .cpp
    GameObject* get() const { return idx ? static_cast<GameObject*>(detail::ResolveSlot(idx, gen, true)) : nullptr; }
    GameObject* operator->() const { return get(); }
    GameObject& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const ObjRef& o) const { return idx == o.idx && gen == o.gen; }
    void reset() { idx = gen = 0; }
};

struct CompRefBase {
    uint32_t idx = 0, gen = 0;
    Component* getBase() const {
        return idx ? static_cast<Component*>(detail::ResolveSlot(idx, gen, false)) : nullptr;
    }
    bool operator==(const CompRefBase& o) const { return idx == o.idx && gen == o.gen; }
    void reset() { idx = gen = 0; }
};

// A typed component handle. Build it only from a T*, so the cast back is sound.
template <class T>
struct Ref : CompRefBase {
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(const T* p);
    template <class U>
        requires std::is_base_of_v<T, U>
    Ref(const Ref<U>& o) {
        idx = o.idx;
        gen = o.gen;
    }
    T* get() const { return static_cast<T*>(getBase()); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return getBase() != nullptr; }
};

} // namespace vm

template <>
struct std::hash<vm::ObjRef> {
    size_t operator()(const vm::ObjRef& r) const noexcept { return (size_t(r.gen) << 32) ^ r.idx; }
};
