// velmora: the game in a window, or headless on a simulated clock for tests and tools.
#include <SDL.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <functional>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "app/CloudCommand.h"
#include "app/ContentRoot.h"
#include "app/Options.h"
#include "app/SdlPointer.h"
#include "app/AutoPlayer.h"
#include "app/PlaybackBar.h"
#include "app/ReplayPlayer.h"
#include "app/RoundRecorder.h"
#include "app/ClipSaver.h"
#include "app/FramePacer.h"
#include "app/FrameTimes.h"
#include "app/replay/ReplayFile.h"
#include "app/clip/ClipEncoder.h"
#include "engine/core/ContentFiles.h"
#include "engine/core/Engine.h"
#include "engine/core/Events.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/audio/AudioLibrary.h"
#include "engine/audio/AudioSystem.h"
#include "engine/render/Gallery.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprites.h"
#include "scenes/ScreenPreview.h"
#include "engine/ui/UI.h"
#include "scenes/Game.h"
#include "flow/ManagerGameplay.h"
#include "platform/AdMediation.h"
#include "platform/Analytics.h"
#include "platform/AppServices.h"
#include "platform/BuildSettings.h"
#include "platform/DataFolderLock.h"
#include "platform/Preferences.h"
#include "platform/RemoteSettings.h"
#include "platform/SecretStore.h"
#include "platform/SqlitePreferences.h"
#include "platform/MemoryPreferences.h"
#include "platform/WebKitWebView.h"
#include "platform/WebView.h"
#include "platform/WebDavSavedGames.h"
#include "progression/SaveDataBundle.h"
#include "rules/GameTexts.h"
#include "ads/HouseAds.h"
#include "ads/PrezzyAdsClient.h"

using namespace vm;

namespace {

// The record of a run whose data folder could not be made: it lives in memory, and a flush fails
// quietly, the folder having been told about once.
class UnkeptPreferences : public MemoryPreferences {
public:
    bool Flush() override { return false; }
};
volatile std::sig_atomic_t g_signalled = 0;
// When the program started, for the time to the first frame.
const std::chrono::steady_clock::time_point g_processStart = std::chrono::steady_clock::now(); // the signal's number
void OnSignal(int sig) { g_signalled = sig; }
// --frame-times: each present of a window run.
FrameTimes g_frameTimes;

// A signal before the first frame ends the start-up at once: nothing has been played, so
// nothing is saved. The exit code is the shell's 128 + signal.
constexpr int kInterruptedBase = 128;
bool Interrupted() { return g_signalled != 0; }
int InterruptedStartup() {
    Log::Info("stopped by signal %d while starting; nothing was saved", static_cast<int>(g_signalled));
    return kInterruptedBase + static_cast<int>(g_signalled);
}

Key KeyFromSdl(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::A) + (k - SDLK_a));
    switch (k) {
    case SDLK_SPACE: return Key::Space;
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_RETURN: return Key::Return;
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_UP: return Key::Up;
    case SDLK_DOWN: return Key::Down;
    case SDLK_AC_BACK: return Key::Back;
    default: return Key::None;
    }
}


// The content folder chosen at start; every "content/..." path means it from then on.
std::string ContentDir() { return ContentRoot().string(); }

// False after an error line when there is no content folder or it lacks what the game is
// built from.
bool ChooseContent() {
    std::optional<std::filesystem::path> folder = FindContentFolder();
    if (!folder) return false;
    SetContentRoot(*folder);
    const std::vector<std::string> missing = MissingContent(*folder);
    if (missing.empty()) {
        GameTexts::Load(); // once, here: the first screen already speaks
        return true;
    }
    std::string names;
    for (const auto& m : missing) names += (names.empty() ? "" : ", ") + m;
    Log::Error("the content folder %s lacks %s; the game cannot be built without it", folder->c_str(), names.c_str());
    return false;
}

// Where the built atlas is kept between starts: the user's cache folder, shared by every data
// folder and safe to delete; empty: nowhere.
std::filesystem::path g_atlasCacheDir;
// Where finished rounds are kept (replays/ in the data folder); empty: not recorded.
std::filesystem::path g_replaysDir;
// The round being played back (--replay, --clip), made before the game starts.
std::unique_ptr<ReplayPlayer> g_player;
std::optional<replay::Replay> g_pendingReplay; // read from the command line, before the engine exists

std::unique_ptr<RoundRecorder> MakeRecorder(const Options& o) {
    if (g_player) return nullptr; // a playback is not a new round
    RoundRecorder::Options ro;
    ro.folder = g_replaysDir;
    ro.seed = o.seed;
    return std::make_unique<RoundRecorder>(ro);
}

void StartGame(Engine& eng, const Options& o);

int ReplayResult() {
    if (g_player->failed()) {
        Log::Error("replay: %s", g_player->error().c_str());
        return 1;
    }
    if (g_player->eventsFailed()) return 1;
    return 0;
}

// One shown frame of a paced playback: the recorded frames that are due by the controller, each
// on its own time step. Before the round begins the boot runs a frame each time.
void PlayDueFrames(Engine& eng, replay::PlaybackControl& control) {
    float dt = 0;
    if (!g_player->playing()) {
        if (!g_player->finished() && g_player->BeforeFrame(dt)) eng.Frame(dt);
        return;
    }
    while (g_player->playing() && control.TakeFrame(g_player->nextDt())) {
        if (!g_player->BeforeFrame(dt)) break;
        eng.Frame(dt);
    }
}

// The viewer's command this shown frame; any input of it shows the faded bar again (a press on
// the bar while it was faded only does that).
replay::PlaybackControl::Command ReadPlaybackCommand(replay::PlaybackControl& control,
                                                     const replay::PlaybackControl::Layout& layout, Vec2& lastPointer,
                                                     bool over) {
    const bool shown = control.BarOpacity(over, layout.inBand) > 0;
    if (playback_bar::AnyInput(lastPointer)) control.Woke();
    return playback_bar::ReadCommand(layout, shown);
}

