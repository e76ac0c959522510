// The record's byte form: round trips, the bundle's handling of bad bytes, and the reader
// against truncated, random and hostile streams.
#include <random>

#include "platform/Nrbf.h"
#include "tests/save/MemoryPrefs.h"
#include "tests/save/NrbfBuilder.h"
#include "tests/save/SaveTestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// If writing fails, the test is marked failed but continues with an empty array, so callers need
// no check of their own.
Bytes BytesOf(const SaveData& d) {
    auto bytes = SaveDataBundle::ToByteArray(d);
    EXPECT_TRUE(bytes.has_value());
    return bytes.value_or(Bytes{});
}

// Member metadata of a class record holding `object`'s members, for hand-built streams.
std::vector<NrbfBuilder::MemberType> TypesOf(const vm::nrbf::ClassObject& object) {
    std::vector<NrbfBuilder::MemberType> types;
    for (const auto& m : object.members) {
        // Primitives are type 0 with a second byte for Boolean, Int32 or Single. Everything else,
        // null included, is declared as a string, which matches what AppendValues writes for it.
        if (std::holds_alternative<bool>(m.value)) types.push_back({m.name, 0, 1});
        else if (std::holds_alternative<std::int32_t>(m.value)) types.push_back({m.name, 0, 8});
        else if (std::holds_alternative<float>(m.value)) types.push_back({m.name, 0, 11});
        else types.push_back({m.name, 1});
    }
    return types;
}

// Writes the values in member order, as the class metadata requires. Primitives go in bare, while
// strings and nulls are records of their own. `nextId` is passed by reference so that strings from
// several calls into one stream get different ids.
void AppendValues(NrbfBuilder& b, const vm::nrbf::ClassObject& object, std::int32_t& nextId) {
    for (const auto& m : object.members) {
        if (const bool* v = std::get_if<bool>(&m.value)) b.U8(*v ? 1 : 0);
        else if (const std::int32_t* i = std::get_if<std::int32_t>(&m.value)) b.I32(*i);
        else if (const float* f = std::get_if<float>(&m.value)) b.F32(*f);
        else if (const std::string* s = std::get_if<std::string>(&m.value)) b.String(nextId++, *s);
        else b.Null();
    }
}

class SaveBytes : public ::testing::Test {
protected:
    std::shared_ptr<MemoryPrefs> store = std::make_shared<MemoryPrefs>();
    ScopedEnv lcAll{"LC_ALL", "C"};
    const SaveData current = SampleRecord(7); // the record that failed loads must keep

    void SetUp() override {
        vm::SetPrefs(store);
        // The bundle's record is static and outlives each test, so it is put back here.
        SaveDataBundle::saveData = current;
    }
    void TearDown() override { vm::SetPrefs(nullptr); }

    // A failed load: the current record stays and, in development builds, the log gets the
    // reader's error (after the zero-size warning for an empty array).
    void ExpectRejected(const Bytes& bytes, std::string_view reason) {
        // The write count below is the store's total, so a test must not write to the store before
        // calling this.
        LogCapture log;
        EXPECT_FALSE(SaveDataBundle::FromByteArray(bytes)) << "accepted; expected: " << reason;
        EXPECT_TRUE(SaveDataBundle::SaveData() == current);
        EXPECT_EQ(store->writes, 0);
        if (!vm::Log::IsDevelopmentBuild()) {
            EXPECT_TRUE(log.lines.empty());
            return;
        }
        // An assertion rather than an expectation, because back() below needs at least one line.
        ASSERT_EQ(log.lines.size(), bytes.empty() ? 2u : 1u);
        const auto& line = log.lines.back();
        EXPECT_EQ(line.level, vm::LogLevel::Error);
        // rfind from position 0 can match only at the very start, so this is a prefix test.
        EXPECT_EQ(line.text.rfind("Error when reading stream: ", 0), 0u) << line.text;
        EXPECT_NE(line.text.find(reason), std::string::npos) << line.text << "\nexpected: " << reason;
    }
};

