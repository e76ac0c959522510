/*
 * Builds, wakes, ticks and frees the object tree, over a slot table that turns an index and
 * generation into a pointer or null. Activation puts components into the live list and the
 * per-hook tick lists, and MakeDead takes them out by leaving nulls, so the loops in Frame can run
 * while hooks change the lists. Destroy and LoadScene only queue work, which Frame carries out
 * after its last systems: destroys, then loads, then compaction. Scene builds raise
 * suspendActivation_ so a scene is complete before its first Awake. The Time calls need a
 * constructed Engine, as they go through the global pointer.
 */
#include "engine/core/Engine.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Events.h"
#include "engine/core/Log.h"

namespace vm {

namespace {
// The latest engine constructed. Its destructor clears this only if no other engine has taken the
// place since.
Engine* g_engine = nullptr;
int g_screenW = 1280, g_screenH = 720;
float g_dpi = 160.0f;
} // namespace

namespace detail {
// Gives 0 while no engine exists, where the Time accessors below need one.
double GameTimeNow() { return g_engine ? g_engine->time().time : 0.0; }
double RealTimeNow() { return g_engine ? g_engine->time().unscaledTime : 0.0; }
} // namespace detail

// Keeps the slot index and generation rather than the pointer, so the reference goes stale by
// itself once FreeSlot raises the generation.
ObjRef::ObjRef(const GameObject* obj) {
    if (obj) {
        idx = obj->handleIndex();
        gen = obj->handleGen();
    }
}

// ---- Time and Screen ----
float Time::deltaTime() { return Engine::Get().time().deltaTime; }
float Time::unscaledDeltaTime() { return Engine::Get().time().unscaledDeltaTime; }
float Time::fixedDeltaTime() { return Engine::Get().time().fixedDeltaTime; }
float Time::fixedUnscaledDeltaTime() { return Engine::Get().time().fixedStep; }
float Time::timeScale() { return Engine::Get().time().timeScale; }
// The clock's last guard: a scale that is no number plays at 1, and one past kMaxTimeScale would
// make a frame's physics and particles run for ever.
void Time::SetTimeScale(float s) {
    // NaN is tested first because it compares false with both bounds and would pass through clamp
    // unchanged. A scale of -2 becomes 0, which is a pause.
    Engine::Get().time().timeScale = std::isnan(s) ? 1.0f : std::clamp(s, 0.0f, kMaxTimeScale);
}
double Time::time() { return Engine::Get().time().time; }
double Time::unscaledTime() { return Engine::Get().time().unscaledTime; }
int Time::frameCount() { return Engine::Get().time().frameCount; }
int Screen::width() { return g_screenW; }
int Screen::height() { return g_screenH; }
float Screen::dpi() { return g_dpi; }
void Screen::Set(int w, int h, float dpi) {
    // At least 1 each way, so a ratio of the two never divides by zero: a 0 by 0 window reads as 1
    // by 1.
    g_screenW = std::max(1, w);
    g_screenH = std::max(1, h);
    g_dpi = dpi;
}

// ---- Engine ----
Engine::Engine() {
    if (g_engine) Log::Warn("a second engine replaces the first");
    g_engine = this;
    slots_.resize(1); // index 0 is "none"
    PublishSlots();
}

Engine::~Engine() {
    // Everything goes with its disable and destroy hooks, as at the end of the application, so
    // components that subscribed to static events leave them.
    while (!roots_.empty()) DestroyNow(roots_.back());
    // StopRoutine and StopRoutines leave an empty handle behind, so the test keeps a coroutine
    // frame from being destroyed twice.
    for (auto& r : routines_)
        if (r.handle) r.handle.destroy();
    routines_.clear();
    // The member list is emptied before the first delete, so nothing reached from a destructor
    // finds a freed template in it.
    auto templates = templates_;
    templates_.clear();
    for (auto* o : templates) delete o;
    // A newer engine may own the global and the published table by now, and then both must stay as
    // they are.
    if (g_engine == this) {
        g_engine = nullptr;
        detail::g_handles = {};
    }
}

// The published table is a raw pointer and a count, so this must follow each growth of slots_,
// which may move the array. A replaced engine publishes nothing.
void Engine::PublishSlots() {
    if (g_engine == this) detail::g_handles = {slots_.data(), static_cast<uint32_t>(slots_.size())};
}

Engine& Engine::Get() { return *g_engine; }
bool Engine::Exists() { return g_engine != nullptr; }

// Reuses the most recently freed slot before growing the table. The generation was raised when the
// slot was freed: if slot 7 was freed at generation 3, its next user gets (7, 4), and an old
// handle (7, 3) resolves to null.
uint32_t Engine::AllocSlot(void* p, bool isObject, uint32_t& genOut) {
    uint32_t idx;
    if (!freeSlots_.empty()) {
        idx = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        idx = static_cast<uint32_t>(slots_.size());
        slots_.push_back({});
        PublishSlots();
    }
    slots_[idx].ptr = p;
    slots_[idx].isObject = isObject;
    genOut = slots_[idx].gen;
    return idx;
}

// Clears the pointer and raises the generation, so old handles fail both while the slot is empty
// and after it is reused. Index 0 is refused, which keeps the reserved slot off the free list.
void Engine::FreeSlot(uint32_t idx) {
    if (idx == 0 || idx >= slots_.size()) return;
    slots_[idx].ptr = nullptr;
    slots_[idx].gen++;
    freeSlots_.push_back(idx);
}

// The kind must match as well as the generation, because the result is an untyped pointer that the
// caller casts to an object or a component.
void* Engine::Resolve(uint32_t idx, uint32_t gen, bool wantObject) const {
    if (idx == 0 || idx >= slots_.size()) return nullptr;
    const Slot& s = slots_[idx];
    if (s.gen != gen || !s.ptr || s.isObject != wantObject) return nullptr;
    return s.ptr;
}

// Makes and lists the object but runs no hooks; waking is left to the caller. Anything made under
// a template is a template too, whatever the argument says.
GameObject* Engine::NewObject(const std::string& name, GameObject* parent, bool isTemplate) {
    auto* obj = new GameObject();
    obj->name = name;
    obj->transform.owner_ = obj;
    obj->isTemplate_ = isTemplate || (parent && parent->isTemplate_);
    obj->idx_ = AllocSlot(obj, true, obj->gen_);
    // An object stands in one list only: its parent's children, templates_ or roots_. Reparent and
    // DestroyNow pick the list to unlink from by the same tests.
    if (parent) {
        obj->parent_ = parent;
        parent->children_.push_back(obj);
        GameObject::Touched(parent);
    } else if (obj->isTemplate_) {
        templates_.push_back(obj);
    } else {
        roots_.push_back(obj);
    }
    return obj;
}

GameObject* Engine::CreateObject(const std::string& name, GameObject* parent) {
    GameObject* obj = NewObject(name, parent, false);
    if (!obj->isTemplate_) {
        if (suspendActivation_ > 0) {
            // Only parentless objects are noted, since Activate goes on from them to their
            // children.
            if (!parent) builtDuringSuspend_.push_back(obj);
        } else if (ParentActive(obj)) {
            Activate(obj);
        }
    }
    return obj;
}

GameObject* Engine::CreateTemplate(const std::string& name) { return NewObject(name, nullptr, true); }

bool Engine::ParentActive(const GameObject* obj) const {
    return !obj->parent_ || obj->parent_->activeInHierarchy_;
}

// On an active object the component wakes here; otherwise Activate wakes it later. The slot is
// taken before Awake, so a handle to the component made inside Awake already resolves.
void Engine::OnComponentAttached(GameObject* obj, Component* c) {
    c->owner_ = obj;
    c->IdentifyType();
    c->idx_ = AllocSlot(c, false, c->gen_);
    GameObject::Touched(obj);
    if (obj->isTemplate_ || suspendActivation_ > 0) return;
    if (obj->activeInHierarchy_) {
        // Set before the call, so a hook that comes back through SetComponentEnabled does not run
        // Awake a second time.
        c->awoken_ = true;
        c->Awake();
        // Read again after Awake, which may have disabled the component, switched its object off
        // or destroyed it.
        if (c->enabled_ && obj->activeInHierarchy_ && !c->destroyed_) MakeLive(c);
    }
}

// Appends to the lists and remembers each position, so MakeDead needs no search. OnEnable runs
// now, while Start waits for RunPendingStarts; a component enabled again after it started gets
// OnEnable but no second Start. The lists are filled before OnEnable, so a component that disables
// itself there is taken out properly.
void Engine::MakeLive(Component* c) {
    if (c->live_) return;
    c->live_ = true;
    c->liveIndex_ = static_cast<int>(live_.size());
    live_.push_back(c);
    // A component with Update and FixedUpdate hooks gets places in ticking_[0] and ticking_[2] and
    // none in ticking_[1].
    for (int k = 0; k < 3; ++k)
        if (c->hooks_ & kTickHooks[k]) {
            c->tickIndex_[k] = static_cast<int>(ticking_[k].size());
            ticking_[k].push_back(c);
        }
    if (!c->started_) pendingStart_.push_back(Ref<Component>(c));
    c->OnEnable();
}

// Entries become null instead of being erased, because a frame loop may be walking the list and
// the other components' stored positions must stay right. The live flag drops first, so a nested
// call from OnDisable returns at once.
void Engine::MakeDead(Component* c) {
    if (!c->live_) return;
    c->live_ = false;
    if (c->liveIndex_ >= 0 && c->liveIndex_ < static_cast<int>(live_.size()) && live_[c->liveIndex_] == c) {
        live_[c->liveIndex_] = nullptr;
        NoteHole(0, static_cast<size_t>(c->liveIndex_));
    }
    c->liveIndex_ = -1;
    for (int k = 0; k < 3; ++k) {
        const int i = c->tickIndex_[k];
        if (i >= 0 && i < static_cast<int>(ticking_[k].size()) && ticking_[k][i] == c) {
            ticking_[k][i] = nullptr;
            NoteHole(k + 1, static_cast<size_t>(i));
        }
        c->tickIndex_[k] = -1;
    }
    c->OnDisable();
}

// Wakes an object's own components before its children. A child whose own flag is off returns at
// the first test, so its whole subtree stays asleep.
void Engine::Activate(GameObject* obj) {
    if (obj->activeInHierarchy_ || !obj->activeSelf_ || obj->isTemplate_) return;
    obj->activeInHierarchy_ = true;
    // Index loops: hooks may add components or children.
    for (size_t i = 0; i < obj->components_.size(); ++i) {
        Component* c = obj->components_[i].get();
        if (c->destroyed_) continue;
        if (!c->awoken_) {
            c->awoken_ = true;
            c->Awake();
        }
        if (!obj->activeInHierarchy_) return; // Awake switched it off
        if (c->enabled_ && !c->destroyed_) MakeLive(c);
        // OnEnable can switch the object off too. The components not reached yet then wait for the
        // next activation.
        if (!obj->activeInHierarchy_) return;
    }
    for (size_t i = 0; i < obj->children_.size(); ++i) Activate(obj->children_[i]);
}

// Children go first, the reverse of Activate. The flag is cleared before the object's own
// OnDisable hooks run, so StartRoutine refuses a routine asked for there.
void Engine::Deactivate(GameObject* obj) {
    if (!obj->activeInHierarchy_) return;
    for (size_t i = 0; i < obj->children_.size(); ++i) Deactivate(obj->children_[i]);
    obj->activeInHierarchy_ = false;
    for (auto& c : obj->components_) {
        StopRoutines(c.get()); // routines stop with their object
        MakeDead(c.get());
    }
}

// Sets the object's own flag, which counts only if the parent is active as well. Under an inactive
// parent, or while activation is suspended, nothing wakes here and a later Activate reads the
// flag.
void Engine::SetActive(GameObject* obj, bool on) {
    if (obj->activeSelf_ == on) return;
    obj->activeSelf_ = on;
    GameObject::FlagTouched(obj);
    if (obj->isTemplate_) return;
    if (on) {
        if (ParentActive(obj) && suspendActivation_ == 0) Activate(obj);
    } else {
        Deactivate(obj);
    }
}

// On an inactive object this only records the wish; Activate reads it later.
void Engine::SetComponentEnabled(Component* c, bool on) {
    if (c->enabled_ == on) return;
    c->enabled_ = on;
    GameObject* obj = c->owner_;
    GameObject::FlagTouched(obj);
    if (!obj || obj->isTemplate_ || !obj->activeInHierarchy_ || c->destroyed_) return;
    if (on) {
        // An earlier component's Awake may enable this one before Activate has reached it, and
        // Awake must still come before OnEnable.
        if (!c->awoken_) {
            c->awoken_ = true;
            c->Awake();
        }
        MakeLive(c);
    } else {
        // Routines keep running while just the component is disabled; they stop when the object is
        // deactivated or the component destroyed.
        MakeDead(c);
    }
}

void Engine::Reparent(GameObject* obj, GameObject* newParent) {
    if (obj->parent_ == newParent) return;
    // The walk starts at the new parent itself, so parenting an object to itself is refused as
    // well.
    for (GameObject* p = newParent; p; p = p->parent_)
        if (p == obj) {
            Log::Error("cannot parent '%s' under its own descendant", obj->name.c_str());
            return;
        }
    GameObject::Touched(obj, obj->parent_);
    GameObject::Touched(newParent);
    // Chosen while parent_ still names the old parent; after the assignment below it would be the
    // wrong list.
    auto& oldList = obj->parent_ ? obj->parent_->children_ : (obj->isTemplate_ ? templates_ : roots_);
    oldList.erase(std::remove(oldList.begin(), oldList.end(), obj), oldList.end());
    obj->parent_ = newParent;
    if (newParent) {
        newParent->children_.push_back(obj);
        if (newParent->keepOnLoad_) obj->keepOnLoad_ = false; // the root decides
    } else {
        (obj->isTemplate_ ? templates_ : roots_).push_back(obj);
    }
    if (obj->isTemplate_) return;
    // A move changes only the inherited half of the state. An object with its own flag on that
    // goes from an active parent to an inactive one is deactivated; between two active parents no
    // hooks run.
    bool shouldBeActive = obj->activeSelf_ && ParentActive(obj);
    if (shouldBeActive && !obj->activeInHierarchy_ && suspendActivation_ == 0) Activate(obj);
    else if (!shouldBeActive && obj->activeInHierarchy_) Deactivate(obj);
}

// Copies the tree without waking it or touching its references. The map takes each source slot
// index to the copy's index and generation, and comps lists the components to remap. Remapping
// waits for the whole tree, since a reference may point to a part not copied yet.
GameObject* Engine::CopyTree(const GameObject* src, GameObject* parent,
                             std::unordered_map<uint32_t, std::pair<uint32_t, uint32_t>>& map,
                             std::vector<std::pair<Component*, const Component*>>& comps) {
    GameObject* obj = NewObject(src->name, parent, false);
    obj->isTemplate_ = parent ? parent->isTemplate_ : false;
    obj->tag = src->tag;
    obj->layer = src->layer;
    obj->activeSelf_ = src->activeSelf_;
    obj->transform.localPosition = src->transform.localPosition;
    obj->transform.localEulerAngles = src->transform.localEulerAngles;
    obj->transform.localScale = src->transform.localScale;
    map[src->idx_] = {obj->idx_, obj->gen_};
    for (auto& c : src->components_) {
        if (c->destroyed_) continue;
        // The copy does not pass through OnComponentAttached, so its owner, type and slot are set
        // here and no Awake runs.
        Component* copy = c->CloneRaw();
        copy->owner_ = obj;
        copy->IdentifyType();
        copy->idx_ = AllocSlot(copy, false, copy->gen_);
        obj->components_.emplace_back(copy);
        map[c->idx_] = {copy->idx_, copy->gen_};
        comps.push_back({copy, c.get()});
    }
    // Children already queued for destruction are left out of the copy.
    for (auto* ch : src->children_)
        if (!ch->destroying_) CopyTree(ch, obj, map, comps);
    return obj;
}

namespace {
// Redirects references between members of the copied tree. If the source child in slot 12 was
// copied to slot 40, a reference to 12 becomes 40 with the generation of slot 40. A reference to
// an object outside the tree is not in the map and keeps its target.
class RemapVisitor : public FieldVisitor {
public:
    explicit RemapVisitor(const std::unordered_map<uint32_t, std::pair<uint32_t, uint32_t>>& m, const Engine& e)
        : map_(m), engine_(e) {}
    using FieldVisitor::Visit;
    void Visit(const char*, ObjRef& r) override { Remap(r.idx, r.gen, true); }
    void Visit(const char*, CompRefBase& r) override { Remap(r.idx, r.gen, false); }

private:
    void Remap(uint32_t& idx, uint32_t& gen, bool isObject) {
        if (!idx) return;
        // Only a live handle into the source tree is remapped; anything else stays as it is.
        if (!engine_.Resolve(idx, gen, isObject)) return;
        // The index alone is enough as a key because Resolve has just matched the generation.
        // Without that check, a stale handle to a slot now used by a source object would be sent
        // to the copy.
        auto it = map_.find(idx);
        if (it == map_.end()) return;
        idx = it->second.first;
        gen = it->second.second;
    }
    const std::unordered_map<uint32_t, std::pair<uint32_t, uint32_t>>& map_;
    const Engine& engine_;
};
} // namespace

GameObject* Engine::Instantiate(const GameObject* original, GameObject* parent) {
    if (!original) {
        Log::Error("Instantiate of a missing object");
        return nullptr;
    }
    std::unordered_map<uint32_t, std::pair<uint32_t, uint32_t>> map;
    std::vector<std::pair<Component*, const Component*>> comps;
    // A count and not a flag, so a copy made during a scene build leaves activation suspended when
    // it is done.
    ++suspendActivation_;
    GameObject* copy = CopyTree(original, parent, map, comps);
    --suspendActivation_;
    if (!parent) { // CopyTree put it in templates_ or roots_ by its parent; a root copy is live
        copy->isTemplate_ = false;
    }
    RemapVisitor remap(map, *this);
    // Comes before Activate, so Awake already sees references to the copy's own parts and not to
    // the original's.
    for (auto& [c, src] : comps) c->Fields(remap);
    // During a scene build a root copy joins the list that DoLoadScene wakes, while a copy with a
    // parent is left to that parent's activation.
    if (!copy->isTemplate_ && suspendActivation_ == 0 && ParentActive(copy)) Activate(copy);
    else if (suspendActivation_ > 0 && !parent) builtDuringSuspend_.push_back(copy);
    return copy;
}

GameObject* Engine::Instantiate(const GameObject* original, Vec2 position, float rotation, GameObject* parent) {
    if (!original) {
        Log::Error("Instantiate of a missing object");
        return nullptr;
    }
    // Place the copy before it wakes, so Awake sees its pose.
    std::unordered_map<uint32_t, std::pair<uint32_t, uint32_t>> map;
    std::vector<std::pair<Component*, const Component*>> comps;
    ++suspendActivation_;
    GameObject* copy = CopyTree(original, parent, map, comps);
    --suspendActivation_;
    copy->transform.SetPosition(position);
    copy->transform.SetRotation(rotation);
    RemapVisitor remap(map, *this);
    for (auto& [c, src] : comps) c->Fields(remap);
    if (!copy->isTemplate_ && suspendActivation_ == 0 && ParentActive(copy)) Activate(copy);
    else if (suspendActivation_ > 0 && !parent) builtDuringSuspend_.push_back(copy);
    return copy;
}

// The delay runs on game time: 2 seconds asked for at time 10 fall due at 12, which takes 4 real
// seconds at a time scale of 0.5 and does not come during a pause. Until then the object is not
// marked, and Find still returns it.
void Engine::Destroy(GameObject* obj, float delaySeconds) {
    if (!obj) return;
    if (delaySeconds > 0) {
        delayedDestroy_.push_back({ObjRef(obj), time_.time + delaySeconds});
        return;
    }
    if (obj->destroying_) return;
    // From here on Find skips the object and repeated calls queue nothing, but its hooks and its
    // memory last until ProcessDestroys.
    obj->destroying_ = true;
    pendingDestroy_.push_back(ObjRef(obj));
}

// Queuing a component twice does no harm: the first destruction frees its slot, and the second
// reference then gives null.
void Engine::Destroy(Component* c) {
    if (!c || c->destroyed_) return;
    pendingDestroyComponents_.push_back(Ref<Component>(c));
}

// Routines stop first, then OnDisable runs, then OnDestroy, the last only if Awake ever ran.
void Engine::DestroyComponentNow(Component* c) {
    if (c->destroyed_) return;
    GameObject* obj = c->owner_;
    GameObject::Touched(obj);
    StopRoutines(c);
    MakeDead(c);
    c->destroyed_ = true;
    if (c->awoken_) c->OnDestroy();
    // Freed after the hook, so handles to the component still resolve inside OnDestroy.
    FreeSlot(c->idx_);
    auto& list = obj->components_;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == c) {
            list.erase(it);
            break;
        }
}

