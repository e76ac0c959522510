#pragma once
// Tests read every line the events log would get, as JSON, without a file.
#include <functional>

#include <nlohmann/json.hpp>

#include "engine/core/Events.h"

namespace vm::Events {
void SetListener(std::function<void(const nlohmann::json&)> listener);
} // namespace vm::Events
