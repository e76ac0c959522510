#pragma once
// Settings fixed by the build: addresses, store pages, social links. They live in one content
// table (content/build_settings.json); an environment variable VELMORA_<KEY> (the key in upper
// case) overrides an entry, so tests and test builds can point elsewhere.
#include <string>

namespace vm {

// The setting's text; "" (with a log line) when the table has no such text entry.
std::string BuildSetting(const std::string& key);
// The environment variable that overrides `key`: "twitter_page" -> "VELMORA_TWITTER_PAGE".
std::string BuildSettingVariable(const std::string& key);
// Reads the table again on the next lookup (tests that change it).
void ReloadBuildSettings();

// The outside services' addresses, the sponsored-gift network's customer, game and template
// numbers and the ad mediation's application key, read from the same table.
struct BuildSettings {
    std::string adRequestUrl;      // "ad_request_url", VELMORA_AD_REQUEST_URL
    std::string devAdRequestUrl;   // "dev_ad_request_url"
    std::string preparedAdUrl;     // "prepared_ad_url"
    std::string remoteSettingsUrl; // "remote_settings_url", VELMORA_REMOTE_SETTINGS_URL
    int adCustomer = 13;
    int adGame = 5;
    int adTemplate = 1;
    std::string adMediationAppKey;

    // Reads the table (a missing or odd entry keeps its default, with a log line), then the
    // environment (addresses only). An address that is not http or https is dropped with a log line.
    static BuildSettings Load(const std::string& relative = "content/build_settings.json");
};

// The settings of this run: loaded on first use, replaceable by tests.
const BuildSettings& Build();
void SetBuild(const BuildSettings& settings);
void ReloadBuild();


} // namespace vm
