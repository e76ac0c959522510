/*
 * Forwards clip calls to a backend that lives in a separately loaded module. The first Open loads
 * the module, checks its version and creates the backend, which then stays for the encoder's
 * lifetime. Until that has worked, adding or finishing fails with an error, while Abort and the
 * two getters do nothing or return empty values.
 */
#include "app/clip/ClipEncoder.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "app/clip/ClipBackend.h"
#include "platform/Modules.h"

namespace vm::clip {
namespace {

using CreateFn = ClipBackend* (*)(int version);

// Loaded once and kept: FFmpeg's libraries are not made to be unloaded.
CreateFn Module(std::string& why) {
    // The result and the failure text are both remembered, so a failed load is not tried again and
    // later callers get the same reason.
    static CreateFn create = nullptr;
    static std::string failure;
    static bool tried = false;
    if (tried) {
        why = failure;
        return create;
    }
    tried = true;
    create = reinterpret_cast<CreateFn>(FirstModuleEntry(
        ModulePlaces(VELMORA_CLIP_MODULE, VELMORA_CLIP_BUILD_DIR, VELMORA_INSTALL_LIBDIR), VELMORA_CLIP_ENTRY, &failure));
    why = failure;
    return create;
}

// temporaryPath returns a reference, so it needs a string that outlives the call when there is no
// backend.
const std::string kNoPath;

} // namespace

struct ClipEncoder::Impl {
    std::unique_ptr<ClipBackend> backend;
};

ClipEncoder::ClipEncoder() : impl_(std::make_unique<Impl>()) {}

// Runs while impl_ still exists; the backend itself is destroyed just after.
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
        // The module's factory returns null when its version differs, which leaves backend empty,
        // so a later Open asks again.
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

// Harmless before a successful load, so a caller can abort after any failure.
void ClipEncoder::Abort() {
    if (impl_->backend) impl_->backend->Abort();
}

} // namespace vm::clip
