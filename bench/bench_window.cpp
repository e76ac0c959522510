// The game in a window, as a player starts it: `velmora --autoplay --seconds 12` on a virtual
// display (Xvfb, drawn by Mesa), timed and weighed from outside. Each pair of runs is a cold start
// (an empty $XDG_CACHE_HOME: the atlas cache is built and written, Mesa's own caches too) and a
// warm one (the second start, with those caches). Figures are the medians of the runs:
//
//   window_peak_rss_cold_mb / _warm_mb   the game's own high-water mark (VmHWM, sampled)
//   window_first_frame_cold_ms / _warm_ms  from the spawn to the first frame presented
//   window_frame_periods_over_20ms_pct   of the periods between presents, after the first 2 s
//   window_frame_period_p99_ms           the same periods' 99th percentile
//   window_fps                           presents a second over the same part
//   window_frame_work_p99_ms             from a present to the next frame's drawing done (its
//                                        update and drawing, the GPU's part included), p99
//   window_frames_late_pct               frames whose work took longer than a period
//
// The game writes when it presents each frame (--frame-times FILE). Sound goes to SDL's dummy
// audio driver, which still runs the device thread and asks the mixer for every buffer on the
// real clock, so the mixing and the music worker cost what they do with a sound card.
//
// The game is the one built beside this bench (../app/velmora), or the one $VELMORA_GAME names;
// $VELMORA_WINDOW_RUNS sets the number of pairs (3), $VELMORA_WINDOW_SECONDS their length (12).
// Without Xvfb, or with content or a game that cannot start, it says so and exits non-zero.
#include "BenchContent.h"
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kSteadyAfterMs = 2000; // the start-up's first seconds are not pacing
constexpr double kLongPeriodMs = 20;

struct WindowRun {
    bool cold = false;
    double peakRssMb = 0;
    double firstFrameMs = 0;
    double overPct = 0;
    double p99Ms = 0;
    double fps = 0;
    size_t periods = 0;
    double workP99Ms = -1;     // -1: the game does not say when its frames were drawn
    double lateFramesPct = -1; // frames whose work took longer than a period
};

std::string g_game;
std::string g_xvfb;
std::string g_display;
pid_t g_xvfbPid = -1;
int g_seconds = 12;
std::vector<WindowRun> g_runs;
std::string g_failure; // the first run that failed, and why

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

std::string FindInPath(const char* name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (dir.empty()) continue;
        const std::string file = dir + "/" + name;
        if (access(file.c_str(), X_OK) == 0) return file;
    }
    return {};
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> p;
    for (auto& t : texts) p.push_back(t.data());
    p.push_back(nullptr);
    return p;
}

// A virtual display of its own: Xvfb picks a free number and writes it to a pipe.
bool StartDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    std::vector<std::string> args{g_xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x720x24",
                                  "-nolisten", "tcp"};
    auto argv = Pointers(args);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    const bool spawned = posix_spawn(&g_xvfbPid, g_xvfb.c_str(), &files, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&files);
    close(fds[1]);
    if (!spawned) {
        g_xvfbPid = -1;
        close(fds[0]);
        return false;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < until && poll(&p, 1, 200) >= 0) {
        if (!(p.revents & (POLLIN | POLLHUP))) continue;
        char buf[32];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, static_cast<size_t>(n));
        if (number.find('\n') != std::string::npos) break;
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
    g_display = ":" + number;
    return true;
}

void StopDisplay() {
    if (g_xvfbPid <= 0) return;
    kill(g_xvfbPid, SIGTERM);
    int status = 0;
    waitpid(g_xvfbPid, &status, 0);
    g_xvfbPid = -1;
}

bool Fail(const std::string& why) {
    if (g_failure.empty()) g_failure = why;
    return false;
}

std::string Tail(const fs::path& file) {
    std::ifstream in(file);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return all.size() > 2000 ? all.substr(all.size() - 2000) : all;
}

