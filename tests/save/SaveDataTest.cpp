// The save record in the preferences store: defaults, read rules, write rules and the bundle's
// lifecycle operations.
#include <memory>
#include <set>

#include "platform/Preferences.h"
#include "tests/save/MemoryPrefs.h"
#include "tests/save/SaveTestSupport.h"

namespace {

// An unknown name is recorded as a non-fatal failure, and the first field is returned so that the
// reference stays valid and the caller's loop goes on. The value compared after that belongs to
// another field, so the "no field" message is the one to read first.
const SaveDataField& Field(std::string_view name) {
    for (const SaveDataField& f : SaveData::Fields())
        if (f.name == name) return f;
    ADD_FAILURE() << "no field " << name;
    return SaveData::Fields()[0];
}

// Each test gets a fresh fixture and so an empty store. The record in SaveDataBundle is static and
// outlives a test, so SetUp puts it back to the defaults. The locale is already set by then,
// because members are constructed before SetUp runs.
class SaveStore : public ::testing::Test {
protected:
    std::shared_ptr<MemoryPrefs> store = std::make_shared<MemoryPrefs>();
    // A locale that is neither Russian nor unset, so defaults do not depend on the machine.
    ScopedEnv lcAll{"LC_ALL", "de_DE.UTF-8"};

