/*
 * Keeps the back-to-front order of named drawing layers in one shared state and turns a name into
 * its position. SetOrder rewrites the list, then Rebuild derives the lookup map, the default rank
 * and a new version from it, so a cached rank holds until the version changes.
 */
#include "engine/render/SortingLayers.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/Log.h"

namespace vm::SortingLayers {
namespace {

struct State {
    std::vector<std::string> order;
    std::unordered_map<std::string, int> rank;
    std::unordered_set<std::string> warned;
    int version = 1;
    int defaultRank = 0;
};

void Rebuild(State& s) {
    s.rank.clear();
    for (size_t i = 0; i < s.order.size(); ++i) s.rank.emplace(s.order[i], static_cast<int>(i));
    // at() throws when the name is missing, so "Default" must be in the order before this runs;
    // Defaults and SetOrder both see to that.
    s.defaultRank = s.rank.at("Default");
    s.version++;
}

State& Get() {
    static State s = [] {
        State st;
        st.order = Defaults();
        Rebuild(st);
        return st;
    }();
    return s;
}

} // namespace

const std::vector<std::string>& Defaults() {
    static const std::vector<std::string> d = {"Background", "Default",    "Garbage", "Inactive Limb",
                                               "Player Limb", "Opponent Limb", "Item", "Projectile",
                                               "Effects",     "Foreground"};
    return d;
}

void SetOrder(const std::vector<std::string>& backToFront) {
    State& s = Get();
    s.order.clear();
    for (const auto& n : backToFront) {
        if (std::find(s.order.begin(), s.order.end(), n) != s.order.end()) {
            Log::Warn("sorting layers: '%s' listed twice; the first place counts", n.c_str());
            continue;
        }
        s.order.push_back(n);
    }
    // Given {"A", "B", "A"}, the repeat is dropped and "Default" goes in front, so the ranks
    // become Default 0, A 1, B 2.
    if (std::find(s.order.begin(), s.order.end(), "Default") == s.order.end())
        s.order.insert(s.order.begin(), "Default");
    s.warned.clear();
    Rebuild(s);
}

const std::vector<std::string>& Order() { return Get().order; }

int Find(const std::string& name) {
    State& s = Get();
    auto it = s.rank.find(name);
    return it == s.rank.end() ? -1 : it->second;
}

int Rank(const std::string& name) {
    State& s = Get();
    auto it = s.rank.find(name);
    if (it != s.rank.end()) return it->second;
    // An empty name takes the default rank with no log line.
    if (name.empty()) return s.defaultRank;
    if (s.warned.insert(name).second)
        Log::Warn("sorting layers: no layer named '%s'; drawing it as \"Default\"", name.c_str());
    return s.defaultRank;
}

int Version() { return Get().version; }

} // namespace vm::SortingLayers
