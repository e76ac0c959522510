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

} // namespace vm
