#pragma once
// The state machine an Animator plays: named states (each a clip at a speed), integer parameters
// with defaults, and transitions chosen by conditions on the parameters. Shared, read-only data:
// every Animator using it keeps its own parameter values and current state.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/anim/AnimationClip.h"

namespace vm {

enum class CompareOp { Equals, NotEquals, Greater, Less };

struct AnimCondition {
    std::string parameter;
    CompareOp op = CompareOp::Equals;
    int value = 0;
    bool Holds(int v) const;
};

struct AnimTransition {
    std::string from; // "" = from any state (never into the state already playing)
    std::string to;
    std::vector<AnimCondition> conditions; // all must hold
    bool atEnd = false; // only once the current pass of `from` has ended
};

struct AnimState {
    std::string name;
    AnimationClip clip;
    float speed = 1;
};

class AnimatorController {
public:
    std::string name;
    std::vector<AnimState> states;
    std::map<std::string, int> parameters; // name -> default value
    std::vector<AnimTransition> transitions;
    std::string defaultState; // "" = the first state

    AnimState& AddState(AnimationClip clip, float speed = 1); // the state takes the clip's name
    AnimatorController& AddParameter(const std::string& param, int defaultValue = 0);
    // A transition from any state into `to` while param == value.
    AnimatorController& AddTransition(const std::string& from, const std::string& to, const std::string& param,
                                      CompareOp op, int value);
    AnimatorController& AddExitTransition(const std::string& from, const std::string& to);

    int FindState(const std::string& stateName) const; // -1 when missing
    int DefaultStateIndex() const;

    // {"name", "parameters": {"Pose": 1}, "defaultState", "states": [clip objects + "speed"],
    //  "transitions": [{"from", "to", "when": [["Pose", "==", 3]], "atEnd"}]}
    static std::optional<AnimatorController> FromJson(const nlohmann::json& j, std::string* error);
    nlohmann::json ToJson() const;
};

// Controllers loaded from content/animations/<name>.json, each read once and then shared.
namespace AnimationLibrary {
void SetDirectory(const std::string& dir); // default "content/animations"
std::shared_ptr<const AnimatorController> Load(const std::string& name); // null (and a log line) on failure
std::shared_ptr<const AnimatorController> LoadFile(const std::string& path);
void Clear();
} // namespace AnimationLibrary

} // namespace vm
