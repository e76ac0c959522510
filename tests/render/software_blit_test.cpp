// Upright quads blitted straight into the software renderer's picture must give exactly the
// pixels SDL's own triangle filler gives them: every frame of the headless game and its
// screenshots depend on it. Random quads (fractional corners, mirrored either way, tinted,
// translucent, added, clipped, partly off the picture) are drawn both ways over the same
// random background and compared byte for byte.
#include <gtest/gtest.h>
#include <SDL.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/render/detail/SoftwareBlit.h"
#include "engine/render/detail/SoftwareSplit.h"

namespace vm::detail {
namespace {

// Draws each random shape on two targets that start out identical, one through SDL and one through
// the engine's own blit or fill, then compares the raw pixel memory. The pictures are not reset
// between shapes, so each shape lands on the result of those before it. A quad or triangle list
// the blit declines is drawn by SDL on the second target too, which keeps the two in step; counts
// at the end make sure this fallback did not do most of the work. The last test draws nothing and
// only asks the planner which quads it accepts.
struct Target {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    // The order matters: a renderer frees its own textures when destroyed, so the texture has to
    // go first, and the surface goes last because the renderer draws into it. The null checks
    // cover a Make that stopped at a failed assertion.
    ~Target() {
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
    }
};

// Returns void because gtest's ASSERT macros need it. `background` may hold at most 320 * 240
// pixels and `texels` must hold at least tw * th; both are packed, four bytes a pixel.
void Make(Target& t, Uint32 targetFormat, Uint32 textureFormat, const std::vector<Uint32>& background,
          const std::vector<Uint32>& texels, int tw, int th) {
    t.surface = SDL_CreateRGBSurfaceWithFormat(0, 320, 240, 32, targetFormat);
    ASSERT_TRUE(t.surface);
    // One copy for the whole picture works because a row of 320 four-byte pixels is 1280 bytes
    // with no padding. The comparisons in the tests rely on the same layout.
    std::memcpy(t.surface->pixels, background.data(), background.size() * 4);
    t.renderer = SDL_CreateSoftwareRenderer(t.surface);
    ASSERT_TRUE(t.renderer);
    t.texture = SDL_CreateTexture(t.renderer, textureFormat, SDL_TEXTUREACCESS_STREAMING, tw, th);
    ASSERT_TRUE(t.texture);
    SDL_UpdateTexture(t.texture, nullptr, texels.data(), tw * 4);
}

struct Case {
    Uint32 target, texture;
};

// Texels as pictures have them: runs of fully clear, fully opaque and mixed texels (runs of one
// too), so the blits' shortcuts for clear and opaque groups of pixels are crossed at every phase.
std::vector<Uint32> RandomTexels(std::mt19937& rng, size_t n) {
    std::vector<Uint32> texels(n);
    size_t left = 0;
    int kind = 0;
    for (Uint32& p : texels) {
        // A new run of 1 to 12 texels. Kinds 2 and 3 leave the random alpha as it is, so about
        // half the runs are mixed.
        if (left == 0) {
            left = 1 + rng() % 12;
            kind = static_cast<int>(rng() % 4);
        }
        --left;
        p = static_cast<Uint32>(rng());
        // Alpha is the top byte in both texture formats, so one mask serves both: 0x80123456
        // becomes 0x00123456 here and 0xff123456 below. Clear texels keep their random colour, so
        // a blit that let it leak into the picture would show.
        if (kind == 0) p &= 0x00ffffffu;
        else if (kind == 1) p |= 0xff000000u;
    }
    return texels;
}

class SoftwareBlit : public ::testing::TestWithParam<Case> {};

TEST_P(SoftwareBlit, GivesTheTriangleFillersPixels) {
    // A fixed seed, so the quad number in a failure message names the same quad on the next run.
    std::mt19937 rng(7);
    auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const int tw = 301, th = 203;
    std::vector<Uint32> texels = RandomTexels(rng, static_cast<size_t>(tw * th)), background(320 * 240);
    for (Uint32& p : background) p = static_cast<Uint32>(rng());
    Target sdl, ours;
    Make(sdl, GetParam().target, GetParam().texture, background, texels, tw, th);
    Make(ours, GetParam().target, GetParam().texture, background, texels, tw, th);
    void* pixels = nullptr;
    int pitch = 0;
    // Locked only to learn where the texels are and how long a row is. The software renderer keeps
    // the texture in ordinary memory, so the pointer still holds after the unlock, for as long as
    // the texture lives.
    ASSERT_EQ(SDL_LockTexture(ours.texture, nullptr, &pixels, &pitch), 0);
    SDL_UnlockTexture(ours.texture);
    const BlitSource source{pixels, pitch, tw, th, GetParam().texture};

    int blitted = 0;
    const int kQuads = 600;
    for (int n = 0; n < kQuads; ++n) {
        float x0 = uni(-60, 340), y0 = uni(-60, 260), w = uni(0, 200), h = uni(0, 160);
        // Only x0 is cut, toward zero (-12.7 gives -12). The width stays fractional, so the
        // opposite side usually still falls between pixels.
        if (pick(5) == 0) x0 = static_cast<float>(static_cast<int>(x0)); // whole-pixel corners too
        float x1 = x0 + w, y1 = y0 + h;
        // The texture coordinates are not swapped along, so the picture flips. One swap alone also
        // reverses the winding of the triangles; both together restore it.
        if (pick(2)) std::swap(x0, x1); // mirrored
        if (pick(2)) std::swap(y0, y1);
        float u0 = uni(0, 1), u1 = uni(0, 1), v0 = uni(0, 1), v1 = uni(0, 1);
        if (pick(4) == 0) u0 = 0, u1 = 1, v0 = 0, v1 = 1;
        if (pick(4) == 0) { // a texel a pixel, as text is drawn: rows read in place
            // Here n and m are the width and height in texels, and this n hides the loop's. tx + n
            // is at most 300 of 301, so the half-texel offset below stays inside the texture and
            // pick never gets zero.
            const int tx = pick(tw - 1), ty = pick(th - 1), n = 1 + pick(tw - tx - 1), m = 1 + pick(th - ty - 1);
            x0 = static_cast<float>(static_cast<int>(uni(-60, 300))), y0 = static_cast<float>(static_cast<int>(uni(-60, 220)));
            x1 = x0 + static_cast<float>(n), y1 = y0 + static_cast<float>(m);
            // Texel centres at both ends: tx = 10 and n = 5 give 10.5 / 301 to 15.5 / 301, five
            // texels over five pixels.
            u0 = (static_cast<float>(tx) + 0.5f) / tw, u1 = (static_cast<float>(tx + n) + 0.5f) / tw;
            v0 = (static_cast<float>(ty) + 0.5f) / th, v1 = (static_cast<float>(ty + m) + 0.5f) / th;
        }
        SDL_Color c{255, 255, 255, 255};
        if (pick(2)) c = {static_cast<Uint8>(pick(256)), static_cast<Uint8>(pick(256)), static_cast<Uint8>(pick(256)), 255};
        if (pick(2)) c.a = static_cast<Uint8>(pick(256));
        const SDL_BlendMode blend = pick(3) == 0 ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
        // BlitQuad gets these four corners without the indices, so the order is part of its input:
        // (x0, y1), (x1, y1), (x1, y0), (x0, y0). The indices cut the quad along the diagonal from
        // corner 0 to corner 2.
        SDL_Vertex q[4] = {{{x0, y1}, c, {u0, v1}}, {{x1, y1}, c, {u1, v1}}, {{x1, y0}, c, {u1, v0}}, {{x0, y0}, c, {u0, v0}}};
        // Picked even when no clip is used. Either side may be 0, which makes the clip empty.
        SDL_Rect clipRect{pick(200), pick(150), pick(200), pick(150)};
        const SDL_Rect* clip = pick(3) == 0 ? &clipRect : nullptr;
        const int indices[6] = {0, 1, 2, 0, 2, 3};

        SDL_RenderSetClipRect(sdl.renderer, clip);
        SDL_SetTextureBlendMode(sdl.texture, blend);
        SDL_RenderGeometry(sdl.renderer, sdl.texture, q, 4, indices, 6);
        // SDL queues its drawing; without the flush the surface would not yet hold this quad when
        // it is compared.
        SDL_RenderFlush(sdl.renderer);

        // A refusal must leave the surface untouched, or SDL's quad below would be blended over a
        // partly drawn one.
        if (BlitQuad(ours.surface, clip, q, source, blend)) {
            ++blitted;
        } else {
            SDL_RenderSetClipRect(ours.renderer, clip);
            SDL_SetTextureBlendMode(ours.texture, blend);
            SDL_RenderGeometry(ours.renderer, ours.texture, q, 4, indices, 6);
            // Needed for order as well: the next BlitQuad writes straight to the surface, and a
            // quad still queued would land on top of it.
            SDL_RenderFlush(ours.renderer);
        }
        // All four bytes count, so alpha, and the unused byte of RGB888, must match too. It stops
        // at the first difference because later quads would only inherit it.
        ASSERT_EQ(std::memcmp(sdl.surface->pixels, ours.surface->pixels, 320 * 240 * 4), 0)
            << "quad " << n << ": (" << x0 << ", " << y0 << ")-(" << x1 << ", " << y1 << ") uv (" << u0 << ", " << v0
            << ")-(" << u1 << ", " << v1 << ") colour " << int(c.r) << " " << int(c.g) << " " << int(c.b) << " "
            << int(c.a) << (blend == SDL_BLENDMODE_ADD ? " add" : " blend") << (clip ? " clipped" : "");
    }
    // Most quads take the blit; the rest (rectangles SDL copies itself) stay with SDL.
    EXPECT_GT(blitted, kQuads / 2);
}

// Turned quads, large ones far into a big page (split for the filler's fixed point first, as the
// renderer does), and loose triangles: drawn step by step, the same pixels again.
TEST_P(SoftwareBlit, TurnedAndSplitTrianglesGiveTheFillersPixels) {
    std::mt19937 rng(11);
    auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const int tw = 2048, th = 1024;
    std::vector<Uint32> texels = RandomTexels(rng, static_cast<size_t>(tw * th)), background(320 * 240);
    for (Uint32& p : background) p = static_cast<Uint32>(rng());
    Target sdl, ours;
    Make(sdl, GetParam().target, GetParam().texture, background, texels, tw, th);
    Make(ours, GetParam().target, GetParam().texture, background, texels, tw, th);
    void* pixels = nullptr;
    int pitch = 0;
    ASSERT_EQ(SDL_LockTexture(ours.texture, nullptr, &pixels, &pitch), 0);
    SDL_UnlockTexture(ours.texture);
    const BlitSource source{pixels, pitch, tw, th, GetParam().texture};

    int blitted = 0, split = 0;
    const int kItems = 300;
    for (int n = 0; n < kItems; ++n) {
        // About one item in three may reach 1200 pixels across, far beyond the 320 x 240 picture.
        const bool big = pick(3) == 0;
        const float cx = uni(-40, 360), cy = uni(-40, 280), hw = uni(1, big ? 600 : 60), hh = uni(1, big ? 300 : 60);
        const float turn = pick(5) == 0 ? 0.0f : uni(-3.2f, 3.2f), cs = std::cos(turn), sn = std::sin(turn);
        // Turns an offset about the centre: with a quarter turn, (hw, 0) ends up at (cx, cy + hw).
        auto corner = [&](float x, float y) { return SDL_FPoint{cx + x * cs - y * sn, cy + x * sn + y * cs}; };
        // u starts at 0.5, so every item reads from texel 1024 or further across the page, where
        // the fixed point is under most strain.
        const float u0 = uni(0.5f, 1), u1 = uni(0.5f, 1), v0 = uni(0, 1), v1 = uni(0, 1);
        SDL_Color c{255, 255, 255, 255};
        if (pick(2)) c = {static_cast<Uint8>(pick(256)), static_cast<Uint8>(pick(256)), static_cast<Uint8>(pick(256)), 255};
        if (pick(2)) c.a = static_cast<Uint8>(pick(256));
        std::vector<SDL_Vertex> v;
        std::vector<int> idx;
        if (pick(4) == 0) { // a loose triangle
            v = {{corner(-hw, -hh), c, {u0, v0}}, {corner(hw, uni(-hh, hh)), c, {u1, v1}}, {corner(uni(-hw, hw), hh), c, {u0, v1}}};
            idx = {0, 1, 2};
        } else {
            v = {{corner(-hw, hh), c, {u0, v1}}, {corner(hw, hh), c, {u1, v1}}, {corner(hw, -hh), c, {u1, v0}},
                 {corner(-hw, -hh), c, {u0, v0}}};
            idx = {0, 1, 2, 0, 2, 3};
        }
        // Done before either drawing, so SDL and the blit get the same triangles. An item counts
        // as split when the result is above 1.
        split += SplitForSoftware(v, idx, 0, tw, th) > 1;
        const SDL_BlendMode blend = pick(3) == 0 ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
        SDL_Rect clipRect{pick(200), pick(150), pick(200), pick(150)};
        const SDL_Rect* clip = pick(3) == 0 ? &clipRect : nullptr;

        SDL_RenderSetClipRect(sdl.renderer, clip);
        SDL_SetTextureBlendMode(sdl.texture, blend);
        SDL_RenderGeometry(sdl.renderer, sdl.texture, v.data(), static_cast<int>(v.size()), idx.data(),
                           static_cast<int>(idx.size()));
        SDL_RenderFlush(sdl.renderer);

        // BlitTriangles takes a rectangle, not a pointer, so no clip becomes the whole picture. A
        // picked clip can reach past it (199 + 199 = 398 against 320), and the blit has to stay
        // inside the surface by itself.
        const SDL_Rect bounds = clip ? *clip : SDL_Rect{0, 0, 320, 240};
        // Both must agree: BlitTriangles is tried only on lists the first check accepts, and a no
        // from either sends the item to SDL.
        if (TrianglesBlittable(v.data(), idx.data(), idx.size()) &&
            BlitTriangles(ours.surface, bounds, v.data(), idx.data(), idx.size(), source, blend)) {
            ++blitted;
        } else {
            SDL_RenderSetClipRect(ours.renderer, clip);
            SDL_SetTextureBlendMode(ours.texture, blend);
            SDL_RenderGeometry(ours.renderer, ours.texture, v.data(), static_cast<int>(v.size()), idx.data(),
                               static_cast<int>(idx.size()));
            SDL_RenderFlush(ours.renderer);
        }
        ASSERT_EQ(std::memcmp(sdl.surface->pixels, ours.surface->pixels, 320 * 240 * 4), 0)
            << "item " << n << " centre (" << cx << ", " << cy << ") half " << hw << " x " << hh << " turned " << turn
            << " triangles " << idx.size() / 3;
    }
    // More than 225 of the 300 items must take the blit, and more than 20 must have been split, or
    // the match would prove little about either path.
    EXPECT_GT(blitted, kItems * 3 / 4);
    EXPECT_GT(split, 20);
}

// Targets with and without alpha, each with a texture in the target's channel order and one with
// red and blue exchanged.
INSTANTIATE_TEST_SUITE_P(Formats, SoftwareBlit,
                         ::testing::Values(Case{SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ABGR8888},
                                           Case{SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ARGB8888},
                                           Case{SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ABGR8888},
                                           Case{SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ARGB8888}));

// Tints and dims filled over the picture: the same pixels as SDL's own blend fill, for rectangles
// with fractional, negative and tiny sides, partly off the picture or clipped, in every colour
// and alpha, blended or added, over random pixels (alpha included) of both target formats.
TEST(SoftwareBlendFill, GivesSdlsFillPixels) {
    for (Uint32 format : {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB888}) {
        std::mt19937 rng(5);
        auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        std::vector<Uint32> background(320 * 240);
        for (Uint32& p : background) p = static_cast<Uint32>(rng());
        Target sdl, ours;
        // The fills use no texture; Make builds one regardless, here 4 x 4 from the first 16
        // background values.
        Make(sdl, format, SDL_PIXELFORMAT_ARGB8888, background, background, 4, 4);
        Make(ours, format, SDL_PIXELFORMAT_ARGB8888, background, background, 4, 4);
        for (int n = 0; n < 400; ++n) {
            SDL_FRect r{uni(-80, 330), uni(-80, 250), uni(-2, 360), uni(-2, 280)};
            if (pick(4) == 0) r = {0, 0, 320, 240}; // the whole picture, as a dim is
            SDL_Color c{static_cast<Uint8>(pick(256)), static_cast<Uint8>(pick(256)), static_cast<Uint8>(pick(256)),
                        static_cast<Uint8>(pick(256))};
            // Left to chance, each of these two alphas would come up about once in 256 fills.
            if (pick(8) == 0) c.a = pick(2) ? 255 : 0;
            const SDL_BlendMode blend = pick(3) == 0 ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
            SDL_Rect clipRect{pick(200), pick(150), pick(200), pick(150)};
            const SDL_Rect* clip = pick(3) == 0 ? &clipRect : nullptr;

            SDL_RenderSetClipRect(sdl.renderer, clip);
            SDL_SetRenderDrawBlendMode(sdl.renderer, blend);
            SDL_SetRenderDrawColor(sdl.renderer, c.r, c.g, c.b, c.a);
            SDL_RenderFillRectF(sdl.renderer, &r);
            SDL_RenderFlush(sdl.renderer);

            // No fallback here: BlendFill has to accept every one of these rectangles, including
            // those with negative sides or wholly outside the clip.
            ASSERT_TRUE(BlendFill(ours.surface, clip, r, c, blend));
            if (n == 0) { // corners no whole pixel can hold are left to SDL, untouched here
                // 3e9 is beyond the largest int, 2147483647, and the other two have no integer
                // value at all. Run before the comparison below, which then also shows that the
                // refusals wrote nothing.
                for (float far : {NAN, INFINITY, 3e9f})
                    EXPECT_FALSE(BlendFill(ours.surface, nullptr, SDL_FRect{far, 0, 10, 10}, c, blend));
            }
            ASSERT_EQ(std::memcmp(sdl.surface->pixels, ours.surface->pixels, 320 * 240 * 4), 0)
                << (format == SDL_PIXELFORMAT_RGB888 ? "RGB888 " : "ARGB8888 ") << "fill " << n << ": (" << r.x << ", "
                << r.y << ") " << r.w << " x " << r.h << " colour " << int(c.r) << " " << int(c.g) << " " << int(c.b)
                << " " << int(c.a) << (blend == SDL_BLENDMODE_ADD ? " add" : " blend") << (clip ? " clipped" : "");
        }
    }
}

// A turned quad is never taken: it stays triangles.
TEST(SoftwareBlitPlan, LeavesTurnedQuadsToTheTriangles) {
    SDL_Color c{255, 255, 255, 255};
    // The bottom edge climbs from y 40 to 45 and the sides lean by 5, so no edge follows the pixel
    // grid.
    SDL_Vertex q[4] = {{{10, 40}, c, {0, 1}}, {{50, 45}, c, {1, 1}}, {{45, 5}, c, {1, 0}}, {{5, 0}, c, {0, 0}}};
    QuadBlitter b;
    EXPECT_FALSE(b.Plan(q, 64, 64, SDL_Rect{0, 0, 100, 100}));
    // Upright, but the texture turned a quarter against it.
    SDL_Vertex r[4] = {{{10, 40}, c, {0, 0}}, {{50, 40}, c, {0, 1}}, {{50, 5}, c, {1, 1}}, {{10, 5}, c, {1, 0}}};
    // Along the bottom edge x goes from 10 to 50 while u stays 0 and v runs from 0 to 1: a row of
    // pixels would read down a column of texels.
    EXPECT_FALSE(b.Plan(r, 64, 64, SDL_Rect{0, 0, 100, 100}));
    // The same corners with u following x and v following y. That this one is accepted shows the
    // refusal above came from the texture's turn, and that the same planner can be used again
    // after refusing.
    SDL_Vertex u[4] = {{{10, 40}, c, {0, 1}}, {{50, 40}, c, {1, 1}}, {{50, 5}, c, {1, 0}}, {{10, 5}, c, {0, 0}}};
    EXPECT_TRUE(b.Plan(u, 64, 64, SDL_Rect{0, 0, 100, 100}));
}

} // namespace
} // namespace vm::detail
