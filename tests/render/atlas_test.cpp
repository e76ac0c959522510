// The picture atlas: every content SVG by name with its size; bad files are logged and skipped.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "RenderTestSupport.h"
#include "engine/core/Log.h"
#include "engine/render/Sprites.h"

namespace vm {
namespace {

// A solid red picture, 64 wide but only 32 high. At 64 pixels per unit it measures 1 by 0.5 in the
// world.
const char* kSquare64 =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="32"><rect width="64" height="32" fill="#ff0000"/></svg>)";

// Walks the content folder and compares each SVG with its atlas entry. The path is relative, so
// the test has to run from the directory that holds "content".
TEST(Atlas, EveryContentPictureIsThereWithItsSize) {
    test::UseContentAtlas();
    int files = 0;
    for (auto& e : std::filesystem::recursive_directory_iterator("content")) {
        if (e.path().extension() != ".svg") continue;
        ++files;
        // Pictures are looked up by file name without folder or extension, so the name must be
        // unique across all subfolders.
        std::string name = e.path().stem().string();
        int id = Sprites::Find(name);
        // Stops on a miss, because Get returns null for -1 and the pointer is used right after.
        ASSERT_GE(id, 0) << name;
        const PictureInfo* p = Sprites::Get(id);
        std::ifstream in(e.path());
        std::string text((std::istreambuf_iterator<char>(in)), {});
        Vec2 svg;
        ASSERT_TRUE(Sprites::ParseSvgSize(text, svg)) << name;
        EXPECT_NEAR(p->worldSize.x, svg.x / p->pixelsPerUnit, 1e-4f) << name;
        EXPECT_NEAR(p->worldSize.y, svg.y / p->pixelsPerUnit, 1e-4f) << name;
        // Rasterized at the SVG's own size (density 1), inside its page.
        EXPECT_NEAR(p->w, svg.x, 1.0f) << name;
        EXPECT_NEAR(p->h, svg.y, 1.0f) << name;
        const AtlasPage& page = Sprites::Pages().at(p->page);
        EXPECT_LE(p->x + p->w, page.width);
        EXPECT_LE(p->y + p->h, page.height);
        EXPECT_GT(p->u1, p->u0);
        EXPECT_GT(p->v1, p->v0);
    }
    // Equality also shows that no content file was skipped, whether as unreadable or as a second
    // picture of the same name.
    EXPECT_EQ(Sprites::Count(), files);
    for (const char* needed : {"Soft Dot", "Square", "Spark", "Smoke Puff", "Circle", "Shadow"})
        EXPECT_GE(Sprites::Find(needed), 0) << needed;
    EXPECT_EQ(Sprites::Find("No Such Picture"), -1);
    EXPECT_EQ(Sprites::Get(-1), nullptr);
    EXPECT_NE(Sprites::Get(Sprites::White()), nullptr);
}

// Six SVG files go in. "good" and one of the twins become pictures, which makes 2; the three bad
// files and the other twin are skipped, which makes 4. The text file counts as neither.
TEST(Atlas, BrokenAndDuplicateFilesAreLoggedAndSkipped) {
    test::TempDir dir;
    dir.Write("good.svg", kSquare64);
    dir.Write("broken.svg", "this is <not an svg");
    dir.Write("empty.svg", "");
    dir.Write("no size.svg", R"(<svg xmlns="http://www.w3.org/2000/svg"><rect width="5" height="5"/></svg>)");
    dir.Write("a/twin.svg", kSquare64);
    dir.Write("b/twin.svg", kSquare64);
    dir.Write("notes.txt", "not a picture");
    test::LogCapture log;
    AtlasOptions o;
    o.folders = {dir.path().string()};
    o.picturesJson = "";
    AtlasStats st = Sprites::Build(o);
    EXPECT_EQ(st.pictures, 2);
    EXPECT_EQ(st.skipped, 4);
    EXPECT_GE(Sprites::Find("good"), 0);
    EXPECT_GE(Sprites::Find("twin"), 0);
    for (const char* bad : {"broken", "empty", "no size"}) {
        EXPECT_EQ(Sprites::Find(bad), -1);
        EXPECT_EQ(log.Count(std::string(bad) + ".svg"), 1) << bad;
    }
    EXPECT_EQ(log.Count("two pictures named 'twin'"), 1);
    EXPECT_EQ(log.Count("atlas: 2 pictures in"), 1);
    // The atlas is global to the program, so each test that builds its own puts the content atlas
    // back for the tests after it.
    test::UseContentAtlas();
}

// Pixels per unit come from three places: the settings file's general 64 for "plain", the SVG's
// own attribute 32 for "tagged", and the named entry's 16 for "listed". The 64 by 32 picture thus
// measures 1 by 0.5, 2 by 1 and 4 by 2. Without a pivot of its own, "plain" gets the centre.
TEST(Atlas, PivotAndScaleFromSettingsAndAttributes) {
    test::TempDir dir;
    dir.Write("plain.svg", kSquare64);
    dir.Write("tagged.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="32" data-pixels-per-unit="32" )"
                            R"(data-pivot="0 1"><rect width="64" height="32" fill="#00ff00"/></svg>)");
    dir.Write("listed.svg", kSquare64);
    dir.Write("pictures.json",
              R"({"pixelsPerUnit": 64, "pictures": {"listed": {"pivot": [0.25, 0.1], "pixelsPerUnit": 16}}})");
    AtlasOptions o;
    o.folders = {dir.path().string()};
    o.picturesJson = (dir / "pictures.json").string();
    // Density multiplies the raster only: 64 by 32 becomes 128 by 64 pixels while the world sizes
    // stay as they were.
    o.density = 2;
    Sprites::Build(o);
    struct Case {
        const char* name;
        Vec2 size, pivot;
    } cases[] = {{"plain", {1, 0.5f}, {0.5f, 0.5f}}, {"tagged", {2, 1}, {0, 1}}, {"listed", {4, 2}, {0.25f, 0.1f}}};
    for (const Case& c : cases) {
        const PictureInfo* p = Sprites::Get(Sprites::Find(c.name));
        ASSERT_TRUE(p) << c.name;
        EXPECT_FLOAT_EQ(p->worldSize.x, c.size.x) << c.name;
        EXPECT_FLOAT_EQ(p->worldSize.y, c.size.y) << c.name;
        EXPECT_FLOAT_EQ(p->pivot.x, c.pivot.x) << c.name;
        EXPECT_FLOAT_EQ(p->pivot.y, c.pivot.y) << c.name;
        EXPECT_EQ(p->w, 128) << c.name; // density 2
        EXPECT_EQ(p->h, 64) << c.name;
    }
    test::UseContentAtlas();
}

TEST(Atlas, EdgesCarryTheirColourIntoTheTransparentBorder) {
    // Filtering across a picture's edge mixes in the border's colour: it must be the edge's colour,
    // not black, or edges get a dark fringe.
    test::TempDir dir;
    dir.Write("red.svg", kSquare64);
    AtlasOptions o;
    o.folders = {dir.path().string()};
    o.picturesJson = "";
    Sprites::Build(o);
    const PictureInfo* p = Sprites::Get(Sprites::Find("red"));
    ASSERT_TRUE(p);
    const AtlasPage& page = Sprites::Pages()[p->page];
    // Address of a pixel's four RGBA bytes, with rows packed at the page width. The cast makes the
    // multiplication run in size_t.
    auto px = [&](int x, int y) { return &page.rgba[(static_cast<size_t>(y) * page.width + x) * 4]; };
    const uint8_t* inside = px(p->x + 3, p->y + 3);
    EXPECT_EQ(inside[0], 255);
    EXPECT_EQ(inside[3], 255);
    // Looks one pixel outside the picture on the left, right and top. This relies on the packer
    // leaving a border there, so that x - 1 and y - 1 stay inside the page.
    for (const uint8_t* border : {px(p->x - 1, p->y + 5), px(p->x + p->w, p->y + 5), px(p->x + 5, p->y - 1)}) {
        EXPECT_EQ(border[3], 0);     // still transparent
        EXPECT_GT(border[0], 200);   // but red
        EXPECT_LT(border[1], 40);
    }
    test::UseContentAtlas();
}

// Twelve pictures at four cells per page need at least three pages. The test then checks that no
// two of them share pixels.
TEST(Atlas, ManyPicturesSpillOntoMorePages) {
    test::TempDir dir;
    for (int i = 0; i < 12; ++i)
        dir.Write("big" + std::to_string(i) + ".svg",
                  R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"><circle cx="50" cy="50" r="40"/></svg>)");
    AtlasOptions o;
    o.folders = {dir.path().string()};
    o.picturesJson = "";
    o.pageSize = 256; // four 104 px cells per page
    AtlasStats st = Sprites::Build(o);
    EXPECT_EQ(st.pictures, 12);
    EXPECT_GE(st.pages, 3);
    // No two pictures overlap.
    const auto& all = Sprites::All();
    // Visits each pair once. Pictures on different pages cannot overlap, so those pairs are passed
    // over.
    for (size_t a = 0; a < all.size(); ++a)
        for (size_t b = a + 1; b < all.size(); ++b) {
            if (all[a].page != all[b].page) continue;
            // Two rectangles are apart when one ends at or before the start of the other on either
            // axis. Touching edges are allowed.
            bool apart = all[a].x + all[a].w <= all[b].x || all[b].x + all[b].w <= all[a].x ||
                         all[a].y + all[a].h <= all[b].y || all[b].y + all[b].h <= all[a].y;
            EXPECT_TRUE(apart) << all[a].name << " " << all[b].name;
        }
    test::UseContentAtlas();
}

// Width and height may come in either order and with units: 1in and 72pt are both 96 pixels. A
// viewBox fills in what is missing, so width 60 with a 120 by 60 box gives height 60 * 60 / 120 =
// 30. Percentages with no viewBox give no size, and an svg element inside another root is not
// accepted.
TEST(Atlas, SvgSizeFromTheRootElement) {
    struct Case {
        const char* svg;
        bool ok;
        Vec2 size;
    } cases[] = {
        {R"(<svg width="64" height="32">)", true, {64, 32}},
        {R"(<?xml version="1.0"?><!-- c --><svg height="10px" width="20px">)", true, {20, 10}},
        {R"(<svg viewBox="0 0 120 60">)", true, {120, 60}},
        {R"(<svg width="60" viewBox="0,0,120,60">)", true, {60, 30}},
        {R"(<svg width="1in" height="72pt">)", true, {96, 96}},
        {R"(<svg width="100%" height="100%">)", false, {}},
        {R"(<svg>)", false, {}},
        {R"(<html><svg width="5" height="5">)", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        Vec2 size;
        EXPECT_EQ(Sprites::ParseSvgSize(c.svg, size), c.ok) << c.svg;
        // The size is compared only on success; nothing is required of it after a failed parse.
        if (c.ok) {
            EXPECT_NEAR(size.x, c.size.x, 1e-3f) << c.svg;
            EXPECT_NEAR(size.y, c.size.y, 1e-3f) << c.svg;
        }
    }
}

// The atlas kept in a file: a second start with the same pictures and density reads it back,
// picture for picture and pixel for pixel; anything else builds anew.
TEST(Atlas, ACacheFileIsReadBackOnlyForTheSamePicturesAndDensity) {
    // The cache file lives in a folder of its own, apart from the scanned pictures.
    test::TempDir dir, data;
    dir.Write("pictures/red.svg", kSquare64);
    dir.Write("pictures/ring.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40"><circle cx="20" cy="20" r="15" fill="#00ff00"/></svg>)");
    AtlasOptions o;
    o.folders = {(dir / "pictures").string()};
    o.picturesJson = "";
    o.cacheFile = (data / "atlas.cache").string();
    AtlasStats first = Sprites::Build(o);
    EXPECT_FALSE(first.fromCache);
    Sprites::WaitForCache(); // written in the background
    ASSERT_TRUE(std::filesystem::exists(o.cacheFile));
    // Copies, because the next Build replaces the contents of the atlas they are compared with.
    const std::vector<PictureInfo> pictures = Sprites::All();
    std::vector<std::vector<uint8_t>> pixels;
    for (const AtlasPage& p : Sprites::Pages()) pixels.push_back(p.rgba);

    AtlasStats second = Sprites::Build(o);
    EXPECT_TRUE(second.fromCache);
    ASSERT_EQ(Sprites::All().size(), pictures.size());
    for (size_t i = 0; i < pictures.size(); ++i) {
        const PictureInfo &a = pictures[i], &b = Sprites::All()[i];
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.w, b.w);
        EXPECT_EQ(a.v1, b.v1);
        EXPECT_EQ(a.worldSize.x, b.worldSize.x);
        EXPECT_EQ(a.opaque, b.opaque);
    }
    ASSERT_EQ(Sprites::Pages().size(), pixels.size());
    // Compared inside EXPECT_TRUE, so a mismatch reports the page number instead of printing every
    // byte.
    for (size_t i = 0; i < pixels.size(); ++i) EXPECT_TRUE(Sprites::Pages()[i].rgba == pixels[i]) << "page " << i;
    EXPECT_GE(Sprites::Find("ring"), 0);
    EXPECT_NE(Sprites::Get(Sprites::White()), nullptr);

    // Another density, a changed picture, a damaged file: built anew, and the file follows.
    o.density = 2;
    EXPECT_FALSE(Sprites::Build(o).fromCache);
    EXPECT_EQ(Sprites::Get(Sprites::Find("red"))->w, 128);
    // Runs with no WaitForCache after the build before it, so Build itself has to cope with a
    // cache write that may still be under way.
    EXPECT_TRUE(Sprites::Build(o).fromCache);
    // The same name with a smaller picture: 32 pixels at density 2 gives the width of 64 expected
    // below, where the old cache would give 128.
    dir.Write("pictures/red.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32"><rect width="32" height="32" fill="#ff0000"/></svg>)");
    EXPECT_FALSE(Sprites::Build(o).fromCache);
    EXPECT_EQ(Sprites::Get(Sprites::Find("red"))->w, 64);
    // The background write must be finished before the file is cut, or it could replace the
    // damaged file with a whole one.
    Sprites::WaitForCache();
    std::filesystem::resize_file(o.cacheFile, std::filesystem::file_size(o.cacheFile) / 2);
    AtlasStats damaged = Sprites::Build(o);
    EXPECT_FALSE(damaged.fromCache);
    EXPECT_EQ(damaged.pictures, 2);
    EXPECT_TRUE(Sprites::Build(o).fromCache);
    test::UseContentAtlas();
}

// A renderer that gives the pixels up once uploaded reads them straight from the cache file: the
// same bytes, rows at any pitch, even after the file was replaced meanwhile (it stays open); a
// file cut short is not taken as a cache.
TEST(Atlas, PixelsLeftInTheCacheReadTheSame) {
    // Takes the pixels of a normal build as the reference, then checks each way of getting them
    // back: from the open cache file, after a release, and by building anew.
    test::TempDir dir, data;
    dir.Write("pictures/red.svg", kSquare64);
    dir.Write("pictures/ring.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40"><circle cx="20" cy="20" r="15" fill="#00ff00"/></svg>)");
    AtlasOptions o;
    o.folders = {(dir / "pictures").string()};
    o.picturesJson = "";
    o.cacheFile = (data / "atlas.cache").string();
    Sprites::Build(o);
    Sprites::WaitForCache();
    const std::vector<uint8_t> pixels = Sprites::Pages().at(0).rgba;
    const int width = Sprites::Pages()[0].width, height = Sprites::Pages()[0].height;

    // With this set, a build from the cache leaves rgba empty and reads rows on request. The
    // pixels still count as available, so PixelsReleased stays false.
    o.pixelsInCache = true;
    ASSERT_TRUE(Sprites::Build(o).fromCache);
    EXPECT_TRUE(Sprites::Pages()[0].rgba.empty());
    EXPECT_FALSE(Sprites::PixelsReleased());
    // Removes the file and puts other content under the same name. The reads below can succeed
    // only through the file that Build left open.
    std::filesystem::remove(o.cacheFile);
    data.Write("atlas.cache", "not an atlas");
    // First rows packed tightly, then rows with 12 spare bytes at the end, as a texture with
    // padded rows would have.
    for (const int pitch : {width * 4, width * 4 + 12}) {
        std::vector<uint8_t> out(static_cast<size_t>(pitch) * height, 7);
        ASSERT_TRUE(Sprites::ReadPagePixels(0, out.data(), pitch));
        size_t differ = 0;
        // Compares row by row over the picture bytes only, since the two buffers have different
        // row lengths and the padding has no counterpart.
        for (int y = 0; y < height; ++y)
            differ += std::memcmp(&out[static_cast<size_t>(y) * pitch], &pixels[static_cast<size_t>(y) * width * 4],
                                  static_cast<size_t>(width) * 4) != 0;
        EXPECT_EQ(differ, 0u) << "pitch " << pitch;
    }
    // This atlas needs just page 0, so releasing it is enough for PixelsReleased to turn true.
    Sprites::ReleasePagePixels(0);
    EXPECT_TRUE(Sprites::PixelsReleased());
    std::vector<uint8_t> out(pixels.size());
    {
        std::vector<std::string> lines;
        Log::SetSink([&](LogLevel, const std::string& text) { lines.push_back(text); });
        // Reading after the release must fail with a single log line, not return stale bytes.
        EXPECT_FALSE(Sprites::ReadPagePixels(0, out.data(), width * 4));
        // The sink refers to the vector in this block, so it is removed before the block ends.
        Log::SetSink({});
        EXPECT_EQ(lines.size(), 1u);
    }
    ASSERT_TRUE(Sprites::RestorePixels()); // the file is gone: built again
    ASSERT_TRUE(Sprites::ReadPagePixels(0, out.data(), width * 4));
    EXPECT_TRUE(out == pixels);

    Sprites::WaitForCache();
    ASSERT_TRUE(Sprites::Build(o).fromCache);
    // One missing byte is enough for the file to be rejected and the atlas built again.
    std::filesystem::resize_file(o.cacheFile, std::filesystem::file_size(o.cacheFile) - 1);
    EXPECT_FALSE(Sprites::Build(o).fromCache);
    test::UseContentAtlas();
}

// Releases and restores the pixels twice: first with no cache file, where restoring has to
// rasterize again, then with one, where it can read the file. The bytes must match the copy taken
// before the release in both cases.
TEST(Atlas, ReleasedPixelsComeBackTheSame) {
    test::TempDir dir, data;
    dir.Write("red.svg", kSquare64);
    AtlasOptions o;
    o.folders = {dir.path().string()};
    o.picturesJson = "";
    for (const std::string& cache : {std::string(), (data / "atlas.cache").string()}) {
        o.cacheFile = cache;
        Sprites::Build(o);
        const std::vector<uint8_t> before = Sprites::Pages()[0].rgba;
        Sprites::ReleasePixels(); // while the cache may still be being written: freed once it is
        EXPECT_TRUE(Sprites::PixelsReleased());
        // Only after the write has ended are the bytes sure to be freed, so the check for empty
        // pixels comes after this wait.
        Sprites::WaitForCache();
        EXPECT_TRUE(Sprites::Pages()[0].rgba.empty());
        EXPECT_GE(Sprites::Find("red"), 0) << "the pictures stay";
        ASSERT_TRUE(Sprites::RestorePixels());
        EXPECT_FALSE(Sprites::PixelsReleased());
        EXPECT_TRUE(Sprites::Pages()[0].rgba == before) << (cache.empty() ? "built again" : "from the cache");
    }
    test::UseContentAtlas();
}

// Leaves junk in freed memory of as many threads as the atlas uses, so that a rasterizer reading
// memory it never wrote gets something other than the zeros of a fresh heap.
void LitterFreedMemory(uint8_t junk) {
    std::vector<std::thread> pool;
    for (int t = 0; t < 8; ++t)
        pool.emplace_back([junk] {
            // Keeps every block until the thread ends, so that each allocation dirties new memory
            // instead of getting the previous block back.
            std::vector<std::vector<uint8_t>> blocks;
            for (int round = 0; round < 4; ++round)
                for (size_t n = 16; n <= 256 * 1024; n = n * 5 / 4 + 8) blocks.emplace_back(n, junk);
        });
    for (auto& t : pool) t.join();
}

// A cold build must give the same bytes whatever the heap held before, and a warm start must read
// those same bytes back. The dashed stroke of Cotton Chest came out a few pixels different.
TEST(Atlas, ColdBuildsGiveTheSamePixelsEveryTime) {
    test::TempDir data;
    AtlasOptions o;
    o.folders = {"content/pictures/fighter/cotton"};
    o.picturesJson = "";
    ASSERT_EQ(o.threads, 0) << "as many threads as the game uses";
    std::vector<std::vector<uint8_t>> first;
    // Starts with zeros, which look like a fresh heap, and then tries four other fill bytes
    // against that result.
    for (uint8_t junk : {0x00, 0xff, 0x5a, 0xc3, 0x81}) {
        // Each round gets its own file, such as cold-255.cache, so the cold build cannot pick up
        // the cache of the round before.
        const std::string cache = (data / ("cold-" + std::to_string(junk) + ".cache")).string();
        o.cacheFile = cache;
        LitterFreedMemory(junk);
        const AtlasStats cold = Sprites::Build(o);
        ASSERT_FALSE(cold.fromCache);
        ASSERT_GE(Sprites::Find("Cotton Chest"), 0);
        std::vector<std::vector<uint8_t>> pages;
        for (const AtlasPage& p : Sprites::Pages()) pages.push_back(p.rgba);
        // The first round sets the reference, so its own comparison passes trivially; the later
        // rounds do the real checking.
        if (first.empty()) first = pages;
        EXPECT_TRUE(pages == first) << "cold build after junk " << int(junk);
        // The warm build below must find a complete cache file, so the background write is waited
        // for first.
        Sprites::WaitForCache();
        ASSERT_TRUE(Sprites::Build(o).fromCache);
        for (size_t i = 0; i < pages.size(); ++i)
            EXPECT_TRUE(Sprites::Pages().at(i).rgba == pages[i]) << "warm page " << i << " after junk " << int(junk);
    }
    test::UseContentAtlas();
}

} // namespace
} // namespace vm
