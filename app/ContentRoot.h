#pragma once
// Where the program finds its content folder.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// In this order: "content" next to the program, <install prefix>/share/velmora/content, the
// folder $VELMORA_CONTENT names; a development build then takes its source tree's, with a line.
// Nothing (after one error line naming where it looked) when none is there.
std::optional<std::filesystem::path> FindContentFolder();

// The tables and folders the game cannot be built without, as "content/..." names, that are
// missing under `folder`.
std::vector<std::string> MissingContent(const std::filesystem::path& folder);
