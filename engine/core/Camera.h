#pragma once
// An orthographic 2D camera. Screen points are pixels with the origin at the bottom left.
#include "engine/core/Engine.h"

namespace vm {

class Camera : public Component {
    VM_COMPONENT(Camera)
    float orthographicSize = 5.0f; // half the view's height in world units
    Color backgroundColor{0.1f, 0.1f, 0.12f, 1};

    void Fields(FieldVisitor& v) override {
        v.Visit("orthographicSize", orthographicSize);
        v.Visit("backgroundColor", backgroundColor);
    }

    float aspect() const;
    float halfWidth() const { return orthographicSize * aspect(); }
    Vec2 ScreenToWorldPoint(Vec2 pixels) const;
    Vec2 WorldToScreenPoint(Vec2 world) const;
    Vec2 ViewportToWorldPoint(Vec2 viewport) const; // (0,0) bottom left, (1,1) top right
    float PixelsPerUnit() const;

    // The first enabled camera tagged "MainCamera". Cheap: cameras keep a list of themselves.
    static Camera* main();

    void OnEnable() override;
    void OnDisable() override;
};

} // namespace vm