// One start of the game in the window; false (and g_failure) when it did not run to its end.
bool RunWindow(const fs::path& dir, const fs::path& cache, bool cold, int seed, WindowRun& run) {
    std::error_code ec;
    fs::create_directories(dir / "home", ec);
    fs::create_directories(cache, ec);
    const fs::path frames = dir / "frames.txt", log = dir / "log.txt";
    std::vector<std::string> args{g_game,        "--autoplay",  "--seconds", std::to_string(g_seconds),
                                  "--seed",      std::to_string(seed), "--consent", "personalised",
                                  "--size",      "1280x720",    "--data-dir", (dir / "data").string(),
                                  "--frame-times", frames.string()};
    std::vector<std::string> env{"DISPLAY=" + g_display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                 "XDG_CACHE_HOME=" + cache.string(), "HOME=" + (dir / "home").string(),
                                 "VELMORA_CONTENT=" + (fs::current_path() / "content").string()};
    for (const char* keep : {"PATH", "XDG_RUNTIME_DIR", "LANG"})
        if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
    auto argv = Pointers(args);
    auto envp = Pointers(env);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    run.cold = cold;
    pid_t pid = 0;
    const auto spawnedAt = Clock::now();
    const bool spawned = posix_spawn(&pid, g_game.c_str(), &files, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&files);
    if (!spawned) return Fail("cannot start " + g_game + ": " + std::strerror(errno));
    // The child's own high-water mark, read while it runs (its rusage maxrss would start from this
    // bench's).
    const std::string statusFile = "/proc/" + std::to_string(pid) + "/status";
    const auto deadline = spawnedAt + std::chrono::seconds(g_seconds + 90);
    double hwmKb = 0;
    int status = 0;
    for (;;) {
        std::ifstream st(statusFile);
        for (std::string line; std::getline(st, line);)
            if (line.rfind("VmHWM:", 0) == 0) hwmKb = std::max(hwmKb, std::atof(line.c_str() + 6));
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0) return Fail("lost the game's process");
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return Fail("the game ran past its " + std::to_string(g_seconds) + " s:\n" + Tail(log));
        }
        usleep(20000);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return Fail("the game failed (status " + std::to_string(status) + "):\n" + Tail(log));
    run.peakRssMb = hwmKb / 1024.0;

    std::ifstream in(frames);
    std::string header;
    long long startNs = 0;
    if (std::getline(in, header) && header.rfind("# start_ns ", 0) == 0) startNs = std::atoll(header.c_str() + 11);
    std::vector<double> ms, drawn; // a game that writes one column leaves drawn empty
    for (std::string line; std::getline(in, line);) {
        double p = 0, d = 0;
        const int n = std::sscanf(line.c_str(), "%lf %lf", &p, &d);
        if (n < 1) continue;
        ms.push_back(p);
        if (n == 2) drawn.push_back(d);
    }
    if (drawn.size() != ms.size()) drawn.clear();
    if (startNs <= 0 || ms.size() < 2) return Fail("the game wrote no frame times to " + frames.string() + ":\n" + Tail(log));
    // Both clocks are the system's monotonic one: the game's start is put on the bench's time line.
    const double spawnNs = static_cast<double>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(spawnedAt.time_since_epoch()).count());
    run.firstFrameMs = (static_cast<double>(startNs) - spawnNs) / 1e6 + ms.front();
    std::vector<double> periods, work;
    double from = -1, to = -1;
    for (size_t i = 1; i < ms.size(); ++i) {
        if (ms[i - 1] < ms.front() + kSteadyAfterMs) continue;
        if (from < 0) from = ms[i - 1];
        to = ms[i];
        periods.push_back(ms[i] - ms[i - 1]);
        // From the last present to this frame's drawing done: its input, update and drawing
        // (the GPU's part included), when the frame begins right after the last present.
        if (!drawn.empty()) work.push_back(drawn[i] - ms[i - 1]);
    }
    if (periods.size() < 60) return Fail("fewer than 60 frames after the first 2 s:\n" + Tail(log));
    const auto over = std::count_if(periods.begin(), periods.end(), [](double p) { return p > kLongPeriodMs; });
    run.overPct = 100.0 * static_cast<double>(over) / static_cast<double>(periods.size());
    run.p99Ms = Percentile(periods, 0.99);
    run.fps = static_cast<double>(periods.size()) / ((to - from) / 1e3);
    run.periods = periods.size();
    if (!work.empty()) {
        run.workP99Ms = Percentile(work, 0.99);
        const auto late = std::count_if(work.begin(), work.end(), [](double w) { return w > 1000.0 / 60; });
        run.lateFramesPct = 100.0 * static_cast<double>(late) / static_cast<double>(work.size());
    }
    return true;
}