void Engine::DestroyNow(GameObject* obj) {
    // Disable first (whole subtree), then destroy hooks, then free.
    GameObject::Touched(obj, obj->parent_);
    Deactivate(obj);
    // Collects the subtree with each parent ahead of its children, and OnDestroy runs in that
    // order.
    std::vector<GameObject*> order;
    std::vector<GameObject*> stack{obj};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        order.push_back(o);
        for (auto* ch : o->children_) stack.push_back(ch);
    }
    for (auto* o : order) {
        o->destroying_ = true;
        for (auto& c : o->components_) {
            if (c->destroyed_) continue;
            StopRoutines(c.get());
            // Set before OnDestroy, so a Destroy or StartRoutine for this component from its own
            // hook is refused.
            c->destroyed_ = true;
            if (c->awoken_) c->OnDestroy();
        }
    }
    // Unlink from the parent or the root lists.
    if (obj->parent_) {
        auto& sib = obj->parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), obj), sib.end());
    } else {
        // Each object is listed once; erasing the one entry moves the rest in one block (a scene
        // load takes its roots away one after another from the front).
        auto& list = obj->isTemplate_ ? templates_ : roots_;
        if (auto it = std::find(list.begin(), list.end(), obj); it != list.end()) list.erase(it);
    }
    // Slots are freed only after the last OnDestroy, so hooks in the subtree can still resolve
    // handles to one another.
    for (auto* o : order) {
        for (auto& c : o->components_) FreeSlot(c->idx_);
        FreeSlot(o->idx_);
    }
    obj->parent_ = nullptr;
    delete obj; // deletes children through ~GameObject
}

