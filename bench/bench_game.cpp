// The whole game headless: the start scene, then the menu demo fighting in random arenas for a
// minute of the game loop's clock, as `velmora --headless --seconds 60` runs it (no drawing);
// and a minute of play with the pointer bot as the player (`--autoplay`), figures prefixed
// `autoplay_`.
// Measured: wall time of the loop, how many times faster than real time it runs, each frame's
// cost, the peak resident memory, and the frame's cost over the physics step it contains.
//
// The physics step is timed by two engine systems registered around the physics world's own:
// systems of a phase run in the order they were added, so one stamps the time just before the
// step and the other adds up the time just after. Contact callbacks run inside the step and
// count as physics.
//
// Audio: headless, the mixer has no device and renders on the frame clock, inside the frame. The
// game on a device mixes on the audio device's own thread instead, so the game-thread figures
// (realtime_factor, frame times, engine_over_physics_ratio) leave the mixing out; it is timed the
// same way as the physics, around the audio system's end-of-frame hook, and reported on its own:
// mixer_core_share is the part of a core the audio thread needs to keep up in real time, and
// realtime_factor_mixing_on_game_thread is the headless run with everything on one thread. The
// hook's bookkeeping besides rendering (snapshot fades, releasing finished clips) stays on the game
// thread on a device too; it is a loop over a few dozen voices, counted with the mixing here.
#include "BenchContent.h"
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "app/AutoPlayer.h"
#include "engine/physics/Physics2D.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprites.h"
#include "engine/ui/UI.h"
#include "fighters/Character.h"
#include "scenes/Game.h"
#include "platform/AppServices.h"
#include "platform/MemoryPreferences.h"
#include "platform/Preferences.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr float kDt = 1.0f / 60.0f;
constexpr int kFrames = 60 * 60; // one minute of the loop's clock

struct Run {
    double startupSeconds = 0;
    double wallSeconds = 0;    // the frame loop only
    double physicsSeconds = 0; // inside the physics steps
    double mixSeconds = 0;     // rendering audio (on the audio thread on a device)
    double gameSeconds = 0;    // scaled game time (slow motion runs it slower)
    double loopSeconds = 0;    // frames x 1/60
    int rounds = 0;            // broken gems
    int errors = 0;
    std::vector<double> frameUs; // game thread: without the mixing
    double uiSeconds = 0;          // the UI's change check and ray casts
    double stillSeconds = 0;       // frames without a layout pass (nothing on screen moved)
    double stillUiSeconds = 0;     // the UI's part of those
    // Of those, frames where the pointer also stayed put, unpressed: no moving knob or marker,
    // no press, so nothing the HUD shows changed (the bot between its taps and drags).
    double idleSeconds = 0, idleUiSeconds = 0;
    int idleFrames = 0;
    std::vector<double> physicsUs; // each frame's physics steps
    std::vector<int> bodies;       // bodies in the physics world after each frame
    // Rounds: the frame a scene began to be built and the frame its gem broke (-1: no round).
    std::vector<std::pair<int, int>> roundFrames;
    double gameThreadSeconds() const { return wallSeconds - mixSeconds; }
};

std::vector<Run> g_runs;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

