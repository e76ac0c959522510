// Text layout: sizes from markup, line breaks and wrapping, alignment, Cyrillic, bad input.
#include <gtest/gtest.h>

#include "engine/render/Text.h"

namespace vm {
namespace {

// Checks text layout as plain numbers, without a renderer or an engine. Style supplies a style
// with a given size, and the tests pass it to Text::Measure for the overall size or to
// Text::Layout for lines and glyphs. Most checks compare two layouts with each other instead of
// fixed widths, so they hold whatever the font's exact metrics are. Spaces take up width but
// produce no glyph, which several expected counts rely on.
TextStyle Style(float size = 24) {
    TextStyle s;
    s.size = size;
    return s;
}

TEST(TextLayout, SizeMarkupChangesTheMeasuredSize) {
    ASSERT_TRUE(Text::Available());
    Vec2 plain = Text::Measure("Souls 12", Style());
    // 60 against 24 is a ratio of 2.5, so asking for more than double leaves room for rounding in
    // the glyph sizes.
    Vec2 big = Text::Measure("<size=60>Souls 12</size>", Style());
    Vec2 mixed = Text::Measure("Souls <size=60>12</size>", Style());
    EXPECT_GT(plain.x, 0);
    EXPECT_GT(big.x, plain.x * 2);
    EXPECT_GT(big.y, plain.y * 2);
    EXPECT_GT(mixed.x, plain.x);
    EXPECT_LT(mixed.x, big.x);
    EXPECT_FLOAT_EQ(mixed.y, big.y); // the tallest run sets the line height
    // Tags are not drawn.
    EXPECT_EQ(Text::Layout("<size=60>ab</size>", Style()).glyphs.size(), 2u);
    EXPECT_EQ(Text::Layout("<size=60>ab</size>", Style()).glyphs[0].pixelSize, 60);
}

TEST(TextLayout, LinesStackAndWrap) {
    Vec2 one = Text::Measure("Next unlock", Style());
    Vec2 two = Text::Measure("Next unlock\nfor 20 souls", Style());
    Vec2 three = Text::Measure("a\n\nb", Style());
    EXPECT_FLOAT_EQ(two.y, 2 * one.y);
    EXPECT_FLOAT_EQ(three.y, 3 * one.y); // an empty line still takes its height
    TextStyle wrapped = Style();
    wrapped.wrapWidth = 120;
    TextLayout l = Text::Layout("Next unlock for 20 souls: Sword (Items)", wrapped);
    EXPECT_GT(l.lines.size(), 2u);
    // The limit applies to each line's measured width, not just to the layout as a whole.
    for (const TextLine& line : l.lines) EXPECT_LE(line.width, 120.0f);
    // Nothing is lost by wrapping.
    EXPECT_EQ(l.glyphs.size(), Text::Layout("Next unlock for 20 souls: Sword (Items)", Style()).glyphs.size());
    // A word longer than the width is cut between letters.
    wrapped.wrapWidth = 40;
    // There is no space to break at, so the layout has to split the word itself to respect 40
    // pixels.
    TextLayout longWord = Text::Layout("Supercalifragilistic", wrapped);
    EXPECT_GT(longWord.lines.size(), 2u);
    for (const TextLine& line : longWord.lines) EXPECT_LE(line.width, 40.0f);
}

TEST(TextLayout, ScaleRasterizesAtTheFinalSize) {
    Vec2 base = Text::Measure("Pause", Style(20));
    Vec2 doubled = Text::Measure("Pause", Style(20), 2);
    // Glyphs are measured afresh at 40 pixels and not stretched from 20, so the width may differ
    // slightly from an exact double.
    EXPECT_NEAR(doubled.x, 2 * base.x, 3);
    EXPECT_EQ(Text::Layout("Pause", Style(20), 2).glyphs[0].pixelSize, 40);
    // The scale applies to sizes from markup as well: 15 * 1.5 = 22.5, which rounds up to 23.
    EXPECT_EQ(Text::Layout("<size=15>P</size>", Style(20), 1.5f).glyphs[0].pixelSize, 23);
}

TEST(TextLayout, AlignmentPlacesShortLines) {
    struct Case {
        TextAlign align;
        float expectedShift; // fraction of the width difference
    } cases[] = {{TextAlign::Left, 0}, {TextAlign::Center, 0.5f}, {TextAlign::Right, 1}};
    for (const Case& c : cases) {
        TextStyle s = Style();
        s.align = c.align;
        TextLayout l = Text::Layout("WWWWWW\nii", s);
        ASSERT_EQ(l.lines.size(), 2u);
        // The first line is the wider one, so the second has this much room to move. With widths
        // of 140 and 10 it would start at 0, 65 or 130 for left, centre and right.
        float diff = l.lines[0].width - l.lines[1].width;
        // firstGlyph is an index into the layout's single glyph list, which holds the glyphs of
        // all lines one after another.
        const TextGlyph& firstOfSecond = l.glyphs[l.lines[1].firstGlyph];
        EXPECT_NEAR(firstOfSecond.x, diff * c.expectedShift, 1.0f) << static_cast<int>(c.align);
    }
}

TEST(TextLayout, CyrillicHasRealGlyphs) {
    std::string ru = "Следующее открытие за 21 душ: Меч";
    TextLayout l = Text::Layout(ru, Style());
    // The string has 33 characters, so 28 glyphs are expected. Decoding first matters because
    // Cyrillic letters take two bytes each in UTF-8.
    EXPECT_EQ(l.glyphs.size(), Text::DecodeUtf8(ru).size() - 5); // five spaces
    EXPECT_EQ(l.glyphs[0].codepoint, U'С');
    // Characters without width would pass the count above, so the total is also compared with a
    // short Latin word.
    EXPECT_GT(l.width, Text::Measure("Sled", Style()).x * 4);
}

TEST(TextLayout, MarkupEdgeCases) {
    struct Case {
        const char* in;
        const char* plain;
    } cases[] = {
        {"<b>bold</b> <i>it</i>", "bold it"},
        {"<color=#ff0000>red</color>", "red"},
        {"<color=red>red</color>", "red"},
        {"<size=abc>x</size>", "<size=abc>x"}, // a bad size is shown as typed; the stray close is dropped
        {"a < b > c", "a < b > c"},
        {"<unknown>x", "<unknown>x"},
        {"</size></size>x", "x"},
        {"<size=30>unclosed", "unclosed"},
    };
    // Recognised tags vanish, while unknown tags and bare angle brackets stay as text. Closing
    // tags without an opening one are dropped, and an unclosed tag needs no partner.
    for (const Case& c : cases) EXPECT_EQ(Text::StripMarkup(c.in), c.plain) << c.in;
    TextLayout colored = Text::Layout("a<color=#00ff00>b</color>c", Style());
    ASSERT_EQ(colored.glyphs.size(), 3u);
    EXPECT_EQ(colored.glyphs[1].color, (Color{0, 1, 0, 1}));
    // The closing tag brings back the style's own colour, which is white here because Style leaves
    // it at its default.
    EXPECT_EQ(colored.glyphs[2].color, Color::White());
    EXPECT_TRUE(Text::Layout("<b>x</b>", Style()).glyphs[0].bold);
    TextStyle raw = Style();
    raw.richText = false;
    // With rich text off the tags are ordinary characters: 3 + 1 + 4 = 8 glyphs.
    EXPECT_EQ(Text::Layout("<b>x</b>", raw).glyphs.size(), 8u);
}

TEST(TextLayout, BadUtf8BecomesReplacementCharacters) {
    // The literal is split because a hex escape takes in as many hex digits as follow, and b is
    // one. 0xff can never occur in UTF-8, and 0xd0 begins a two byte character that is cut off by
    // the end. Each becomes one replacement character, and the b between them survives.
    std::u32string d = Text::DecodeUtf8("a\xff" "b\xd0");
    EXPECT_EQ(d, (std::u32string{U'a', 0xFFFD, U'b', 0xFFFD}));
    // These take two, three and four bytes, so the longer sequence lengths are all covered.
    EXPECT_EQ(Text::DecodeUtf8("Ж€😀"), (std::u32string{U'Ж', U'€', U'😀'}));
    Vec2 m = Text::Measure("ok\xff", Style());
    EXPECT_GT(m.x, 0);
    EXPECT_EQ(Text::Measure("", Style()).x, 0);
}

TEST(TextLayout, CachedLayoutsAreFreedWhenUnused) {
    auto a = Text::LayoutCached("cache me", Style());
    auto b = Text::LayoutCached("cache me", Style());
    // The same text and style must yield the same object, not just an equal one.
    EXPECT_EQ(a.get(), b.get());
    size_t before = Text::CachedLayoutCount();
    // EndFrame ages the cache. 200 calls without a request for the text are enough for entries to
    // be dropped.
    for (int i = 0; i < 200; ++i) Text::EndFrame();
    EXPECT_LT(Text::CachedLayoutCount(), before);
    // a shares ownership of the layout, so the cache gives up its own reference without destroying
    // it. Seven glyphs are the letters without the space.
    EXPECT_EQ(a->glyphs.size(), 7u); // still valid for whoever holds it
}

} // namespace
} // namespace vm
