/*
 * Keeps saved games as plain files in one folder of a WebDAV server. Public calls run on the main
 * thread, copy the account and queue a job for Impl's single worker, which sends the requests and
 * posts a completion back through completions_. A commit uploads under a temporary name, compares
 * the server's version tag with the one seen at opening, then moves the upload into place; a
 * version someone else wrote is moved to a conflict name first. Until SignIn has succeeded, Open,
 * Read, Commit, ShowPicker and Delete complete with an error and send nothing.
 */
#include "platform/WebDavSavedGames.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "engine/core/Log.h"
#include "platform/HttpClient.h"

namespace vm {

// ---------------------------------------------------------------------------------------------
// Addresses, dates, names

namespace {

// ASCII capitals alone change, by arithmetic instead of tolower, so the locale has no say and
// other bytes pass as they are.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Saved-game names become the last part of an address as they are.
bool IsPlainName(const std::string& name) {
    // An empty name or "." would address the folder itself and ".." its parent. Whatever passes
    // needs no percent-encoding, which lets callers append it straight to Account::folder.
    if (name.empty() || name.size() > 128 || name == "." || name == "..") return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
              c == '.'))
            return false;
    return true;
}

// Turns %XX into its byte in a single pass, so "%2541" gives "%41" and not "A". A percent sign
// without two hex digits after it is copied as it stands.
std::string PercentDecode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // In "a%41" the sign is at 1 and 1 + 2 < 4 holds, so a triplet at the very end still
        // counts; in "a%4" 1 + 2 < 3 fails and the text is copied.
        if (s[i] == '%' && i + 2 < s.size()) {
            auto hex = [](char c) -> int {
                if (c >= '0' && c <= '9') return c - '0';
                if (c >= 'a' && c <= 'f') return c - 'a' + 10;
                if (c >= 'A' && c <= 'F') return c - 'A' + 10;
                return -1;
            };
            int hi = hex(s[i + 1]), lo = hex(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// Trailing slashes go first, because a listed folder may end in one: "/dav/saves/" gives "saves",
// where a bare rfind would give an empty name.
std::string LastSegment(std::string path) {
    while (!path.empty() && path.back() == '/') path.pop_back();
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// The first check that fails puts its reason in `why`, which may be null. This looks at the form
// of the address and sends nothing; SignIn calls it before its first request, so a refused address
// gets none.
bool IsAcceptableWebDavAddress(const std::string& url, std::string* why) {
    auto fail = [&](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    if (url.empty()) return fail("no address");
    if (url.size() > 2048) return fail("the address is too long");
    for (unsigned char c : url)
        if (c <= ' ' || c == 0x7f) return fail("the address holds spaces or control characters");
    const std::string lower = Lower(url);
    bool https = lower.rfind("https://", 0) == 0;
    bool http = lower.rfind("http://", 0) == 0;
    if (!https && !http) return fail("the address must start with https://");
    const std::string rest = url.substr(https ? 8 : 7);
    const std::string authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.empty()) return fail("the address names no server");
    if (authority.find('@') != std::string::npos) return fail("the address must not hold a user or password");
    // Names are appended to the folder address; behind a query or fragment they would become part
    // of that instead of the path.
    if (rest.find_first_of("?#") != std::string::npos) return fail("the address must not hold a query");
    if (http) {
        std::string host = authority;
        // The port is dropped before the host is tested. An IPv6 host has colons of its own, so it
        // is taken up to its bracket: "[::1]:8080" gives "[::1]", while "localhost:8080" gives
        // "localhost".
        if (host.front() == '[') host = host.substr(0, host.find(']') + 1);
        else host = host.substr(0, host.find(':'));
        // A password is sent in clear over http: only to a server on this machine.
        if (!IsThisMachine(host)) return fail("the address must start with https://");
    }
    return true;
}

// Reads the form "Sun, 06 Nov 1994 08:49:37 GMT", which gives 784111777 seconds since 1970. Text
// it cannot read gives 0, and ClearLeftovers takes 0 as an unknown date, never as an old one.
std::int64_t ParseHttpDate(std::string_view text) {
    char wday[4] = {}, mon[4] = {}, zone[4] = {};
    int day = 0, year = 0, h = 0, m = 0, s = 0;
    // sscanf needs a terminated string, which a string_view does not promise. The cut at 64 leaves
    // ample room for the 29 characters of the form.
    std::string t(text.substr(0, 64));
    // Each %3s writes up to three characters and a terminator, hence the arrays of 4. All eight
    // fields must be found.
    if (std::sscanf(t.c_str(), "%3s, %d %3s %d %d:%d:%d %3s", wday, &day, mon, &year, &h, &m, &s, zone) != 8)
        return 0;
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int month = -1;
    for (int i = 0; i < 12; ++i)
        if (std::strcmp(mon, months[i]) == 0) month = i;
    // A second of 60 is let through for leap seconds; timegm carries it into the next minute.
    if (month < 0 || day < 1 || day > 31 || year < 1970 || year > 9999 || h > 23 || m > 59 || s > 60) return 0;
    std::tm tm{};
    // tm counts years from 1900 and months from 0, so November 1994 is stored as 94 and 10.
    tm.tm_year = year - 1900;
    tm.tm_mon = month;
    tm.tm_mday = day;
    tm.tm_hour = h;
    tm.tm_min = m;
    tm.tm_sec = s;
    // timegm takes the fields as UTC; mktime would shift them by the device's time zone.
    return static_cast<std::int64_t>(timegm(&tm));
}

// The time is written in UTC, so the name does not depend on the device's zone: "slot" with 0
// gives "slot.conflict-19700101T000000Z". It holds no colons, which IsPlainName would refuse. Two
// calls within one second give the same name; KeepAside adds a number in that case.
std::string ConflictName(const std::string& name, std::int64_t unixSeconds) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return name + ".conflict-" + buf;
}

// ---------------------------------------------------------------------------------------------
// A small reader for multistatus documents: elements by local name, namespaces ignored.

namespace {

// Replaces the five named references and the numeric ones, and copies an unknown name unchanged.
// It makes one pass, so "&amp;lt;" gives "&lt;" and not "<".
std::string DecodeEntities(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        auto semi = s.find(';', i);
        // At most 9 characters may stand between the ampersand and its semicolon. With none that
        // near, the ampersand is taken as ordinary text.
        if (semi == std::string_view::npos || semi - i > 10) {
            out += s[i];
            continue;
        }
        std::string_view ent = s.substr(i + 1, semi - i - 1);
        if (ent == "amp") out += '&';
        else if (ent == "lt") out += '<';
        else if (ent == "gt") out += '>';
        else if (ent == "quot") out += '"';
        else if (ent == "apos") out += '\'';
        else if (!ent.empty() && ent[0] == '#') {
            long code = ent.size() > 1 && (ent[1] == 'x' || ent[1] == 'X')
                            ? std::strtol(std::string(ent.substr(2)).c_str(), nullptr, 16)
                            : std::strtol(std::string(ent.substr(1)).c_str(), nullptr, 10);
            // Only ASCII codes become a character: "&#x41;" is 65 and gives 'A', while "&#233;"
            // gives '?'. Digits strtol cannot read come back as 0 and give '?' too.
            if (code > 0 && code < 0x80) out += static_cast<char>(code);
            else out += '?';
        } else {
            out += s.substr(i, semi - i + 1);
        }
        i = semi;
    }
    return out;
}

std::string Trim(std::string s) {
    auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

} // namespace

// Walks the text once with the names of the open elements on a stack. Unbalanced tags, a cut-off
// document or another root return false and leave `out` untouched, so a caller gets the whole list
// or nothing. Attributes are not read.
bool ParseMultistatus(std::string_view xml, std::vector<DavEntry>& out) {
    std::vector<std::string> stack;
    std::vector<DavEntry> entries;
    bool sawRoot = false;
    std::string text;
    // Points into `entries`, whose elements may move when it grows; that is why it is set again
    // right after each emplace_back.
    DavEntry* current = nullptr;
    std::size_t i = 0;
    while (i < xml.size()) {
        if (xml[i] != '<') {
            text += xml[i++];
            continue;
        }
        if (xml.substr(i, 4) == "<!--") {
            auto end = xml.find("-->", i + 4);
            if (end == std::string_view::npos) return false;
            i = end + 3;
            continue;
        }
        auto close = xml.find('>', i);
        if (close == std::string_view::npos) return false;
        std::string_view tag = xml.substr(i + 1, close - i - 1);
        i = close + 1;
        if (tag.empty()) return false;
        if (tag[0] == '?' || tag[0] == '!') continue;
        bool closing = tag[0] == '/';
        bool selfClosing = !closing && tag.back() == '/';
        std::string_view body = closing ? tag.substr(1) : (selfClosing ? tag.substr(0, tag.size() - 1) : tag);
        // The name ends at the first blank, and the prefix is cut off because each server picks
        // its own: "D:href" and "href" both give "href".
        std::string name(body.substr(0, body.find_first_of(" \t\r\n")));
        if (auto colon = name.find(':'); colon != std::string::npos) name = name.substr(colon + 1);
        if (name.empty()) return false;
        if (closing) {
            if (stack.empty() || stack.back() != name) return false;
            // Opening and closing tags both clear `text`, so here it holds what stood since the
            // last tag, which for a leaf element is its value.
            const std::string value = Trim(DecodeEntities(text));
            if (current) {
                // Entities are decoded before percent signs, the reverse of the order in which an
                // address is written into XML.
                if (name == "href") current->href = PercentDecode(value);
                else if (name == "getetag") current->etag = value;
                else if (name == "getcontentlength") {
                    char* end = nullptr;
                    long long n = std::strtoll(value.c_str(), &end, 10);
                    // The whole text must be a number: "12kb" or "-5" leaves the size as it was
                    // instead of being half read.
                    if (end && *end == '\0' && !value.empty() && n >= 0) current->size = n;
                } else if (name == "getlastmodified") current->lastModified = ParseHttpDate(value);
                else if (name == "response") current = nullptr;
            }
            stack.pop_back();
            text.clear();
            continue;
        }
        if (stack.empty()) {
            if (sawRoot || name != "multistatus") return false;
            sawRoot = true;
        }
        // Bounds the nesting, so a broken answer cannot make the stack grow with the length of the
        // document.
        if (stack.size() > 64) return false;
        // A stack of one means directly under multistatus; an element of this name further down
        // starts no entry.
        if (name == "response" && stack.size() == 1) {
            entries.emplace_back();
            current = &entries.back();
        }
        // Tested at the opening tag, because this element is usually written self-closing and then
        // never reaches the closing branch above. The parent is checked so that the name means a
        // folder nowhere else.
        if (name == "collection" && current && !stack.empty() && stack.back() == "resourcetype") current->collection = true;
        text.clear();
        if (!selfClosing) stack.push_back(name);
    }
    // A document cut off between two tags has raised no error so far; the elements still open give
    // it away.
    if (!sawRoot || !stack.empty()) return false;
    out = std::move(entries);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Requests

namespace {

// Jobs that send requests carry their own copy, so SetAccount can change the main thread's account
// while the worker still uses the earlier one.
struct Account {
    std::string folder; // ends with '/'
    std::string user;
    std::string password;
};

// Separates a request that failed on the way (`failure`) from one the server turned down (`code`):
// a 404 still counts as answered().
struct HttpResult {
    HttpFailure failure = HttpFailure::None;
    long code = 0;
    std::string body;
    std::string etag;
    std::string lockToken;
    bool redirectRefused = false;
    bool tooLarge() const { return failure == HttpFailure::TooLarge; }
    bool answered() const { return failure == HttpFailure::None; }
};

// Failures on the way are sorted out first, since the code says nothing then. Every 2xx counts as
// Success, so callers that need a listing also test for 207. A 412 falls through to the last line
// as ServerError, which is why Move hands out the raw code as well.
SavedGameStatus StatusOf(const HttpResult& r) {
    switch (r.failure) {
    case HttpFailure::None: break;
    case HttpFailure::TooLarge: return SavedGameStatus::BadAnswer;
    case HttpFailure::TimedOut: return SavedGameStatus::TimedOut;
    case HttpFailure::Cancelled: return SavedGameStatus::Busy;
    case HttpFailure::Refused: return SavedGameStatus::BadAddress;
    case HttpFailure::Network: return SavedGameStatus::NetworkError;
    }
    if (r.code == 401) return SavedGameStatus::AuthenticationFailed;
    if (r.code == 403) return SavedGameStatus::AccessRefused;
    if (r.code == 404) return SavedGameStatus::NotFound;
    if (r.code == 409) return SavedGameStatus::FolderMissing; // the folder a file goes into is not there
    if (r.code == 507) return SavedGameStatus::CloudFull;
    if (r.code == 423) return SavedGameStatus::ServerError; // locked by someone else
    if (r.code >= 200 && r.code < 300) return SavedGameStatus::Success;
    if (r.code >= 300 && r.code < 400) return SavedGameStatus::BadAddress; // a redirect we did not follow
    if (r.code >= 500 && r.code < 600) return SavedGameStatus::ServerError;
    // A number under 100, such as the 0 that HttpResult starts with, is no HTTP status at all.
    return r.code >= 100 ? SavedGameStatus::ServerError : SavedGameStatus::BadAnswer;
}

// A version for servers that list no ETag (nginx): the bytes themselves, hashed.
std::string ContentTag(const std::string& bytes) {
    // Each byte is mixed in with a xor and a multiplication; the unsigned product wraps at 64
    // bits, which the language defines. The length is part of the tag, so contents of different
    // lengths never share one.
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "content:%016llx:%zu", static_cast<unsigned long long>(h), bytes.size());
    return buf;
}

} // namespace


// State is split by thread. The account, the counters and handedOut belong to the main thread,
// jobs work on copies, and `mutex` covers the queue. Request and the methods built on it are
// const, and the jobs call them on the worker.
struct WebDavSavedGames::Impl {
    std::shared_ptr<SecretStore> secrets;
    WebDavOptions options;
    SavedGamesService* owner = nullptr;
    CompletionQueue* completions = nullptr;

    // Main thread only.
    Account account;
    bool signedIn = false;
    // Raised when the account changes or is signed out. A sign-in compares the value it started
    // with at its end, and its result does not count when the two differ.
    int accountGeneration = 0;
    // Completions still to come. It is raised and lowered on the main thread alone, so it needs no
    // lock; Busy() reads it.
    int pending = 0;
    SavedGameStatus lastSignIn = SavedGameStatus::NotSignedIn;
    bool debugLogging = false;
    std::set<std::string> handedOut; // saved-game names opened or listed: the only ones Delete takes
    bool passwordOutlivesRun = false;

    // Worker only (the mutex for clarity: Discard is const).
    static constexpr std::int64_t kStaleUploadSeconds = 600;
    mutable std::mutex leftoverMutex;
    // Temporary names whose DELETE failed. The set lives in memory only; after a restart the age
    // test in ClearLeftovers has to find them.
    mutable std::set<std::string> leftovers;

    // Shared with the worker.
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    // Atomic because Request passes its address to PerformHttp, which runs without the mutex.
    std::atomic<bool> stopping{false};
    std::thread worker;

    // Takes a job out under the lock and runs it after the lock is released, so the main thread
    // can queue more during a slow request. Jobs run one at a time in the order they came: an Open
    // queued after a Commit sees what that Commit did. Once `stopping` is set the loop returns
    // even if jobs are waiting.
    void Run() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [&] { return stopping || !jobs.empty(); });
                if (stopping) return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
        }
    }

    // `work` runs on the worker and returns the completion to run on the main thread.
    void Submit(std::function<std::function<void()>()> work) {
        // Counted before the job is queued, so Busy() is already true when the public call
        // returns.
        ++pending;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The thread starts with the first job. It may run at once, but it waits for `mutex`
            // until that job is in the queue.
            if (!worker.joinable()) worker = std::thread([this] { Run(); });
            jobs.push_back([this, work = std::move(work)] {
                std::function<void()> done = work();
                completions->Post([this, done = std::move(done)] {
                    // Lowered before the callback runs, so a callback that asks Busy() does not
                    // count its own request.
                    --pending;
                    if (done) done();
                });
            });
        }
        wake.notify_one();
    }

    // A completion that needs no request still arrives later, as every other does.
    void PostLater(std::function<void()> done) {
        ++pending;
        completions->Post([this, done = std::move(done)] {
            --pending;
            if (done) done();
        });
    }

    // Sends one request and waits for its answer, so it belongs on the worker. A null `upload`
    // means no body, while an empty string still sets sendBody and goes out as an empty body.
    HttpResult Request(const Account& a, const char* method, const std::string& url,
                       const std::vector<std::string>& headers, const std::string* upload = nullptr) const {
        HttpRequest q;
        q.method = method;
        q.url = url;
        for (const std::string& h : headers) {
            const size_t colon = h.find(':');
            std::string value = colon == std::string::npos ? std::string() : h.substr(colon + 1);
            if (!value.empty() && value.front() == ' ') value.erase(0, 1);
            q.headers.emplace_back(h.substr(0, colon), value);
        }
        if (upload) {
            q.body = *upload;
            q.sendBody = true;
        }
        q.user = a.user;
        q.password = a.password;
        q.connectTimeoutMs = options.connectTimeoutMs;
        q.timeoutMs = options.requestTimeoutMs;
        q.maxResponseBytes = options.maxBytes;
        // Redirects are followed within the same server only (the HTTP layer's rule): a PUT
        // sent on elsewhere would hand the saved game to whoever the answer named.
        HttpResponse got = PerformHttp(q, &stopping);
        HttpResult r;
        r.failure = got.failure;
        r.code = got.status;
        r.body = std::move(got.body);
        r.etag = got.Header("etag");
        r.lockToken = got.Header("lock-token");
        r.redirectRefused = got.redirectRefused;
        // An answer that is too large is left out here because Read logs its own line for it.
        if (!r.answered() && !r.tooLarge())
            Log::Warn("cloud: %s %s failed: %s", method, url.c_str(), got.error.c_str());
        else if (r.code >= 300 && r.code != 404) // a missing saved game is an ordinary answer
            Log::Warn("cloud: %s %s answered %ld", method, url.c_str(), r.code);
        else if (debugLogging)
            Log::Dev("cloud: %s %s answered %ld", method, url.c_str(), r.code);
        return r;
    }
    // Depth 0 asks about the address itself, depth 1 also about what lies directly inside the
    // folder.
    HttpResult Propfind(const Account& a, const std::string& url, int depth) const {
        static const std::string body =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
            "<d:propfind xmlns:d=\"DAV:\"><d:prop><d:resourcetype/><d:getetag/><d:getcontentlength/>"
            "<d:getlastmodified/></d:prop></d:propfind>";
        return Request(a, "PROPFIND", url,
                       {"Depth: " + std::to_string(depth), "Content-Type: application/xml; charset=utf-8"}, &body);
    }

    // The saved game as the server has it now. NotFound when there is none. A server that
    // lists no version tag gets one made of the bytes (one more GET of a few kilobytes): a
    // time stamp and a size alone miss a write within the same second of the same length.
    SavedGameStatus Stat(const Account& a, const std::string& name, SavedGameMetadata& out) const {
        HttpResult r = Propfind(a, a.folder + name, 0);
        SavedGameStatus s = StatusOf(r);
        // Cleared before the status is looked at, so after NotFound the caller holds a game with
        // its name and `exists` false. DoCommit compares that like any other state.
        out = {};
        out.fileName = name;
        if (s != SavedGameStatus::Success) return s;
        std::vector<DavEntry> entries;
        // StatusOf also lets a plain 200 through, which a server without WebDAV may send along
        // with a web page.
        if (r.code != 207 || !ParseMultistatus(r.body, entries) || entries.empty()) {
            Log::Warn("cloud: the server's answer about %s is not a WebDAV answer", name.c_str());
            return SavedGameStatus::BadAnswer;
        }
        const DavEntry& e = entries.front();
        if (e.collection) {
            Log::Warn("cloud: %s on the server is a folder", name.c_str());
            return SavedGameStatus::BadAnswer;
        }
        out.exists = true;
        out.etag = e.etag;
        out.size = e.size < 0 ? 0 : e.size;
        out.lastModified = e.lastModified;
        if (out.etag.empty()) {
            HttpResult got = Request(a, "GET", a.folder + name, {});
            s = StatusOf(got);
            if (s == SavedGameStatus::NotFound) { // gone between the two questions
                out = {};
                out.fileName = name;
                return s;
            }
            if (s != SavedGameStatus::Success) return s;
            // Equal bytes give equal tags, so the tag made at Open can be compared with the one
            // made in DoCommit just like an ETag. The size is taken from the same bytes, so the
            // two agree.
            out.etag = ContentTag(got.body);
            out.size = static_cast<std::int64_t>(got.body.size());
        }
        return SavedGameStatus::Success;
    }

    SavedGameStatus Move(const Account& a, const std::string& from, const std::string& to, bool overwrite,
                         long* code = nullptr, const std::string& lockToken = {}) const {
        // With "Overwrite: F" a WebDAV server answers 412 when the target exists and moves
        // nothing. Callers that care about this pass `code`.
        std::vector<std::string> headers = {"Destination: " + a.folder + to,
                                            std::string("Overwrite: ") + (overwrite ? "T" : "F")};
        // A locked target refuses writes that come without the lock's token, even from the one who
        // holds the lock. The token brings its own angle brackets, so only the address gets them
        // here.
        if (!lockToken.empty()) headers.push_back("If: <" + a.folder + to + "> (" + lockToken + ")");
        HttpResult r = Request(a, "MOVE", a.folder + from, headers);
        if (code) *code = r.code;
        return StatusOf(r);
    }

    // A short write lock on an existing saved game, so nobody writes it between our check and
    // our move. "<token>", or empty when the server does not lock (then the check alone guards).
    std::string Lock(const Account& a, const std::string& name, SavedGameStatus& status) const {
        static const std::string body =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:lockinfo xmlns:d=\"DAV:\"><d:lockscope><d:exclusive/>"
            "</d:lockscope><d:locktype><d:write/></d:locktype><d:owner>Velmora</d:owner></d:lockinfo>";
        // Asks for 30 seconds, so that a lock left by an app that was killed in the middle of a
        // save ends by itself.
        HttpResult r = Request(a, "LOCK", a.folder + name,
                               {"Timeout: Second-30", "Depth: 0", "Content-Type: application/xml; charset=utf-8"}, &body);
        // A refusal such as 405 keeps Success with an empty token, and the commit goes on without
        // a lock. A 423 or a missing answer sets a failure, which ends the commit.
        status = SavedGameStatus::Success;
        if (r.code == 423) status = SavedGameStatus::ServerError; // someone else holds it
        else if (!r.answered()) status = StatusOf(r);
        // The shortest token is "<x>", three characters. Line breaks are refused because the token
        // is copied into the headers of MOVE and UNLOCK.
        const std::string& t = r.lockToken;
        if (status != SavedGameStatus::Success || r.code < 200 || r.code >= 300 || t.size() < 3 || t.front() != '<' ||
            t.back() != '>' || t.find_first_of("\r\n") != std::string::npos)
            return {};
        return t;
    }
    void Unlock(const Account& a, const std::string& name, const std::string& token) const {
        // The answer is not used: the save is already decided, and a lock that stays behind is
        // meant to run out.
        Request(a, "UNLOCK", a.folder + name, {"Lock-Token: " + token});
    }

    // Keeps `name` under a conflict name; false when it could not be moved (or was gone).
    SavedGameStatus KeepAside(const Account& a, const std::string& name, std::string& keptAs) const {
        const std::string base = ConflictName(name, static_cast<std::int64_t>(std::time(nullptr)));
        // A 412 means the name is taken, so the next is tried: the base name, then "-1" up to
        // "-4". Any other answer, good or bad, is final.
        for (int attempt = 0; attempt < 5; ++attempt) {
            keptAs = attempt == 0 ? base : base + "-" + std::to_string(attempt);
            long code = 0;
            SavedGameStatus s = Move(a, name, keptAs, false, &code);
            if (code != 412) return s;
        }
        return SavedGameStatus::ServerError;
    }

    // Removes an upload of ours that did not become the saved game; one that cannot be removed
    // now (the network is gone) is tried again at the next save.
    void Discard(const Account& a, const std::string& temp) const {
        // The request is sent without the lock, which covers just the set. An upload that is
        // already gone counts as removed.
        const SavedGameStatus s = StatusOf(Request(a, "DELETE", a.folder + temp, {}));
        std::lock_guard<std::mutex> lock(leftoverMutex);
        if (s == SavedGameStatus::Success || s == SavedGameStatus::NotFound) leftovers.erase(temp);
        else leftovers.insert(temp);
    }

    // Uploads that never became the saved game: ours from earlier failures, and anyone's older
    // than an upload could take (a younger one may be another device's save in progress).
    void ClearLeftovers(const Account& a, const std::string& name) const {
        HttpResult r = Propfind(a, a.folder, 1);
        std::vector<DavEntry> entries;
        // Cleaning up is a side task: when the folder cannot be listed the save goes on, and the
        // next save tries again.
        if (StatusOf(r) != SavedGameStatus::Success || r.code != 207 || !ParseMultistatus(r.body, entries)) return;
        std::set<std::string> ours;
        {
            std::lock_guard<std::mutex> lock(leftoverMutex);
            // A copy, because Discard below locks the same mutex, and a std::mutex must not be
            // locked twice by one thread.
            ours = leftovers;
        }
        const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
        const std::string prefix = name + ".upload-";
        for (const DavEntry& e : entries) {
            const std::string file = LastSegment(e.href);
            // The dash and dot in the prefix keep "slot" from matching "slot2.upload-". The
            // decoded name goes back into an address in Discard, so it must be a plain name.
            if (e.collection || file.rfind(prefix, 0) != 0 || !IsPlainName(file)) continue;
            // A date of 0 is unknown and never stale. Otherwise a file 601 seconds old is removed
            // and one of exactly 600 stays.
            const bool stale = e.lastModified > 0 && now - e.lastModified > kStaleUploadSeconds;
            if (ours.count(file) || stale) {
                Log::Info("cloud: removing %s, an upload that never became the saved game", file.c_str());
                Discard(a, file);
            }
        }
    }

    // True when the saved game on the server now holds exactly `bytes` and the upload is gone:
    // a move whose answer was lost on the way back did happen.
    bool MoveHappened(const Account& a, const std::string& temp, const std::string& name,
                      const std::string& bytes) const {
        HttpResult t = Propfind(a, a.folder + temp, 0);
        // While the upload is still there the move did not happen, even if the game already held
        // the same bytes. Without a clear 404 the answer is false and the failure stands.
        if (StatusOf(t) != SavedGameStatus::NotFound) return false;
        HttpResult got = Request(a, "GET", a.folder + name, {});
        return StatusOf(got) == SavedGameStatus::Success && got.body == bytes;
    }

    // Uploads the bytes under a temporary name, then tries to move them onto `name`, so a broken
    // upload never replaces a good save. Each round reads the server's state: if it is as
    // expected, the game is locked where possible, checked again and replaced; if not, the other
    // version is put aside and the next round expects an empty place. Every way out that fails
    // after the upload ends at the Discard at the bottom.
    SavedGameStatus DoCommit(const Account& a, const SavedGameMetadata& opened, const SavedGameMetadataUpdate& update,
                             const std::string& bytes, SavedGameMetadata& result) const {
        const std::string& name = opened.fileName;
        ClearLeftovers(a, name);
        std::random_device rd;
        char suffix[20];
        // Two 32-bit values give 16 hex digits, so two devices saving the same game at once are
        // most unlikely to pick one name. With the terminator that is 17 of the 20 characters.
        std::snprintf(suffix, sizeof suffix, "%08x%08x", rd(), rd());
        const std::string temp = name + ".upload-" + suffix;
        HttpResult put = Request(a, "PUT", a.folder + temp, {"Content-Type: application/octet-stream"}, &bytes);
        SavedGameStatus s = StatusOf(put);
        if (s != SavedGameStatus::Success) {
            // Whatever the server kept of it (all of it, when only the answer was lost) goes.
            Discard(a, temp);
            return s;
        }
        const std::int64_t ours = update.playedTimeMs.value_or(opened.playedTimeMs);
        // What the server must hold for the upload to go in. It starts as the opened version and
        // becomes "nothing there" once that name has been cleared.
        SavedGameMetadata expected = opened;
        // Four rounds at most, so a game that others keep changing cannot hold the worker forever.
        for (int attempt = 0; attempt < 4; ++attempt) {
            SavedGameMetadata now;
            s = Stat(a, name, now);
            if (s != SavedGameStatus::Success && s != SavedGameStatus::NotFound) break;
            // For a game opened with tag A, finding A is unchanged, while finding B or no file is
            // not. A game that was never written is unchanged as long as nothing is there.
            bool unchanged = now.exists == expected.exists && (!now.exists || now.etag == expected.etag);
            std::string token;
            if (unchanged && now.exists) {
                // Locked, the version is checked once more: it cannot change before the move.
                token = Lock(a, name, s);
                if (s != SavedGameStatus::Success) break;
                if (!token.empty()) {
                    SavedGameMetadata locked;
                    s = Stat(a, name, locked);
                    if (s != SavedGameStatus::Success && s != SavedGameStatus::NotFound) {
                        Unlock(a, name, token);
                        break;
                    }
                    if (!locked.exists || locked.etag != expected.etag) {
                        Unlock(a, name, token);
                        continue; // changed just now: the next round sees how
                    }
                }
            }
            if (unchanged) {
                long code = 0;
                // Onto a saved game that must not exist yet, the move must not overwrite one
                // that appeared meanwhile.
                s = Move(a, temp, name, now.exists, &code, token);
                if (s == SavedGameStatus::NetworkError || s == SavedGameStatus::TimedOut) {
                    // The answer may be what was lost: ask the server what it holds now.
                    if (MoveHappened(a, temp, name, bytes)) {
                        Log::Info("cloud: the move's answer was lost, but %s holds this save", name.c_str());
                        s = SavedGameStatus::Success;
                    }
                }
                // Released whether or not the move worked; otherwise the next writer would be kept
                // out until the lock ran out.
                if (!token.empty()) Unlock(a, name, token);
                // The target appeared or changed in between. The upload was not moved, so the next
                // round can look again and use it.
                if (code == 412) continue;
                if (s != SavedGameStatus::Success) break;
                // Reads back the new version tag, which the next commit of this game is compared
                // with. Stat knows neither description nor play time, so both are filled in after
                // it and not before.
                Stat(a, name, result);
                result.description = update.description.value_or(opened.description);
                result.playedTimeMs = ours;
                return SavedGameStatus::Success;
            }
            // Someone else wrote it since it was opened. The server keeps no play time of its
            // own, so theirs counts as none: ours wins ties, being the newer.
            const std::int64_t theirs = now.playedTimeMs;
            std::string keptAs;
            if (ours >= theirs) {
                s = KeepAside(a, name, keptAs);
                if (s == SavedGameStatus::NotFound) {
                    expected = SavedGameMetadata{};
                    continue; // deleted meanwhile
                }
                if (s != SavedGameStatus::Success) break;
                Log::Warn("cloud: %s changed on the server since it was opened; that version is kept as %s",
                          name.c_str(), keptAs.c_str());
                // The name is free after the move aside, so the next round expects no file and
                // moves the upload in without overwriting.
                expected = SavedGameMetadata{};
                expected.fileName = name;
                continue;
            }
            s = KeepAside(a, temp, keptAs);
            if (s != SavedGameStatus::Success) break;
            Log::Warn("cloud: %s on the server has the longer play time; this save is kept as %s", name.c_str(),
                      keptAs.c_str());
            result = now;
            return SavedGameStatus::Success;
        }
        Discard(a, temp);
        // The rounds can run out with `s` still Success, for example when the last step was a
        // version put aside. The upload has just been discarded, so that must not be reported as
        // saved.
        return s == SavedGameStatus::Success ? SavedGameStatus::ServerError : s;
    }
};

