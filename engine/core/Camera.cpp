/*
 * Converts between screen pixels, viewport fractions and world units around the camera's position,
 * through one scale taken from the screen height. Enabling and disabling maintain a shared list of
 * cameras, which the main-camera lookup scans in order. The conversions use only position and view
 * size, so the camera's rotation plays no part.
 */
#include "engine/core/Camera.h"

#include <algorithm>
#include <vector>

namespace vm {

float Camera::aspect() const { return static_cast<float>(Screen::width()) / static_cast<float>(Screen::height()); }

// With a screen 720 pixels high and orthographicSize 5 this gives 72, used for both axes.
float Camera::PixelsPerUnit() const { return static_cast<float>(Screen::height()) / (2.0f * orthographicSize); }

Vec2 Camera::ScreenToWorldPoint(Vec2 px) const {
    Vec2 c = transform().position();
    float ppu = PixelsPerUnit();
    return {c.x + (px.x - Screen::width() * 0.5f) / ppu, c.y + (px.y - Screen::height() * 0.5f) / ppu};
}

Vec2 Camera::WorldToScreenPoint(Vec2 w) const {
    Vec2 c = transform().position();
    float ppu = PixelsPerUnit();
    return {(w.x - c.x) * ppu + Screen::width() * 0.5f, (w.y - c.y) * ppu + Screen::height() * 0.5f};
}

Vec2 Camera::ViewportToWorldPoint(Vec2 vp) const {
    return ScreenToWorldPoint({vp.x * Screen::width(), vp.y * Screen::height()});
}

namespace {
std::vector<Camera*> g_live; // enabled cameras, in the order they were enabled
}

void Camera::OnEnable() { g_live.push_back(this); }

void Camera::OnDisable() { g_live.erase(std::remove(g_live.begin(), g_live.end(), this), g_live.end()); }

Camera* Camera::main() {
    if (!Engine::Exists()) return nullptr;
    for (Camera* cam : g_live)
        if (cam->gameObject()->CompareTag("MainCamera")) return cam;
    return nullptr;
}

} // namespace vm
