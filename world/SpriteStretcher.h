#pragma once
// Stretches a background picture over the whole screen and keeps it under the camera.
#include "engine/core/Camera.h"
#include "engine/core/Engine.h"
#include "engine/render/SpriteRenderer.h"

class SpriteStretcher : public vm::Component {
    VM_COMPONENT(SpriteStretcher)
public:
    vm::Ref<vm::SpriteRenderer> spriteRenderer;
    float worldScreenHeight = 0;
    float worldScreenWidth = 0;

    void Fields(vm::FieldVisitor& v) override { v.Visit("spriteRenderer", spriteRenderer); }
    void Start() override;
    void LateUpdate() override;

private:
    vm::Camera* SceneCamera();
    vm::Ref<vm::Camera> camera_;
};
