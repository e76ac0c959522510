#pragma once
// Remote settings: a flat table of keys (one JSON object, key -> value) the game reads with
// defaults. The HTTP backend fetches the table from an address, keeps its ETag, caches the last
// good copy in the data folder (used offline and until the first answer) and raises the update
// notice when a refresh brings new values. Without an address the defaults apply.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vm {

class RemoteSettings {
public:
    using UpdatedHandler = std::function<void(const std::vector<std::string>& changedKeys)>;
    virtual ~RemoteSettings() = default;

    // A value of the wrong kind reads as the default.
    bool GetBool(const std::string& key, bool fallback) const;
    int GetInt(const std::string& key, int fallback) const;
    float GetFloat(const std::string& key, float fallback) const;
    std::string GetString(const std::string& key, const std::string& fallback) const;
    bool Has(const std::string& key) const { return values_.contains(key); }
    const nlohmann::json& Values() const { return values_; }

    // Asks for a fresh copy; the answer arrives later (the update notice tells of new values).
    virtual void ForceUpdate() {}

    int AddUpdatedHandler(UpdatedHandler handler);
    void RemoveUpdatedHandler(int id);

    // Replaces the table; handlers hear of the keys whose values changed (none: no notice).
    // Returns those keys.
    std::vector<std::string> Apply(const nlohmann::json& table);

protected:
    nlohmann::json values_ = nlohmann::json::object();

private:
    std::vector<std::pair<int, UpdatedHandler>> handlers_;
    int nextId_ = 1;
};

// Keeps the values it is given: the defaults when nothing is set (no address; tests).
class LocalRemoteSettings : public RemoteSettings {
public:
    void Set(const std::string& key, nlohmann::json value);
};

class HttpRemoteSettings : public RemoteSettings {
public:
    // `cacheFile` keeps the last good table and its ETag. An empty address fetches nothing.
    // Requests go through the process-wide HTTP client.
    HttpRemoteSettings(std::string url, std::filesystem::path cacheFile);
    void ForceUpdate() override;
    bool Busy() const { return busy_; }
    const std::string& ETag() const { return etag_; }

private:
    void LoadCache();
    void SaveCache() const;
    void OnAnswer(long status, bool transferOk, const std::string& error, const std::string& body,
                  const std::string& etag);

    std::string url_;
    std::filesystem::path cacheFile_;
    std::string etag_;
    bool busy_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A table from outside made safe: only a JSON object's entries whose values are booleans,
// numbers or short strings, and at most 256 of them. `rejected` counts what was dropped.
nlohmann::json CleanRemoteTable(const nlohmann::json& table, int& rejected);

// The process-wide service: defaults only until the app installs its own.
RemoteSettings& Remote();
void SetRemote(std::shared_ptr<RemoteSettings> settings);

} // namespace vm
