#pragma once
// A marker on clothing pieces; it has no fields and no behaviour of its own.
#include "engine/core/Engine.h"

class SkinUprighter : public vm::Component {
    VM_COMPONENT(SkinUprighter)
};