// One line for each thing the viewer asks, so a terminal (and a test) can follow it.
void ApplyPlaybackCommand(replay::PlaybackControl& control, replay::PlaybackControl::Command command) {
    using C = replay::PlaybackControl::Command;
    if (command == C::None || command == C::Quit) return;
    const bool wasPaused = control.paused();
    const double wasSpeed = control.speed();
    control.Apply(command);
    const double at = g_player->roundTime();
    if (command == C::Step) Log::Info("replay: step to frame %zu (%.3f s)", g_player->framePlayed() + 1, at);
    else if (control.paused() != wasPaused) Log::Info("replay: %s at %.3f s", control.paused() ? "paused" : "resumed", at);
    if (control.speed() != wasSpeed) Log::Info("replay: speed %gx", control.speed());
}

// Plays the replay headless on its own time steps; 0 when the round played to its end. With an
// input script, its keys and presses drive the playback controls on a simulated wall clock of
// 1/60 s a shown frame, as a window's would (the round's events stay the same).
int RunReplayHeadless(Engine& eng, const Options& o) {
    StartGame(eng, o);
    if (Interrupted()) return InterruptedStartup();
    if (o.inputFile.empty()) {
        float dt = 0;
        while (!eng.quitRequested() && !g_signalled && g_player->BeforeFrame(dt)) eng.Frame(dt);
        eng.ApplicationQuit();
        if (const int rc = ReplayResult()) return rc;
        Log::Info("replay: played %zu of %zu frames (%.2f s of the round)", g_player->framePlayed(),
                  g_player->frameTotal(), g_player->roundTime());
        return 0;
    }
    InputScript script;
    if (!script.Load(o.inputFile)) return 2;
    replay::PlaybackControl control;
    constexpr double kShow = 1.0 / 60.0;
    // Paused this long with nothing to resume it: the script is over.
    constexpr double kMaxPausedSeconds = 600;
    double wall = 0, pausedFor = 0;
    long shows = 0;
    auto bound = [&] { return (o.frames >= 0 && shows >= o.frames) || (o.seconds >= 0 && wall >= o.seconds); };
    // The script's own pointer and keys, apart from the recorded ones each frame puts in; its
    // pixels are those of a viewer of --size, the round shown whole in it.
    InputFrame real;
    Vec2 lastPointer = Input::mousePosition();
    while (!eng.quitRequested() && !g_signalled && !g_player->finished() && !bound()) {
        Input::Restore(real);
        Input::BeginFrame();
        std::string scriptError;
        if (!script.Apply(wall, &scriptError)) {
            Log::Error("input script '%s': %s", o.inputFile.c_str(), scriptError.c_str());
            eng.ApplicationQuit();
            return 2;
        }
        const auto layout = replay::PlaybackControl::LayOut(
            o.width, o.height, replay::PlaybackControl::PictureIn(o.width, o.height, Screen::width(), Screen::height()));
        const auto command = ReadPlaybackCommand(control, layout, lastPointer, false);
        Input::Capture(real);
        if (command == replay::PlaybackControl::Command::Quit) break;
        ApplyPlaybackCommand(control, command);
        control.Advance(kShow);
        PlayDueFrames(eng, control);
        pausedFor = control.paused() ? pausedFor + kShow : 0;
        if (pausedFor > kMaxPausedSeconds) break;
        wall += kShow;
        ++shows;
    }
    eng.ApplicationQuit();
    if (const int rc = ReplayResult()) return rc;
    Log::Info("replay: played %zu of %zu frames (%.2f s of the round) in %.2f s shown, ended at %gx%s",
              g_player->framePlayed(), g_player->frameTotal(), g_player->roundTime(), wall, control.speed(),
              control.paused() ? ", paused" : "");
    return 0;
}