// Hooks and deletion happen inside the call, so pointers into the tree are dead when it returns.
void Engine::DestroyImmediate(GameObject* obj) {
    if (obj) DestroyNow(obj);
}

void Engine::DontDestroyOnLoad(GameObject* obj) {
    if (!obj) return;
    // The flag goes on the root because DoLoadScene looks only at roots, so the whole tree is kept
    // with it.
    obj->root()->keepOnLoad_ = true;
}

// Walks depth first in list order; pushing in reverse makes the first child come off the stack
// first. With roots A and B and a child C under A, the order is A, C, B. An inactive object hides
// its whole subtree.
GameObject* Engine::Find(const std::string& name) const {
    std::vector<GameObject*> stack(roots_.rbegin(), roots_.rend());
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        if (!o->activeInHierarchy_) continue;
        if (o->name == name && !o->destroying_) return o;
        for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) stack.push_back(*it);
    }
    return nullptr;
}

std::vector<GameObject*> Engine::FindObjectsWithTag(const std::string& tag) const {
    std::vector<GameObject*> out;
    std::vector<GameObject*> stack(roots_.rbegin(), roots_.rend());
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        if (!o->activeInHierarchy_) continue;
        if (o->tag == tag && !o->destroying_) out.push_back(o);
        for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) stack.push_back(*it);
    }
    return out;
}