Run PlayDemo(uint64_t seed, bool withAudio, bool autoplay = false, int frames = kFrames, bool countBodies = false) {
    Run run;
    run.frameUs.reserve(static_cast<size_t>(frames));
    run.physicsUs.reserve(static_cast<size_t>(frames));
    run.bodies.reserve(static_cast<size_t>(frames));
    vm::Random::Seed(seed);
    vm::Screen::Set(1280, 720);
    vm::SetPrefs(std::make_shared<vm::MemoryPreferences>());
    vm::SetApp(std::make_shared<vm::RecordingAppServices>());
    vm::Prefs().SetInt("result_gdpr", 1); // answered ahead, as --consent does
    vm::Prefs().SetInt("result_gdpr_sdk", 1);
    const int errorsBefore = vm::Log::ErrorCount();
    // Counted from the defeat event itself: an events listener would make every event build its
    // JSON line, which a run without --events never does.
    int rounds = 0;
    int frame = 0;
    Character::OnGemDestroyed.Add(&rounds, [&](Character*) {
        ++rounds;
        if (!run.roundFrames.empty() && run.roundFrames.back().second < 0) run.roundFrames.back().second = frame;
    });

    const auto t0 = Clock::now();
    {
        vm::Engine eng;
        Clock::time_point stepStart;
        double physics = 0;
        eng.AddSystem(vm::Phase::FixedStep, [&](float) { stepStart = Clock::now(); });
        vm::Physics2D::Install();
        eng.AddSystem(vm::Phase::FixedStep, [&](float) { physics += Seconds(Clock::now() - stepStart); });

        Clock::time_point mixStart;
        double mixing = 0;
        if (withAudio) {
            vm::AudioSystem::Options audio;
            audio.openDevice = false;
            eng.AddSystem(vm::Phase::EndOfFrame, [&](float) { mixStart = Clock::now(); });
            vm::AudioSystem::Start(audio);
            eng.AddSystem(vm::Phase::EndOfFrame, [&](float) { mixing += Seconds(Clock::now() - mixStart); });
        }
        InstallGame(GameConfig{.headless = true, .consent = "personalised"});
        eng.AddSceneBuildingHandler([&](int) {
            if (!run.roundFrames.empty() && run.roundFrames.back().second < 0) run.roundFrames.pop_back();
            run.roundFrames.emplace_back(frame, -1);
        });
        eng.LoadSceneNow(0);
        const auto loopStart = Clock::now();
        run.startupSeconds = Seconds(loopStart - t0);

        std::unique_ptr<AutoPlayer> bot;
        if (autoplay) bot = std::make_unique<AutoPlayer>(seed);
        vm::UI::SetTiming(true);
        vm::Vec2 lastPointer = vm::Input::mousePosition();
        for (int f = 0; f < frames && !eng.quitRequested(); ++f) {
            frame = f;
            vm::Input::BeginFrame();
            if (bot) bot->Step(kDt);
            const double mixedBefore = mixing;
            const double physicsBefore = physics;
            const double uiBefore = vm::UI::SecondsSpent();
            const int passesBefore = vm::UI::LayoutPasses();
            const auto a = Clock::now();
            eng.Frame(kDt);
            const double seconds = Seconds(Clock::now() - a) - (mixing - mixedBefore);
            run.frameUs.push_back(seconds * 1e6);
            run.physicsUs.push_back((physics - physicsBefore) * 1e6);
            if (countBodies) run.bodies.push_back(vm::Physics2D::stats().bodies);

            const double ui = vm::UI::SecondsSpent() - uiBefore;
            run.uiSeconds += ui;
            if (vm::UI::LayoutPasses() == passesBefore) {
                run.stillSeconds += seconds;
                run.stillUiSeconds += ui;
                const vm::Vec2 at = vm::Input::mousePosition();
                const bool pointerIdle = at.x == lastPointer.x && at.y == lastPointer.y &&
                                         !vm::Input::GetMouseButton(0) && !vm::Input::GetMouseButtonUp(0) &&
                                         vm::Input::fingers().empty();
                if (pointerIdle) {
                    run.idleSeconds += seconds;
                    run.idleUiSeconds += ui;
                    ++run.idleFrames;
                }
            }
            lastPointer = vm::Input::mousePosition();
        }
        if (!run.roundFrames.empty() && run.roundFrames.back().second < 0) run.roundFrames.pop_back();
        vm::UI::SetTiming(false);
        run.wallSeconds = Seconds(Clock::now() - loopStart);
        run.physicsSeconds = physics;
        run.mixSeconds = mixing;
        run.gameSeconds = eng.time().time;
        run.loopSeconds = eng.time().unscaledTime;
        eng.ApplicationQuit();
        vm::AudioSystem::Stop();
    }
    Character::OnGemDestroyed.Remove(&rounds);
    run.rounds = rounds;
    run.errors = vm::Log::ErrorCount() - errorsBefore;
    return run;
}

std::vector<Run> g_silentRuns;
std::vector<Run> g_autoplayRuns;

