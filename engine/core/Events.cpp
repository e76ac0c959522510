#include "engine/core/Events.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace vm::Events {
namespace {
std::FILE* g_file = nullptr;
std::string g_path;
bool g_failed = false;
bool g_unflushed = false; // lines written since the last flush
std::function<void(const nlohmann::json&)> g_listener;

// One line for the first failed write; later lines are not attempted (a full disk stays full).
void Failed() {
    if (!g_failed) Log::Error("cannot write the events log '%s': %s", g_path.c_str(), std::strerror(errno));
    g_failed = true;
}
} // namespace

bool Open(const std::string& path) {
    Close();
    g_failed = false;
    g_path = path;
    g_file = std::fopen(path.c_str(), "w");
    if (!g_file) {
        Log::Error("cannot write the events log '%s': %s", path.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

bool Close() {
    if (!g_file) return true;
    if (std::fflush(g_file) != 0) Failed();
    if (std::fclose(g_file) != 0) Failed();
    g_file = nullptr;
    g_unflushed = false;
    return !g_failed;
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
    if (g_file && !g_failed) {
        // Replace invalid UTF-8 rather than throw on odd names.
        std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        // One flush a frame (EndFrame): a fight emits dozens of lines in some frames.
        if (std::fputs(text.c_str(), g_file) < 0 || std::fputc('\n', g_file) == EOF) Failed();
        g_unflushed = true;
    }
}

void EndFrame() {
    if (!g_unflushed || !g_file) return;
    g_unflushed = false;
    if (!g_failed && std::fflush(g_file) != 0) Failed();
}
} // namespace vm::Events