// The first match in hierarchy order, at the cost of a full walk.
GameObject* Engine::FindWithTag(const std::string& tag) const {
    auto all = FindObjectsWithTag(tag);
    return all.empty() ? nullptr : all.front();
}

// Counts entries and not the list's size, which includes the holes MakeDead leaves.
size_t Engine::liveComponentCount() const {
    size_t n = 0;
    for (auto* c : live_) n += c != nullptr;
    return n;
}

// ---- Scenes ----
void Engine::SetBuildList(std::vector<SceneInfo> scenes) { scenes_ = std::move(scenes); }

// Points into the build list, so it holds only until SetBuildList replaces that list.
const SceneInfo* Engine::scene(int index) const {
    if (index < 0 || index >= sceneCount()) return nullptr;
    return &scenes_[index];
}

// Of two scenes with the same name the earlier one is found.
int Engine::SceneIndexByName(const std::string& name) const {
    for (int i = 0; i < sceneCount(); ++i)
        if (scenes_[i].name == name) return i;
    return -1;
}

// Empty before the first load, when the active index is -1.
std::string Engine::activeSceneName() const {
    const SceneInfo* s = scene(activeScene_);
    return s ? s->name : std::string();
}

// The index is checked when asked for, so ProcessSceneLoads gets only indexes that were valid at
// that time.
void Engine::LoadScene(int index) {
    if (!scene(index)) {
        Log::Error("scene %d is not in the build list", index);
        return;
    }
    pendingLoads_.push_back(index);
}

