#pragma once
// Each component lists its fields once through a visitor; copying templates remaps the handles,
// content loading and debug dumps read the same list.
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/Handle.h"
#include "engine/core/Math.h"

namespace vm {

// Names the class a component handle holds by an address of its own, so a handle to a class
// that is only declared still has one. A visitor that fills handles (a screen's binder) maps it
// to the test for that class.
using ComponentKind = const void*;
namespace detail {
template <class T> inline char kKindTag = 0; // writable, so no linker folds two into one
} // namespace detail
template <class T> ComponentKind KindOf() { return &detail::kKindTag<T>; }

class FieldVisitor {
public:
    virtual ~FieldVisitor() = default;
    virtual void Visit(const char* name, int& v) {}
    virtual void Visit(const char* name, float& v) {}
    virtual void Visit(const char* name, bool& v) {}
    virtual void Visit(const char* name, std::string& v) {}
    virtual void Visit(const char* name, Vec2& v) {}
    virtual void Visit(const char* name, Vec3& v) {}
    virtual void Visit(const char* name, Color& v) {}
    virtual void Visit(const char* name, ObjRef& v) {}
    virtual void Visit(const char* name, CompRefBase& v) {}
    // A typed handle with its class; visitors that only move handles see the plain one.
    virtual void Visit(const char* name, CompRefBase& v, ComponentKind kind) { Visit(name, v); }

    template <class T>
    void Visit(const char* name, Ref<T>& r) { Visit(name, static_cast<CompRefBase&>(r), KindOf<T>()); }

    template <class E>
        requires std::is_enum_v<E>
    void Visit(const char* name, E& e) {
        int v = static_cast<int>(e);
        Visit(name, v);
        e = static_cast<E>(v);
    }

    // Records (structs with their own Fields(FieldVisitor&)).
    template <class T>
        requires requires(T t, FieldVisitor& fv) { t.Fields(fv); }
    void Visit(const char* name, T& record) { record.Fields(*this); }

    template <class T>
    void Visit(const char* name, std::vector<T>& list) {
        BeginList(name, list.size());
        for (auto& item : list) Visit(name, item);
        EndList(name);
    }

protected:
    virtual void BeginList(const char* name, size_t size) {}
    virtual void EndList(const char* name) {}
};

} // namespace vm
