#pragma once
// Everything the game can read from its input in one frame, as one value: what a recorded round
// keeps per frame and gives back on playback. Several pointers (the mouse, then fingers) and
// game pads have room here even where the engine reads only the first pointer so far.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace vm {

struct InputFrame {
    // One pointer: bits 0..2 are the mouse buttons (a finger is button 0).
    struct Pointer {
        int32_t id = 0; // 0 the mouse or the first finger; fingers after it by their own ids
        Vec2 position{0, 0};
        uint8_t held = 0, down = 0, up = 0;
        bool operator==(const Pointer&) const = default;
    };
    // One game pad by its slot: a bit per button, axes scaled to -32768..32767.
    struct Pad {
        static constexpr int kAxes = 6;
        uint8_t slot = 0;
        uint32_t held = 0, down = 0, up = 0;
        std::array<int16_t, kAxes> axes{};
        bool operator==(const Pad&) const = default;
    };

    float dt = 0;          // the frame's real seconds, as the loop handed them to the engine
    std::vector<Pointer> pointers; // the primary pointer first
    uint64_t keysHeld = 0; // a bit per vm::Key
    uint64_t keysDown = 0;
    std::string text;      // typed this frame (UTF-8)
    Vec2 scroll{0, 0};
    bool touch = false;
    std::vector<Pad> pads;

    bool operator==(const InputFrame&) const = default;
};

} // namespace vm
