/*
 * Plays one state of a controller at a time and writes its pose into the transforms. The shared
 * hook calls Advance in the animation phase: it takes a due transition, moves the time while
 * noting the events it crosses, samples the pose, sends the events and lastly tries the
 * transitions again if a pass has ended. A change of state or controller raises generation_, by
 * which the event loop notices that a handler has switched away. Paths are resolved when a state
 * is first sampled and kept until Rebind or a new controller.
 */
#include "engine/anim/Animator.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/EngineHook.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace vm {

namespace {

// More passes than this in one step are skipped without events: the clip is far too short for
// the step, and firing hundreds of events in one frame helps nobody.
constexpr int kMaxPassesPerStep = 64;

// Built on the first call and shared by the animators, which join it while enabled. The clock is
// chosen on each run, so useUnscaledTime can be switched during play.
detail::EngineHook<Animator>& Hook() {
    static detail::EngineHook<Animator> hook(Phase::Animation, [](Animator& a, float) {
        a.Advance(a.useUnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime());
    });
    return hook;
}

// currentStateName returns a reference, so its empty answer needs a string that outlives the call.
const std::string kNoState;

} // namespace

// The copy shares the controller but has no state yet, so it begins in the default one. Its
// bindings are sized but left unbound, because those of the source point at the source's own
// objects.
Animator::Animator(const Animator& o)
    : Component(o),
      controllerName(o.controllerName),
      speed(o.speed),
      useUnscaledTime(o.useUnscaledTime),
      controller_(o.controller_),
      params_(o.params_) {
    if (controller_) {
        bindings_.resize(controller_->states.size());
        bound_.assign(controller_->states.size(), false);
    }
}

// A controller set in code or taken over by copying wins over controllerName. After a failed load
// Advance returns at once and the transforms stay as they are.
void Animator::Awake() {
    if (!controller_ && !controllerName.empty()) {
        auto c = AnimationLibrary::Load(controllerName);
        if (c) SetController(std::move(c));
        else Log::Error("Animator on %s: controller \"%s\" not loaded", gameObject()->name.c_str(), controllerName.c_str());
    }
}

void Animator::OnEnable() { Hook().Join(this); }
void Animator::OnDisable() { Hook().Leave(this); }

void Animator::SetController(std::shared_ptr<const AnimatorController> c) {
    controller_ = std::move(c);
    // With -1, EnsureState enters the default state at the next Advance or Sample.
    state_ = -1;
    time_ = 0;
    passes_ = 0;
    finished_ = false;
    ++generation_;
    bindings_.clear();
    bound_.clear();
    if (!controller_) return;
    // Keep values already set; add the controller's defaults for the rest.
    for (const auto& [name, def] : controller_->parameters)
        if (!params_.count(name)) params_[name] = def;
    // Bindings indexes both lists by state without a range check, so they must be as long as
    // states.
    bindings_.resize(controller_->states.size());
    bound_.assign(controller_->states.size(), false);
}

// An unknown name is logged but still stored, and values set before a controller arrives survive
// SetController. No transition runs here; Advance sees the value when it next tests them.
void Animator::SetInteger(const std::string& name, int value) {
    if (controller_ && !controller_->parameters.count(name))
        Log::Warn("Animator on %s: no parameter \"%s\"", gameObject() ? gameObject()->name.c_str() : "?", name.c_str());
    params_[name] = value;
}

int Animator::GetInteger(const std::string& name) const {
    auto it = params_.find(name);
    if (it == params_.end()) {
        Log::Warn("Animator on %s: no parameter \"%s\"", gameObject() ? gameObject()->name.c_str() : "?", name.c_str());
        return 0;
    }
    return it->second;
}

bool Animator::HasParameter(const std::string& name) const { return params_.count(name) > 0; }

bool Animator::HasState(const std::string& stateName) const {
    return controller_ && controller_->FindState(stateName) >= 0;
}

