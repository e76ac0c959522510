/*
 * Finds or creates the player's data folder, picks the game's language from the locale variables
 * and hands web addresses to the desktop's opener. On the desktop an address must pass
 * IsOpenableAddress before LaunchOpener starts a process for it; the recording service applies the
 * same check, so both refuse the same addresses. App() and SetApp() share one static pointer that
 * is never null: it starts as a recording service, and SetApp with null puts a fresh one in its
 * place.
 */
#include "platform/AppServices.h"

#include "engine/core/Log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#if __has_include(<linux/close_range.h>)
#include <linux/close_range.h>
#endif

namespace vm {
namespace {

// A variable that is exported but empty counts as not set, so the next fallback gets its turn.
bool IsSet(const char* value) { return value && *value; }

// HOME wins over the password database. An empty path means that neither gave a folder, and
// DataDirectory then uses the current one.
std::filesystem::path HomeDirectory() {
    const char* home = std::getenv("HOME");
    if (IsSet(home)) return home;
    if (const passwd* entry = getpwuid(getuid()); entry && IsSet(entry->pw_dir)) return entry->pw_dir;
    return {};
}

// Only `text` is lowered, so `prefix` must be given in lower case. Folding ASCII by hand keeps the
// result independent of the process's locale.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
    size_t n = std::strlen(prefix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Starts xdg-open on the address in its own session and does not wait for it: a second fork
// leaves the opener to init, so no child is left to reap. A pipe that closes on exec tells
// whether the exec itself worked.
bool LaunchOpener(const std::string& url) {
    // The address travels as one argument of its own with no shell in between, so characters such
    // as & or ; in a query keep their plain meaning.
    char program[] = "xdg-open";
    char* argv[] = {program, const_cast<char*>(url.c_str()), nullptr};
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        Log::Warn("Open address: no pipe (%s)", std::strerror(errno));
        return false;
    }
    pid_t child = fork();
    if (child < 0) {
        // Saved first, because the close calls may overwrite errno before the log line reads it.
        int err = errno;
        close(fds[0]);
        close(fds[1]);
        Log::Warn("Open address: cannot start the opener (%s)", std::strerror(err));
        return false;
    }
    if (child == 0) {
        // Only async-signal-safe calls from here on.
        close(fds[0]);
        pid_t grandchild = fork();
        // The middle process ends at once, and its exit code tells the parent whether the second
        // fork worked. _exit skips the exit handlers and stdio buffers copied from the game.
        if (grandchild != 0) _exit(grandchild < 0 ? 1 : 0);
        setsid();
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, STDIN_FILENO);
#ifdef CLOSE_RANGE_CLOEXEC
        // The game's own files (the store, sockets) are not the opener's business.
        close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
#endif
        // Comes back only on failure. The pipe's write end is still open then, since its
        // close-on-exec flag acts only when an exec succeeds, so the error number can be sent to
        // the parent.
        execvp(program, argv);
        int err = errno;
        ssize_t written = write(fds[1], &err, sizeof err);
        (void)written;
        _exit(127);
    }
    // Must come before the read below: while the parent holds a write end itself, the read would
    // never see the end of file that marks a successful exec.
    close(fds[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int execError = 0;
    ssize_t got;
    while ((got = read(fds[0], &execError, sizeof execError)) < 0 && errno == EINTR) {
    }
    close(fds[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        Log::Warn("Open address: cannot start the opener");
        return false;
    }
    // Zero bytes mean the exec closed the pipe and the opener runs. A whole int is the errno of a
    // failed exec, for example ENOENT when xdg-open is not installed.
    if (got == static_cast<ssize_t>(sizeof execError)) {
        Log::Warn("Open address: cannot run xdg-open (%s)", std::strerror(execError));
        return false;
    }
    return true;
}

// For log lines: an address from outside must not break the log into fake lines.
std::string Printable(const std::string& url) {
    std::string out = url.substr(0, 200);
    for (char& c : out) {
        // Plain char may be signed; without the cast, UTF-8 bytes from 0x80 up would be negative
        // and be replaced as control characters.
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) c = '?';
    }
    return out;
}

std::shared_ptr<AppServices>& Installed() {
    // Nothing opens a browser until the app installs the desktop services.
    static std::shared_ptr<AppServices> services = std::make_shared<RecordingAppServices>();
    return services;
}

} // namespace

std::filesystem::path DataDirectory(const std::optional<std::filesystem::path>& overrideDir) {
    std::filesystem::path dir;
    // An override is used as it stands, while the other branch appends the game's folder: a home
    // of /home/user gives /home/user/.local/share/velmora.
    if (overrideDir && !overrideDir->empty()) {
        dir = *overrideDir;
    } else {
        // Relative values of XDG_DATA_HOME are to be ignored.
        const char* xdg = std::getenv("XDG_DATA_HOME");
        std::filesystem::path base;
        if (IsSet(xdg) && std::filesystem::path(xdg).is_absolute()) {
            base = xdg;
        } else if (std::filesystem::path home = HomeDirectory(); !home.empty()) {
            base = home / ".local" / "share";
        } else {
            Log::Warn("Data folder: no home folder; using the current folder");
            base = ".";
        }
        dir = base / "velmora";
    }
    std::error_code ec;
    // The error_code overload reports a failure instead of throwing, and a folder that already
    // exists is no error.
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir, ec)) {
        Log::Error("Data folder: cannot create %s (%s); nothing of this run will be kept", dir.c_str(),
                   ec ? ec.message().c_str() : "not a folder");
    }
    return dir;
}

