/*
 * Runs HTTP transfers on a libcurl multi handle that is driven only from Poll. Send checks a
 * request and either starts a curl handle whose callbacks fill its Transfer, or parks the transfer
 * in the refused list; Poll collects both kinds and then runs their completions. A curl handle
 * holds raw pointers to its Transfer, so a running Transfer must stay at its address until Release
 * has detached the handle. Nothing is locked, so one client's calls belong on one thread.
 */
#include "platform/HttpClient.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <list>

#include <curl/curl.h>

#include "engine/core/Log.h"

namespace vm {
namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// A header value from outside may not carry a line break into the request.
bool CleanHeaderPart(const std::string& s) {
    return std::none_of(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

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

struct CurlHttpClient::Impl {
    struct Transfer {
        uint64_t id = 0;
        CURL* easy = nullptr;
        curl_slist* headerList = nullptr;
        HttpRequest request;
        HttpResponse response;
        HttpCallback done;
        bool tooLarge = false;
        Impl* owner = nullptr;
    };

    CURLM* multi = nullptr;
    // A list, because curl keeps the address of each element and adding or erasing others must not
    // move it.
    std::list<Transfer> transfers;      // running
    std::vector<Transfer> refused;      // refused at once; completed on the next Poll
    uint64_t nextId = 1;

    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        size_t n = size * count;
        // The piece that would cross the cap is dropped whole: with a cap of 1048576, 1048000
        // bytes held and 1000 arriving, the body stays at 1048000. The flag lets Poll tell this
        // from other write errors.
        if (t->response.body.size() + n > t->request.maxResponseBytes) {
            t->tooLarge = true;
            return 0; // ends the transfer with a write error
        }
        t->response.body.append(data, n);
        return n;
    }

    // Gets one header line per call and must return its full length, or curl ends the transfer. A
    // repeated name keeps its last value, and once 100 names are stored further lines are ignored.
    // The blank line at the end has no colon and falls through.
    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        size_t n = size * count;
        std::string line(data, n);
        if (line.rfind("HTTP/", 0) == 0) {
            t->response.headers.clear(); // a new status line (after a 100 Continue)
            return n;
        }
        size_t colon = line.find(':');
        if (colon != std::string::npos && t->response.headers.size() < 100)
            t->response.headers[Lower(Trim(line.substr(0, colon)))] = Trim(line.substr(colon + 1));
        return n;
    }

    // The order matters: the handle leaves the multi handle before it is cleaned up, and the
    // header list is freed last because the handle refers to it until then. The pointers are
    // nulled so that a second call does nothing.
    void Release(Transfer& t) {
        if (t.easy) {
            curl_multi_remove_handle(multi, t.easy);
            curl_easy_cleanup(t.easy);
            t.easy = nullptr;
        }
        if (t.headerList) {
            curl_slist_free_all(t.headerList);
            t.headerList = nullptr;
        }
    }
};

CurlHttpClient::CurlHttpClient() : impl_(std::make_unique<Impl>()) {
    // Built inside the constructor, so it is complete before the static client in InstalledHttp is
    // and is destroyed after it. That client can therefore still clean up its handles at exit.
    static CurlGlobal global;
    impl_->multi = curl_multi_init();
}

CurlHttpClient::~CurlHttpClient() {
    for (auto& t : impl_->transfers) impl_->Release(t);
    if (impl_->multi) curl_multi_cleanup(impl_->multi);
}

uint64_t CurlHttpClient::Send(HttpRequest request, HttpCallback done) {
    Impl& m = *impl_;
    // Moves the request and the callback away, so the caller must return right after it. Real
    // numbers start at 1, which keeps 0 free for refusals.
    auto refuse = [&](const char* why) -> uint64_t {
        Impl::Transfer t;
        t.request = std::move(request);
        t.response.error = why;
        t.done = std::move(done);
        m.refused.push_back(std::move(t));
        return 0;
    };
    if (!m.multi) return refuse("no HTTP engine");
    if (!IsHttpAddress(request.url)) return refuse("not an http or https address");
    if (request.method != "GET" && request.method != "POST") return refuse("unsupported method");
    for (const auto& [name, value] : request.headers)
        if (!CleanHeaderPart(name) || !CleanHeaderPart(value) || name.find(':') != std::string::npos)
            return refuse("bad header");

    m.transfers.emplace_back();
    Impl::Transfer& t = m.transfers.back();
    t.id = m.nextId++;
    t.request = std::move(request);
    t.done = std::move(done);
    t.owner = &m;
    CURL* e = curl_easy_init();
    if (!e) {
        m.transfers.pop_back();
        return refuse("no transfer handle");
    }
    t.easy = e;
    curl_easy_setopt(e, CURLOPT_URL, t.request.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are not followed: a 302 ends the transfer, counts as Succeeded() and leaves its
    // target in the "location" header.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps curl from using signals for its timeouts, which would disturb a program with several
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // At least 1, because curl reads 0 as its own default for connecting and as no limit at all
    // for the total time.
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, t.request.connectTimeoutMs));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, std::max(1L, t.request.timeoutMs));
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Velmora");
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    if (t.request.method == "POST") {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        // curl does not copy the body; it reads from t.request, which lives as long as the
        // transfer. The explicit size lets a body contain zero bytes.
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.request.body.data());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.request.body.size()));
    }
    // No "Expect: 100-continue" round trip for small bodies.
    t.headerList = curl_slist_append(t.headerList, "Expect:");
    for (const auto& [name, value] : t.request.headers)
        t.headerList = curl_slist_append(t.headerList, (name + ": " + value).c_str());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);
    if (curl_multi_add_handle(m.multi, e) != CURLM_OK) {
        // The handle is released while its Transfer is still in place. The request and callback
        // are then moved back into the parameters, because `refuse` takes them from there and
        // pop_back destroys the Transfer.
        m.Release(t);
        HttpRequest back = std::move(t.request);
        HttpCallback cb = std::move(t.done);
        m.transfers.pop_back();
        request = std::move(back);
        done = std::move(cb);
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
            // The result is copied out now because `msg` is no longer valid once Release removes
            // the handle.
            CURLcode rc = msg->data.result;
            long status = 0;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &status);
            tp->response.status = status;
            tp->response.transferOk = rc == CURLE_OK;
            if (rc != CURLE_OK)
                tp->response.error = tp->tooLarge ? "answer too large" : curl_easy_strerror(rc);
            // Must come before the Transfer is moved into `finished`, since the handle still
            // points at the old address.
            m.Release(*tp);
            for (auto it = m.transfers.begin(); it != m.transfers.end(); ++it) {
                if (&*it != tp) continue;
                finished.push_back(std::move(*it));
                m.transfers.erase(it);
                break;
            }
        }
    }
    // By now both lists are settled, so a completion may call Send. A request refused in there
    // lands in the emptied refused list and completes on the next Poll.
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
// Null goes back to a fresh libcurl client, so Http() always has one to return.
void SetHttp(std::shared_ptr<HttpClient> client) {
    InstalledHttp() = client ? std::move(client) : std::make_shared<CurlHttpClient>();
}

} // namespace vm
