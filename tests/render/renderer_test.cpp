// The headless renderer: pixels land where the camera says, screenshots are real PNGs.
#include <gtest/gtest.h>

#include <set>

#include "RenderTestSupport.h"
#include "engine/core/Camera.h"
#include "engine/core/Engine.h"
#include "engine/render/Gallery.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextMesh.h"

namespace vm {
namespace {

// Drives the renderer without a window and checks its pixels, its draw lists and its text picture
// counters. The fixture builds an engine, a 400 by 200 target and a tagged camera; a test then
// adds objects or screen passes and runs eng.Frame, which does the drawing. Results are read back
// afterwards, either from a PNG saved and loaded by Shot or from lastWorld and lastScreen, so a
// read before the first frame has nothing to look at. World and screen coordinates run y up, while
// screenshot pixels run y down. A separate test does the same through a real SDL window.
class HeadlessRenderer : public ::testing::Test {
protected:
    void SetUp() override {
        test::UseContentAtlas();
        // The renderer must exist and be attached before the first frame. A failed ASSERT in SetUp
        // makes gtest skip the test body, so tests can use renderer without checking it.
        renderer = Renderer::CreateHeadless(400, 200);
        ASSERT_TRUE(renderer);
        renderer->Attach(eng);
        GameObject* cam = eng.CreateObject("Camera");
        cam->tag = "MainCamera";
        camera = cam->AddComponent<Camera>();
        // This is half the visible height: 2 units fill 200 pixels, which gives the scale used by
        // the pixel positions in the tests. World (0, 0) lands on pixel (200, 100) while the
        // camera stays at the origin.
        camera->orthographicSize = 1; // 100 pixels per unit
        camera->backgroundColor = {0, 0, 1, 1};
    }
    // Saves the current picture as a PNG and loads it back, so the file writer is tested along
    // with the drawing. The caller owns the surface and must free it. EXPECT does not stop the
    // test, so the result can be null and callers assert on it first.
    SDL_Surface* Shot(const std::string& name) {
        std::string path = (dir / name).string();
        EXPECT_TRUE(renderer->SaveScreenshot(path));
        SDL_Surface* s = IMG_Load(path.c_str());
        EXPECT_TRUE(s) << IMG_GetError();
        return s;
    }
    // Pixels in the screenshot are y down.
    static bool IsColor(SDL_Color c, int r, int g, int b, int tol = 12) {
        // Each channel is compared on its own and alpha is ignored. The tolerance absorbs rounding
        // in blending and filtering.
        return std::abs(c.r - r) <= tol && std::abs(c.g - g) <= tol && std::abs(c.b - b) <= tol;
    }
    // Members are destroyed in reverse order, so the renderer goes away before the engine it is
    // attached to. Keep eng declared first.
    Engine eng;
    std::unique_ptr<Renderer> renderer;
    Camera* camera = nullptr;
    test::TempDir dir;
};

TEST_F(HeadlessRenderer, ScreenshotIsAPngOfTheRequestedSize) {
    eng.Frame(1 / 60.f);
    SDL_Surface* s = Shot("frame.png");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->w, 400);
    EXPECT_EQ(s->h, 200);
    // Nothing was created but the camera, so the centre shows the plain background colour.
    EXPECT_TRUE(IsColor(test::PixelAt(s, 200, 100), 0, 0, 255));
    SDL_FreeSurface(s);
    FILE* f = std::fopen((dir / "frame.png").c_str(), "rb");
    ASSERT_TRUE(f);
    unsigned char magic[8] = {};
    // Reads the raw bytes because IMG_Load would accept other image formats too; the eight byte
    // signature proves that the file is a PNG.
    EXPECT_EQ(std::fread(magic, 1, 8, f), 8u);
    std::fclose(f);
    EXPECT_EQ(std::memcmp(magic, "\x89PNG\r\n\x1a\n", 8), 0);
    dir.Write("file", "x"); // a file where a folder should be
    test::LogCapture log;
    // A regular file stands where the path needs a folder, so the write has to fail. The failure
    // must come back as false and leave exactly one log line.
    EXPECT_FALSE(renderer->SaveScreenshot((dir / "file" / "x.png").string()));
    EXPECT_EQ(log.Count("screenshot: cannot write"), 1);
}

TEST_F(HeadlessRenderer, SpritesLandWhereTheCameraLooks) {
    // The "Square" picture is white inside a dark outline, 0.64 units wide.
    GameObject* o = eng.CreateObject("red");
    auto* s = o->AddComponent<SpriteRenderer>();
    s->sprite = "Square";
    s->color = {1, 0, 0, 1};
    o->transform.localPosition = {1, 0.5f, 0}; // 100 px right of and 50 px above the centre
    // Moving the camera right moves the picture left: x is 200 + 100 - 50 = 250, and y is 100 - 50
    // = 50 because the screenshot runs downwards.
    camera->transform().localPosition = {0.5f, 0, -10}; // camera moved right by 50 px
    eng.Frame(1 / 60.f);
    SDL_Surface* shot = Shot("sprite.png");
    ASSERT_TRUE(shot);
    EXPECT_TRUE(IsColor(test::PixelAt(shot, 250, 50), 255, 0, 0));  // centre of the sprite
    // The sprite reaches 32 pixels to each side of its centre, so 40 pixels to the right is
    // background again.
    EXPECT_TRUE(IsColor(test::PixelAt(shot, 250 + 40, 50), 0, 0, 255)); // just right of it
    // World (0, 0) appears at pixel 150, 100 with this camera. Blue there shows that the sprite
    // was not left at the origin.
    EXPECT_TRUE(IsColor(test::PixelAt(shot, 150, 100), 0, 0, 255));
    SDL_FreeSurface(shot);
}

// The content's pictures are freed from memory once uploaded, and come back when the textures
// have to be made again (a GPU that lost them).
TEST_F(HeadlessRenderer, AtlasPixelsFreedAfterUploadComeBackForLostTextures) {
    renderer->SetReleaseAtlasPixels(true);
    GameObject* o = eng.CreateObject("red");
    auto* s = o->AddComponent<SpriteRenderer>();
    s->sprite = "Square";
    s->color = {1, 0, 0, 1};
    // The first pass covers the normal upload. The second throws the textures away, so the freed
    // pixels have to be brought back, uploaded and freed again before the same red centre can
    // appear.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) renderer->ReloadTextures();
        eng.Frame(1 / 60.f);
        EXPECT_TRUE(Sprites::PixelsReleased());
        EXPECT_TRUE(Sprites::Pages()[0].rgba.empty());
        SDL_Surface* shot = Shot("released.png");
        ASSERT_TRUE(shot);
        EXPECT_TRUE(IsColor(test::PixelAt(shot, 200, 100), 255, 0, 0)) << "pass " << pass;
        SDL_FreeSurface(shot);
    }
    renderer->SetReleaseAtlasPixels(false);
    // Sprites keeps its pages in static state shared by all tests in the process, so this one has
    // to put the pixels back before it ends.
    ASSERT_TRUE(Sprites::RestorePixels()); // the other cases read the pages
}

