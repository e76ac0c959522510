/*
 * Builds animator controllers in code or from JSON, writes them back, and loads them from files
 * through a cache. States, transitions and parameters refer to each other by name, and FindState
 * turns a state name into the index that Animator plays. FromJson reads parameters and states
 * before transitions, so that the names a transition uses can be checked against them. Load turns
 * a name into a path for LoadFile, which parses the file and hands out one shared read-only
 * controller per path.
 */
#include "engine/anim/AnimatorController.h"
#include "engine/core/ContentFiles.h"
#include "engine/core/ContentNumbers.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"

namespace vm {

namespace {

const char* OpName(CompareOp op) {
    switch (op) {
    case CompareOp::Equals: return "==";
    case CompareOp::NotEquals: return "!=";
    case CompareOp::Greater: return ">";
    case CompareOp::Less: return "<";
    }
    return "==";
}

// Accepts exactly the four spellings OpName writes. Another one, such as "<=", gives nullopt,
// which FromJson reports; on integers "<= 3" can be written as "< 4".
std::optional<CompareOp> OpFromName(const std::string& s) {
    if (s == "==") return CompareOp::Equals;
    if (s == "!=") return CompareOp::NotEquals;
    if (s == ">") return CompareOp::Greater;
    if (s == "<") return CompareOp::Less;
    return std::nullopt;
}

// FromJson stores an absent "from" as the empty string, so both spellings have to count as any
// state.
bool IsAnyState(const std::string& from) { return from.empty() || from == "Any State"; }

} // namespace

// The parameter stands on the left: with > and a value of 3, a parameter of 4 holds and one of 3
// does not.
bool AnimCondition::Holds(int v) const {
    switch (op) {
    case CompareOp::Equals: return v == value;
    case CompareOp::NotEquals: return v != value;
    case CompareOp::Greater: return v > value;
    case CompareOp::Less: return v < value;
    }
    return false;
}

// The state takes its clip's name. Replacing one keeps its index, and the returned reference may
// dangle once another state is added.
AnimState& AnimatorController::AddState(AnimationClip clip, float speed) {
    // Copied now because the clip is moved from below.
    std::string n = clip.name;
    int existing = FindState(n);
    if (existing >= 0) {
        Log::Warn("Animator controller \"%s\": state \"%s\" replaced", name.c_str(), n.c_str());
        states[existing] = AnimState{n, std::move(clip), speed};
        return states[existing];
    }
    states.push_back(AnimState{n, std::move(clip), speed});
    return states.back();
}

AnimatorController& AnimatorController::AddParameter(const std::string& param, int defaultValue) {
    parameters[param] = defaultValue;
    return *this;
}

// Animator tries transitions in the order they were added, so a more specific one belongs before a
// general one. State names are not checked here; Animator skips a transition whose target is
// unknown.
AnimatorController& AnimatorController::AddTransition(const std::string& from, const std::string& to,
                                                      const std::string& param, CompareOp op, int value) {
    transitions.push_back(AnimTransition{from, to, {AnimCondition{param, op, value}}, false});
    // A condition on a parameter without a value fails, so the parameter is declared as 0 here. A
    // default given earlier is kept.
    if (!parameters.count(param)) parameters[param] = 0;
    return *this;
}

// Having no conditions, it is taken as soon as a pass ends, which on a looping clip means after
// the first pass.
AnimatorController& AnimatorController::AddExitTransition(const std::string& from, const std::string& to) {
    transitions.push_back(AnimTransition{from, to, {}, true});
    return *this;
}

int AnimatorController::FindState(const std::string& stateName) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == stateName) return static_cast<int>(i);
    return -1;
}

// Gives -1 just for a controller without states; an unknown defaultState falls back to the first
// state.
int AnimatorController::DefaultStateIndex() const {
    if (states.empty()) return -1;
    int i = defaultState.empty() ? 0 : FindState(defaultState);
    return i >= 0 ? i : 0;
}