WebDavSavedGames::WebDavSavedGames(std::shared_ptr<SecretStore> secrets, WebDavOptions options)
    : impl_(std::make_unique<Impl>()) {
    // Without a secret store a MemorySecretStore takes its place, so the jobs can use `secrets`
    // without testing for null.
    impl_->secrets = secrets ? std::move(secrets) : std::make_shared<MemorySecretStore>();
    impl_->options = options;
    impl_->owner = this;
    impl_->completions = &completions_;
}

WebDavSavedGames::~WebDavSavedGames() {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        // Set under the mutex, so the worker cannot test the flag, miss the change and then sleep
        // through the notify. Jobs still in the queue are dropped and their callbacks never run.
        impl_->stopping = true;
        impl_->jobs.clear();
    }
    impl_->wake.notify_all();
    // A job that is running uses impl_ and completions_, so the thread has to end before either is
    // destroyed.
    if (impl_->worker.joinable()) impl_->worker.join();
}

void WebDavSavedGames::SetAccount(const std::string& folderUrl, const std::string& user, const std::string& password) {
    std::string folder = folderUrl;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    Account& a = impl_->account;
    // A password belongs to one server and one user. It is cleared on a change, so the old one is
    // not sent to the new address.
    if (folder != a.folder || user != a.user) {
        impl_->signedIn = false;
        ++impl_->accountGeneration;
        a.password.clear();
    }
    a.folder = folder;
    a.user = user;
    // An empty password means none was given: the one in memory stays, or else SignIn looks in the
    // secret store.
    if (!password.empty()) {
        KeepSecretsOutOfCoreDumps();
        if (password != a.password) {
            impl_->signedIn = false;
            ++impl_->accountGeneration;
        }
        a.password = password;
    }
}

