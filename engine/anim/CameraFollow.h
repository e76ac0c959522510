#pragma once
// The 2D camera package: CameraFollow frames a set of targets (moves the camera and zooms its
// orthographic size so every living target stays inside the view), CameraShake adds a decaying
// offset by preset. Both sit on the camera's object and run after all after-updates.
#include <string>
#include <vector>

#include "engine/core/Camera.h"

namespace vm {

struct CameraTarget {
    ObjRef target;
    float horizontalInfluence = 1; // 0 ignores the target's x, 1 counts it fully
    float verticalInfluence = 1;
    float blendInTime = 0;         // seconds over which a new target's influence grows to full
    Vec2 offset{0, 0};             // added to the target's position
    float age = 0;
    void Fields(FieldVisitor& v) {
        v.Visit("target", target);
        v.Visit("horizontalInfluence", horizontalInfluence);
        v.Visit("verticalInfluence", verticalInfluence);
        v.Visit("blendInTime", blendInTime);
        v.Visit("offset", offset);
    }
};

class CameraFollow : public Component {
    VM_COMPONENT(CameraFollow)
public:
    std::vector<CameraTarget> targets;
    bool followHorizontal = true;
    bool followVertical = true;
    float margin = 1;          // world units kept between a target and the view's edge
    bool zoomToFit = true;
    float minSize = 3;         // orthographic size limits while zooming
    float maxSize = 12;
    float referenceWidth = 0;  // world width always visible (0 = no rule); narrow screens zoom out
    float smoothTime = 0.15f;  // seconds to close most of the gap; 0 snaps
    bool useUnscaledTime = false;

    void Fields(FieldVisitor& v) override {
        v.Visit("targets", targets);
        v.Visit("followHorizontal", followHorizontal);
        v.Visit("followVertical", followVertical);
        v.Visit("margin", margin);
        v.Visit("zoomToFit", zoomToFit);
        v.Visit("minSize", minSize);
        v.Visit("maxSize", maxSize);
        v.Visit("referenceWidth", referenceWidth);
        v.Visit("smoothTime", smoothTime);
        v.Visit("useUnscaledTime", useUnscaledTime);
    }
    void OnEnable() override;
    void OnDisable() override;

    // Adding a target already followed updates its settings.
    void AddTarget(GameObject* target, float horizontalInfluence = 1, float verticalInfluence = 1,
                   float blendInTime = 0, Vec2 offset = {0, 0});
    bool RemoveTarget(GameObject* target); // false when it was not a target
    void RemoveAllTargets() { targets.clear(); }
    bool HasTarget(const GameObject* target) const;
    int targetCount() const; // living targets

    // Where the camera heads and how big its view wants to be, for the current targets.
    Vec2 GoalPosition() const;
    float GoalSize() const;
    // Jump straight to the goal (after a scene load).
    void CenterOnTargets();
    // The smallest orthographic size that shows `width` world units at the screen's aspect.
    static float SizeForWidth(float width, float aspect);
    static CameraFollow* instance(); // on the main camera, else the first in the scene

    void Step(float dt); // the engine calls it every frame

private:
    Camera* cam() const;
    // For a camera that does not zoom; reads the places GoalPosition has just found.
    Vec2 KeepTargetsInView(Vec2 goal) const;
    struct Seen {
        const CameraTarget* target;
        Vec2 at; // its position plus offset
    };
    mutable std::vector<Seen> seen_; // scratch of GoalPosition
};

struct ShakePreset {
    std::string name;
    Vec2 strength{0.3f, 0.3f}; // world units at the start
    float duration = 0.4f;     // seconds until rest
    float frequency = 25;      // wobbles per second
    void Fields(FieldVisitor& v) {
        v.Visit("name", name);
        v.Visit("strength", strength);
        v.Visit("duration", duration);
        v.Visit("frequency", frequency);
    }
};

class CameraShake : public Component {
    VM_COMPONENT(CameraShake)
public:
    // Preset 0 is the everyday hit; the game starts "the first preset" on knocks and clashes.
    std::vector<ShakePreset> presets = DefaultPresets();
    bool useUnscaledTime = true; // shakes keep going through slow motion

    CameraShake() = default;
    CameraShake(const CameraShake& o) : Component(o), presets(o.presets), useUnscaledTime(o.useUnscaledTime) {}

    void Fields(FieldVisitor& v) override {
        v.Visit("presets", presets);
        v.Visit("useUnscaledTime", useUnscaledTime);
    }
    void OnEnable() override;
    void OnDisable() override;

    static std::vector<ShakePreset> DefaultPresets(); // "Hit", "Explosion", "Small"
    static CameraShake* instance(); // on the main camera, if any

    bool Shake(const std::string& preset); // false (and a log line) for an unknown preset
    bool Shake(int presetIndex);
    void Shake(const ShakePreset& preset);
    void StopShaking();
    bool isShaking() const { return !active_.empty(); }
    Vec2 currentOffset() const { return offset_; }

    // The engine calls these around the follow step: take the last offset away, then add the new.
    void Restore();
    void Apply(float dt);

private:
    struct Running {
        ShakePreset preset;
        float t = 0;
        float phaseX = 0, phaseY = 0;
    };
    std::vector<Running> active_;
    Vec2 offset_{0, 0};
    Vec2 base_{0, 0}, shaken_{0, 0};
};

} // namespace vm
