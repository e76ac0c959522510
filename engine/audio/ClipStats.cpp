/*
 * Measures a clip's level, offset, edges and sample-to-sample jumps in one pass over the
 * interleaved samples, then prints them as table rows. Clips held as 16-bit are first turned into
 * floats so both kinds share the same arithmetic. FormatStats and FormatStatsHeader use matching
 * column widths and must change together.
 */
#include "engine/audio/ClipStats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/audio/Synth.h"

namespace vm {

ClipStats AnalyzeClip(const AudioClip& clip) {
    if (clip.samples.empty() && !clip.pcm.empty()) {
        // Music kept as 16-bit: measured as the floats a WAV of it would read back.
        AudioClip f;
        f.name = clip.name;
        f.channels = clip.channels;
        f.sampleRate = clip.sampleRate;
        f.samples.reserve(clip.pcm.size());
        for (int16_t v : clip.pcm) f.samples.push_back(static_cast<float>(v) / 32767.0f);
        // The copy has float samples, so this goes one level deep and no further.
        return AnalyzeClip(f);
    }
    ClipStats s;
    s.name = clip.name;
    s.channels = clip.channels;
    s.seconds = clip.Length();
    const size_t frames = clip.Frames();
    // An empty clip keeps the defaults, with its levels at -80 dB.
    if (frames == 0 || clip.channels <= 0) return s;
    const size_t ch = static_cast<size_t>(clip.channels);
    double sum = 0.0, energy = 0.0, steps = 0.0;
    float peak = 0.0f;
    for (size_t f = 0; f < frames; ++f) {
        for (size_t c = 0; c < ch; ++c) {
            const float x = clip.samples[f * ch + c];
            if (!std::isfinite(x)) {
                s.finite = false;
                // A sample that is not finite stays out of the sum, energy and peak, but still
                // counts in n below.
                continue;
            }
            sum += x;
            energy += static_cast<double>(x) * x;
            peak = std::max(peak, std::fabs(x));
            if (f > 0) {
                const float step = std::fabs(x - clip.samples[(f - 1) * ch + c]);
                s.maxStep = std::max(s.maxStep, step);
                steps += static_cast<double>(step) * step;
            }
        }
    }
    const double n = static_cast<double>(frames * ch);
    s.dc = static_cast<float>(sum / n);
    s.peakDb = GainToDb(peak);
    s.rmsDb = GainToDb(static_cast<float>(std::sqrt(energy / n)));
    s.loudDb = LoudnessDb(clip.samples, clip.channels);
    // Each channel has one jump fewer than it has frames: 3 stereo frames give (3 - 1) * 2 = 4
    // jumps. A single frame has none, hence the 0.
    s.typicalStep = frames > 1 ? static_cast<float>(std::sqrt(steps / static_cast<double>((frames - 1) * ch))) : 0.0f;
    for (size_t c = 0; c < ch; ++c) {
        const float a = clip.samples[c];
        const float b = clip.samples[(frames - 1) * ch + c];
        s.first = std::max(s.first, std::fabs(a));
        s.last = std::max(s.last, std::fabs(b));
        // A mono clip that starts at 0.2 and ends at -0.1 gives first 0.2, last 0.1 and loopJump
        // 0.3.
        s.loopJump = std::max(s.loopJump, std::fabs(b - a));
    }
    return s;
}

std::string FormatStatsHeader() {
    char line[256];
    std::snprintf(line, sizeof line, "%-28s %2s %7s %8s %8s %8s %9s %8s %8s %8s %8s", "clip", "ch", "sec", "peak_dB",
                  "rms_dB", "loud_dB", "dc", "first", "last", "loopjmp", "maxstep");
    return line;
}

std::string FormatStats(const ClipStats& s) {
    char line[256];
    // Cuts the row at 255 characters. A name longer than 28 characters pushes its columns to the
    // right.
    std::snprintf(line, sizeof line, "%-28s %2d %7.3f %8.2f %8.2f %8.2f %9.5f %8.5f %8.5f %8.5f %8.4f%s", s.name.c_str(),
                  s.channels, static_cast<double>(s.seconds), static_cast<double>(s.peakDb),
                  static_cast<double>(s.rmsDb), static_cast<double>(s.loudDb), static_cast<double>(s.dc), static_cast<double>(s.first),
                  static_cast<double>(s.last), static_cast<double>(s.loopJump), static_cast<double>(s.maxStep),
                  s.finite ? "" : "  NOT FINITE");
    return line;
}

} // namespace vm