void Engine::LoadScene(const std::string& name) {
    int index = SceneIndexByName(name);
    if (index < 0) {
        Log::Error("scene '%s' is not in the build list", name.c_str());
        return;
    }
    pendingLoads_.push_back(index);
}

// Objects not kept are deleted inside this call, so a hook of one of them has to use LoadScene,
// which waits for the end of the frame.
void Engine::LoadSceneNow(int index) {
    if (!scene(index)) {
        Log::Error("scene %d is not in the build list", index);
        return;
    }
    DoLoadScene(index);
}

// Both kinds of scene handler draw their ids from one counter, so no id stands for one of each.
int Engine::AddSceneLoadedHandler(std::function<void(int)> fn) {
    int id = nextHandlerId_++;
    sceneLoaded_.push_back({id, std::move(fn)});
    return id;
}

void Engine::RemoveSceneLoadedHandler(int id) {
    sceneLoaded_.erase(std::remove_if(sceneLoaded_.begin(), sceneLoaded_.end(),
                                      [id](auto& h) { return h.first == id; }),
                       sceneLoaded_.end());
}

int Engine::AddSceneBuildingHandler(std::function<void(int)> fn) {
    int id = nextHandlerId_++;
    sceneBuilding_.push_back({id, std::move(fn)});
    return id;
}

