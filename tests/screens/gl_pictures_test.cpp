// The software renderer draws what a GPU draws: the same frames of the same screens, once in
// memory (headless, software) and once in a window through OpenGL (Xvfb with Mesa), compared
// pixel by pixel. Holes or doubled patches in a text would stand out as large differences.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "../app/RunProgram.h"

namespace {

namespace fs = std::filesystem;

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string d; std::getline(dirs, d, ':');)
        if (!d.empty() && access((fs::path(d) / program).c_str(), X_OK) == 0) return true;
    return false;
}

std::string Quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct Difference {
    int largest = -1;        // over every pixel and channel, 0-255
    int largestNear = -1;    // the same, each pixel against the closest of its 3x3 neighbours
    double share = 0;        // of the pixels that differ by more than the tolerance from all of them
};

Difference Compare(const fs::path& a, const fs::path& b, int tolerance) {
    Difference d;
    SDL_Surface* ra = IMG_Load(a.c_str());
    SDL_Surface* rb = IMG_Load(b.c_str());
    if (ra && rb) {
        SDL_Surface* sa = SDL_ConvertSurfaceFormat(ra, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_Surface* sb = SDL_ConvertSurfaceFormat(rb, SDL_PIXELFORMAT_RGBA32, 0);
        if (sa && sb && sa->w == sb->w && sa->h == sb->h) {
            long over = 0;
            d.largest = d.largestNear = 0;
            auto px = [](SDL_Surface* s, int x, int y) {
                return static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * 4;
            };
            auto diff = [](const uint8_t* p, const uint8_t* q) {
                int m = 0;
                for (int c = 0; c < 3; ++c) m = std::max(m, std::abs(p[c] - q[c]));
                return m;
            };
            for (int y = 0; y < sa->h; ++y)
                for (int x = 0; x < sa->w; ++x) {
                    const uint8_t* p = px(sa, x, y);
                    d.largest = std::max(d.largest, diff(p, px(sb, x, y)));
                    // A picture placed half a pixel apart by the two rasterizers is still whole;
                    // a hole or a doubled patch has nothing like it nearby.
                    int near = 255;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int qx = x + dx, qy = y + dy;
                            if (qx >= 0 && qy >= 0 && qx < sb->w && qy < sb->h) near = std::min(near, diff(p, px(sb, qx, qy)));
                        }
                    d.largestNear = std::max(d.largestNear, near);
                    over += near > tolerance;
                }
            d.share = static_cast<double>(over) / (static_cast<double>(sa->w) * sa->h);
        }
        if (sa) SDL_FreeSurface(sa);
        if (sb) SDL_FreeSurface(sb);
    }
    if (ra) SDL_FreeSurface(ra);
    if (rb) SDL_FreeSurface(rb);
    return d;
}

TEST(SoftwareAgainstOpenGL, ConsentPrivacyAndTutorialPagesMatchPixelForPixel) {
    if (!OnPath("xvfb-run")) GTEST_SKIP() << "no xvfb-run: the OpenGL pictures cannot be made here";
    const fs::path out = fs::temp_directory_path() / ("velmora-gl-" + std::to_string(getpid()));
    fs::remove_all(out);
    fs::create_directories(out / "data-sw");
    fs::create_directories(out / "data-gl");
    const std::string size = "1280x720";
    const auto sw = vm::test::RunVelmora({"--screens", (out / "sw").string(), "--size", size, "--data-dir",
                                          (out / "data-sw").string()},
                                         out);
    ASSERT_EQ(sw.exitCode, 0) << sw.output.substr(0, 2000);
    // The window: a display of its own, the OpenGL renderer, no sound.
    const fs::path log = out / "gl.log";
    const std::string content = std::getenv("VELMORA_CONTENT") ? std::getenv("VELMORA_CONTENT")
                                                                : (fs::current_path() / "content").string();
    const std::string cmd = "xvfb-run -a -s '-screen 0 1600x900x24' env -u SDL_VIDEODRIVER SDL_RENDER_DRIVER=opengl "
                            "SDL_AUDIODRIVER=dummy VELMORA_CONTENT=" + Quoted(content) + " " + Quoted(VELMORA_EXE) +
                            " --screens " + Quoted((out / "gl").string()) + " --window --size " + size +
                            " --data-dir " + Quoted((out / "data-gl").string()) + " > " + Quoted(log.string()) + " 2>&1";
    const int rc = std::system(cmd.c_str());
    std::ifstream in(log);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (said.find("renderer: opengl") == std::string::npos)
        GTEST_SKIP() << "no OpenGL window here (exit " << rc << "): " << said.substr(0, 600);
    ASSERT_EQ(rc, 0) << said.substr(said.size() > 2000 ? said.size() - 2000 : 0);
    // Edges of pictures and glyphs are filtered a little differently by the two; a hole in a
    // text or a patch drawn twice differs by far more, over many pixels.
    constexpr int kTolerance = 40;
    constexpr double kShare = 0.0005;
    for (const char* picture : {"consent.en", "consent.ru", "pause.privacyPolicy.en", "pause.privacyPolicy.ru",
                                "tutorial.page0.ru", "tutorial.page5.ru", "tutorial.page5.en"}) {
        const Difference d = Compare(out / "sw" / (std::string(picture) + ".png"), out / "gl" / (std::string(picture) + ".png"), kTolerance);
        ASSERT_GE(d.largest, 0) << picture << ": a picture is missing or of another size";
        std::cout << "figure gl_largest_pixel_difference_" << picture << " " << d.largest << "\n";
        std::cout << "figure gl_largest_pixel_difference_near_" << picture << " " << d.largestNear << "\n";
        std::cout << "figure gl_share_over_tolerance_" << picture << " " << d.share << "\n";
        EXPECT_LE(d.share, kShare) << picture << ": " << d.share * 100 << "% of the pixels differ by more than "
                                   << kTolerance << " from every neighbour (largest " << d.largestNear << ")";
    }
    if (!HasFailure()) fs::remove_all(out);
    else {
        fs::remove_all(out / "data-sw");
        fs::remove_all(out / "data-gl");
    }
}

} // namespace
