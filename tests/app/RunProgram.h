#pragma once
// Runs the velmora program as a player would: a child process with its own arguments and
// environment, its output caught in a file, its exit code or signal returned.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vm::test {

struct Ran {
    int exitCode = -1; // -1 when ended by a signal
    int signal = 0;
    std::string output; // stdout and stderr together
    bool Says(const std::string& part) const { return output.find(part) != std::string::npos; }
};

// Environment changes for the child: a value, or none to remove the variable.
using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct Launch {
    std::vector<std::string> args; // without the program
    EnvChanges env;
    std::function<void()> inChild; // runs in the child before exec (limits, signals)
};

[[noreturn]] inline void Exec(const Launch& l) {
    // Tests run in the source tree; a build that does not look there itself finds it this way.
    // A test that names the variable (or removes it) still decides.
    if (!std::getenv("VELMORA_CONTENT"))
        setenv("VELMORA_CONTENT", (std::filesystem::current_path() / "content").c_str(), 0);
    for (const auto& [name, value] : l.env) {
        if (value) setenv(name.c_str(), value->c_str(), 1);
        else unsetenv(name.c_str());
    }
    if (l.inChild) l.inChild();
    std::vector<char*> argv;
    std::string exe = VELMORA_EXE;
    argv.push_back(exe.data());
    std::vector<std::string> copy = l.args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
}

inline pid_t Start(const Launch& l, const std::filesystem::path& outputFile) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    int fd = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
        close(fd);
    }
    Exec(l);
}

inline std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline Ran Finish(pid_t pid, const std::filesystem::path& outputFile) {
    Ran r;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    r.output = ReadAll(outputFile);
    return r;
}

// Runs to the end. The output comes through a pipe, so a child whose files cannot grow still
// has its say.
inline Ran RunVelmora(const Launch& l, const std::filesystem::path&) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[1]);
        Exec(l);
    }
    close(fds[1]);
    Ran r;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        r.output.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    return r;
}
inline Ran RunVelmora(std::vector<std::string> args, const std::filesystem::path& scratch, EnvChanges env = {}) {
    Launch l;
    l.args = std::move(args);
    l.env = std::move(env);
    return RunVelmora(l, scratch);
}

// Never leaves a child behind, even when an assertion ends the test early.
struct ChildGuard {
    pid_t pid = -1;
    ~ChildGuard() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
};

// Waits up to `seconds` of wall time for `done`.
inline bool WaitFor(const std::function<bool()>& done, double seconds = 30) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

} // namespace vm::test