TEST_F(SaveBytes, RecordsSurviveTheByteForm) {
    for (const SaveData& record : {SampleRecord(0), SampleRecord(1), SaveData::Defaults()}) {
        // Starts each pass from the same record, so the result of the previous load can't be
        // mistaken for this one.
        SaveDataBundle::saveData = current;
        ASSERT_TRUE(SaveDataBundle::FromByteArray(BytesOf(record)));
        ExpectSameRecord(SaveDataBundle::SaveData(), record);
    }
}

// A cloud load reaches the store at once, so a catalogue rebuild before the restart keeps the
// loaded owned-flags instead of reading the old ones back.
TEST_F(SaveBytes, LoadedRecordReachesTheStoreAndSurvivesARebuild) {
    SaveDataBundle::saveData.Save(*store); // the device's old progress
    SaveData cloud = SaveData::Defaults();
    cloud.unlockedTesler = true;
    cloud.souls = 321;
    // Taken after the old progress is saved, so the check below counts just the load's own flush.
    const int flushes = store->flushes;
    ASSERT_TRUE(SaveDataBundle::FromByteArray(BytesOf(cloud)));
    EXPECT_EQ(store->flushes, flushes + 1);
    // Rereads the owned-flags from the store. Had the load changed only memory, unlockedTesler
    // would turn false again here, since the device's old progress would still be stored.
    SaveDataBundle::Reinitialize();
    ExpectSameRecord(SaveDataBundle::SaveData(), cloud);
    ExpectSameRecord(SaveData(*store), cloud);
}

TEST_F(SaveBytes, StreamIsOneSaveDataObjectWithTheFieldsInOrder) {
    const Bytes bytes = BytesOf(SampleRecord());
    // Record type 0, root id 1, header id -1, version 1.0: one byte and four little-endian
    // integers, 17 bytes in all. The offsets in the hostile-stream test rely on this length.
    const Bytes header = {0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0};
    // Guards the comparison below, which reads as many bytes from the stream as the header has.
    ASSERT_GT(bytes.size(), header.size());
    EXPECT_TRUE(std::equal(header.begin(), header.end(), bytes.begin()));
    EXPECT_EQ(bytes.back(), 11); // MessageEnd
    vm::nrbf::ClassObject object;
    std::string error;
    ASSERT_TRUE(vm::nrbf::Read(bytes, "SaveData", object, error)) << error;
    EXPECT_EQ(object.className, "SaveData");
    EXPECT_EQ(object.libraryName, SaveDataBundle::kLibraryName);
    ASSERT_EQ(object.members.size(), SaveData::kFieldCount);
    for (std::size_t i = 0; i < SaveData::kFieldCount; ++i)
        EXPECT_EQ(object.members[i].name, SaveData::Fields()[i].name);
}

TEST_F(SaveBytes, MalformedTextIsRepairedOnTheWayOut) {
    SaveData d = SampleRecord();
    // Six bad bytes: FF, C0 and a stray 80, then a surrogate encoded as ED A0 80. Each byte
    // becomes its own U+FFFD (EF BF BD), so the surrogate turns into three replacement characters,
    // not one.
    d.lastMusicTrackName = "bad \xFF\xC0\x80 end \xED\xA0\x80";
    ASSERT_TRUE(SaveDataBundle::FromByteArray(BytesOf(d)));
    EXPECT_EQ(SaveDataBundle::SaveData().lastMusicTrackName,
              "bad \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD end \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

// A null pointer stops at the warning. An empty array, in the next test, gets the same warning and
// then the reader's error as well.
TEST_F(SaveBytes, MissingArrayOnlyWarns) {
    LogCapture log;
    EXPECT_FALSE(SaveDataBundle::FromByteArray(nullptr));
    EXPECT_TRUE(SaveDataBundle::SaveData() == current);
    if (vm::Log::IsDevelopmentBuild()) {
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].level, vm::LogLevel::Warn);
        EXPECT_EQ(log.lines[0].text, "Serialization of zero sized array!");
    } else {
        EXPECT_TRUE(log.lines.empty());
    }
}

