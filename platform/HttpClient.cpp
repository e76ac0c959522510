/*
 * Sends HTTP requests through libcurl, either to the end on the calling thread or side by side on
 * a multi handle that repeated Poll calls drive. Both ways take the same path: Refusal vets the
 * request, an Attempt sets up an easy handle and collects the answer through callbacks, Finish
 * turns the curl result into a response, and NextHop decides whether a fresh Attempt follows a
 * redirect. One deadline, fixed when the request starts, covers the whole chain of redirects.
 * CurlHttpClient keeps its lists without a lock, so Send and Poll belong on one thread.
 */
#include "platform/HttpClient.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <list>

#include <curl/curl.h>

#include "engine/core/Log.h"

namespace vm {
namespace {

// The cast to unsigned char matters: std::tolower is undefined for a negative char, which bytes
// above 0x7f are where char is signed.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Also takes the line ending off header lines, since isspace covers CR and LF. For all-blank input
// a reaches b and the result is empty.
std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// A header value from outside may not carry a line break into the request.
bool CleanHeaderPart(const std::string& s) {
    // A NUL counts too because Prepare hands the joined header to curl as a C string, which would
    // end there.
    return std::none_of(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// The method is sent as given, so blanks and control characters are out. Lower case is refused as
// well, which lets Prepare and NextMethod compare with plain "GET", "POST" and "HEAD".
bool IsToken(const std::string& s) {
    return !s.empty() && s.size() <= 32 &&
           std::all_of(s.begin(), s.end(), [](char c) { return (c >= 'A' && c <= 'Z') || c == '-' || c == '_'; });
}

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};
// The function-local static is built once even when several threads arrive together. The
// CurlHttpClient constructor calls this, so the default client finishes building after the static
// and is destroyed before curl_global_cleanup runs.
void EnsureCurl() { static CurlGlobal global; }

// Why a request cannot be sent as it stands; null when it can.
const char* Refusal(const HttpRequest& r) {
    if (!IsHttpAddress(r.url)) return "not an http or https address";
    if (!IsToken(r.method)) return "unsupported method";
    for (const auto& [name, value] : r.headers)
        if (!CleanHeaderPart(name) || !CleanHeaderPart(value) || name.find(':') != std::string::npos || name.empty())
            return "bad header";
    // Basic authentication joins the two as user:password and the server splits at the first
    // colon, so a colon is allowed in the password but not in the user name.
    if (!CleanHeaderPart(r.user) || !CleanHeaderPart(r.password) || r.user.find(':') != std::string::npos)
        return "bad credentials";
    return nullptr;
}

// After a successful SplitUrl the host is lower case without a trailing dot, and the port is
// filled in even when the address leaves it out, so two of these compare field by field.
struct Split {
    std::string scheme, host, port, path;
};

// "https://Host:8443/a/b" -> {https, host, 8443, /a/b}; false for anything else.
bool SplitUrl(const std::string& url, Split& out) {
    const std::string low = Lower(url.substr(0, 8));
    size_t rest = low.rfind("http://", 0) == 0 ? 7 : low.rfind("https://", 0) == 0 ? 8 : 0;
    if (rest == 0) return false;
    out.scheme = rest == 8 ? "https" : "http";
    const size_t end = url.find_first_of("/?#", rest);
    std::string authority = url.substr(rest, end == std::string::npos ? std::string::npos : end - rest);
    out.path = end == std::string::npos ? "/" : url.substr(end);
    // An authority with "user@" is turned down before the host is set. SameServer is therefore
    // false for such an address, and no redirect from or to one is followed.
    if (authority.empty() || authority.find('@') != std::string::npos) return false;
    // An IPv6 host has colons of its own, so the port is looked for only after the bracket:
    // "[::1]:8080" gives host "[::1]" and port "8080".
    if (authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        out.host = Lower(authority.substr(0, close + 1));
        const std::string after = authority.substr(close + 1);
        if (!after.empty() && after.front() != ':') return false;
        out.port = after.empty() ? "" : after.substr(1);
    } else {
        const size_t colon = authority.rfind(':');
        out.host = Lower(authority.substr(0, colon));
        out.port = colon == std::string::npos ? "" : authority.substr(colon + 1);
    }
    if (out.port.empty()) out.port = out.scheme == "https" ? "443" : "80";
    if (out.host.empty() || !std::all_of(out.port.begin(), out.port.end(), ::isdigit)) return false;
    while (out.host.size() > 1 && out.host.back() == '.') out.host.pop_back(); // "localhost." is localhost
    return true;
}

// One exchange with the server: one easy handle, one answer.
struct Attempt {
    // Borrowed, and it must stay in place until Release: curl reads a POST body straight from it,
    // and the callbacks use its body and size limit.
    const HttpRequest* request = nullptr;
    std::string url;
    std::string method;
    bool withBody = false;
    HttpResponse response;
    // Set by OnBody so that Finish can tell its own abort from other write errors.
    bool tooLarge = false;
    size_t uploaded = 0;
    const std::atomic<bool>* stop = nullptr;
    curl_slist* headerList = nullptr;
    CURL* easy = nullptr;

    ~Attempt() { Release(); }
    // The easy handle goes first because it still refers to the header list. Clearing both
    // pointers makes a second call, such as the one from the destructor after Finish, do nothing.
    void Release() {
        if (easy) curl_easy_cleanup(easy);
        easy = nullptr;
        if (headerList) curl_slist_free_all(headerList);
        headerList = nullptr;
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto* a = static_cast<Attempt*>(user);
        const size_t n = size * count;
        // Checked before appending, so the stored body never exceeds the limit; an answer of
        // exactly maxResponseBytes still passes.
        if (a->response.body.size() + n > a->request->maxResponseBytes) {
            a->tooLarge = true;
            return 0; // ends the transfer with a write error
        }
        a->response.body.append(data, n);
        return n;
    }
    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto* a = static_cast<Attempt*>(user);
        const size_t n = size * count;
        std::string line(data, n);
        if (line.rfind("HTTP/", 0) == 0) {
            a->response.headers.clear(); // a new status line (after a 100 Continue)
            return n;
        }
        // The blank line that ends the headers has no colon and is skipped. A repeated name keeps
        // its last value, and once 100 names are stored further lines are ignored without failing
        // the transfer.
        const size_t colon = line.find(':');
        if (colon != std::string::npos && a->response.headers.size() < 100)
            a->response.headers[Lower(Trim(line.substr(0, colon)))] = Trim(line.substr(colon + 1));
        return n;
    }
    static size_t OnRead(char* data, size_t size, size_t count, void* user) {
        auto* a = static_cast<Attempt*>(user);
        const std::string& body = a->request->body;
        // At the end of the body this comes to 0, which curl takes as the end of the upload.
        const size_t n = std::min(size * count, body.size() - a->uploaded);
        std::memcpy(data, body.data() + a->uploaded, n);
        a->uploaded += n;
        return n;
    }
    // Lets curl rewind the body when it has to send it again, for example after a reused
    // connection turned out to be closed. An offset equal to the body size is valid and leaves
    // nothing to read.
    static int OnSeek(void* user, curl_off_t offset, int origin) {
        auto* a = static_cast<Attempt*>(user);
        if (origin != SEEK_SET || offset < 0 || static_cast<size_t>(offset) > a->request->body.size())
            return CURL_SEEKFUNC_FAIL;
        a->uploaded = static_cast<size_t>(offset);
        return CURL_SEEKFUNC_OK;
    }
    static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto* a = static_cast<Attempt*>(user);
        // A non-zero return makes curl stop with CURLE_ABORTED_BY_CALLBACK, which Finish reports
        // as Cancelled.
        return a->stop && a->stop->load() ? 1 : 0;
    }