// A window playback: the controls bar over the round, keys and taps for it, and the recorded
// frames paced by the controller on the wall clock. The renderer draws once per shown frame
// (however many recorded frames ran, none when paused), not at each engine frame.
int RunReplayWindow(Engine& eng, const Options& o, SDL_Window* window, Renderer& renderer) {
    renderer.Detach();
    replay::PlaybackControl control;
    // The round is drawn at the size it was played at and shown whole in the window, whatever
    // its size; the bar is drawn in the window's own pixels.
    renderer.SetPictureSize(Screen::width(), Screen::height());
    replay::PlaybackControl::Layout layout = replay::PlaybackControl::LayOut(renderer.outputWidth(), renderer.outputHeight());
    const double length = g_player->replay().realSeconds();
    double roundTime = 0, opacity = 1;
    const int pass = renderer.AddOverlayPass([&](Renderer& r) {
        playback_bar::Draw(r, layout, control, {roundTime, length, g_player->finished(), opacity});
    });
    Vec2 lastPointer = Input::mousePosition();
    SdlPointer pointer;
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    Clock::time_point nextFrame{};
    long shows = 0;
    double wall = 0;
    bool quit = false;
    auto bound = [&] { return (o.frames >= 0 && shows >= o.frames) || (o.seconds >= 0 && wall >= o.seconds); };
    // The window's own pointer and keys, apart from the recorded ones each frame puts in: a
    // finger the round held down must not hide the player's tap on the bar.
    InputFrame real;
    while (!quit && !g_signalled && !bound()) {
        Input::Restore(real);
        Input::BeginFrame();
        int pw = Screen::width(), ph = Screen::height();
        SDL_GetWindowSizeInPixels(window, &pw, &ph);
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            int ww, wh;
            SDL_GetWindowSize(window, &ww, &wh);
            if (pointer.Handle(e, pw, ph, ww, wh)) continue;
            // The round's own input comes from the file: the window's keys are the controls only
            // (no pause of the game on focus loss either: the recorded round had none there).
            if (e.type == SDL_QUIT) quit = true;
            else if (e.type == SDL_KEYDOWN && !e.key.repeat) Input::PressKey(KeyFromSdl(e.key.keysym.sym));
            else if (e.type == SDL_KEYUP) Input::ReleaseKey(KeyFromSdl(e.key.keysym.sym));
        }
        renderer.SetPictureSize(Screen::width(), Screen::height()); // the round's own resizes
        layout = replay::PlaybackControl::LayOut(pw, ph, replay::PlaybackControl::PictureIn(pw, ph, Screen::width(), Screen::height()));
        const auto command = ReadPlaybackCommand(control, layout, lastPointer, g_player->finished());
        Input::Capture(real);
        if (command == replay::PlaybackControl::Command::Quit) {
            Log::Info("replay: ended by the viewer at %.3f s", g_player->roundTime());
            quit = true;
        }
        ApplyPlaybackCommand(control, command);
        const auto now = Clock::now();
        const double dt = std::chrono::duration<double>(now - last).count();
        last = now;
        control.Advance(dt);
        PlayDueFrames(eng, control);
        roundTime = g_player->roundTime();
        opacity = control.BarOpacity(g_player->finished(), layout.inBand);
        renderer.RenderFrame();
        g_frameTimes.Presented(Clock::now()); // drawn and shown in one
        ++shows;
        wall += dt;
        // Vsync paces the shown frames; without it, sleep to the next 1/60 s.
        const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60));
        nextFrame = nextFrame == Clock::time_point{} || Clock::now() >= nextFrame + period ? Clock::now() + period
                                                                                          : nextFrame + period;
        std::this_thread::sleep_until(nextFrame);
    }
    eng.ApplicationQuit();
    renderer.RemoveScreenPass(pass);
    const int rc = ReplayResult();
    if (rc == 0)
        Log::Info("replay: played %zu of %zu frames (%.2f s of the round)", g_player->framePlayed(),
                  g_player->frameTotal(), g_player->roundTime());
    return rc;
}

void BuildAtlas(int screenHeight, bool pixelsInCache = false);

// --clip: plays the replay headless and draws the part of it asked for into an MP4 file.
// 0 done, 1 the clip could not be made (the line says why), 2 a range outside the round.
int RunClipHeadless(Engine& eng, const Options& o) {
    const replay::Replay& r = g_player->replay();
    const double total = r.realSeconds();
    double from = o.clipFrom >= 0 ? o.clipFrom : std::max(0.0, total - 8.0);
    double to = o.clipTo >= 0 ? std::min(o.clipTo, total) : total;
    if (o.clipFrom < 0 && o.clipTo >= 0) from = std::max(0.0, to - 8.0);
    if (from >= total || to <= from) {
        std::fprintf(stderr, "velmora: --from/--to ask for %.2f-%.2f s of a round of %.2f s\n", from, to, total);
        return 2;
    }
    if (o.lowPriority && nice(10) == -1) Log::Warn("clip: could not lower the priority");
    const auto started = std::chrono::steady_clock::now();
    // The game runs at the size it was recorded at (the pointer's pixels mean that size); the
    // pictures are scaled to the clip's.
    auto renderer = Renderer::CreateHeadless(r.screenWidth, r.screenHeight);
    if (!renderer) return 1;
    BuildAtlas(r.screenHeight);
    clip::ClipOptions co;
    co.path = o.outFile;
    co.width = o.sizeGiven ? o.width : 1280;
    co.height = o.sizeGiven ? o.height : 720;
    clip::ClipEncoder encoder;
    std::string error;
    if (!encoder.Open(co, error)) {
        std::fprintf(stderr, "velmora: %s\n", error.c_str());
        return 1;
    }
    bool inWindow = false, failed = false;
    Audio::mixer().SetSilent(false);
    Audio::mixer().SetCapture([&](const float* samples, int frames) {
        if (inWindow && !failed && !encoder.AddSound(samples, frames, error)) failed = true;
    });
    StartGame(eng, o);
    if (Interrupted()) return InterruptedStartup();
    std::vector<uint8_t> pixels;
    double played = 0;             // real seconds of the round so far
    const double step = 1.0 / co.fps;
    // A picture every 1/60 s of the round's own time, the first at `from`.
    const long pictureCount = std::max(1L, std::lround((to - from) * co.fps));
    long pictures = 0;
    bool attached = false;
    int lastProgress = -1;
    float dt = 0;
    while (!failed && !eng.quitRequested() && !g_signalled && g_player->BeforeFrame(dt)) {
        const bool playing = g_player->playing();
        inWindow = playing && played + 1e-9 >= from && played < to;
        // Drawing starts with the clip; the round before it runs without pictures.
        if (inWindow && !attached) {
            renderer->Attach(eng);
            attached = true;
        }
        eng.Frame(dt);
        if (!playing) continue;
        played += dt;
        while (inWindow && pictures < pictureCount && from + pictures * step < played + 1e-9 && !failed) {
            int w = 0, h = 0;
            if (!renderer->ReadPixels(pixels, w, h)) {
                error = "the pictures could not be read";
                failed = true;
                break;
            }
            if (!encoder.AddPicture(pixels.data(), w, h, w * 4, error)) failed = true;
            ++pictures;
        }
        if (pictures >= pictureCount) break;
        const int progress = static_cast<int>(100 * std::clamp((played - from) / (to - from), 0.0, 1.0));
        if (o.lowPriority && progress != lastProgress) {
            std::printf("progress %d\n", progress);
            std::fflush(stdout);
            lastProgress = progress;
        }
    }
    Audio::mixer().SetCapture(nullptr);
    eng.ApplicationQuit();
    if (attached) renderer->Detach();
    if (!failed && g_player->failed()) {
        error = g_player->error();
        failed = true;
    }
    // Stopped before its end (the game that asked for it quits): no clip of half the range.
    if (!failed && g_signalled && pictures < pictureCount) {
        error = "cancelled";
        failed = true;
    }
    if (failed || !encoder.Finish(error)) {
        encoder.Abort();
        std::fprintf(stderr, "velmora: the clip %s was not made: %s\n", o.outFile.c_str(), error.c_str());
        return 1;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("clip: wrote %s (%.2f s of the round from %.2f s, %dx%d, %lld pictures) in %.2f s, %.2fx real time\n",
                o.outFile.c_str(), to - from, from, co.width, co.height,
                static_cast<long long>(encoder.picturesWritten()), wall, (to - from) / std::max(wall, 1e-6));
    return 0;
}

// Started in RunWindow beside the atlas build; joined before the game starts.
std::function<void()> g_startAudio, g_waitForAudio;

// $XDG_CACHE_HOME/velmora, else ~/.cache/velmora; empty when neither is known.
std::filesystem::path CacheDirectory() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && *xdg == '/') return std::filesystem::path(xdg) / "velmora";
    const char* home = std::getenv("HOME");
    if (home && *home == '/') return std::filesystem::path(home) / ".cache" / "velmora";
    return {};
}

