/*
 * Reads the build settings from a content table and lets environment variables override the texts
 * and addresses. Two caches serve the callers: Cached() keeps the raw JSON for BuildSetting's
 * single lookups, and Current() keeps the typed settings that Build() returns. Load reads the
 * table itself, without the raw cache, so ReloadBuildSettings has to refresh both.
 */
#include "platform/BuildSettings.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include <nlohmann/json.hpp>

#include "engine/core/ContentFiles.h"
#include "engine/core/Log.h"
#include "platform/HttpClient.h"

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
        // Anything but a JSON object becomes an empty one, so lookups take the missing-entry path
        // and the table is not read again each time.
        if (!table->is_object()) *table = nlohmann::json::object();
    }
    return *table;
}

void ReadAddress(const nlohmann::json& t, const char* key, std::string& out) {
    if (t.is_object() && t.contains(key)) {
        if (t[key].is_string()) out = t[key].get<std::string>();
        else Log::Warn("Build settings: %s is not a text; left empty", key);
    }
    // The environment comes after the table and before the address check, so an override must pass
    // that check too. A variable set to empty text clears the address without a warning.
    if (const char* v = std::getenv(BuildSettingVariable(key).c_str())) out = v;
    if (!out.empty() && !IsHttpAddress(out)) {
        Log::Warn("Build settings: %s is not an http or https address; the service stays off", key);
        out.clear();
    }
}

// A number of the ad network's (customer, game, template): a whole number that fits, never one
// wrapped into another customer's.
void ReadNumber(const nlohmann::json& t, const std::string& file, const char* key, int& out) {
    if (!t.is_object() || !t.contains(key)) return;
    const nlohmann::json& v = t[key];
    // The library counts unsigned numbers as integers too, so the two kinds are tested apart; a
    // huge unsigned value read as signed could wrap. 2147483647 fits; 2147483648, -1 and 5.0 do
    // not.
    const bool fits = (v.is_number_unsigned() && v.get<std::uint64_t>() <= INT_MAX) ||
                      (v.is_number_integer() && !v.is_number_unsigned() && v.get<std::int64_t>() >= 0 &&
                       v.get<std::int64_t>() <= INT_MAX);
    if (fits) {
        out = static_cast<int>(v.get<std::int64_t>());
        return;
    }
    // With the replace handler, broken UTF-8 in the entry is substituted; the default handler
    // would throw while the warning is being built.
    const std::string shown = v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    Log::Warn("Build settings: %s: \"%s\" is %.60s, not a whole number from 0 to %d; using %d", file.c_str(), key,
              shown.c_str(), INT_MAX, out);
}

std::optional<BuildSettings>& Current() {
    static std::optional<BuildSettings> settings;
    return settings;
}

} // namespace

// Characters other than ASCII letters and digits become underscores: "page-2" gives
// VELMORA_PAGE_2, the same variable as "page_2".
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
    // An override wins even when it is empty, and the table is not consulted then.
    if (const char* over = std::getenv(BuildSettingVariable(key).c_str())) return over;
    const nlohmann::json& table = Table();
    auto it = table.find(key);
    if (it == table.end() || !it->is_string()) {
        Log::Warn("Build settings: no text entry \"%s\" in %s", key.c_str(), kTable);
        return "";
    }
    return it->get<std::string>();
}

void ReloadBuildSettings() {
    // The raw table is only dropped here and read at the next lookup, while the typed settings are
    // loaded again at once.
    Cached().reset();
    ReloadBuild();
}

BuildSettings BuildSettings::Load(const std::string& relative) {
    BuildSettings s;
    nlohmann::json t = ReadContentTable(relative, LogLevel::Warn, "Build settings",
                                        "the outside services stay off");
    ReadAddress(t, "ad_request_url", s.adRequestUrl);
    ReadAddress(t, "dev_ad_request_url", s.devAdRequestUrl);
    ReadAddress(t, "prepared_ad_url", s.preparedAdUrl);
    ReadAddress(t, "remote_settings_url", s.remoteSettingsUrl);
    ReadNumber(t, relative, "ad_customer", s.adCustomer);
    ReadNumber(t, relative, "ad_game", s.adGame);
    ReadNumber(t, relative, "ad_template", s.adTemplate);
    if (t.is_object() && t.contains("ad_mediation_app_key") && t["ad_mediation_app_key"].is_string())
        s.adMediationAppKey = t["ad_mediation_app_key"].get<std::string>();
    return s;
}

const BuildSettings& Build() {
    auto& c = Current();
    // Settings put in by SetBuild before the first call are kept, and the table is then not read
    // here.
    if (!c) c = BuildSettings::Load();
    return *c;
}

// Assigns into the same static object, so a reference taken earlier from Build() shows the new
// values.
void SetBuild(const BuildSettings& settings) { Current() = settings; }
void ReloadBuild() { Current() = BuildSettings::Load(); }


} // namespace vm