    void SetUp() override {
        vm::SetPrefs(store);
        SaveDataBundle::saveData = SaveData::Defaults();
    }
    void TearDown() override { vm::SetPrefs(nullptr); }
};

// Each field that is not an owned-flag is listed with its default as FieldText prints it, which is
// why strings carry quotes. The language is English here because the fixture's locale is German.
TEST_F(SaveStore, EmptyStoreGivesTheDocumentedDefaults) {
    const SaveData d(*store);
    const std::vector<std::pair<std::string_view, std::string>> expected = {
        {"souls", "0"}, {"difficulty", "0"}, {"color_r", "0"}, {"color_g", "1"}, {"color_b", "0"},
        {"isUsingAmmo", "false"}, {"garbageCollection", "true"}, {"gameplaySpeed", "1"},
        {"savedGoalItemID", "-1"}, {"selectedBodyMaterial", "0"}, {"selectedGem", "0"},
        {"selectedMusicTrack", "0"}, {"lastMusicTrackName", "\"Nighttime Escape\""},
        {"muzzleFlashes", "true"}, {"containers", "true"}, {"chips", "true"}, {"junk", "false"},
        {"juice", "true"}, {"joystick", "true"}, {"selectedBackItem", "1"}, {"selectedFrontItem", "0"},
        {"selectedMeleeItem", "0"}, {"selectedPose", "0"}, {"selectedSkin", "0"}, {"selectedHead", "0"},
        {"selectedFace", "0"}, {"selectedTorso", "0"}, {"selectedHands", "0"}, {"selectedLegs", "0"},
        {"selectedFeet", "0"}, {"selectedOpponentBackItem", "1"}, {"selectedOpponentFrontItem", "0"},
        {"selectedOpponentMeleeItem", "0"}, {"selectedOpponentPose", "0"}, {"selectedOpponentSkin", "0"},
        {"selectedOpponentMaterial", "0"}, {"sounds", "true"}, {"music", "true"}, {"gameMode", "3"},
        {"selectedArena", "-1"}, {"sawTutorial", "false"}, {"usesRandomEquipment", "false"},
        {"opponentUsesRandomClothesParts", "false"}, {"talking", "false"}, {"opponentSetting", "3"},
        {"chosenLanguage", "\"English\""}, {"screenShaking", "true"}, {"limbsHealth", "4"},
        {"soundsVolume", "0"}, {"musicVolume", "0"}, {"bounciness", "2"}, {"projectilesKnockback", "100"},
    };
    for (const auto& [name, text] : expected) EXPECT_EQ(FieldText(d, Field(name)), text) << name;
    int owned = 0;
    for (const SaveDataField& f : SaveData::Fields()) {
        if (f.kind != SaveFieldKind::Owned) continue;
        ++owned;
        EXPECT_EQ(FieldText(d, f), "false") << f.name;
    }
    EXPECT_EQ(owned, 88);
    // The table's 52 rows and the 88 owned-flags must add up to the field count, 140. A new field
    // that is neither listed nor owned breaks this sum, so its default cannot go unchecked.
    EXPECT_EQ(expected.size() + owned, SaveData::kFieldCount);
    // Reading an empty store and calling Defaults() are two ways to the same record, and they must
    // not drift apart.
    ExpectSameRecord(d, SaveData::Defaults());
}

TEST(SaveFields, NamesAndKeysAreUniqueAndOwnedFlagsUseUnlockKeys) {
    std::set<std::string_view> names, keys;
    for (const SaveDataField& f : SaveData::Fields()) {
        // insert() returns false in `second` when the value is already in the set, so the message
        // names the repeated entry.
        EXPECT_TRUE(names.insert(f.name).second) << "name twice: " << f.name;
        EXPECT_TRUE(keys.insert(f.key).second) << "key twice: " << f.key;
        if (f.kind == SaveFieldKind::Owned) {
            // The prefix is nine characters long with its trailing space.
            EXPECT_EQ(f.key.substr(0, 9), "Unlocked ") << f.name;
        }
    }
    // Fixed positions of the byte form and the keys that differ from their field names.
    const auto fields = SaveData::Fields();
    // Reordering the field table breaks these checks. Positions 52 to 139 span 88 entries, as many
    // as the owned-flags counted in the defaults test.
    EXPECT_EQ(fields[0].name, "souls");
    EXPECT_EQ(fields[51].name, "projectilesKnockback");
    EXPECT_EQ(fields[52].name, "unlockedKunaidur");
    EXPECT_EQ(fields[80].key, "Unlocked Penetrauncher");
    EXPECT_EQ(fields[89].key, "Unlocked Stikus-Bombus");
    EXPECT_EQ(fields[115].key, "Unlocked Mad Scientist Clothes");
    EXPECT_EQ(fields[139].name, "unlockedTesler");
}

// The map holds one entry per distinct key, so its size equals the field count only if no key is
// skipped or shared. The stored type matters as well as the value: a getter of another type would
// find the key and still return its fallback.
TEST_F(SaveStore, SavedRecordReadsBackEqualAndEveryKeyHasItsKind) {
    const SaveData sample = SampleRecord();
    sample.Save(*store);
    ASSERT_EQ(store->values.size(), SaveData::kFieldCount);
    for (const SaveDataField& f : SaveData::Fields()) {
        const MemoryPrefs::Value& v = store->values.at(std::string(f.key));
        switch (f.kind) {
        case SaveFieldKind::Float: EXPECT_TRUE(std::holds_alternative<float>(v)) << f.key; break;
        case SaveFieldKind::String: EXPECT_TRUE(std::holds_alternative<std::string>(v)) << f.key; break;
        case SaveFieldKind::Int: EXPECT_TRUE(std::holds_alternative<int>(v)) << f.key; break;
        case SaveFieldKind::Setting:
        case SaveFieldKind::Owned: {
            // Both kinds of boolean are stored as the int 1 or 0. The pointer is asserted before
            // it is read, since get_if gives null when the entry has another type.
            const int* i = std::get_if<int>(&v);
            ASSERT_NE(i, nullptr) << f.key;
            EXPECT_EQ(*i, FieldText(sample, f) == "true" ? 1 : 0) << f.key;
        }
        }
    }
    ExpectSameRecord(SaveData(*store), sample);
}

// The constructor without an argument must use the store given to vm::SetPrefs. The bundle's
// record holds the defaults at this point, so the sample's values can come from the store alone.
TEST_F(SaveStore, DefaultConstructorReadsTheInstalledStore) {
    SampleRecord(3).Save(*store);
    ExpectSameRecord(SaveData(), SampleRecord(3));
}

// The colour is taken from the store only when all three keys are there.
TEST_F(SaveStore, ColourNeedsAllThreeKeys) {
    struct Case {
        bool r, g, b;
        float expectR, expectG, expectB;
    };
    // With red 0.5 and green 0.25 stored but no blue, the result is the whole default colour 0, 1,
    // 0 and not a mix such as 0.5, 0.25, 0. The stored fractions are exact in binary, so plain
    // equality is enough.
    const Case cases[] = {
        {true, true, true, 0.5f, 0.25f, 0.75f},
        {true, true, false, 0, 1, 0},
        {true, false, true, 0, 1, 0},
        {false, true, true, 0, 1, 0},
        {false, false, false, 0, 1, 0},
    };
    for (const Case& c : cases) {
        // A new store for each case keeps the keys of an earlier case from completing a later one.
        MemoryPrefs prefs;
        if (c.r) prefs.SetFloat("Color R", 0.5f);
        if (c.g) prefs.SetFloat("Color G", 0.25f);
        if (c.b) prefs.SetFloat("Color B", 0.75f);
        const SaveData d(prefs);
        SCOPED_TRACE(testing::Message() << "R " << c.r << " G " << c.g << " B " << c.b);
        EXPECT_EQ(d.color_r, c.expectR);
        EXPECT_EQ(d.color_g, c.expectG);
        EXPECT_EQ(d.color_b, c.expectB);
    }
}

// Settings are on only for exactly 1; owned-flags for anything but 0; missing keys give the
// default of the field.
TEST_F(SaveStore, StoredIntegersReadAsBooleansByTheirRule) {
    struct Case {
        const char* key;
        // Empty means that the key is not written at all, which differs from a stored 0: "Sounds"
        // reads as true when missing and as false when 0.
        std::optional<int> stored;
        bool expected;
    };
    const Case cases[] = {
        {"Saw Tutorial", 2, false},  {"Saw Tutorial", 1, true},  {"Saw Tutorial", -1, false},
        {"Saw Tutorial", 0, false},  {"Saw Tutorial", {}, false}, {"Sounds", 2, false},
        {"Sounds", 0, false},        {"Sounds", {}, true},        {"Sounds", 1, true},
        {"Unlocked Dart", 2, true},  {"Unlocked Dart", -7, true}, {"Unlocked Dart", 1, true},
        {"Unlocked Dart", 0, false}, {"Unlocked Dart", {}, false},
    };
    for (const Case& c : cases) {
        MemoryPrefs prefs;
        if (c.stored) prefs.SetInt(c.key, *c.stored);
        const SaveData d(prefs);
        const SaveDataField* field = nullptr;
        for (const SaveDataField& f : SaveData::Fields())
            if (f.key == c.key) field = &f;
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(FieldText(d, *field), c.expected ? "true" : "false")
            << c.key << " stored as " << (c.stored ? std::to_string(*c.stored) : "nothing");
    }
}

TEST_F(SaveStore, LanguageDefaultsToTheSystemLanguageOnlyWhenMissing) {
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* stored;
        const char* expected;
    };
    // The fixture has already set LC_ALL to German, so the first case can reach Russian through
    // LANG only if a null removes the variable. Where LC_ALL is en_US and the other two are
    // Russian, LC_ALL wins.
    const Case cases[] = {
        {nullptr, nullptr, "ru_RU.UTF-8", nullptr, "Russian"},
        {nullptr, nullptr, "en_GB.UTF-8", nullptr, "English"},
        {nullptr, nullptr, "de_DE.UTF-8", nullptr, "English"},
        {nullptr, nullptr, nullptr, nullptr, "English"},
        {"ru_RU.UTF-8", nullptr, "en_US.UTF-8", nullptr, "Russian"},
        {"", "ru_RU.UTF-8", "en_US.UTF-8", nullptr, "Russian"},
        {"en_US.UTF-8", "ru_RU.UTF-8", "ru_RU.UTF-8", nullptr, "English"},
        {nullptr, nullptr, "ru_RU.UTF-8", "English", "English"},
        // A stored value is kept as it is; the texts fall back to English for it.
        {nullptr, nullptr, "en_US.UTF-8", "German", "German"},
    };
    for (const Case& c : cases) {
        // The variables must be in place before the record is constructed, as the language is
        // chosen while it reads the store.
        ScopedEnv all("LC_ALL", c.lcAll), messages("LC_MESSAGES", c.lcMessages), lang("LANG", c.lang);
        MemoryPrefs prefs;
        if (c.stored) prefs.SetString("Language", c.stored);
        EXPECT_EQ(SaveData(prefs).chosenLanguage, c.expected)
            << "LC_ALL " << (c.lcAll ? c.lcAll : "-") << " LC_MESSAGES " << (c.lcMessages ? c.lcMessages : "-")
            << " LANG " << (c.lang ? c.lang : "-") << " stored " << (c.stored ? c.stored : "-");
    }
}