    // The rules every request goes out under.
    bool Prepare(long connectMs, long totalMs) {
        const HttpRequest& r = *request;
        easy = curl_easy_init();
        if (!easy) return false;
        CURL* e = easy;
        curl_easy_setopt(e, CURLOPT_URL, url.c_str());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L); // followed here, within the same server only
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        // Keeps curl from using signals for its timeouts, which do not mix with the worker threads
        // that PerformHttp runs on.
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        // Zero would mean curl's own default here and no limit at all in the next option, so both
        // are held to at least 1 ms.
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, std::min(connectMs, totalMs)));
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, std::max(1L, totalMs));
        curl_easy_setopt(e, CURLOPT_USERAGENT, "Velmora");
        // Whatever is accepted as this machine is reached directly: a proxy would see the
        // request, and over plain http the password with it.
        Split s;
        if (SplitUrl(url, s) && IsThisMachine(s.host)) curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
        if (!r.user.empty()) {
            curl_easy_setopt(e, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
            curl_easy_setopt(e, CURLOPT_USERNAME, r.user.c_str());
            curl_easy_setopt(e, CURLOPT_PASSWORD, r.password.c_str());
        }
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Attempt::OnBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Attempt::OnHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Attempt::OnProgress);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
        if (method == "POST") {
            curl_easy_setopt(e, CURLOPT_POST, 1L);
            const std::string& body = withBody ? r.body : std::string();
            // Curl keeps this pointer and does not copy the bytes, so it must point into the
            // request and not at a local. The explicit size below lets a body contain zero bytes.
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, withBody ? r.body.data() : "");
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        } else if (method == "HEAD") {
            curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        } else {
            if (method != "GET") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
            // Uploads are pulled through OnRead. The method set with CURLOPT_CUSTOMREQUEST
            // replaces the PUT that an upload would otherwise be sent as, so PROPFIND with a body
            // stays PROPFIND.
            if (withBody) {
                curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
                curl_easy_setopt(e, CURLOPT_READFUNCTION, &Attempt::OnRead);
                curl_easy_setopt(e, CURLOPT_READDATA, this);
                curl_easy_setopt(e, CURLOPT_SEEKFUNCTION, &Attempt::OnSeek);
                curl_easy_setopt(e, CURLOPT_SEEKDATA, this);
                curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
            }
        }
        // No "Expect: 100-continue" round trip for small bodies.
        headerList = curl_slist_append(headerList, "Expect:");
        for (const auto& [name, value] : r.headers)
            headerList = curl_slist_append(headerList, (name + ": " + value).c_str());
        // Curl does not copy the list, which is why it is kept in a member until Release.
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, headerList);
        return true;
    }

    void Finish(CURLcode rc) {
        // The status has to be read while the handle still exists; Release at the end destroys it.
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
        response.url = url;
        response.transferOk = rc == CURLE_OK;
        // The tooLarge test comes before the curl codes because that abort arrives as a plain
        // write error and would otherwise count as a Network failure.
        if (rc == CURLE_OK) response.failure = HttpFailure::None;
        else if (tooLarge) response.failure = HttpFailure::TooLarge;
        else if (rc == CURLE_OPERATION_TIMEDOUT) response.failure = HttpFailure::TimedOut;
        else if (rc == CURLE_ABORTED_BY_CALLBACK) response.failure = HttpFailure::Cancelled;
        else response.failure = HttpFailure::Network;
        if (rc != CURLE_OK) response.error = tooLarge ? "answer too large" : curl_easy_strerror(rc);
        Release();
    }
};

