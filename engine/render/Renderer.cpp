/*
 * Collects a frame into sorted draw lists (the world seen by the main camera, the screen calls, an
 * overlay) and plays them through SDL into a window or into a surface in memory. RenderFrame fills
 * the lists, swaps them into the last* members and counts them. DrawLast then draws those, either
 * at once or later when a pixel read or a screenshot asks. Draw batches neighbouring items by
 * texture, blend and clip; in software it first tries cheaper paths, which draw at once and so
 * flush the waiting batch before themselves. List coordinates run up from the bottom and SDL's run
 * down, so the drawing paths flip y with the current height.
 */
#include "engine/render/Renderer.h"

#include <SDL.h>
#include <sys/mman.h>
#include <SDL_image.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <filesystem>

#include "engine/core/Camera.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/render/Renderable.h"
#include "engine/render/Sprites.h"
#include "engine/render/detail/GlyphCache.h"
#include "engine/render/detail/SoftwareBlit.h"
#include "engine/render/detail/SoftwareSplit.h"

namespace vm {
namespace {
// The renderer constructed last. A newer one takes the place over, and the destructor clears it
// only if it still points at the dying one.
Renderer* g_current = nullptr;
// This checks the size only; the drawing paths still copy position, colour and texture coordinate
// field by field.
static_assert(sizeof(Vertex) == sizeof(SDL_Vertex), "Vertex must match SDL_Vertex");
} // namespace

// Everything a Renderer owns. The members point at each other (into points at screen or overlay),
// so an Impl has to stay where it was built; Renderer keeps it behind a unique_ptr.
struct Renderer::Impl {
    // Borrowed: the destructor below leaves it alone. Null when headless.
    SDL_Window* window = nullptr;
    SDL_Renderer* sdl = nullptr;
    SDL_Surface* surface = nullptr; // headless target
    bool headless = false;
    bool software = false; // SDL's software renderer: big triangles are split (detail/SoftwareSplit.h)
    // False lets RenderFrame stop at the lists and set drawPending. SetDrawEveryFrame keeps it
    // true for a window.
    bool drawEveryFrame = true;
    bool presentLater = false; // a window's frame waits for Present()
    void (*glFinish)() = nullptr; // the GL renderers' own, to finish a frame before its present
    bool releaseAtlasPixels = false;
    bool drawPending = false; // headless: the last frame's lists are not in the picture yet
    bool listsEveryFrame = true; // headless without pixels: false builds lists only when asked
    // A request for one frame: RenderFrame takes it back as soon as it starts building lists.
    bool listsNextFrame = false;
    bool listsStale = false;     // frames went by without lists: a screenshot builds them first
    // Software: the frame's clear waits for the first pixel drawn, so an opaque picture copied over
    // the whole target first (a background) spares it.
    bool clearOwed = false;
    bool shortcuts = true; // off: every pixel through SDL's own software paths (the reference)
    // The size the lists are built for and Draw works in. With a 640x360 picture in a 1280x720
    // window these are 640 and 360 while outWidth and outHeight are 1280 and 720. DrawLast lends
    // them the output's size while it draws the bands and the overlay.
    int width = 0, height = 0;
    // A picture of a fixed size fitted into the output (SetPictureSize); 0: the output's size.
    // outWidth/outHeight are the output's own pixels either way.
    int pictureW = 0, pictureH = 0, outWidth = 0, outHeight = 0;
    SDL_Texture* picture = nullptr; // drawn into, then copied fitted into the output
    bool warnedPicture = false;
    DrawList* into = &screen;        // where the screen calls go: the picture's pass or the overlay
    DrawList overlay{DrawList::Kind::Screen}, lastOverlay{DrawList::Kind::Screen};
    std::vector<std::pair<int, std::function<void(Renderer&)>>> overlayPasses;

    // Indexed by atlas page. A page whose texture could not be made leaves a null here, so the
    // later pages keep their numbers.
    std::vector<SDL_Texture*> atlas;
    // Sprites::Version() at the last upload. ReloadTextures puts -1 back to make SyncAtlas upload
    // again.
    int atlasVersion = -1;
    std::unique_ptr<detail::GlyphCache> glyphs;

    DrawList world{DrawList::Kind::World}, screen{DrawList::Kind::Screen};
    // The finished, sorted lists of the last frame built. They are kept apart from world and
    // screen, so calls queued for the next frame do not disturb a picture that may still have to
    // be drawn or drawn again.
    DrawList lastWorld{DrawList::Kind::World}, lastScreen{DrawList::Kind::Screen};
    Color clearColor{0, 0, 0, 1};
    FrameStats stats;

    // Non-null exactly while attached; systemId means something only then.
    Engine* engine = nullptr;
    int systemId = 0;
    std::vector<std::pair<int, std::function<void(Renderer&)>>> passes;
    // One counter serves both pass lists, so an id names one pass and RemoveScreenPass can look
    // through both.
    int nextPass = 1;
    bool warnedNoCamera = false;

    // Scratch space: batch* holds the geometry waiting for the next Flush, item* the one item
    // being converted. They are members so that their memory is reused from item to item and frame
    // to frame.
    std::vector<SDL_Vertex> batchV, itemV;
    std::vector<int> batchI, itemI;
    detail::QuadBlitter blitter;

    // Opaque pictures scaled once to the size they are drawn at (software only), so a full-screen
    // layer is a plain copy each frame. A few are kept; the least recently used goes first.
    struct Scaled {
        // These fields and the tint form the key of a scaled copy. Alpha is not part of it,
        // because DrawLargeQuad asks for a copy only when the quad's alpha is 255.
        int picture = -1, w = 0, h = 0;
        bool flipX = false, flipY = false;
        uint8_t r = 255, g = 255, b = 255; // the tint, baked in
        SDL_Texture* texture = nullptr;
        // The value of scaledClock when this copy was last handed out; the lowest one is evicted
        // first.
        uint64_t used = 0;
    };
    std::vector<Scaled> scaled;
    int scaledVersion = -1;
    uint64_t scaledClock = 0;

    // The order matters: textures go before the SDL renderer they belong to, since
    // SDL_DestroyRenderer frees the textures left in it and a later destroy would touch freed
    // memory. The surface goes last because the software renderer draws into it.
    ~Impl() {
        DropScaled();
        glyphs.reset();
        for (auto* t : atlas)
            if (t) SDL_DestroyTexture(t);
        if (picture) SDL_DestroyTexture(picture);
        if (sdl) SDL_DestroyRenderer(sdl);
        if (surface) SDL_FreeSurface(surface);
    }

    // Asks a window for its size again, so a resize is followed from frame to frame. If SDL cannot
    // tell, the last known size stays. A headless output keeps the size it was created with.
    void UpdateSize() {
        if (!headless) {
            int w = outWidth, h = outHeight;
            if (SDL_GetRendererOutputSize(sdl, &w, &h) == 0) {
                outWidth = w;
                outHeight = h;
            }
        }
        width = pictureW > 0 ? pictureW : outWidth;
        height = pictureH > 0 ? pictureH : outHeight;
    }

