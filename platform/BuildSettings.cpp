#include "platform/BuildSettings.h"

#include <cstdlib>
#include <optional>

#include "engine/core/ContentFiles.h"
#include "engine/core/Log.h"
#include "platform/HttpClient.h"

namespace vm {
namespace {

void ReadAddress(const nlohmann::json& t, const char* key, const char* env, std::string& out) {
    if (t.is_object() && t.contains(key)) {
        if (t[key].is_string()) out = t[key].get<std::string>();
        else Log::Warn("Build settings: %s is not a text; left empty", key);
    }
    if (env) {
        if (const char* v = std::getenv(env)) out = v;
    }
    if (!out.empty() && !IsHttpAddress(out)) {
        Log::Warn("Build settings: %s is not an http or https address; the service stays off", key);
        out.clear();
    }
}

void ReadNumber(const nlohmann::json& t, const char* key, int& out) {
    if (!t.is_object() || !t.contains(key)) return;
    if (t[key].is_number_integer()) out = t[key].get<int>();
    else Log::Warn("Build settings: %s is not a whole number; using %d", key, out);
}

std::optional<BuildSettings>& Current() {
    static std::optional<BuildSettings> settings;
    return settings;
}

} // namespace

BuildSettings BuildSettings::Load(const std::string& relative) {
    BuildSettings s;
    nlohmann::json t = ReadContentTable(relative, LogLevel::Warn, "Build settings",
                                        "the outside services stay off");
    ReadAddress(t, "ad_request_url", "VELMORA_AD_REQUEST_URL", s.adRequestUrl);
    ReadAddress(t, "dev_ad_request_url", nullptr, s.devAdRequestUrl);
    ReadAddress(t, "prepared_ad_url", nullptr, s.preparedAdUrl);
    ReadAddress(t, "remote_settings_url", "VELMORA_REMOTE_SETTINGS_URL", s.remoteSettingsUrl);
    ReadNumber(t, "ad_customer", s.adCustomer);
    ReadNumber(t, "ad_game", s.adGame);
    ReadNumber(t, "ad_template", s.adTemplate);
    if (t.is_object() && t.contains("ad_mediation_app_key") && t["ad_mediation_app_key"].is_string())
        s.adMediationAppKey = t["ad_mediation_app_key"].get<std::string>();
    return s;
}

const BuildSettings& Build() {
    auto& c = Current();
    if (!c) c = BuildSettings::Load();
    return *c;
}

void SetBuild(const BuildSettings& settings) { Current() = settings; }
void ReloadBuild() { Current() = BuildSettings::Load(); }

} // namespace vm
