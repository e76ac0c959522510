#pragma once
// Test servers on loopback: real WebDAV shares (rclone serve webdav, and nginx with its dav and
// dav-ext modules) in a scratch folder with a user and password of their own; a bad server that
// answers garbage, an error, half an answer or nothing at all; a go-between that passes requests
// to a real server and spoils chosen ones; a listener that only counts what reaches it (a proxy,
// or a host a redirect names). Each is stopped by its own process or thread.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Scratch.h"

extern char** environ;

namespace vm::test {

// A socket bound to a free loopback port, which `port` receives.
inline int BindLoopback(int& port, bool reuse = false) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (reuse) {
        int one = 1;
        setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return s;
}

// A port nobody listens on right now.
inline int FreeLoopbackPort() {
    int port = 0;
    close(BindLoopback(port));
    return port;
}

// A listening socket on a free loopback port.
inline int ListenOnLoopback(int& port, bool reuse = false) {
    int s = BindLoopback(port, reuse);
    listen(s, 16);
    return s;
}

// A connection that came within `ms`, or -1: the servers' threads poll so they can stop.
inline int AcceptWithin(int listening, int ms = 20) {
    pollfd p{listening, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return -1;
    return accept(listening, nullptr, nullptr);
}

inline std::string Lowered(std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

// The Content-Length a message head gives, or npos when it gives none.
inline size_t ContentLength(const std::string& message) {
    const std::string head = Lowered(message);
    const size_t at = head.find("content-length:");
    return at == std::string::npos ? std::string::npos : std::stoul(head.substr(at + 15));
}

inline bool CanConnect(int port, const char* host = "127.0.0.1") {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, host, &a.sin_addr);
    a.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

class WebDavServer {
public:
    // `host`: the loopback address it listens on (any 127.x is this machine).
    WebDavServer(std::string user, std::string password, std::string host = "127.0.0.1")
        : user_(std::move(user)), password_(std::move(password)), host_(std::move(host)) {
        for (int attempt = 0; attempt < 3 && !running_; ++attempt) Start();
    }
    ~WebDavServer() { Kill(); }
    WebDavServer(const WebDavServer&) = delete;
    WebDavServer& operator=(const WebDavServer&) = delete;

    bool Running() const { return running_; }
    std::string Url() const { return "http://" + host_ + ":" + std::to_string(port_) + "/"; }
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
        const std::string addr = host_ + ":" + std::to_string(port_);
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
            if (CanConnect(port_, host_.c_str())) {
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
    std::string user_, password_, host_;
    int port_ = 0;
    pid_t pid_ = 0;
    bool running_ = false;
};

// nginx's WebDAV: the dav module (PUT, DELETE, MKCOL, COPY, MOVE) with the dav-ext module
// (PROPFIND, OPTIONS, LOCK, UNLOCK), basic authentication, on a loopback port. It lists no ETag.
class NginxDavServer {
public:
    static constexpr const char* kBinary = "/usr/sbin/nginx";
    static constexpr const char* kModule = "/usr/lib/nginx/modules/ngx_http_dav_ext_module.so";
    // Both installed (scripts/install-deps): otherwise the tests that need it skip.
    static bool Installed() { return access(kBinary, X_OK) == 0 && access(kModule, R_OK) == 0; }

    NginxDavServer(const std::string& user, const std::string& password) {
        std::filesystem::create_directories(Folder());
        std::filesystem::create_directories(root_.Path() / "tmp");
        std::ofstream(root_.Path() / "htpasswd") << user << ":{PLAIN}" << password << "\n";
        for (int attempt = 0; attempt < 3 && !running_; ++attempt) Start();
    }
    ~NginxDavServer() { Kill(); }
    NginxDavServer(const NginxDavServer&) = delete;
    NginxDavServer& operator=(const NginxDavServer&) = delete;

    bool Running() const { return running_; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    std::filesystem::path Folder() const { return root_.Path() / "share"; }
    std::string ErrorLog() const {
        std::ifstream in(root_.Path() / "error.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void Kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = 0;
        }
        running_ = false;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(Folder())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    void Start() {
        port_ = FreeLoopbackPort();
        const std::string dir = root_.Path().string();
        {
            std::ofstream conf(root_.Path() / "nginx.conf");
            conf << "load_module " << kModule << ";\n"
                 << "daemon off; master_process off; worker_processes 1;\n"
                 << "pid " << dir << "/nginx.pid; error_log " << dir << "/error.log warn;\n"
                 << "events { worker_connections 64; }\n"
                 << "http {\n access_log off;\n"
                 << " client_body_temp_path " << dir << "/tmp/body; proxy_temp_path " << dir << "/tmp/proxy;\n"
                 << " fastcgi_temp_path " << dir << "/tmp/fcgi; uwsgi_temp_path " << dir << "/tmp/uwsgi;\n"
                 << " scgi_temp_path " << dir << "/tmp/scgi;\n"
                 << " dav_ext_lock_zone zone=velmora:1m;\n"
                 << " server {\n  listen 127.0.0.1:" << port_ << ";\n"
                 << "  location / {\n   root " << dir << "/share;\n"
                 << "   dav_methods PUT DELETE MKCOL COPY MOVE;\n   dav_ext_methods PROPFIND OPTIONS LOCK UNLOCK;\n"
                 << "   dav_ext_lock zone=velmora;\n   dav_access user:rw;\n   client_max_body_size 4m;\n"
                 << "   auth_basic \"velmora\";\n   auth_basic_user_file " << dir << "/htpasswd;\n  }\n }\n}\n";
        }
        std::vector<std::string> words = {kBinary, "-p", dir, "-c", dir + "/nginx.conf", "-e", dir + "/error.log"};
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, kBinary, &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        if (pid_ <= 0) return;
        for (int i = 0; i < 300; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) { // it ended (the port was taken)
                pid_ = 0;
                return;
            }
            if (CanConnect(port_)) {
                running_ = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        Kill();
    }

    TempDir root_;
    int port_ = 0;
    pid_t pid_ = 0;
    bool running_ = false;
};

// Accepts connections on loopback and keeps what it receives, answering nothing useful: a proxy
// that logs what it gets, or the other host a redirect names.
class ListeningLogger {
public:
    ListeningLogger() {
        listen_ = ListenOnLoopback(port_);
        thread_ = std::thread([this] {
            while (!stop_) {
                int c = AcceptWithin(listen_);
                if (c < 0) continue;
                ++accepted_;
                char buf[8192];
                pollfd q{c, POLLIN, 0};
                if (poll(&q, 1, 300) > 0) {
                    ssize_t n = read(c, buf, sizeof buf);
                    std::lock_guard<std::mutex> lock(mutex_);
                    if (n > 0) got_.append(buf, static_cast<size_t>(n));
                }
                const char* answer = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                (void)!write(c, answer, std::strlen(answer));
                close(c);
            }
        });
    }
    ~ListeningLogger() {
        stop_ = true;
        thread_.join();
        close(listen_);
    }
    int Port() const { return port_; }
    int Accepted() const { return accepted_; }
    std::string Got() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return got_;
    }

private:
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    mutable std::mutex mutex_;
    std::string got_;
    std::thread thread_;
};

// Stands between a client and a real server and passes each request on, except those a rule
// names: their answer is cut off after the server has acted (the connection closes with nothing
// said), or replaced by an answer of the rule's own. One request per connection, as the
// WebDAV client makes them.
class Interposer {
public:
    struct Rule {
        std::string method;  // "PUT", "MOVE" ...
        int times = 1;       // the first n such requests
        std::string answer;  // empty: pass on to the server and cut its answer off
    };
    Interposer(int upstreamPort, std::vector<Rule> rules) : upstream_(upstreamPort), rules_(std::move(rules)) {
        listen_ = ListenOnLoopback(port_);
        thread_ = std::thread([this] { Serve(); });
    }
    ~Interposer() {
        stop_ = true;
        thread_.join();
        close(listen_);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    int Spoiled() const { return spoiled_; }

private:
    static bool ReadRequest(int c, std::string& out) {
        size_t headEnd = std::string::npos;
        size_t want = 0;
        char buf[16384];
        while (true) {
            if (headEnd != std::string::npos && out.size() >= headEnd + 4 + want) return true;
            pollfd q{c, POLLIN, 0};
            if (poll(&q, 1, 3000) <= 0) return false;
            ssize_t n = read(c, buf, sizeof buf);
            if (n <= 0) return false;
            out.append(buf, static_cast<size_t>(n));
            if (headEnd == std::string::npos && (headEnd = out.find("\r\n\r\n")) != std::string::npos) {
                const size_t length = ContentLength(out.substr(0, headEnd));
                if (length != std::string::npos) want = length;
            }
        }
    }
    void Serve() {
        while (!stop_) {
            int c = AcceptWithin(listen_);
            if (c < 0) continue;
            std::string request;
            if (!ReadRequest(c, request)) {
                close(c);
                continue;
            }
            const std::string method = request.substr(0, request.find(' '));
            Rule* rule = nullptr;
            for (Rule& r : rules_)
                if (r.method == method && r.times > 0) rule = &r;
            if (rule) {
                --rule->times;
                ++spoiled_;
            }
            if (rule && !rule->answer.empty()) {
                (void)!write(c, rule->answer.data(), rule->answer.size());
                close(c);
                continue;
            }
            int u = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(static_cast<uint16_t>(upstream_));
            if (connect(u, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                close(u);
                close(c);
                continue;
            }
            (void)!write(u, request.data(), request.size());
            // The server's answer: relayed until it is complete, or dropped for a cut.
            std::string answer;
            char buf[16384];
            while (true) {
                pollfd q{u, POLLIN, 0};
                if (poll(&q, 1, 3000) <= 0) break;
                ssize_t n = read(u, buf, sizeof buf);
                if (n <= 0) break;
                answer.append(buf, static_cast<size_t>(n));
                const size_t headEnd = answer.find("\r\n\r\n");
                if (headEnd == std::string::npos) continue;
                const std::string head = Lowered(answer.substr(0, headEnd));
                const size_t length = ContentLength(head);
                if (length == std::string::npos && head.find("chunked") != std::string::npos) {
                    if (answer.find("\r\n0\r\n\r\n", headEnd) == std::string::npos) continue;
                } else if (answer.size() < headEnd + 4 + (length == std::string::npos ? 0 : length)) {
                    continue;
                }
                break;
            }
            close(u);
            if (!rule) (void)!write(c, answer.data(), answer.size());
            close(c);
        }
    }

    int upstream_;
    std::vector<Rule> rules_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> spoiled_{0};
    std::thread thread_;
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
        listen_ = ListenOnLoopback(port_, true);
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
            int c = AcceptWithin(listen_);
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
