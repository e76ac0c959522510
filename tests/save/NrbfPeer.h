#pragma once
// A real BinaryFormatter (mono) as the peer of our byte form: the description of a record's
// fields in the peer's words, and running the peer without a shell.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "rules/SaveData.h"

extern char** environ;

inline std::string Hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

inline std::string Unhex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// The peer's description of a value: kind and value, as in its expected-values files.
inline std::string Describe(const SaveData& d, const SaveDataField& f) {
    return std::visit(
        [&](auto member) -> std::string {
            const auto& v = d.*member;
            using T = std::remove_cvref_t<decltype(v)>;
            if constexpr (std::is_same_v<T, int>) {
                return "i\t" + std::to_string(v);
            } else if constexpr (std::is_same_v<T, float>) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "%08x", std::bit_cast<std::uint32_t>(v));
                return std::string("f\t") + buf;
            } else if constexpr (std::is_same_v<T, bool>) {
                return v ? "b\t1" : "b\t0";
            } else {
                return "s\t" + Hex(v);
            }
        },
        f.member);
}

// Runs the peer with `args`; returns its exit code and puts its output in `output`. Its log
// goes to `dir`/peer.log.
inline int RunNrbfPeer(const std::filesystem::path& dir, const std::vector<std::string>& args, std::string& output) {
    std::vector<std::string> words = {VELMORA_MONO, VELMORA_NRBF_PEER};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const std::string log = (dir / "peer.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, VELMORA_MONO, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        output = "could not start mono";
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    output = text.str();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
