/*
 * Turns printf-style messages into text and hands them to a sink, or to stderr when none is set.
 * Dev, Info, Warn and Error go through Format to Write, which filters, counts errors and delivers
 * one message at a time.
 */
#include "engine/core/Log.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

namespace vm::Log {
namespace {
std::function<void(LogLevel, const std::string&)> g_sink;
std::atomic<int> g_errors{0};
bool g_quiet = false;
std::mutex g_mutex;

void Format(LogLevel level, const char* fmt, va_list args) {
    // Measuring uses up an argument list, so the first pass gets a copy and the second the
    // original.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, fmt, args);
    Write(level, text);
}
} // namespace

std::string Printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        // Bytes from 0x80 up pass unchanged, which keeps UTF-8 text readable. A newline becomes
        // \x0a.
        if (c < 0x20 || c == 0x7f) {
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool IsDevelopmentBuild() {
#ifdef VELMORA_DEVELOPMENT
    return true;
#else
    return false;
#endif
}

void Write(LogLevel level, const std::string& text) {
    if (level == LogLevel::Dev && !IsDevelopmentBuild()) return;
    // Counted before the lock, so a sink or quiet mode does not affect the count.
    if (level == LogLevel::Error) ++g_errors;
    // Held while the sink runs, so a sink must not log or call SetSink: the mutex is not
    // recursive.
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_sink) {
        g_sink(level, text);
        return;
    }
    // Warnings and errors still print when quiet.
    if (g_quiet && (level == LogLevel::Dev || level == LogLevel::Info)) return;
    static const char* tags[] = {"dev", "info", "warn", "error"};
    std::fprintf(stderr, "[%s] %s\n", tags[static_cast<int>(level)], text.c_str());
}

// Dev is tested here as well as in Write, to skip the formatting.
#define VM_LOG_FN(name, level)                                                                     \
    void name(const char* fmt, ...) {                                                              \
        if (level == LogLevel::Dev && !IsDevelopmentBuild()) return;                               \
        va_list args;                                                                              \
        va_start(args, fmt);                                                                       \
        Format(level, fmt, args);                                                                  \
        va_end(args);                                                                              \
    }
VM_LOG_FN(Dev, LogLevel::Dev)
VM_LOG_FN(Info, LogLevel::Info)
VM_LOG_FN(Warn, LogLevel::Warn)
VM_LOG_FN(Error, LogLevel::Error)
#undef VM_LOG_FN

int ErrorCount() { return g_errors.load(); }

void SetSink(std::function<void(LogLevel, const std::string&)> sink) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_sink = std::move(sink);
}

void SetQuiet(bool quiet) { g_quiet = quiet; }

} // namespace vm::Log
