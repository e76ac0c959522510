#pragma once
// Inside the renderer only: glyph bitmaps at their exact pixel sizes, packed into a few texture
// pages. A full cache drops the page used least recently (never one used this frame).
#include <SDL.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/render/DrawList.h"

namespace vm::detail {

class GlyphCache : public GlyphSource {
public:
    explicit GlyphCache(SDL_Renderer* renderer);
    ~GlyphCache() override;
    GlyphCache(const GlyphCache&) = delete;
    GlyphCache& operator=(const GlyphCache&) = delete;

    bool Glyph(char32_t cp, int pixelSize, bool bold, GlyphQuad& out) override;
    SDL_Texture* Texture(int textureId) const;
    void BeginFrame() { ++frame_; }
    void Reset(); // forget everything (the textures were lost)
    size_t size() const { return entries_.size(); }
    int pageCount() const { return static_cast<int>(pages_.size()); }

private:
    struct Shelf {
        int y, h, x;
    };
    struct Page {
        SDL_Texture* texture = nullptr;
        std::vector<Shelf> shelves;
        int used = 0;
        long lastUsed = 0;
        std::vector<uint64_t> keys;
    };
    struct Entry {
        int page;
        GlyphQuad quad;
    };
    bool Place(int w, int h, int& page, int& x, int& y);
    bool PlaceIn(Page& p, int w, int h, int& x, int& y);
    int NewPage();

    SDL_Renderer* renderer_;
    int pageSize_ = 1024;
    std::vector<Page> pages_;
    std::unordered_map<uint64_t, Entry> entries_;
    long frame_ = 1;
};

} // namespace vm::detail