std::string WebDavSavedGames::AccountAddress() const { return impl_->account.folder; }
const std::string& WebDavSavedGames::AccountUser() const { return impl_->account.user; }
bool WebDavSavedGames::HasPasswordInMemory() const { return !impl_->account.password.empty(); }
SavedGameStatus WebDavSavedGames::LastSignInStatus() const { return impl_->lastSignIn; }

// The password stays in memory, so SignIn works again without typing it. Raising the generation
// makes a sign-in still under way end as not signed in.
void WebDavSavedGames::SignOut() {
    impl_->signedIn = false;
    ++impl_->accountGeneration;
}

void WebDavSavedGames::SetUp(const SavedGamesConfig& config) {
    impl_->debugLogging = config.debugLogging;
    // Where a password typed from now on is kept, asked off the main thread (a keyring may be slow).
    Impl* impl = impl_.get();
    // PasswordOutlivesRun() says false until this answer arrives. The job counts as pending like
    // the others.
    impl->Submit([impl]() -> std::function<void()> {
        const bool outlives = impl->secrets->OutlivesRun();
        return [impl, outlives] { impl->passwordOutlivesRun = outlives; };
    });
}

bool WebDavSavedGames::PasswordOutlivesRun() const { return impl_->passwordOutlivesRun; }

