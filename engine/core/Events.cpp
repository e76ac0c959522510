#include "engine/core/Events.h"
#include "engine/core/EventsListener.h"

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

namespace {
nlohmann::json ToJson(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Bool: return v.asBool();
    case Value::Kind::Int: return v.asInt();
    case Value::Kind::Unsigned: return v.asUnsigned();
    case Value::Kind::Float: return v.asFloat();
    case Value::Kind::Text: return v.asText();
    case Value::Kind::List: {
        nlohmann::json a = nlohmann::json::array();
        for (const Value& item : v.asList()) a.push_back(ToJson(item));
        return a;
    }
    }
    return nullptr;
}

void Write(std::string_view event, const Field* fields, size_t count) {
    if (!g_file && !g_listener) return;
    nlohmann::json line = nlohmann::json::object();
    bool haveEngine = Engine::Exists();
    line["t"] = haveEngine ? Engine::Get().time().time : 0.0;
    line["frame"] = haveEngine ? Engine::Get().time().frameCount : 0;
    line["event"] = std::string(event);
    // The first value of a name counts; a field may replace t, frame or event.
    nlohmann::json own = nlohmann::json::object();
    for (size_t i = 0; i < count; ++i) own.emplace(std::string(fields[i].name), ToJson(fields[i].value));
    for (auto it = own.begin(); it != own.end(); ++it) line[it.key()] = std::move(it.value());
    if (g_listener) g_listener(line);
    if (g_file && !g_failed) {
        // Replace invalid UTF-8 rather than throw on odd names.
        std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        // One flush a frame (EndFrame): a fight emits dozens of lines in some frames.
        if (std::fputs(text.c_str(), g_file) < 0 || std::fputc('\n', g_file) == EOF) Failed();
        g_unflushed = true;
    }
}
} // namespace

void Emit(std::string_view event, std::initializer_list<Field> fields) { Write(event, fields.begin(), fields.size()); }
void Emit(std::string_view event, const Fields& fields) { Write(event, fields.data(), fields.size()); }

void EndFrame() {
    if (!g_unflushed || !g_file) return;
    g_unflushed = false;
    if (!g_failed && std::fflush(g_file) != 0) Failed();
}
} // namespace vm::Events
