/*
 * Stores keyframed curves and timed events, evaluates a curve at a given time, and converts clips
 * to and from JSON. The builders and FromJson share one path: Curve finds or creates the curve for
 * an object path and property, and AddKey places the key in time order, which Evaluate's binary
 * search depends on. FromJson checks its input as it reads and gives up at the first mistake with
 * a reason. ToJson regroups the per-property curves into the track layout that FromJson reads.
 */
#include "engine/anim/AnimationClip.h"
#include "engine/core/ContentNumbers.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

namespace vm {

namespace {

// Slope at key i for smooth curves: the secant through its neighbours, flat at the ends so poses
// settle into the first and last keys.
float Tangent(const std::vector<Keyframe>& k, size_t i) {
    if (i == 0 || i + 1 >= k.size()) return 0;
    float dt = k[i + 1].time - k[i - 1].time;
    // Keys (0, 0), (1, 2) and (3, 6) give the middle key (6 - 0) / (3 - 0) = 2 units per second.
    // Neighbours at practically the same time count as flat, which avoids dividing by almost zero.
    return dt > 1e-6f ? (k[i + 1].value - k[i - 1].value) / dt : 0;
}

// Appends one row of width numbers per key to out, time first. On failure the rows read before the
// bad key stay in out, so the rows count only when this returns true.
bool ReadKeys(const nlohmann::json& arr, int width, const char* what,
              std::vector<std::vector<float>>& out, std::string* error) {
    if (!arr.is_array()) {
        if (error) *error = std::string(what) + " is not a list";
        return false;
    }
    for (const auto& k : arr) {
        if (!k.is_array() || static_cast<int>(k.size()) != width) {
            if (error) *error = std::string(what) + " key needs " + std::to_string(width) + " numbers";
            return false;
        }
        std::vector<float> row;
        for (const auto& n : k) {
            float v = 0;
            if (!ContentFloat(n, v)) {
                if (error) *error = std::string(what) + " key holds a non-number";
                return false;
            }
            row.push_back(v);
        }
        // Playback starts at 0, so a key before that is refused.
        if (!std::isfinite(row[0]) || row[0] < 0) {
            if (error) *error = std::string(what) + " key has a bad time";
            return false;
        }
        out.push_back(std::move(row));
    }
    return true;
}

} // namespace

const char* InterpolationName(Interpolation i) {
    switch (i) {
    case Interpolation::Linear: return "linear";
    case Interpolation::Smooth: return "smooth";
    case Interpolation::Constant: return "constant";
    }
    // A value outside the enum is written as linear, so the text stays one that
    // InterpolationFromName accepts.
    return "linear";
}

// Exact, case-sensitive inverse of InterpolationName. The empty result lets FromJson report an
// unknown word instead of quietly using linear.
std::optional<Interpolation> InterpolationFromName(const std::string& s) {
    if (s == "linear") return Interpolation::Linear;
    if (s == "smooth") return Interpolation::Smooth;
    if (s == "constant") return Interpolation::Constant;
    return std::nullopt;
}

float AnimationCurve::Evaluate(float t) const {
    if (keys.empty()) return 0;
    // These two exits leave t strictly between the first and last key, so the search below finds a
    // key that has another before it, and i0 and i1 stay in range.
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    // The first key later than t. With keys at 0, 1 and 2 and t = 1 it is the one at 2, so i0 is
    // the key at 1, u is 0 and the result is that key's value.
    auto it = std::upper_bound(keys.begin(), keys.end(), t,
                               [](float v, const Keyframe& k) { return v < k.time; });
    size_t i1 = static_cast<size_t>(it - keys.begin());
    size_t i0 = i1 - 1;
    const Keyframe& a = keys[i0];
    const Keyframe& b = keys[i1];
    float span = b.time - a.time;
    // Two keys that almost coincide would make the division below blow up.
    if (span <= 1e-7f) return b.value;
    float u = (t - a.time) / span;
    switch (interpolation) {
    case Interpolation::Constant: return a.value;
    case Interpolation::Linear: return a.value + (b.value - a.value) * u;
    // Tangents are per second while u runs from 0 to 1, so each is scaled by span. With just two
    // keys, values 0 and 10, both tangents are 0 and the curve eases in: u = 0.25 gives 0.15625 *
    // 10 = 1.5625, where linear gives 2.5.
    case Interpolation::Smooth: {
        // Cubic Hermite between the two keys.
        float m0 = Tangent(keys, i0) * span, m1 = Tangent(keys, i1) * span;
        float u2 = u * u, u3 = u2 * u;
        return (2 * u3 - 3 * u2 + 1) * a.value + (u3 - 2 * u2 + u) * m0 + (-2 * u3 + 3 * u2) * b.value +
               (u3 - u2) * m1;
    }
    }
    return a.value;
}

void AnimationCurve::AddKey(float time, float value) {
    auto it = std::lower_bound(keys.begin(), keys.end(), time,
                               [](const Keyframe& k, float v) { return k.time < v; });
    // The search gives the first key not earlier than time, so repeating a time overwrites that
    // key, and inserting at this place keeps the order. For an empty list it is end() and the key
    // is inserted.
    if (it != keys.end() && std::fabs(it->time - time) < 1e-6f) it->value = value;
    else keys.insert(it, Keyframe{time, value});
}

// There is one curve per path and property. A repeated call returns the existing curve and changes
// its interpolation for its whole length, so the last call wins. The reference points into curves
// and may dangle once another curve is added.
AnimationCurve& AnimationClip::Curve(const std::string& path, AnimProperty prop, Interpolation i) {
    for (auto& c : curves)
        if (c.path == path && c.property == prop) {
            c.interpolation = i;
            return c;
        }
    curves.push_back(AnimationCurve{path, prop, i, {}});
    return curves.back();
}

// Null when there is no such curve. The pointer lives no longer than a reference from Curve does.
const AnimationCurve* AnimationClip::FindCurve(const std::string& path, AnimProperty prop) const {
    for (const auto& c : curves)
        if (c.path == path && c.property == prop) return &c;
    return nullptr;
}

// x and y are separate curves, keyed at the same time. Each is looked up just before use, because
// creating the second may move the first.
AnimationClip& AnimationClip::Position(const std::string& path, float time, Vec2 p, Interpolation i) {
    Curve(path, AnimProperty::PositionX, i).AddKey(time, p.x);
    Curve(path, AnimProperty::PositionY, i).AddKey(time, p.y);
    return *this;
}

AnimationClip& AnimationClip::Rotation(const std::string& path, float time, float degrees, Interpolation i) {
    Curve(path, AnimProperty::Rotation, i).AddKey(time, degrees);
    return *this;
}

AnimationClip& AnimationClip::Scale(const std::string& path, float time, Vec2 s, Interpolation i) {
    Curve(path, AnimProperty::ScaleX, i).AddKey(time, s.x);
    Curve(path, AnimProperty::ScaleY, i).AddKey(time, s.y);
    return *this;
}

// An event goes after those at the same time, so simultaneous events keep the order in which they
// were added. Unlike keys, none is replaced.
AnimationClip& AnimationClip::Event(float time, const std::string& method) {
    auto it = std::upper_bound(events.begin(), events.end(), time,
                               [](float v, const AnimationEvent& e) { return v < e.time; });
    events.insert(it, AnimationEvent{time, method});
    return *this;
}

// Fills a local clip and returns it after the last check, so a caller never receives a half-read
// one. error may be null.
std::optional<AnimationClip> AnimationClip::FromJson(const nlohmann::json& j, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<AnimationClip> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (!j.is_object()) return fail("a clip must be an object");
    AnimationClip clip;
    if (!j.contains("name") || !j["name"].is_string()) return fail("a clip needs a name");
    clip.name = j["name"].get<std::string>();
    std::string where = "clip \"" + clip.name + "\": ";
    if (j.contains("loop")) {
        if (!j["loop"].is_boolean()) return fail(where + "loop must be true or false");
        clip.loop = j["loop"].get<bool>();
    }
    // Latest key or event time seen so far; it becomes the length when the JSON gives none.
    float lastKey = 0;
    if (j.contains("tracks")) {
        if (!j["tracks"].is_array()) return fail(where + "tracks must be a list");
        for (const auto& tr : j["tracks"]) {
            if (!tr.is_object()) return fail(where + "a track must be an object");
            if (tr.contains("path") && !tr["path"].is_string()) return fail(where + "a track's path must be a name");
            std::string path = tr.value("path", std::string());
            Interpolation interp = Interpolation::Linear;
            if (tr.contains("interpolation")) {
                if (!tr["interpolation"].is_string()) return fail(where + "interpolation must be a name");
                auto i = InterpolationFromName(tr["interpolation"].get<std::string>());
                if (!i) return fail(where + "unknown interpolation \"" + tr["interpolation"].get<std::string>() + "\"");
                interp = *i;
            }
            std::string why;
            std::vector<std::vector<float>> rows;
            if (tr.contains("position")) {
                if (!ReadKeys(tr["position"], 3, "position", rows, &why)) return fail(where + path + ": " + why);
                for (auto& r : rows) clip.Position(path, r[0], {r[1], r[2]}, interp), lastKey = std::max(lastKey, r[0]);
                // ReadKeys appends, so without this the position rows would be read again as
                // rotation keys.
                rows.clear();
            }
            if (tr.contains("rotation")) {
                if (!ReadKeys(tr["rotation"], 2, "rotation", rows, &why)) return fail(where + path + ": " + why);
                for (auto& r : rows) clip.Rotation(path, r[0], r[1], interp), lastKey = std::max(lastKey, r[0]);
                rows.clear();
            }
            if (tr.contains("scale")) {
                if (!ReadKeys(tr["scale"], 3, "scale", rows, &why)) return fail(where + path + ": " + why);
                for (auto& r : rows) clip.Scale(path, r[0], {r[1], r[2]}, interp), lastKey = std::max(lastKey, r[0]);
            }
        }
    }
    if (j.contains("events")) {
        if (!j["events"].is_array()) return fail(where + "events must be a list");
        for (const auto& e : j["events"]) {
            if (!e.is_object() || !e.contains("time") || !e["time"].is_number() || !e.contains("method") ||
                !e["method"].is_string())
                return fail(where + "an event needs a time and a method");
            float t = -1;
            if (!ContentFloat(e["time"], t) || t < 0) return fail(where + "an event has a bad time");
            clip.Event(t, e["method"].get<std::string>());
            lastKey = std::max(lastKey, t);
        }
    }
    // Keys up to 0.5 and an event at 0.8 give a length of 0.8. A clip with keys at 0 alone must
    // state its length, because the derived 0 is refused below.
    if (j.contains("length")) {
        if (!ContentFloat(j["length"], clip.length)) return fail(where + "length must be a number");
    } else {
        clip.length = lastKey;
    }
    // Animator divides by the length and steps through passes of it, so it has to be positive and
    // finite.
    if (!std::isfinite(clip.length) || clip.length <= 0) return fail(where + "length must be above 0");
    return clip;
}

nlohmann::json AnimationClip::ToJson() const {
    nlohmann::json j;
    j["name"] = name;
    j["length"] = length;
    j["loop"] = loop;
    // Group curves back into tracks by path and interpolation.
    nlohmann::json tracks = nlohmann::json::array();
    // A track carries one interpolation, so a path with smooth position and linear rotation
    // becomes two tracks. seen stops a group from being written again for its other curves.
    std::vector<std::pair<std::string, Interpolation>> seen;
    for (const auto& c : curves) {
        std::pair<std::string, Interpolation> key{c.path, c.interpolation};
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(key);
        nlohmann::json tr;
        tr["path"] = c.path;
        tr["interpolation"] = InterpolationName(c.interpolation);
        // Merges two component curves into [t, x, y] rows. With x keys at 0 and 1 and y keys at 0
        // and 2, rows come out at 0, 1 and 2, and a curve without a key at one of those times is
        // evaluated there.
        auto pair = [&](AnimProperty px, AnimProperty py, const char* field) {
            const AnimationCurve* cx = nullptr;
            const AnimationCurve* cy = nullptr;
            for (const auto& o : curves)
                if (o.path == c.path && o.interpolation == c.interpolation) {
                    if (o.property == px) cx = &o;
                    if (o.property == py) cy = &o;
                }
            if (!cx && !cy) return;
            std::vector<float> times;
            for (const auto* cc : {cx, cy})
                if (cc)
                    for (const auto& k : cc->keys) times.push_back(k.time);
            std::sort(times.begin(), times.end());
            // unique drops equal neighbours, which is why the times are sorted first.
            times.erase(std::unique(times.begin(), times.end()), times.end());
            nlohmann::json arr = nlohmann::json::array();
            for (float t : times)
                arr.push_back({t, cx ? cx->Evaluate(t) : 0.0f, cy ? cy->Evaluate(t) : 0.0f});
            tr[field] = arr;
        };
        pair(AnimProperty::PositionX, AnimProperty::PositionY, "position");
        pair(AnimProperty::ScaleX, AnimProperty::ScaleY, "scale");
        for (const auto& o : curves)
            if (o.path == c.path && o.interpolation == c.interpolation && o.property == AnimProperty::Rotation) {
                nlohmann::json arr = nlohmann::json::array();
                for (const auto& k : o.keys) arr.push_back({k.time, k.value});
                tr["rotation"] = arr;
            }
        tracks.push_back(tr);
    }
    j["tracks"] = tracks;
    // Starts as an array so that a clip without events writes [] and not null, which FromJson
    // would refuse.
    nlohmann::json ev = nlohmann::json::array();
    // The JSON library turns a list of pairs that start with strings into an object, so each event
    // becomes one object with two keys.
    for (const auto& e : events) ev.push_back({{"time", e.time}, {"method", e.method}});
    j["events"] = ev;
    return j;
}

} // namespace vm