// Where the answer sends the request next, if anywhere it may go: the same server only.
// Empty when it is not a redirect; sets `refused` for one that is not followed.
std::string NextHop(const Attempt& a, int redirectsLeft, bool& refused) {
    const long s = a.response.status;
    if (!a.response.transferOk || (s != 301 && s != 302 && s != 303 && s != 307 && s != 308)) return {};
    const std::string location = a.response.Header("location");
    // A redirect status without a Location is simply the final answer, not a refused redirect.
    if (location.empty()) return {};
    const std::string target = ResolveLocation(a.url, location);
    // A step from https to http fails SameServer because the scheme differs. With maxRedirects at
    // 3 the fourth redirect sees redirectsLeft at 0 and is refused. The caller then receives the
    // 3xx answer itself, which Succeeded() accepts, so redirectRefused is what tells it apart.
    if (target.empty() || !SameServer(a.url, target) || !IsHttpAddress(target) || redirectsLeft <= 0) {
        refused = true;
        // Only the host is logged, so neither a query nor credentials in the address reach the
        // log.
        Split from;
        SplitUrl(a.url, from);
        Log::Warn("HTTP: %s %s answered %ld with a redirect elsewhere; not followed", a.method.c_str(),
                  from.host.c_str(), s);
        return {};
    }
    return target;
}

