// The playback window as a person uses it: real key presses from the X server (not the shared
// controller fed by a script), a window of another shape than the round's, resized while it plays.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "app/replay/PlaybackControl.h"
#include "app/replay/ReplayFile.h"

namespace fs = std::filesystem;
using namespace vm::test;

namespace {
std::vector<std::string> Lines(const fs::path& p) {
    std::vector<std::string> out;
    std::ifstream in(p);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

bool OnPath(const char* tool) { return std::system((std::string("command -v ") + tool + " > /dev/null 2>&1").c_str()) == 0; }

struct Pixel {
    int r = 0, g = 0, b = 0;
    bool Black() const { return r < 8 && g < 8 && b < 8; }
};
Pixel At(SDL_Surface* s, int x, int yFromTop) {
    Uint8 r, g, b;
    const Uint32 p = *reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + yFromTop * s->pitch + x * 4);
    SDL_GetRGB(p, s->format, &r, &g, &b);
    return {r, g, b};
}
} // namespace

// Space pauses, the right arrow steps, up and down change the speed, escape ends the playback:
// each pressed on the keyboard of an X display into the window; a mouse click on the bar. The window opens at the game's
// own size, not the round's (played at 2400x1080), and is resized meanwhile: the round is shown
// whole in it, the bar in the band below, and the round's events are those of the round.
TEST(ReplayWindow, RealKeysAndAClickPauseStepChangeSpeedAndQuit) {
#ifndef X_INPUT_EXE
    GTEST_SKIP() << "no XTest library to build the key presser with";
#else
    if (!OnPath("xvfb-run")) GTEST_SKIP() << "no xvfb-run: no display to open the window on";
    const fs::path dir = fs::temp_directory_path() / ("velmora-replay-window-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    Ran rec = RunVelmora({"--headless", "--seconds", "90", "--seed", "2", "--autoplay", "--consent", "personalised",
                          "--size", "2400x1080", "--data-dir", (dir / "data").string()},
                         dir);
    ASSERT_EQ(rec.exitCode, 0) << rec.output;
    fs::path longest;
    double length = 0;
    for (const auto& e : fs::directory_iterator(dir / "data" / "replays")) {
        auto read = vm::replay::ReadFile(e.path().string());
        ASSERT_TRUE(read.replay) << read.message;
        EXPECT_EQ(read.replay->screenWidth, 2400);
        if (read.replay->realSeconds() > length) {
            length = read.replay->realSeconds();
            longest = e.path();
        }
    }
    ASSERT_GT(length, 12.0);
    Ran plain = RunVelmora({"--headless", "--replay", longest.string(), "--events", (dir / "plain.jsonl").string()}, dir);
    ASSERT_EQ(plain.exitCode, 0) << plain.output;
    const auto want = Lines(dir / "plain.jsonl");

    const std::string content = std::getenv("VELMORA_CONTENT") ? std::getenv("VELMORA_CONTENT")
                                                                : (fs::current_path() / "content").string();
    const fs::path log = dir / "window.log", viewer = dir / "viewer.log", shot = dir / "shot.png";
    // Each input waits for the viewer's answer to the one before, not for a time: on a busy
    // machine a frame can take seconds, and keys that come in one frame count as one. The keys
    // come once the window has shown a frame and the round is under way (its tutorial's second
    // step is out: the first comes with the boot); the resize before the end, and the escape once a frame of the new size is shown.
    // A mouse click (pressed and let go at once) on the bar's 1/4x, in the band below the round
    // in the window's first size, 1280x720.
    using vm::replay::PlaybackControl;
    const auto bar = PlaybackControl::LayOut(1280, 720, PlaybackControl::PictureIn(1280, 720, 2400, 1080));
    ASSERT_TRUE(bar.inBand);
    const auto& quarter = bar.buttons[static_cast<size_t>(PlaybackControl::Button::Speed0)];
    const std::string click = std::to_string(static_cast<int>(quarter.x + quarter.w / 2)) + " " +
                              std::to_string(static_cast<int>(720 - (quarter.y + quarter.h / 2)));
    const std::string answer = " await " + Quoted(viewer.string()) + " ";
    const std::string step = " await " + Quoted((dir / "window.jsonl").string()) + " '\"event\":\"tutorial_step\"'";
    const std::string keys = answer + "'replay: shown at 1280x720'" + step + step + " key space" + answer + "'replay: paused at' key Right" +
                             answer + "'replay: step to frame' key Right" + answer + "'replay: step to frame' key space" +
                             answer + "'replay: resumed at' key Up" + answer + "'replay: speed 2x' key Down" + answer +
                             "'replay: speed 1x' key Down" + answer + "'replay: speed 0.5x' click " + click + answer +
                             "'replay: speed 0.25x' resize 1000 700" + answer + "'replay: shown at 1000x700' key Escape";
    // The viewer ends itself after a while however the keys went, and is stopped at once when an
    // answer does not come, so a lost key fails the case with its name instead of hanging it.
    const std::string script =
        "SDL_AUDIODRIVER=dummy VELMORA_CONTENT=" + Quoted(content) + " " + Quoted(VELMORA_EXE) + " --replay " +
        Quoted(longest.string()) + " --events " + Quoted((dir / "window.jsonl").string()) + " --screenshot " +
        Quoted(shot.string()) + " --seconds 180 > " + Quoted(viewer.string()) + " 2>&1 & v=$!; " +
        Quoted(X_INPUT_EXE) + " Velmora" + keys +
        "; x=$?; [ $x -eq 0 ] || kill $v; wait $v; echo \"exits $x $?\"";
    const std::string cmd = "xvfb-run -a -s '-screen 0 1600x1200x24' env -u SDL_VIDEODRIVER "
                            "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" sh -c " +
                            Quoted(script) + " > " + Quoted(log.string()) + " 2>&1";
    std::system(cmd.c_str());
    std::ifstream in(log), inViewer(viewer);
    const std::string ran((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string said((std::istreambuf_iterator<char>(inViewer)), std::istreambuf_iterator<char>());
    if (ran.find("x_input: no display") != std::string::npos || ran.find("no XTEST") != std::string::npos)
        GTEST_SKIP() << ran.substr(0, 600);
    const auto tail = [](const std::string& t) { return t.substr(t.size() > 3000 ? t.size() - 3000 : 0); };
    ASSERT_EQ(ran.find("x_input: no '"), std::string::npos) << ran << "the viewer said:\n" << tail(said);
    ASSERT_NE(ran.find("exits 0 0"), std::string::npos) << ran << "the viewer said:\n" << tail(said);
    // What the viewer did, in the order the keys came.
    size_t at = 0;
    for (const char* line : {"replay: paused at", "replay: step to frame", "replay: step to frame", "replay: resumed at",
                             "replay: speed 2x", "replay: speed 1x", "replay: speed 0.5x", "replay: speed 0.25x",
                             "replay: ended by the viewer"}) {
        const size_t found = said.find(line, at);
        ASSERT_NE(found, std::string::npos) << "no '" << line << "' after byte " << at << ":\n" << said;
        at = found + 1;
    }
    // Ended early by escape: the events so far are the round's own, cut where it stopped.
    auto got = Lines(dir / "window.jsonl");
    // The record saved as the program quits is no part of the round.
    while (!got.empty() && got.back().find("\"reason\":\"quit\"") != std::string::npos) got.pop_back();
    ASSERT_GT(got.size(), 1u);
    ASSERT_LT(got.size(), want.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin()));
    // The last frame, at the window's new size: the round whole, black bands above and below
    // (1000 / 2400 * 1080 = 450 of 700 rows), the bar in the lower band.
    SDL_Surface* s = IMG_Load(shot.string().c_str());
    ASSERT_TRUE(s) << IMG_GetError();
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(s);
    ASSERT_TRUE(rgb);
    EXPECT_EQ(rgb->w, 1000);
    EXPECT_EQ(rgb->h, 700);
    if (rgb->w == 1000 && rgb->h == 700) {
        EXPECT_TRUE(At(rgb, 500, 60).Black());
        EXPECT_TRUE(At(rgb, 20, 640).Black());
        EXPECT_FALSE(At(rgb, 500, 350).Black()); // the round
        EXPECT_FALSE(At(rgb, 5, 130).Black());   // its left edge is not cut
        int lit = 0;                             // the bar's buttons and text in the band
        for (int x = 200; x < 800; x += 4) lit += !At(rgb, x, 700 - 62).Black();
        EXPECT_GT(lit, 20);
    }
    SDL_FreeSurface(rgb);
    if (!HasFailure()) fs::remove_all(dir);
#endif
}
