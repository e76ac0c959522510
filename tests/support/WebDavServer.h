#pragma once
// Test servers on loopback: a real WebDAV share (rclone serve webdav) in a scratch folder with a
// user and password of its own, and a bad server that answers garbage, an error, half an
// answer or nothing at all. Both are stopped by their own process or thread.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Scratch.h"

extern char** environ;

namespace vm::test {

// A port nobody listens on right now.
inline int FreeLoopbackPort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

inline bool CanConnect(int port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

class WebDavServer {
public:
    WebDavServer(std::string user, std::string password) : user_(std::move(user)), password_(std::move(password)) {
        for (int attempt = 0; attempt < 3 && !running_; ++attempt) Start();
    }
    ~WebDavServer() { Kill(); }
    WebDavServer(const WebDavServer&) = delete;
    WebDavServer& operator=(const WebDavServer&) = delete;

    bool Running() const { return running_; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    int Port() const { return port_; }
    const std::filesystem::path& Folder() const { return dir_.Path(); }
    // Ends the server at once (as a crash would); waits for it.
    void Kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = 0;
        }
        running_ = false;
    }
    // Stops the server without ending it: it takes connections and answers nothing.
    void Freeze() {
        if (pid_ > 0) ::kill(pid_, SIGSTOP);
    }
    // The names in the served folder, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_.Path())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    void Start() {
        port_ = FreeLoopbackPort();
        const std::string addr = "127.0.0.1:" + std::to_string(port_);
        const std::string config = (dir_.Path().parent_path() / (dir_.Path().filename().string() + ".rclone.conf")).string();
        std::vector<std::string> words = {"rclone", "serve", "webdav", dir_.Path().string(), "--addr", addr,
                                          "--user", user_, "--pass", password_, "--config", config, "-q",
                                          // files the tests put in the folder are seen at once
                                          "--dir-cache-time", "0s"};
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, "rclone", &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        if (pid_ <= 0) return;
        for (int i = 0; i < 500; ++i) {
            if (CanConnect(port_)) {
                // Someone else may have taken the port first (then ours fails to listen and
                // ends): it counts only while our process still runs.
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                int status = 0;
                if (waitpid(pid_, &status, WNOHANG) == pid_) {
                    pid_ = 0;
                    return;
                }
                running_ = true;
                return;
            }
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) { // it ended (the port was taken)
                pid_ = 0;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        Kill();
    }

    TempDir dir_;
    std::string user_, password_;
    int port_ = 0;
    pid_t pid_ = 0;
    bool running_ = false;
};

// A server that misbehaves in one way, on its own thread.
class BadServer {
public:
    enum class Mode {
        Silent,      // accepts and never answers
        Garbage,     // answers bytes that are not HTTP
        Error500,    // a proper HTTP 500
        HalfAnswer,  // starts an answer and hangs up in the middle
        RedirectToHttp, // sends the client to a plain-http address elsewhere
    };
    explicit BadServer(Mode mode) : mode_(mode) {
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        listen(listen_, 16);
        thread_ = std::thread([this] { Serve(); });
    }
    ~BadServer() {
        stop_ = true;
        thread_.join();
        for (int c : open_) close(c);
        close(listen_);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/dav/"; }
    int Accepted() const { return accepted_; }

private:
    void Serve() {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            int c = accept(listen_, nullptr, nullptr);
            if (c < 0) continue;
            ++accepted_;
            // Read what the client sends first.
            char buf[8192];
            pollfd q{c, POLLIN, 0};
            if (poll(&q, 1, 500) > 0) (void)!read(c, buf, sizeof buf);
            std::string answer;
            switch (mode_) {
            case Mode::Silent: open_.push_back(c); continue;
            case Mode::Garbage: answer = std::string("\x13\x37 not a web server \xff\xfe\r\n\r\n", 27); break;
            case Mode::Error500:
                answer = "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 5\r\nConnection: close\r\n\r\noops!";
                break;
            case Mode::HalfAnswer:
                answer = "HTTP/1.1 207 Multi-Status\r\nContent-Length: 4000\r\n\r\n<?xml version=\"1.0\"?><D:multistatus";
                break;
            case Mode::RedirectToHttp:
                answer = "HTTP/1.1 301 Moved\r\nLocation: http://example.invalid/dav/\r\nContent-Length: 0\r\n\r\n";
                break;
            }
            (void)!write(c, answer.data(), answer.size());
            close(c);
        }
    }

    Mode mode_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::vector<int> open_;
    std::thread thread_;
};

} // namespace vm::test
