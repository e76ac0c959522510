#pragma once
// Small fixtures shared by the platform tests: file reading and writing, on top of the shared
// scratch folder, log catcher and environment variables.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/Scratch.h"

namespace vm::test {

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace vm::test
