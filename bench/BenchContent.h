#pragma once
// The benchmarks read the game's content relative to the working folder, as the game does. Run
// from elsewhere they move to $VELMORA_ROOT or the source tree they were built from; when neither
// holds the content they say so and the program exits non-zero, rather than timing an empty game.
#include "SourceDir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench {

// True in a folder whose content/ holds `probe` (a file or folder under content/).
inline bool EnterContentRoot(const char* program, const char* probe = "animations") {
    namespace fs = std::filesystem;
    std::error_code ec;
    auto holds = [&](const fs::path& root) { return fs::exists(root / "content" / probe, ec); };
    if (holds(".")) return true;
    std::string tried = fs::current_path(ec).string();
    const char* roots[] = {std::getenv("VELMORA_ROOT"), VELMORA_SOURCE_DIR};
    for (const char* root : roots) {
        if (!root || !*root) continue;
        tried += std::string(", ") + root;
        if (holds(root)) {
            fs::current_path(root, ec);
            if (!ec) return true;
        }
    }
    std::fprintf(stderr, "%s: no content/%s under %s; set VELMORA_ROOT to the game's folder\n", program, probe,
                 tried.c_str());
    return false;
}

} // namespace bench