    // Brings the textures in line with the atlas. While the version is unchanged this is a single
    // comparison, so it can run for each frame built.
    void SyncAtlas() {
        if (atlasVersion == Sprites::Version() && !atlas.empty()) return;
        // Pixels given up after an earlier upload come back for this one (textures lost).
        if (Sprites::PixelsReleased() && !Sprites::RestorePixels())
            Log::Error("renderer: the atlas pixels could not be restored; pictures draw blank");
        // The old textures go before the new ones are made, so two full sets are not held at once.
        for (auto* t : atlas)
            if (t) SDL_DestroyTexture(t);
        atlas.clear();
        for (size_t i = 0; i < Sprites::Pages().size(); ++i) {
            const AtlasPage& page = Sprites::Pages()[i];
            // Streaming in software: the blits read the pixels through a lock (no copy there).
            SDL_Texture* t = SDL_CreateTexture(sdl, SDL_PIXELFORMAT_RGBA32,
                                               software ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC,
                                               page.width, page.height);
            if (!t) {
                Log::Error("renderer: cannot make an atlas texture %dx%d: %s", page.width, page.height, SDL_GetError());
            } else {
                UploadPage(t, static_cast<int>(i), page);
                SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
                SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
            }
            // Pushed even when null, to keep the index equal to the page number that TextureFor
            // looks up.
            atlas.push_back(t);
            // The texture holds them now; freed page by page, so that the pages and the
            // textures are not all held at once.
            if (releaseAtlasPixels) Sprites::ReleasePagePixels(static_cast<int>(i));
        }
        atlasVersion = Sprites::Version();
    }

    // A page whose pixels wait in the atlas cache is read straight into a streaming texture's
    // pixels; a static texture takes them through a buffer of one page.
    void UploadPage(SDL_Texture* t, int index, const AtlasPage& page) {
        // Pixels still in memory are tightly packed, four bytes each, so a row is width * 4 bytes
        // long.
        if (!page.rgba.empty()) {
            SDL_UpdateTexture(t, nullptr, page.rgba.data(), page.width * 4);
            return;
        }
        void* pixels = nullptr;
        int pitch = 0;
        // The row length comes from the lock here, as SDL may pad rows. If the lock fails, the
        // buffer below is tried instead.
        if (software && SDL_LockTexture(t, nullptr, &pixels, &pitch) == 0) {
            Sprites::ReadPagePixels(index, static_cast<uint8_t*>(pixels), pitch);
            SDL_UnlockTexture(t);
            return;
        }
        // Pages of its own, returned the moment it is done: through malloc, a block this size
        // may stay resident on top of the heap once larger ones have been freed.
        const size_t bytes = static_cast<size_t>(page.width) * page.height * 4;
        // For a 2048x2048 page this is 16 MiB, held only until the munmap below.
        void* buffer = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (buffer == MAP_FAILED) {
            Log::Error("renderer: no memory to upload atlas page %d", index);
            return;
        }
        if (Sprites::ReadPagePixels(index, static_cast<uint8_t*>(buffer), page.width * 4))
            SDL_UpdateTexture(t, nullptr, buffer, page.width * 4);
        munmap(buffer, bytes);
    }

    // Page textures and text textures share one range of ids, split at kGlyphTextureBase. An id
    // that fits neither, such as -1, gives null, and callers must be ready for that.
    SDL_Texture* TextureFor(int id) const {
        if (id >= kGlyphTextureBase) return glyphs ? glyphs->Texture(id) : nullptr;
        return id >= 0 && id < static_cast<int>(atlas.size()) ? atlas[id] : nullptr;
    }

    // Does the frame's clear if it is still owed. It has to run before anything that leaves some
    // pixel uncovered or blends with what lies beneath. SDL_RenderClear ignores the clip
    // rectangle, so it clears the whole target even when called in the middle of a clipped batch.
    void PayClear() {
        if (!clearOwed) return;
        clearOwed = false;
        SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
        Color32 c = Color32::From(clearColor);
        // Alpha is forced to 255, so the ground is opaque whatever alpha the camera's colour has.
        SDL_SetRenderDrawColor(sdl, c.r, c.g, c.b, 255);
        SDL_RenderClear(sdl);
    }