TEST_F(SaveBytes, EmptyArrayWarnsThenFailsToRead) {
    LogCapture log;
    EXPECT_FALSE(SaveDataBundle::FromByteArray(Bytes{}));
    EXPECT_TRUE(SaveDataBundle::SaveData() == current);
    if (!vm::Log::IsDevelopmentBuild()) return;
    // The order matters as well as the count: the warning comes before the reader runs, the error
    // after.
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0].level, vm::LogLevel::Warn);
    EXPECT_EQ(log.lines[0].text, "Serialization of zero sized array!");
    EXPECT_EQ(log.lines[1].level, vm::LogLevel::Error);
    EXPECT_EQ(log.lines[1].text, "Error when reading stream: the stream is empty (at byte 0)");
}

TEST_F(SaveBytes, EveryTruncationIsRejected) {
    const Bytes full = BytesOf(SampleRecord());
    // Stops one short of the full length, which would be valid. The longest prefix lacks just the
    // end record, so even a stream with every value present must be refused without it.
    for (std::size_t n = 0; n < full.size(); ++n) {
        SCOPED_TRACE(testing::Message() << "first " << n << " of " << full.size() << " bytes");
        ExpectRejected(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n)), n ? "" : "empty");
        // ExpectRejected records failures without ending this loop, so the loop leaves at the
        // first bad length instead of repeating the failure for each later one.
        if (HasFailure()) return;
    }
}

TEST_F(SaveBytes, RandomBytesAreRejectedWithOnlyTheError) {
    // A fixed seed repeats the same streams on each run, so a failing round number can be
    // reproduced with the same standard library.
    std::mt19937 rng(12345);
    for (int round = 0; round < 600; ++round) {
        NrbfBuilder b;
        if (round % 2) b.Header(); // half of them get past the header
        // At least one byte, so no round hits the empty-array path with its additional warning.
        std::uniform_int_distribution<int> length(1, 700), byte(0, 255);
        for (int n = length(rng); n > 0; --n) b.U8(static_cast<std::uint8_t>(byte(rng)));
        SCOPED_TRACE(testing::Message() << "round " << round);
        ExpectRejected(b.bytes, "");
        if (HasFailure()) return;
    }
}

// Bytes changed one at a time: whatever the reader accepts must be a whole record that
// writes and reads back unchanged; everything else leaves the current record.
TEST_F(SaveBytes, CorruptedStreamsGiveAWholeRecordOrNone) {
    const Bytes good = BytesOf(SampleRecord());
    LogCapture quiet;
    int accepted = 0;
    for (std::size_t i = 0; i < good.size(); ++i) {
        // Flips the lowest bit, the highest bit or all eight: 05 becomes 04, 85 or FA. This gives
        // small changes, sign or continuation-bit changes, and complete ones.
        for (std::uint8_t mask : {0x01, 0x80, 0xFF}) {
            Bytes bad = good;
            bad[i] ^= mask;
            // An accepted variant replaces the record, so it is reset before each try; the
            // rejected branch compares with `current`.
            SaveDataBundle::saveData = current;
            if (SaveDataBundle::FromByteArray(bad)) {
                ++accepted;
                // Held as a copy, because the load on the next line replaces the bundle's record
                // and the comparison needs the first result.
                const SaveData loaded = SaveDataBundle::SaveData();
                ASSERT_TRUE(SaveDataBundle::FromByteArray(BytesOf(loaded))) << "byte " << i;
                ASSERT_TRUE(SaveDataBundle::SaveData() == loaded) << "byte " << i;
            } else {
                ASSERT_TRUE(SaveDataBundle::SaveData() == current) << "byte " << i;
            }
        }
    }
    // If every variant were refused, the checks on accepted records would not have run at all.
    EXPECT_GT(accepted, 0); // value bytes may change freely
}

