// Player data: the souls at the end of a fight, the accessors' conversions, the chosen clothes'
// pictures and the start-up sound levels.
#include "engine/core/Input.h"
#include "tests/progression/ProgressionFixture.h"

namespace {

using PlayerData = ProgressionTest;

// Stands in for a real fighter. ChangeSouls accepts a pointer to any type with an isPlayer member,
// so no fighter has to be built here.
struct FakeFighter {
    bool isPlayer = false;
};

// A win adds one soul at each difficulty tried. A loss takes nothing at 0, one soul at 1 but never
// below zero, the whole purse at 2, and nothing at an unknown difficulty. The demo neither changes
// the souls nor raises OnSoulsSettled.
TEST_F(PlayerData, ChangeSoulsSettlesEveryOutcome) {
    struct Case {
        const char* what;
        bool demo;
        bool playerLost;
        int difficulty;
        int before;
        int after;
        bool movesOn;
    } cases[] = {
        {"win, difficulty 0", false, false, 0, 4, 5, true},
        {"win, difficulty 1", false, false, 1, 0, 1, true},
        {"win, difficulty 2", false, false, 2, 300, 301, true},
        {"loss, difficulty 0", false, true, 0, 5, 5, true},
        {"loss, difficulty 1", false, true, 1, 5, 4, true},
        {"loss, difficulty 1, no souls", false, true, 1, 0, 0, true},
        {"loss, difficulty 2", false, true, 2, 300, 0, true},
        {"loss, unknown difficulty", false, true, 7, 9, 9, true},
        {"demo win", true, false, 0, 4, 4, false},
        {"demo loss", true, true, 2, 300, 300, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Cleared for each case, so that the count of one event below belongs to this case alone.
        events.clear();
        SaveDataBundle::saveData.difficulty = k.difficulty;
        SaveDataBundle::saveData.souls = k.before;
        bool movedOn = false;
        MatchMode::demo = k.demo;
        ManagerData::OnSoulsSettled.Add(this, [&] { movedOn = true; });
        const FakeFighter loser{k.playerLost};
        ManagerData::ChangeSouls(&loser);
        // Must go before the next round: the callback refers to this round's movedOn, which ends
        // with the loop body.
        ManagerData::OnSoulsSettled.Remove(this);
        EXPECT_EQ(ManagerData::souls(), k.after);
        EXPECT_EQ(movedOn, k.movesOn);
        if (k.demo) {
            EXPECT_EQ(EventCount("souls_changed"), 0);
        } else {
            // The event is sent even when the number stays the same. A loss at difficulty 0
            // reports 5 to 5.
            ASSERT_EQ(EventCount("souls_changed"), 1);
            EXPECT_EQ(events.back()["from"], k.before);
            EXPECT_EQ(events.back()["to"], k.after);
            EXPECT_EQ(events.back()["reason"], k.playerLost ? "loss" : "win");
        }
    }
}

TEST_F(PlayerData, ChangeSoulsWithoutALoserLetsTheMatchGoOn) {
    SaveDataBundle::saveData.souls = 8;
    bool movedOn = false;
    ManagerData::OnSoulsSettled.Add(this, [&] { movedOn = true; });
    // The cast gives the null a pointer type, because a bare nullptr would not tell the template
    // which fighter type to use.
    ManagerData::ChangeSouls(static_cast<const FakeFighter*>(nullptr));
    EXPECT_EQ(ManagerData::souls(), 8);
    EXPECT_TRUE(movedOn);
    // And with no match manager at all nothing breaks.
    ManagerData::OnSoulsSettled.Remove(this);
    // A loser who is not the player counts as a win, so 8 becomes 9 although nobody listens any
    // more.
    const FakeFighter opponent{false};
    ManagerData::ChangeSouls(&opponent);
    EXPECT_EQ(ManagerData::souls(), 9);
}

TEST_F(PlayerData, FirstStartDefaults) {
    // Reads the data afresh from a store this test has written nothing to, so the values below are
    // the defaults.
    SaveDataBundle::saveData = SaveData(*store);
    EXPECT_EQ(ManagerData::selectedBackItemIndex(), 1);
    EXPECT_EQ(ManagerData::selectedFrontItemIndex(), 0);
    EXPECT_EQ(ManagerData::selectedMeleeItemIndex(), 0);
    EXPECT_EQ(ManagerData::selectedOpponentBackItemIndex(), 1);
    EXPECT_EQ(ManagerData::selectedOpponentFrontItemIndex(), 0);
    EXPECT_EQ(ManagerData::selectedOpponentMeleeItemIndex(), 0);
    EXPECT_EQ(ManagerData::color(), vm::Color(0, 1, 0, 1));
    EXPECT_EQ(ManagerData::souls(), 0);
    EXPECT_EQ(ManagerData::goalItemID(), -1);
    EXPECT_EQ(ManagerData::selectedMusicTrackName(), "Nighttime Escape");
    Scene s = MakeScene();
    // Ties the default positions to the catalogue: 1 must be a real weapon and 0 the empty hand.
    // Reordering the items would change what a new player carries.
    EXPECT_EQ(s.content->items[ManagerData::selectedBackItemIndex()].unlockName, "Pulalker");
    EXPECT_EQ(s.content->items[ManagerData::selectedFrontItemIndex()].unlockName, "Nothing");
}

TEST_F(PlayerData, IntegerSwitchesStoreAnyNonZeroAsOn) {
    // Pairs a setter and a getter of the same name with the bool behind them. The pointer types of
    // the two fields select the right overload in the table below.
    struct Accessor {
        const char* name;
        void (*set)(int);
        int (*get)();
        bool SaveData::*field;
    } accessors[] = {
        {"muzzleFlashes", ManagerData::muzzleFlashes, ManagerData::muzzleFlashes, &SaveData::muzzleFlashes},
        {"weaponsContainers", ManagerData::weaponsContainers, ManagerData::weaponsContainers, &SaveData::containers},
        {"charactersChips", ManagerData::charactersChips, ManagerData::charactersChips, &SaveData::chips},
    };
    for (const Accessor& a : accessors) {
        // The number is reduced to a bool on the way in, so 7 and -1 both read back as 1 and the
        // original value is gone.
        for (auto [value, on] : {std::pair{7, true}, {0, false}, {-1, true}, {1, true}}) {
            a.set(value);
            EXPECT_EQ(SaveDataBundle::saveData.*a.field, on) << a.name << " = " << value;
            EXPECT_EQ(a.get(), on ? 1 : 0) << a.name << " = " << value;
        }
    }
}

// The three channels count only together. With red and green stored but blue missing, the default
// green is used instead of a mix of stored and default parts.
TEST_F(PlayerData, ColourIsStoredWholeOrNotAtAll) {
    store->SetFloat("Color R", 0.2f);
    store->SetFloat("Color G", 0.3f);
    SaveDataBundle::saveData = SaveData(*store);
    EXPECT_EQ(ManagerData::color(), vm::Color(0, 1, 0, 1)) << "Color B is missing";

    store->SetFloat("Color B", 0.4f);
    SaveDataBundle::saveData = SaveData(*store);
    EXPECT_EQ(ManagerData::color(), vm::Color(0.2f, 0.3f, 0.4f, 1));

    ManagerData::color(vm::Color(0.9f, 0.8f, 0.7f, 0.1f));
    EXPECT_EQ(ManagerData::color(), vm::Color(0.9f, 0.8f, 0.7f, 1)) << "alpha is not kept";
    // The setter was given 0.9 for red, yet the store still holds 0.2. A change lasts past the
    // session only once the data is written out.
    EXPECT_EQ(store->GetFloat("Color R"), 0.2f) << "setters change memory only";
}

// Fills the catalogue with 19 sets of 19 pictures, each named "set/slot". A result such as "5/3"
// therefore tells which skin it was taken from and which slot, so a mixed-up choice or order shows
// in the text.
class ClothesPictures : public ProgressionTest {
protected:
    Scene scene;
    void SetUp() override {
        ProgressionTest::SetUp();
        scene = MakeScene([](ManagerContent& c) {
            for (int k = 0; k < 19; ++k) {
                ManagerContent::SpriteArray set;
                for (int slot = 0; slot < 19; ++slot)
                    set.skin.push_back(std::to_string(k) + "/" + std::to_string(slot));
                c.skinsSprites.push_back(set);
            }
        });
    }
};

// Each body part uses a different set, so a picture taken from another part's choice would carry
// the wrong first number.
TEST_F(ClothesPictures, EachPieceComesFromItsOwnChoiceInBodyPartOrder) {
    ManagerData::selectedHeadSkinIndex(5);
    ManagerData::selectedFaceSkinIndex(1); // Sir Don Digidon sets no face
    ManagerData::selectedTorsoSkinIndex(2);
    ManagerData::selectedHandsSkinIndex(3); // the woodcutter sets no hands
    ManagerData::selectedLegsSkinIndex(4);
    ManagerData::selectedFeetSkinIndex(18);
    ManagerData::LoadIndividualSkinsSprites();
    using A2 = std::array<std::string, 2>;
    EXPECT_EQ(ManagerData::selectedHeadSkinSprites, (A2{"5/3", "5/11"}));
    EXPECT_EQ(ManagerData::selectedFaceSkinSprites, (std::array<std::string, 1>{""}));
    // The third torso piece is empty for this skin, but its place is kept. Closing the gap would
    // move the later pieces onto the wrong body parts.
    EXPECT_EQ(ManagerData::selectedTorsoSkinSprites,
              (std::array<std::string, 7>{"2/18", "2/7", "", "2/6", "2/1", "2/14", "2/9"}));
    EXPECT_EQ(ManagerData::selectedHandsSkinSprites, (A2{"", ""}));
    EXPECT_EQ(ManagerData::selectedLegsSkinSprites, (std::array<std::string, 5>{"4/16", "4/5", "4/4", "4/13", "4/12"}));
    EXPECT_EQ(ManagerData::selectedFeetSkinSprites, (A2{"18/0", "18/8"}));
}

// The last valid position is 18, so 19 is the first one outside. Such values draw from set 0,
// while the stored number is left as it was.
TEST_F(ClothesPictures, StoredPositionsOutsideTheListWearTheBareSkin) {
    for (int stored : {19, -3, 1000000}) {
        // Without this, a message logged for an earlier value would satisfy the check for the next
        // one.
        logs.clear();
        ManagerData::selectedFaceSkinIndex(stored);
        ManagerData::selectedHeadSkinIndex(stored);
        ManagerData::LoadIndividualSkinsSprites();
        EXPECT_EQ(ManagerData::selectedFaceSkinSprites[0], "0/15") << stored;
        EXPECT_EQ(ManagerData::selectedHeadSkinSprites[1], "0/11") << stored;
        EXPECT_EQ(ManagerData::selectedFaceSkinIndex(), stored) << "the accessor still answers what is stored";
        if (vm::Log::IsDevelopmentBuild()) {
            EXPECT_TRUE(Logged("Stored face skin position")) << stored;
        }
    }
}

TEST_F(PlayerData, ClothesWithoutACatalogueAreEmpty) {
    // Old content is put in first, so that empty strings afterwards prove the call cleared them.
    ManagerData::selectedHeadSkinSprites = {"old", "old"};
    ManagerData::LoadIndividualSkinsSprites(); // no catalogue component at all
    EXPECT_EQ(ManagerData::selectedHeadSkinSprites, (std::array<std::string, 2>{"", ""}));
}

// A position is valid from 0 to count - 1, so 51 of 52 stays and 52 falls back to 1. When the
// fallback does not fit either, as with an empty list or 5 in a list of two, the answer is -1.
TEST_F(PlayerData, CheckedPositionKeepsInsideValuesAndFallsBackOtherwise) {
    struct Case {
        int stored, count, fallback, expected;
    } cases[] = {
        {0, 52, 1, 0}, {51, 52, 1, 51}, {52, 52, 1, 1}, {-1, 52, 1, 1}, {3, 0, 0, -1}, {9, 2, 5, -1},
    };
    for (const Case& k : cases)
        EXPECT_EQ(ManagerData::CheckedPosition(k.stored, k.count, k.fallback, "test"), k.expected)
            << k.stored << " in " << k.count;
}

// What the switches do to the mixer is tested with the real audio manager (manager_audio_test).
TEST_F(PlayerData, StartsAndGoesWithoutAnAudioManager) {
    for (bool music : {true, false}) {
        SaveDataBundle::saveData.sounds = !music;
        SaveDataBundle::saveData.music = music;
        vm::GameObject* obj = engine->CreateObject("Data");
        auto* data = obj->AddComponent<ManagerData>();
        // The instance is set as soon as the component is added, before any Step.
        EXPECT_EQ(ManagerData::instance, data);
        Step();
        vm::Destroy(obj);
        // The destruction takes effect during a step, so the instance is checked only after this
        // one.
        Step();
        EXPECT_EQ(ManagerData::instance, nullptr);
    }
}

TEST_F(PlayerData, DevelopmentKeyAddsAHundredSoulsAndRedrawsTheBar) {
    if (!vm::Log::IsDevelopmentBuild()) GTEST_SKIP() << "a development aid";
    ManagerData::goalItemID(42);
    Scene s = MakeScene();
    engine->CreateObject("Data")->AddComponent<ManagerData>();
    Step();
    SaveDataBundle::saveData.souls = 3;
    // Writing the field directly does not move the bar, so it is redrawn by hand to start from a
    // known 3.
    s.content->UpdateGoalSlider();
    ASSERT_EQ(s.slider->value(), 3.0f);
    vm::Input::BeginFrame();
    vm::Input::PressKey(vm::Key::S);
    Step();
    vm::Input::ReleaseKey(vm::Key::S);
    // Starts a new input frame after the release, so that the next Step does not see the press
    // again. Exactly 100 souls are added, from 3 to 103.
    vm::Input::BeginFrame();
    Step();
    EXPECT_EQ(ManagerData::souls(), 103);
    EXPECT_EQ(s.slider->value(), 90.0f) << "a full bar: the goal costs 90";
    EXPECT_EQ(events.back()["reason"], "development");
    // The input state is shared by the whole program, so it is cleared to keep the key from
    // reaching later tests.
    vm::Input::Reset();
}

} // namespace
