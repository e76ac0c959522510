/*
 * Logs frame times to a text file: a header with the start in nanoseconds, then one line per frame
 * with the presented and drawn moments in milliseconds since that start. Open comes first, then a
 * Write per frame; write errors surface in Close, not in Write.
 */
#include "app/FrameTimes.h"

#include <cerrno>
#include <cstring>

#include "engine/core/Log.h"

namespace {
// About 20 minutes of lines at 60 fps before the first write.
constexpr size_t kBufferBytes = 1 << 20;
} // namespace

FrameTimes::~FrameTimes() { Close(); }

bool FrameTimes::Open(const std::string& path, Clock::time_point start) {
    Close();
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) {
        vm::Log::Error("frame times: cannot write %s (%s)", vm::Log::Printable(path).c_str(), std::strerror(errno));
        return false;
    }
    // setvbuf has to come before any output on the stream, so the header is printed after it.
    std::setvbuf(file_, nullptr, _IOFBF, kBufferBytes);
    path_ = path;
    start_ = start;
    const long long startNs = std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count();
    std::fprintf(file_, "# start_ns %lld\n", startNs);
    return true;
}

// Needs an open file. A frame presented 16.7 ms after start_ gets 16.700 in the first column.
void FrameTimes::Write(Clock::time_point presented, Clock::time_point drawn) {
    using Ms = std::chrono::duration<double, std::milli>;
    std::fprintf(file_, "%.3f %.3f\n", Ms(presented - start_).count(), Ms(drawn - start_).count());
}

bool FrameTimes::Close() {
    if (!file_) return true;
    const bool ok = std::ferror(file_) == 0 && std::fflush(file_) == 0;
    // Kept because fclose may overwrite errno before the message is built.
    const int why = errno;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (ok && closed) return true;
    vm::Log::Error("frame times: cannot write %s (%s)", vm::Log::Printable(path_).c_str(),
                   std::strerror(ok ? errno : why));
    return false;
}
