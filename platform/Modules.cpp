/*
 * Builds the list of paths where a module may lie and returns the wanted symbol from the first one
 * that opens and exports it. Callers get the symbol's address but not the handle, so a loaded
 * module stays open.
 */
#include "platform/Modules.h"

#include <dlfcn.h>

#include <system_error>

namespace vm {

std::vector<std::filesystem::path> ModulePlaces(const std::string& file, const std::string& buildDir,
                                                const std::string& libDir) {
    std::vector<std::filesystem::path> places;
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) places.push_back(exe.parent_path() / file);
    if (!buildDir.empty()) places.push_back(std::filesystem::path(buildDir) / file);
    if (!libDir.empty()) places.push_back(std::filesystem::path(libDir) / file);
    return places;
}

void* LoadModuleEntry(const std::filesystem::path& file, const char* entry, std::string* why) {
    // RTLD_NOW makes unresolved functions fail here, with a reason, and not at their first call.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (why) {
            const char* err = dlerror();
            *why = err ? err : "dlopen failed";
        }
        return nullptr;
    }
    void* found = dlsym(handle, entry);
    if (!found) {
        if (why) *why = file.string() + " has no " + entry;
        dlclose(handle);
        return nullptr;
    }
    return found;
}

void* FirstModuleEntry(const std::vector<std::filesystem::path>& places, const char* entry, std::string* why) {
    // Stays only if no place holds the file; otherwise the last failed load leaves its own reason.
    if (why) *why = "not found";
    for (const std::filesystem::path& place : places) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(place, ec)) continue;
        if (void* found = LoadModuleEntry(place, entry, why)) return found;
    }
    return nullptr;
}

} // namespace vm
