#pragma once
// Finding and reading the game's content files. Paths are relative to the working folder (the
// app moves into the content root when it starts); tests and tools run from elsewhere find them
// in the source tree.
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"

namespace vm {

// The file or folder as found: an absolute or existing path as it is, else the source tree's
// copy when there is one, else the path unchanged (so a log line can name it).
std::filesystem::path ContentPath(const std::string& relative);

// A content table: the JSON object in the file. A missing file or one that is not a JSON object
// gives a line "<what> <path> not found; <consequence>" (or "... is not a JSON object; ...") at
// `level` and a null value.
nlohmann::json ReadContentTable(const std::string& relative, LogLevel level, const char* what,
                                const char* consequence);

} // namespace vm