void NextMethod(Attempt& next, const Attempt& last) {
    // A 303 is read back with GET; every other redirect repeats the request as it was.
    if (last.response.status == 303 && last.method != "HEAD") {
        next.method = "GET";
        next.withBody = false;
    } else {
        next.method = last.method;
        next.withBody = last.withBody;
    }
}

// POST and PUT send a body even when it is empty. Other methods need content or the sendBody flag,
// so a bare PROPFIND goes out without one.
bool SendsBody(const HttpRequest& r) { return r.sendBody || !r.body.empty() || r.method == "POST" || r.method == "PUT"; }

} // namespace

bool IsHttpAddress(const std::string& url) {
    if (url.size() > 4096) return false;
    std::string low = Lower(url.substr(0, 8));
    size_t rest = low.rfind("http://", 0) == 0 ? 7 : low.rfind("https://", 0) == 0 ? 8 : 0;
    if (rest == 0 || rest >= url.size() || url[rest] == '/') return false;
    return std::none_of(url.begin(), url.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7f;
    });
}

bool IsThisMachine(const std::string& hostIn) {
    std::string h = Lower(hostIn);
    while (h.size() > 1 && h.back() == '.') h.pop_back();
    if (h == "localhost" || h == "[::1]" || h == "::1") return true;
    if (h.rfind("127.", 0) != 0) return false;
    // Four decimal parts, each 0-255: an address, not a name that starts with "127.".
    int parts = 0;
    size_t i = 0;
    while (i <= h.size()) {
        size_t dot = h.find('.', i);
        if (dot == std::string::npos) dot = h.size();
        const std::string part = h.substr(i, dot - i);
        // The length test comes before std::stoi, so the number is at most 999 and the conversion
        // cannot overflow or throw.
        if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), ::isdigit) || std::stoi(part) > 255)
            return false;
        ++parts;
        i = dot + 1;
    }
    return parts == 4;
}

std::string HostOf(const std::string& url) {
    Split s;
    return SplitUrl(url, s) ? s.host : std::string();
}

bool SameServer(const std::string& a, const std::string& b) {
    Split x, y;
    return SplitUrl(a, x) && SplitUrl(b, y) && x.scheme == y.scheme && x.host == y.host && x.port == y.port;
}

namespace {
// Where the server part of an address lies: [begin, end) after "scheme://"; false without one.
bool AuthorityOf(const std::string& url, size_t& begin, size_t& end) {
    // Takes any scheme, unlike SplitUrl, so credentials are found in addresses this client would
    // not send to.
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return false;
    begin = scheme + 3;
    end = url.find_first_of("/?#", begin);
    if (end == std::string::npos) end = url.size();
    return true;
}
} // namespace

bool AddressHoldsCredentials(const std::string& url) {
    size_t b = 0, e = 0;
    return AuthorityOf(url, b, e) && url.substr(b, e - b).find('@') != std::string::npos;
}

std::string WithoutCredentials(const std::string& url) {
    size_t b = 0, e = 0;
    if (!AuthorityOf(url, b, e)) return url;
    const size_t at = url.substr(b, e - b).rfind('@');
    if (at == std::string::npos) return url;
    return url.substr(0, b) + url.substr(b + at + 1);
}

