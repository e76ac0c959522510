// The colour reader every content file goes through: "#rrggbb" or "#rrggbbaa" and nothing else.
#include <gtest/gtest.h>

#include "engine/core/ContentNumbers.h"

using namespace vm;

TEST(ContentColor, TakesSixOrEightHexDigitsAfterAHashAndNothingElse) {
    struct Case {
        const char* text;
        bool ok;
        Color want;
    };
    const Color kept{0.25f, 0.5f, 0.75f, 0.125f};
    const Case cases[] = {
        {"#ff8000", true, {1, 128 / 255.0f, 0, 1}},
        {"#FF8000", true, {1, 128 / 255.0f, 0, 1}},
        {"#00000000", true, {0, 0, 0, 0}},
        {"#1a1420e6", true, {0x1a / 255.0f, 0x14 / 255.0f, 0x20 / 255.0f, 0xe6 / 255.0f}},
        {"#ffffff", true, {1, 1, 1, 1}},
        // What a looser reader let through or read wrong.
        {"#-00001", false, kept},   // a sign: once read as white
        {"#+00001", false, kept},
        {"#12345", false, kept},    // five digits
        {"#1234567", false, kept},  // seven
        {"#123456789", false, kept},
        {"#GGGGGG", false, kept},
        {"#12345g", false, kept},
        {"12345678", false, kept},  // no hash
        {"#0x1234", false, kept},   // a prefix a number reader takes
        {"# 12345", false, kept},   // a space a number reader skips
        {"#12 456", false, kept},   // digits that stop early
        {"#123456 ", false, kept},
        {" #123456", false, kept},
        {"#fff", false, kept},
        {"#", false, kept},
        {"", false, kept},
        {"red", false, kept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Color out = kept;
        EXPECT_EQ(ParseContentColor(c.text, out), c.ok);
        EXPECT_EQ(out, c.want) << "a bad text leaves the colour as it was";
        Color fromJson = kept;
        EXPECT_EQ(ContentColor(nlohmann::json(c.text), fromJson), c.ok);
        EXPECT_EQ(fromJson, c.want);
    }
    // Only a JSON text holds a colour.
    for (const nlohmann::json& v : {nlohmann::json(16777215), nlohmann::json::array({1, 0, 0}), nlohmann::json(),
                                    nlohmann::json::object({{"r", 1}}), nlohmann::json(true)}) {
        SCOPED_TRACE(v.dump());
        Color out = kept;
        EXPECT_FALSE(ContentColor(v, out));
        EXPECT_EQ(out, kept);
    }
}