// Restarts the state even if it is already playing. The pose is not written until the next Advance
// or Sample.
bool Animator::Play(const std::string& stateName, float normalizedTime) {
    int s = controller_ ? controller_->FindState(stateName) : -1;
    if (s < 0) {
        Log::Warn("Animator on %s: no state \"%s\"", gameObject() ? gameObject()->name.c_str() : "?", stateName.c_str());
        return false;
    }
    const AnimationClip& clip = controller_->states[s].clip;
    // 0.25 of a 2-second clip starts at 0.5 s; NaN and infinity count as 0.
    float t = Clamp01(std::isfinite(normalizedTime) ? normalizedTime : 0) * clip.length;
    // The end of a looping clip is the start of its next pass. A once-clip may start at its end,
    // and the next Advance then finishes it.
    if (clip.loop && t >= clip.length) t = 0;
    Enter(s, t);
    return true;
}

const std::string& Animator::currentStateName() const {
    if (!controller_ || state_ < 0) return kNoState;
    return controller_->states[state_].name;
}

float Animator::normalizedTime() const {
    if (!controller_ || state_ < 0) return 0;
    float len = controller_->states[state_].clip.length;
    if (finished_) return 1;
    // Two full passes plus 0.5 s of a 2-second clip read 2.25.
    return static_cast<float>(passes_) + time_ / len;
}

// Clears just the flags; Bindings searches the paths again when a state is next sampled.
void Animator::Rebind() { bound_.assign(bound_.size(), false); }

void Animator::Enter(int state, float time) {
    state_ = state;
    time_ = time;
    passes_ = 0;
    finished_ = false;
    ++generation_;
}

void Animator::EnsureState() {
    if (controller_ && state_ < 0 && !controller_->states.empty()) Enter(controller_->DefaultStateIndex(), 0);
}

// The first match in list order wins, and at most one transition is taken per call. Its conditions
// must all hold, and a parameter without a value fails its condition.
bool Animator::TakeTransitions(bool passEnded) {
    const std::string& cur = controller_->states[state_].name;
    for (const auto& t : controller_->transitions) {
        bool any = t.from.empty() || t.from == "Any State";
        if (!any && t.from != cur) continue;
        // Otherwise an any-state transition whose conditions stay true would restart its target on
        // every step.
        if (t.to == cur) continue;
        if (t.atEnd && !passEnded) continue;
        bool ok = true;
        for (const auto& c : t.conditions) {
            auto it = params_.find(c.parameter);
            if (it == params_.end() || !c.Holds(it->second)) {
                ok = false;
                break;
            }
        }
        if (!ok) continue;
        int s = controller_->FindState(t.to);
        if (s < 0) continue;
        Enter(s, 0);
        return true;
    }
    return false;
}

const std::vector<ObjRef>& Animator::Bindings(int state) {
    if (!bound_[state]) {
        // Set even if a path turns out to be missing, so the warning does not return every frame.
        bound_[state] = true;
        auto& b = bindings_[state];
        b.clear();
        const AnimationClip& clip = controller_->states[state].clip;
        for (const auto& c : clip.curves) {
            Transform* tr = c.path.empty() ? &transform() : transform().Find(c.path);
            if (!tr)
                Log::Warn("Animator on %s: state \"%s\" animates \"%s\", which is not there", gameObject()->name.c_str(),
                          controller_->states[state].name.c_str(), c.path.c_str());
            // A missing object gets an empty entry, which keeps index i here equal to index i in
            // clip.curves.
            b.push_back(tr ? ObjRef(tr->gameObject()) : ObjRef());
        }
    }
    return bindings_[state];
}

void Animator::SampleAt(int state, float t) {
    const AnimationClip& clip = controller_->states[state].clip;
    const auto& b = Bindings(state);
    for (size_t i = 0; i < clip.curves.size(); ++i) {
        GameObject* o = b[i].get();
        if (!o) continue;
        const AnimationCurve& c = clip.curves[i];
        float v = c.Evaluate(t);
        Transform& tr = o->transform;
        // Each curve writes one component, so whatever the clip does not key keeps its value, even
        // one left by the previous state.
        switch (c.property) {
        case AnimProperty::PositionX: tr.localPosition.x = v; break;
        case AnimProperty::PositionY: tr.localPosition.y = v; break;
        case AnimProperty::Rotation: tr.localEulerAngles.z = v; break;
        case AnimProperty::ScaleX: tr.localScale.x = v; break;
        case AnimProperty::ScaleY: tr.localScale.y = v; break;
        }
    }
}