std::string LanguageFromLocale(const char* lcAll, const char* lcMessages, const char* lang) {
    // The first non-empty value decides alone: with LC_ALL empty, LC_MESSAGES "ru_RU.UTF-8" gives
    // Russian even when LANG is English. Reading locale[2] below is in bounds, because a matched
    // prefix leaves at least the terminator there; "rue_UA" has an 'e' there and gives English.
    const char* locale = IsSet(lcAll) ? lcAll : IsSet(lcMessages) ? lcMessages : IsSet(lang) ? lang : "";
    // "ru", "ru_RU.UTF-8", "ru-RU", "ru@..." — but not other languages that start with the letters.
    bool russian = StartsWithNoCase(locale, "ru") &&
                   (locale[2] == '\0' || locale[2] == '_' || locale[2] == '-' || locale[2] == '.' || locale[2] == '@');
    return russian ? "Russian" : "English";
}

std::string SystemLanguage() {
    return LanguageFromLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

bool IsOpenableAddress(const std::string& url) {
    if (url.size() > 4096) return false;
    size_t rest = 0;
    for (const char* scheme : {"http://", "https://"}) {
        if (StartsWithNoCase(url, scheme)) {
            rest = std::strlen(scheme);
            break;
        }
    }
    if (rest == 0 || rest == url.size()) return false;
    for (char c : url) {
        auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f) return false;
    }
    return true;
}

bool AppServices::IsDevelopmentBuild() const { return Log::IsDevelopmentBuild(); }

void AppServices::SetTargetFrameRate(int framesPerSecond) {
    // 60 or -1 is taken; 0 or 1001 is refused and the earlier rate stays.
    if (framesPerSecond != -1 && (framesPerSecond < 1 || framesPerSecond > 1000)) {
        Log::Warn("Target frame rate %d refused; keeping %d", framesPerSecond, targetFrameRate_);
        return;
    }
    targetFrameRate_ = framesPerSecond;
}

bool DesktopAppServices::OpenAddress(const std::string& url) {
    if (!IsOpenableAddress(url)) {
        Log::Warn("Open address: refused \"%s\"", Printable(url).c_str());
        return false;
    }
    return LaunchOpener(url);
}

bool RecordingAppServices::OpenAddress(const std::string& url) {
    if (!IsOpenableAddress(url)) {
        Log::Warn("Open address: refused \"%s\"", Printable(url).c_str());
        return false;
    }
    // Reached only by accepted addresses, so a refused one leaves the last address and the list as
    // they were.
    lastOpened_ = url;
    opened_.push_back(url);
    return true;
}

AppServices& App() { return *Installed(); }

// Don't keep a reference from App() across this call: the old service is destroyed here unless
// someone else shares it.
void SetApp(std::shared_ptr<AppServices> services) {
    Installed() = services ? std::move(services) : std::make_shared<RecordingAppServices>();
}

} // namespace vm
