#pragma once
// The events log (--events FILE): one JSON object per line, each with t (game seconds), frame and event.
#include <string>

#include <nlohmann/json.hpp>

namespace vm::Events {
bool Open(const std::string& path); // false (and a log line) when the file can't be written
// False (after one log line) when any line could not be written or the file not closed.
bool Close();
bool IsOpen();
// Lines are written at once and reach the file at the end of the frame (EndFrame) or on Close.
void Emit(const std::string& event, const nlohmann::json& fields = nlohmann::json::object());
// Flushes what this frame emitted; the engine calls it once at the end of every frame.
void EndFrame();
// Tests read what was emitted without a file.
void SetListener(std::function<void(const nlohmann::json&)> listener);
} // namespace vm::Events
