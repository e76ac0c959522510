#pragma once
// Inside the renderer only: keeps big triangles within what SDL's software triangle filler can
// texture.
//
// That filler (SDL 2.26, headless and the software window fallback) works in 32-bit fixed point
// with one fractional bit and multiplies a texel coordinate by twice the triangle's area in those
// units, i.e. texel x 8 x pixel area. Past 2^31 it wraps: a full-screen half quad sampling beyond
// texel ~580 of a page reads another picture of the atlas, or past the end of the page. Its
// rectangle shortcut (which would avoid this) only catches quads split along the other diagonal
// with exactly equal corners, so we do not rely on it. The GPU renderers interpolate in floats
// and never need this.
#include <SDL.h>

#include <cstddef>
#include <vector>

namespace vm::detail {

// The largest triangle, in pixels of area, that the filler textures right when its texel
// coordinates reach `maxTexel` (with a 4x margin below the overflow).
double SoftwareSafeArea(double maxTexel);

// How many times too big the largest of these triangles is for its texel coordinates (at most 1:
// no split needed).
double SoftwareSplitNeed(const SDL_Vertex* vertices, const int* indices, size_t indexCount, int textureWidth,
                         int textureHeight);

// Splits the triangles indices[firstIndex..] (indexing `vertices`) into n x n smaller ones each,
// interpolating position, colour and texture coordinate, when any of them is too big for a
// texture of this size. All triangles of the run get the same n and the points on an edge are
// computed the same way from both sides, so neighbours meet without cracks. Each part gets
// corners of its own (copies, not shared indices): SDL's software renderer takes two triangles in
// a row that share two corners for a rectangle and copies it as one, which for these parts lands
// the wrong piece of the texture there (holes and doubled patches in long texts). Returns n (1 when
// nothing changed); n is at most kMaxSoftwareSplit.
constexpr int kMaxSoftwareSplit = 64;
int SplitForSoftware(std::vector<SDL_Vertex>& vertices, std::vector<int>& indices, size_t firstIndex, int textureWidth,
                     int textureHeight);

} // namespace vm::detail