void PlayDemos(benchmark::State& state, bool withAudio, std::vector<Run>& into, bool autoplay = false) {
    uint64_t seed = 1;
    for (auto _ : state) {
        Run run = PlayDemo(seed++, withAudio, autoplay);
        state.SetIterationTime(run.gameThreadSeconds());
        state.counters["rounds"] = run.rounds;
        state.counters["realtime_x"] = run.loopSeconds / run.gameThreadSeconds();
        into.push_back(std::move(run));
    }
}
void BM_DemoMinute(benchmark::State& state) { PlayDemos(state, true, g_runs); }
// The same without the audio system (sounds go to the silent stand-in): what the mixer costs.
void BM_DemoMinuteSilent(benchmark::State& state) { PlayDemos(state, false, g_silentRuns); }
// The player's side played by the pointer bot: input, the player's controller and the controls.
void BM_AutoplayMinute(benchmark::State& state) { PlayDemos(state, true, g_autoplayRuns, true); }
BENCHMARK(BM_DemoMinute)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutoplayMinute)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DemoMinuteSilent)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Rounds, start against end: seeds 1-5, three minutes each of the demo and of play. A round's
// first seconds are its frames 1 to 4 s after its scene began to be built (the fighters placed,
// the physics world fresh); its late frames the last 3 s before its gem broke, in rounds of at
// least 8 s. What a round leaves behind (frozen debris, stuck weapons, severed parts) is in the
// world by then. late_round_frame_ratio_* is the worst round's median late frame over its median
// first-seconds frame (with that round's length and bodies); _pooled_ the same over all rounds'
// frames at once. Medians, so a few frames of another process's work do not decide a figure.
// engine_over_physics_* is the frames' game-thread time (mixing left out) over their physics
// steps, summed over all five runs. The runs follow each other in one process, as the minute
// runs above do, so a seed here is not the game `velmora --seed N` plays.
constexpr int kRoundFrames = 3 * 60 * 60;
constexpr int kRoundSeeds = 5;

struct RoundFigures {
    std::vector<double> startUs, lateUs, startPhysicsUs, latePhysicsUs;
    double lateBodies = 0;
    int mostBodies = 0;
    int lateFrames = 0;
    double worstRatio = 0, worstSeconds = 0; // the round whose late frames cost most over its start
    int worstBodies = 0;
    int rounds = 0;
    double frameSeconds = 0, physicsSeconds = 0;
};
RoundFigures g_roundsDemo, g_roundsPlay;

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

void Gather(const Run& run, RoundFigures& into) {
    constexpr int kStartFrom = 60, kStartTo = 4 * 60, kLate = 3 * 60, kShortest = 8 * 60;
    for (auto [begin, end] : run.roundFrames) {
        if (end - begin < kShortest || end > static_cast<int>(run.frameUs.size())) continue;
        ++into.rounds;
        const auto frames = run.frameUs.begin();
        const double ratio = Median({frames + end - kLate, frames + end}) / Median({frames + begin + kStartFrom, frames + begin + kStartTo});
        if (ratio > into.worstRatio) {
            into.worstRatio = ratio;
            into.worstSeconds = (end - begin) / 60.0;
            into.worstBodies = static_cast<size_t>(end - 1) < run.bodies.size() ? run.bodies[static_cast<size_t>(end - 1)] : 0;
        }
        for (int f = begin + kStartFrom; f < begin + kStartTo; ++f) {
            into.startUs.push_back(run.frameUs[static_cast<size_t>(f)]);
            into.startPhysicsUs.push_back(run.physicsUs[static_cast<size_t>(f)]);
        }
        for (int f = end - kLate; f < end; ++f) {
            into.lateUs.push_back(run.frameUs[static_cast<size_t>(f)]);
            into.latePhysicsUs.push_back(run.physicsUs[static_cast<size_t>(f)]);
            if (static_cast<size_t>(f) < run.bodies.size()) into.lateBodies += run.bodies[static_cast<size_t>(f)];
            ++into.lateFrames;
        }
    }
    for (int n : run.bodies) into.mostBodies = std::max(into.mostBodies, n);
    for (double us : run.frameUs) into.frameSeconds += us * 1e-6;
    for (double us : run.physicsUs) into.physicsSeconds += us * 1e-6;
}

template <bool Play>
void BM_RoundStartAndEnd(benchmark::State& state) {
    for (auto _ : state) {
        RoundFigures figures;
        double seconds = 0;
        for (int seed = 1; seed <= kRoundSeeds; ++seed) {
            Run run = PlayDemo(static_cast<uint64_t>(seed), true, Play, kRoundFrames, true);
            seconds += run.gameThreadSeconds();
            Gather(run, figures);
        }
        state.SetIterationTime(seconds);
        state.counters["rounds"] = figures.rounds;
        (Play ? g_roundsPlay : g_roundsDemo) = std::move(figures);
    }
}
BENCHMARK(BM_RoundStartAndEnd<false>)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundStartAndEnd<true>)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A real fight drawn by the software renderer at 1280 x 720, as the window's fallback and a
// headless screenshot draw it: the menu demo's fight, first 20 s without pixels (the draw lists
// only, as a headless run keeps them), then 10 s with every frame turned into pixels.
struct DrawRun {
    std::vector<double> listsMs; // the renderer's part of a frame without pixels
    std::vector<double> drawMs;  // the renderer's part of a frame with pixels
    std::vector<double> frameMs; // the whole frame with pixels
    int worldItems = 0;
};
// The menu demo at 1280 x 720 (the menu over the fight), the same at 2560 x 1440, and play with
// the fight HUD (the pointer bot as the player) at 1280 x 720.
DrawRun g_draw, g_draw1440, g_drawHud;

