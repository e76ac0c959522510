#pragma once
// A short-lived text that rises and fades in the world (the ammunition count over a weapon).
// It runs on real time, so slow motion neither stretches nor freezes it.
#include <string>

#include "engine/core/Engine.h"
#include "engine/render/TextMesh.h"
#include "engine/render/detail/VisualRandom.h"

class WorldText : public vm::Component {
    VM_COMPONENT(WorldText)
public:
    float speed = 1;      // rise per second
    float sideStep = 0.5f; // bound of the random sideways move per second
    float time = 1;       // lifetime, seconds
    vm::Ref<vm::TextMesh> text;
    float timer = 0;      // seconds left

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("speed", speed);
        v.Visit("sideStep", sideStep);
        v.Visit("time", time);
        v.Visit("text", text);
    }
    void Awake() override;
    void Update() override;

    // Shows the text in the colour and removes the object once its time is up.
    void SetText(const std::string& value, vm::Color color);

    // The floating-text templates by resource name ("Ammo Count"); none (and a log line) for
    // an unknown name. Built on first use and kept for the engine's life.
    static vm::GameObject* LoadResource(const std::string& name);
    // True when LoadResource has made that template in this engine.
    static bool ResourceLoaded(const std::string& name);

private:
    vm::Routine RemoveLater(float seconds);
    bool removing_ = false;
    vm::detail::OwnRandom rng_; // the drift is only a look: it keeps off the fight's random source
};