bool WebDavSavedGames::IsSignedIn() const { return impl_->signedIn; }
std::string WebDavSavedGames::UserName() const { return impl_->account.user; }
bool WebDavSavedGames::Busy() const { return impl_->pending > 0; }

// Checks the address here, then lets the worker find a password, ask for the folder and create it
// if it is missing. The account and its generation are copied first, so the result can be matched
// with the account at the end.
void WebDavSavedGames::SignIn(SignInDone done) {
    Impl* impl = impl_.get();
    Account a = impl->account;
    const int generation = impl->accountGeneration;
    std::string why;
    if (!IsAcceptableWebDavAddress(a.folder, &why) || a.user.empty()) {
        if (a.user.empty()) why = "no user name";
        Log::Warn("cloud: cannot sign in: %s", why.c_str());
        // A missing user or folder means nothing has been set up yet, which is told apart from an
        // address that was given but is not acceptable.
        SavedGameStatus status = a.user.empty() || a.folder.empty() ? SavedGameStatus::NotSignedIn : SavedGameStatus::BadAddress;
        impl->PostLater([impl, done, status] {
            impl->signedIn = false;
            impl->lastSignIn = status;
            if (done) done(false);
        });
        return;
    }
    impl->Submit([impl, a, generation, done]() mutable -> std::function<void()> {
        SavedGameStatus status = SavedGameStatus::Success;
        if (a.password.empty()) {
            if (auto stored = impl->secrets->Lookup(a.folder, a.user)) a.password = *stored;
        }
        if (a.password.empty()) {
            status = SavedGameStatus::NotSignedIn;
        } else {
            HttpResult r = impl->Propfind(a, a.folder, 0);
            status = StatusOf(r);
            if (status == SavedGameStatus::NotFound) {
                // A folder that is not there yet is made, as a file manager would; one level
                // only: a folder above it that is missing too is the player's to make.
                const SavedGameStatus made = StatusOf(impl->Request(a, "MKCOL", a.folder, {}));
                if (made == SavedGameStatus::Success) {
                    r = impl->Propfind(a, a.folder, 0);
                    status = StatusOf(r);
                } else {
                    status = made == SavedGameStatus::NotFound || made == SavedGameStatus::FolderMissing
                                 ? SavedGameStatus::FolderMissing
                                 : made;
                }
            }
            std::vector<DavEntry> entries;
            if (status == SavedGameStatus::Success && (r.code != 207 || !ParseMultistatus(r.body, entries))) {
                Log::Warn("cloud: %s does not answer as a WebDAV folder", a.folder.c_str());
                status = SavedGameStatus::BadAnswer;
            }
            // Stored only after the server has accepted it, so a mistyped password does not
            // replace a working one.
            if (status == SavedGameStatus::Success) impl->secrets->Store(a.folder, a.user, a.password);
        }
        return [impl, a, generation, done, status] {
            // An account changed meanwhile is not the one that signed in.
            const bool current = generation == impl->accountGeneration;
            const bool ok = status == SavedGameStatus::Success && current;
            if (current) {
                impl->signedIn = ok;
                impl->lastSignIn = status;
                // A password that came from the secret store is kept in the account, because later
                // jobs copy it from there.
                if (ok && impl->account.password.empty()) impl->account.password = a.password;
            }
            if (!ok) Log::Info("cloud: sign-in failed: %s", ToString(status));
            if (done) done(ok);
        };
    });
}

