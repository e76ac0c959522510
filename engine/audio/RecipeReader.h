#pragma once
// Reading fields of a sound or music recipe: the first problem is remembered (with where it was
// found) instead of throwing, and a bad field keeps its fallback.
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

namespace vm::audio_detail {

struct RecipeReader {
    static constexpr double kMaxMagnitude = 1e6;
    std::string error;
    std::string where; // prefixes the problem when set

    void Fail(const std::string& what) {
        if (error.empty()) error = where.empty() ? what : where + ": " + what;
    }
    float Number(const nlohmann::json& o, const char* key, float fallback) {
        auto it = o.find(key);
        if (it == o.end()) return fallback;
        // Bounded so that the counts, seeds and lengths made from a number never overflow.
        const double v = it->is_number() ? it->get<double>() : 0.0;
        if (!it->is_number() || !(std::fabs(v) <= kMaxMagnitude)) {
            Fail(std::string("\"") + key + "\" must be a number within a million");
            return fallback;
        }
        return static_cast<float>(v);
    }
    std::string Text(const nlohmann::json& o, const char* key, const std::string& fallback) {
        auto it = o.find(key);
        if (it == o.end()) return fallback;
        if (!it->is_string()) {
            Fail(std::string("\"") + key + "\" must be text");
            return fallback;
        }
        return it->get<std::string>();
    }
    const nlohmann::json* Object(const nlohmann::json& o, const char* key) {
        auto it = o.find(key);
        if (it == o.end()) return nullptr;
        if (!it->is_object()) {
            Fail(std::string("\"") + key + "\" must be an object");
            return nullptr;
        }
        return &*it;
    }
};

} // namespace vm::audio_detail
