// Big pictures from far into a big atlas page, drawn by the software renderer: every pixel
// must come from the picture drawn, not from its neighbours on the page. SDL's software
// triangle filler overflows on big triangles with large texel coordinates; unguarded, these
// show the neighbouring picture (or read past the page).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "RenderTestSupport.h"
#include "engine/core/Camera.h"
#include "engine/core/Engine.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/detail/SoftwareSplit.h"

namespace vm {
namespace {

std::string Solid(const char* fill) {
    return std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="1000" height="500">)") +
           R"(<rect width="1000" height="500" fill=")" + fill + R"("/></svg>)";
}

// Quadrants, as seen upright: red top left, green top right, blue bottom left, yellow bottom right.
const char* kQuadrants = R"(<svg xmlns="http://www.w3.org/2000/svg" width="1000" height="500">)"
                         R"(<rect width="500" height="250" fill="#ff0000"/>)"
                         R"(<rect x="500" width="500" height="250" fill="#00ff00"/>)"
                         R"(<rect y="250" width="500" height="250" fill="#0000ff"/>)"
                         R"(<rect x="500" y="250" width="500" height="250" fill="#ffff00"/>)"
                         R"(</svg>)";

struct Rgb {
    int r, g, b;
};

// The quadrant colour at a point of the picture (x right, y up, 0..1 from its bottom left).
Rgb QuadrantAt(float x, float y) {
    if (y >= 0.5f) return x < 0.5f ? Rgb{255, 0, 0} : Rgb{0, 255, 0};
    return x < 0.5f ? Rgb{0, 0, 255} : Rgb{255, 255, 0};
}

class LargeQuads : public ::testing::Test {
protected:
    void SetUp() override {
        // Four 1000 x 500 pictures, two to a row of one 2048 px page, like arena backgrounds; the
        // quadrant picture goes into the slot at the top right (far along x), the others are
        // plain neighbours.
        const char* fills[] = {"#808080", "#00ffff", "#ff00ff"};
        for (int slot : {1, 0, 2, 3}) {
            for (int k = 0, f = 0; k < 4; ++k)
                dir.Write("p" + std::to_string(k) + ".svg", k == slot ? kQuadrants : Solid(fills[f++]));
            AtlasOptions o;
            o.folders = {dir.path().string()};
            o.picturesJson = "";
            Sprites::Build(o);
            ASSERT_EQ(Sprites::Pages().size(), 1u);
            picture = Sprites::Find("p" + std::to_string(slot));
            ASSERT_GE(picture, 0);
            const PictureInfo* p = Sprites::Get(picture);
            if (p->x >= 1000 && p->y < 100) break;
            picture = -1;
        }
        ASSERT_GE(picture, 0) << "no picture landed at the top right of the page";
        ASSERT_EQ(Sprites::Pages()[0].width, 2048);

        renderer = Renderer::CreateHeadless(kW, kH);
        ASSERT_TRUE(renderer);
        renderer->Attach(eng);
    }
    void TearDown() override {
        renderer.reset();
        test::UseContentAtlas(); // the other suites draw the content pictures
    }
    SDL_Surface* Shot() {
        std::string path = (dir / "shot.png").string();
        EXPECT_TRUE(renderer->SaveScreenshot(path));
        SDL_Surface* s = IMG_Load(path.c_str());
        EXPECT_TRUE(s) << IMG_GetError();
        return s;
    }
    static constexpr int kW = 1280, kH = 720;
    Engine eng;
    std::unique_ptr<Renderer> renderer;
    int picture = -1;
    test::TempDir dir;
};

// Counts sampled pixels (x right, y down) that are not `expected(x, y)`; skips those where
// expected returns false (edges between quadrants, blurred by sampling).
template <class F>
int CountWrong(SDL_Surface* s, F expected, std::string& first) {
    int wrong = 0;
    for (int y = 1; y < s->h; y += 5) {
        for (int x = 1; x < s->w; x += 5) {
            Rgb want;
            if (!expected(x, y, want)) continue;
            SDL_Color c = test::PixelAt(s, x, y);
            if (std::abs(c.r - want.r) > 12 || std::abs(c.g - want.g) > 12 || std::abs(c.b - want.b) > 12) {
                if (wrong++ == 0)
                    first = "at " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(c.r) + " " +
                            std::to_string(c.g) + " " + std::to_string(c.b) + ", want " + std::to_string(want.r) +
                            " " + std::to_string(want.g) + " " + std::to_string(want.b);
            }
        }
    }
    return wrong;
}

TEST_F(LargeQuads, StretchedOverTheScreenEveryPixelIsFromThePicture) {
    // Like an arena background: one picture stretched over the whole screen.
    renderer->AddScreenPass([&](Renderer& r) {
        r.DrawScreenRect(picture, {0, 0, kW, kH}, Color::White(), 0);
    });
    eng.Frame(1 / 60.f);
    SDL_Surface* s = Shot();
    ASSERT_TRUE(s);
    std::string first;
    int wrong = CountWrong(
        s,
        [](int x, int y, Rgb& want) {
            float u = (x + 0.5f) / kW, v = 1 - (y + 0.5f) / kH;
            if (std::fabs(u - 0.5f) < 0.01f || std::fabs(v - 0.5f) < 0.01f) return false;
            want = QuadrantAt(u, v);
            return true;
        },
        first);
    EXPECT_EQ(wrong, 0) << first;
    SDL_FreeSurface(s);
}

TEST_F(LargeQuads, TurnedMirroredAndTintedSpritesStillSampleTheirPicture) {
    GameObject* cam = eng.CreateObject("Camera");
    cam->tag = "MainCamera";
    auto* camera = cam->AddComponent<Camera>();
    camera->orthographicSize = 3.6f; // 100 pixels per unit: the picture is 1000 x 500 px
    camera->backgroundColor = {0, 0, 0, 1};
    GameObject* o = eng.CreateObject("big");
    auto* sr = o->AddComponent<SpriteRenderer>();
    sr->sprite = Sprites::Get(picture)->name;
    sr->color = {1, 0.5f, 1, 0.5f}; // halves green, then half see-through over black
    const float angle = 30;
    o->transform.localEulerAngles = {0, 0, angle};
    o->transform.localScale = {-1, 1, 1}; // mirrored
    eng.Frame(1 / 60.f);
    SDL_Surface* s = Shot();
    ASSERT_TRUE(s);
    const float c = std::cos(angle * kDeg2Rad), sn = std::sin(angle * kDeg2Rad);
    std::string first;
    int wrong = CountWrong(
        s,
        [&](int x, int y, Rgb& want) {
            // Screen to the picture's own frame: undo the turn, then the mirror.
            float wx = (x + 0.5f - kW / 2.0f) / 100, wy = (kH / 2.0f - y - 0.5f) / 100;
            float lx = -(c * wx + sn * wy), ly = -sn * wx + c * wy;
            float px = lx / 10 + 0.5f, py = ly / 5 + 0.5f;
            if (px < 0 || py < 0 || px > 1 || py > 1) {
                want = {0, 0, 0};
                return std::fabs(lx) > 5.05f || std::fabs(ly) > 2.55f;
            }
            if (std::fabs(lx) < 0.05f || std::fabs(ly) < 0.05f || std::fabs(lx) > 4.95f || std::fabs(ly) > 2.45f)
                return false;
            Rgb q = QuadrantAt(px, py);
            want = {q.r / 2, q.g / 4, q.b / 2};
            return true;
        },
        first);
    EXPECT_EQ(wrong, 0) << first;
    SDL_FreeSurface(s);
}

TEST_F(LargeQuads, TheAtlasKnowsWhichPicturesAreOpaqueAndWhichAreOneColour) {
    const PictureInfo* quadrants = Sprites::Get(picture);
    EXPECT_TRUE(quadrants->opaque);
    EXPECT_FALSE(quadrants->flat);
    const PictureInfo* grey = Sprites::Get(Sprites::Find("p" + std::to_string(picture == Sprites::Find("p0") ? 1 : 0)));
    EXPECT_TRUE(grey->opaque);
    EXPECT_TRUE(grey->flat);
    EXPECT_TRUE(Sprites::Get(Sprites::White())->flat);
    dir.Write("ring.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40"><circle cx="20" cy="20" r="15" fill="#ff0000"/></svg>)");
    AtlasOptions o;
    o.folders = {dir.path().string()};
    o.picturesJson = "";
    Sprites::Build(o);
    const PictureInfo* ring = Sprites::Get(Sprites::Find("ring"));
    ASSERT_TRUE(ring);
    EXPECT_FALSE(ring->opaque) << "its corners are clear";
    EXPECT_FALSE(ring->flat);
}

// A background stretched over the screen, mirrored, tinted and slid a little, as an arena view
// slides: drawn as a copy of the picture scaled once, every pixel still from its place.
TEST_F(LargeQuads, AnOpaqueLayerCopiedPrescaledShowsThePictureWhereTheQuadPutsIt) {
    GameObject* cam = eng.CreateObject("Camera");
    cam->tag = "MainCamera";
    auto* camera = cam->AddComponent<Camera>();
    camera->orthographicSize = 3.6f; // 100 pixels per unit: the picture is 1000 x 500 px
    camera->backgroundColor = {0, 0, 0, 1};
    GameObject* o = eng.CreateObject("background");
    auto* sr = o->AddComponent<SpriteRenderer>();
    sr->sprite = Sprites::Get(picture)->name;
    sr->color = {1, 0.5f, 1, 1};
    o->transform.localScale = {-1.5f, 1.5f, 1}; // 1500 x 750 px, mirrored
    for (float slide : {0.0f, 1.0f}) {
        o->transform.localPosition = {slide, 0, 0};
        eng.Frame(1 / 60.f);
        SDL_Surface* s = Shot();
        ASSERT_TRUE(s);
        std::string first;
        int wrong = CountWrong(
            s,
            [&](int x, int y, Rgb& want) {
                // Screen to the picture: undo the slide, the scale and the mirror.
                float lx = -((x + 0.5f - kW / 2.0f) / 100 - slide) / 1.5f, ly = (kH / 2.0f - y - 0.5f) / 100 / 1.5f;
                float px = lx / 10 + 0.5f, py = ly / 5 + 0.5f;
                if (std::fabs(px - 0.5f) < 0.01f || std::fabs(py - 0.5f) < 0.01f || px < 0.01f || px > 0.99f) return false;
                Rgb q = QuadrantAt(px, py);
                want = {q.r, q.g / 2, q.b};
                return true;
            },
            first);
        EXPECT_EQ(wrong, 0) << "slide " << slide << ": " << first;
        SDL_FreeSurface(s);
    }
}

// The frame's clear is left out under an opaque background that covers the whole screen, and only
// then: slid to leave a strip, the strip shows the camera's colour again, not the last frame.
TEST_F(LargeQuads, TheClearIsSparedOnlyUnderABackgroundThatCoversTheScreen) {
    GameObject* cam = eng.CreateObject("Camera");
    cam->tag = "MainCamera";
    auto* camera = cam->AddComponent<Camera>();
    camera->orthographicSize = 3.6f; // 100 pixels per unit
    camera->backgroundColor = {0.2f, 0.4f, 0.6f, 1};
    GameObject* o = eng.CreateObject("background");
    auto* sr = o->AddComponent<SpriteRenderer>();
    sr->sprite = Sprites::Get(picture)->name;
    o->transform.localScale = {1.5f, 1.5f, 1}; // 1500 x 750 px
    const Rgb clear{51, 102, 153};
    for (float slide : {0.0f, 1.5f, 0.0f}) { // left edge at -110 px, then at +40 px
        o->transform.localPosition = {slide, 0, 0};
        eng.Frame(1 / 60.f);
        SDL_Surface* s = Shot();
        ASSERT_TRUE(s);
        std::string first;
        const float left = kW / 2.0f + 100 * slide - 750;
        int wrong = CountWrong(
            s,
            [&](int x, int y, Rgb& want) {
                if (std::fabs(x + 0.5f - left) < 2) return false;
                if (x + 0.5f < left) {
                    want = clear;
                    return true;
                }
                float px = (x + 0.5f - left) / 1500, py = (kH / 2.0f - y - 0.5f) / 750 + 0.5f;
                if (std::fabs(px - 0.5f) < 0.01f || std::fabs(py - 0.5f) < 0.01f) return false;
                want = QuadrantAt(px, py);
                return true;
            },
            first);
        EXPECT_EQ(wrong, 0) << "slide " << slide << ": " << first;
        SDL_FreeSurface(s);
    }
}

// A full-screen wash of a one-colour picture blends over what is below as a filled rectangle,
// and at alpha 0 leaves it as it was.
TEST_F(LargeQuads, AOneColourWashBlendsOverTheScreenAndIsSkippedWhenClear) {
    const std::string grey = "p" + std::to_string(picture == Sprites::Find("p0") ? 1 : 0); // #808080 or #00ffff
    const PictureInfo* wash = Sprites::Get(Sprites::Find(grey));
    ASSERT_TRUE(wash && wash->flat);
    float alpha = 0.5f;
    renderer->AddScreenPass([&](Renderer& r) {
        r.DrawScreenRect(picture, {0, 0, kW, kH}, Color::White(), 0);
        r.DrawScreenRect(Sprites::Find(grey), {-10, -10, kW + 20, kH + 20}, {1, 1, 1, alpha}, 1);
    });
    for (float a : {0.5f, 0.0f}) {
        alpha = a;
        eng.Frame(1 / 60.f);
        SDL_Surface* s = Shot();
        ASSERT_TRUE(s);
        std::string first;
        const uint8_t* w = wash->flatRgba;
        int wrong = CountWrong(
            s,
            [&](int x, int y, Rgb& want) {
                float u = (x + 0.5f) / kW, v = 1 - (y + 0.5f) / kH;
                if (std::fabs(u - 0.5f) < 0.01f || std::fabs(v - 0.5f) < 0.01f) return false;
                Rgb q = QuadrantAt(u, v);
                want = {static_cast<int>(q.r + (w[0] - q.r) * a), static_cast<int>(q.g + (w[1] - q.g) * a),
                        static_cast<int>(q.b + (w[2] - q.b) * a)};
                return true;
            },
            first);
        EXPECT_EQ(wrong, 0) << "alpha " << a << ": " << first;
        SDL_FreeSurface(s);
    }
}

TEST(SoftwareSplit, OnlyTrianglesTooBigForTheirTexelsAreSplitAndTheyCoverTheSameArea) {
    auto v = [](float x, float y, float u, float w) {
        return SDL_Vertex{{x, y}, {255, 255, 255, 255}, {u, w}};
    };
    // A 300 px quad near the page's origin is fine; the same quad sampling its far corner is not.
    std::vector<SDL_Vertex> verts{v(0, 0, 0, 0), v(300, 0, 0.1f, 0), v(300, 300, 0.1f, 0.1f), v(0, 300, 0, 0.1f)};
    std::vector<int> idx{0, 1, 2, 0, 2, 3};
    EXPECT_EQ(detail::SplitForSoftware(verts, idx, 0, 2048, 2048), 1);
    EXPECT_EQ(verts.size(), 4u);
    EXPECT_EQ(idx.size(), 6u);
    for (auto& q : verts) q.tex_coord = {q.tex_coord.x + 0.9f, q.tex_coord.y + 0.9f};
    int n = detail::SplitForSoftware(verts, idx, 0, 2048, 2048);
    ASSERT_GT(n, 1);
    EXPECT_EQ(idx.size(), 6u * n * n);
    double area = 0;
    for (size_t i = 0; i < idx.size(); i += 3) {
        const SDL_Vertex &a = verts[idx[i]], &b = verts[idx[i + 1]], &c = verts[idx[i + 2]];
        double cross = (b.position.x - a.position.x) * (c.position.y - a.position.y) -
                       (c.position.x - a.position.x) * (b.position.y - a.position.y);
        EXPECT_GT(cross, 0) << "a part turned over";
        area += cross / 2;
        float texel = 0;
        for (const SDL_Vertex* p : {&a, &b, &c}) texel = std::max({texel, p->tex_coord.x * 2048, p->tex_coord.y * 2048});
        EXPECT_LE(cross / 2, detail::SoftwareSafeArea(texel + 1) * 1.001);
        // Texture coordinates follow the positions (the quad maps position linearly).
        for (const SDL_Vertex* p : {&a, &b, &c}) {
            EXPECT_NEAR(p->tex_coord.x, 0.9f + p->position.x / 3000, 1e-5f);
            EXPECT_NEAR(p->tex_coord.y, 0.9f + p->position.y / 3000, 1e-5f);
        }
    }
    EXPECT_NEAR(area, 300.0 * 300.0, 1.0);
}


// A text picture as wide as the screen is split, and SDL's software renderer, given two
// neighbouring parts that share two corners, takes them for one rectangle and copies the wrong
// part of the texture there: holes and doubled patches in long texts. Every part of the split
// must reach the texture filler as its own triangle, so each pixel shows its own place.
TEST(SoftwareSplit, ASplitPictureDrawsEveryPixelFromItsOwnPlace) {
    constexpr int kTw = 922, kTh = 225, kW = 1024, kH = 768;
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_TRUE(target);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(target);
    ASSERT_TRUE(r);
    // Each texel says where it is: red = x / 4, green = y, blue 128.
    std::vector<uint32_t> texels(static_cast<size_t>(kTw) * kTh);
    for (int y = 0; y < kTh; ++y)
        for (int x = 0; x < kTw; ++x)
            texels[static_cast<size_t>(y) * kTw + x] = 0xff000080u | (static_cast<uint32_t>(x / 4) << 16) |
                                                        (static_cast<uint32_t>(y) << 8);
    SDL_Texture* tex = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, kTw, kTh);
    ASSERT_TRUE(tex);
    SDL_UpdateTexture(tex, nullptr, texels.data(), kTw * 4);
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    // Drawn one to one at (51, 42), as the renderer draws a text picture.
    auto v = [](float x, float y, float u, float w) { return SDL_Vertex{{x, y}, {255, 255, 255, 255}, {u, w}}; };
    const float x0 = 51, y0 = 42;
    std::vector<SDL_Vertex> verts{v(x0, y0, 0, 0), v(x0 + kTw, y0, 1, 0), v(x0 + kTw, y0 + kTh, 1, 1),
                                  v(x0, y0 + kTh, 0, 1)};
    std::vector<int> idx{0, 1, 2, 0, 2, 3};
    ASSERT_GT(detail::SplitForSoftware(verts, idx, 0, kTw, kTh), 1) << "the case needs a split";
    SDL_RenderGeometry(r, tex, verts.data(), static_cast<int>(verts.size()), idx.data(), static_cast<int>(idx.size()));
    SDL_RenderPresent(r);
    int wrong = 0;
    std::string first;
    for (int y = 2; y < kTh - 2; ++y)
        for (int x = 2; x < kTw - 2; ++x) {
            SDL_Color c = test::PixelAt(target, static_cast<int>(x0) + x, static_cast<int>(y0) + y);
            if (std::abs(c.r - x / 4) > 1 || std::abs(c.g - y) > 1 || c.b != 128) {
                if (wrong++ == 0)
                    first = "texel " + std::to_string(x) + "," + std::to_string(y) + " shows " + std::to_string(c.r * 4) +
                            "," + std::to_string(c.g);
            }
        }
    EXPECT_EQ(wrong, 0) << first;
    SDL_DestroyTexture(tex);
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(target);
}

} // namespace
} // namespace vm