// `pixelsInCache`: for a renderer that gives the pixels up once uploaded (a window, a screenshot).
void BuildAtlas(int screenHeight, bool pixelsInCache) {
    AtlasOptions opt;
    opt.pixelsInCache = pixelsInCache;
    std::string dir = ContentDir();
    opt.folders = {dir};
    opt.picturesJson = dir + "/pictures.json";
    opt.density = Sprites::DensityForScreen(screenHeight);
    opt.cancelled = Interrupted;
    if (!g_atlasCacheDir.empty()) {
        char name[48];
        std::snprintf(name, sizeof name, "atlas-%d.cache", static_cast<int>(std::lround(opt.density * 100)));
        opt.cacheFile = (g_atlasCacheDir / name).string();
    }
    Sprites::Build(opt);
}

// "out/g.png" -> "out/g" (pages become out/g-1.png, out/g-2.png ...).
std::string GalleryPrefix(const std::string& file) {
    std::string prefix = file.empty() ? "gallery" : file;
    if (prefix.size() > 4 && prefix.compare(prefix.size() - 4, 4, ".png") == 0) prefix.resize(prefix.size() - 4);
    return prefix;
}

void StartGame(Engine& eng, const Options& o) {
    GameConfig cfg;
    cfg.headless = o.headless;
    cfg.consent = o.consent;
    if (o.gallery) {
        BuildGalleryScene();
        return;
    }
    ManagerGameplay::duelFirst = o.duel;
    InstallGame(cfg);
    eng.LoadSceneNow(0);
}

int RunHeadless(Engine& eng, const Options& o) {
    if (g_player && !o.clipFile.empty()) return RunClipHeadless(eng, o);
    if (g_player) return RunReplayHeadless(eng, o);
    InputScript script;
    if (!o.inputFile.empty() && !script.Load(o.inputFile)) return 2;
    script.SetNodeLocator([](const std::string& name, Vec2 fraction, Vec2& at) {
        return UI::FindVisibleNode(name, fraction, at);
    });
    // Drawing costs time; a headless run draws only when a picture is wanted.
    std::unique_ptr<Renderer> renderer;
    if (!o.screensDir.empty()) {
        renderer = Renderer::CreateHeadless(o.width, o.height);
        if (!renderer) return 1;
        BuildAtlas(o.height);
        const int written = WriteScreenPreviews(eng, *renderer, o.screensDir, o.layoutReport);
        return written > 0 ? 0 : 1;
    }
    if (!o.screenshotFile.empty() || o.gallery) {
        renderer = Renderer::CreateHeadless(o.width, o.height);
        if (!renderer) return 1;
        BuildAtlas(o.height, !o.gallery);
        if (Interrupted()) return InterruptedStartup();
        if (o.gallery) {
            int pages = SaveGallery(eng, *renderer, GalleryPrefix(o.screenshotFile));
            return pages > 0 ? 0 : 1;
        }
        renderer->Attach(eng);
        renderer->SetListsEveryFrame(false); // only the last frame is drawn
        renderer->SetReleaseAtlasPixels(true); // the software textures hold their own copy
    }
    StartGame(eng, o);
    if (Interrupted()) return InterruptedStartup();
    std::unique_ptr<AutoPlayer> bot;
    if (o.autoplay) bot = std::make_unique<AutoPlayer>(o.seed);
    std::unique_ptr<RoundRecorder> recorder = MakeRecorder(o);
    std::unique_ptr<ClipSaver> clips;
    if (recorder) {
        std::error_code ec;
        clips = std::make_unique<ClipSaver>(*recorder, std::filesystem::read_symlink("/proc/self/exe", ec),
                                            g_replaysDir.parent_path());
    }
    float dt = 1.0f / 60.0f;
    // A window's frames come at uneven times; --frame-jitter makes a headless run do the same
    // from a fixed sequence, so a test can play it again.
    uint64_t jitter = 0x9E3779B97F4A7C15ull;
    double clock = 0;
    long frame = 0;
    long maxFrames = o.frames >= 0 ? o.frames : -1;
    if (o.seconds >= 0) {
        long bySeconds = static_cast<long>(o.seconds * 60.0 + 0.5);
        maxFrames = maxFrames >= 0 ? std::min(maxFrames, bySeconds) : bySeconds;
    }
    while ((maxFrames < 0 || frame < maxFrames) && !eng.quitRequested() && !g_signalled) {
        Input::BeginFrame();
        std::string scriptError;
        if (o.frameJitter) {
            jitter ^= jitter << 13;
            jitter ^= jitter >> 7;
            jitter ^= jitter << 17;
            dt = 1.0f / 144.0f + static_cast<float>(jitter >> 40) / 16777216.0f * (1.0f / 24.0f - 1.0f / 144.0f);
        }
        if (!script.Apply(o.frameJitter ? clock : frame * static_cast<double>(dt), &scriptError)) {
            Log::Error("input script '%s': %s", Log::Printable(o.inputFile).c_str(), Log::Printable(scriptError).c_str());
            eng.ApplicationQuit();
            if (renderer) renderer->Detach();
            return 2;
        }
        if (bot) bot->Step(dt);
        if (renderer && frame + 1 == maxFrames) renderer->MakeListsNextFrame();
        if (recorder) recorder->BeforeFrame(dt);
        eng.Frame(dt);
        if (clips) clips->Update();
        clock += dt;
        ++frame;
    }
    eng.ApplicationQuit();
    if (recorder) recorder->Stop();
    // A scripted run that asked for a clip wants it; a signal is someone quitting.
    if (clips) clips->Close(g_signalled != 0);
    if (renderer) {
        bool ok = renderer->SaveScreenshot(o.screenshotFile);
        renderer->Detach();
        if (!ok) return 1;
    }
    return 0;
}

