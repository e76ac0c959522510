/*
 * Captures log lines and builds, prints and compares save records for the tests. Printing,
 * comparing and filling all walk the record through the member pointers in SaveData::Fields(), so
 * a field added to that table is covered without a change here, as long as its type is string,
 * float, bool or int.
 */
#pragma once
// Shared pieces of the save tests: log capture, record comparison and a sample record.
#include "tests/support/Scratch.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/Log.h"
#include "rules/SaveData.h"
#include "progression/SaveDataBundle.h"

// The sink holds this object's address, so copying is barred. The destructor installs an empty
// sink, not the previous one, so captures must not be nested.
class LogCapture {
public:
    struct Line {
        vm::LogLevel level;
        std::string text;
    };
    std::vector<Line> lines;

    LogCapture() {
        vm::Log::SetSink([this](vm::LogLevel level, const std::string& text) { lines.push_back({level, text}); });
    }
    ~LogCapture() { vm::Log::SetSink({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
};

// A field's value as text; floats show sign and precision ("-0", "1.00000001e-38").
inline std::string FieldText(const SaveData& data, const SaveDataField& field) {
    return std::visit(
        [&](auto member) -> std::string {
            const auto& v = data.*member;
            using T = std::remove_cvref_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) {
                return "\"" + v + "\"";
            } else if constexpr (std::is_same_v<T, float>) {
                char buf[48];
                // Nine significant digits are enough to tell any two different floats apart.
                std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
                return buf;
            } else if constexpr (std::is_same_v<T, bool>) {
                return v ? "true" : "false";
            } else {
                return std::to_string(v);
            }
        },
        field.member);
}

// Comparing text first names the field that differs and tells -0 from 0, which == on floats does
// not.
inline void ExpectSameRecord(const SaveData& actual, const SaveData& expected) {
    for (const SaveDataField& f : SaveData::Fields())
        EXPECT_EQ(FieldText(actual, f), FieldText(expected, f)) << "field " << f.name;
    EXPECT_TRUE(actual == expected);
}

// Every field away from its default, with extremes, signed zero and Cyrillic and 4-byte UTF-8
// text, so that a field that is skipped or swapped with another shows.
inline SaveData SampleRecord(int seed = 0) {
    SaveData d = SaveData::Defaults();
    int i = 0;
    for (const SaveDataField& f : SaveData::Fields()) {
        ++i;
        std::visit(
            [&](auto member) {
                auto& v = d.*member;
                using T = std::remove_reference_t<decltype(v)>;
                // The position and the seed both enter the value: an int with default 0 at i = 5
                // becomes 1005 for seed 0 and 4005 for seed 3, and a float there becomes 1.75 for
                // seed 0.
                if constexpr (std::is_same_v<T, int>)
                    v = v + 1000 * (seed + 1) + i;
                else if constexpr (std::is_same_v<T, float>)
                    v = v + 0.25f * static_cast<float>(i + seed) + 0.5f;
                else if constexpr (std::is_same_v<T, bool>)
                    v = !v;
                else
                    v = "Имя " + std::to_string(i + seed) + " \xF0\x9F\x8E\xAE ёжик";
            },
            f.member);
    }
    // These fixed values replace the loop's results, so they must come after it, and they are the
    // same for each seed.
    d.souls = 2147483647;
    d.selectedArena = -2147483647 - 1;
    d.color_r = -0.0f;
    d.musicVolume = -80.0f;
    d.gameplaySpeed = 1e-38f;
    d.chosenLanguage = "Russian";
    return d;
}

using vm::test::ScopedEnv;
