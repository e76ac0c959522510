// The software renderer's own fills and blits must give every pixel SDL's own paths give, in
// the game's real frames: the start scene, its content and templates, the menu over the demo
// fight (debris, turned limbs, text) and then play with the HUD under the tutorial's full-screen
// dim. Each moment is drawn our way over an older picture (so a clear left out wrongly shows),
// then SDL's way, and the two are compared byte for byte.
#include <cstring>
#include <vector>

#include "GameRun.h"
#include "engine/render/Renderer.h"
#include "tests/render/RenderTestSupport.h"

namespace {

struct SoftwareFrames : GameRun {
    std::unique_ptr<vm::Renderer> renderer;

    void SetUp() override {
        vm::test::UseContentAtlas();
        renderer = vm::Renderer::CreateHeadless(1280, 720);
        ASSERT_TRUE(renderer);
        GameRun::SetUp();
        renderer->Attach(*eng);
    }
    void TearDown() override {
        renderer->Detach();
        GameRun::TearDown();
        renderer.reset();
    }
    std::vector<uint8_t> Pixels(bool shortcuts) {
        renderer->SetSoftwareShortcuts(shortcuts);
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        EXPECT_TRUE(renderer->ReadPixels(rgba, w, h));
        return rgba;
    }
    // The last frame both ways; the first differing pixel named.
    void ExpectSameBothWays(const char* when) {
        const std::vector<uint8_t> ours = Pixels(true), sdl = Pixels(false);
        renderer->SetSoftwareShortcuts(true);
        ASSERT_EQ(ours.size(), sdl.size());
        ASSERT_FALSE(ours.empty());
        if (std::memcmp(ours.data(), sdl.data(), ours.size()) == 0) return;
        size_t i = 0;
        while (ours[i] == sdl[i]) ++i;
        ADD_FAILURE() << when << ": first difference at pixel (" << (i / 4) % 1280 << ", " << (i / 4) / 1280 << ")";
    }
};

TEST_F(SoftwareFrames, TheGamesFramesDrawnOurWayAreSdlsPixels) {
    ASSERT_TRUE(Until([] { return Settled(); })) << "the demo arena comes in";
    Pixels(true); // an older picture under the next ones
    for (int k = 0; k < 3; ++k) {
        Frames(240);
        ExpectSameBothWays("the menu over the demo fight");
    }
    PlayFromTheMenu(true);
    for (int k = 0; k < 3; ++k) {
        Frames(180);
        ExpectSameBothWays("play with the HUD and the tutorial");
    }
}

} // namespace
