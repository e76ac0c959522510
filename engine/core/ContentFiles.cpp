#include "SourceDir.h"
#include "engine/core/ContentFiles.h"

#include <fstream>

namespace vm {
namespace {
std::filesystem::path& Root() {
    static std::filesystem::path root;
    return root;
}
} // namespace

void SetContentRoot(const std::filesystem::path& contentFolder) { Root() = contentFolder; }
const std::filesystem::path& ContentRoot() { return Root(); }

std::filesystem::path ContentPath(const std::string& relative) {
    std::error_code ec;
    std::filesystem::path p(relative);
    if (p.is_absolute()) return p;
    // The program's content folder, once it is chosen, is the only place content comes from: a
    // file missing there is missing.
    if (!Root().empty()) {
        auto it = p.begin();
        if (it != p.end() && *it == "content") {
            std::filesystem::path inRoot = Root();
            for (++it; it != p.end(); ++it) inRoot /= *it;
            return inRoot;
        }
        return p;
    }
    if (std::filesystem::exists(p, ec)) return p;
#ifdef VELMORA_DEVELOPMENT
    // Tests and tools of a development build run from anywhere.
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
