#pragma once
// Scene objects: a name, a tag, a physics layer, an active flag, a place in the hierarchy,
// a transform and components.
#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace vm {

class GameObject;

// Local pose relative to the parent. World rotation is the angle of the object's drawn x axis, so a
// child of a mirrored (negative x scale) parent turning +10 locally turns -10 in the world.
class Transform {
public:
    Vec3 localPosition{0, 0, 0};
    Vec3 localEulerAngles{0, 0, 0}; // degrees; 2D play uses z
    Vec3 localScale{1, 1, 1};

    GameObject* gameObject() const { return owner_; }
    Transform* parent() const;

    Affine2 LocalMatrix() const;
    Affine2 WorldMatrix() const; // local to world
    Vec2 position() const;
    void SetPosition(Vec2 world);
    void SetPosition(Vec3 world); // keeps z as given in local
    float rotation() const; // world angle, degrees
    void SetRotation(float worldDegrees);
    float localRotation() const { return localEulerAngles.z; }
    // The cosine and sine of the local z angle, as Affine2::CosSinDegrees gives them (kept while
    // the angle holds).
    void LocalCosSin(float& cs, float& sn) const {
        const float deg = localEulerAngles.z;
        if (const uint32_t bits = std::bit_cast<uint32_t>(deg); bits != turnBits_) {
            Affine2::CosSinDegrees(deg, cos_, sin_);
            turnBits_ = bits;
        }
        cs = cos_;
        sn = sin_;
    }
    void SetLocalRotation(float degrees) { localEulerAngles.z = degrees; }
    Vec2 lossyScale() const;
    bool IsMirrored() const { return WorldMatrix().Mirrored(); }

    Vec2 TransformPoint(Vec2 local) const { return WorldMatrix().Apply(local); }
    Vec2 InverseTransformPoint(Vec2 world) const { return WorldMatrix().Inverse().Apply(world); }
    Vec2 TransformDirection(Vec2 local) const; // rotation only (no scale)
    Vec2 right() const;                        // the world direction of the local x axis, unit length
    Vec2 up() const;

    // Child by name or "A/B/C" path, including inactive children.
    Transform* Find(const std::string& path) const;
    int childCount() const;
    Transform* GetChild(int i) const;

private:
    friend class GameObject;
    friend class Engine;
    GameObject* owner_ = nullptr;
    // The cosine and sine of the last local angle seen (by its bits): most angles hold still
    // between frames while their matrices are asked for many times.
    mutable uint32_t turnBits_ = 0; // 0.0f
    mutable float cos_ = 1, sin_ = 0;
};

class GameObject {
public:
    std::string name;
    std::string tag = "Untagged";
    int layer = 0;
    Transform transform;

    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    ~GameObject();

    bool activeSelf() const { return activeSelf_; }
    bool keptOnLoad() const { return keepOnLoad_; } // survives scene loads (DontDestroyOnLoad)
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool on);
    bool isTemplate() const { return isTemplate_; }
    bool isDestroying() const { return destroying_; }
    bool CompareTag(const std::string& t) const { return tag == t; }

    GameObject* parent() const { return parent_; }
    const std::vector<GameObject*>& children() const { return children_; }
    // worldPositionStays keeps the world pose (as far as scale allows), like re-parenting in an editor.
    void SetParent(GameObject* newParent, bool worldPositionStays = true);
    GameObject* root();
    bool IsChildOf(const GameObject* ancestor) const;

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        T* c = new T(std::forward<Args>(args)...);
        AttachComponent(c);
        return c;
    }
    void AttachComponent(Component* c); // takes ownership
    // The first component in order that is a T (destroyed ones do not count).
    template <class T> T* GetComponent() const {
        for (auto& c : components_)
            if (!c->destroyed_)
                if (auto* t = ComponentAs<T>(c.get())) return t;
        return nullptr;
    }
    template <class T> void GetComponents(std::vector<T*>& out) const {
        for (auto& c : components_)
            if (!c->destroyed_)
                if (auto* t = ComponentAs<T>(c.get())) out.push_back(t);
    }
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_ && !isTemplate_) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (auto* ch : children_)
            if (auto* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T> void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_ && !isTemplate_) return;
        GetComponents(out);
        for (auto* ch : children_) ch->GetComponentsInChildren(out, includeInactive);
    }
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        GetComponentsInChildren(out, includeInactive);
        return out;
    }
    template <class T> T* GetComponentInParent() const {
        for (const GameObject* o = this; o; o = o->parent_)
            if (auto* t = o->GetComponent<T>()) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Calls OnMessage(name) on each component of this object. True if one handled it.
    bool SendMessage(const std::string& message);

    ObjRef ref() const { return ObjRef(this); }
    uint32_t handleIndex() const { return idx_; }
    // Marks this object as read by a system that keeps what it saw (the UI): from now on a change
    // to its active flag, its components' enabled flags, its components or its children bumps
    // StructureChanges(), so the reader can tell that nothing moved without walking itself again.
    void Observe() { observed_ = true; }
    bool observed() const { return observed_; }
    static uint64_t StructureChanges() { return structureChanges_; }
    // Changes of parents, children or components anywhere, observed or not (flags not counted).
    static uint64_t HierarchyChanges() { return hierarchyChanges_; }
    uint32_t handleGen() const { return gen_; }

private:
    friend class Engine;
    friend class Transform;
    GameObject() = default;

    std::vector<std::unique_ptr<Component>> components_;
    std::vector<GameObject*> children_;
    GameObject* parent_ = nullptr;
    uint32_t idx_ = 0, gen_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool isTemplate_ = false;
    bool keepOnLoad_ = false;
    bool destroying_ = false;
    bool observed_ = false;
    inline static uint64_t structureChanges_ = 0;
    inline static uint64_t hierarchyChanges_ = 0;
    // Counts a change when one of the objects concerned is observed.
    static void Touched(const GameObject* a, const GameObject* b = nullptr) {
        ++hierarchyChanges_;
        FlagTouched(a, b);
    }
    // An active or enabled flag changed: no parent or component did.
    static void FlagTouched(const GameObject* a, const GameObject* b = nullptr) {
        if ((a && a->observed_) || (b && b->observed_)) ++structureChanges_;
    }
};

inline Transform& Component::transform() const { return owner_->transform; }
template <class T> T* Component::GetComponent() const { return owner_->GetComponent<T>(); }

} // namespace vm