// Without a display SDL falls back to a driver that shows nothing, and the game would play to
// nobody until killed. Those drivers are taken only when asked for by name.
const char* NoDisplay() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0)) return nullptr;
    if (const char* asked = std::getenv("SDL_VIDEODRIVER")) {
        std::string list = asked;
        for (size_t start = 0; start <= list.size();) {
            size_t end = list.find(',', start);
            if (end == std::string::npos) end = list.size();
            if (SDL_strcasecmp(list.substr(start, end - start).c_str(), driver) == 0) return nullptr;
            start = end + 1;
        }
    }
    return "no display to open a window on (set DISPLAY or WAYLAND_DISPLAY); --headless runs without one";
}

int RunWindow(Engine& eng, const Options& o) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        Log::Error("cannot start the video system: %s", SDL_GetError());
        return 1;
    }
    if (const char* why = NoDisplay()) { // checked in main already; a driver can change on a second start
        Log::Error("%s", why);
        SDL_Quit();
        return 1;
    }
    // The sounds are made and the device opened, and the pictures read or rasterized, while the
    // window and its renderer start.
    if (g_startAudio) g_startAudio();
    // A playback draws the round at the size it was played at, whatever the window's.
    const int drawnHeight = g_player ? g_player->replay().screenHeight : o.height;
    std::thread atlas([drawnHeight] { BuildAtlas(drawnHeight, true); });
    struct JoinAtlas {
        std::thread& t;
        ~JoinAtlas() {
            if (t.joinable()) t.join();
        }
    } joinAtlas{atlas};
    SDL_Window* window = SDL_CreateWindow("Velmora", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width,
                                          o.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        Log::Error("cannot open a window: %s", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    auto renderer = Renderer::CreateForWindow(window, true);
    if (!renderer) {
        SDL_DestroyWindow(window);
        SDL_Quit();
        return 1;
    }
    int pw = o.width, ph = o.height;
    SDL_GetWindowSizeInPixels(window, &pw, &ph);
    // Pages shown over the game cover its window.
    auto keepWindowArea = [window] {
        WindowArea a;
        SDL_GetWindowPosition(window, &a.x, &a.y);
        SDL_GetWindowSize(window, &a.width, &a.height);
        SetGameWindowArea(a);
    };
    keepWindowArea();
    // Text arrives only while a text field has the focus (the field starts and stops it).
    SDL_StopTextInput();
    Screen::Set(pw, ph);
    // The round's pointer pixels mean the size it was played at: the game runs at that size.
    if (g_player) Screen::Set(g_player->replay().screenWidth, g_player->replay().screenHeight);
    atlas.join();
    // A window given more pixels than asked for (a high-density screen) wants denser pictures.
    if (!g_player && Sprites::DensityForScreen(ph) != Sprites::DensityForScreen(o.height)) BuildAtlas(ph, true);
    if (g_waitForAudio) g_waitForAudio();
    renderer->SetReleaseAtlasPixels(true); // the GPU keeps the pictures
    if (!o.screensDir.empty()) {
        // The same pictures as a headless run, frame for frame, drawn by the window's renderer.
        const int written = Interrupted() ? 0 : WriteScreenPreviews(eng, *renderer, o.screensDir, o.layoutReport);
        renderer.reset();
        AudioSystem::Stop();
        SDL_DestroyWindow(window);
        SDL_Quit();
        return written > 0 ? 0 : 1;
    }
    if (!Interrupted()) {
        renderer->Attach(eng);
        StartGame(eng, o);
    }
    if (Interrupted()) {
        renderer->Detach();
        renderer.reset();
        AudioSystem::Stop();
        SDL_DestroyWindow(window);
        SDL_Quit();
        return InterruptedStartup();
    }
    if (g_player) {
        // The screenshot is of the last shown frame, bar and all.
        int rc = RunReplayWindow(eng, o, window, *renderer);
        if (!o.screenshotFile.empty() && !renderer->SaveScreenshot(o.screenshotFile)) rc = 1;
        renderer.reset();
        AudioSystem::Stop();
        SDL_DestroyWindow(window);
        SDL_Quit();
        return rc;
    }
    std::unique_ptr<AutoPlayer> bot;
    if (o.autoplay) bot = std::make_unique<AutoPlayer>(o.seed);
    std::unique_ptr<RoundRecorder> recorder = MakeRecorder(o);
    // Clips are drawn by a second velmora beside this one, started from a worker thread.
    std::unique_ptr<ClipSaver> clips;
    if (recorder) {
        std::error_code ec;
        clips = std::make_unique<ClipSaver>(*recorder, std::filesystem::read_symlink("/proc/self/exe", ec),
                                            g_replaysDir.parent_path());
    }
    bool paused = false;
    SdlPointer pointer; // mouse and touch as the one pointer
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    // The frames are shown when the pacer says: at once where the display waits for its refresh,
    // else evenly by a timer however long each took to draw.
    FramePacer pacer(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60)));
    renderer->SetPresentLater(true);
    bool firstFrameShown = false;
    // --frames and --seconds end a window run too (seconds as they pass on the clock).
    long frames = 0;
    double played = 0;
    auto boundReached = [&] { return (o.frames >= 0 && frames >= o.frames) || (o.seconds >= 0 && played >= o.seconds); };
    while (!eng.quitRequested() && !g_signalled && !boundReached()) {
        Input::BeginFrame();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            {
                int ww, wh;
                SDL_GetWindowSize(window, &ww, &wh);
                if (pointer.Handle(e, pw, ph, ww, wh)) continue;
            }
            switch (e.type) {
            case SDL_QUIT: eng.RequestQuit(); break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
                    if (!paused) eng.ApplicationPause(paused = true);
                } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
                           e.window.event == SDL_WINDOWEVENT_RESTORED) {
                    if (paused) eng.ApplicationPause(paused = false);
                } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    SDL_GetWindowSizeInPixels(window, &pw, &ph);
                    Screen::Set(pw, ph);
                    keepWindowArea();
                } else if (e.window.event == SDL_WINDOWEVENT_MOVED) {
                    keepWindowArea();
                }
                break;
            case SDL_KEYDOWN:
                if (!e.key.repeat) Input::PressKey(KeyFromSdl(e.key.keysym.sym));
                // Text fields take a backspace as a typed character, repeats included.
                if (e.key.keysym.sym == SDLK_BACKSPACE) Input::AddText("\b");
                break;
            case SDL_KEYUP: Input::ReleaseKey(KeyFromSdl(e.key.keysym.sym)); break;
            case SDL_TEXTINPUT: Input::AddText(e.text.text); break;
            case SDL_MOUSEWHEEL: {
                const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
                Input::AddScroll({flip * static_cast<float>(e.wheel.x), flip * static_cast<float>(e.wheel.y)});
                break;
            }
            default: break;
            }
        }
        auto now = Clock::now();
        float dt = std::chrono::duration<float>(now - last).count();
        last = now;
        const int fps = App().TargetFrameRate() > 0 ? App().TargetFrameRate() : 60;
        pacer.SetPeriod(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps)));
        pacer.Began(now);
        if (bot) bot->Step(dt);
        if (recorder) recorder->BeforeFrame(dt);
        eng.Frame(dt); // draws through the attached renderer; shown below
        renderer->Finish(); // the GPU's work too: the present is then only the copy or the wait for the display
        const auto drawn = Clock::now();
        WaitUntil(pacer.PresentAt(drawn));
        const auto presenting = Clock::now();
        renderer->Present();
        g_frameTimes.Presented(drawn);
        const auto nextBegins = pacer.Presented(presenting, Clock::now());
        if (clips) clips->Update();
        ++frames;
        played += dt;
        if (!firstFrameShown) {
            firstFrameShown = true;
            Log::Info("first frame shown %.0f ms after start",
                      std::chrono::duration<double, std::milli>(Clock::now() - g_processStart).count());
        }
        WaitUntil(nextBegins);
    }
    eng.ApplicationQuit();
    if (recorder) recorder->Stop();
    int rc = 0;
    if (!o.screenshotFile.empty() && !renderer->SaveScreenshot(o.screenshotFile)) rc = 1;
    renderer->Detach();
    renderer.reset();
    AudioSystem::Stop(); // the device closes before SDL shuts down
    SDL_DestroyWindow(window);
    SDL_Quit();
    return rc;
}
// A window run, with its presents written down when --frame-times asks.
int RunWindowTimed(Engine& eng, const Options& o) {
    if (!o.frameTimesFile.empty() && !g_frameTimes.Open(o.frameTimesFile, g_processStart)) return 1;
    int rc = RunWindow(eng, o);
    if (!g_frameTimes.Close() && rc == 0) rc = 1;
    return rc;
}
// The cloud save of the desktop: a WebDAV folder. An account given on the command line fills
// the cloud panel (a headless run can then sign in from a pointer script).
void InstallCloud(const Options& o, const std::string& password) {
    auto cloud = std::make_shared<WebDavSavedGames>(MakeSystemSecretStore());
    if (!o.cloudUrl.empty()) cloud->SetAccount(o.cloudUrl, o.cloudUser, password);
    SetSavedGames(cloud);
}

