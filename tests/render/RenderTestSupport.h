#pragma once
// Shared by the render tests: the content atlas, a log catcher and a scratch folder.
#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/render/Sprites.h"

namespace vm::test {

// The atlas of the real content, built once per program (tests that build other atlases call
// this again to restore it).
inline void UseContentAtlas() {
    static int builtVersion = -1;
    if (builtVersion == Sprites::Version()) return;
    Sprites::Build({});
    builtVersion = Sprites::Version();
}

class LogCapture {
public:
    LogCapture() {
        Log::SetSink([this](LogLevel level, const std::string& text) {
            if (level != LogLevel::Dev) lines.push_back(text);
        });
    }
    ~LogCapture() { Log::SetSink({}); }
    int Count(const std::string& part) const {
        int n = 0;
        for (const auto& l : lines) n += l.find(part) != std::string::npos;
        return n;
    }
    std::vector<std::string> lines;
};

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-render-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::filesystem::path operator/(const std::string& n) const { return path_ / n; }
    const std::filesystem::path& path() const { return path_; }
    void Write(const std::string& name, const std::string& text) const {
        std::filesystem::create_directories((path_ / name).parent_path());
        std::ofstream(path_ / name, std::ios::binary) << text;
    }

private:
    std::filesystem::path path_;
};

// RGBA of one pixel (x right, y down) of a surface.
inline SDL_Color PixelAt(SDL_Surface* s, int x, int y) {
    SDL_Color c{0, 0, 0, 0};
    Uint32 p = 0;
    SDL_LockSurface(s);
    const Uint8* row = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
    std::memcpy(&p, row + x * s->format->BytesPerPixel, s->format->BytesPerPixel);
    SDL_UnlockSurface(s);
    SDL_GetRGBA(p, s->format, &c.r, &c.g, &c.b, &c.a);
    return c;
}

} // namespace vm::test
