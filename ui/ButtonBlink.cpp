/*
 * Blends the picture from grey back to its own colour, driven by one progress value that a press
 * resets to 0 and Update carries up to 1.
 */
#include "ui/ButtonBlink.h"

#include <algorithm>

#include "engine/ui/Widgets.h"

void ButtonBlink::Start() {
    if (!image.get()) image = GetComponent<vm::Image>();
    if (vm::Image* img = image.get()) originalColor = img->color;
    if (bound_) return;
    if (auto* button = GetComponent<vm::Button>()) {
        bound_ = true;
        // The listener holds a Ref, so a press after this component is gone does nothing.
        button->AddListener([self = vm::Ref<ButtonBlink>(this)] {
            if (ButtonBlink* b = self.get()) b->StartLerp();
        });
    }
}

void ButtonBlink::Update() {
    vm::Image* img = image.get();
    if (!img) return;
    const vm::Color grey{0.5f, 0.5f, 0.5f, 1};
    img->color = vm::Color::Lerp(grey, originalColor, std::clamp(lerp, 0.0f, 1.0f));
    // Real time: the pause menu's buttons flash while the game stands still.
    if (lerp < 1) lerp = std::min(1.0f, lerp + speed * vm::Time::unscaledDeltaTime());
}
