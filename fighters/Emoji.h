#pragma once
// A fighter's talking bubble: now and then, while the "Talking" setting is on, a face rises and
// fades above its head with a mumble, and the other fighter may answer soon after.
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/detail/VisualRandom.h"

class Limb;

class Emoji : public vm::Component {
    VM_COMPONENT(Emoji)
public:
    std::vector<std::string> allEmoji; // pictures
    float minDelay = 1, maxDelay = 15;
    float currentTime = 0, chosenTime = 0; // seconds until the next bubble
    float fadeTimer = 1;                   // opacity at the start of a bubble
    float fadeTime = 0;                    // current opacity
    float movingSpeed = 0.35f;             // rise of the bubble per second
    vm::Ref<Limb> head;
    vm::Ref<vm::SpriteRenderer> image;     // the bubble picture, on a child
    std::string mumbling = "Mumble";       // the sound set of the clips
    vm::Vec2 offset{0.45f, 0.55f};         // from the head
    vm::Ref<Emoji> otherEmoji;
    std::vector<vm::Ref<Emoji>> emojis;    // all bubbles found when it started

    void Fields(vm::FieldVisitor& v) override;
    void Start() override;
    void Update() override;
    void Speak();

    // Adds a bubble to a fighter template (an "Emoji" object with its picture child).
    static Emoji* AddTo(vm::GameObject* fighterRoot);

private:
    vm::Vec3 imageStart_{0, 0, 0};
    vm::detail::OwnRandom rng_; // talk is a look: it keeps off the fight's random source
};