DrawRun DrawFight(int width, int height, bool play) {
    DrawRun run;
    vm::Random::Seed(3);
    vm::SetPrefs(std::make_shared<vm::MemoryPreferences>());
    vm::SetApp(std::make_shared<vm::RecordingAppServices>());
    vm::Prefs().SetInt("result_gdpr", 1);
    vm::Prefs().SetInt("result_gdpr_sdk", 1);
    {
        vm::Engine eng;
        auto renderer = vm::Renderer::CreateHeadless(width, height);
        vm::AtlasOptions atlas;
        atlas.density = vm::Sprites::DensityForScreen(height);
        vm::Sprites::Build(atlas);
        renderer->Attach(eng);
        vm::Physics2D::Install();
        InstallGame(GameConfig{.headless = true, .consent = "personalised"});
        eng.LoadSceneNow(0);
        std::unique_ptr<AutoPlayer> bot;
        if (play) bot = std::make_unique<AutoPlayer>(3);
        for (int f = 0; f < 20 * 60; ++f) {
            vm::Input::BeginFrame();
            if (bot) bot->Step(kDt);
            eng.Frame(kDt);
            run.listsMs.push_back(renderer->stats().milliseconds);
        }
        renderer->SetDrawEveryFrame(true);
        for (int f = 0; f < 10 * 60; ++f) {
            vm::Input::BeginFrame();
            if (bot) bot->Step(kDt);
            const auto a = Clock::now();
            eng.Frame(kDt);
            run.frameMs.push_back(Seconds(Clock::now() - a) * 1e3);
            run.drawMs.push_back(renderer->stats().milliseconds);
        }
        run.worldItems = renderer->stats().worldItems;
        eng.ApplicationQuit();
        renderer->Detach();
    }
    return run;
}

template <int Width, int Height, bool Play>
void BM_SoftwareFightFrame(benchmark::State& state) {
    for (auto _ : state) {
        DrawRun run = DrawFight(Width, Height, Play);
        double total = 0;
        for (double ms : run.drawMs) total += ms;
        state.SetIterationTime(total / 1e3);
        state.counters["world_items"] = run.worldItems;
        (Play ? g_drawHud : Height > 720 ? g_draw1440 : g_draw) = std::move(run);
    }
}
BENCHMARK(BM_SoftwareFightFrame<1280, 720, false>)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoftwareFightFrame<2560, 1440, false>)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoftwareFightFrame<1280, 720, true>)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The whole program as a test or a player runs it: `velmora --headless --seconds 300 --events
// FILE`, start-up, content, audio and the event log included, timed from outside. The program
// is the one built beside this bench (../app/velmora).
struct ProcessRun {
    double wallSeconds = 0;
    double peakRssMb = 0;
    int rounds = 0;
    int exitCode = -1;
};
std::vector<ProcessRun> g_process;
std::string g_velmora;

ProcessRun RunProcess(int seed) {
    ProcessRun run;
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("velmora-bench-" + std::to_string(getpid()) + "-" + std::to_string(seed));
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    const std::string seedText = std::to_string(seed), data = (dir / "data").string(), events = (dir / "events.jsonl").string();
    std::vector<std::string> args{g_velmora, "--headless", "--seconds", "300", "--seed", seedText, "--consent",
                                  "personalised", "--data-dir", data, "--events", events};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string content = "VELMORA_CONTENT=" + (fs::current_path() / "content").string();
    std::vector<std::string> envs{content, "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
    std::vector<char*> envp;
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    const auto t0 = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, g_velmora.c_str(), &files, nullptr, argv.data(), envp.data()) == 0) {
        // The child's own high-water mark, read while it runs: its rusage maxrss would start from
        // this bench's (a spawned child's counter begins at the parent's peak).
        int status = 0;
        double hwmKb = 0;
        const std::string statusFile = "/proc/" + std::to_string(pid) + "/status";
        for (;;) {
            std::ifstream st(statusFile);
            for (std::string line; std::getline(st, line);)
                if (line.rfind("VmHWM:", 0) == 0) hwmKb = std::max(hwmKb, std::atof(line.c_str() + 6));
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                run.wallSeconds = Seconds(Clock::now() - t0);
                run.peakRssMb = hwmKb / 1024.0;
                run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            if (done < 0) break;
            usleep(20000);
        }
    }
    posix_spawn_file_actions_destroy(&files);
    std::ifstream in(events);
    for (std::string line; std::getline(in, line);) run.rounds += line.find("\"gem_destroyed\"") != std::string::npos;
    fs::remove_all(dir, ec);
    return run;
}

