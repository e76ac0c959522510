// Goals and unlocks: the goal pick, the goal bar, the unlock control, unlocking and its banner.
#include <cmath>
#include <map>

#include "flow/ManagerScene.h"
#include "tests/progression/ProgressionFixture.h"

namespace {

using Goals = ProgressionTest;

// Scans the six lists for the id and reports whether its entry is still locked. An id found
// nowhere gives false, just like an owned one, so a true result also proves that the id exists in
// one of the lists.
bool IsLocked(const ManagerContent& c, int id) {
    bool locked = false;
    auto scan = [&](const auto& list) {
        for (const auto& e : list)
            if (e.id == id) locked = !e.isUnlocked;
    };
    scan(c.items), scan(c.poses), scan(c.skins), scan(c.arenas), scan(c.gems), scan(c.materials);
    return locked;
}

// The pick is random, so the checks hold for whichever entry comes up: locked, priced above zero,
// named and grouped. The test must not expect a particular id.
TEST_F(Goals, FirstStartPicksALockedGoalAndDrawsTheBar) {
    SaveDataBundle::saveData.souls = 7;
    Scene s = MakeScene();
    Step(); // Start restores the goal: none stored, so one is picked
    const int goal = ManagerData::goalItemID();
    ASSERT_GE(goal, 0);
    EXPECT_TRUE(IsLocked(*s.content, goal));
    EXPECT_EQ(s.content->lastGoalItemID, goal);
    EXPECT_GT(ManagerContent::goalSoulsRequired, 0);
    EXPECT_FALSE(ManagerContent::goalNameToShow.empty());
    EXPECT_FALSE(ManagerContent::goalGroupToShow.empty());
    EXPECT_EQ(s.slider->maxValue, static_cast<float>(ManagerContent::goalSoulsRequired));
    // The slider holds its value at maxValue, so reading 7 here also needs the picked goal to cost
    // at least 7.
    EXPECT_EQ(s.slider->value(), 7.0f);
    EXPECT_EQ(s.fill->color, vm::Color(0, 1, 0, 1));
    EXPECT_EQ(s.background->color, vm::Color(0, 1, 0, 0.25f));
    // Adding the bools counts how many kinds are marked. A sum of 1 means exactly one kind is set,
    // without the test having to know which kind the random pick chose.
    const int flags = s.content->willUnlockItem + s.content->willUnlockPose + s.content->willUnlockSkin +
                      s.content->willUnlockArena + s.content->willUnlockGem + s.content->willUnlockMaterial;
    EXPECT_EQ(flags, 1);
    EXPECT_EQ(EventCount("goal"), 1);
}

// Follows one purchase from the stored goal to the next one: 100 souls less 90 leaves 10, and that
// same 10 must appear in the data, in the HUD, on the redrawn bar and in the reopened save.
TEST_F(Goals, UnlockPaysMarksAnnouncesAndPicksANewGoal) {
    SaveDataBundle::saveData.souls = 100;
    ManagerData::goalItemID(42); // "Bazookus", 90 souls
    Scene s = MakeScene([](ManagerContent& c) {
        // The picture list runs one position behind the items: the weapon is items[18], and its
        // picture is read from index 17. Shifting either list alone would put the wrong picture on
        // the banner.
        c.itemsSprites.assign(51, "");
        c.itemsSprites[17] = "bazooka icon";
    });
    Step();
    ASSERT_EQ(ManagerContent::goalSoulsRequired, 90);
    // The shown name differs from the stored one. "Bazooker" is for display, while the store key
    // is built on "Bazookus", so renaming the display text must not touch the key.
    EXPECT_EQ(ManagerContent::goalNameToShow, "Bazooker");
    EXPECT_EQ(ManagerContent::goalGroupToShow, "Weapon");
    EXPECT_TRUE(s.unlockButton->activeSelf()) << "100 souls afford 90";

    s.content->Unlock();
    EXPECT_EQ(ManagerData::souls(), 10);
    EXPECT_EQ(store->GetInt("Unlocked Bazookus", 0), 1);
    EXPECT_TRUE(s.content->items[18].isUnlocked) << "the new goal's pick rebuilt the catalogue";
    EXPECT_TRUE(SaveDataBundle::saveData.unlockedBazookus);
    EXPECT_EQ(s.bannerTitle->text, "YOU'VE UNLOCKED NEW WEAPON");
    EXPECT_EQ(s.bannerName->text, "Bazooker");
    EXPECT_TRUE(s.banner->gameObject()->activeSelf());
    EXPECT_EQ(s.banner->opacity(), 1.0f);
    EXPECT_EQ(s.unlockImage->sprite, "bazooka icon");
    ASSERT_FALSE(hudSouls.empty());
    EXPECT_EQ(hudSouls.back(), 10);

    const int next = ManagerData::goalItemID();
    EXPECT_NE(next, 42);
    EXPECT_TRUE(IsLocked(*s.content, next));
    EXPECT_EQ(s.slider->value(), 10.0f);
    EXPECT_EQ(EventCount("unlock"), 1);
    // The unlock and its price are written through at once, so a killed game keeps both.
    SaveData reopened(*store);
    EXPECT_EQ(reopened.souls, 10);
    EXPECT_TRUE(reopened.unlockedBazookus);
    EXPECT_EQ(EventCount("save"), 1);

    // The banner lasts three seconds of real time.
    Step(60 * 3 + 2);
    EXPECT_EQ(s.banner->opacity(), 0.0f);
}

// The control shows once the souls reach the price, 90 included, and hides below it. In the demo a
// step leaves it in whatever state it already had.
TEST_F(Goals, UnlockControlFollowsTheSoulsOutsideTheDemo) {
    ManagerData::goalItemID(42);
    Scene s = MakeScene();
    // A reference, so assigning to it below changes the game's own flag and not a copy.
    bool& demo = MatchMode::demo;
    struct Case {
        int souls;
        bool demo;
        bool shown;
    } cases[] = {
        {80, false, false}, {90, false, true}, {100, false, true}, {80, true, true} /* the demo leaves it */,
        {89, false, false}, {200, true, false},
    };
    // The cases share one scene and their order matters. The fourth expects the control shown at
    // 80 souls only because the third left it shown, and the sixth expects it hidden at 200
    // because the fifth hid it at 89.
    for (const Case& k : cases) {
        SaveDataBundle::saveData.souls = k.souls;
        demo = k.demo;
        Step();
        EXPECT_EQ(s.unlockButton->activeSelf(), k.shown) << k.souls << " souls, demo " << k.demo;
    }
    // A negative last goal never shows it.
    demo = false;
    // The demo has to be off by now. With it on, the control would simply stay hidden from the
    // last case, and the check would say nothing about the negative goal.
    s.content->lastGoalItemID = -1;
    SaveDataBundle::saveData.souls = 1000;
    Step();
    EXPECT_FALSE(s.unlockButton->activeSelf());
}

TEST_F(Goals, BannerFadesOnRealTimeEvenWhenPaused) {
    Scene s = MakeScene();
    Step();
    // Scaled time now stands still, so any fading seen below must come from the unscaled clock.
    engine->time().timeScale = 0;
    s.banner->ShowUnlock("YOU'VE UNLOCKED NEW POSE", "Crazy");
    // Steps until the unscaled clock reaches an absolute time, not a time since the last call, so
    // calls must use rising values. The small allowance keeps float rounding from costing an extra
    // frame.
    auto at = [&](float seconds) {
        while (engine->time().unscaledTime < seconds - 1e-4) Step();
        return s.banner->opacity();
    };
    EXPECT_FLOAT_EQ(at(1.5f), 1.0f);
    // With half a second of the three left, the opacity is about half. The tolerance covers the
    // step taken before the banner was shown, which puts it slightly behind the clock.
    EXPECT_NEAR(at(2.5f), 0.5f, 0.03f);
    EXPECT_EQ(at(3.05f), 0.0f);
    EXPECT_EQ(at(4.0f), 0.0f);
    EXPECT_TRUE(s.banner->gameObject()->activeSelf()) << "it stays shown at opacity 0";
    // A new banner starts over.
    s.banner->ShowUnlock("YOU'VE UNLOCKED NEW GEM", "Fight Gem");
    EXPECT_EQ(s.banner->opacity(), 1.0f);
    // The field holds the seconds left, so a restart puts it back to the full three.
    EXPECT_EQ(s.banner->time, 3.0f);
}

// With nothing left to unlock, the goal becomes -1 and the bar reads 1 of 1. The 33 souls play no
// part in it, so the bar looks full whatever the player holds.
TEST_F(Goals, EverythingOwnedLeavesNoGoalAndAFullBar) {
    OwnAllExcept({});
    SaveDataBundle::saveData.souls = 33;
    Scene s = MakeScene();
    Step();
    EXPECT_EQ(ManagerData::goalItemID(), -1);
    EXPECT_TRUE(ManagerContent::isLastToUnlock);
    EXPECT_EQ(s.slider->maxValue, 1.0f);
    EXPECT_EQ(s.slider->value(), 1.0f);
    // Emptied first, so that an entry found after the call can only come from Unlock itself.
    hudSouls.clear();
    s.content->Unlock();
    EXPECT_EQ(ManagerData::souls(), 33);
    EXPECT_EQ(ManagerData::goalItemID(), -1);
    EXPECT_FALSE(hudSouls.empty()) << "only the texts change";
    EXPECT_EQ(EventCount("unlock"), 0);
}

// Calls are counted: 29 change nothing, and the thirtieth unlocks the 88 locked entries, each with
// its own stored key and event, while the 37 souls stay untouched.
TEST_F(Goals, CheatUnlocksEverythingOnTheThirtiethCallAtNoCost) {
    SaveDataBundle::saveData.souls = 37;
    Scene s = MakeScene();
    Step();
    for (int i = 0; i < 29; ++i) s.content->Cheat();
    EXPECT_EQ(s.content->CountLocked(), 88);
    EXPECT_EQ(ManagerData::souls(), 37);
    s.content->Cheat();
    EXPECT_EQ(s.content->CountLocked(), 0);
    EXPECT_EQ(ManagerData::souls(), 37);
    EXPECT_EQ(ManagerData::goalItemID(), -1);
    for (const Lockable& l : AllLockables()) EXPECT_EQ(store->GetInt(l.key, 0), 1) << l.key;
    EXPECT_EQ(EventCount("unlock"), 88);
    s.content->Cheat();
    // The counter now sits far below the thirty that trigger the unlock, so going on calling does
    // not soon bring it round again.
    EXPECT_EQ(ManagerContent::cheat, -99999);
}

TEST_F(Goals, UnlockEverythingFlagRunsOnceAtTheFirstBuild) {
    if (!vm::Log::IsDevelopmentBuild()) GTEST_SKIP() << "a development aid";
    SaveDataBundle::saveData.souls = 5;
    // Nothing is the goal yet when the first build runs, and that must not leave one entry locked.
    Scene s = MakeScene([](ManagerContent& c) { c.unlockEverything = true; });
    // Checked before any Step, so the first build must already have run inside MakeScene, after
    // the callback set the flag.
    EXPECT_EQ(s.content->CountLocked(), 0);
    EXPECT_EQ(ManagerData::souls(), 5);
    EXPECT_EQ(EventCount("unlock"), 88);
    Step();
    EXPECT_EQ(ManagerData::goalItemID(), -1);
    // The count is the same after Start as before it, which shows that the unlocking does not run
    // a second time.
    EXPECT_EQ(EventCount("unlock"), 88);
}

// Payment and storage must not depend on the goal's texts. In German both texts are empty and the
// banner stays hidden, yet 50 souls still drop by 15 to 35 and the material is recorded.
TEST_F(Goals, OtherLanguagesPayAndRecordWithoutABanner) {
    SaveDataBundle::saveData.chosenLanguage = "German";
    SaveDataBundle::saveData.souls = 50;
    ManagerData::goalItemID(94); // "Grass", 15 souls
    Scene s = MakeScene();
    Step();
    EXPECT_EQ(ManagerContent::goalNameToShow, "");
    EXPECT_EQ(ManagerContent::goalGroupToShow, "");
    s.content->Unlock();
    EXPECT_EQ(ManagerData::souls(), 35);
    EXPECT_EQ(store->GetInt("Unlocked Grass", 0), 1);
    EXPECT_TRUE(s.content->materials[2].isUnlocked);
    EXPECT_FALSE(s.banner->gameObject()->activeSelf());
    EXPECT_EQ(s.bannerTitle->text, "");
}

TEST_F(Goals, PicksComeOnlyFromKindsWithLockedEntries) {
    OwnAllExcept({ManagerContent::kGem, ManagerContent::kMaterial});
    Scene s = MakeScene();
    Step();
    std::map<int, int> perKind;
    for (int i = 0; i < 400; ++i) {
        s.content->GetGoal();
        ++perKind[KindOf(ManagerData::goalItemID())];
    }
    // The size has to be checked before the lookups below, since operator[] on a map adds a
    // missing key and would make the count 2 by itself.
    EXPECT_EQ(perKind.size(), 2u);
    EXPECT_GT(perKind[ManagerContent::kGem], 100);
    EXPECT_GT(perKind[ManagerContent::kMaterial], 100);
    // The two kinds account for all 400 picks, so none fell on a kind whose entries are already
    // owned.
    EXPECT_EQ(perKind[ManagerContent::kGem] + perKind[ManagerContent::kMaterial], 400);
}

// Avoiding the previous goal must give way when only one locked entry is left. Otherwise the pick
// would have nothing to choose from while something can still be bought.
TEST_F(Goals, TheSingleEntryLeftIsPickedEvenWhenItWasTheLastGoal) {
    OwnAllExcept({}, {46});
    ManagerData::goalItemID(46);
    Scene s = MakeScene();
    Step();
    ASSERT_EQ(s.content->lastGoalItemID, 46);
    for (int i = 0; i < 20; ++i) {
        s.content->GetNewGoal();
        EXPECT_EQ(ManagerData::goalItemID(), 46);
        EXPECT_TRUE(s.content->willUnlockSkin);
    }
}

TEST_F(Goals, APickNeverRepeatsTheGoalBeforeIt) {
    // Two locked entries: the pick must alternate.
    OwnAllExcept({}, {2, 93});
    Scene s = MakeScene();
    Step();
    int previous = ManagerData::goalItemID();
    for (int i = 0; i < 50; ++i) {
        s.content->GetNewGoal();
        const int now = ManagerData::goalItemID();
        EXPECT_NE(now, previous);
        EXPECT_TRUE(now == 2 || now == 93) << now;
        previous = now;
    }
    // Just after an unlock the entry itself is owned and the pick goes to the other one.
    SaveDataBundle::saveData.souls = 100;
    s.content->Unlock();
    // If the last goal was 2, unlocking it leaves only 93 locked, so 93 follows, and the other way
    // round.
    EXPECT_EQ(ManagerData::goalItemID(), previous == 2 ? 93 : 2);
    // The flag is true here with one locked entry remaining, and also when none remains, as in the
    // test where everything is owned.
    EXPECT_TRUE(ManagerContent::isLastToUnlock);
}

TEST_F(Goals, EveryKindIsEquallyLikelyAndSoIsEveryEntryWithinIt) {
    Scene s = MakeScene();
    Step();
    const int kPicks = 6000;
    std::map<int, int> perKind, perMaterial;
    for (int i = 0; i < kPicks; ++i) {
        // Set again in each round, because an excluded goal would distort the counts. Excluding
        // the one locked gem would take its whole kind out of the draw.
        s.content->lastGoalItemID = 0; // nothing excluded: the bare distribution
        s.content->GetGoal();
        const int id = ManagerData::goalItemID();
        const int kind = KindOf(id);
        ++perKind[kind];
        if (kind == ManagerContent::kMaterial) ++perMaterial[id];
    }
    // Six kinds, one sixth each whatever their size (the gem kind has a single locked entry).
    ASSERT_EQ(perKind.size(), 6u);
    const double expected = kPicks / 6.0;
    // The binomial spread: 6000 picks at one sixth give 1000 on average with a sigma of about 29.
    // The five sigma allowed below is about 144 either way, wide enough that a fair random draw
    // practically never fails.
    const double sigma = std::sqrt(kPicks * (1 / 6.0) * (5 / 6.0));
    for (const auto& [kind, n] : perKind) EXPECT_NEAR(n, expected, 5 * sigma) << "kind " << kind;
    // Eight locked materials share their sixth evenly.
    ASSERT_EQ(perMaterial.size(), 8u);
    // The share is taken from the materials actually drawn, not from the ideal 1000, so chance in
    // the choice of kind does not spill into this check. Around 1000 draws, each material expects
    // 125, give or take about 52.
    const int materials = perKind[ManagerContent::kMaterial];
    for (const auto& [id, n] : perMaterial)
        EXPECT_NEAR(n, materials / 8.0, 5 * std::sqrt(materials * (1 / 8.0) * (7 / 8.0))) << "material " << id;
}

TEST_F(Goals, ShuffleListIsAUniformPermutationAndLeavesItsInputAlone) {
    const std::vector<int> input{0, 1, 2, 3};
    std::map<int, int> firsts;
    for (int i = 0; i < 8000; ++i) {
        std::vector<int> out = ManagerContent::ShuffleList(input);
        std::vector<int> sorted = out;
        // Sorting a copy and comparing it with the input shows that no value was lost or doubled,
        // whatever the order.
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(sorted, input);
        ++firsts[out.front()];
    }
    EXPECT_EQ(input, (std::vector<int>{0, 1, 2, 3}));
    // Counts which value lands in front. Each should lead 2000 times of 8000, with a sigma of
    // about 39 and so roughly 194 allowed either way.
    for (const auto& [v, n] : firsts) EXPECT_NEAR(n, 2000, 5 * std::sqrt(8000 * 0.25 * 0.75)) << v;
    EXPECT_TRUE(ManagerContent::ShuffleList(std::vector<int>{}).empty());
}

TEST_F(Goals, StoredGoalsThatNameNoLockedEntry) {
    // An owned entry: the old values stay, the control shows at once and using it costs nothing.
    store->SetInt("Unlocked Katana", 1);
    ManagerData::goalItemID(55);
    SaveDataBundle::saveData.souls = 3;
    Scene s = MakeScene();
    Step(2);
    EXPECT_EQ(s.content->lastGoalItemID, 55);
    EXPECT_EQ(ManagerContent::goalSoulsRequired, 0);
    // The price is still 0, so 3 souls are enough to show the control.
    EXPECT_TRUE(s.unlockButton->activeSelf());
    // Marked by hand so that Unlock takes the item path for an entry that is already owned. At a
    // price of 0, the 3 souls stay.
    s.content->willUnlockItem = true;
    s.content->Unlock();
    EXPECT_EQ(ManagerData::souls(), 3);
    EXPECT_NE(ManagerData::goalItemID(), 55);
    EXPECT_TRUE(IsLocked(*s.content, ManagerData::goalItemID()));

    // A value the game never writes is no goal: a new one is picked.
    ManagerData::goalItemID(-7);
    s.content->LoadSavedGoal();
    EXPECT_GE(ManagerData::goalItemID(), 0);
    EXPECT_TRUE(Logged("Stored goal -7"));

    // An identifier no list holds.
    ManagerData::goalItemID(15);
    s.content->LoadSavedGoal();
    // Unlike -7, an unknown id that is not negative is kept as the last goal.
    EXPECT_EQ(s.content->lastGoalItemID, 15);
}

TEST_F(Goals, RandomUnlockedArenaComesOnlyFromOwnedArenas) {
    Scene s = MakeScene();
    for (int i = 0; i < 200; ++i) EXPECT_EQ(s.content->GetRandomUnlockedArena().buildIndex, 4);

    store->SetInt("Unlocked Cave", 1);
    store->SetInt("Unlocked Sunset", 1);
    // The entries hold their own unlocked flags, so the catalogue is rebuilt to take in the two
    // keys just stored.
    s.content->Initialize();
    std::map<int, int> perBuild;
    const int kDraws = 6000;
    for (int i = 0; i < kDraws; ++i) ++perBuild[s.content->GetRandomUnlockedArena().buildIndex];
    // Three owned arenas out of 6000 draws mean 2000 each, with about 183 allowed either way. As
    // above, the size is checked before operator[] can add keys.
    ASSERT_EQ(perBuild.size(), 3u);
    for (int build : {4, 7, 8})
        EXPECT_NEAR(perBuild[build], kDraws / 3.0, 5 * std::sqrt(kDraws * (1 / 3.0) * (2 / 3.0))) << build;
}

TEST_F(Goals, SceneLoadsRedrawTheBarOutsideTheDemo) {
    ManagerData::goalItemID(42);
    Scene s = MakeScene();
    Step();
    bool& demo = MatchMode::demo;
    demo = true;

    // A value the bar does not show yet, so that a redraw can be told from no redraw. It stays
    // under the price of 90, where the slider would cap it.
    SaveDataBundle::saveData.souls = 21;
    ManagerScene::OnLoaded.Raise();
    EXPECT_NE(s.slider->value(), 21.0f) << "the demo's loads leave the bar";

    demo = false;
    ManagerScene::OnLoaded.Raise();
    EXPECT_EQ(s.slider->value(), 21.0f);

    // Disabled, it no longer listens.
    s.content->SetEnabled(false);
    SaveDataBundle::saveData.souls = 22;
    ManagerScene::OnLoaded.Raise();
    EXPECT_EQ(s.slider->value(), 21.0f);
}

} // namespace
