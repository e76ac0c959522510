#pragma once
// The damage effects an editor would have made: the soul and its arrival burst, the juice spray
// and its floor stain, and the gem's "Gem Blink" child with its "Blink" animation. Each template
// is built once per engine and then reused.
#include <memory>

#include "engine/anim/AnimatorController.h"
#include "engine/core/Engine.h"

namespace DamageContent {

vm::GameObject* SoulTemplate();          // a glowing wisp with a particle trail, tinted on release
vm::GameObject* SoulReceivedTemplate();  // the spark burst on the winner's gem
vm::GameObject* JuiceTemplate();         // ten droplets that fall into stains
vm::GameObject* StainTemplate();         // a splat lying on the floor line

// Two states: "Idle" (the blink child shrunk away) and "Blink" (a swell and fade, played once).
std::shared_ptr<const vm::AnimatorController> GemBlinkController();
// Gives a gem spot its "Gem Blink" child and the animator that plays "Blink". Idempotent.
void AddGemBlink(vm::GameObject* gem);

// Completes a fighter template: its soul template, every body part's juice and sound sets, and
// the blink on every gem spot. Idempotent.
void DressFighterTemplate(vm::GameObject* characterTemplate);

} // namespace DamageContent
