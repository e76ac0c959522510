#pragma once
// The debug log. Info/Warn/Error always print; Dev prints only in development builds.
#include <cstdarg>
#include <functional>
#include <string>

namespace vm {

enum class LogLevel { Dev, Info, Warn, Error };

namespace Log {
void Write(LogLevel level, const std::string& text);
void Dev(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Info(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Warn(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Lines at Error level since start (scenario tests check there are none).
int ErrorCount();
// Tests capture the log; pass an empty function to restore printing to stderr.
void SetSink(std::function<void(LogLevel, const std::string&)> sink);
void SetQuiet(bool quiet); // drop Dev and Info lines (benchmarks)
bool IsDevelopmentBuild();
// Outside text made fit for one log line: control bytes (CR, escape, ...) shown as \xNN.
std::string Printable(const std::string& text);
} // namespace Log

} // namespace vm