void WebDavSavedGames::Open(const std::string& name, DataSource, ConflictResolution, OpenDone done) {
    Impl* impl = impl_.get();
    if (IsPlainName(name)) impl->handedOut.insert(name);
    if (!impl->signedIn || !IsPlainName(name)) {
        SavedGameMetadata game;
        game.fileName = name;
        SavedGameStatus status = impl->signedIn ? SavedGameStatus::NotFound : SavedGameStatus::NotSignedIn;
        impl->PostLater([done, status, game] {
            if (done) done(status, game);
        });
        return;
    }
    Account a = impl->account;
    // Every open asks the server: the share has no local cache to read from.
    impl->Submit([impl, a, name, done]() -> std::function<void()> {
        SavedGameMetadata game;
        SavedGameStatus status = impl->Stat(a, name, game);
        // The game goes back with `exists` false. Commit relies on that: it then expects an empty
        // place and does not overwrite a file that has appeared since.
        if (status == SavedGameStatus::NotFound) status = SavedGameStatus::Success; // opened, never written
        game.fileName = name;
        return [done, status, game] {
            if (done) done(status, game);
        };
    });
}

void WebDavSavedGames::Read(const SavedGameMetadata& game, ReadDone done) {
    Impl* impl = impl_.get();
    if (!impl->signedIn || !IsPlainName(game.fileName) || !game.exists) {
        // A game that was opened but never written reads as Success with no bytes, and the server
        // is not asked.
        SavedGameStatus status = !impl->signedIn            ? SavedGameStatus::NotSignedIn
                                 : !IsPlainName(game.fileName) ? SavedGameStatus::NotFound
                                                             : SavedGameStatus::Success;
        impl->PostLater([done, status] {
            if (done) done(status, {});
        });
        return;
    }
    Account a = impl->account;
    impl->Submit([impl, a, game, done]() -> std::function<void()> {
        HttpResult r = impl->Request(a, "GET", a.folder + game.fileName, {});
        SavedGameStatus status = StatusOf(r);
        if (r.tooLarge()) Log::Warn("cloud: %s is larger than a saved game can be", game.fileName.c_str());
        std::vector<std::uint8_t> bytes;
        if (status == SavedGameStatus::Success) bytes.assign(r.body.begin(), r.body.end());
        return [done, status, bytes = std::move(bytes)] {
            if (done) done(status, bytes);
        };
    });
}