// Shapes BinaryFormatter may produce besides our own: repeated strings as references, nulls,
// members in another order, the root object after another one.
TEST_F(SaveBytes, ReaderTakesTheOtherShapesOfAValidStream) {
    const SaveData sample = SampleRecord();
    vm::nrbf::ClassObject object = SaveDataBundle::ToObject(sample);

    // chosenLanguage refers back to lastMusicTrackName's string, or both refer forward to a
    // string written after the root.
    for (const bool forward : {false, true}) {
        // Both fields share one string object in this stream, so they must come out with equal
        // text.
        SaveData expected = sample;
        expected.lastMusicTrackName = forward ? "Вперёд" : sample.lastMusicTrackName;
        expected.chosenLanguage = expected.lastMusicTrackName;
        NrbfBuilder b;
        b.Header().Library().Class(1, "SaveData", TypesOf(object));
        // Id 1 is the root and 2 the library, while 100 is kept for the shared string.
        std::int32_t id = 3;
        for (const auto& m : object.members) {
            if (m.name == "lastMusicTrackName" && !forward) {
                b.String(100, sample.lastMusicTrackName);
            } else if (m.name == "lastMusicTrackName" || m.name == "chosenLanguage") {
                b.Reference(100);
            } else {
                // Wraps a single member so that AppendValues can write it between the hand-made
                // string records.
                vm::nrbf::ClassObject one;
                one.members.push_back(m);
                AppendValues(b, one, id);
            }
        }
        // The references above came before this string, so the reader can settle them only after
        // it has read past the root.
        if (forward) b.String(100, "Вперёд");
        b.End();
        SaveDataBundle::saveData = current;
        ASSERT_TRUE(SaveDataBundle::FromByteArray(b.bytes)) << (forward ? "forward" : "backward");
        ExpectSameRecord(SaveDataBundle::SaveData(), expected);
    }
    {   // a null string reads as empty text; member order does not matter
        vm::nrbf::ClassObject shuffled = object;
        // Fields must be matched by name here. Matching by position would put the last owned-flag
        // where souls belongs.
        std::reverse(shuffled.members.begin(), shuffled.members.end());
        for (auto& m : shuffled.members)
            if (m.name == "chosenLanguage") m.value = vm::nrbf::Null{};
        auto bytes = vm::nrbf::Write(shuffled);
        ASSERT_TRUE(bytes);
        SaveData expected = sample;
        expected.chosenLanguage.clear();
        SaveDataBundle::saveData = current;
        ASSERT_TRUE(SaveDataBundle::FromByteArray(*bytes));
        ExpectSameRecord(SaveDataBundle::SaveData(), expected);
    }
    {   // the root (id 5) reuses the metadata of an earlier object through ClassWithId
        NrbfBuilder b;
        // The header names object 5 as root, but object 1 comes first and holds a different
        // sample. Its values have to be read past without being taken for the record.
        b.Header(5).Library().Class(1, "SaveData", TypesOf(object));
        std::int32_t id = 10;
        AppendValues(b, SaveDataBundle::ToObject(SampleRecord(2)), id);
        // Record type 1 gives the new object id 5 and points to object 1 for names and types, so
        // the values follow with no metadata.
        b.U8(1).I32(5).I32(1);
        // Continues with the same id counter, since a string id used by the first object may not
        // appear again.
        AppendValues(b, object, id);
        b.End();
        SaveDataBundle::saveData = current;
        ASSERT_TRUE(SaveDataBundle::FromByteArray(b.bytes));
        ExpectSameRecord(SaveDataBundle::SaveData(), sample);
    }
}

// One member "souls" of `type` whose value is whatever `value` appends.
template <typename F>
Bytes OneMember(std::uint8_t type, std::uint8_t primitive, F value) {
    NrbfBuilder b;
    b.Header().Library().Class(1, "SaveData", {{"souls", type, primitive}});
    value(b);
    return b.End().bytes;
}