std::optional<AnimatorController> AnimatorController::FromJson(const nlohmann::json& j, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<AnimatorController> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (!j.is_object()) return fail("a controller must be an object");
    AnimatorController c;
    // value() throws if the key holds another type, so the type is tested first. A missing name is
    // accepted and reads as empty.
    if (j.contains("name") && !j["name"].is_string()) return fail("a controller's name must be text");
    c.name = j.value("name", std::string());
    if (j.contains("parameters")) {
        if (!j["parameters"].is_object()) return fail("parameters must be an object of names and integers");
        for (auto it = j["parameters"].begin(); it != j["parameters"].end(); ++it) {
            int v = 0;
            // To the JSON library 1.0 is a float and not an integer, so it is refused just like
            // 1.5.
            if (!it->is_number_integer() || !ContentInt(*it, v))
                return fail("parameter \"" + it.key() + "\" must be an integer");
            c.parameters[it.key()] = v;
        }
    }
    if (!j.contains("states") || !j["states"].is_array() || j["states"].empty())
        return fail("a controller needs a list of states");
    for (const auto& s : j["states"]) {
        std::string why;
        // A state is a clip object with an optional speed beside the clip's own keys; the clip
        // reader ignores the extra key.
        auto clip = AnimationClip::FromJson(s, &why);
        if (!clip) return fail(why);
        float speed = 1;
        if (s.contains("speed")) {
            if (!ContentFloat(s["speed"], speed)) return fail("state \"" + clip->name + "\": speed must be a number");
        }
        // Transitions find states by name, and FindState would return the first of two equal ones,
        // leaving the second unreachable.
        if (c.FindState(clip->name) >= 0) return fail("state \"" + clip->name + "\" appears twice");
        // Braced initialisers run from left to right, so the name is copied before the clip is
        // moved.
        c.states.push_back(AnimState{clip->name, std::move(*clip), speed});
    }
    if (j.contains("defaultState")) {
        if (!j["defaultState"].is_string()) return fail("defaultState must be a state name");
        c.defaultState = j["defaultState"].get<std::string>();
        if (c.FindState(c.defaultState) < 0) return fail("defaultState \"" + c.defaultState + "\" is not a state");
    }
    if (j.contains("transitions")) {
        if (!j["transitions"].is_array()) return fail("transitions must be a list");
        for (const auto& t : j["transitions"]) {
            if (!t.is_object() || !t.contains("to") || !t["to"].is_string()) return fail("a transition needs a \"to\" state");
            AnimTransition tr;
            tr.to = t["to"].get<std::string>();
            if (t.contains("atEnd") && !t["atEnd"].is_boolean()) return fail("atEnd must be true or false");
            tr.atEnd = t.value("atEnd", false);
            if (c.FindState(tr.to) < 0) return fail("transition into unknown state \"" + tr.to + "\"");
            // "from" is one state, a list of states, or absent (any state).
            std::vector<std::string> froms;
            if (!t.contains("from")) froms.push_back("");
            else if (t["from"].is_string()) froms.push_back(t["from"].get<std::string>());
            else if (t["from"].is_array()) {
                for (const auto& f : t["from"]) {
                    if (!f.is_string()) return fail("\"from\" lists state names");
                    froms.push_back(f.get<std::string>());
                }
            } else return fail("\"from\" must be a state name or a list of them");
            for (const auto& f : froms)
                if (!IsAnyState(f) && c.FindState(f) < 0) return fail("transition from unknown state \"" + f + "\"");
            if (t.contains("when")) {
                if (!t["when"].is_array()) return fail("\"when\" must be a list of conditions");
                for (const auto& w : t["when"]) {
                    int value = 0;
                    if (!w.is_array() || w.size() != 3 || !w[0].is_string() || !w[1].is_string() ||
                        !w[2].is_number_integer() || !ContentInt(w[2], value))
                        return fail("a condition is [\"Parameter\", \"==\", 3]");
                    auto op = OpFromName(w[1].get<std::string>());
                    if (!op) return fail("unknown comparison \"" + w[1].get<std::string>() + "\"");
                    std::string p = w[0].get<std::string>();
                    // Catches a misspelt parameter while loading; during play its condition would
                    // just fail without a message.
                    if (!c.parameters.count(p)) return fail("condition on undeclared parameter \"" + p + "\"");
                    tr.conditions.push_back(AnimCondition{p, *op, value});
                }
            }
            // With nothing to wait for, such a transition would leave its source state on the next
            // step.
            if (tr.conditions.empty() && !tr.atEnd)
                return fail("a transition into \"" + tr.to + "\" has neither conditions nor atEnd");
            // A transition holds one source, so "from": ["Run", "Jump"] into "Idle" becomes two
            // transitions with the same target and conditions, in list order.
            for (const auto& f : froms) {
                tr.from = f;
                c.transitions.push_back(tr);
            }
        }
    }
    return c;
}

