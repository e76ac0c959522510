/*
 * Changes scenes behind a black curtain. LoadLevel starts the fade, Update moves it on unscaled
 * time and then asks the engine for the scene, and the engine's notice reaches SceneLoaded, which
 * raises OnLoaded and starts the delay before the fade back. isLoading stays set from LoadLevel to
 * SceneLoaded, and requests in between are dropped.
 */
#include "flow/ManagerScene.h"

#include "engine/core/Random.h"
#include "flow/ManagerGameplay.h"
#include "flow/ManagerTime.h"

using namespace vm;

void ManagerScene::Awake() { instance = this; }

void ManagerScene::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void ManagerScene::OnEnable() {
    loadedHandler_ = Engine::Get().AddSceneLoadedHandler([this](int index) { SceneLoaded(index); });
}

void ManagerScene::OnDisable() {
    Engine::Get().RemoveSceneLoadedHandler(loadedHandler_);
    loadedHandler_ = 0;
}

void ManagerScene::SetCurtain(Color c) {
    if (Image* img = fade.get()) img->color = c;
}

void ManagerScene::BlockPointer(bool on) {
    if (Image* img = fade.get()) img->raycastTarget = on;
}

void ManagerScene::LoadLevel(int sceneIndex) {
    if (isLoading) return;
    isLoading = true;
    StopAllRoutines(); // cancels a pending fade-in
    nextSceneIndex = sceneIndex;
    StartFadingToBlack();
}

void ManagerScene::StartFadingToBlack() {
    fadeTimer = 0;
    SetCurtain(transparentColor);
    isFadingToBlack = true;
}

void ManagerScene::StartFadingFromBlack() {
    fadeTimer = 0;
    SetCurtain(Color::Black());
    isFadingFromBlack = true;
    // The arena and its controls show through the lightening curtain: a tap on one of them
    // works from here on instead of being swallowed until the curtain is clear.
    BlockPointer(false);
    SetTint();
}

void ManagerScene::SetTint() {
    float r = Random::Range(0.0f, 1.0f);
    float g = Random::Range(0.0f, 1.0f);
    float b = Random::Range(0.0f, 1.0f);
    // Scenes 0 to 4 get a fully clear tint. From 5 on, the default of 40 out of 255 gives an alpha
    // of about 0.16.
    float a = currentSceneIndex < 5 ? 0.0f : tintTransparency / 255.0f;
    if (SpriteRenderer* s = tint.get()) s->color = Color{r, g, b, a};
}

void ManagerScene::Update() {
    if (isFadingFromBlack || isFadingToBlack) fadeTimer += Time::unscaledDeltaTime();
    if (isFadingFromBlack) {
        float t = fadeProgress();
        if (t <= 1) {
            SetCurtain(Color::Lerp(Color::Black(), transparentColor, t));
        } else {
            BlockPointer(false);
            isFadingFromBlack = false;
            SetCurtain(transparentColor);
            Canvas* demo = demoCanvas.get();
            if (demo && demo->gameObject()->activeInHierarchy()) {
                // Puts the demo canvas one step above the curtain's, once the curtain is clear.
                if (Canvas* f = fadeCanvas.get()) f->sortingOrder = 32765;
                demo->sortingOrder = 32766;
            }
        }
    }
    if (isFadingToBlack) {
        // During the demo the fade to black leaves pointer input open.
        if (!ManagerGameplay::IsDemo()) BlockPointer(true);
        float t = fadeProgress();
        if (t > 1) {
            isFadingToBlack = false;
            SetCurtain(Color::Black());
            async = true;
            Engine::Get().LoadScene(nextSceneIndex);
        } else {
            SetCurtain(Color::Lerp(transparentColor, Color::Black(), t));
        }
    }
}

void ManagerScene::LateUpdate() {
    // The tint covers whatever the camera shows.
    SpriteRenderer* s = tint.get();
    Camera* cam = sceneCamera.get();
    if (!s || !cam) return;
    Vec2 size = s->size();
    // The scale below divides by both sizes.
    if (size.x <= 0 || size.y <= 0) return;
    Transform& t = s->transform();
    t.SetPosition(cam->transform().position());
    // Twice the half extent fills the view, and the extra 0.2 adds a margin: with orthographicSize
    // 5 and a sprite 2 high, the scale of 5.5 covers 11 units where 10 are visible.
    t.localScale = {2.2f * cam->halfWidth() / size.x, 2.2f * cam->orthographicSize / size.y, 1};
}

Routine ManagerScene::FadeDelay() {
    co_await WaitRealSeconds(0.5f);
    StartFadingFromBlack();
}

void ManagerScene::SceneLoaded(int buildIndex) {
    async = false;
    isLoading = false;
    // Must be set before OnLoaded is raised, since ManagerGameplay reads it there to decide what
    // to build.
    currentSceneIndex = buildIndex;
    sceneCamera = Camera::main();
    StartRoutine(FadeDelay());
    if (ManagerTime::instance) ManagerTime::instance->ResetTimeScale();
    if (OnLoaded.HasSubscribers()) OnLoaded.Raise();
}
