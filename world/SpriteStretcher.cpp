/*
 * Scales a picture to fill an orthographic camera's view and hangs it under that camera. The scale
 * is worked out once, in Start, so a later change of screen size or zoom isn't picked up.
 * LateUpdate recentres the picture whenever it isn't a child of the current camera.
 */
#include "world/SpriteStretcher.h"

#include "engine/core/Log.h"
#include "flow/ManagerScene.h"

using namespace vm;

Camera* SpriteStretcher::SceneCamera() {
    if (Camera* c = ManagerScene::sceneCamera.get()) return c;
    if (!camera_) camera_ = Camera::main();
    return camera_.get();
}

void SpriteStretcher::Start() {
    if (!spriteRenderer) spriteRenderer = GetComponent<SpriteRenderer>();
    Camera* cam = SceneCamera();
    SpriteRenderer* sr = spriteRenderer.get();
    if (!cam || !sr) {
        Log::Warn("SpriteStretcher on '%s' needs a camera and a sprite", gameObject()->name.c_str());
        return;
    }
    // orthographicSize is half the view's height. Size 5 on a 1920x1080 screen gives a view 10
    // high and about 17.78 wide; a picture 5 units high is then scaled by 2 vertically. Each axis
    // has its own factor, so a picture of another shape is distorted, not cropped.
    worldScreenHeight = 2 * cam->orthographicSize;
    worldScreenWidth = worldScreenHeight / static_cast<float>(Screen::height()) * static_cast<float>(Screen::width());
    const Vec2 size = sr->size();
    // Avoids a division by zero. The picture isn't parented on this path, so LateUpdate does the
    // following.
    if (size.x <= 0 || size.y <= 0) {
        Log::Dev("SpriteStretcher: picture '%s' has no size; left unscaled", sr->sprite.c_str());
        return;
    }
    transform().localScale = {worldScreenWidth / size.x, worldScreenHeight / size.y, 1};
    // Riding on the camera keeps it exactly under the view, whenever in the frame the camera moves.
    if (gameObject()->parent() != cam->gameObject()) {
        gameObject()->SetParent(cam->gameObject(), false);
        transform().localPosition = {0, 0, transform().localPosition.z};
        transform().localEulerAngles = {0, 0, 0};
    }
}

void SpriteStretcher::LateUpdate() {
    if (Camera* cam = SceneCamera(); cam && gameObject()->parent() != cam->gameObject())
        transform().SetPosition(cam->transform().position());
}