// Source lists are not put back together: the transitions made from one list are written one by
// one, and FromJson reads them back as the same set.
nlohmann::json AnimatorController::ToJson() const {
    nlohmann::json j;
    j["name"] = name;
    // Without parameters this would otherwise stay null, which FromJson refuses.
    j["parameters"] = nlohmann::json::object();
    for (const auto& [k, v] : parameters) j["parameters"][k] = v;
    // An empty name is left out, because FromJson would look it up as a state.
    if (!defaultState.empty()) j["defaultState"] = defaultState;
    j["states"] = nlohmann::json::array();
    for (const auto& s : states) {
        nlohmann::json sj = s.clip.ToJson();
        // Transitions refer to the state's own name, so it overrides the one the clip has written.
        sj["name"] = s.name;
        sj["speed"] = s.speed;
        j["states"].push_back(sj);
    }
    j["transitions"] = nlohmann::json::array();
    for (const auto& t : transitions) {
        nlohmann::json tj{{"from", t.from}, {"to", t.to}};
        if (t.atEnd) tj["atEnd"] = true;
        nlohmann::json when = nlohmann::json::array();
        for (const auto& c : t.conditions) when.push_back({c.parameter, OpName(c.op), c.value});
        if (!when.empty()) tj["when"] = when;
        j["transitions"].push_back(tj);
    }
    return j;
}

namespace AnimationLibrary {
namespace {
// A local static is created on first use, so it is ready even for a call made while other globals
// are being set up.
std::string& Dir() {
    static std::string d = "content/animations";
    return d;
}
std::map<std::string, std::shared_ptr<const AnimatorController>>& Cache() {
    static std::map<std::string, std::shared_ptr<const AnimatorController>> c;
    return c;
}
} // namespace

// Affects later Load calls. Controllers already cached stay under the full path they were loaded
// with.
void SetDirectory(const std::string& dir) { Dir() = dir; }

// Returns null after logging the reason. Failures are not cached, so a later call tries the file
// again. The cache key is the path as passed in, before ContentPath.
std::shared_ptr<const AnimatorController> LoadFile(const std::string& path) {
    auto& cache = Cache();
    if (auto it = cache.find(path); it != cache.end()) return it->second;
    std::ifstream in(ContentPath(path));
    if (!in) {
        Log::Error("Animation: can't read %s", ContentPath(path).c_str());
        return nullptr;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    // The last argument turns exceptions off; malformed text gives a discarded value, tested next.
    nlohmann::json j = nlohmann::json::parse(ss.str(), nullptr, false);
    if (j.is_discarded()) {
        Log::Error("Animation: %s is not valid JSON", path.c_str());
        return nullptr;
    }
    std::string why;
    auto c = AnimatorController::FromJson(j, &why);
    if (!c) {
        Log::Error("Animation: %s: %s", path.c_str(), why.c_str());
        return nullptr;
    }
    // Const because animators playing this controller share the one object; the current state,
    // time and parameter values live in each Animator.
    auto shared = std::make_shared<const AnimatorController>(std::move(*c));
    cache[path] = shared;
    return shared;
}

std::shared_ptr<const AnimatorController> Load(const std::string& name) {
    return LoadFile(Dir() + "/" + name + ".json");
}

// Drops the cache's own references. Animators keep the controllers they hold, and the next load of
// a path reads its file again.
void Clear() { Cache().clear(); }
} // namespace AnimationLibrary

} // namespace vm