TEST_F(HeadlessRenderer, HalfTransparentTintBlends) {
    GameObject* o = eng.CreateObject("glass");
    auto* s = o->AddComponent<SpriteRenderer>();
    s->sprite = "Square";
    s->color = {1, 0, 0, 0.5f};
    eng.Frame(1 / 60.f);
    SDL_Surface* shot = Shot("blend.png");
    ASSERT_TRUE(shot);
    // Half red over blue: 0.5 * 255 rounds to 128 for red, and the remaining half of the
    // background leaves 127 for blue. The tolerance is tighter than the default so that a wrong
    // blend factor shows.
    EXPECT_TRUE(IsColor(test::PixelAt(shot, 200, 100), 128, 0, 127, 8));
    SDL_FreeSurface(shot);
}

TEST_F(HeadlessRenderer, MirroredObjectsAreStillDrawn) {
    // Under a parent with x scale -1 a child at +0.5 shows at -0.5, and its triangles turn the
    // other way round.
    GameObject* parent = eng.CreateObject("mirror");
    parent->transform.localScale = {-1, 1, 1};
    GameObject* child = eng.CreateObject("child", parent);
    child->transform.localPosition = {0.5f, 0, 0};
    auto* s = child->AddComponent<SpriteRenderer>();
    s->sprite = "Square";
    s->color = {0, 1, 0, 1};
    eng.Frame(1 / 60.f);
    SDL_Surface* shot = Shot("mirror.png");
    ASSERT_TRUE(shot);
    // The child lands at 200 - 50 = 150. If quads with reversed winding were culled, this pixel
    // would stay blue.
    EXPECT_TRUE(IsColor(test::PixelAt(shot, 150, 100), 0, 255, 0));
    // This is where the child would be without the mirrored parent, so it must show background.
    EXPECT_TRUE(IsColor(test::PixelAt(shot, 250, 100), 0, 0, 255));
    SDL_FreeSurface(shot);
}