void BM_WindowColdAndWarm(benchmark::State& state) {
    int seed = 1;
    for (auto _ : state) {
        const fs::path dir = fs::temp_directory_path() / ("velmora-window-" + std::to_string(getpid()) + "-" + std::to_string(seed));
        std::error_code ec;
        fs::remove_all(dir, ec);
        double seconds = 0;
        for (bool cold : {true, false}) {
            WindowRun run;
            if (!RunWindow(dir / (cold ? "cold" : "warm"), dir / "cache", cold, seed, run)) {
                state.SkipWithError(g_failure.c_str());
                fs::remove_all(dir, ec);
                return;
            }
            std::printf("run seed %d %s: peak %.1f MB, first frame %.0f ms, periods over 20 ms %.2f %%, p99 %.2f ms, "
                        "%.2f fps (%zu periods); frames' work p99 %.2f ms, over a period %.2f %%; load %s\n",
                        seed, cold ? "cold" : "warm", run.peakRssMb, run.firstFrameMs, run.overPct, run.p99Ms, run.fps,
                        run.periods, run.workP99Ms, run.lateFramesPct, LoadAverage().c_str());
            std::fflush(stdout);
            seconds += run.firstFrameMs / 1e3;
            g_runs.push_back(run);
        }
        state.SetIterationTime(seconds);
        fs::remove_all(dir, ec);
        ++seed;
    }
}

double Median(bool cold, double WindowRun::*field) {
    std::vector<double> v;
    for (const WindowRun& r : g_runs)
        if (r.cold == cold) v.push_back(r.*field);
    return Percentile(v, 0.5);
}

double MedianAll(double WindowRun::*field) {
    std::vector<double> v;
    for (const WindowRun& r : g_runs) v.push_back(r.*field);
    return Percentile(v, 0.5);
}

int EnvNumber(const char* name, int fallback, int lo, int hi) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    const int n = std::atoi(v);
    return n >= lo && n <= hi ? n : fallback;
}

} // namespace

int main(int argc, char** argv) {
    if (!bench::EnterContentRoot("bench_window")) return 1;
    std::error_code ec;
    const fs::path here = fs::canonical("/proc/self/exe", ec).parent_path();
    if (const char* asked = std::getenv("VELMORA_GAME"); asked && *asked) g_game = asked;
    else if (fs::exists(here.parent_path() / "app" / "velmora", ec)) g_game = (here.parent_path() / "app" / "velmora").string();
    else g_game = (here / "velmora").string();
    if (access(g_game.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "bench_window: no game at %s; set VELMORA_GAME to a velmora program\n", g_game.c_str());
        return 1;
    }
    g_xvfb = FindInPath("Xvfb");
    if (g_xvfb.empty()) {
        std::fprintf(stderr, "bench_window: Xvfb is not installed (package xvfb); the window cannot be measured\n");
        return 1;
    }
    const int pairs = EnvNumber("VELMORA_WINDOW_RUNS", 3, 1, 50);
    g_seconds = EnvNumber("VELMORA_WINDOW_SECONDS", 12, 4, 600);
    if (!StartDisplay()) {
        std::fprintf(stderr, "bench_window: %s did not start a display\n", g_xvfb.c_str());
        StopDisplay();
        return 1;
    }
    std::printf("# %s on display %s, %d pairs of %d s runs, load average at start %s\n", g_game.c_str(),
                g_display.c_str(), pairs, g_seconds, LoadAverage().c_str());
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("BM_WindowColdAndWarm", BM_WindowColdAndWarm)
        ->Iterations(pairs)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    StopDisplay();
    if (!g_failure.empty()) {
        std::fprintf(stderr, "bench_window: %s\n", g_failure.c_str());
        return 1;
    }
    if (g_runs.empty()) return 0; // filtered out
    std::printf("# load average at the end %s\n", LoadAverage().c_str());
    std::printf("figure window_peak_rss_cold_mb %.1f\n", Median(true, &WindowRun::peakRssMb));
    std::printf("figure window_peak_rss_warm_mb %.1f\n", Median(false, &WindowRun::peakRssMb));
    std::printf("figure window_first_frame_cold_ms %.0f\n", Median(true, &WindowRun::firstFrameMs));
    std::printf("figure window_first_frame_warm_ms %.0f\n", Median(false, &WindowRun::firstFrameMs));
    std::printf("figure window_frame_periods_over_20ms_pct %.2f\n", MedianAll(&WindowRun::overPct));
    std::printf("figure window_frame_period_p99_ms %.2f\n", MedianAll(&WindowRun::p99Ms));
    std::printf("figure window_fps %.2f\n", MedianAll(&WindowRun::fps));
    if (MedianAll(&WindowRun::workP99Ms) >= 0) {
        std::printf("figure window_frame_work_p99_ms %.2f\n", MedianAll(&WindowRun::workP99Ms));
        std::printf("figure window_frames_late_pct %.2f\n", MedianAll(&WindowRun::lateFramesPct));
    }
    return 0;
}
