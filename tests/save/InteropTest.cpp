// The byte form against a real BinaryFormatter (mono): it reads what we write, field by field
// and byte for byte, and we read what it writes.
#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "tests/save/MemoryPrefs.h"
#include "tests/save/NrbfPeer.h"
#include "tests/save/SaveTestSupport.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A file that can't be opened reads as no bytes rather than throwing, so output the peer failed to
// write shows up as a failed comparison.
Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

class Interop : public ::testing::Test {
protected:
    fs::path dir;
    // The default language depends on the locale, and the peer inherits this environment when it
    // is spawned.
    ScopedEnv lcAll{"LC_ALL", "C"};

    void SetUp() override {
        // A successful load also writes the record to the preferences, so a store must be
        // installed before any test body runs.
        vm::SetPrefs(std::make_shared<MemoryPrefs>());
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable string.
        // Afterwards it holds the real directory name.
        std::string pattern = (fs::temp_directory_path() / "velmora-nrbf-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
        vm::SetPrefs(nullptr);
    }

    int RunPeer(const std::vector<std::string>& args, std::string& output) { return RunNrbfPeer(dir, args, output); }
};

TEST_F(Interop, BinaryFormatterReadsOurBytesFieldByFieldAndByteForByte) {
    SaveData extremes = SampleRecord(5);
    // Describe prints floats as their 32 bits in hex, so infinities and the smallest denormal
    // (00000001) are compared exactly, with no decimal rounding.
    extremes.color_g = std::numeric_limits<float>::infinity();
    extremes.color_b = -std::numeric_limits<float>::infinity();
    extremes.soundsVolume = std::numeric_limits<float>::denorm_min();
    extremes.bounciness = std::numeric_limits<float>::max();
    extremes.lastMusicTrackName = "";
    // Describe writes text as hex, so this tab and newline can't split a line of the
    // expected-values file.
    extremes.chosenLanguage = "Tab\tnew\nline \"quoted\" Ўў";

    int index = 0;
    for (const SaveData& record : {SampleRecord(), SaveData::Defaults(), extremes}) {
        SCOPED_TRACE(testing::Message() << "record " << index);
        const fs::path bytesPath = dir / ("ours" + std::to_string(index) + ".bin");
        const fs::path expectedPath = dir / ("ours" + std::to_string(index) + ".txt");
        const fs::path againPath = dir / ("again" + std::to_string(index) + ".bin");
        ++index;
        const auto bytes = SaveDataBundle::ToByteArray(record);
        ASSERT_TRUE(bytes);
        // The temporary stream closes at the end of this statement, which puts the bytes on disk
        // before the peer starts.
        std::ofstream(bytesPath, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                                         static_cast<std::streamsize>(bytes->size()));
        {
            // The enclosing block closes this file before the peer opens it. Otherwise part of the
            // text could still sit in the buffer.
            std::ofstream expected(expectedPath);
            for (const SaveDataField& f : SaveData::Fields()) expected << f.name << '\t' << Describe(record, f) << '\n';
        }
        std::string output;
        const int code = RunPeer({"check", bytesPath.string(), expectedPath.string(), SaveDataBundle::kLibraryName,
                                  againPath.string()},
                                 output);
        EXPECT_EQ(code, 0) << output;
        // BinaryFormatter, writing the record it read under our library name, makes our bytes.
        EXPECT_EQ(ReadFile(againPath), *bytes) << output;
    }
}

TEST_F(Interop, WeReadWhatBinaryFormatterWrites) {
    for (const char* variant : {"plain", "shared", "null"}) {
        SCOPED_TRACE(variant);
        const fs::path bytesPath = dir / (std::string(variant) + ".bin");
        const fs::path expectedPath = dir / (std::string(variant) + ".txt");
        std::string output;
        ASSERT_EQ(RunPeer({"write", bytesPath.string(), expectedPath.string(), variant}, output), 0) << output;

        // Clears what the previous variant loaded, so leftover values can't pass for newly read
        // ones.
        SaveDataBundle::saveData = SaveData::Defaults();
        LogCapture log;
        ASSERT_TRUE(SaveDataBundle::FromByteArray(ReadFile(bytesPath)))
            << (log.lines.empty() ? std::string() : log.lines.back().text);
        const SaveData& loaded = SaveDataBundle::SaveData();

        std::ifstream expected(expectedPath);
        std::string line;
        std::size_t count = 0;
        while (std::getline(expected, line)) {
            // A line is name, kind and value: "souls", tab, "i", tab, "5" gives "souls", "i" and
            // "5". With no tab at all, tab1 + 1 wraps to 0, the second search also finds nothing,
            // and the assertion below stops before the substrings are cut.
            const auto tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
            ASSERT_NE(tab2, std::string::npos) << line;
            const std::string name = line.substr(0, tab1), kind = line.substr(tab1 + 1, tab2 - tab1 - 1),
                              value = line.substr(tab2 + 1);
            // Checked before the table is indexed, because the peer may list more fields than the
            // record has.
            ASSERT_LT(count, SaveData::kFieldCount);
            const SaveDataField& f = SaveData::Fields()[count++];
            ASSERT_EQ(f.name, name) << "field order differs at " << count;
            // A null string reads as the empty text.
            const std::string want = kind == "n" ? "s\t" : kind + "\t" + value;
            EXPECT_EQ(Describe(loaded, f), want) << name << (kind == "s" ? " \"" + Unhex(value) + "\"" : "");
        }
        // Without this count, an empty or short expected file would pass after comparing few
        // fields or none.
        EXPECT_EQ(count, SaveData::kFieldCount);
    }
}

} // namespace
