#include "platform/BuildSettings.h"

#include <cstdlib>
#include <optional>

#include <nlohmann/json.hpp>

#include "engine/core/ContentFiles.h"
#include "engine/core/Log.h"

namespace vm {
namespace {

constexpr const char* kTable = "content/build_settings.json";

std::optional<nlohmann::json>& Cached() {
    static std::optional<nlohmann::json> table;
    return table;
}

const nlohmann::json& Table() {
    auto& table = Cached();
    if (!table) {
        table = ReadContentTable(kTable, LogLevel::Warn, "Build settings", "links stay closed");
        if (!table->is_object()) *table = nlohmann::json::object();
    }
    return *table;
}

} // namespace

std::string BuildSettingVariable(const std::string& key) {
    std::string name = "VELMORA_";
    for (char c : key) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        else if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) c = '_';
        name += c;
    }
    return name;
}

std::string BuildSetting(const std::string& key) {
    if (const char* over = std::getenv(BuildSettingVariable(key).c_str())) return over;
    const nlohmann::json& table = Table();
    auto it = table.find(key);
    if (it == table.end() || !it->is_string()) {
        Log::Warn("Build settings: no text entry \"%s\" in %s", key.c_str(), kTable);
        return "";
    }
    return it->get<std::string>();
}

void ReloadBuildSettings() { Cached().reset(); }

} // namespace vm
