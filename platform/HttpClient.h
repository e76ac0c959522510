#pragma once
// The game's one HTTP stack. Every request, whoever sends it, goes out under the same rules:
// a connect timeout and a total timeout, only http and https, TLS certificates and host names
// checked, answers capped in size, no proxy for an address on this machine, and redirects
// followed only within the same server (scheme, host and port), so neither a password nor a
// body ever goes anywhere else.
//
// Two ways to send: Send queues a transfer that Poll (once a frame, on the main thread) moves on
// and completes; Perform runs one request to its end on the calling thread (worker threads).
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vm {

struct HttpRequest {
    std::string method = "GET"; // any token: GET, POST, PUT, PROPFIND, MOVE ...
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool sendBody = false; // also send an empty body (POST and PUT always send theirs)
    // Basic authentication, sent to the request's own server only.
    std::string user;
    std::string password;
    long connectTimeoutMs = 5000;
    long timeoutMs = 10000;
    size_t maxResponseBytes = 1 << 20;
    int maxRedirects = 3; // within the same server; 0: none
};

enum class HttpFailure {
    None,
    Refused,   // not sent: a bad address, method or header
    Network,   // no connection, connection lost, not HTTP
    TimedOut,
    TooLarge,  // the answer exceeded maxResponseBytes
    Cancelled, // the caller's stop flag was raised
};

struct HttpResponse {
    bool transferOk = false; // the server answered (any status); false: network error, timeout
    HttpFailure failure = HttpFailure::None;
    long status = 0;
    std::string error;                          // why the transfer failed
    std::map<std::string, std::string> headers; // of the last answer; names in lower case
    std::string body;
    std::string url;             // where the last answer came from
    bool redirectRefused = false; // a redirect to another server (or to plain http) was not followed
    // A transfer that worked and a status below 400.
    bool Succeeded() const { return transferOk && status > 0 && status < 400; }
    std::string Header(const std::string& lowerName) const {
        auto it = headers.find(lowerName);
        return it == headers.end() ? std::string() : it->second;
    }
};

using HttpCallback = std::function<void(const HttpResponse&)>;

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // Starts a transfer; `done` runs later from Poll, exactly once. Returns its number (0 when the
    // request was refused at once; `done` then still runs from the next Poll).
    virtual uint64_t Send(HttpRequest request, HttpCallback done) = 0;
    // Moves transfers on and runs the completions of those that ended. Never waits.
    virtual void Poll() = 0;
    // Transfers not yet completed.
    virtual size_t Pending() const = 0;
};

// libcurl's multi interface.
class CurlHttpClient : public HttpClient {
public:
    CurlHttpClient();
    ~CurlHttpClient() override;
    uint64_t Send(HttpRequest request, HttpCallback done) override;
    void Poll() override;
    size_t Pending() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Runs one request to its end on this thread, redirects included. `stop`, when given, cuts it
// off as soon as it is raised (failure Cancelled).
HttpResponse PerformHttp(const HttpRequest& request, const std::atomic<bool>* stop = nullptr);

// Only http:// and https:// addresses with a host and no spaces or control characters.
bool IsHttpAddress(const std::string& url);
// A host name or address that means this machine: "localhost", any 127.x.y.z, "[::1]" or "::1".
bool IsThisMachine(const std::string& host);
// The host of an http(s) address, lower case, IPv6 in brackets; empty when there is none.
std::string HostOf(const std::string& url);
// Same scheme, host and port (the default port counts as given).
bool SameServer(const std::string& a, const std::string& b);
// An address whose server part carries "user:password@" (or "user@").
bool AddressHoldsCredentials(const std::string& url);
// The same address with that part taken out.
std::string WithoutCredentials(const std::string& url);
// A Location header read against the address it came from; empty when it is no http(s) address.
std::string ResolveLocation(const std::string& base, const std::string& location);

// The process-wide client: a libcurl one until something installs another (tests).
HttpClient& Http();
void SetHttp(std::shared_ptr<HttpClient> client);

} // namespace vm