// The sample starts with its owned-flags true, so a flag whose key is missing must be turned off,
// not left alone. Of the three flags stored, 1 and 5 read as true and 0 as false. Souls must keep
// the sample's 2147483647 instead of taking the stored 7.
TEST_F(SaveStore, LoadUnlocksRereadsOnlyTheOwnedFlags) {
    SaveData d = SampleRecord(); // every owned-flag true, every other field away from default
    store->SetInt("Unlocked Dart", 1);
    store->SetInt("Unlocked Tesler", 5);
    store->SetInt("Unlocked Axe", 0);
    store->SetInt("Souls", 7); // not an owned-flag: must not be read
    d.LoadUnlocks(*store);
    SaveData expected = SampleRecord();
    for (const SaveDataField& f : SaveData::Fields())
        if (f.kind == SaveFieldKind::Owned) expected.*std::get<bool SaveData::*>(f.member) = false;
    expected.unlockedDart = true;
    expected.unlockedTesler = true;
    ExpectSameRecord(d, expected);
}

// The 42 souls exist in memory and not in the store. A full reload would put them back to the
// default 0, so their survival shows that just the unlocks were reread.
TEST_F(SaveStore, ReinitializeReloadsTheCurrentRecordsUnlocks) {
    SaveDataBundle::saveData.souls = 42;
    store->SetInt("Unlocked Katana", 1);
    SaveDataBundle::Reinitialize();
    EXPECT_TRUE(SaveDataBundle::SaveData().unlockedKatana);
    EXPECT_EQ(SaveDataBundle::SaveData().souls, 42);
}

