/*
 * Measures how far triangles exceed the filler's texel-times-area limit and, where they do,
 * replaces each with a regular grid of smaller ones. SplitForSoftware takes the worst ratio from
 * SoftwareSplitNeed, which rates each triangle against SoftwareSafeArea, and derives one n for the
 * whole run. It then places the grid points, edges through Lerp and the interior through Blend3,
 * and emits the parts. Vertices are only appended, so indices before firstIndex stay valid.
 */
#include "engine/render/detail/SoftwareSplit.h"

#include <algorithm>
#include <cmath>

namespace vm::detail {
namespace {

// texel x 8 x area must stay below 2^31; a 4x margin covers the filler's partial sums and the
// rounding of corners to its fixed-point grid.
constexpr double kTexelAreaLimit = 2147483648.0 / 8.0 / 4.0;

Uint8 Mix8(Uint8 a, Uint8 b, float t) {
    // Rounds to nearest, since a plain cast would truncate and darken blended colours. With t in
    // 0..1 the result cannot leave 0..255.
    return static_cast<Uint8>(std::lround(static_cast<float>(a) + (static_cast<float>(b) - a) * t));
}

SDL_Vertex Lerp(const SDL_Vertex& a, const SDL_Vertex& b, float t) {
    SDL_Vertex v;
    v.position = {a.position.x + (b.position.x - a.position.x) * t, a.position.y + (b.position.y - a.position.y) * t};
    v.tex_coord = {a.tex_coord.x + (b.tex_coord.x - a.tex_coord.x) * t,
                   a.tex_coord.y + (b.tex_coord.y - a.tex_coord.y) * t};
    v.color = {Mix8(a.color.r, b.color.r, t), Mix8(a.color.g, b.color.g, t), Mix8(a.color.b, b.color.b, t),
               Mix8(a.color.a, b.color.a, t)};
    return v;
}

SDL_Vertex Blend3(const SDL_Vertex& a, const SDL_Vertex& b, const SDL_Vertex& c, float wb, float wc) {
    float wa = 1 - wb - wc;
    auto mix = [&](float x, float y, float z) { return x * wa + y * wb + z * wc; };
    auto mix8 = [&](Uint8 x, Uint8 y, Uint8 z) {
        return static_cast<Uint8>(std::clamp(std::lround(mix(x, y, z)), 0L, 255L));
    };
    SDL_Vertex v;
    v.position = {mix(a.position.x, b.position.x, c.position.x), mix(a.position.y, b.position.y, c.position.y)};
    v.tex_coord = {mix(a.tex_coord.x, b.tex_coord.x, c.tex_coord.x), mix(a.tex_coord.y, b.tex_coord.y, c.tex_coord.y)};
    v.color = {mix8(a.color.r, b.color.r, c.color.r), mix8(a.color.g, b.color.g, c.color.g),
               mix8(a.color.b, b.color.b, c.color.b), mix8(a.color.a, b.color.a, c.color.a)};
    return v;
}

} // namespace

// A reach below 1 counts as 1, which also avoids dividing by zero. A reach of 1024 texels allows
// 67108864 / 1024 = 65536 pixels of area.
double SoftwareSafeArea(double maxTexel) { return kTexelAreaLimit / std::max(1.0, maxTexel); }

double SoftwareSplitNeed(const SDL_Vertex* vertices, const int* indices, size_t indexCount, int texW, int texH) {
    double need = 1;
    for (size_t i = 0; i + 2 < indexCount; i += 3) {
        const SDL_Vertex* t[3] = {&vertices[indices[i]], &vertices[indices[i + 1]], &vertices[indices[i + 2]]};
        double area = 0.5 * std::fabs((static_cast<double>(t[1]->position.x) - t[0]->position.x) *
                                          (static_cast<double>(t[2]->position.y) - t[0]->position.y) -
                                      (static_cast<double>(t[2]->position.x) - t[0]->position.x) *
                                          (static_cast<double>(t[1]->position.y) - t[0]->position.y));
        double texel = 0;
        for (const SDL_Vertex* v : t)
            texel = std::max({texel, std::fabs(static_cast<double>(v->tex_coord.x) * texW),
                              std::fabs(static_cast<double>(v->tex_coord.y) * texH)});
        // The worst triangle decides. Half of a 1920 x 1080 quad covers 1036800 pixels; with
        // texels up to 1023 the safe area is 65536, so its need is about 15.8.
        need = std::max(need, area / SoftwareSafeArea(texel + 1));
    }
    return need;
}

int SplitForSoftware(std::vector<SDL_Vertex>& vertices, std::vector<int>& indices, size_t firstIndex, int texW,
                     int texH) {
    if (firstIndex >= indices.size()) return 1;
    const double need =
        SoftwareSplitNeed(vertices.data(), indices.data() + firstIndex, indices.size() - firstIndex, texW, texH);
    if (need <= 1) return 1;
    // Cutting each edge into n divides the area by n x n, hence the square root: a need of 15.8
    // gives n = 4.
    int n = std::min(kMaxSoftwareSplit, static_cast<int>(std::ceil(std::sqrt(need))));
    if (n <= 1) return 1;

    // The run is rewritten in place, so its old indices are copied out first.
    std::vector<int> triangles(indices.begin() + static_cast<std::ptrdiff_t>(firstIndex), indices.end());
    indices.resize(firstIndex);
    std::vector<int> grid(static_cast<size_t>((n + 1) * (n + 2) / 2));
    // Row j holds n + 1 - j points, packed row after row: with n = 4, rows 0 and 1 take 5 + 4
    // slots, so (1, 2) is slot 10.
    auto at = [&](int i, int j) -> int& { return grid[static_cast<size_t>(j * (n + 1) - j * (j - 1) / 2 + i)]; };
    const float inv = 1.0f / static_cast<float>(n);
    // A point k/n of the way along an edge, always measured from the lower index, so both
    // triangles on the edge get the same bits.
    auto edge = [&](int p, int q, int k) {
        if (p > q) std::swap(p, q), k = n - k;
        return Lerp(vertices[p], vertices[q], static_cast<float>(k) * inv);
    };
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        int a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
        for (int j = 0; j <= n; ++j) {
            for (int i = 0; i + j <= n; ++i) {
                int& slot = at(i, j);
                if (i == 0 && j == 0) slot = a;
                else if (i == n) slot = b;
                else if (j == n) slot = c;
                else {
                    // On the edge from b to c, j alone counts the steps. The point is finished
                    // before push_back, which may move the array that Lerp and Blend3 read from.
                    SDL_Vertex v = j == 0       ? edge(a, b, i)
                                   : i == 0     ? edge(a, c, j)
                                   : i + j == n ? edge(b, c, j)
                                                : Blend3(vertices[a], vertices[b], vertices[c], i * inv, j * inv);
                    slot = static_cast<int>(vertices.size());
                    vertices.push_back(v);
                }
            }
        }
        auto own = [&](int a0, int b0, int c0) {
            for (int k : {a0, b0, c0}) {
                const SDL_Vertex corner = vertices[static_cast<size_t>(k)];
                indices.push_back(static_cast<int>(vertices.size()));
                vertices.push_back(corner);
            }
        };
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i + j < n; ++i) {
                // An upright part, then the inverted one beside it, which the last cell of each
                // row lacks. Both keep the original winding; n = 4 gives 10 + 6 = 16 parts.
                own(at(i, j), at(i + 1, j), at(i, j + 1));
                if (i + j < n - 1) own(at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
            }
        }
    }
    return n;
}

} // namespace vm::detail