// Backs up the stored record as its byte form. The bytes go to a temporary file beside the
// back-up, reach the disk, and only then take its name: a kill or a full disk at any moment
// leaves the old back-up whole.
int ExportSave(const std::string& path) {
    SaveDataBundle::CreateRecord();
    auto bytes = SaveDataBundle::ToByteArray(SaveDataBundle::saveData);
    if (!bytes) {
        std::fprintf(stderr, "velmora: the save record could not be serialized\n");
        return 1;
    }
    const std::filesystem::path target(path);
    std::filesystem::path tmp = target;
    tmp += ".velmora-" + std::to_string(getpid()) + ".tmp";
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    std::string why;
    if (fd < 0) {
        why = std::strerror(errno);
    } else {
        size_t done = 0;
        while (done < bytes->size()) {
            const ssize_t n = write(fd, bytes->data() + done, bytes->size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                why = std::strerror(n < 0 ? errno : ENOSPC);
                break;
            }
            done += static_cast<size_t>(n);
        }
        if (why.empty() && fsync(fd) != 0) why = std::strerror(errno);
        if (close(fd) != 0 && why.empty()) why = std::strerror(errno);
        if (why.empty() && std::rename(tmp.c_str(), target.c_str()) != 0) why = std::strerror(errno);
        if (!why.empty()) unlink(tmp.c_str());
    }
    if (!why.empty()) {
        std::fprintf(stderr, "velmora: cannot write %s (%s); an earlier back-up there is unchanged\n", path.c_str(),
                     why.c_str());
        return 1;
    }
    // The new name itself must survive a power cut.
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    if (const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        fsync(dir);
        close(dir);
    }
    std::printf("exported %zu bytes to %s\n", bytes->size(), path.c_str());
    return 0;
}

