#pragma once
// The sponsored gift target's template, as an editor would have made it.
#include "engine/core/Engine.h"

vm::GameObject* BuildGiftTargetTemplate();
