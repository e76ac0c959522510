// libFuzzer target: the replay reader on arbitrary bytes. Nothing may crash, a refusal says why
// in one line, and a replay the reader takes writes back to bytes that read as the same replay.
// Built and run by scripts/fuzz-replay; with -DWRITE_SEEDS it writes the seed corpus instead.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <vector>
#include <span>
#include <string>

#include "app/replay/ReplayFile.h"

#ifndef WRITE_SEEDS
namespace {
void Check(std::span<const std::uint8_t> bytes) {
    const vm::replay::ReadResult r = vm::replay::Decode(bytes);
    if (!r.replay) {
        if (r.message.empty() || r.message.find('\n') != std::string::npos) __builtin_trap();
        return;
    }
    // A taken replay writes back to bytes that read as the same replay (a frame may have been
    // spelled longer than the writer spells it).
    const vm::replay::ReadResult again = vm::replay::Decode(vm::replay::Encode(*r.replay));
    if (!again.replay || !(*again.replay == *r.replay)) __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    Check(bytes);
    // Most random bytes stop at the checksum: the same bytes with a matching one reach the decoder.
    if (size >= 4) {
        std::vector<std::uint8_t> fixed(data, data + size);
        const std::uint32_t crc = vm::replay::Crc32(bytes.first(size - 4));
        for (int i = 0; i < 4; ++i) fixed[size - 4 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
        Check(fixed);
    }
    return 0;
}
#else
// A few small replays of every part of a frame, as the fuzzer's starting points.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    using namespace vm;
    for (int k = 0; k < 3; ++k) {
        replay::Replay r;
        r.sceneIndex = 4 + k;
        r.screenWidth = 1280;
        r.screenHeight = 720;
        r.saveRecord = {0, 1, 2};
        r.state = "{}";
        for (int i = 0; i < 12 * (k + 1); ++i) {
            InputFrame f;
            f.dt = i % 3 ? 1.0f / 60 : 1.0f / 45;
            f.pointers.push_back({0, {10.0f * i, 5}, static_cast<uint8_t>(i % 2), 0, 0});
            if (k == 1 && i % 4 == 0) f.text = "a";
            if (k == 2) f.pads.push_back({0, static_cast<uint32_t>(i), 0, 0, {1, 2, 3, 4, 5, 6}});
            r.frames.push_back(f);
        }
        const auto bytes = replay::Encode(r);
        const std::string path = std::string(argv[1]) + "/seed-" + std::to_string(k) + ".vmreplay";
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) return 1;
    }
    return 0;
}
#endif
