// libFuzzer target: arbitrary bytes as the preferences store's file. Opening must never crash or
// hang; whatever opens must take a save, and a reopened store must hold what was saved.
// Built and run by scripts/fuzz-surfaces.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/Log.h"
#include "platform/SqlitePreferences.h"

namespace {
std::filesystem::path Folder() {
    static const std::filesystem::path dir = [] {
        char name[] = "/tmp/velmora-fuzz-store-XXXXXX";
        return std::filesystem::path(mkdtemp(name));
    }();
    return dir;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vm::Log::SetSink([](vm::LogLevel, const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path dir = Folder();
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) std::filesystem::remove(e.path(), ec);
    const std::filesystem::path file = dir / "prefs.sqlite3";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    {
        vm::SqlitePreferences p(file);
        for (const std::string& key : p.Keys()) (void)p.GetString(key, p.GetFloat(key) > 0 ? "x" : "y");
        p.SetInt("Souls", 12345);
        p.SetString("Language", "Russian");
        if (p.HasFile() && !p.Flush()) __builtin_trap(); // a store that opened must take a save
    }
    vm::SqlitePreferences again(file);
    if (again.HasFile() && (again.GetInt("Souls") != 12345 || again.GetString("Language") != "Russian"))
        __builtin_trap();
    return 0;
}
