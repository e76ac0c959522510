#pragma once
// The analytics service: named events with a few parameters. Events carry what the game passes
// and a random install id made once per installation; nothing that names the player or the device.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vm {

class Preferences;

class Analytics {
public:
    virtual ~Analytics() = default;
    // `parameters` is a JSON object of plain values.
    virtual void LogEvent(const std::string& name, const nlohmann::json& parameters) = 0;
};

// The desktop backend: one JSON object per line ({"name", "parameters", "time", "install"}),
// appended to a file in the data folder. When the file grows past `maxBytes` the oldest half of
// its lines is dropped, so it never grows without bound.
class FileAnalytics : public Analytics {
public:
    static constexpr const char* kInstallIdKey = "Analytics Install Id";
    static constexpr std::size_t kDefaultMaxBytes = 256 * 1024;

    // The install id is read from `prefs` under kInstallIdKey, or made and stored there (flushed).
    FileAnalytics(std::filesystem::path file, Preferences& prefs, std::size_t maxBytes = kDefaultMaxBytes);
    void LogEvent(const std::string& name, const nlohmann::json& parameters) override;

    const std::string& installId() const { return installId_; }
    const std::filesystem::path& file() const { return file_; }

private:
    void DropOldestHalf();

    std::filesystem::path file_;
    std::size_t maxBytes_;
    std::string installId_;
    bool warned_ = false;
};

// Tests and headless runs: keeps the events in memory.
class RecordingAnalytics : public Analytics {
public:
    struct Event {
        std::string name;
        nlohmann::json parameters;
    };
    void LogEvent(const std::string& name, const nlohmann::json& parameters) override {
        events.push_back({name, parameters});
    }
    std::vector<Event> events;
};

// 32 lowercase hex digits from the system's random source.
std::string MakeInstallId();

// The process-wide service; a recording one until the app installs its own.
Analytics& AnalyticsService();
void SetAnalytics(std::shared_ptr<Analytics> service);

} // namespace vm
