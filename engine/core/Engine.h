#pragma once
// The engine: owns every object, runs the frame, loads scenes, keeps time.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"

namespace vm {

struct TimeState {
    double time = 0;          // game seconds
    double unscaledTime = 0;  // real seconds
    double fixedTime = 0;     // game seconds simulated by physics
    float deltaTime = 0;      // this frame's game seconds (inside a physics step: the step)
    float unscaledDeltaTime = 0;
    float timeScale = 1;
    float fixedStep = 1.0f / 60.0f; // real seconds per physics step
    float fixedDeltaTime = 1.0f / 60.0f; // game seconds per physics step (fixedStep * timeScale)
    float maximumDeltaTime = 0.1f;
    int maxStepsPerFrame = 4;
    int frameCount = 0;
    bool inFixedStep = false;
};

// Static-style access to the running engine's clock, as the game reads it.
struct Time {
    static float deltaTime();
    static float unscaledDeltaTime();
    static float fixedDeltaTime();
    static float fixedUnscaledDeltaTime(); // the step's real length, whatever the time scale
    static float timeScale();
    static constexpr float kMaxTimeScale = 100;
    static void SetTimeScale(float s);
    static double time();
    static double unscaledTime();
    static int frameCount();
};

struct Screen {
    static int width();
    static int height();
    static float dpi();
    static void Set(int w, int h, float dpi = 160.0f);
};

enum class Phase {
    FixedStep,   // after components' FixedUpdate, with the step's game seconds (physics runs here)
    BeforeUpdate, // after the physics steps, before any Update (input sampling)
    Animation,   // after Update, before LateUpdate
    AfterLate,   // after LateUpdate (camera follow)
    Render,      // drawing
    EndOfFrame,  // after end-of-frame routines, before destroys and scene loads
};

struct SceneInfo {
    std::string name;
    std::function<void()> build; // creates the scene's objects
};

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    static Engine& Get();
    static bool Exists();

    // Objects.
    GameObject* CreateObject(const std::string& name, GameObject* parent = nullptr);
    GameObject* CreateTemplate(const std::string& name); // a tree that is never live
    // Deep copy of an object tree (a template or a live object). References into the copied tree
    // are remapped to the copy. The copy wakes at once.
    GameObject* Instantiate(const GameObject* original, GameObject* parent = nullptr);
    GameObject* Instantiate(const GameObject* original, Vec2 position, float rotation, GameObject* parent = nullptr);
    void Destroy(GameObject* obj, float delaySeconds = 0);
    void Destroy(Component* c);
    void DestroyImmediate(GameObject* obj);
    void DontDestroyOnLoad(GameObject* obj);