// Restores a record from a back-up; the stored record changes only when the file is a valid one.
int ImportSave(const std::string& path) {
    constexpr long kMaxBytes = 1 << 20; // a record is a few KB
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        std::fprintf(stderr, "velmora: cannot read %s\n", path.c_str());
        return 2;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        bytes.insert(bytes.end(), buf, buf + n);
        if (static_cast<long>(bytes.size()) > kMaxBytes) break;
    }
    std::fclose(f);
    if (static_cast<long>(bytes.size()) > kMaxBytes) {
        std::fprintf(stderr, "velmora: %s is too large to be a save record; nothing changed\n", path.c_str());
        return 2;
    }
    SaveDataBundle::CreateRecord();
    if (!SaveDataBundle::FromByteArray(std::span<const std::uint8_t>(bytes))) {
        std::fprintf(stderr, "velmora: %s is not a valid save record; nothing changed\n", path.c_str());
        return 2;
    }
    SaveDataBundle::saveData.Save();
    if (!Prefs().Flush()) {
        std::fprintf(stderr, "velmora: the record could not be stored\n");
        return 1;
    }
    std::printf("imported the save record from %s\n", path.c_str());
    return 0;
}
// --replay and --clip: the game runs on a store of its own filled from the replay, so the
// player's record, analytics and replays are never touched (and a running game's data folder
// lock does not stand in the way).
int RunReplayCommand(const Options& opts, const std::filesystem::path& dataDir) {
    auto prefs = std::make_shared<MemoryPreferences>();
    SetPrefs(prefs);
    SetAnalytics(std::make_shared<RecordingAnalytics>());
    if (opts.headless) SetApp(std::make_shared<RecordingAppServices>());
    else SetApp(std::make_shared<DesktopAppServices>());
    SetAds(std::make_shared<HouseAds>());
    int rc;
    {
        Engine eng;
        g_player = std::make_unique<ReplayPlayer>(std::move(*g_pendingReplay), opts.eventsFile);
        g_pendingReplay.reset();
        auto remote = std::make_shared<LocalRemoteSettings>();
        remote->Apply(g_player->RemoteValues());
        SetRemote(remote);
        g_player->PrepareStore(*prefs);
        if (opts.headless) {
            SetGameWindowArea({0, 0, opts.width, opts.height});
            // The game runs at the size the round was played at (its pointer's pixels mean that
            // size); --size is the viewer's (or the clip's).
            Screen::Set(g_player->replay().screenWidth, g_player->replay().screenHeight);
        }
        // A clip has the game's own sound: the effects and music are made as in a window.
        const bool sound = !opts.headless || !opts.clipFile.empty();
        AudioSystem::Options audio;
        audio.openDevice = !opts.headless;
        audio.contentDir = ContentDir() + "/audio";
        audio.library.renderMusic = sound;
        audio.library.synthesizeEffects = sound;
        AudioSystem::Start(audio);
        if (!sound) Audio::mixer().SetSilent(true);
        if (Interrupted()) rc = InterruptedStartup();
        else rc = opts.headless ? RunHeadless(eng, opts) : RunWindowTimed(eng, opts);
        AudioSystem::Stop();
        g_player.reset();
    }
    if (rc > kInterruptedBase) return rc;
    if (!Events::Close() && rc == 0) rc = 1;
    return rc;
}
} // namespace