TEST_F(HeadlessRenderer, FlipsMirrorAboutThePivot) {
    struct Case {
        bool flipX, flipY;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    GameObject* o = eng.CreateObject("flip");
    o->transform.localPosition = {0.5f, 0.25f, 0};
    auto* s = o->AddComponent<SpriteRenderer>();
    s->sprite = "Smoke Puff";
    // The picture is looked up once through the component; flips change the quad and not the
    // picture's texture coordinates, so pic serves all four cases.
    const PictureInfo* pic = Sprites::Get(s->spriteId());
    // One sprite is reused for the four cases, which also shows that changed flip flags take
    // effect on the next frame.
    for (const Case& c : cases) {
        s->flipX = c.flipX;
        s->flipY = c.flipY;
        eng.Frame(1 / 60.f);
        const DrawList& l = renderer->lastWorld();
        ASSERT_EQ(l.items().size(), 1u);
        // The corner with the picture's left-bottom texel.
        const Vertex* corner = nullptr;
        for (uint32_t i = 0; i < 4; ++i) {
            const Vertex& v = l.vertices()[l.items()[0].firstVertex + i];
            // The corner is found by its texture coordinates and not by its index, so the test
            // does not depend on the order in which the quad's vertices are written.
            if (std::fabs(v.uv.x - pic->u0) < 1e-6f && std::fabs(v.uv.y - pic->v1) < 1e-6f) corner = &v;
        }
        ASSERT_TRUE(corner);
        Vec2 centre{200 + 50, 100 + 25}; // the object's pixel, which is the pivot
        // Unflipped, the picture's left bottom corner lies left of and below the pivot, so both
        // comparisons are false. flipX carries it to the right and flipY carries it above. These
        // vertex positions are y up, hence 100 + 25 for an object raised by 0.25.
        EXPECT_EQ(corner->pos.x > centre.x, c.flipX);
        EXPECT_EQ(corner->pos.y > centre.y, c.flipY);
    }
}

// Covers the window path, which needs SDL's video subsystem running before the window is made.
// Teardown goes the opposite way: renderer and engine, then window, then subsystem.
TEST(WindowRenderer, DrawsIntoAWindowAndReadsItBack) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("test", 0, 0, 320, 240, 0);
    ASSERT_TRUE(window) << SDL_GetError();
    test::UseContentAtlas();
    {
        // The inner block ends the lifetime of the engine and the renderer before
        // SDL_DestroyWindow runs, so the renderer never outlives its window.
        Engine eng;
        auto r = Renderer::CreateForWindow(window, false);
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->headless());
        EXPECT_EQ(r->width(), 320);
        r->Attach(eng);
        GameObject* cam = eng.CreateObject("Camera");
        cam->tag = "MainCamera";
        cam->AddComponent<Camera>()->backgroundColor = {0, 1, 0, 1};
        eng.Frame(1 / 60.f);
        eng.Frame(1 / 60.f);
        test::TempDir dir;
        ASSERT_TRUE(r->SaveScreenshot((dir / "window.png").string()));
        SDL_Surface* s = IMG_Load((dir / "window.png").c_str());
        ASSERT_TRUE(s);
        EXPECT_EQ(s->w, 320);
        // The scene holds just a camera, so a point near the corner has the green background. The
        // values are compared exactly because nothing is blended there.
        SDL_Color c = test::PixelAt(s, 10, 10);
        EXPECT_EQ(c.g, 255);
        EXPECT_EQ(c.r, 0);
        SDL_FreeSurface(s);
        r->Detach();
    }
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST_F(HeadlessRenderer, ScreenPassCoversTheWorldAndClips) {
    GameObject* o = eng.CreateObject("world");
    o->AddComponent<SpriteRenderer>()->sprite = "Square";
    Rect clip{0, 0, 200, 200}; // the left half
    // The pass runs inside eng.Frame and captures clip by reference, so clip has to stay alive
    // until the frame is done.
    renderer->AddScreenPass([&](Renderer& r) {
        r.DrawScreenRect(Sprites::White(), {150, 50, 100, 100}, {1, 1, 0, 1}, 0, &clip);
    });
    eng.Frame(1 / 60.f);
    SDL_Surface* shot = Shot("ui.png");
    ASSERT_TRUE(shot);
    // The rectangle spans x 150 to 250 and the clip ends at 200. Pixel 190 is therefore yellow,
    // while pixel 210 falls in the cut half and shows the white sprite, which spans 168 to 232.
    EXPECT_TRUE(IsColor(test::PixelAt(shot, 190, 100), 255, 255, 0)); // UI over the sprite
    EXPECT_TRUE(IsColor(test::PixelAt(shot, 210, 100), 255, 255, 255)); // clipped away: the sprite
    SDL_FreeSurface(shot);
}

