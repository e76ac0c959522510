#pragma once
// Generational handles: a handle to a destroyed object or component reads as none.
#include <cstdint>
#include <functional>

namespace vm {

class GameObject;
class Component;

namespace detail {
void* ResolveSlot(uint32_t idx, uint32_t gen, bool wantObject);
}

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
