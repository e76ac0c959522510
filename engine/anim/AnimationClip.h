#pragma once
// An animation clip: keyframed local position, rotation and scale of objects below the animated
// object, found by path ("Hips/Torso/Chest"; "" is the animated object itself), plus events that
// call a named method at set times. Clips are plain data, built in code or read from JSON.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/Math.h"

namespace vm {

enum class Interpolation { Linear, Smooth, Constant };

enum class AnimProperty { PositionX, PositionY, Rotation, ScaleX, ScaleY };

struct Keyframe {
    float time = 0;
    float value = 0;
};

struct AnimationCurve {
    std::string path;
    AnimProperty property = AnimProperty::PositionX;
    Interpolation interpolation = Interpolation::Linear;
    std::vector<Keyframe> keys; // sorted by time

    // Holds the first and last values outside the keyed range.
    float Evaluate(float t) const;
    void AddKey(float time, float value); // keeps the keys sorted; replaces a key at the same time
};

struct AnimationEvent {
    float time = 0;
    std::string method; // sent as a named message to the animated object
};

struct AnimationClip {
    std::string name;
    float length = 1;
    bool loop = true;
    std::vector<AnimationCurve> curves;
    std::vector<AnimationEvent> events; // sorted by time

    // Builders. Interpolation applies to the curves they create.
    AnimationClip& Position(const std::string& path, float time, Vec2 p, Interpolation i = Interpolation::Linear);
    AnimationClip& Rotation(const std::string& path, float time, float degrees, Interpolation i = Interpolation::Linear);
    AnimationClip& Scale(const std::string& path, float time, Vec2 s, Interpolation i = Interpolation::Linear);
    AnimationClip& Event(float time, const std::string& method);
    AnimationCurve& Curve(const std::string& path, AnimProperty prop, Interpolation i);
    const AnimationCurve* FindCurve(const std::string& path, AnimProperty prop) const;

    // {"name", "length", "loop", "tracks": [{"path", "interpolation", "position": [[t,x,y]...],
    //  "rotation": [[t,deg]...], "scale": [[t,x,y]...]}], "events": [{"time", "method"}]}
    // Bad input: nullopt and the reason in *error.
    static std::optional<AnimationClip> FromJson(const nlohmann::json& j, std::string* error);
    nlohmann::json ToJson() const;
};

const char* InterpolationName(Interpolation i);
std::optional<Interpolation> InterpolationFromName(const std::string& s);

} // namespace vm