TEST_F(SaveBytes, HostileStreamsAreRejectedWithAReason) {
    const vm::nrbf::ClassObject object = SaveDataBundle::ToObject(SampleRecord());
    // Edits the members before they are written, so the stream itself is well formed and the
    // refusal has to come from matching it against the record's fields.
    auto withMembers = [&](auto edit) {
        vm::nrbf::ClassObject o = object;
        edit(o.members);
        return vm::nrbf::Write(o).value();
    };
    // Overwrites bytes without changing the length, so everything after the patch stays where it
    // was.
    auto patched = [&](std::size_t at, std::initializer_list<std::uint8_t> with) {
        Bytes b = BytesOf(SampleRecord());
        std::copy(with.begin(), with.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    // Offsets in our own stream: 17 bytes of header, then the library record.
    const std::size_t libraryLength = 17 + 5;
    // The 1 is the length prefix, which is a single byte only while the library name is shorter
    // than 128 bytes.
    const std::size_t classRecord = libraryLength + 1 + std::string_view(SaveDataBundle::kLibraryName).size();
    // 5 bytes for record type and object id, then 9 for the class name: one length byte and the
    // eight letters of SaveData.
    const std::size_t memberCount = classRecord + 5 + 9;

    struct Case {
        const char* what;
        Bytes bytes;
        const char* reason;
    };
    // Each stream has one defect and a reason that pins which check refuses it. The huge string
    // claims 0x7FFFFFFF bytes but has one, the overlong prefix has five bytes that all announce
    // another, and the unknown library is 7 where just 2 was declared. Copying member 0 over
    // member 1 keeps the count right, so the duplicate itself has to be noticed.
    const Case cases[] = {
        {"no header", NrbfBuilder().Library().End().bytes, "does not start with a header"},
        {"future version", NrbfBuilder().Header(1, 2, 0).End().bytes, "unsupported format version 2.0"},
        {"huge member count", patched(memberCount, {0xFF, 0xFF, 0xFF, 0x7F}), "member count 2147483647"},
        {"negative member count", patched(memberCount, {0xFF, 0xFF, 0xFF, 0xFF}), "member count -1"},
        {"huge string length", NrbfBuilder().Header().U8(12).I32(2).Str("x", 0x7FFFFFFF).bytes, "runs past the end"},
        {"overlong length prefix", NrbfBuilder().Header().U8(12).I32(2).U8(0xFF).U8(0xFF).U8(0xFF).U8(0xFF).U8(0xFF).bytes,
         "bad length prefix"},
        {"unknown record", NrbfBuilder().Header().U8(0x63).bytes, "unexpected record type 99"},
        {"method call record", NrbfBuilder().Header().U8(21).bytes, "unexpected record type 21"},
        {"array record", NrbfBuilder().Header().U8(15).I32(1).I32(1000000).U8(8).bytes, "arrays are not supported"},
        {"untyped class record", NrbfBuilder().Header().Library().U8(3).I32(1).Str("SaveData").I32(0).bytes,
         "without member types"},
        {"another class", NrbfBuilder().Header().Library().Class(1, "System.Diagnostics.Process", {}).End().bytes,
         "holds a 'System.Diagnostics.Process', not a 'SaveData'"},
        {"unknown library", NrbfBuilder().Header().Library(2).Class(1, "SaveData", {}, 7).End().bytes,
         "unknown library"},
        {"library twice", NrbfBuilder().Header().Library(2).Library(2).bytes, "library id 2 is used twice"},
        {"object id twice", OneMember(1, 0, [](NrbfBuilder& b) { b.String(1, "x"); }), "object id 1 is used twice"},
        {"dangling reference", OneMember(1, 0, [](NrbfBuilder& b) { b.Reference(99); }), "object 99"},
        {"null run in a member", OneMember(2, 0, [](NrbfBuilder& b) { b.U8(13).U8(200); }), "only in arrays"},
        {"object for a string", OneMember(1, 0, [](NrbfBuilder& b) { b.U8(5).I32(3).Str("X").I32(0).I32(2); }),
         "object where a string belongs"},
        {"double member", OneMember(0, 6, [](NrbfBuilder& b) { b.I32(0).I32(0); }), "only Int32, Single and Boolean"},
        {"decimal member", OneMember(0, 5, [](NrbfBuilder& b) { b.Str("1"); }), "unsupported primitive type 5"},
        {"array member", OneMember(7, 8, [](NrbfBuilder& b) { b.Null(); }), "arrays are not supported"},
        {"root is a string", NrbfBuilder().Header(1).String(1, "SaveData").End().bytes, "holds a string"},
        {"no root", NrbfBuilder().Header(1).End().bytes, "no root object"},
        {"no end record", OneMember(0, 8, [](NrbfBuilder& b) { b.I32(5); }), ""},
        {"bytes after the end", [&] { Bytes b = BytesOf(SampleRecord()); b.push_back(0); return b; }(),
         "after the end record"},
        {"bad UTF-8 in a string", OneMember(1, 0, [](NrbfBuilder& b) { b.String(3, "\xC0\xAF"); }), "not valid UTF-8"},
        {"member of the wrong type", withMembers([](auto& m) { m[5].value = std::int32_t{1}; }),
         "member 'isUsingAmmo' is not of type Boolean"},
        {"missing member", withMembers([](auto& m) { m.pop_back(); }), "member 'unlockedTesler' is missing"},
        {"extra member", withMembers([](auto& m) { m.push_back({"cheat", std::int32_t{1}}); }),
         "unexpected member 'cheat'"},
        {"member twice", withMembers([](auto& m) { m[1] = m[0]; }), "member 'souls' appears twice"},
        {"object member", OneMember(2, 0, [](NrbfBuilder& b) { b.U8(5).I32(3).Str("X").I32(0).I32(2); }),
         "member 'souls' is not of type Int32"},
    };
    // "no end record" drops the final byte of an otherwise good stream.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = c.bytes;
        if (std::string_view(c.what) == "no end record") bytes.pop_back();
        ExpectRejected(bytes, c.reason);
    }
}

// Objects inside objects: refused past a fixed depth, however much input there is.
TEST_F(SaveBytes, DeepNestingIsBounded) {
    // The expected result follows limits.maxDepth, so a changed limit moves the boundary without
    // an edit here. The largest depth is there to show that input size alone can't drive the
    // nesting.
    for (int depth : {3, 16, 17, 200000}) {
        NrbfBuilder b;
        b.Header().Library().Class(1, "SaveData", {{"souls", 2}});
        // Each class is the value of the `inner` member before it, so every pass goes one level
        // deeper; the null below fills the innermost one.
        for (int i = 0; i < depth; ++i) b.Class(2 + i, "Nest", {{"inner", 2}});
        b.Null().End();
        vm::nrbf::ClassObject out;
        std::string error;
        vm::nrbf::ReadLimits limits;
        // Raised to the size of the stream so that the depth limit, not the byte limit, has to
        // refuse the deep ones.
        limits.maxBytes = b.bytes.size();
        const bool ok = vm::nrbf::Read(b.bytes, "SaveData", out, error, limits);
        SCOPED_TRACE(testing::Message() << "depth " << depth);
        if (depth <= limits.maxDepth) {
            ASSERT_TRUE(ok) << error;
            ASSERT_EQ(out.members.size(), 1u);
            // Read accepts the nested object and reports it as an ObjectRef. Rejecting it for
            // souls happens later, when the bundle matches members to fields.
            EXPECT_TRUE(std::holds_alternative<vm::nrbf::ObjectRef>(out.members[0].value));
        } else {
            EXPECT_FALSE(ok);
            EXPECT_NE(error.find("nested too deeply"), std::string::npos) << error;
        }
    }
}

TEST_F(SaveBytes, OversizedStreamsAreRefusedUnread) {
    Bytes big = BytesOf(SampleRecord());
    // One byte over the limit, with a complete record in front. If the stream were parsed before
    // its size was checked, the error would be about bytes after the end record.
    big.resize(vm::nrbf::ReadLimits{}.maxBytes + 1, 0);
    ExpectRejected(big, "more than a save record can have");
}

TEST(NrbfText, Utf8ValidationFollowsTheStandard) {
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"", true}, {"plain", true}, {"Привет", true}, {"\xF0\x9F\x8E\xAE", true}, {"\xEF\xBF\xBD", true},
        {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
        {"\xC0\xAF", false},          // overlong
        {"\xE0\x80\xAF", false},      // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xD0", false},              // cut short
        {"\x80", false},              // stray continuation
        {"\xFE", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vm::nrbf::IsValidUtf8(c.text), c.valid) << testing::PrintToString(std::string(c.text));
        // Repair must give valid text for every case, and below it must leave text that was
        // already valid untouched.
        EXPECT_TRUE(vm::nrbf::IsValidUtf8(vm::nrbf::SanitizeUtf8(c.text)));
        if (c.valid) {
            EXPECT_EQ(vm::nrbf::SanitizeUtf8(c.text), c.text);
        }
    }
}

} // namespace
