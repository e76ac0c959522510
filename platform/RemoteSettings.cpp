/*
 * Holds a flat table of JSON values that getters read with a fallback, and refreshes it over HTTP.
 * The constructor fills values_ from the cache file; ForceUpdate() then sends one request at a
 * time, and OnAnswer() takes a good body through CleanRemoteTable(), Apply() and SaveCache(), in
 * that order. Tables from the network and the disk are cleaned first, while
 * LocalRemoteSettings::Set() goes straight to Apply(). A failed or malformed answer leaves the
 * current table in place.
 */
#include "platform/RemoteSettings.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/core/Events.h"
#include "engine/core/Log.h"
#include "platform/HttpClient.h"

namespace vm {

// Takes more than JSON booleans: a non-zero integer is true, and so are the strings "true" and
// "1". Matches are exact, so "True", "yes" or the float 1.0 read as the fallback.
bool RemoteSettings::GetBool(const std::string& key, bool fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number_integer()) return it->get<long long>() != 0;
    if (it->is_string()) {
        const std::string& s = it->get_ref<const std::string&>();
        if (s == "true" || s == "1") return true;
        if (s == "false" || s == "0") return false;
    }
    return fallback;
}

int RemoteSettings::GetInt(const std::string& key, int fallback) const {
    auto it = values_.find(key);
    if (it == values_.end() || !it->is_number()) return fallback;
    double d = it->get<double>();
    // Checked as a double, because casting one that does not fit an int is undefined. 3000000000
    // gives the fallback; 2.9 passes and is cut to 2.
    if (!std::isfinite(d) || d < -2147483648.0 || d > 2147483647.0) return fallback;
    return static_cast<int>(d);
}

float RemoteSettings::GetFloat(const std::string& key, float fallback) const {
    auto it = values_.find(key);
    if (it == values_.end() || !it->is_number()) return fallback;
    double d = it->get<double>();
    // 1e30 lies well below the largest float (about 3.4e38), so the cast cannot overflow.
    return std::isfinite(d) && std::fabs(d) < 1e30 ? static_cast<float>(d) : fallback;
}