void Engine::RemoveSceneBuildingHandler(int id) {
    sceneBuilding_.erase(std::remove_if(sceneBuilding_.begin(), sceneBuilding_.end(),
                                        [id](auto& h) { return h.first == id; }),
                         sceneBuilding_.end());
}

void Engine::DoLoadScene(int index) {
    // Everything not kept goes, with its hooks.
    auto roots = roots_;
    for (auto* r : roots)
        if (!r->keepOnLoad_) DestroyNow(r);
    // Drops requests for objects that just went. Those for kept objects stay queued for
    // ProcessDestroys.
    pendingDestroy_.erase(std::remove_if(pendingDestroy_.begin(), pendingDestroy_.end(),
                                         [](const ObjRef& r) { return !r.get(); }),
                          pendingDestroy_.end());
    // Set before the building handlers run, so they already read the new scene as the active one.
    activeScene_ = index;
    {
        auto building = sceneBuilding_; // a handler may leave
        for (auto& handler : building) {
            const int id = handler.first;
            // The id is looked up in the current list, so a handler removed by an earlier one is
            // not called. One added during this walk is not in the copy and first hears of the
            // next load.
            if (std::any_of(sceneBuilding_.begin(), sceneBuilding_.end(), [id](auto& h) { return h.first == id; }))
                handler.second(index);
        }
    }
    // Nothing the build creates wakes until it returns, so the first Awake finds the scene's other
    // objects already constructed.
    ++suspendActivation_;
    builtDuringSuspend_.clear();
    if (scenes_[index].build) scenes_[index].build();
    --suspendActivation_;
    auto built = std::move(builtDuringSuspend_);
    builtDuringSuspend_.clear();
    // Roots wake in the order they were built. One that got a parent during the build is left to
    // that parent's Activate.
    for (auto* o : built)
        if (Resolve(o->idx_, o->gen_, true) && !o->parent_) Activate(o);
    // Sent once the roots have woken, so components that subscribed in Awake or OnEnable hear of
    // their own scene's load, while their Start is still to come.
    Events::Emit("scene_loaded", {{"index", index}, {"name", scenes_[index].name}});
    auto handlers = sceneLoaded_; // a handler may subscribe or leave
    for (auto& handler : handlers) {
        const int id = handler.first;
        bool stillThere = std::any_of(sceneLoaded_.begin(), sceneLoaded_.end(), [id](auto& h) { return h.first == id; });
        if (stillThere) handler.second(index);
    }
}

void Engine::ProcessSceneLoads() {
    // Loads asked for in this frame happen in order; the last one stays.
    while (!pendingLoads_.empty()) {
        int index = pendingLoads_.front();
        // Removed before the load, whose hooks may ask for another scene; that request joins the
        // end of the list and is served in this same loop.
        pendingLoads_.erase(pendingLoads_.begin());
        DoLoadScene(index);
    }
}

// ---- Routines ----
RoutineId Engine::StartRoutine(Component* owner, Routine r) {
    Routine::Handle h = r.Release();
    if (!h) return 0;
    if (!owner || owner->destroyed_ || !owner->owner_ || !owner->owner_->activeInHierarchy_) {
        Log::Dev("routine not started: its component is inactive");
        h.destroy();
        return 0;
    }
    RoutineId id = nextRoutineId_++;
    routines_.push_back({id, owner, h});
    // Run at once to the first wait, like a normal call.
    h.resume();
    if (h.done()) {
        // Looked up by id, because the body may have started other routines and moved the entries.
        auto it = std::find_if(routines_.begin(), routines_.end(), [id](auto& e) { return e.id == id; });
        if (it != routines_.end()) {
            it->handle.destroy();
            routines_.erase(it);
        }
    }
    // A routine that finished without waiting still returns its id; stopping it later finds
    // nothing and does nothing.
    return id;
}

