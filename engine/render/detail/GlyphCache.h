#pragma once
// Inside the renderer only: glyph bitmaps at their exact pixel sizes, packed into a few texture
// pages. A full cache drops the page used least recently (never one used this frame).
// Whole texts are drawn once into pictures of their own, found again by their glyphs, outline and
// colours; a picture not drawn for a while, or the oldest past the pixel budget, is freed.
#include <SDL.h>

#include <cstdint>
#include <string>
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
    bool Picture(const TextLayout& layout, Color tint, const TextOutline* outline, TextPicture& out) override;
    SDL_Texture* Texture(int textureId) const;
    void BeginFrame();
    void Reset(); // forget everything (the textures were lost)
    size_t size() const { return entries_.size(); }
    int pageCount() const { return static_cast<int>(pages_.size()); }
    size_t pictureCount() const { return pictures_.size(); }
    long picturePixels() const { return picturePixels_; }
    long picturesMade() const { return picturesMade_; }

    static constexpr int kPictureKeepFrames = 120;
    static constexpr long kPicturePixelBudget = 4L << 20; // 16 MB of text pictures at most
    static constexpr int kMaxPictures = 512;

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
        std::vector<uint8_t> coverage; // the bitmap's alpha, quad.w x quad.h, for text pictures
    };
    struct Picture_ {
        SDL_Texture* texture = nullptr;
        int slot = 0, w = 0, h = 0, x = 0, y = 0;
        long lastUsed = 0;
    };
    void FreePicture(Picture_& p);
    bool MakeRoom(long pixels);
    bool Place(int w, int h, int& page, int& x, int& y);
    bool PlaceIn(Page& p, int w, int h, int& x, int& y);
    int NewPage();

    SDL_Renderer* renderer_;
    int pageSize_ = 1024;
    std::vector<Page> pages_;
    std::unordered_map<uint64_t, Entry> entries_;
    std::unordered_map<std::string, Picture_> pictures_;
    std::vector<SDL_Texture*> slots_; // texture of each picture id; freed ids are reused
    std::vector<int> freeSlots_;
    long picturePixels_ = 0, picturesMade_ = 0;
    int maxTexture_ = 4096;
    int access_ = SDL_TEXTUREACCESS_STATIC;
    long frame_ = 1;
};

} // namespace vm::detail