std::string RemoteSettings::GetString(const std::string& key, const std::string& fallback) const {
    auto it = values_.find(key);
    return it != values_.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Ids count up from 1 and are not reused after a removal, so a stale id cannot remove a later
// handler.
int RemoteSettings::AddUpdatedHandler(UpdatedHandler handler) {
    handlers_.emplace_back(nextId_, std::move(handler));
    return nextId_++;
}

void RemoteSettings::RemoveUpdatedHandler(int id) {
    std::erase_if(handlers_, [id](const auto& h) { return h.first == id; });
}

// The first loop finds new and altered keys, the second those that vanished; both need the old
// table still in values_. Replacing {a:1, b:2} with {a:1, c:3} returns c, then b. Numbers compare
// by value, so 1 becoming 1.0 is no change.
std::vector<std::string> RemoteSettings::Apply(const nlohmann::json& table) {
    std::vector<std::string> changed;
    for (auto it = table.begin(); it != table.end(); ++it) {
        auto old = values_.find(it.key());
        if (old == values_.end() || *old != it.value()) changed.push_back(it.key());
    }
    for (auto it = values_.begin(); it != values_.end(); ++it)
        if (!table.contains(it.key())) changed.push_back(it.key());
    // Replaced before anyone is told, so a handler that calls a getter reads the new table.
    values_ = table;
    if (!changed.empty()) {
        Events::Emit("remote_settings", {{"changed", changed}});
        // A handler may add or remove handlers: walk a copy.
        auto handlers = handlers_;
        for (auto& [id, h] : handlers)
            if (h) h(changed);
    }
    return changed;
}

void LocalRemoteSettings::Set(const std::string& key, nlohmann::json value) {
    // Edits a copy: Apply() finds changes by comparing with values_, and an edit in place would
    // leave it nothing to find.
    nlohmann::json next = values_;
    next[key] = std::move(value);
    Apply(next);
}

nlohmann::json CleanRemoteTable(const nlohmann::json& table, int& rejected) {
    rejected = 0;
    nlohmann::json out = nlohmann::json::object();
    if (!table.is_object()) {
        rejected = 1;
        return out;
    }
    for (auto it = table.begin(); it != table.end(); ++it) {
        const auto& v = it.value();
        bool ok = v.is_boolean() || v.is_number() || (v.is_string() && v.get_ref<const std::string&>().size() <= 1024);
        // Sizes are in bytes, and the cap counts kept entries. Of 300 good ones the first 256 in
        // key order stay and `rejected` ends at 44.
        if (!ok || it.key().size() > 128 || out.size() >= 256) {
            ++rejected;
            continue;
        }
        out[it.key()] = v;
    }
    return out;
}

namespace {
// An entity tag goes back to the server as a header and into the cached copy as JSON text, so
// only visible ASCII is taken (quotes and W/ included); anything else from outside is dropped.
bool UsableEtag(const std::string& etag) {
    if (etag.size() > 256) return false;
    for (unsigned char c : etag)
        if (c < 0x21 || c > 0x7e) return false;
    return true;
}
} // namespace

HttpRemoteSettings::HttpRemoteSettings(std::string url, std::filesystem::path cacheFile)
    : url_(std::move(url)), cacheFile_(std::move(cacheFile)) {
    LoadCache();
}

void HttpRemoteSettings::LoadCache() {
    // Without an address the defaults apply, whatever an earlier run kept.
    if (cacheFile_.empty() || url_.empty()) return;
    std::ifstream in(cacheFile_, std::ios::binary);
    if (!in) return;
    std::stringstream ss;
    ss << in.rdbuf();
    // With exceptions off, broken text parses to a discarded value, which the is_object() test
    // below refuses.
    nlohmann::json doc = nlohmann::json::parse(ss.str(), nullptr, false);
    if (!doc.is_object() || !doc.contains("values")) {
        Log::Warn("Remote settings: the cached copy %s is unreadable; using the defaults", cacheFile_.c_str());
        return;
    }
    // The cached copy belongs to the address it came from.
    if (!doc["url"].is_string() || doc["url"].get<std::string>() != url_) return;
    int rejected = 0;
    // Set directly, not through Apply(): this runs in the constructor, before a handler can be
    // registered. The file is cleaned like a server answer, since it may have changed on disk.
    values_ = CleanRemoteTable(doc["values"], rejected);
    if (doc.contains("etag") && doc["etag"].is_string() && UsableEtag(doc["etag"].get_ref<const std::string&>()))
        etag_ = doc["etag"].get<std::string>();
}

void HttpRemoteSettings::SaveCache() const {
    if (cacheFile_.empty()) return;
    nlohmann::json doc = {{"url", url_}, {"etag", etag_}, {"values", values_}};
    std::filesystem::path tmp = cacheFile_;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        // Everything in it was checked, but a cache write must never throw.
        out << doc.dump(1, ' ', false, nlohmann::json::error_handler_t::replace);
        // Pushes buffered bytes out now, so a full disk shows in the stream state before the
        // rename replaces the old copy.
        out.flush();
        if (!out) {
            Log::Warn("Remote settings: cannot write %s", tmp.c_str());
            return;
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, cacheFile_, ec); // the old copy stays whole until the new one is
    if (ec) Log::Warn("Remote settings: cannot keep %s (%s)", cacheFile_.c_str(), ec.message().c_str());
}

void HttpRemoteSettings::ForceUpdate() {
    // A call made while a request is out is dropped, not queued.
    if (url_.empty() || busy_) return;
    HttpRequest req;
    req.url = url_;
    req.timeoutMs = 10000;
    req.maxResponseBytes = 64 * 1024;
    // Lets the server answer 304 without a body when the table still matches this tag.
    if (!etag_.empty()) req.headers.emplace_back("If-None-Match", etag_);
    busy_ = true;
    // The answer may come after this object is destroyed. alive_ dies with it, so the callback
    // tests the weak pointer before it touches `this`.
    std::weak_ptr<bool> alive = alive_;
    Http().Send(std::move(req), [this, alive](const HttpResponse& r) {
        if (alive.expired()) return;
        OnAnswer(r.status, r.transferOk, r.error, r.body, r.Header("etag"));
    });
}

void HttpRemoteSettings::OnAnswer(long status, bool transferOk, const std::string& error, const std::string& body,
                                  const std::string& etag) {
    // Cleared before the early returns; otherwise one failed answer would block every later
    // ForceUpdate().
    busy_ = false;
    if (!transferOk) {
        Log::Info("Remote settings: offline (%s); keeping %s", error.c_str(),
                  values_.empty() ? "the defaults" : "the last good copy");
        return;
    }
    if (status == 304) return; // nothing new
    if (status != 200) {
        Log::Warn("Remote settings: the server answered %ld; keeping the current values", status);
        return;
    }
    nlohmann::json table = nlohmann::json::parse(body, nullptr, false);
    if (!table.is_object()) {
        Log::Warn("Remote settings: the answer is not a JSON object; keeping the current values");
        return;
    }
    int rejected = 0;
    nlohmann::json clean = CleanRemoteTable(table, rejected);
    if (rejected > 0) Log::Warn("Remote settings: %d entries of the answer ignored (not a plain value)", rejected);
    if (UsableEtag(etag)) {
        etag_ = etag;
    } else {
        etag_.clear();
        Log::Warn("Remote settings: the answer's ETag (%zu bytes) is not plain text; the next request asks for the "
                  "whole document",
                  etag.size());
    }
    // SaveCache() writes values_ and etag_ as they stand, so both must already be the new ones.
    Apply(clean);
    SaveCache();
}

namespace {
std::shared_ptr<RemoteSettings>& InstalledRemote() {
    static std::shared_ptr<RemoteSettings> settings = std::make_shared<LocalRemoteSettings>();
    return settings;
}
} // namespace

// The reference lasts only as long as the installed object, so fetch it again after SetRemote()
// instead of keeping it.
RemoteSettings& Remote() { return *InstalledRemote(); }
void SetRemote(std::shared_ptr<RemoteSettings> settings) {
    InstalledRemote() = settings ? std::move(settings) : std::make_shared<LocalRemoteSettings>();
}

} // namespace vm