// Stopped routines keep an empty entry until RunRoutines sweeps them, so the list's size would
// count too many.
size_t Engine::routineCount() const {
    return static_cast<size_t>(std::count_if(routines_.begin(), routines_.end(), [](auto& e) { return bool(e.handle); }));
}

// Empties the entry without erasing it, which keeps the positions used by a RunRoutines pass in
// progress.
void Engine::StopRoutine(RoutineId id) {
    for (auto& e : routines_)
        if (e.id == id && e.handle) {
            e.handle.destroy();
            e.handle = {};
        }
}

void Engine::StopRoutines(Component* owner) {
    for (auto& e : routines_)
        if (e.owner == owner && e.handle) {
            e.handle.destroy();
            e.handle = {};
        }
}

// Runs twice a frame: once before drawing for the ordinary waits, and once after drawing for
// end-of-frame waits alone.
void Engine::RunRoutines(bool endOfFrame) {
    // Only routines that exist now; ones started during this pass wait for the next.
    size_t n = routines_.size();
    for (size_t i = 0; i < n && i < routines_.size(); ++i) {
        Routine::Handle h = routines_[i].handle;
        if (!h) continue;
        auto& p = h.promise();
        bool ready = false;
        switch (p.kind) {
        case WaitKind::EndOfFrame: ready = endOfFrame; break;
        case WaitKind::NextFrame: ready = !endOfFrame; break;
        // The small slack absorbs rounding in the summed clock: at 0.9999999999999999 a wait until
        // 1 is over, instead of taking one more frame.
        case WaitKind::GameSeconds: ready = !endOfFrame && time_.time >= p.until - 1e-9; break;
        case WaitKind::RealSeconds: ready = !endOfFrame && time_.unscaledTime >= p.until - 1e-9; break;
        // A wait without a predicate counts as fulfilled.
        case WaitKind::Until: ready = !endOfFrame && (!p.predicate || p.predicate()); break;
        case WaitKind::None: ready = !endOfFrame; break;
        }
        if (!ready) continue;
        // Reset before the body runs, because the next wait it reaches writes its own kind here
        // and a later reset would wipe that out.
        p.kind = WaitKind::None;
        h.resume();
        // The routine may have stopped itself or others; find it again by id.
        if (i < routines_.size() && routines_[i].handle == h && h.done()) {
            h.destroy();
            routines_[i].handle = {};
        }
    }
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [](auto& e) { return !e.handle; }),
                    routines_.end());
}

// ---- Systems and the frame ----
int Engine::AddSystem(Phase phase, std::function<void(float)> fn) {
    int id = nextSystemId_++;
    systems_.push_back({id, phase, std::move(fn)});
    return id;
}

void Engine::RemoveSystem(int id) {
    systems_.erase(std::remove_if(systems_.begin(), systems_.end(), [id](auto& s) { return s.id == id; }),
                   systems_.end());
}

// Systems of one phase run in the order they were added.
void Engine::RunSystems(Phase phase, float dt) {
    for (size_t i = 0; i < systems_.size(); ++i)
        if (systems_[i].phase == phase) systems_[i].fn(dt);
}

void Engine::RunPendingStarts() {
    // Starting may create more components; they start in this same pass.
    for (size_t i = 0; i < pendingStart_.size(); ++i) {
        Component* c = pendingStart_[i].get();
        // A component disabled before its Start is dropped here and queued again by MakeLive. One
        // switched off and on again may be queued twice, and started_ skips the second entry.
        if (!c || c->started_ || !c->live_ || c->destroyed_) continue;
        c->started_ = true;
        c->Start();
    }
    pendingStart_.clear();
}

// Closes up lists with enough holes and rewrites the stored positions. For A, null, B, null, C the
// first hole is at 1, so B moves to 1 and C to 2, and the list shrinks to 3.
void Engine::CompactLive() {
    auto close = [this](std::vector<Component*>& list, int k) {
        // A hole costs the loops one test; closing up costs a pass over the rest of the list.
        if (holes_[k] == 0 || holes_[k] * 4 < list.size()) return;
        size_t w = firstHole_[k];
        for (size_t r = w; r < list.size(); ++r) {
            Component* c = list[r];
            if (!c) continue;
            list[w] = c;
            if (k == 0) c->liveIndex_ = static_cast<int>(w);
            else c->tickIndex_[k - 1] = static_cast<int>(w);
            ++w;
        }
        list.resize(w);
        holes_[k] = 0;
        firstHole_[k] = 0;
    };
    close(live_, 0);
    for (int k = 0; k < 3; ++k) close(ticking_[k], k + 1);
}