void Animator::Sample() {
    EnsureState();
    if (state_ >= 0) SampleAt(state_, time_);
}

void Animator::Advance(float dt) {
    if (!controller_ || controller_->states.empty()) return;
    EnsureState();
    // Must come before st and clip are taken, since it may change state_.
    TakeTransitions(false);

    const AnimState& st = controller_->states[state_];
    const AnimationClip& clip = st.clip;
    float step = dt * speed * st.speed;
    if (!(step >= 0)) { // negative or NaN
        if (!warnedSpeed_) {
            Log::Warn("Animator on %s: playing backwards is not supported; holding the pose", gameObject()->name.c_str());
            warnedSpeed_ = true;
        }
        step = 0;
    }

    // Collect the events crossed by this step: each covers [from, to) of one pass.
    std::vector<int> crossed;
    // Half-open ranges make an event on a boundary fire once: one at 0.5 is passed over by the
    // step from 0.4 to 0.5 and taken by the step from 0.5 to 0.6.
    auto collect = [&](float from, float to) {
        for (size_t i = 0; i < clip.events.size(); ++i) {
            float et = clip.events[i].time;
            if (et >= from && et < to) crossed.push_back(static_cast<int>(i));
        }
    };
    // A finished clip counts as ended on later steps too, so an atEnd transition whose conditions
    // come true afterwards is still taken.
    bool passEnded = finished_;
    float len = clip.length;
    if (!clip.loop) {
        if (!finished_) {
            float end = time_ + step;
            if (end >= len) {
                collect(time_, len);
                // Events at or past the end fire as the clip finishes.
                for (size_t i = 0; i < clip.events.size(); ++i)
                    if (clip.events[i].time >= len) crossed.push_back(static_cast<int>(i));
                time_ = len;
                finished_ = true;
                passEnded = true;
            } else {
                collect(time_, end);
                time_ = end;
            }
        }
    } else {
        float remaining = step;
        if (remaining > len * kMaxPassesPerStep) {
            // With a length of 0.5 and a step of 50.25 there are 100 passes: 36 are added here
            // without events, and the remaining 32.25 s run through the loop as 64 passes plus
            // 0.25 s.
            passes_ += static_cast<int>(remaining / len) - kMaxPassesPerStep;
            remaining = std::fmod(remaining, len) + len * kMaxPassesPerStep;
        }
        while (remaining > 0) {
            float end = time_ + remaining;
            if (end < len) {
                collect(time_, end);
                time_ = end;
                break;
            }
            // At 1.5 s of a 2-second clip with 1 s to go, this covers [1.5, 2), leaves 0.5 s, and
            // the next round covers [0, 0.5). The subtraction needs the old time_, so it comes
            // before the reset.
            collect(time_, len);
            remaining -= len - time_;
            time_ = 0;
            ++passes_;
            passEnded = true;
        }
    }

    // Written before the events are sent, so handlers find this step's pose.
    SampleAt(state_, time_);

    // Events may play another state, switch the animator off or destroy the object.
    unsigned gen = generation_;
    Ref<Animator> self(this);
    for (int idx : crossed) {
        // Both texts are copied because the handler may replace the controller or destroy the
        // object, and the log line still needs them.
        std::string method = clip.events[idx].method;
        std::string owner = gameObject()->name;
        if (!gameObject()->SendMessage(method))
            Log::Dev("Animation event \"%s\" on %s found no receiver", method.c_str(), owner.c_str());
        Animator* me = self.get();
        // Tested before clip is touched again, since clip may be gone along with its controller.
        // Returning also skips the end-of-pass transitions, which were meant for the state that
        // was left.
        if (!me || me != this || !isActiveAndEnabled() || generation_ != gen) return;
    }
    // A state entered here is sampled on the next step at the earliest, so this frame still shows
    // the old state's last pose. Time past the end is not carried over.
    if (passEnded) TakeTransitions(true);
}

} // namespace vm
