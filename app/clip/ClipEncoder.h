#pragma once
// Writes a video clip: H.264 pictures and AAC sound in an MP4 file, through FFmpeg's libraries
// (the only place that links them). Pictures come as RGBA and are scaled to the clip's size;
// sound comes as interleaved stereo float at 48 kHz. The file is written under a temporary
// name beside the final one and renamed when it is whole, so a full disk or a failed encode
// never leaves half a clip under the final name.
#include <cstdint>
#include <memory>
#include <string>

namespace vm::clip {

struct ClipOptions {
    std::string path;   // the final name (.mp4)
    int width = 1280, height = 720;
    int fps = 60;
    int sampleRate = 48000;
    int videoBitRate = 6'000'000;
    int audioBitRate = 160'000;
};

class ClipEncoder {
public:
    ClipEncoder();
    ~ClipEncoder(); // an unfinished clip is removed
    ClipEncoder(const ClipEncoder&) = delete;
    ClipEncoder& operator=(const ClipEncoder&) = delete;

    // False with `error` (one line) when the file or an encoder cannot be opened.
    bool Open(const ClipOptions& options, std::string& error);
    // One picture of 1/fps s. `stride` bytes per row, top row first.
    bool AddPicture(const uint8_t* rgba, int width, int height, int stride, std::string& error);
    // Sound to go with the pictures; kept until whole AAC frames can be encoded.
    bool AddSound(const float* stereo, int frames, std::string& error);
    // Flushes the encoders, closes the file and gives it its final name.
    bool Finish(std::string& error);
    void Abort();

    int64_t picturesWritten() const;
    const std::string& temporaryPath() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vm::clip
