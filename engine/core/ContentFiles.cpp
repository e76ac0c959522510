#include "SourceDir.h"
#include "engine/core/ContentFiles.h"

#include <fstream>

namespace vm {

std::filesystem::path ContentPath(const std::string& relative) {
    std::error_code ec;
    std::filesystem::path p(relative);
    if (p.is_absolute() || std::filesystem::exists(p, ec)) return p;
#ifdef VELMORA_SOURCE_DIR
    std::filesystem::path inTree = std::filesystem::path(VELMORA_SOURCE_DIR) / p;
    if (std::filesystem::exists(inTree, ec)) return inTree;
#endif
    return p;
}

nlohmann::json ReadContentTable(const std::string& relative, LogLevel level, const char* what,
                                const char* consequence) {
    const std::filesystem::path path = ContentPath(relative);
    std::ifstream in(path);
    if (!in) {
        Log::Write(level, std::string(what) + " " + path.string() + " not found; " + consequence);
        return nullptr;
    }
    nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    if (!doc.is_object()) {
        Log::Write(level, std::string(what) + " " + path.string() + " is not a JSON object; " + consequence);
        return nullptr;
    }
    return doc;
}

} // namespace vm