    GameObject* Find(const std::string& name) const; // active objects only
    GameObject* FindWithTag(const std::string& tag) const;
    std::vector<GameObject*> FindObjectsWithTag(const std::string& tag) const;
    template <class T> T* FindObjectOfType(bool includeInactive = false) const {
        for (auto* r : roots_)
            if (auto* t = r->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T> std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (auto* r : roots_) r->GetComponentsInChildren(out, includeInactive);
        return out;
    }
    const std::vector<GameObject*>& roots() const { return roots_; }
    size_t liveComponentCount() const;

    // Scenes.
    void SetBuildList(std::vector<SceneInfo> scenes);
    int sceneCount() const { return static_cast<int>(scenes_.size()); }
    const SceneInfo* scene(int index) const;
    int SceneIndexByName(const std::string& name) const;
    void LoadScene(int index);               // at the end of the frame
    void LoadScene(const std::string& name); // at the end of the frame
    void LoadSceneNow(int index);            // boot and tests
    int activeSceneIndex() const { return activeScene_; }
    std::string activeSceneName() const;
    // Called once per load, after the new scene's objects woke.
    int AddSceneLoadedHandler(std::function<void(int index)> fn);
    void RemoveSceneLoadedHandler(int id);
    // Called once per load after the old scene is gone and before the new one is built: the
    // point where a round begins (the recorder keeps the random state from here).
    int AddSceneBuildingHandler(std::function<void(int index)> fn);
    void RemoveSceneBuildingHandler(int id);

    // Time and the frame.
    TimeState& time() { return time_; }
    const TimeState& time() const { return time_; }
    void Frame(float realDeltaSeconds);
    int AddSystem(Phase phase, std::function<void(float dt)> fn);
    void RemoveSystem(int id);
    // Real seconds carried towards the next physics step (kept and restored with a round).
    double stepAccumulator() const { return accumulator_; }
    void SetStepAccumulator(double seconds) { accumulator_ = seconds; }

    // Application events from the platform.
    void ApplicationPause(bool paused);
    void ApplicationQuit();
    bool quitRequested() const { return quitRequested_; }
    void RequestQuit() { quitRequested_ = true; }

    // Routines (through Component::StartRoutine).
    RoutineId StartRoutine(Component* owner, Routine r);
    void StopRoutine(RoutineId id);
    void StopRoutines(Component* owner);
    size_t routineCount() const;

    // Handles.
    void* Resolve(uint32_t idx, uint32_t gen, bool wantObject) const;

    // Called by GameObject/Component.
    void OnComponentAttached(GameObject* obj, Component* c);
    void SetActive(GameObject* obj, bool on);
    void SetComponentEnabled(Component* c, bool on);
    void Reparent(GameObject* obj, GameObject* newParent);

private:
    using Slot = detail::HandleSlot;
    struct RoutineEntry {
        RoutineId id;
        Component* owner;
        Routine::Handle handle;
    };
    struct SystemEntry {
        int id;
        Phase phase;
        std::function<void(float)> fn;
    };

    uint32_t AllocSlot(void* p, bool isObject, uint32_t& genOut);
    void PublishSlots();
    void FreeSlot(uint32_t idx);
    GameObject* NewObject(const std::string& name, GameObject* parent, bool isTemplate);
    GameObject* CopyTree(const GameObject* src, GameObject* parent,
                         std::unordered_map<uint32_t, std::pair<uint32_t, uint32_t>>& map,
                         std::vector<std::pair<Component*, const Component*>>& comps);
    void Activate(GameObject* obj);   // when it becomes active in hierarchy
    void Deactivate(GameObject* obj); // when it stops being active in hierarchy
    void MakeLive(Component* c);
    void MakeDead(Component* c);
    void DestroyNow(GameObject* obj);
    void DestroyComponentNow(Component* c);
    void RunPendingStarts();
    void RunRoutines(bool endOfFrame);
    void RunSystems(Phase phase, float dt);
    void ProcessDestroys();
    void ProcessSceneLoads();
    void DoLoadScene(int index);
    void CompactLive();
    bool ParentActive(const GameObject* obj) const;

    std::vector<Slot> slots_;
    std::vector<uint32_t> freeSlots_;
    std::vector<GameObject*> roots_;
    std::vector<GameObject*> templates_;
    std::vector<Component*> live_;
    // The live components whose class has each frame hook (Update, LateUpdate, FixedUpdate), in
    // the order they became live, as live_ has them: the frame visits only those.
    static constexpr uint32_t kTickHooks[3] = {kHookUpdate, kHookLateUpdate, kHookFixedUpdate};
    std::vector<Component*> ticking_[3];
    // Holes (nulls) left by components that stopped, per list: live_, then ticking_[0..2]. The
    // loops skip them; a list is closed up, keeping its order, only once they are a fair part of
    // it, and from its first hole on.
    size_t holes_[4] = {0, 0, 0, 0};
    size_t firstHole_[4] = {0, 0, 0, 0};
    void NoteHole(int list, size_t at) {
        if (holes_[list]++ == 0 || at < firstHole_[list]) firstHole_[list] = at;
    }
    std::vector<Ref<Component>> pendingStart_;
    std::vector<ObjRef> pendingDestroy_;
    std::vector<Ref<Component>> pendingDestroyComponents_;
    struct Delayed { ObjRef obj; double at; };
    std::vector<Delayed> delayedDestroy_;
    std::vector<RoutineEntry> routines_;
    RoutineId nextRoutineId_ = 1;
    std::vector<SystemEntry> systems_;
    int nextSystemId_ = 1;
    std::vector<SceneInfo> scenes_;
    std::vector<int> pendingLoads_;
    int activeScene_ = -1;
    std::vector<std::pair<int, std::function<void(int)>>> sceneLoaded_;
    std::vector<std::pair<int, std::function<void(int)>>> sceneBuilding_;
    int nextHandlerId_ = 1;
    int suspendActivation_ = 0;
    std::vector<GameObject*> builtDuringSuspend_;
    TimeState time_;
    double accumulator_ = 0;
    bool quitRequested_ = false;
};

inline void Destroy(GameObject* obj, float delay = 0) { Engine::Get().Destroy(obj, delay); }

} // namespace vm