int main(int argc, char** argv) {
    // Before anything else runs or starts a process (the video system may start dbus-launch),
    // the cloud password leaves the environment: no child inherits it, /proc shows it nowhere.
    const std::string cloudPassword = TakeSecretFromEnvironment("VELMORA_CLOUD_PASSWORD");
    Options opts;
    if (auto err = ParseOptions(argc, argv, opts)) {
        std::fprintf(stderr, "velmora: %s\n%s", err->c_str(), UsageText());
        return 2;
    }
    if (opts.help) {
        std::fputs(UsageText(), stdout);
        return 0;
    }
    if (auto err = CheckOptionPaths(opts)) {
        std::fprintf(stderr, "velmora: %s\n", err->c_str());
        return 2;
    }
    // A replay that does not read is refused before anything starts; it is never half played.
    const std::string& replayPath = !opts.replayFile.empty() ? opts.replayFile : opts.clipFile;
    if (!replayPath.empty()) {
        replay::ReadResult read = replay::ReadFile(replayPath);
        if (!read.replay) {
            std::fprintf(stderr, "velmora: %s\n", read.message.c_str());
            return 2;
        }
        g_pendingReplay = std::move(read.replay);
        if (!opts.clipFile.empty()) opts.headless = true;
    }
    // Backing up and restoring the record, here or in the cloud, need no content; everything else does.
    if (opts.exportSave.empty() && opts.importSave.empty() && !opts.cloudSave && !opts.cloudLoad && !ChooseContent())
        return 1;
    if (!opts.screensDir.empty() && !opts.screensInWindow) opts.headless = true; // pictures only
    // A window run without a display stops before it touches anything.
    const bool opensWindow = !opts.headless && opts.exportSave.empty() && opts.importSave.empty() &&
                             opts.renderSoundsDir.empty() && !opts.cloudSave && !opts.cloudLoad;
    if (opensWindow) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            Log::Error("cannot start the video system: %s", SDL_GetError());
            return 1;
        }
        if (const char* why = NoDisplay()) {
            Log::Error("%s", why);
            SDL_Quit();
            return 1;
        }
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    // Review pictures come out the same from run to run unless a seed says otherwise.
    const uint64_t unseeded = !opts.screensDir.empty()
                                  ? 1
                                  : static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    Random::Seed(opts.seedGiven ? opts.seed : unseeded);
    if (opts.headless) Screen::Set(opts.width, opts.height);
    // Rendering the sounds reads only content: it needs no data folder, so no running game stops it.
    if (!opts.renderSoundsDir.empty()) return RenderSoundsToWav(opts.renderSoundsDir) ? 0 : 1;
    std::optional<std::filesystem::path> dirOverride;
    if (!opts.dataDir.empty()) dirOverride = std::filesystem::path(opts.dataDir);
    std::filesystem::path dataDir = DataDirectory(dirOverride);
    Log::Info("data folder: %s", dataDir.string().c_str());
    g_atlasCacheDir = CacheDirectory();
    if (g_pendingReplay) return RunReplayCommand(opts, dataDir);
    // A folder that could not be made was told once, above: the run goes on keeping nothing, and
    // the lock, the store, the replays and the exit add no lines of their own about it.
    const bool folderMissing = !std::filesystem::is_directory(dataDir);
    if (!folderMissing) g_replaysDir = dataDir / "replays";
    // Two processes on one folder would write their records over each other: the second one
    // stops before it reads or changes anything. Held until the process ends.
    static DataFolderLock folderLock(dataDir);
    if (folderLock.state() == DataFolderLock::State::InUse) {
        std::string who = folderLock.holder() > 0 ? " (process " + std::to_string(folderLock.holder()) + ")" : "";
        std::fprintf(stderr, "velmora: the data folder %s is in use by another velmora%s; nothing was changed\n",
                     dataDir.string().c_str(), who.c_str());
        return 1;
    }
    if (folderLock.state() == DataFolderLock::State::Unavailable && !folderMissing)
        Log::Warn("data folder: %s; another velmora could use it at the same time", folderLock.why().c_str());
    if (folderMissing) SetPrefs(std::make_shared<UnkeptPreferences>());
    else SetPrefs(SqlitePreferences::OpenInDirectory(dataDir));
    SetAnalytics(std::make_shared<FileAnalytics>(dataDir / "analytics.jsonl", Prefs()));
    if (opts.headless) SetApp(std::make_shared<RecordingAppServices>());
    else SetApp(std::make_shared<DesktopAppServices>());
    // Backing up, restoring and the cloud commands reach no outside service but the cloud.
    if (!opts.exportSave.empty()) return ExportSave(opts.exportSave);
    if (!opts.importSave.empty()) return ImportSave(opts.importSave);
    if (opts.cloudSave || opts.cloudLoad) return RunCloudCommand(opts.cloudSave, opts.cloudUrl, opts.cloudUser, cloudPassword);
    // The outside services of the desktop: house ads, remote settings over HTTP (cached in the
    // data folder), the gift pages' copies in the data folder.
    auto houseAds = std::make_shared<HouseAds>();
    // Development builds run the ads in test mode, where loads can be made to fail.
    if (const char* fail = std::getenv("VELMORA_HOUSE_ADS_FAIL")) {
        const std::string which = fail;
        houseAds->ForceFailures((which.find("interstitial") != std::string::npos ? kAdInterstitial : 0) |
                                (which.find("video") != std::string::npos ? kAdNonSkippableVideo : 0));
    }
    SetAds(houseAds);
    SetRemote(std::make_shared<HttpRemoteSettings>(Build().remoteSettingsUrl, dataDir / "remote_settings.json"));
    PrezzyAdsClient::persistentDataPath = dataDir;
    SetWebViewFactory(WebKitWebViewFactory());
    if (opts.headless) {
        SetGameWindowArea({0, 0, opts.width, opts.height});
        SetWebViewWaitPerFrameMs(16); // a page loads on the real clock
    }
    InstallCloud(opts, cloudPassword);
    if (!opts.consent.empty()) {
        // The same answer the privacy page would store.
        Prefs().SetInt("result_gdpr", 1);
        Prefs().SetInt("result_gdpr_sdk", opts.consent == "personalised" ? 1 : 0);
    }
    if (!opts.eventsFile.empty() && !Events::Open(opts.eventsFile)) return 2;

    int rc;
    {
        Engine eng;
        AudioSystem::Options audio;
        audio.openDevice = !opts.headless; // headless runs play on the frame clock
        audio.contentDir = ContentDir() + "/audio";
        // Nobody hears a headless run: its music is never made (--render-sounds makes its own).
        audio.library.renderMusic = !opts.headless;
        audio.library.synthesizeEffects = !opts.headless; // timed by the silent mixer only
        std::thread audioStart;
        if (opts.headless) {
            AudioSystem::Start(audio);
            Audio::mixer().SetSilent(true);
        } else {
            g_startAudio = [&] { audioStart = std::thread([&audio] { AudioSystem::Start(audio); }); };
            g_waitForAudio = [&] {
                if (audioStart.joinable()) audioStart.join();
            };
        }
        if (Interrupted()) rc = InterruptedStartup();
        else rc = opts.headless ? RunHeadless(eng, opts) : RunWindowTimed(eng, opts);
        if (g_waitForAudio) g_waitForAudio();
        g_startAudio = g_waitForAudio = nullptr;
        AudioSystem::Stop();
    }
    SetSavedGames(nullptr); // its worker ends here, cutting off a request still running
    if (rc > kInterruptedBase) {
        Events::Close();
        return rc;
    }
    // Output that could not be written is a failed run, whatever else went well.
    if (!Prefs().Flush()) {
        if (!folderMissing) Log::Error("the save record could not be stored in %s", dataDir.string().c_str());
        if (rc == 0) rc = 1;
    }
    if (!Events::Close() && rc == 0) rc = 1;
    if (rc == 0 && Log::ErrorCount() > 0) Log::Warn("%d error lines in this run", Log::ErrorCount());
    return rc;
}
