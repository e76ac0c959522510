#pragma once
// Modules of our own (the web view, the clip encoder), opened with the first use so a run that
// needs none maps none of their libraries. They are looked for in fixed places only.
#include <filesystem>
#include <string>
#include <vector>

namespace vm {

// Beside the program, then the build's module folder and the install's lib folder (either may be
// empty: not looked in).
std::vector<std::filesystem::path> ModulePlaces(const std::string& file, const std::string& buildDir,
                                                const std::string& libDir);
// The entry point `entry` in the module `file`, or null with the reason in `why` (the module is
// closed again). An opened module stays open: what it links cannot be unloaded.
void* LoadModuleEntry(const std::filesystem::path& file, const char* entry, std::string* why);
// The entry point from the first place that has the module and the entry, or null with the reason
// ("not found" when no place has the file).
void* FirstModuleEntry(const std::vector<std::filesystem::path>& places, const char* entry, std::string* why);

} // namespace vm
