#pragma once
// The encoder behind ClipEncoder, as the clip module (libvelmora_clip_ffmpeg.so, the only part
// that links FFmpeg) makes it. The program loads the module when it draws its first clip, so a
// game that draws none maps none of FFmpeg's libraries.
#include <cstdint>
#include <string>

#include "app/clip/ClipEncoder.h"

namespace vm::clip {

class ClipBackend {
public:
    virtual ~ClipBackend() = default; // an unfinished clip is removed
    virtual bool Open(const ClipOptions& options, std::string& error) = 0;
    virtual bool AddPicture(const uint8_t* rgba, int width, int height, int stride, std::string& error) = 0;
    virtual bool AddSound(const float* stereo, int frames, std::string& error) = 0;
    virtual bool Finish(std::string& error) = 0;
    virtual void Abort() = 0;
    virtual int64_t picturesWritten() const = 0;
    virtual const std::string& temporaryPath() const = 0;
};

// Changes whenever ClipBackend or ClipOptions do; a module of another version is refused.
constexpr int kClipModuleVersion = 1;

} // namespace vm::clip

// Null for a version the module was not built for.
extern "C" vm::clip::ClipBackend* velmora_clip_create(int version);
#define VELMORA_CLIP_ENTRY "velmora_clip_create"
#define VELMORA_CLIP_MODULE "libvelmora_clip_ffmpeg.so"
