#pragma once
// HTTP requests that never block a frame: Send queues a transfer, Poll (once a frame, on the
// main thread) moves every transfer on and calls the completions of those that ended. Every
// request has a connect timeout and a total timeout, only http and https are spoken, TLS
// certificates and host names are checked, and answers are capped in size.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vm {

struct HttpRequest {
    std::string method = "GET"; // GET or POST
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    long connectTimeoutMs = 5000;
    long timeoutMs = 10000;
    size_t maxResponseBytes = 1 << 20;
};

struct HttpResponse {
    bool transferOk = false; // the server answered (any status); false: network error, timeout
    long status = 0;
    std::string error;                          // why the transfer failed
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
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

// Only http:// and https:// addresses with a host and no spaces or control characters.
bool IsHttpAddress(const std::string& url);

// The process-wide client: a libcurl one until something installs another (tests).
HttpClient& Http();
void SetHttp(std::shared_ptr<HttpClient> client);

} // namespace vm