void WebDavSavedGames::Commit(const SavedGameMetadata& game, const SavedGameMetadataUpdate& update,
                              std::vector<std::uint8_t> bytes, CommitDone done) {
    Impl* impl = impl_.get();
    // Request applies the same limit to answers, so a larger save could be written but not read
    // back.
    if (!impl->signedIn || !IsPlainName(game.fileName) || bytes.size() > impl->options.maxBytes) {
        SavedGameStatus status = !impl->signedIn ? SavedGameStatus::NotSignedIn : SavedGameStatus::BadAnswer;
        impl->PostLater([done, status, game] {
            if (done) done(status, game);
        });
        return;
    }
    Account a = impl->account;
    std::string body(bytes.begin(), bytes.end());
    impl->Submit([impl, a, game, update, body = std::move(body), done]() -> std::function<void()> {
        SavedGameMetadata result = game;
        SavedGameStatus status = impl->DoCommit(a, game, update, body, result);
        // After a failure the caller gets back the game it passed in. Its old tag lets a retry
        // compare with the version that was opened.
        if (status != SavedGameStatus::Success) result = game;
        return [done, status, result] {
            if (done) done(status, result);
        };
    });
}

void WebDavSavedGames::ShowPicker(const PickerOptions& options, PickerChoice done) {
    Impl* impl = impl_.get();
    if (!impl->signedIn || !presenter_) {
        SelectUIStatus status = impl->signedIn ? SelectUIStatus::InternalError : SelectUIStatus::AuthenticationError;
        impl->PostLater([done, status] {
            if (done) done(status, {});
        });
        return;
    }
    Account a = impl->account;
    // Copied on the main thread, so the worker never touches presenter_ and the completion uses
    // the one that was set at the time of the call.
    PickerPresenter presenter = presenter_;
    impl->Submit([impl, a, options, presenter, done]() -> std::function<void()> {
        HttpResult r = impl->Propfind(a, a.folder, 1);
        SavedGameStatus status = StatusOf(r);
        std::vector<DavEntry> entries;
        if (status == SavedGameStatus::Success && (r.code != 207 || !ParseMultistatus(r.body, entries)))
            status = SavedGameStatus::BadAnswer;
        std::vector<SavedGameMetadata> games;
        for (const DavEntry& e : entries) {
            const std::string name = LastSegment(e.href);
            // The saved game by its name and nothing else: the folder may hold the player's own
            // files, uploads in progress and kept conflict copies, none of which are offered.
            if (e.collection || name != options.savedGameName) continue;
            // Tested before adding, so a limit of 0 gives an empty list.
            if (static_cast<int>(games.size()) >= options.maxDisplayed) break;
            SavedGameMetadata g;
            g.fileName = name;
            g.exists = true;
            g.etag = e.etag;
            g.size = e.size < 0 ? 0 : e.size;
            g.lastModified = e.lastModified;
            games.push_back(g);
        }
        return [impl, status, options, presenter, done, games] {
            // handedOut belongs to the main thread, so it is filled in the completion and not in
            // the job. From here on Delete accepts these names.
            for (const SavedGameMetadata& g : games) impl->handedOut.insert(g.fileName);
            if (status != SavedGameStatus::Success) {
                if (done)
                    done(status == SavedGameStatus::TimedOut ? SelectUIStatus::TimeoutError
                         : status == SavedGameStatus::AuthenticationFailed ? SelectUIStatus::AuthenticationError
                                                                           : SelectUIStatus::InternalError,
                         {});
                return;
            }
            // The choice comes once: a second call from the UI is ignored.
            auto once = std::make_shared<bool>(false);
            // Called with an empty list too, when the folder holds no such game. The flag is a
            // shared pointer because the callback may be copied, and the copies must agree that a
            // choice was made.
            presenter(options, games, [done, once](SelectUIStatus s, const SavedGameMetadata& g) {
                if (*once) return;
                *once = true;
                if (done) done(s, g);
            });
        };
    });
}

