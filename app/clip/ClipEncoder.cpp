#include "app/clip/ClipEncoder.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "app/clip/ClipBackend.h"

namespace vm::clip {
namespace {

using CreateFn = ClipBackend* (*)(int version);

// Only fixed places: beside the program, the build's own module folder, the install's lib.
std::vector<std::filesystem::path> ModulePlaces() {
    std::vector<std::filesystem::path> places;
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) places.push_back(exe.parent_path() / VELMORA_CLIP_MODULE);
#ifdef VELMORA_CLIP_BUILD_DIR
    places.push_back(std::filesystem::path(VELMORA_CLIP_BUILD_DIR) / VELMORA_CLIP_MODULE);
#endif
#ifdef VELMORA_INSTALL_LIBDIR
    places.push_back(std::filesystem::path(VELMORA_INSTALL_LIBDIR) / VELMORA_CLIP_MODULE);
#endif
    return places;
}

// Loaded once and kept: FFmpeg's libraries are not made to be unloaded.
CreateFn Module(std::string& why) {
    static CreateFn create = nullptr;
    static std::string failure;
    static bool tried = false;
    if (tried) {
        why = failure;
        return create;
    }
    tried = true;
    failure = "not found";
    for (const std::filesystem::path& place : ModulePlaces()) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(place, ec)) continue;
        void* handle = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* err = dlerror();
            failure = err ? err : "dlopen failed";
            continue;
        }
        create = reinterpret_cast<CreateFn>(dlsym(handle, VELMORA_CLIP_ENTRY));
        if (create) break;
        failure = place.string() + " has no " VELMORA_CLIP_ENTRY;
        dlclose(handle);
    }
    why = failure;
    return create;
}

const std::string kNoPath;

} // namespace

struct ClipEncoder::Impl {
    std::unique_ptr<ClipBackend> backend;
};

ClipEncoder::ClipEncoder() : impl_(std::make_unique<Impl>()) {}

ClipEncoder::~ClipEncoder() { Abort(); }

int64_t ClipEncoder::picturesWritten() const { return impl_->backend ? impl_->backend->picturesWritten() : 0; }
const std::string& ClipEncoder::temporaryPath() const {
    return impl_->backend ? impl_->backend->temporaryPath() : kNoPath;
}

bool ClipEncoder::Open(const ClipOptions& options, std::string& error) {
    if (!impl_->backend) {
        std::string why;
        const CreateFn create = Module(why);
        if (!create) {
            error = "clips are drawn by " VELMORA_CLIP_MODULE ", which could not be loaded (" + why + ")";
            return false;
        }
        impl_->backend.reset(create(kClipModuleVersion));
        if (!impl_->backend) {
            error = VELMORA_CLIP_MODULE " is of another version than this program";
            return false;
        }
    }
    return impl_->backend->Open(options, error);
}

bool ClipEncoder::AddPicture(const uint8_t* rgba, int width, int height, int stride, std::string& error) {
    if (!impl_->backend) {
        error = "the clip is not open";
        return false;
    }
    return impl_->backend->AddPicture(rgba, width, height, stride, error);
}

bool ClipEncoder::AddSound(const float* stereo, int frames, std::string& error) {
    if (!impl_->backend) {
        error = "the clip is not open";
        return false;
    }
    return impl_->backend->AddSound(stereo, frames, error);
}

bool ClipEncoder::Finish(std::string& error) {
    if (!impl_->backend) {
        error = "the clip is not open";
        return false;
    }
    return impl_->backend->Finish(error);
}

void ClipEncoder::Abort() {
    if (impl_->backend) impl_->backend->Abort();
}

} // namespace vm::clip
