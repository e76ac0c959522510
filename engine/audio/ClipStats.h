#pragma once
// Numbers to judge a clip by ear without ears: level, length, offset and edges.
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace vm {

struct ClipStats {
    std::string name;
    int channels = 0;
    float seconds = 0.0f;
    float peakDb = -80.0f;
    float rmsDb = -80.0f;
    float loudDb = -80.0f;  // RMS of the loudest 50 ms
    float dc = 0.0f;        // mean sample value
    float first = 0.0f;     // largest |sample| of the first frame
    float last = 0.0f;      // largest |sample| of the last frame
    float loopJump = 0.0f;  // |last - first| per channel, the step a loop would make
    float maxStep = 0.0f;   // largest jump between neighbouring samples
    float typicalStep = 0.0f; // RMS of the jumps between neighbouring samples
    bool finite = true;
};

ClipStats AnalyzeClip(const AudioClip& clip);
std::string FormatStatsHeader();
std::string FormatStats(const ClipStats& s);

} // namespace vm