// A picture of a fixed size (a round played back at its own size) is drawn at that size and shown
// whole in the output, scaled and centred, black beside it; overlays land in the output's pixels.
TEST_F(HeadlessRenderer, AFixedSizePictureIsShownWholeInTheOutputWithOverlaysOnTop) {
    renderer->SetPictureSize(100, 100); // into 400x200: 200x200 at x 100..300
    EXPECT_EQ(renderer->width(), 100);
    EXPECT_EQ(renderer->outputWidth(), 400);
    const Rect at = renderer->pictureRect();
    EXPECT_FLOAT_EQ(at.x, 100);
    EXPECT_FLOAT_EQ(at.y, 0);
    EXPECT_FLOAT_EQ(at.w, 200);
    EXPECT_FLOAT_EQ(at.h, 200);
    const int pass = renderer->AddScreenPass([&](Renderer& r) {
        r.DrawScreenRect(Sprites::White(), {0, 0, 20, 20}, {1, 1, 0, 1}, 0); // the picture's bottom left
    });
    const int over = renderer->AddOverlayPass([&](Renderer& r) {
        r.DrawScreenRect(Sprites::White(), {0, 0, 40, 40}, {1, 0, 0, 1}, 0); // the output's bottom left
    });
    eng.Frame(1 / 60.f);
    SDL_Surface* shot = Shot("fitted.png");
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->w, 400);
    EXPECT_EQ(shot->h, 200);
    EXPECT_TRUE(IsColor(test::PixelAt(shot, 50, 100), 0, 0, 0));   // band
    EXPECT_TRUE(IsColor(test::PixelAt(shot, 350, 100), 0, 0, 0));  // band
    EXPECT_TRUE(IsColor(test::PixelAt(shot, 105, 5), 0, 0, 255));  // the picture reaches the top
    EXPECT_TRUE(IsColor(test::PixelAt(shot, 295, 100), 0, 0, 255)); // and its right edge
    EXPECT_TRUE(IsColor(test::PixelAt(shot, 120, 180), 255, 255, 0)); // scaled twice with it
    EXPECT_TRUE(IsColor(test::PixelAt(shot, 20, 180), 255, 0, 0));
    SDL_FreeSurface(shot);
    // Back to the output's size: drawn straight, the overlay still on top.
    renderer->RemoveScreenPass(pass);
    renderer->SetPictureSize(0, 0);
    EXPECT_EQ(renderer->width(), 400);
    eng.Frame(1 / 60.f);
    shot = Shot("unfitted.png");
    ASSERT_TRUE(shot);
    EXPECT_TRUE(IsColor(test::PixelAt(shot, 50, 100), 0, 0, 255));
    EXPECT_TRUE(IsColor(test::PixelAt(shot, 20, 180), 255, 0, 0));
    SDL_FreeSurface(shot);
    renderer->RemoveScreenPass(over);
}

