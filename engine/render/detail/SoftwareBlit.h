#pragma once
// Inside the renderer only: an axis-aligned textured quad drawn straight into the software
// renderer's surface, with exactly the pixels SDL's software triangle filler would give it.
//
// That filler (SDL 2.26) works on whole-pixel corners and whole-texel coordinates and picks, for
// each pixel centre, the texel floor(u) of the exact affine map of its triangle; it then tints and
// blends through a generic per-pixel path at about 25 ns a pixel. For a quad whose corners form
// an upright rectangle in those whole units, and whose texture is not turned against it, both
// triangles share one map in which u depends on the column only and v on the row only: two small
// tables give every texel, and the blend is the same integer arithmetic, a few ns a pixel.
// Anything else (turned, non-uniform colour, a quad SDL would copy as a rectangle itself, one that
// must be split for the filler's fixed point) is left to the triangles.
#include <SDL.h>

#include <vector>

namespace vm::detail {

struct BlitSource {
    const void* pixels = nullptr;
    int pitch = 0, width = 0, height = 0;
    Uint32 format = 0; // SDL_PIXELFORMAT_ABGR8888 (RGBA32 here) or SDL_PIXELFORMAT_ARGB8888
};

// Planned first (cheap, nothing drawn), so a caller can send what it has batched before drawing.
class QuadBlitter {
public:
    // `quad`: the four corners as given to SDL_RenderGeometry with the indices 0 1 2 0 2 3 (pixels,
    // y down; uv 0..1 of a texture of this size). `bounds`: the target's size cut by the clip
    // rectangle. False: leave the quad to SDL_RenderGeometry.
    bool Plan(const SDL_Vertex quad[4], int textureWidth, int textureHeight, const SDL_Rect& bounds);
    // After a true Plan: the quad into `target` (SDL_PIXELFORMAT_ARGB8888 or RGB888), blended
    // with SDL_BLENDMODE_BLEND or SDL_BLENDMODE_ADD. False (nothing drawn) for other formats.
    bool Draw(SDL_Surface* target, const BlitSource& source, SDL_BlendMode blend) const;
    bool empty() const { return empty_; } // SDL would draw nothing

private:
    std::vector<int> column_; // texel x of each column x0_..x1_-1
    std::vector<int> row_;    // texel y of each row y0_..y1_-1
    int x0_ = 0, x1_ = 0, y0_ = 0, y1_ = 0;
    SDL_Color color_{};
    bool empty_ = false;
    bool unscaled_ = false; // column_ steps one texel a column
};

// Any triangles of one picture, as SDL_RenderGeometry gets them (after SplitForSoftware), drawn
// the filler's way step by step, without its per-pixel divisions and generic pixel formats.
// Blittable: every triangle in one colour, uv within 0..1, and no pair SDL would copy as a
// rectangle instead.
bool TrianglesBlittable(const SDL_Vertex* vertices, const int* indices, size_t indexCount);
// False (nothing drawn) for formats or blend modes it does not do. `bounds`: the clip or the target.
bool BlitTriangles(SDL_Surface* target, const SDL_Rect& bounds, const SDL_Vertex* vertices, const int* indices,
                   size_t indexCount, const BlitSource& source, SDL_BlendMode blend);

// Plan and Draw in one: `quad`: the four corners as given to SDL_RenderGeometry with the indices 0 1 2 0 2 3 (pixels,
// y down; uv 0..1 of the source). `clip`: the renderer's clip rectangle or nullptr. `blend`:
// SDL_BLENDMODE_BLEND or SDL_BLENDMODE_ADD. True when drawn (or when SDL would draw nothing);
// false, with nothing touched, when the quad must go through SDL_RenderGeometry.
// `clip` nullptr: the whole target.
bool BlitQuad(SDL_Surface* target, const SDL_Rect* clip, const SDL_Vertex quad[4], const BlitSource& source,
              SDL_BlendMode blend);

// SDL_RenderFillRectF of the software renderer with SDL_BLENDMODE_BLEND or SDL_BLENDMODE_ADD, into
// `target` (SDL_PIXELFORMAT_ARGB8888 or RGB888), with exactly its pixels: its blend fill takes
// each channel apart and divides per pixel; here four pixels go at a time. `clip` nullptr: the
// whole target. False (nothing drawn) for other formats or blend modes.
bool BlendFill(SDL_Surface* target, const SDL_Rect* clip, const SDL_FRect& rect, SDL_Color color, SDL_BlendMode blend);

} // namespace vm::detail
