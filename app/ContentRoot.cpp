/*
 * Picks the folder the game's content is read from and tells what it lacks. FindContentFolder
 * takes the first candidate that is a directory, without looking inside; MissingContent then tests
 * the chosen folder for the required names. The directory and existence tests use an error_code,
 * so a path that cannot be examined counts as absent and does not throw.
 */
#include "SourceDir.h"
#include "app/ContentRoot.h"

#include <cstdlib>

#include "engine/core/Log.h"

using namespace vm;
namespace fs = std::filesystem;

namespace {
fs::path ProgramFolder() {
    std::error_code ec;
    // The link names the running executable whatever the working directory is: /opt/v/velmora
    // gives /opt/v. If it cannot be read, the empty path makes the caller skip this candidate.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}
} // namespace

std::optional<fs::path> FindContentFolder() {
    std::error_code ec;
    std::vector<fs::path> looked;
    const fs::path program = ProgramFolder();
    if (!program.empty()) looked.push_back(program / "content");
    looked.push_back(fs::path(VELMORA_INSTALL_PREFIX) / "share" / "velmora" / "content");
    auto found = [](const fs::path& p) {
        Log::Info("content: %s", p.c_str());
        return p;
    };
    for (const fs::path& p : looked)
        if (fs::is_directory(p, ec)) return found(p);
    const char* env = std::getenv("VELMORA_CONTENT");
    // An empty variable counts as unset. A wrong one ends the search, so a development build does
    // not quietly fall back to its source tree.
    if (env && *env) {
        if (fs::is_directory(env, ec)) return found(fs::absolute(env, ec));
        Log::Error("VELMORA_CONTENT names %s, which is not a folder", env);
        return std::nullopt;
    }
#ifdef VELMORA_DEVELOPMENT
    const fs::path tree = fs::path(VELMORA_SOURCE_DIR) / "content";
    if (fs::is_directory(tree, ec)) {
        Log::Info("content: taken from the source tree %s (a development build)", tree.c_str());
        return tree;
    }
#endif
    std::string where;
    // Each entry ends in ", ", which is why the format below has no space before "and".
    for (const fs::path& p : looked) where += p.string() + ", ";
    Log::Error("no content folder: looked in %sand VELMORA_CONTENT is not set", where.c_str());
    return std::nullopt;
}

std::vector<std::string> MissingContent(const fs::path& folder) {
    // Without these there is no fighter, weapon, arena, animation or sound to build.
    static const char* const kRequired[] = {
        "weapons.json",       "arenas.json",         "props.json",     "pictures.json",
        "catalogue_pictures.json", "fighter/skeleton.json", "fighter/skins.json", "animations/fighter.json",
        "audio/sounds",       "audio/music",         "pictures",
    };
    std::vector<std::string> missing;
    std::error_code ec;
    for (const char* name : kRequired)
        if (!fs::exists(folder / name, ec)) missing.push_back(std::string("content/") + name);
    return missing;
}