void BM_WholeProcess(benchmark::State& state) {
    int seed = 1;
    for (auto _ : state) {
        ProcessRun run = RunProcess(seed++);
        state.SetIterationTime(run.wallSeconds);
        state.counters["rounds"] = run.rounds;
        g_process.push_back(run);
    }
}
BENCHMARK(BM_WholeProcess)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

const Run* Quickest(const std::vector<Run>& runs) {
    if (runs.empty()) return nullptr;
    return &*std::min_element(runs.begin(), runs.end(), [](const Run& a, const Run& b) {
        return a.gameThreadSeconds() < b.gameThreadSeconds();
    });
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

double PeakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0; // kilobytes on Linux
}

} // namespace

int main(int argc, char** argv) {
    if (!bench::EnterContentRoot("bench_game")) return 1;
    {
        std::error_code ec;
        g_velmora = (std::filesystem::canonical("/proc/self/exe", ec).parent_path().parent_path() / "app" / "velmora").string();
    }
    vm::Log::SetQuiet(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The quickest run: the least disturbed by whatever else the machine is doing.
    if (const Run* silent = Quickest(g_silentRuns)) {
        std::printf("figure realtime_factor_without_audio %.1f\n", silent->loopSeconds / silent->wallSeconds);
        std::printf("figure engine_over_physics_ratio_without_audio %.3f\n",
                    silent->physicsSeconds > 0 ? silent->wallSeconds / silent->physicsSeconds : 0.0);
    }
    if (const Run* play = Quickest(g_autoplayRuns)) {
        std::printf("figure autoplay_rounds %d\n", play->rounds);
        std::printf("figure autoplay_error_lines %d\n", play->errors);
        std::printf("figure autoplay_realtime_factor %.1f\n", play->loopSeconds / play->gameThreadSeconds());
        std::printf("figure autoplay_frame_p50_us %.0f\n", Percentile(play->frameUs, 0.50));
        std::printf("figure autoplay_frame_p99_us %.0f\n", Percentile(play->frameUs, 0.99));
        std::printf("figure autoplay_ui_share %.4f\n", play->uiSeconds / play->gameThreadSeconds());
        std::printf("figure autoplay_ui_share_still %.4f\n", play->stillUiSeconds / play->stillSeconds);
        if (play->idleFrames > 0) {
            std::printf("figure autoplay_ui_share_idle %.4f\n", play->idleUiSeconds / play->idleSeconds);
            std::printf("figure autoplay_idle_frames %d\n", play->idleFrames);
        }
        std::printf("figure autoplay_engine_over_physics_ratio %.3f\n",
                    play->physicsSeconds > 0 ? play->gameThreadSeconds() / play->physicsSeconds : 0.0);
    }
    for (bool play : {false, true}) {
        const RoundFigures& r = play ? g_roundsPlay : g_roundsDemo;
        if (r.frameSeconds == 0) continue; // not run
        const char* mode = play ? "play" : "demo";
        if (r.physicsSeconds <= 0) {
            std::fprintf(stderr, "bench_game: no physics steps in the %s runs; their figures mean nothing\n", mode);
            return 1;
        }
        std::printf("figure engine_over_physics_%s %.3f\n", mode, r.frameSeconds / r.physicsSeconds);
        if (r.lateUs.empty() || r.startUs.empty()) {
            // Play rounds can outlast the runs; the demo's never do.
            if (!play) {
                std::fprintf(stderr, "bench_game: no demo round of 8 s or more ended in %d runs\n", kRoundSeeds);
                return 1;
            }
            continue;
        }
        std::printf("figure late_round_frame_ratio_%s %.3f\n", mode, r.worstRatio);
        std::printf("figure late_round_frame_ratio_round_s_%s %.1f\n", mode, r.worstSeconds);
        std::printf("figure late_round_frame_ratio_bodies_%s %d\n", mode, r.worstBodies);
        std::printf("figure late_round_frame_ratio_pooled_%s %.3f\n", mode,
                    Percentile(r.lateUs, 0.5) / Percentile(r.startUs, 0.5));
        std::printf("figure late_round_physics_ratio_%s %.3f\n", mode,
                    Percentile(r.latePhysicsUs, 0.5) / Percentile(r.startPhysicsUs, 0.5));
        std::printf("figure late_round_frame_p50_us_%s %.1f\n", mode, Percentile(r.lateUs, 0.5));
        std::printf("figure round_start_frame_p50_us_%s %.1f\n", mode, Percentile(r.startUs, 0.5));
        std::printf("figure late_round_bodies_%s %.0f\n", mode, r.lateBodies / r.lateFrames);
        std::printf("figure most_bodies_%s %d\n", mode, r.mostBodies);
        std::printf("figure late_round_rounds_%s %d\n", mode, r.rounds);
    }
    if (!g_process.empty()) {
        std::vector<double> walls;
        double peak = 0;
        int rounds = 0, failed = 0;
        for (const ProcessRun& p : g_process) {
            walls.push_back(p.wallSeconds);
            peak = std::max(peak, p.peakRssMb);
            rounds += p.rounds;
            failed += p.exitCode != 0;
        }
        if (failed) {
            std::fprintf(stderr, "bench_game: %s failed in %d of %zu runs; its figures mean nothing\n", g_velmora.c_str(),
                         failed, g_process.size());
            return 1;
        }
        std::printf("figure process_realtime_factor %.1f\n", 300.0 / Percentile(walls, 0.5));
        std::printf("figure process_wall_s %.3f\n", Percentile(walls, 0.5));
        std::printf("figure process_peak_rss_mb %.1f\n", peak);
        std::printf("figure process_rounds_per_300s %.1f\n", static_cast<double>(rounds) / static_cast<double>(g_process.size()));
    }
    if (!g_draw.drawMs.empty()) {
        std::printf("figure software_fight_frame_ms %.2f\n", Percentile(g_draw.drawMs, 0.5));
        std::printf("figure software_fight_frame_p95_ms %.2f\n", Percentile(g_draw.drawMs, 0.95));
        std::printf("figure software_fight_whole_frame_ms %.2f\n", Percentile(g_draw.frameMs, 0.5));
        std::printf("figure draw_lists_ms %.3f\n", Percentile(g_draw.listsMs, 0.5));
    }
    if (!g_draw1440.drawMs.empty())
        std::printf("figure software_fight_frame_with_menu_1440p_ms %.2f\n", Percentile(g_draw1440.drawMs, 0.5));
    if (!g_drawHud.drawMs.empty()) {
        std::printf("figure software_fight_frame_with_hud_ms %.2f\n", Percentile(g_drawHud.drawMs, 0.5));
        std::printf("figure software_fight_frame_with_hud_p95_ms %.2f\n", Percentile(g_drawHud.drawMs, 0.95));
    }
    const Run* quickest = Quickest(g_runs);
    if (!quickest) return 0;
    const Run& r = *quickest;
    std::printf("figure startup_ms %.0f\n", r.startupSeconds * 1e3);
    std::printf("figure demo_wall_s %.3f\n", r.gameThreadSeconds());
    std::printf("figure demo_rounds %d\n", r.rounds);
    std::printf("figure demo_error_lines %d\n", r.errors);
    std::printf("figure game_seconds_per_wall_second %.1f\n", r.gameSeconds / r.gameThreadSeconds());
    std::printf("figure frame_p50_us %.0f\n", Percentile(r.frameUs, 0.50));
    std::printf("figure frame_max_us %.0f\n", Percentile(r.frameUs, 1.0));
    std::printf("figure physics_share %.3f\n", r.physicsSeconds / r.gameThreadSeconds());
    std::printf("figure realtime_factor %.1f\n", r.loopSeconds / r.gameThreadSeconds());
    std::printf("figure realtime_factor_mixing_on_game_thread %.1f\n", r.loopSeconds / r.wallSeconds);
    std::printf("figure mixer_core_share %.4f\n", r.mixSeconds / r.loopSeconds);
    std::printf("figure frame_p99_us %.0f\n", Percentile(r.frameUs, 0.99));
    std::printf("figure peak_rss_mb %.1f\n", PeakRssMb());
    std::printf("figure engine_over_physics_ratio %.3f\n",
                r.physicsSeconds > 0 ? r.gameThreadSeconds() / r.physicsSeconds : 0.0);
    return 0;
}