std::string ResolveLocation(const std::string& base, const std::string& location) {
    if (location.empty() || !CleanHeaderPart(location)) return {};
    const std::string low = Lower(location.substr(0, 8));
    // An absolute address is returned as it stands; NextHop still checks it with SameServer and
    // IsHttpAddress.
    if (low.rfind("http://", 0) == 0 || low.rfind("https://", 0) == 0) return location;
    if (location.find("://") != std::string::npos) return {}; // another scheme
    Split b;
    if (!SplitUrl(base, b)) return {};
    const size_t rest = base.find("://") + 3;
    const size_t pathAt = base.find_first_of("/?#", rest);
    const std::string origin = base.substr(0, pathAt);
    // Must come before the single-slash case, which would match too: "//h/x" names a host and
    // takes over only the scheme of the base.
    if (location.rfind("//", 0) == 0) return b.scheme + ":" + location;
    if (location.front() == '/') return origin + location;
    std::string dir = b.path.substr(0, b.path.find_first_of("?#"));
    dir = dir.substr(0, dir.rfind('/') + 1);
    return origin + dir + location;
}

HttpResponse PerformHttp(const HttpRequest& request, const std::atomic<bool>* stop) {
    EnsureCurl();
    HttpResponse refused;
    if (const char* why = Refusal(request)) {
        refused.failure = HttpFailure::Refused;
        refused.error = why;
        return refused;
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(1L, request.timeoutMs));
    auto attempt = std::make_unique<Attempt>();
    attempt->request = &request;
    attempt->url = request.url;
    attempt->method = request.method;
    attempt->withBody = SendsBody(request);
    attempt->stop = stop;
    for (int redirects = 0;; ++redirects) {
        // Each hop gets only what remains of the total time. When nothing is left, Prepare
        // receives 1 ms and the hop times out.
        const long left = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (!attempt->Prepare(request.connectTimeoutMs, std::max(1L, left))) {
            refused.failure = HttpFailure::Network;
            refused.error = "no transfer handle";
            return refused;
        }
        attempt->Finish(curl_easy_perform(attempt->easy));
        bool refusedHop = false;
        const std::string next = NextHop(*attempt, request.maxRedirects - redirects, refusedHop);
        attempt->response.redirectRefused = refusedHop;
        if (next.empty()) return std::move(attempt->response);
        // Each hop starts from a new Attempt, so no headers, body or upload position carry over
        // from the last one.
        auto following = std::make_unique<Attempt>();
        following->request = &request;
        following->url = next;
        following->stop = stop;
        NextMethod(*following, *attempt);
        attempt = std::move(following);
    }
}

struct CurlHttpClient::Impl {
    struct Transfer {
        uint64_t id = 0;
        HttpRequest request;
        std::unique_ptr<Attempt> attempt;
        int redirects = 0;
        std::chrono::steady_clock::time_point deadline;
        // Poll also moves the last attempt's response here, so the callback reads the same field
        // whether the request was sent or refused.
        HttpResponse response; // when refused
        HttpCallback done;
    };

    CURLM* multi = nullptr;
    std::list<Transfer> transfers;      // running
    std::vector<Transfer> refused;      // refused at once; completed on the next Poll
    // Starts at 1 because Send returns 0 for a refused request.
    uint64_t nextId = 1;

    bool Start(Transfer& t) {
        const long left = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                t.deadline - std::chrono::steady_clock::now())
                                                .count());
        if (!t.attempt->Prepare(t.request.connectTimeoutMs, std::max(1L, left))) return false;
        // Poll finds the transfer again through this pointer. That works because a std::list never
        // moves its elements while others come and go.
        curl_easy_setopt(t.attempt->easy, CURLOPT_PRIVATE, &t);
        if (curl_multi_add_handle(multi, t.attempt->easy) != CURLM_OK) {
            t.attempt->Release();
            return false;
        }
        return true;
    }
};

CurlHttpClient::CurlHttpClient() : impl_(std::make_unique<Impl>()) {
    EnsureCurl();
    impl_->multi = curl_multi_init();
}

CurlHttpClient::~CurlHttpClient() {
    // Easy handles must leave the multi handle before they are cleaned up, and the multi handle
    // goes last.
    for (auto& t : impl_->transfers)
        if (t.attempt && t.attempt->easy) curl_multi_remove_handle(impl_->multi, t.attempt->easy);
    impl_->transfers.clear();
    if (impl_->multi) curl_multi_cleanup(impl_->multi);
}