// Checks sign-in, name and handedOut before anything is sent; a name that fails gets its answer
// through PostLater. The version tag is not compared, so whatever the server holds under this name
// is deleted.
void WebDavSavedGames::Delete(const SavedGameMetadata& game, DeleteDone done) {
    Impl* impl = impl_.get();
    // Only a saved game this service opened or listed: never another file of the folder.
    if (impl->signedIn && IsPlainName(game.fileName) && !impl->handedOut.count(game.fileName))
        Log::Warn("cloud: %s is not a saved game; not deleted", game.fileName.c_str());
    if (!impl->signedIn || !IsPlainName(game.fileName) || !impl->handedOut.count(game.fileName)) {
        SavedGameStatus status = impl->signedIn ? SavedGameStatus::NotFound : SavedGameStatus::NotSignedIn;
        impl->PostLater([done, status] {
            if (done) done(status);
        });
        return;
    }
    Account a = impl->account;
    impl->Submit([impl, a, game, done]() -> std::function<void()> {
        SavedGameStatus status = StatusOf(impl->Request(a, "DELETE", a.folder + game.fileName, {}));
        if (status == SavedGameStatus::NotFound) status = SavedGameStatus::Success; // gone already
        return [done, status] {
            if (done) done(status);
        };
    });
}

} // namespace vm
