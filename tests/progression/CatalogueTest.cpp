// The content catalogue: what a build owns, the names in each language, and how scene pictures
// join the rows by position.
#include "SourceDir.h"
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <unistd.h>

#include "tests/progression/ProgressionFixture.h"

namespace {

// Returns the names of the unlocked entries in list order, so the comparisons below check order as
// well as membership. It reads unlockName, which a language change leaves alone, and not the
// display name.
template <class List>
std::vector<std::string> OwnedNames(const List& list) {
    std::vector<std::string> out;
    for (const auto& e : list)
        if (e.isUnlocked) out.push_back(e.unlockName);
    return out;
}

using Catalogue = ProgressionTest;

// The sizes are asserted first because a wrong size would make the name lists below hard to
// interpret. A build over a store with no unlock keys must own exactly the entries listed here,
// nine in all.
TEST_F(Catalogue, FirstStartOwnsExactlyTheStartingEntries) {
    Scene s = MakeScene();
    const ManagerContent& c = *s.content;
    ASSERT_EQ(c.items.size(), 52u);
    ASSERT_EQ(c.poses.size(), 8u);
    ASSERT_EQ(c.skins.size(), 19u);
    ASSERT_EQ(c.destructibles.size(), 2u);
    ASSERT_EQ(c.arenas.size(), 5u);
    ASSERT_EQ(c.gems.size(), 2u);
    ASSERT_EQ(c.materials.size(), 9u);

    using V = std::vector<std::string>;
    EXPECT_EQ(OwnedNames(c.items), (V{"Nothing", "Pulalker"}));
    EXPECT_EQ(OwnedNames(c.poses), (V{"Standing"}));
    EXPECT_EQ(OwnedNames(c.skins), (V{"Nothing"}));
    EXPECT_EQ(OwnedNames(c.destructibles), (V{"Vase", "Box"}));
    EXPECT_EQ(OwnedNames(c.arenas), (V{"Forest"}));
    EXPECT_EQ(OwnedNames(c.gems), (V{"Normal Gem"}));
    EXPECT_EQ(OwnedNames(c.materials), (V{"Wood"}));
    // 50 items, 7 poses, 18 skins, 4 arenas, 1 gem and 8 materials remain locked, which makes 88.
    // Both destructibles are owned, so they add nothing.
    EXPECT_EQ(c.CountLocked(), 88);
    EXPECT_FALSE(ManagerContent::isLastToUnlock);
}

// Walks the static tables without building a scene. It ties each row to its save field in both
// directions: every row with a field finds its key, and the final counts show that no Owned field
// is left without a row.
TEST_F(Catalogue, RowsAgreeWithTheSaveRecordAndEachOther) {
    // Each unlock key is "Unlocked " + unlockName and is the key of the row's own record field.
    // Member pointers have no order: look them up by the key the record gives them.
    auto keyOf = [](bool SaveData::*field) -> std::string {
        // A linear search by equality, the only comparison needed here. The kind is tested before
        // std::get because std::get throws when the member holds another alternative. A field that
        // isn't found gives an empty key, which then fails the "Unlocked " comparison.
        for (const SaveDataField& f : SaveData::Fields())
            if (f.kind == SaveFieldKind::Owned && std::get<bool SaveData::*>(f.member) == field)
                return std::string(f.key);
        return {};
    };
    int ownedFields = 0;
    for (const SaveDataField& f : SaveData::Fields()) ownedFields += f.kind == SaveFieldKind::Owned;

    std::set<int> ids;
    std::set<std::string> keys;
    int entries = 0;
    // The lambda is generic because each table has its own row type. It captures ids, keys and
    // entries by reference, so an id or a field used in two different tables is caught just like
    // one used twice in the same table.
    auto check = [&](auto rows, const char* list) {
        for (const auto& r : rows) {
            ++entries;
            EXPECT_TRUE(ids.insert(r.id).second) << list << ": id " << r.id << " used twice";
            // A row with a null field pointer is a starting entry: nothing is recorded for it, so
            // its price must be 0. It has no key to look up, hence the early continue. Rows with a
            // field must cost more than 0.
            if (!r.owned) {
                EXPECT_EQ(r.souls, 0) << list << ": " << r.names.unlockName << " is owned from the start";
                continue;
            }
            const std::string key = keyOf(r.owned);
            EXPECT_TRUE(keys.insert(key).second) << list << ": " << r.names.unlockName << " shares a field";
            EXPECT_EQ(key, std::string("Unlocked ") + r.names.unlockName);
            EXPECT_GT(r.souls, 0) << r.names.unlockName;
        }
    };
    check(CatalogueTables::Items(), "items");
    check(CatalogueTables::Poses(), "poses");
    check(CatalogueTables::Skins(), "skins");
    check(CatalogueTables::Arenas(), "arenas");
    check(CatalogueTables::Gems(), "gems");
    check(CatalogueTables::Materials(), "materials");
    // 95 rows less the 7 starting entries without a field give 88 keys. As the record also has 88
    // Owned fields and no key repeats, rows and fields pair up one to one.
    EXPECT_EQ(entries, 95);
    EXPECT_EQ(keys.size(), 88u);
    EXPECT_EQ(ownedFields, 88);
    // Ids have gaps, so an id can't serve as a list position. The numbers from 0 to 104 are 105,
    // and less these ten they leave 95, the number of rows. The set is ordered, so its last
    // element is the highest id.
    for (int unused : {14, 15, 16, 17, 18, 19, 20, 28, 33, 56}) EXPECT_FALSE(ids.count(unused)) << unused;
    EXPECT_EQ(*ids.rbegin(), 104);
}

// Checks that a build copies the row values into the records at the expected positions. Other
// tests index the lists by these positions, so inserting a row in the middle of a table shifts
// what they look at.
TEST_F(Catalogue, RecordsCarryTheirRowValues) {
    Scene s = MakeScene();
    const ManagerContent& c = *s.content;
    // A few rows of each kind, including the ones whose display name differs from the key.
    EXPECT_EQ(c.items[3].unlockName, "Boomboster");
    EXPECT_EQ(c.items[3].localizedName, "Boombuster");
    EXPECT_TRUE(c.items[3].isTwoHanded);
    EXPECT_FALSE(c.items[3].isMelee);
    EXPECT_EQ(c.items[3].souls, 40);
    EXPECT_TRUE(c.items[20].isMelee);
    // Position and id are separate numbers: the entry at position 20 has id 55. Goals are stored
    // by id, while pictures are joined by position.
    EXPECT_EQ(c.items[20].id, 55);
    EXPECT_EQ(c.items[51].id, 104);
    EXPECT_EQ(c.poses[1].localizedName, "On one's hunkers");
    // Pose numbers start at 1, so position 0 holds pose 1 and position 7 holds pose 8. Gem and
    // material codes below equal their position instead.
    for (size_t i = 0; i < c.poses.size(); ++i) EXPECT_EQ(c.poses[i].pose, static_cast<int>(i) + 1);
    EXPECT_EQ(c.skins[5].unlockName, "Cool Guy");
    EXPECT_EQ(c.skins[5].localizedName, "Killing Machine");
    for (size_t i = 0; i < c.arenas.size(); ++i) {
        // Arena build indices start at 4: position 0 gives 4 and position 4 gives 8. The random
        // arena test in the goals suite relies on the same offset.
        EXPECT_EQ(c.arenas[i].buildIndex, static_cast<int>(i) + 4);
        EXPECT_EQ(c.arenas[i].destructible, 0) << "every arena gets the vase";
    }
    EXPECT_EQ(c.arenas[0].localizedName, "Field");
    EXPECT_EQ(c.gems[1].code, 1);
    EXPECT_EQ(c.gems[1].localizedName, "Fight Gem");
    for (size_t i = 0; i < c.materials.size(); ++i) EXPECT_EQ(c.materials[i].code, static_cast<int>(i));
    for (const auto& d : c.destructibles) EXPECT_EQ(d.souls, 15);
}

// The flag covers one entry left as well as none left. With 88 lockable entries, owning 86 leaves
// two locked and gives false, while 87 and 88 leave one and zero and give true.
TEST_F(Catalogue, LastToUnlockWhenAtMostOneEntryIsLocked) {
    const std::vector<Lockable> all = AllLockables();
    ASSERT_EQ(all.size(), 88u);
    struct Case {
        size_t owned;
        bool last;
    } cases[] = {{86, false}, {87, true}, {88, true}};
    for (const Case& k : cases) {
        // Clears the keys written for the previous case, so that only the first k.owned entries
        // count as owned in this one.
        store->DeleteAll();
        SetOwned({all.begin(), all.begin() + k.owned});
        Scene s = MakeScene();
        // isLastToUnlock is static and shared by all content objects, so it is read right after
        // this case's own build, before another build can change it.
        EXPECT_EQ(ManagerContent::isLastToUnlock, k.last) << k.owned << " owned";
        EXPECT_EQ(s.content->CountLocked(), static_cast<int>(88 - k.owned));
        vm::Destroy(s.content->gameObject());
        Step();
    }
}

// Ownership is read as an integer that differs from zero, so 2 and -1 both count. The keys are
// written before MakeScene because the build is what reads them.
TEST_F(Catalogue, AnyNonZeroUnlockKeyCountsAsOwned) {
    store->SetInt("Unlocked Turtler", 2);
    store->SetInt("Unlocked Katana", -1);
    store->SetInt("Unlocked Cave", 0);
    store->SetString("Unlocked Metal", "1"); // not an integer: not owned
    Scene s = MakeScene();
    EXPECT_TRUE(s.content->items[10].isUnlocked);
    EXPECT_TRUE(s.content->items[20].isUnlocked);
    EXPECT_FALSE(s.content->arenas[3].isUnlocked);
    EXPECT_FALSE(s.content->materials[1].isUnlocked);
}

// Initialize takes ownership from the store and not from the record in memory. A flag set only in
// the record doesn't unlock the entry, so code that grants an entry must write its key before
// rebuilding.
TEST_F(Catalogue, TheStoreDecidesOwnershipOnEveryBuild) {
    Scene s = MakeScene();
    SaveDataBundle::saveData.unlockedTurtler = true; // only in memory
    s.content->Initialize();
    EXPECT_FALSE(s.content->items[10].isUnlocked);
    store->SetInt("Unlocked Turtler", 1);
    s.content->Initialize();
    EXPECT_TRUE(s.content->items[10].isUnlocked);
    EXPECT_TRUE(SaveDataBundle::saveData.unlockedTurtler);
}

// Display names are produced by the build, so each language change here is followed by Initialize
// before the names are read. Keys keep their English names, otherwise a player who switched
// language would lose what they own.
TEST_F(Catalogue, LanguageChangeRebuildsDisplayNamesOnly) {
    Scene s = MakeScene();
    ManagerContent& c = *s.content;
    EXPECT_EQ(c.items[10].localizedName, "Tortoizus");

    ManagerSettings::language("Russian");
    c.Initialize();
    EXPECT_EQ(c.items[10].localizedName, "Черепахер");
    EXPECT_EQ(c.items[10].unlockName, "Turtler");
    EXPECT_EQ(c.skins[8].localizedName, "Бронированный ниндзя");
    EXPECT_EQ(c.destructibles[1].localizedName, "Ящик");
    EXPECT_EQ(c.materials[8].localizedName, "Хлопок");

    // The unlock key still uses the English key name.
    SaveDataBundle::saveData.souls = 100;
    // Id 30 is the entry at position 10, "Turtler". LoadSavedGoal turns the stored id into the
    // name and group to show, both in the current language.
    ManagerData::goalItemID(30);
    c.LoadSavedGoal();
    EXPECT_EQ(ManagerContent::goalNameToShow, "Черепахер");
    EXPECT_EQ(ManagerContent::goalGroupToShow, "Оружие");
    c.Unlock();
    EXPECT_EQ(store->GetInt("Unlocked Turtler", 0), 1);

    // German has no names in the catalogue. The result is empty text with no fallback to English,
    // for group names too. The messages therefore print unlockName, which is still filled.
    ManagerSettings::language("German");
    c.Initialize();
    for (const auto& e : c.items) EXPECT_EQ(e.localizedName, "") << e.unlockName;
    for (const auto& e : c.arenas) EXPECT_EQ(e.localizedName, "") << e.unlockName;
    EXPECT_EQ(ManagerContent::GroupName(ManagerContent::kGem), "");
}

// Lists differ in how they line up with the rows. Items and skin previews start at row 1, so row i
// takes picture i - 1. Poses and skin sprite sets start at row 0 and aren't shifted.
TEST_F(Catalogue, ScenePicturesJoinTheRowsByPosition) {
    Scene s = MakeScene([](ManagerContent& c) {
        // 51 pictures serve 52 items, because row 0 has no icon. Likewise 18 previews serve 19
        // skins, as row 0 takes the first pose picture.
        for (int k = 0; k < 51; ++k) c.itemsSprites.push_back("item" + std::to_string(k));
        for (int k = 0; k < 8; ++k) c.posesSprites.push_back("pose" + std::to_string(k));
        for (int k = 0; k < 18; ++k) c.skinsPreviews.push_back("preview" + std::to_string(k));
        for (int k = 0; k < 19; ++k) {
            ManagerContent::SpriteArray set;
            for (int slot = 0; slot < 19; ++slot)
                set.skin.push_back("s" + std::to_string(k) + "/" + std::to_string(slot));
            c.skinsSprites.push_back(set);
        }
    });
    const ManagerContent& c = *s.content;
    EXPECT_EQ(c.items[0].sprite, "") << "the empty hand has no icon";
    EXPECT_FALSE(c.items[0].template_);
    EXPECT_EQ(c.items[1].sprite, "item0");
    EXPECT_EQ(c.items[51].sprite, "item50");
    EXPECT_EQ(c.poses[7].sprite, "pose7");
    EXPECT_EQ(c.skins[0].preview, "pose0") << "the bare skin shows the standing pose";
    EXPECT_EQ(c.skins[1].preview, "preview0");
    EXPECT_EQ(c.skins[18].preview, "preview17");

    // Skin 1 dresses its front head (slot 11) and legs, but no face (slot 15) and no neck.
    const auto& sirDon = c.skins[1];
    // The sprites list keeps all 19 slots as supplied, even those the skin doesn't dress. Slot 15
    // still holds "s1/15" here, while the face field that would take it stays empty.
    EXPECT_EQ(sirDon.sprites.size(), 19u);
    EXPECT_EQ(sirDon.sprites[15], "s1/15");
    EXPECT_EQ(sirDon.frontHead, "s1/11");
    EXPECT_EQ(sirDon.backFoot, "s1/0");
    EXPECT_EQ(sirDon.spine, "s1/18");
    EXPECT_EQ(sirDon.backHand, "s1/2");
    EXPECT_EQ(sirDon.face, "");
    EXPECT_EQ(sirDon.neck, "");
    EXPECT_EQ(sirDon.backForearm, "");
    EXPECT_EQ(sirDon.backItemMount, "");
    // Skin 0 dresses everything but the item mounts.
    EXPECT_EQ(c.skins[0].face, "s0/15");
    EXPECT_EQ(c.skins[0].neck, "s0/17");
    EXPECT_EQ(c.skins[0].frontForearm, "s0/9");
}

// Lists that are too short must not stop a build. Rows beyond the end get empty pictures, and
// sprite sets are padded to 19 slots.
TEST_F(Catalogue, MissingSceneListsGiveEmptyPicturesAndOneLogLinePerList) {
    Scene s = MakeScene([](ManagerContent& c) {
        c.itemsSprites = {"only"};
        c.skinsSprites.push_back({{"a", "b"}}); // a short set
    });
    ManagerContent& c = *s.content;
    // With the build in MakeScene this makes three builds over the same short lists, so a report
    // repeated on each build would show up as a count above 1.
    c.Initialize();
    c.Initialize();
    EXPECT_EQ(c.items[1].sprite, "only");
    EXPECT_EQ(c.items[2].sprite, "");
    EXPECT_EQ(c.skins[0].sprites.size(), 19u);
    // The set holds only slots 0 and 1. The back foot reads slot 0 and gets "a", while the spine
    // reads slot 18, which is padding, and stays empty.
    EXPECT_EQ(c.skins[0].backFoot, "a");
    EXPECT_EQ(c.skins[0].spine, "");
    EXPECT_EQ(c.skins[3].sprites.size(), 19u);
    EXPECT_FALSE(c.gems[0].template_);
    // Whatever was reported before in this run, no list is reported twice.
    std::map<std::string, int> perList;
    // rfind with position 0 tests whether the line starts with the prefix. The text before "
    // holds" is the counting key, so two reports about one list fall together even if the rest of
    // the line differs.
    for (const auto& l : logs)
        if (l.rfind("Catalogue list ", 0) == 0) ++perList[l.substr(0, l.find(" holds"))];
    for (const auto& [list, n] : perList) EXPECT_EQ(n, 1) << list;
}

TEST_F(Catalogue, PicturesManifestFillsTheEmptyLists) {
    // One file per process: suites of other checkouts may run on the same machine at once.
    const auto path = std::filesystem::temp_directory_path() /
                      ("velmora_catalogue_pictures_test_" + std::to_string(::getpid()) + ".json");
    {
        // The inner scope closes the stream, which flushes the text to disk before MakeScene reads
        // the file.
        std::ofstream out(path);
        out << R"({"itemsSprites": ["pulalker", 7, "bottle"], "posesSprites": ["standing"],
                   "gemsSprites": "not a list"})";
    }
    // Must be set before MakeScene, since the build inside it is what reads the manifest.
    ManagerContent::picturesManifest = path.string();
    Scene s = MakeScene([](ManagerContent& c) { c.arenasSprites = {"from the scene"}; });
    const ManagerContent& c = *s.content;
    EXPECT_EQ(c.items[1].sprite, "pulalker");
    // The number 7 keeps its place in the list as an empty picture. If it were dropped, "bottle"
    // would move up from item 3 to item 2 and every later picture would join the wrong row.
    EXPECT_EQ(c.items[2].sprite, "") << "a non-name entry stays empty";
    EXPECT_EQ(c.items[3].sprite, "bottle");
    EXPECT_EQ(c.items[4].sprite, "");
    // The bare skin's preview comes from the first pose picture even when the manifest supplied
    // it, so the poses list has to be filled before skins are joined.
    EXPECT_EQ(c.skins[0].preview, "standing");
    EXPECT_EQ(c.arenas[0].sprite, "from the scene");
    EXPECT_EQ(c.gems[0].sprite, "");
    EXPECT_TRUE(Logged("has no list gemsSprites"));
    std::filesystem::remove(path);

    // A manifest that is not JSON at all leaves the catalogue without pictures.
    {
        // Opening the stream truncates the file, so the broken text replaces the earlier manifest
        // at the path picturesManifest still names.
        std::ofstream out(path);
        out << "{ nope";
    }
    Scene t = MakeScene();
    EXPECT_EQ(t.content->items[1].sprite, "");
    EXPECT_TRUE(Logged("is not a JSON object"));
    std::filesystem::remove(path);
}

