/*
 * Turns the recorder's last round into an MP4 by running this same program as a second process, so
 * the frame loop does not wait for the encoding. Panel callbacks only raise a request. Update
 * starts it once no clip is running; Start then writes the round to a temporary replay file and
 * launches a worker thread. The worker spawns the encoder, follows its pipes and leaves the
 * outcome in ok_ and result_ under the mutex, for Update or Close to report.
 */
#include "app/ClipSaver.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <cstdio>
#include <ctime>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/ContentRoot.h"
#include "app/RoundRecorder.h"
#include "app/replay/ReplayFile.h"
#include "engine/core/Log.h"
#include "engine/core/ContentFiles.h"
#include "ui/ClipPanel.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace vm;

ClipSaver::ClipSaver(RoundRecorder& recorder, fs::path program, fs::path dataDir)
    : recorder_(recorder), program_(std::move(program)), dataDir_(std::move(dataDir)) {
    // Both handlers only set flags; the work waits for Update. A second click before the start
    // replaces the first one's choice of waiting for the round's end or not.
    ClipPanel::OnSaveClip.Add(this, [this] {
        wanted_ = true;
        waitForRoundEnd_ = true; // the defeat's slow motion is still to come
    });
    ClipPanel::OnSaveLastRound.Add(this, [this] {
        wanted_ = true;
        waitForRoundEnd_ = false; // the round as far as it went
    });
}

ClipSaver::~ClipSaver() { Close(true); }

// Runs once: closed_ turns later calls into no-ops, so the destructor's Close(true) does nothing
// after an explicit Close(false). The handlers are removed first because they hold `this`. With
// `cancel` false a running encoder gets about 60 s (1200 waits of 50 ms) before it is stopped like
// a cancelled one.
void ClipSaver::Close(bool cancel) {
    if (closed_) return;
    closed_ = true;
    ClipPanel::OnSaveClip.Remove(this);
    ClipPanel::OnSaveLastRound.Remove(this);
    bool cancelled = false;
    if (!cancel) {
        // A run on the simulated clock outpaces the encoder; its clip is finished, within reason.
        for (int i = 0; i < 1200 && running_.load(); ++i) usleep(50 * 1000);
    }
    if (running_.load()) {
        // The player quits: the encoder is stopped and what it wrote so far goes. The worker sees
        // the flag if the encoder is only just starting.
        cancel_ = true;
        cancelled = true;
        // child_ is -1 while there is no encoder, and kill with -1 would signal every process the
        // user may signal, hence the test for a positive id.
        if (const int pid = child_.load(); pid > 0) kill(pid, SIGTERM);
        // It stops within a frame; one stuck inside the encoder is ended harder.
        for (int i = 0; i < 40 && running_.load(); ++i) usleep(50 * 1000);
        if (const int pid = child_.load(); pid > 0 && running_.load()) kill(pid, SIGKILL);
    }
    // After the join the outcome is final. finished_ still set means no Update has reported this
    // clip, so it is logged here; an encoder that succeeded in spite of the cancel leaves ok_ true
    // and counts as saved.
    if (worker_.joinable()) worker_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    if (cancelled && !ok_) Log::Info("clip: cancelled at quit; %s was not saved", target_.c_str());
    else if (finished_.load() && ok_) Log::Info("clip: saved %s", result_.c_str());
    else if (finished_.load()) Log::Warn("clip: not saved: %s", result_.c_str());
}

fs::path ClipSaver::VideosFolder() {
    // A relative XDG_VIDEOS_DIR is passed over in favour of HOME.
    if (const char* v = std::getenv("XDG_VIDEOS_DIR"); v && *v == '/') return fs::path(v) / "Velmora";
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / "Videos" / "Velmora";
    return {};
}

void ClipSaver::Update() {
    if (finished_.exchange(false)) {
        if (worker_.joinable()) worker_.join();
        std::lock_guard<std::mutex> lock(mutex_);
        if (ok_) Log::Info("clip: saved %s", result_.c_str());
        else Log::Warn("clip: not saved: %s", result_.c_str());
        if (ClipPanel* p = ClipPanel::instance) ok_ ? p->ShowSaved(result_) : p->ShowFailed(result_);
    }
    if (running_) {
        if (ClipPanel* p = ClipPanel::instance) p->ShowProgress(static_cast<float>(progress_.load()) / 100.0f);
        return;
    }
    // A request made during a clip stays in wanted_, since the return above leaves it untouched,
    // and several clicks collapse into one clip.
    if (wanted_ && !(waitForRoundEnd_ && recorder_.recording())) {
        wanted_ = false;
        Start();
    }
}