    // Sends the waiting batch to SDL and empties it. Texture and blend are passed in because Draw
    // keeps them as locals. A batch whose texture is null is dropped, and the clear then stays
    // owed.
    void Flush(int texture, BlendMode blend) {
        if (!batchI.empty()) {
            if (SDL_Texture* tex = TextureFor(texture)) {
                PayClear();
                // The blend mode is a setting of the texture, and one page can be drawn with both
                // modes in a frame, so it is set for each batch.
                SDL_SetTextureBlendMode(tex, blend == BlendMode::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
                SDL_RenderGeometry(sdl, tex, batchV.data(), static_cast<int>(batchV.size()), batchI.data(),
                                   static_cast<int>(batchI.size()));
            }
        }
        batchV.clear();
        batchI.clear();
    }

    void SplitForSoftware(int texture, std::vector<SDL_Vertex>& v, std::vector<int>& i) {
        int w = 0, h = 0;
        SDL_Texture* tex = TextureFor(texture);
        // Splitting needs the texture's size. Without a texture the triangles stay whole, and
        // Flush drops them later.
        if (!tex || SDL_QueryTexture(tex, nullptr, nullptr, &w, &h) != 0) return;
        detail::SplitForSoftware(v, i, 0, w, h);
    }

    void DropScaled() {
        for (Scaled& sc : scaled)
            if (sc.texture) SDL_DestroyTexture(sc.texture);
        scaled.clear();
    }

    // Returns the picture scaled, mirrored and tinted, from the cache or freshly made. The cache
    // owns the texture, and a later call may evict it, so use it at once and do not keep it. Null
    // means it could not be made, and the caller falls back to triangles.
    SDL_Texture* ScaledPicture(const PictureInfo& pic, int picture, int w, int h, bool flipX, bool flipY, Color32 c) {
        // A new atlas may put other pixels behind the same picture number, so no older copy may be
        // matched.
        if (scaledVersion != Sprites::Version()) {
            DropScaled();
            scaledVersion = Sprites::Version();
        }
        for (Scaled& sc : scaled)
            if (sc.picture == picture && sc.w == w && sc.h == h && sc.flipX == flipX && sc.flipY == flipY && sc.r == c.r &&
                sc.g == c.g && sc.b == c.b) {
                sc.used = ++scaledClock;
                return sc.texture;
            }
        SDL_Texture* from = TextureFor(pic.page);
        if (!from) return nullptr;
        SDL_Texture* tex = SDL_CreateTexture(sdl, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
        if (!tex) return nullptr;
        // The target in force may be the fitted picture rather than the output, so it is
        // remembered and put back below.
        SDL_Texture* target = SDL_GetRenderTarget(sdl);
        SDL_SetRenderTarget(sdl, tex);
        // Without blending the source pixels replace whatever the new texture holds; the colour
        // mod bakes the tint in on the way.
        SDL_SetTextureBlendMode(from, SDL_BLENDMODE_NONE);
        SDL_SetTextureColorMod(from, c.r, c.g, c.b);
        SDL_SetTextureAlphaMod(from, 255);
        const SDL_Rect src{pic.x, pic.y, pic.w, pic.h};
        const auto flip = static_cast<SDL_RendererFlip>((flipX ? SDL_FLIP_HORIZONTAL : 0) | (flipY ? SDL_FLIP_VERTICAL : 0));
        SDL_RenderCopyEx(sdl, from, &src, nullptr, 0, nullptr, flip);
        // The page texture is shared with ordinary drawing, so its tint and blend mode are put
        // back. A colour left here would tint the batches that follow.
        SDL_SetTextureBlendMode(from, SDL_BLENDMODE_BLEND);
        SDL_SetTextureColorMod(from, 255, 255, 255);
        SDL_SetRenderTarget(sdl, target);
        // The copy is opaque, so drawing it needs no blending.
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_NONE);
        constexpr size_t kKept = 4;
        // Room is made before the new copy is added, so there are never more than four. With use
        // marks 7, 9, 4 and 8, the copy marked 4 goes.
        if (scaled.size() >= kKept) {
            auto oldest = std::min_element(scaled.begin(), scaled.end(), [](auto& a, auto& b) { return a.used < b.used; });
            SDL_DestroyTexture(oldest->texture);
            scaled.erase(oldest);
        }
        scaled.push_back({picture, w, h, flipX, flipY, c.r, c.g, c.b, tex, ++scaledClock});
        return tex;
    }

    // SDL's software renderer textures and blends every pixel of a triangle (~25 ns each), but fills
    // a rectangle or copies a picture of the same size at memory speed. So a large axis-aligned quad
    // of a one-colour picture (a tint, a fade) becomes a filled rectangle, and one of an opaque
    // picture in full colour (a background, the floor) a copy of the picture scaled once to that
    // size. A quad with nothing to show (alpha 0) is skipped. False: draw it as triangles.
    template <class FlushFn>
    bool DrawLargeQuad(const DrawItem& it, const DrawList& list, FlushFn&& flushBefore) {
        // A clipped quad is refused because the area test and the fills below know nothing of a
        // clip.
        if (it.vertexCount != 4 || it.indexCount != 6 || it.picture < 0 || it.clipped) return false;
        const PictureInfo* pic = Sprites::Get(it.picture);
        if (!pic || !(pic->flat || pic->opaque)) return false;
        const Vertex* v = &list.vertices()[it.firstVertex];
        // Differing corner colours make a gradient, which neither a fill nor a copy can show.
        const Color32 c = v[0].color;
        for (int k = 1; k < 4; ++k)
            if (std::memcmp(&v[k].color, &c, sizeof c) != 0) return false;
        // The quad's bounding box in list coordinates, so y0 is the bottom and y1 the top.
        float x0 = v[0].pos.x, x1 = x0, y0 = v[0].pos.y, y1 = y0;
        for (int k = 1; k < 4; ++k) {
            x0 = std::min(x0, v[k].pos.x);
            x1 = std::max(x1, v[k].pos.x);
            y0 = std::min(y0, v[k].pos.y);
            y1 = std::max(y1, v[k].pos.y);
        }
        // A hundredth of a pixel, to forgive the rounding that transforms leave in upright quads.
        constexpr float kEps = 0.01f;
        auto near = [](float a, float b) { return std::fabs(a - b) < kEps; };
        // In an upright quad each corner lies on one vertical and one horizontal side of the box.
        // Turned by 45 degrees, the corners land in the middle of the sides and fail this.
        for (int k = 0; k < 4; ++k)
            if ((!near(v[k].pos.x, x0) && !near(v[k].pos.x, x1)) || (!near(v[k].pos.y, y0) && !near(v[k].pos.y, y1)))
                return false; // turned
        const float W = static_cast<float>(width), H = static_cast<float>(height);
        const float visible = std::max(0.0f, std::min(x1, W) - std::max(x0, 0.0f)) *
                              std::max(0.0f, std::min(y1, H) - std::max(y0, 0.0f));
        // In a 1280x720 picture the limit is 115200 visible pixels: a 400x300 quad fully in view
        // (120000) goes on, a 300x300 one (90000) does not.
        if (visible < W * H / 8) return false; // small quads look the same either way; keep them exact
        // True without calling flushBefore: nothing is drawn, so the batch under way can go on
        // growing.
        if (c.a == 0) return true;
        if (pic->flat) {
            const uint8_t* p = pic->flatRgba;
            // Tint alpha times picture alpha in 0..255 integers: 128 and 128 give 16384 / 255 =
            // 64.
            const int a = c.a * p[3] / 255;
            if (a == 0) return true;
            // What was batched earlier lies beneath this quad, so it must reach the target first.
            flushBefore();
            // Additive is asked first, because an additive fill still has to add when its alpha is
            // 255. An opaque alpha fill simply overwrites.
            const SDL_BlendMode mode = it.blend == BlendMode::Additive ? SDL_BLENDMODE_ADD
                                       : a == 255                      ? SDL_BLENDMODE_NONE
                                                                       : SDL_BLENDMODE_BLEND;
            const SDL_Color fill{static_cast<Uint8>(c.r * p[0] / 255), static_cast<Uint8>(c.g * p[1] / 255),
                                 static_cast<Uint8>(c.b * p[2] / 255), static_cast<Uint8>(a)};
            // SDL wants the top left corner with y down, so the top edge y1 gives the y. With H =
            // 720, a quad from y 0 to 100 starts at 620.
            const SDL_FRect r{x0, H - y1, x1 - x0, y1 - y0};
            PayClear();
            // SDL's own blend fill takes every pixel apart; ours gives the same pixels four at a time.
            if (mode != SDL_BLENDMODE_NONE && shortcuts)
                if (SDL_Surface* target = SoftwareTarget()) {
                    SDL_RenderFlush(sdl); // what SDL has queued lands first
                    // If our fill declines, SDL's own fill below does the work.
                    if (detail::BlendFill(target, nullptr, r, fill, mode)) return true;
                }
            SDL_SetRenderDrawBlendMode(sdl, mode);
            SDL_SetRenderDrawColor(sdl, fill.r, fill.g, fill.b, fill.a);
            SDL_RenderFillRectF(sdl, &r);
            SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
            return true;
        }
        // A see-through or additive quad has to be mixed with what is beneath it, which a plain
        // copy cannot do.
        if (c.a != 255 || it.blend != BlendMode::Alpha) return false;
        // Which corners of the picture the quad's corners show: only the whole picture, maybe mirrored.
        bool flipX = false, flipY = false;
        for (int k = 0; k < 4; ++k) {
            const bool left = near(v[k].pos.x, x0), bottom = near(v[k].pos.y, y0);
            // The tolerance is in texture coordinates. On a page 4096 pixels wide one pixel is
            // about 0.00024, so 0.00001 is a small fraction of a pixel.
            const bool u0 = std::fabs(v[k].uv.x - pic->u0) < 1e-5f, u1 = std::fabs(v[k].uv.x - pic->u1) < 1e-5f;
            const bool v0 = std::fabs(v[k].uv.y - pic->v0) < 1e-5f, v1 = std::fabs(v[k].uv.y - pic->v1) < 1e-5f;
            if (!(u0 || u1) || !(v0 || v1)) return false;
            const bool fx = left ? u1 : u0;          // the left edge shows the picture's right side
            const bool fy = bottom ? v0 : v1;        // v runs down the page: the bottom edge shows v1
            // The first corner decides the mirroring and the others must agree. A picture laid on
            // its side gives corners that disagree and is left to the triangles.
            if (k == 0) {
                flipX = fx;
                flipY = fy;
            } else if (fx != flipX || fy != flipY) {
                return false;
            }
        }
        // The size from the quad's own width and height, so a layer sliding with the camera keeps
        // one scaled copy instead of making a new one whenever its edges round differently.
        const int w = static_cast<int>(std::lround(x1 - x0)), h = static_cast<int>(std::lround(y1 - y0));
        // Only the position is rounded from the edges. A layer 100.4 wide has edges rounding to 0
        // and 100 at x = 0, but to 0 and 101 at x = 0.3; its rounded width is 100 both times, so
        // the same copy is found.
        const int ix0 = static_cast<int>(std::lround(x0)), iy1 = static_cast<int>(std::lround(y1));
        // A copy may have at most four times the picture's area, so a strongly zoomed layer does
        // not ask for a huge texture. At 1280x720 that is 3686400 pixels. The product is taken in
        // double because w * h could overflow an int.
        if (w <= 0 || h <= 0 || static_cast<double>(w) * h > 4.0 * W * H) return false;
        flushBefore();
        SDL_Texture* tex = ScaledPicture(*pic, it.picture, w, h, flipX, flipY, c);
        if (!tex) return false;
        const SDL_Rect dst{ix0, height - iy1, w, h};
        // At 1280x720 a copy at (-8, 0) of 1296x720 covers everything, so the clear is cancelled.
        // One pixel short on any side and it has to be paid.
        const bool coversAll = dst.x <= 0 && dst.y <= 0 && dst.x + dst.w >= width && dst.y + dst.h >= height;
        if (coversAll) clearOwed = false; // every pixel is copied over
        else PayClear();
        SDL_RenderCopy(sdl, tex, nullptr, &dst);
        return true;
    }

    // The surface the software renderer draws into (nullptr while a texture is the target).
    SDL_Surface* SoftwareTarget() const {
        // Null here sends the caller back to SDL, so a picture drawn into a texture to be fitted
        // does without the direct blits. The window's surface is fetched anew each time, as SDL
        // replaces it when the window changes size.
        if (SDL_GetRenderTarget(sdl)) return nullptr;
        return headless ? surface : SDL_GetWindowSurface(window);
    }

    // An upright quad blitted with the triangle filler's own pixels (detail/SoftwareBlit.h): a few
    // ns a pixel instead of ~25. False: draw it as triangles.
    template <class FlushFn>
    bool BlitQuad(const DrawItem& it, const DrawList& list, const SDL_Rect* clip, FlushFn&& flushBefore) {
        // Reads six indices and four vertices unchecked, so the caller must have tested the item's
        // counts, as Draw does.
        if (!shortcuts) return false;
        const auto& idx = list.indices();
        static constexpr uint32_t kQuad[6] = {0, 1, 2, 0, 2, 3};
        // The list's indices are absolute, so the first vertex is taken off. A quad starting at
        // vertex 40 must read 40, 41, 42, 40, 42, 43.
        for (int i = 0; i < 6; ++i)
            if (idx[it.firstIndex + i] - it.firstVertex != kQuad[i]) return false;
        SDL_Texture* tex = TextureFor(it.texture);
        Uint32 format = 0;
        int tw = 0, th = 0, access = 0;
        // Only a streaming texture can be locked to get at its pixels, which is why SyncAtlas
        // makes the pages streaming in software.
        if (!tex || SDL_QueryTexture(tex, &format, &access, &tw, &th) != 0 || access != SDL_TEXTUREACCESS_STREAMING)
            return false;
        SDL_Surface* target = SoftwareTarget();
        if (!target) return false;
        const float h = static_cast<float>(height);
        SDL_Vertex q[4];
        for (int k = 0; k < 4; ++k) {
            const Vertex& v = list.vertices()[it.firstVertex + k];
            q[k].position = {v.pos.x, h - v.pos.y};
            q[k].color = {v.color.r, v.color.g, v.color.b, v.color.a};
            q[k].tex_coord = {v.uv.x, v.uv.y};
        }
        SDL_Rect bounds{0, 0, target->w, target->h};
        // When clip and target do not meet, the bounds are set to an empty rectangle here instead
        // of keeping whatever SDL_IntersectRect left in them.
        if (clip && !SDL_IntersectRect(&bounds, clip, &bounds)) bounds = {0, 0, 0, 0};
        // Planning comes before the flush, so a quad that is refused, or that has no pixel to
        // show, leaves the current batch whole.
        if (!blitter.Plan(q, tw, th, bounds)) return false;
        if (blitter.empty()) return true;
        flushBefore();
        PayClear();
        SDL_RenderFlush(sdl); // what SDL has queued lands first
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(tex, nullptr, &pixels, &pitch) != 0) return false;
        // The texture is unlocked whatever Draw returns; a false result goes back to the caller,
        // which then draws the quad as triangles.
        const bool drawn = blitter.Draw(target, detail::BlitSource{pixels, pitch, tw, th, format},
                                        it.blend == BlendMode::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
        SDL_UnlockTexture(tex);
        return drawn;
    }

    // One item's triangles (itemV, itemI, split already) drawn the filler's way step by step
    // (detail/SoftwareBlit.h). False: they go to SDL as they are.
    template <class FlushFn>
    bool BlitTriangles(const DrawItem& it, FlushFn&& flushBefore) {
        // Works on what Draw has just put into itemV and itemI, which is already in SDL's y-down
        // pixels, so the bounds here are y-down as well.
        if (!shortcuts) return false;
        if (!detail::TrianglesBlittable(itemV.data(), itemI.data(), itemI.size())) return false;
        SDL_Texture* tex = TextureFor(it.texture);
        Uint32 format = 0;
        int tw = 0, th = 0, access = 0;
        if (!tex || SDL_QueryTexture(tex, &format, &access, &tw, &th) != 0 || access != SDL_TEXTUREACCESS_STREAMING)
            return false;
        SDL_Surface* target = SoftwareTarget();
        if (!target) return false;
        SDL_Rect bounds{0, 0, target->w, target->h};
        if (it.clipped) {
            // The same flip and rounding as Draw's SDL clip rectangle, so both paths cut at the
            // same pixels. In a picture 720 high, a clip at y 100 and 50 high has its top at 570.
            const SDL_Rect clip{static_cast<int>(std::floor(it.clip.x)),
                                static_cast<int>(std::floor(static_cast<float>(height) - (it.clip.y + it.clip.h))),
                                static_cast<int>(std::ceil(it.clip.w)), static_cast<int>(std::ceil(it.clip.h))};
            // The clip lies wholly outside the target: there is nothing to draw, which counts as
            // done and leaves the batch alone.
            if (!SDL_IntersectRect(&bounds, &clip, &bounds)) return true;
        }
        flushBefore();
        PayClear();
        SDL_RenderFlush(sdl);
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(tex, nullptr, &pixels, &pitch) != 0) return false;
        const bool drawn = detail::BlitTriangles(target, bounds, itemV.data(), itemI.data(), itemI.size(),
                                                 detail::BlitSource{pixels, pitch, tw, th, format},
                                                 it.blend == BlendMode::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
        SDL_UnlockTexture(tex);
        return drawn;
    }

    // Shared by Count and Draw so that both group by the same rule. A batch of 59998 vertices does
    // not take another quad, as 60002 is over the limit. An item that is larger by itself still
    // gets through, in a batch of its own.
    static bool BreaksBatch(const DrawItem& it, int texture, BlendMode blend, bool sameClip, size_t batched) {
        return it.texture != texture || it.blend != blend || !sameClip || batched + it.vertexCount > 60000;
    }

    // What Draw will do, without drawing (stats stay right when headless drawing is deferred).
    static void Count(const DrawList& list, FrameStats& st) {
        // Walks the items as Draw's batching does. Textures 2, 2, 5, 2 with the same blend and
        // clip make three batches: one is counted at the 5, one at the last 2, and the last after
        // the loop.
        int texture = -1;
        BlendMode blend = BlendMode::Alpha;
        bool clipped = false;
        Rect clip;
        size_t batched = 0;
        for (const DrawItem& it : list.items()) {
            // The rectangles are compared only when both are clipped, since an unclipped item's
            // rectangle means nothing.
            bool sameClip = it.clipped == clipped && (!clipped || it.clip == clip);
            if (BreaksBatch(it, texture, blend, sameClip, batched)) {
                if (batched) st.batches++;
                texture = it.texture;
                blend = it.blend;
                clipped = it.clipped;
                clip = it.clip;
                batched = 0;
            }
            batched += it.vertexCount;
            st.vertices += static_cast<int>(it.vertexCount);
        }
        if (batched) st.batches++;
    }

    // Draws the items in list order, so the list must be sorted already. Each item is offered to
    // the cheaper software paths first and joins the batch if they decline. The list is left
    // unchanged, so it can be drawn again.
    void Draw(const DrawList& list) {
        const auto& items = list.items();
        const auto& verts = list.vertices();
        const auto& idx = list.indices();
        int texture = -1;
        BlendMode blend = BlendMode::Alpha;
        bool clipped = false;
        Rect clip;
        // Read once for the flips below, so DrawLast has to set the height before it calls this.
        const float h = static_cast<float>(height);
        for (const DrawItem& it : items) {
            // The current clip must be off too: SDL's clip rectangle from an earlier item would
            // still cut the fill or the copy.
            if (software && !it.clipped && !clipped && it.vertexCount == 4 && it.picture >= 0) {
                // Drawn at once, so what is batched before it goes first.
                bool flushed = false;
                auto flush = [&] {
                    Flush(texture, blend);
                    flushed = true;
                };
                if (DrawLargeQuad(it, list, flush)) {
                    // The batch is empty now; -1 makes the next batched item set texture and blend
                    // afresh.
                    if (flushed) texture = -1;
                    continue;
                }
            }
            if (software && it.vertexCount == 4 && it.indexCount == 6) {
                SDL_Rect clipRect;
                if (it.clipped)
                    clipRect = {static_cast<int>(std::floor(it.clip.x)), static_cast<int>(std::floor(h - (it.clip.y + it.clip.h))),
                                static_cast<int>(std::ceil(it.clip.w)), static_cast<int>(std::ceil(it.clip.h))};
                bool flushed = false;
                auto flush = [&] {
                    Flush(texture, blend);
                    flushed = true;
                };
                const bool drawn = BlitQuad(it, list, it.clipped ? &clipRect : nullptr, flush);
                // Reset even if the blit failed after its flush, because the batch has been sent
                // either way.
                if (flushed) texture = -1;
                if (drawn) continue;
            }
            bool sameClip = it.clipped == clipped && (!clipped || it.clip == clip);
            if (BreaksBatch(it, texture, blend, sameClip, batchV.size())) {
                // Must come before the clip changes below: the waiting triangles belong to the old
                // rectangle.
                Flush(texture, blend);
                texture = it.texture;
                blend = it.blend;
                if (!sameClip) {
                    clipped = it.clipped;
                    clip = it.clip;
                    if (clipped) {
                        SDL_Rect r{static_cast<int>(std::floor(clip.x)),
                                   static_cast<int>(std::floor(h - (clip.y + clip.h))),
                                   static_cast<int>(std::ceil(clip.w)), static_cast<int>(std::ceil(clip.h))};
                        SDL_RenderSetClipRect(sdl, &r);
                    } else {
                        SDL_RenderSetClipRect(sdl, nullptr);
                    }
                }
            }
            // The item is converted by itself first, so it can be split and blitted before it is
            // known whether it joins the batch.
            itemV.clear();
            itemI.clear();
            for (uint32_t i = 0; i < it.vertexCount; ++i) {
                const Vertex& v = verts[it.firstVertex + i];
                SDL_Vertex sv;
                sv.position = {v.pos.x, h - v.pos.y};
                sv.color = {v.color.r, v.color.g, v.color.b, v.color.a};
                sv.tex_coord = {v.uv.x, v.uv.y};
                itemV.push_back(sv);
            }
            // Indices are made relative to the item here and to the batch below. Index 43 of an
            // item starting at vertex 40 becomes 3, and with 100 vertices already batched it goes
            // in as 103.
            for (uint32_t i = 0; i < it.indexCount; ++i)
                itemI.push_back(static_cast<int>(idx[it.firstIndex + i] - it.firstVertex));
            if (software) {
                SplitForSoftware(it.texture, itemV, itemI);
                // Texture, blend and clip are already this item's at this point, so after the
                // blit's flush the batch state still holds and needs no reset.
                if (BlitTriangles(it, [&] { Flush(texture, blend); })) continue;
            }
            const int base = static_cast<int>(batchV.size());
            batchV.insert(batchV.end(), itemV.begin(), itemV.end());
            for (int i : itemI) batchI.push_back(base + i);
        }
        // The last batch has no following item to push it out.
        Flush(texture, blend);
        // The next Draw starts by assuming that no clip is set.
        if (clipped) SDL_RenderSetClipRect(sdl, nullptr);
    }

    // Called before each screen call, because such calls come between frames too, before
    // RenderFrame has set the viewport.
    void SetIntoViewport() {
        if (into == &overlay) into->SetViewport(outWidth, outHeight);
        else into->SetViewport(width, height);
    }

    // Draws the last lists from scratch. It changes none of them, so RenderFrame, ReadPixels and
    // SaveScreenshot can each call it whenever the target needs its pixels.
    void DrawLast() {
        // A picture of exactly the output's size needs no step in between and is drawn straight
        // into the output.
        bool fitted = pictureW > 0 && (pictureW != outWidth || pictureH != outHeight);
        if (fitted) {
            int tw = 0, th = 0;
            // The texture is kept from frame to frame and made again only when the picture's size
            // has changed or SDL can no longer describe it.
            if (picture && (SDL_QueryTexture(picture, nullptr, nullptr, &tw, &th) != 0 || tw != width || th != height)) {
                SDL_DestroyTexture(picture);
                picture = nullptr;
            }
            if (!picture) {
                picture = SDL_CreateTexture(sdl, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
                if (picture) SDL_SetTextureScaleMode(picture, SDL_ScaleModeLinear);
                else if (!warnedPicture) {
                    warnedPicture = true;
                    Log::Error("renderer: cannot make a %dx%d picture to fit: %s", width, height, SDL_GetError());
                }
            }
            // Without one, the frame is drawn at its size into the output's corner.
            fitted = picture && SDL_SetRenderTarget(sdl, picture) == 0;
        }
        // Set after the target has been chosen, as the clear goes to whichever target is current.
        clearOwed = true;
        // Only the software shortcuts know how to spare the clear, so elsewhere it is paid at
        // once.
        if (!software || !shortcuts) PayClear();
        Draw(lastWorld);
        Draw(lastScreen);
        PayClear(); // nothing was drawn
        if (!fitted) {
            Draw(lastOverlay);
            return;
        }
        SDL_SetRenderTarget(sdl, nullptr);
        // The output's own pixels from here: the bands, the picture in them, the overlay.
        const int pw = width, ph = height;
        // Draw flips y with height and DrawLargeQuad measures against both, so they must be the
        // output's while the overlay is drawn. They are put back at the end, since the next lists
        // are made for the picture.
        width = outWidth;
        height = outHeight;
        SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
        // Paints the whole output black; what the picture does not cover remains as bands.
        SDL_RenderClear(sdl);
        const SDL_FRect r = FitRect(pw, ph);
        SDL_SetTextureBlendMode(picture, SDL_BLENDMODE_NONE);
        SDL_RenderCopyF(sdl, picture, nullptr, &r);
        Draw(lastOverlay);
        width = pw;
        height = ph;
    }

    // Where a fitted picture of pw x ph lies in the output: whole, centred, scaled by the smaller
    // ratio (y down, as SDL has it).
    SDL_FRect FitRect(int pw, int ph) const {
        // A 640x360 picture in an 800x600 output: the ratios are 1.25 and 1.67, the smaller gives
        // 800x450, placed at (0, 75). The max with 1 prevents a division by zero.
        const float s = std::min(static_cast<float>(outWidth) / std::max(1, pw), static_cast<float>(outHeight) / std::max(1, ph));
        const float w = pw * s, h = ph * s;
        return {(outWidth - w) / 2, (outHeight - h) / 2, w, h};
    }

    // Walks the tree depth first, a parent before its children. An object that is inactive or
    // being destroyed hides its whole subtree.
    static void Collect(GameObject* obj, DrawList& out, const DrawContext& ctx) {
        if (!obj->activeInHierarchy() || obj->isDestroying()) return;
        for (const auto& c : obj->components())
            if (c->isActiveAndEnabled())
                if (auto* r = dynamic_cast<Renderable*>(c.get())) r->Submit(out, ctx);
        for (GameObject* ch : obj->children()) Collect(ch, out, ctx);
    }
};

// The factories call this once impl->sdl exists, as the glyph cache is built on it.
Renderer::Renderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
    impl_->glyphs = std::make_unique<detail::GlyphCache>(impl_->sdl);
    // RenderFrame swaps the lists with their last* partners, so each of them needs the glyph
    // source, not just those filled first.
    for (DrawList* l : {&impl_->world, &impl_->screen, &impl_->lastWorld, &impl_->lastScreen, &impl_->overlay,
                        &impl_->lastOverlay})
        l->SetGlyphSource(impl_->glyphs.get());
    g_current = this;
}

// Detaching comes first: the system registered with the engine holds this pointer and must not run
// after it is gone.
Renderer::~Renderer() {
    Detach();
    if (g_current == this) g_current = nullptr;
}

Renderer* Renderer::Current() { return g_current; }

// Tries an accelerated renderer, then SDL's software one. Returns null, with the reason logged, if
// neither can be had.
std::unique_ptr<Renderer> Renderer::CreateForWindow(SDL_Window* window, bool vsync) {
    if (!window) {
        Log::Error("renderer: no window");
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->window = window;
    Uint32 flags = SDL_RENDERER_ACCELERATED | (vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    impl->sdl = SDL_CreateRenderer(window, -1, flags);
    if (!impl->sdl) {
        Log::Warn("renderer: no accelerated renderer (%s); drawing in software", SDL_GetError());
        impl->sdl = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!impl->sdl) {
        Log::Error("renderer: cannot draw into the window: %s", SDL_GetError());
        return nullptr;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(impl->sdl, &info) == 0) {
        Log::Info("renderer: %s", info.name);
        // Taken from what SDL reports, not from which call succeeded, because it decides how
        // textures are made and which paths Draw tries.
        impl->software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
        // Comparing six characters accepts the GL ES renderers as well, whose names begin the same
        // way. The pointer may stay null, and Finish checks for that.
        if (std::strncmp(info.name, "opengl", 6) == 0)
            impl->glFinish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
    }
    // Gives width(), height() and early screen calls a real size before the first frame.
    impl->UpdateSize();
    return std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
}

std::unique_ptr<Renderer> Renderer::CreateHeadless(int width, int height) {
    // A size of zero or less becomes 1, so there is a surface to create.
    width = std::max(1, width);
    height = std::max(1, height);
    auto impl = std::make_unique<Impl>();
    impl->headless = true;
    impl->software = true;
    impl->width = impl->outWidth = width;
    impl->height = impl->outHeight = height;
    impl->surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!impl->surface) {
        Log::Error("renderer: cannot make a %dx%d picture: %s", width, height, SDL_GetError());
        return nullptr;
    }
    // Frames only make lists by default here; the drawing waits until ReadPixels or SaveScreenshot
    // wants the picture.
    impl->drawEveryFrame = false;
    // The renderer draws straight into the surface but does not own it, so Impl frees it
    // separately.
    impl->sdl = SDL_CreateSoftwareRenderer(impl->surface);
    if (!impl->sdl) {
        Log::Error("renderer: no software renderer: %s", SDL_GetError());
        return nullptr;
    }
    Screen::Set(width, height, Screen::dpi());
    return std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
}

// Detaches first, so the renderer is never registered twice and draws once per frame.
void Renderer::Attach(Engine& engine) {
    Detach();
    impl_->engine = &engine;
    impl_->systemId = engine.AddSystem(Phase::Render, [this](float) { RenderFrame(); });
}

// The engine may have gone already, so the stored pointer is compared with the living engine
// before it is used. Calling this when not attached does nothing.
void Renderer::Detach() {
    if (impl_->engine && Engine::Exists() && &Engine::Get() == impl_->engine)
        impl_->engine->RemoveSystem(impl_->systemId);
    impl_->engine = nullptr;
    impl_->systemId = 0;
}

bool Renderer::attached() const { return impl_->engine != nullptr; }

// Turning it off works only when headless; a window goes on drawing each frame.
void Renderer::SetDrawEveryFrame(bool on) { impl_->drawEveryFrame = on || !impl_->headless; }

// Takes effect at the next upload, where SyncAtlas frees each page after its texture is filled;
// pixels already uploaded are not touched now.
void Renderer::SetReleaseAtlasPixels(bool on) { impl_->releaseAtlasPixels = on; }

// Matters only when headless with drawing switched off; otherwise RenderFrame builds the lists
// regardless.
void Renderer::SetListsEveryFrame(bool on) { impl_->listsEveryFrame = on; }
void Renderer::SetPresentLater(bool on) { impl_->presentLater = on && !impl_->headless; }
// SDL queues commands, so they are handed to GL first and glFinish then waits until they are done.
// The other way round, it could return before the frame had even been sent.
void Renderer::Finish() {
    if (impl_->headless) return;
    SDL_RenderFlush(impl_->sdl);
    if (impl_->glFinish) impl_->glFinish();
}
// The second half of a frame when SetPresentLater is on: RenderFrame then only flushes, and the
// window shows the frame when this is called.
void Renderer::Present() {
    if (!impl_->headless) SDL_RenderPresent(impl_->sdl);
}
void Renderer::MakeListsNextFrame() { impl_->listsNextFrame = true; }
void Renderer::SetSoftwareShortcuts(bool on) {
    impl_->shortcuts = on;
    if (impl_->headless) impl_->drawPending = true; // the last frame is drawn again, the new way
}

int Renderer::width() const { return impl_->width; }
int Renderer::height() const { return impl_->height; }
bool Renderer::headless() const { return impl_->headless; }

// The atlas is uploaded again by the next frame that builds lists; the glyph cache is reset at
// once.
void Renderer::ReloadTextures() {
    impl_->atlasVersion = -1;
    impl_->glyphs->Reset();
}

void Renderer::RenderFrame() {
    Impl& m = *impl_;
    if (m.headless && !m.drawEveryFrame && !m.listsEveryFrame && !m.listsNextFrame) {
        // Nothing will look at this frame: what was queued for it goes.
        m.screen.Clear();
        m.stats = FrameStats{};
        // Tells SaveScreenshot that the last lists are older than the last frame.
        m.listsStale = true;
        Text::EndFrame();
        return;
    }
    m.listsNextFrame = false;
    m.listsStale = false;
    auto t0 = std::chrono::steady_clock::now();
    // Size, atlas and glyph cache are brought up to date before any list is filled, since
    // components and passes add pictures and text from here on.
    m.UpdateSize();
    m.SyncAtlas();
    m.glyphs->BeginFrame();
    m.stats = FrameStats{};
    // Only the world is cleared: the screen list already holds the calls made since the last
    // frame.
    m.world.Clear();
    m.world.SetViewport(m.width, m.height);
    m.screen.SetViewport(m.width, m.height);

    // The world through the main camera.
    Camera* cam = Engine::Exists() ? Camera::main() : nullptr;
    if (cam) {
        m.clearColor = cam->backgroundColor;
        DrawContext ctx;
        ctx.width = m.width;
        ctx.height = m.height;
        ctx.frame = Engine::Get().time().frameCount;
        // orthographicSize is half the visible height in world units: 720 pixels and a size of 5
        // give 72 pixels per unit. The lower bound guards against a division by zero.
        ctx.pixelsPerUnit = static_cast<float>(m.height) / (2.0f * std::max(1e-4f, cam->orthographicSize));
        // pixels = T(screen centre) * S(ppu) * R(-camera angle) * T(-camera position)
        Vec2 c = cam->transform().position();
        float ang = cam->transform().rotation();
        Affine2 view = Affine2::TRS({m.width * 0.5f, m.height * 0.5f}, 0, {ctx.pixelsPerUnit, ctx.pixelsPerUnit}) *
                       Affine2::TRS({0, 0}, -ang, {1, 1}) * Affine2::TRS(-c, 0, {1, 1});
        // With a 1280x720 picture, 72 pixels per unit and an unturned camera at (2, 1), the world
        // point (3, 1) becomes (1, 0), then (72, 0), then (712, 360).
        ctx.worldToPixels = view;
        float hw = m.width * 0.5f / ctx.pixelsPerUnit, hh = m.height * 0.5f / ctx.pixelsPerUnit;
        // This is half the diagonal of the view, so a square of that reach contains it at any
        // angle. Half sizes of 8.89 and 5 give about 10.2.
        float r = std::sqrt(hw * hw + hh * hh); // generous when the camera turns
        ctx.viewWorld = ang == 0 ? Rect{c.x - hw, c.y - hh, 2 * hw, 2 * hh} : Rect{c.x - r, c.y - r, 2 * r, 2 * r};
        for (GameObject* root : Engine::Get().roots()) Impl::Collect(root, m.world, ctx);
    } else {
        m.clearColor = Color::Black();
        if (!m.warnedNoCamera) {
            m.warnedNoCamera = true;
            Log::Dev("renderer: no main camera; the world is not drawn");
        }
    }

    // The screen pass: calls made during the frame, then the callbacks.
    auto passes = m.passes; // a pass may remove itself
    // The loop runs over a copy, so a pass removed by an earlier one still runs this once.
    for (auto& [id, fn] : passes) fn(*this);
    // Over a fitted picture, in the output's pixels.
    m.overlay.Clear();
    if (!m.overlayPasses.empty()) {
        // Sends the DrawScreen* calls of these passes to the overlay. It has to be set back right
        // after, or the next frame's screen calls would land there too.
        m.into = &m.overlay;
        auto over = m.overlayPasses;
        for (auto& [id, fn] : over) fn(*this);
        m.into = &m.screen;
        m.overlay.Sort();
    }
    // Swapped even when empty, so an overlay vanishes once its last pass is removed.
    std::swap(m.lastOverlay, m.overlay);

    // Sorted before the swap, because Draw and Count take the last* lists in the order they find
    // them.
    m.world.Sort();
    m.screen.Sort();
    std::swap(m.lastWorld, m.world);
    std::swap(m.lastScreen, m.screen);
    // After the swap this is the older list. It is emptied now, as calls for the next frame may
    // arrive as soon as this returns; the world list can wait until the next frame begins.
    m.screen.Clear();
    // The figures cover the world and the screen; the overlay is not counted.
    m.stats.worldItems = static_cast<int>(m.lastWorld.items().size());
    m.stats.screenItems = static_cast<int>(m.lastScreen.items().size());
    m.stats.culled = static_cast<int>(m.lastWorld.culled() + m.lastScreen.culled());
    Impl::Count(m.lastWorld, m.stats);
    Impl::Count(m.lastScreen, m.stats);
    if (m.drawEveryFrame) {
        m.DrawLast();
        // Without a present, SDL's queue is still flushed so that the drawing reaches its target.
        if (m.headless || m.presentLater) SDL_RenderFlush(m.sdl);
        else SDL_RenderPresent(m.sdl);
        m.drawPending = false;
    } else {
        m.drawPending = true;
    }
    Text::EndFrame();
    // Covers building, drawing and the present, so with vsync the wait for the display is in it.
    m.stats.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Queues a rectangle for the next frame and draws nothing yet. From an overlay pass it goes to the
// overlay, in the output's pixels.
void Renderer::DrawScreenRect(int picture, Rect pixels, Color color, int order, const Rect* clip, Rect uv,
                              BlendMode blend) {
    DrawKey k;
    k.order = order;
    k.clip = clip;
    k.blend = blend;
    impl_->SetIntoViewport();
    impl_->into->AddRect(picture, pixels, color, k, uv);
}

// Maps the unit square through m. A matrix that scales by 64 and 32 and moves to (100, 50) puts
// the corners at (100, 50), (164, 50), (164, 82) and (100, 82).
void Renderer::DrawScreenPicture(int picture, const Affine2& m, Color color, int order, const Rect* clip,
                                 BlendMode blend) {
    Color32 c = Color32::From(color);
    Vertex v[4] = {{m.Apply({0, 0}), c, {0, 0}}, {m.Apply({1, 0}), c, {1, 0}}, {m.Apply({1, 1}), c, {1, 1}},
                   {m.Apply({0, 1}), c, {0, 1}}};
    // The same corner order that BlitQuad looks for; another order would send these quads down the
    // slower triangle path.
    const uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
    DrawScreenMesh(picture, v, 4, idx, 6, order, clip, blend);
}

void Renderer::DrawScreenMesh(int picture, const Vertex* v, size_t n, const uint32_t* idx, size_t m, int order,
                              const Rect* clip, BlendMode blend) {
    DrawKey k;
    k.order = order;
    k.clip = clip;
    k.blend = blend;
    impl_->SetIntoViewport();
    impl_->into->AddMesh(picture, v, n, idx, m, k);
}

// Places a block of text by its anchor within the box and returns the rectangle it fills, which
// may reach outside the box.
Rect Renderer::DrawScreenText(std::string_view text, const TextStyle& style, Rect box, TextAnchor anchor, int order,
                              const Rect* clip, float scale, const TextOutline* outline) {
    auto layout = Text::LayoutCached(text, style, scale);
    int a = static_cast<int>(anchor);
    // The anchors count along rows from the top left. Number 5 gives column 2 and row 1, the right
    // edge at half height.
    int col = a % 3, row = a / 3;
    // The anchor's point in the box, then the block's top left from it.
    Vec2 at{box.x + box.w * 0.5f * static_cast<float>(col), box.y + box.h * (1.0f - 0.5f * static_cast<float>(row))};
    Vec2 topLeft = at + Text::AnchorOffset(anchor, {layout->width, layout->height});
    DrawKey k;
    k.order = order;
    k.clip = clip;
    impl_->SetIntoViewport();
    // The layout runs down from its top left corner while the list runs up, hence the -1 on y.
    impl_->into->AddText(*layout, Affine2{1, 0, 0, -1, topLeft.x, topLeft.y}, Color::White(), k, outline);
    // The rectangle starts at its bottom left: a block 80x20 with its top left at (100, 200) gives
    // {100, 180, 80, 20}.
    return {topLeft.x, topLeft.y - layout->height, layout->width, layout->height};
}

// Both sizes must be positive; otherwise fitting is turned off altogether, so 640 by 0 means the
// output's size. The new size shows in width() and height() at once, before the next frame.
void Renderer::SetPictureSize(int width, int height) {
    impl_->pictureW = width > 0 && height > 0 ? width : 0;
    impl_->pictureH = width > 0 && height > 0 ? height : 0;
    impl_->UpdateSize();
}

int Renderer::outputWidth() const { return impl_->outWidth; }
int Renderer::outputHeight() const { return impl_->outHeight; }

// FitRect turned to y up. For 640x360 in 800x600 the bottom is 600 - (75 + 450) = 75.
Rect Renderer::pictureRect() const {
    const SDL_FRect r = impl_->FitRect(impl_->width, impl_->height);
    return {r.x, impl_->outHeight - (r.y + r.h), r.w, r.h};
}

int Renderer::AddOverlayPass(std::function<void(Renderer&)> fn) {
    int id = impl_->nextPass++;
    impl_->overlayPasses.emplace_back(id, std::move(fn));
    return id;
}

int Renderer::AddScreenPass(std::function<void(Renderer&)> fn) {
    int id = impl_->nextPass++;
    impl_->passes.emplace_back(id, std::move(fn));
    return id;
}

// Serves both kinds of pass; an unknown id changes nothing. A pass may call it on itself, since
// RenderFrame loops over copies.
void Renderer::RemoveScreenPass(int id) {
    for (auto* p : {&impl_->passes, &impl_->overlayPasses})
        p->erase(std::remove_if(p->begin(), p->end(), [id](auto& e) { return e.first == id; }), p->end());
}

// The reference stays the same object, but its contents are replaced by the next frame that builds
// lists.
const DrawList& Renderer::lastWorld() const { return impl_->lastWorld; }
const DrawList& Renderer::lastScreen() const { return impl_->lastScreen; }
const FrameStats& Renderer::stats() const { return impl_->stats; }
size_t Renderer::textPictureCount() const { return impl_->glyphs->pictureCount(); }
long Renderer::textPicturePixels() const { return impl_->glyphs->picturePixels(); }
long Renderer::textPicturesMade() const { return impl_->glyphs->picturesMade(); }

namespace {
// A PNG is encoded into memory first: SDL's file writer does not report a failed write, and a
// full disk must not pass for a written picture.
bool WritePng(SDL_Surface* surface, const std::string& path, std::string& why) {
    // The stream below points at this local vector, so the stream has to be closed before the
    // function returns.
    std::vector<unsigned char> bytes;
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) {
        why = SDL_GetError();
        return false;
    }
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = &bytes;
    rw->size = [](SDL_RWops* ops) -> Sint64 {
        return static_cast<Sint64>(static_cast<std::vector<unsigned char>*>(ops->hidden.unknown.data1)->size());
    };
    // The stream only appends. It can report its position, which is also its end, but refuses to
    // move to a given place.
    rw->seek = [](SDL_RWops* ops, Sint64, int whence) -> Sint64 {
        auto* b = static_cast<std::vector<unsigned char>*>(ops->hidden.unknown.data1);
        return whence == RW_SEEK_CUR || whence == RW_SEEK_END ? static_cast<Sint64>(b->size()) : -1;
    };
    rw->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
    // The result counts items of the given size, not bytes, as SDL expects of a write.
    rw->write = [](SDL_RWops* ops, const void* p, size_t size, size_t n) -> size_t {
        auto* b = static_cast<std::vector<unsigned char>*>(ops->hidden.unknown.data1);
        const auto* c = static_cast<const unsigned char*>(p);
        b->insert(b->end(), c, c + size * n);
        return n;
    };
    // Frees the stream object alone; the bytes live on for the file write below.
    rw->close = [](SDL_RWops* ops) -> int {
        SDL_FreeRW(ops);
        return 0;
    };
    // The 1 hands the stream over to be closed, so it is not closed again here.
    if (IMG_SavePNG_RW(surface, rw, 1) != 0) {
        why = SDL_GetError();
        return false;
    }
    // Opened only after the encoding worked, so a failed encode does not wipe out an existing
    // file.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        why = std::strerror(errno);
        return false;
    }
    // fwrite may leave bytes in the C library's buffer; fflush pushes them out, so a full disk
    // shows up here.
    const bool wrote = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fflush(f) == 0;
    if (!wrote) why = std::strerror(errno);
    // The file is closed in either case. An error on closing counts too, but it does not replace
    // the reason of an earlier failed write.
    if (std::fclose(f) != 0 && wrote) {
        why = std::strerror(errno);
        return false;
    }
    return wrote;
}
} // namespace

// Gives the headless picture as tightly packed rows, top row first. A window renderer returns
// false and leaves the arguments alone.
bool Renderer::ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) {
    Impl& m = *impl_;
    if (!m.headless || !m.surface) return false;
    // Drawing was put off when the lists were made; it is done once, and further reads reuse the
    // surface.
    if (m.drawPending) {
        m.DrawLast();
        m.drawPending = false;
    }
    SDL_RenderFlush(m.sdl);
    width = m.surface->w;
    height = m.surface->h;
    rgba.resize(static_cast<size_t>(width) * height * 4);
    // SDL names this format by its packed value; in little-endian memory the bytes lie as R, G, B,
    // A.
    return SDL_ConvertPixels(width, height, m.surface->format->format, m.surface->pixels, m.surface->pitch,
                             SDL_PIXELFORMAT_ABGR8888, rgba.data(), width * 4) == 0;
}

bool Renderer::SaveScreenshot(const std::string& path) {
    Impl& m = *impl_;
    std::string why;
    bool ok = false;
    if (m.headless) {
        if (m.listsStale && Engine::Exists()) { // the last frame built none: build them from now
            // The flag makes RenderFrame build lists this once, which also runs the screen passes
            // again. With per-frame drawing off, it leaves drawPending set for the step below.
            m.listsNextFrame = true;
            RenderFrame();
        }
        if (m.drawPending) {
            m.DrawLast();
            m.drawPending = false;
        }
        SDL_RenderFlush(m.sdl);
        ok = WritePng(m.surface, path, why);
    } else {
        // The back buffer is undefined after a present: draw the last frame again and read it.
        m.DrawLast();
        // The output's size, not the picture's, so bands and overlay are in the shot.
        SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, m.outWidth, m.outHeight, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!shot) {
            Log::Error("screenshot: no memory for %dx%d", m.outWidth, m.outHeight);
            return false;
        }
        // DrawLast leaves the window as the target, so this reads the frame just drawn, before any
        // present.
        if (SDL_RenderReadPixels(m.sdl, nullptr, SDL_PIXELFORMAT_ARGB8888, shot->pixels, shot->pitch) == 0)
            ok = WritePng(shot, path, why);
        else why = SDL_GetError();
        SDL_FreeSurface(shot);
    }
    if (!ok) {
        Log::Error("screenshot: cannot write %s: %s", path.c_str(), why.c_str());
        return false;
    }
    Log::Info("screenshot: %s (%dx%d)", path.c_str(), m.outWidth, m.outHeight);
    return true;
}

} // namespace vm
