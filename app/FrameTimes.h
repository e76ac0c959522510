#pragma once
// --frame-times FILE: the moment of each frame a window presents, for measuring its pacing from
// outside (bench_window). One line per present: when it was done and when the frame's drawing was
// (the present may wait for its moment), milliseconds after the process started; a first comment
// line gives that start on the monotonic clock, so a launcher can add the time before it.
// Lines are buffered and written at the end, so keeping them costs the frame nothing measurable.
#include <chrono>
#include <cstdio>
#include <string>

class FrameTimes {
public:
    using Clock = std::chrono::steady_clock;
    ~FrameTimes();
    // False after an error line when the file cannot be made.
    bool Open(const std::string& path, Clock::time_point start);
    bool open() const { return file_ != nullptr; }
    // A frame drawn at `drawn` was presented just now; nothing when no file is open.
    void Presented(Clock::time_point drawn) {
        if (file_) Write(Clock::now(), drawn);
    }
    // Writes what is left; false after an error line when the file could not be written.
    bool Close();

private:
    void Write(Clock::time_point presented, Clock::time_point drawn);
    std::FILE* file_ = nullptr;
    std::string path_;
    Clock::time_point start_{};
};