void ClipSaver::Start() {
    // Every refusal through this helper comes before running_ is set, so busy() stays false and a
    // later request can try again.
    auto fail = [](const std::string& why) {
        Log::Warn("clip: not saved: %s", why.c_str());
        if (ClipPanel* p = ClipPanel::instance) p->ShowFailed(why);
    };
    std::optional<replay::Replay> round = recorder_.LastRound();
    if (!round) return fail("no round was played yet");
    const fs::path folder = VideosFolder();
    if (folder.empty()) return fail("there is no videos folder (no HOME)");
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec)) return fail("cannot make the folder " + folder.string());
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    fs::path out = folder / (std::string("velmora-") + stamp + ".mp4");
    for (int n = 2; fs::exists(out, ec) && n < 100; ++n)
        out = folder / (std::string("velmora-") + stamp + "-" + std::to_string(n) + ".mp4");
    const fs::path source = fs::temp_directory_path(ec) / ("velmora-clip-" + std::to_string(getpid()) + ".vmreplay");
    std::string error;
    if (!replay::WriteFile(source.string(), replay::Encode(*round), error)) return fail(error);
    // Assigning to a std::thread that is still joinable ends the program, so the previous worker
    // is joined first.
    if (worker_.joinable()) worker_.join();
    progress_ = 0;
    target_ = out.string();
    running_ = true;
    worker_ = std::thread([this, source, out] { Work(source, out); });
}

void ClipSaver::Work(fs::path source, fs::path out) {
    int outPipe[2], errPipe[2];
    bool ok = false;
    std::string result = out.string();
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
        result = "cannot start the encoder";
    } else {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
        posix_spawn_file_actions_adddup2(&fa, errPipe[1], 2);
        posix_spawn_file_actions_addclose(&fa, outPipe[0]);
        posix_spawn_file_actions_addclose(&fa, errPipe[0]);
        // The same program on the same content; its own arguments, no shell.
        const std::string exe = program_.string(), src = source.string(), dst = out.string(), data = dataDir_.string();
        std::vector<std::string> args = {exe, "--clip", src, "--out", dst, "--low-priority", "--data-dir", data};
        std::vector<char*> argv;
        // argv points into the strings of args, so args must be complete before this loop and
        // outlive the spawn.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Has to come before the spawn, which passes environ on to the child.
        setenv("VELMORA_CONTENT", ContentRoot().c_str(), 1);
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        // The parent drops its copies of the write ends; with one still open the reads would never
        // meet end of file and the loop below would not finish.
        close(outPipe[1]);
        close(errPipe[1]);
        if (rc != 0) {
            result = "cannot start the encoder";
        } else {
            child_ = pid;
            // Close sets cancel_ and then reads child_, while this thread sets child_ and then
            // reads cancel_, so at least one side sees the other and sends the SIGTERM.
            if (cancel_.load()) kill(pid, SIGTERM);
            // Progress lines on its output, its one line of trouble on the other; both are read
            // as they come, so a talkative log never fills its pipe and stops the encoder.
            std::string line, errors;
            pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
            int open = 2;
            char buf[512];
            while (open > 0) {
                if (poll(fds, 2, -1) < 0) {
                    if (errno == EINTR) continue;
                    break;
                }
                for (int k = 0; k < 2; ++k) {
                    if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                    const ssize_t n = read(fds[k].fd, buf, sizeof buf);
                    if (n <= 0) {
                        // poll ignores negative descriptors, so a pipe at its end no longer wakes
                        // it.
                        fds[k].fd = -1;
                        --open;
                        continue;
                    }
                    if (k == 1) {
                        errors.append(buf, static_cast<size_t>(n));
                        if (errors.size() > 64 * 1024) errors.erase(0, errors.size() - 16 * 1024);
                        continue;
                    }
                    for (ssize_t i = 0; i < n; ++i) {
                        if (buf[i] != '\n') {
                            line += buf[i];
                            continue;
                        }
                        // A read may stop in the middle of a line, so `line` carries the beginning
                        // over to the next read. "progress 42" is parsed from offset 9 and stores
                        // 42, which Update shows as 0.42.
                        if (line.rfind("progress ", 0) == 0) progress_ = std::atoi(line.c_str() + 9);
                        line.clear();
                    }
                }
            }
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            child_ = -1;
            // An encoder ended by a signal fails WIFEXITED, so only a normal exit with code 0
            // counts as saved.
            ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            if (!ok) {
                // An encoder ended by a signal had no time to take its half file away.
                std::error_code rmec;
                fs::remove(fs::path(out.string() + ".part"), rmec);
                // The child's own line (after "velmora: "), not its log.
                result = "the encoder stopped";
                size_t at = errors.rfind("velmora: ");
                if (at != std::string::npos) {
                    result = errors.substr(at + 9);
                    result = result.substr(0, result.find('\n'));
                }
            }
        }
        close(outPipe[0]);
        close(errPipe[0]);
    }
    std::error_code ec;
    fs::remove(source, ec);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ok_ = ok;
        result_ = result;
    }
    running_ = false;
    finished_ = true;
}
