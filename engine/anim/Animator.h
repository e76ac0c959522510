#pragma once
// Plays an AnimatorController on the object's children: one state at a time, chosen by Play() or by
// the controller's transitions on integer parameters. Runs in the engine's animation phase, after
// the frame updates. A disabled Animator leaves the transforms as they are.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/anim/AnimatorController.h"
#include "engine/core/GameObject.h"

namespace vm {

class Animator : public Component {
    VM_COMPONENT(Animator)
public:
    std::string controllerName; // content/animations/<name>.json, loaded when it wakes
    float speed = 1;
    bool useUnscaledTime = false;

    Animator() = default;
    Animator(const Animator& o); // settings and parameter values; never the playing state or bindings

    void Fields(FieldVisitor& v) override {
        v.Visit("controller", controllerName);
        v.Visit("speed", speed);
        v.Visit("useUnscaledTime", useUnscaledTime);
    }
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    void SetController(std::shared_ptr<const AnimatorController> c);
    const AnimatorController* controller() const { return controller_.get(); }

    void SetInteger(const std::string& name, int value);
    int GetInteger(const std::string& name) const; // 0 (and a log line) when missing
    bool HasParameter(const std::string& name) const;

    // Starts a state from normalizedTime (0..1 of its length). False (and a log line) if missing.
    bool Play(const std::string& stateName, float normalizedTime = 0);
    bool HasState(const std::string& stateName) const;

    const std::string& currentStateName() const;
    bool IsInState(const std::string& stateName) const { return currentStateName() == stateName; }
    float stateTime() const { return time_; }  // seconds into the current pass
    float normalizedTime() const;              // passes so far + fraction; a finished once-clip reads 1
    bool isFinished() const { return finished_; } // a once-clip reached its end

    // One animation step of dt seconds (the engine calls it every frame; tests may call it).
    void Advance(float dt);
    // Writes the current state's pose at the current time, without advancing.
    void Sample();
    // Forget the path bindings (after the hierarchy changed shape).
    void Rebind();

private:
    struct Pending {
        int state;
        int event;
    };
    void EnsureState();
    void Enter(int state, float time);
    bool TakeTransitions(bool passEnded);
    const std::vector<ObjRef>& Bindings(int state);
    void SampleAt(int state, float t);

    std::shared_ptr<const AnimatorController> controller_;
    std::unordered_map<std::string, int> params_;
    int state_ = -1;
    float time_ = 0;
    int passes_ = 0;
    bool finished_ = false;
    unsigned generation_ = 0; // bumps on every state change, so events of a left state stop
    std::vector<std::vector<ObjRef>> bindings_;
    std::vector<bool> bound_;
    bool warnedSpeed_ = false;
};

} // namespace vm
