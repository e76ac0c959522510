// libFuzzer target: a picture's text. What the number check lets through goes to the picture
// library, which must neither crash nor hang on it. Built and run by scripts/fuzz-surfaces.
#include <SDL.h>
#include <SDL_image.h>

#include <cstddef>
#include <cstdint>
#include <string>

// The check and the size parser are the atlas's own.
#include "engine/render/Sprites.cpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vm::Log::SetSink([](vm::LogLevel, const std::string&) {});
    // SDL keeps one error buffer per thread, made at its first error: make it before any input.
    SDL_SetError("start");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 8192) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!vm::FirstBadNumber(text).empty()) return 0;
    const vm::SvgCost cost = vm::CountCost(text);
    if (cost.numbers > vm::kMaxSvgNumbers || cost.elements > vm::kMaxSvgElements) return 0;
    vm::Vec2 svgSize;
    if (!vm::Sprites::ParseSvgSize(text, svgSize)) return 0;
    SDL_RWops* rw = SDL_RWFromConstMem(text.data(), static_cast<int>(text.size()));
    if (SDL_Surface* s = rw ? IMG_LoadSizedSVG_RW(rw, 64, 64) : nullptr) SDL_FreeSurface(s);
    if (rw) SDL_RWclose(rw);
    return 0;
}