TEST_F(HeadlessRenderer, TextDrawsInTheWorldAndOnScreen) {
    GameObject* o = eng.CreateObject("label");
    auto* t = o->AddComponent<TextMesh>();
    t->text = "Душа";
    t->fontSize = 40;
    t->color = {1, 1, 1, 1};
    TextStyle st;
    st.size = 30;
    st.color = {1, 1, 0, 1};
    Rect placed;
    renderer->AddScreenPass([&](Renderer& r) {
        // The y axis points up here, so 190 puts the top of the text 10 pixels below the upper
        // edge of the 200 pixel target. The returned rectangle is stored in placed, which is
        // filled in once the frame has run.
        placed = r.DrawScreenText("Souls 12", st, {10, 190, 0, 0}, TextAnchor::UpperLeft, 0);
    });
    eng.Frame(1 / 60.f);
    SDL_Surface* shot = Shot("text.png");
    ASSERT_TRUE(shot);
    // Counts matching pixels in a half-open box. Glyph shapes depend on the font, so the test asks
    // for enough pixels of the right colour and not for exact positions.
    auto count = [&](int x0, int y0, int x1, int y1, int r, int g, int b) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += IsColor(test::PixelAt(shot, x, y), r, g, b, 30);
        return n;
    };
    EXPECT_GT(count(150, 80, 250, 120, 255, 255, 255), 50); // white Cyrillic around the centre
    EXPECT_GT(count(10, 10, 130, 45, 255, 255, 0), 50);     // yellow UI text at the top left
    EXPECT_NEAR(placed.x, 10, 0.5f);
    // UpperLeft pins the top edge, and with y up that edge is y + h.
    EXPECT_NEAR(placed.y + placed.h, 190, 0.5f);
    EXPECT_GT(placed.w, 60);
    SDL_FreeSurface(shot);
}

TEST_F(HeadlessRenderer, AChangedTextShowsItsNewContentAndFadesWithoutRedrawing) {
    renderer->SetDrawEveryFrame(true);
    std::string text = "|";
    TextStyle st;
    st.size = 40;
    st.color = {1, 1, 0, 1};
    TextOutline ring;
    ring.color = {0, 0, 0, 1};
    // count serves as the write index and ends at 4, so the ring has one offset for each diagonal.
    for (Vec2 d : {Vec2{2, 2}, Vec2{-2, 2}, Vec2{2, -2}, Vec2{-2, -2}}) ring.offsets[ring.count++] = d;
    // text, st and ring are captured by reference, so changing them between frames changes what
    // the pass draws without registering it again.
    renderer->AddScreenPass(
        [&](Renderer& r) { r.DrawScreenText(text, st, {10, 190, 0, 0}, TextAnchor::UpperLeft, 0, nullptr, 1, &ring); });
    auto yellow = [&](const std::string& name) {
        SDL_Surface* shot = Shot(name);
        int n = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 300; ++x) n += IsColor(test::PixelAt(shot, x, y), 255, 255, 0, 30);
        SDL_FreeSurface(shot);
        return n;
    };
    eng.Frame(1 / 60.f);
    // The yellow area of a single bar is the yardstick for the later counts.
    const int one = yellow("one.png");
    EXPECT_GT(one, 20);
    ASSERT_EQ(renderer->lastScreen().items().size(), 1u); // the text and its outline: one quad
    // Texture ids from kTextTextureBase upwards belong to text pictures, so this shows that the
    // text came from a ready picture and not from the atlas.
    EXPECT_GE(renderer->lastScreen().items()[0].texture, kTextTextureBase);
    const long made = renderer->textPicturesMade();
    eng.Frame(1 / 60.f);
    EXPECT_EQ(renderer->textPicturesMade(), made); // unchanged: drawn from its picture

    text = "||||||";
    eng.Frame(1 / 60.f);
    // Six bars should cover about six times the area of one. More than four leaves room for edges,
    // while a stale picture would give about one.
    EXPECT_GT(yellow("six.png"), one * 4); // never the old picture
    text = "|";
    eng.Frame(1 / 60.f);
    EXPECT_NEAR(yellow("one-again.png"), one, one / 10 + 1);

    // A fading or recoloured text keeps its picture; the colour is applied as it is drawn.
    const long kept = renderer->textPicturesMade();
    // Text and outline fade together, then the text turns red at full opacity. Neither frame may
    // raise the count of pictures made.
    st.color = {1, 1, 0, 0.5f};
    ring.color.a = 0.5f;
    eng.Frame(1 / 60.f);
    st.color = {1, 0, 0, 1};
    ring.color.a = 1;
    eng.Frame(1 / 60.f);
    EXPECT_EQ(renderer->textPicturesMade(), kept);
    SDL_Surface* shot = Shot("red.png");
    int red = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 300; ++x) red += IsColor(test::PixelAt(shot, x, y), 255, 0, 0, 30);
    SDL_FreeSurface(shot);
    // Same shape, new colour: the red area must match the first yellow one within a tenth plus one
    // pixel. With 60 pixels the slack is 7.
    EXPECT_NEAR(red, one, one / 10 + 1);
}

