#pragma once
// The player's controls as scene content: the pointer manager and the joystick's drag marker on
// the managers, and on the fight HUD the joystick, the jump arrows, the gem gauge; and the two
// gem kinds with their power controls. Every node carries the name its field has.
#include "engine/core/Engine.h"

class ManagerContent;
class ManagerUserInterface;

namespace controls_content {
// `managers` survives every load; `hud` is the fight HUD's object (with UIGameplay), still
// empty, as the joystick must lie under every other control.
void BuildPlayerControls(vm::GameObject* managers, vm::GameObject* hud, ManagerUserInterface* registry);
// A duel's two joysticks, `duelStickLeft` and `duelStickRight` of the duel's HUD, each with its
// drag marker on the managers.
void BindDuelSticks(vm::GameObject* managers, vm::GameObject* duelHud);
// "Jump Gem" (jump arrows) and "Fight Gem" (punch and kick), in the catalogue's gem order.
void BuildGemTemplates(ManagerContent& content);
} // namespace controls_content
