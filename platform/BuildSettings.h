#pragma once
// Settings fixed per build (content/build_settings.json): the outside services' addresses, the
// sponsored-gift network's customer, game and template numbers and the ad mediation's
// application key. Tests and staging replace two addresses through the environment.
#include <string>

namespace vm {

struct BuildSettings {
    std::string adRequestUrl;      // VELMORA_AD_REQUEST_URL overrides
    std::string devAdRequestUrl;
    std::string preparedAdUrl;
    std::string remoteSettingsUrl; // VELMORA_REMOTE_SETTINGS_URL overrides
    int adCustomer = 13;
    int adGame = 5;
    int adTemplate = 1;
    std::string adMediationAppKey;

    // Reads the table (a missing or odd entry keeps its default, with a log line), then the
    // environment. An address that is not http or https is dropped with a log line.
    static BuildSettings Load(const std::string& relative = "content/build_settings.json");
};

// The settings of this run: loaded on first use, replaceable by tests.
const BuildSettings& Build();
void SetBuild(const BuildSettings& settings);
void ReloadBuild();

} // namespace vm
