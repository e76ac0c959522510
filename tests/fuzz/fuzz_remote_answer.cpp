// libFuzzer target: a remote-settings answer (status, ETag and body as bytes from the network)
// and the cached copy it leaves. Nothing may throw or crash; the cache written must read back.
// Built and run by scripts/fuzz-surfaces.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
// Every header the class's own needs comes first, so only it is opened up.
// The answer handler is the class's own; the fuzzer calls it as the HTTP completion would.
#define private public
#include "platform/RemoteSettings.h"
#undef private

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vm::Log::SetSink([](vm::LogLevel, const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path dir = [] {
        char name[] = "/tmp/velmora-fuzz-remote-XXXXXX";
        return std::filesystem::path(mkdtemp(name));
    }();
    const std::filesystem::path cache = dir / "remote_settings.json";
    std::error_code ec;
    std::filesystem::remove(cache, ec);
    // First byte: the status; up to the first NUL: the ETag; the rest: the body.
    const std::string in(reinterpret_cast<const char*>(data), size);
    const long status = size > 0 && (data[0] & 1) ? 304 : 200;
    const std::string rest = size > 0 ? in.substr(1) : std::string();
    const size_t cut = rest.find('\0');
    const std::string etag = cut == std::string::npos ? rest.substr(0, 40) : rest.substr(0, cut);
    const std::string body = cut == std::string::npos ? rest : rest.substr(cut + 1);
    {
        vm::HttpRemoteSettings r("http://127.0.0.1:9/settings.json", cache);
        r.OnAnswer(status, true, "", body, etag);
        (void)r.GetInt("rounds_before_ad", 3);
        (void)r.GetFloat("seconds_before_ad", 120);
        (void)r.GetBool("using_rounds_before_ad", false);
        (void)r.GetString("x", "");
    }
    // The cache as the next start reads it, and the answer's bytes taken as a cached copy.
    { vm::HttpRemoteSettings next("http://127.0.0.1:9/settings.json", cache); }
    std::ofstream(cache, std::ios::binary | std::ios::trunc) << body;
    { vm::HttpRemoteSettings odd("http://127.0.0.1:9/settings.json", cache); }
    return 0;
}
