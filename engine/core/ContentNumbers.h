#pragma once
// Numbers and colours read from content files. A damaged file may hold anything where a number belongs
// ("." , forty digits, 1e300, a text); these readers take only a finite number that fits the
// type, so no reader throws and no conversion overflows. Each says false for anything else and
// the caller logs the file and the attribute.
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/core/Math.h"

namespace vm {

// The whole text is one plain decimal number ("12", "-0.5", "1e3") that fits a float.
inline bool ParseContentFloat(const std::string& text, float& out) {
    if (text.empty()) return false;
    for (char c : text)
        if (!(c >= '0' && c <= '9') && c != '.' && c != '-' && c != '+' && c != 'e' && c != 'E') return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(v) || std::fabs(v) > FLT_MAX)
        return false;
    out = static_cast<float>(v);
    return true;
}

// A JSON number that fits a float.
inline bool ContentFloat(const nlohmann::json& v, float& out) {
    if (!v.is_number()) return false;
    const double d = v.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > FLT_MAX) return false;
    out = static_cast<float>(d);
    return true;
}

// A JSON whole number that fits an int (2.0 counts, 2.5 does not).
inline bool ContentInt(const nlohmann::json& v, int& out) {
    if (v.is_number_integer()) {
        if (v.is_number_unsigned()) {
            const auto u = v.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(INT_MAX)) return false;
            out = static_cast<int>(u);
            return true;
        }
        const auto i = v.get<std::int64_t>();
        if (i < INT_MIN || i > INT_MAX) return false;
        out = static_cast<int>(i);
        return true;
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (!std::isfinite(d) || d != std::floor(d) || d < INT_MIN || d > INT_MAX) return false;
        out = static_cast<int>(d);
        return true;
    }
    return false;
}

// A colour is "#rrggbb" or "#rrggbbaa": '#' and exactly six or eight hex digits (either case),
// nothing before or after, no sign, no "0x"; alpha is 1 when not written. The one rule every
// content file follows; the callers log the file and the entry of anything else.
inline bool ParseContentColor(std::string_view text, Color& out) {
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return false;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    float c[4] = {1, 1, 1, 1};
    for (size_t i = 1; i < text.size(); i += 2) {
        const int hi = digit(text[i]), lo = digit(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        c[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    out = {c[0], c[1], c[2], c[3]};
    return true;
}

// A JSON text holding such a colour.
inline bool ContentColor(const nlohmann::json& v, Color& out) {
    return v.is_string() && ParseContentColor(v.get_ref<const std::string&>(), out);
}

// What a log line says a colour should look like.
inline constexpr const char* kContentColorForm = "a colour \"#rrggbb\" or \"#rrggbbaa\"";

} // namespace vm