uint64_t CurlHttpClient::Send(HttpRequest request, HttpCallback done) {
    Impl& m = *impl_;
    // Queues the refusal instead of calling back at once, so a caller never sees its callback run
    // inside Send.
    auto refuse = [&](const char* why) -> uint64_t {
        Impl::Transfer t;
        t.request = std::move(request);
        t.response.failure = HttpFailure::Refused;
        t.response.error = why;
        t.done = std::move(done);
        m.refused.push_back(std::move(t));
        return 0;
    };
    if (!m.multi) return refuse("no HTTP engine");
    if (const char* why = Refusal(request)) return refuse(why);

    // The entry is placed in the list before it is filled, because the attempt and curl keep
    // pointers to it and its request.
    m.transfers.emplace_back();
    Impl::Transfer& t = m.transfers.back();
    t.id = m.nextId++;
    t.request = std::move(request);
    t.done = std::move(done);
    t.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(1L, t.request.timeoutMs));
    t.attempt = std::make_unique<Attempt>();
    t.attempt->request = &t.request;
    t.attempt->url = t.request.url;
    t.attempt->method = t.request.method;
    t.attempt->withBody = SendsBody(t.request);
    if (!m.Start(t)) {
        // The callback and request go back into the parameters because refuse takes them from
        // there and the list entry is about to disappear.
        request = std::move(t.request);
        done = std::move(t.done);
        m.transfers.pop_back();
        return refuse("cannot start the transfer");
    }
    return t.id;
}

void CurlHttpClient::Poll() {
    Impl& m = *impl_;
    // Completions may send new requests: take the finished ones out first.
    std::vector<Impl::Transfer> finished = std::move(m.refused);
    m.refused.clear();
    if (m.multi && !m.transfers.empty()) {
        int running = 0;
        curl_multi_perform(m.multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(m.multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Impl::Transfer* tp = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&tp));
            if (!tp) continue;
            // The message is no longer valid once its handle leaves the multi handle, so the
            // result is copied first. The removal in turn has to come before Finish, which
            // destroys the handle.
            const CURLcode rc = msg->data.result;
            curl_multi_remove_handle(m.multi, tp->attempt->easy);
            tp->attempt->Finish(rc);
            bool refusedHop = false;
            const std::string next = NextHop(*tp->attempt, tp->request.maxRedirects - tp->redirects, refusedHop);
            tp->attempt->response.redirectRefused = refusedHop;
            if (!next.empty()) {
                auto following = std::make_unique<Attempt>();
                following->request = &tp->request;
                following->url = next;
                NextMethod(*following, *tp->attempt);
                ++tp->redirects;
                tp->attempt = std::move(following);
                // The entry stays in the list under the same id and deadline, and the new hop
                // begins moving with the next Poll.
                if (m.Start(*tp)) continue;
                tp->attempt->response.failure = HttpFailure::Network;
                tp->attempt->response.error = "cannot start the transfer";
            }
            tp->response = std::move(tp->attempt->response);
            for (auto it = m.transfers.begin(); it != m.transfers.end(); ++it) {
                if (&*it != tp) continue;
                finished.push_back(std::move(*it));
                m.transfers.erase(it);
                break;
            }
        }
    }
    // By now the finished transfers are out of both lists, so a callback may call Send without
    // disturbing this loop, and Pending no longer counts them.
    for (auto& t : finished)
        if (t.done) t.done(t.response);
}

size_t CurlHttpClient::Pending() const { return impl_->transfers.size() + impl_->refused.size(); }

namespace {
std::shared_ptr<HttpClient>& InstalledHttp() {
    static std::shared_ptr<HttpClient> client = std::make_shared<CurlHttpClient>();
    return client;
}
} // namespace

HttpClient& Http() { return *InstalledHttp(); }
void SetHttp(std::shared_ptr<HttpClient> client) {
    // Null brings back a fresh libcurl client. A reference taken from Http() earlier is valid
    // afterwards only if someone else still owns the old client.
    InstalledHttp() = client ? std::move(client) : std::make_shared<CurlHttpClient>();
}

} // namespace vm
