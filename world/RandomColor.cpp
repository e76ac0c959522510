/*
 * Draws one colour in HSV at wake and shares it between the sprite and the particle systems, so
 * they match.
 */
#include "world/RandomColor.h"

#include <vector>

#include "engine/core/Random.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/ColorPicker.h"

vm::Color RandomColor::Draw() const {
    // With the default bounds hue, saturation and value span 0 to 1, while alpha runs from 1 to 1
    // and stays opaque.
    const float h = vm::Random::Range(hueMin, hueMax);
    const float s = vm::Random::Range(satMin, satMax);
    const float v = vm::Random::Range(valMin, valMax);
    const float a = vm::Random::Range(alpMin, alpMax);
    return vm::HSVToRGB({h, s, v}, a);
}

void RandomColor::Awake() {
    const vm::Color c = Draw();
    if (auto* sprite = GetComponent<vm::SpriteRenderer>()) sprite->color = c;
    std::vector<vm::ParticleSystem*> systems;
    gameObject()->GetComponentsInChildren(systems, true);
    for (size_t i = 0; i < systems.size() && i < 2; ++i) {
        systems[i]->startColor = c;
        systems[i]->startColorMax = c;
    }
}
