#pragma once
// Every scene change: the fade to black on real time, the load, the loaded event while the
// screen is black, and the fade back in half a second later with a random arena tint.
#include "engine/core/Camera.h"
#include "engine/core/Engine.h"
#include "engine/core/Event.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "rules/SceneEvents.h"

class ManagerScene : public vm::Component {
    VM_COMPONENT(ManagerScene)
    static inline ManagerScene* instance = nullptr;
    static inline vm::Ref<vm::Camera> sceneCamera;
    static inline vm::Event<>& OnLoaded = SceneEvents::loaded;

    bool async = false; // a load is pending (the engine loads at the end of the frame)
    int currentSceneIndex = -1;
    vm::Ref<vm::Image> fade;
    vm::Ref<vm::Canvas> fadeCanvas;
    vm::Ref<vm::Canvas> demoCanvas;
    float fadeTimeInSeconds = 0.35f;
    float fadeTimer = 0;
    bool isLoading = false;
    bool isFadingFromBlack = false;
    bool isFadingToBlack = false;
    int nextSceneIndex = 0;
    vm::Ref<vm::SpriteRenderer> tint;
    float tintTransparency = 40;
    vm::Color transparentColor{0, 0, 0, 0};

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("fade", fade);
        v.Visit("fadeCanvas", fadeCanvas);
        v.Visit("demoCanvas", demoCanvas);
        v.Visit("fadeTimeInSeconds", fadeTimeInSeconds);
        v.Visit("tint", tint);
        v.Visit("tintTransparency", tintTransparency);
    }
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;
    void LateUpdate() override;

    void LoadLevel(int sceneIndex);
    float fadeProgress() const { return fadeTimeInSeconds > 0 ? fadeTimer / fadeTimeInSeconds : 1; }
    void StartFadingToBlack();
    void StartFadingFromBlack();
    void SetTint();
    // The engine's notice that a scene has loaded.
    void SceneLoaded(int buildIndex);

private:
    vm::Routine FadeDelay();
    void SetCurtain(vm::Color c);
    void BlockPointer(bool on);
    int loadedHandler_ = 0;
};
