#pragma once
// Finding and reading the game's content files. Paths are written "content/...". The program
// chooses its content folder at start (SetContentRoot) and every such path means that folder;
// without one (tests, tools) they are relative to the working folder, and a development build
// also looks in its source tree.
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"

namespace vm {

void SetContentRoot(const std::filesystem::path& contentFolder);
const std::filesystem::path& ContentRoot(); // empty until set

// The file or folder: an absolute path as it is; "content/x" under the content root when one is
// set; else an existing relative path, else (development builds) the source tree's copy, else
// the path unchanged (so a log line can name it).
std::filesystem::path ContentPath(const std::string& relative);

// A content table: the JSON object in the file. A missing file or one that is not a JSON object
// gives a line "<what> <path> not found; <consequence>" (or "... is not a JSON object; ...") at
// `level` and a null value.
nlohmann::json ReadContentTable(const std::string& relative, LogLevel level, const char* what,
                                const char* consequence);

} // namespace vm