TEST_F(SaveStore, PauseSavesAndFlushesResumeAndQuitDoLess) {
    SaveDataBundle::saveData = SampleRecord();
    SaveDataBundle::HandlePause(false);
    EXPECT_EQ(store->writes, 0);
    EXPECT_EQ(store->flushes, 0);

    SaveDataBundle::HandlePause(true);
    // The write counter catches a key written twice, which the size of the map would not show.
    EXPECT_EQ(store->writes, static_cast<int>(SaveData::kFieldCount));
    EXPECT_EQ(store->flushes, 1);
    ExpectSameRecord(SaveData(*store), SampleRecord());

    // Emptying the map leaves the counters alone, so the keys found afterwards must come from the
    // quit, and the flush count must still be 1.
    store->values.clear();
    SaveDataBundle::HandleQuit();
    EXPECT_EQ(store->values.size(), SaveData::kFieldCount);
    EXPECT_EQ(store->flushes, 1); // the engine flushes as the application ends
}

TEST_F(SaveStore, FailedFlushIsLoggedAndKeepsTheRecord) {
    store->failFlush = true;
    SaveDataBundle::saveData.souls = 9;
    // The capture starts just before the pause, so the count of one line covers the pause alone.
    LogCapture log;
    SaveDataBundle::HandlePause(true);
    ASSERT_EQ(log.lines.size(), 1u) << "the store's own line, and no second one from the save";
    EXPECT_EQ(log.lines[0].level, vm::LogLevel::Warn);
    EXPECT_NE(log.lines[0].text.find("stay pending"), std::string::npos) << log.lines[0].text;
    EXPECT_EQ(SaveDataBundle::SaveData().souls, 9);
    EXPECT_EQ(store->flushes, 1);
}

// An entry unlocked as a goal writes its key and rebuilds the catalogue (Reinitialize); it
// must still be owned after a pause, a kill and a new start.
TEST_F(SaveStore, UnlockSurvivesPauseKillAndRestart) {
    SaveDataBundle::CreateRecord();
    store->SetInt("Unlocked Grass Sword", 1);
    // This step brings the new flag into the record in memory. Without it the pause would save the
    // old false as 0 over the stored 1, and the unlock would be lost.
    SaveDataBundle::Reinitialize();
    SaveDataBundle::HandlePause(true);
    SaveDataBundle::saveData = SaveData::Defaults(); // the process dies
    SaveDataBundle::CreateRecord();
    EXPECT_TRUE(SaveDataBundle::SaveData().unlockedGrassSword);
}

// The store is filled first, because an already empty one could not show whether the call did
// anything. Comparing with the build kind lets one test hold in both: the store ends empty in a
// development build and full otherwise. The record in memory stays as it was in either case.
TEST_F(SaveStore, DeleteAllPreferencesActsOnlyInDevelopmentBuilds) {
    SaveDataBundle::saveData = SampleRecord();
    SaveDataBundle::saveData.Save(*store);
    SaveDataBundle::DeleteAllPreferences();
    EXPECT_EQ(store->values.empty(), vm::Log::IsDevelopmentBuild());
    ExpectSameRecord(SaveDataBundle::SaveData(), SampleRecord());
}

} // namespace