void Engine::ProcessDestroys() {
    // A request that has come due joins the ordinary queue and is carried out further down in this
    // same call.
    for (size_t i = 0; i < delayedDestroy_.size();) {
        if (time_.time >= delayedDestroy_[i].at - 1e-9) {
            if (GameObject* o = delayedDestroy_[i].obj.get()) Destroy(o);
            delayedDestroy_.erase(delayedDestroy_.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
    // Repeats because OnDestroy and OnDisable hooks may queue more. Each queue is taken out before
    // it is walked, so additions go to the next turn.
    while (!pendingDestroyComponents_.empty() || !pendingDestroy_.empty()) {
        auto comps = std::move(pendingDestroyComponents_);
        pendingDestroyComponents_.clear();
        for (auto& r : comps)
            if (Component* c = r.get()) DestroyComponentNow(c);
        auto objs = std::move(pendingDestroy_);
        pendingDestroy_.clear();
        for (auto& r : objs)
            if (GameObject* o = r.get()) DestroyNow(o);
    }
}

void Engine::Frame(float realDt) {
    if (realDt < 0) realDt = 0;
    // Only game time and physics are capped. A hitch of 0.5 seconds adds 0.5 to unscaledTime but,
    // at the default maximum, just 0.1 to the game clock at scale 1.
    float clamped = std::min(realDt, time_.maximumDeltaTime);
    time_.frameCount++;
    time_.unscaledDeltaTime = realDt;
    time_.unscaledTime += realDt;

    // Before physics, since the tick loops skip components that have not started.
    RunPendingStarts();

    // Physics steps follow real time; each step simulates fixedStep * timeScale of game time,
    // so slow motion stays smooth and a pause stops the simulation.
    accumulator_ += clamped;
    int steps = 0;
    // With the default step of 1/60 and nothing carried over, a frame of 0.04 seconds runs 2 steps
    // and carries about 0.0067 on. The slack lets a frame just short of a step by rounding still
    // run it.
    while (accumulator_ + 1e-7 >= time_.fixedStep) {
        accumulator_ -= time_.fixedStep;
        // The step has already been taken off the accumulator, so surplus time is used up without
        // being simulated: a frame of 0.1 seconds owes 6 steps, and with the default limit 4 run
        // and 2 are dropped.
        if (steps >= time_.maxStepsPerFrame) continue; // drop the rest: never spiral
        ++steps;
        float stepDt = time_.fixedStep * time_.timeScale;
        // At time scale 0 the steps are used up but not simulated, so the end of a pause brings no
        // burst of steps.
        if (stepDt <= 0) continue;
        time_.fixedDeltaTime = stepDt;
        time_.deltaTime = stepDt;
        time_.inFixedStep = true;
        const auto& fixed = ticking_[2];
        // The count is taken first, so components that go live during the loop wait for the next
        // pass. It stays in range because only CompactLive shortens these lists.
        size_t n = fixed.size();
        for (size_t i = 0; i < n; ++i)
            if (Component* c = fixed[i]; c && c->started_) c->FixedUpdate();
        RunSystems(Phase::FixedStep, stepDt);
        time_.fixedTime += stepDt;
        time_.inFixedStep = false;
    }
    // The slack above can take the accumulator slightly below zero.
    if (accumulator_ < 0) accumulator_ = 0;

    // Replaces the step length left by physics with the frame's own. The game clock moves here, so
    // inside FixedUpdate Time::time() still reads the previous frame's value.
    time_.deltaTime = clamped * time_.timeScale;
    time_.time += time_.deltaTime;

    // Components that went live during the physics steps start here, ahead of their first Update.
    RunPendingStarts();
    RunSystems(Phase::BeforeUpdate, time_.deltaTime);
    {
        const auto& update = ticking_[0];
        size_t n = update.size();
        for (size_t i = 0; i < n; ++i)
            if (Component* c = update[i]; c && c->started_) c->Update();
    }
    RunSystems(Phase::Animation, time_.deltaTime);
    {
        const auto& late = ticking_[1];
        size_t n = late.size();
        for (size_t i = 0; i < n; ++i)
            if (Component* c = late[i]; c && c->started_) c->LateUpdate();
    }
    RunSystems(Phase::AfterLate, time_.deltaTime);
    // After LateUpdate and before drawing, so what routines change shows in this frame.
    RunRoutines(false);
    RunSystems(Phase::Render, time_.deltaTime);
    RunRoutines(true);
    RunSystems(Phase::EndOfFrame, time_.deltaTime);
    // Destroys come before loads, so a LoadScene called from OnDestroy is still served in this
    // frame.
    ProcessDestroys();
    ProcessSceneLoads();
    // Done when no tick loop is walking the lists, as moving entries would make one skip or repeat
    // components.
    CompactLive();
    Events::EndFrame();
}

// Reaches live components only; disabled ones and those on inactive objects are not told.
void Engine::ApplicationPause(bool paused) {
    size_t n = live_.size();
    for (size_t i = 0; i < n; ++i)
        if (Component* c = live_[i]) c->OnApplicationPause(paused);
}

void Engine::ApplicationQuit() {
    size_t n = live_.size();
    for (size_t i = 0; i < n; ++i)
        if (Component* c = live_[i]) c->OnApplicationQuit();
    // Set after the hooks, so unless RequestQuit was called, quitRequested still reads false
    // inside them.
    quitRequested_ = true;
}

} // namespace vm
