#include "engine/core/Events.h"

#include <cstdio>
#include <functional>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace vm::Events {
namespace {
std::FILE* g_file = nullptr;
std::function<void(const nlohmann::json&)> g_listener;
} // namespace

bool Open(const std::string& path) {
    Close();
    g_file = std::fopen(path.c_str(), "w");
    if (!g_file) {
        Log::Error("cannot write the events log '%s'", path.c_str());
        return false;
    }
    return true;
}

void Close() {
    if (g_file) std::fclose(g_file);
    g_file = nullptr;
}

bool IsOpen() { return g_file != nullptr; }

void SetListener(std::function<void(const nlohmann::json&)> listener) { g_listener = std::move(listener); }

void Emit(const std::string& event, const nlohmann::json& fields) {
    if (!g_file && !g_listener) return;
    nlohmann::json line = nlohmann::json::object();
    bool haveEngine = Engine::Exists();
    line["t"] = haveEngine ? Engine::Get().time().time : 0.0;
    line["frame"] = haveEngine ? Engine::Get().time().frameCount : 0;
    line["event"] = event;
    if (fields.is_object())
        for (auto it = fields.begin(); it != fields.end(); ++it) line[it.key()] = it.value();
    if (g_listener) g_listener(line);
    if (g_file) {
        // Replace invalid UTF-8 rather than throw on odd names.
        std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        std::fputs(text.c_str(), g_file);
        std::fputc('\n', g_file);
        std::fflush(g_file);
    }
}
} // namespace vm::Events