TEST_F(Catalogue, TheShippedManifestNamesEveryPicture) {
    ManagerContent::picturesManifest = "content/catalogue_pictures.json";
    // The manifest path is relative, so it is looked up under the source directory. The test is
    // skipped, not failed, when the file doesn't exist.
    if (!std::filesystem::exists(std::string(VELMORA_SOURCE_DIR) + "/" + ManagerContent::picturesManifest))
        GTEST_SKIP() << "no manifest yet";
    Scene s = MakeScene();
    const ManagerContent& c = *s.content;
    std::set<std::string> names;
    // Checks that a picture is named and collects it in a set, so the final size also reveals two
    // entries that share a picture.
    auto expectNamed = [&](const std::string& picture, const std::string& what) {
        EXPECT_FALSE(picture.empty()) << what;
        names.insert(picture);
    };
    // Starts at 1 because item 0, the empty hand, has no icon by design.
    for (size_t i = 1; i < c.items.size(); ++i) expectNamed(c.items[i].sprite, c.items[i].unlockName);
    for (const auto& e : c.poses) expectNamed(e.sprite, e.unlockName);
    for (const auto& e : c.skins) expectNamed(e.preview, e.unlockName);
    for (const auto& e : c.destructibles) expectNamed(e.sprite, e.unlockName);
    for (const auto& e : c.arenas) expectNamed(e.sprite, e.unlockName);
    for (const auto& e : c.gems) expectNamed(e.sprite, e.unlockName);
    for (const auto& e : c.materials) expectNamed(e.sprite, e.unlockName);
    // The bare skin borrows the standing pose's picture; every other picture is its own.
    EXPECT_EQ(names.size(), 51u + 8 + 18 + 2 + 5 + 2 + 9);
}

} // namespace
