#pragma once
// What the fighter assembly (ManagerGameplay::BuildCharacter) puts on a new fighter: the fighter
// itself with its arms, and the controller that drives it.
#include "controls/ManagerInput.h"
#include "controls/Player.h"
#include "engine/core/Engine.h"
#include "fighters/AI.h"
#include "fighters/Arm.h"
#include "fighters/Character.h"