TEST_F(HeadlessRenderer, TextPicturesStayBoundedAndAreFreedWhenNotDrawn) {
    int frame = 0;
    renderer->AddScreenPass([&](Renderer& r) {
        // frame is both the counter of the loop below and the switch for this pass: a negative
        // value makes it draw nothing.
        if (frame >= 0) {
            TextStyle st;
            st.size = 60;
            // A new text every frame, several big ones each: the budget, not the frames, must bound it.
            for (int k = 0; k < 6; ++k)
                r.DrawScreenText("Souls " + std::to_string(frame * 6 + k) + " " + std::string(20, 'W'), st,
                                 {0, 190, 0, 0}, TextAnchor::UpperLeft, 0);
        }
    });
    long most = 0;
    size_t mostCount = 0;
    for (; frame < 300; ++frame) {
        eng.Frame(1 / 60.f);
        // The peak is sampled after each frame, since a check at the end alone would miss a spike
        // in between.
        most = std::max(most, renderer->textPicturePixels());
        mostCount = std::max(mostCount, renderer->textPictureCount());
    }
    // Guards the test itself: the limits below mean little unless many pictures were really made.
    EXPECT_GT(renderer->textPicturesMade(), 100);
    // 4L << 20 is 4194304 pixels, the ceiling for all text pictures together.
    EXPECT_LE(most, 4L << 20);
    EXPECT_LE(mostCount, 512u);
    frame = -1; // nothing drawn any more
    // 130 frames without the texts must be enough for the unused pictures to expire, and the pixel
    // total has to return to zero along with the count.
    for (int i = 0; i < 130; ++i) eng.Frame(1 / 60.f);
    EXPECT_EQ(renderer->textPictureCount(), 0u);
    EXPECT_EQ(renderer->textPicturePixels(), 0);
}

TEST_F(HeadlessRenderer, GalleryShowsEveryPictureOnSomePage) {
    camera->gameObject()->SetActive(false); // the gallery brings its own
    // Assigning destroys the fixture's renderer, so the new one needs its own Attach before the
    // next frame.
    renderer = Renderer::CreateHeadless(1280, 720);
    renderer->Attach(eng);
    int pages = BuildGalleryScene();
    EXPECT_EQ(pages, GalleryPageCount());
    std::set<int> shown;
    for (int p = 0; p < pages; ++p) {
        GalleryOptions o;
        o.page = p;
        BuildGalleryScene(o);
        eng.Frame(1 / 60.f);
        // Items without a picture and the plain white fill are left out. The set ignores repeats,
        // so its size is the number of different pictures seen over the pages.
        for (const DrawItem& it : renderer->lastWorld().items())
            if (it.picture >= 0 && it.picture != Sprites::White()) shown.insert(it.picture);
    }
    EXPECT_EQ(static_cast<int>(shown.size()), Sprites::Count());
    EXPECT_EQ(SaveGallery(eng, *renderer, (dir / "gallery").string()), pages);
    // File numbers run up to the page count, so three pages would end with gallery-3.png.
    EXPECT_TRUE(std::filesystem::exists(dir / ("gallery-" + std::to_string(pages) + ".png")));
}

} // namespace
} // namespace vm
