// The fighter assembly's decisions: every branch of the dress a new fighter gets, by side, running
// mode, game mode, the random-equipment switch and the opponent setting, over many seeded draws.
#include "MatchFixture.h"

#include <functional>
#include <set>

#include "flow/ManagerGameplay.h"

using namespace vm;
using Loadout = ManagerGameplay::Loadout;
using Clothing = Loadout::Clothing;

namespace {

// Catalogue positions the tests refer to.
constexpr int kNothing = 0, kPulalker = 1, kKunaidur = 2, kBoomboster = 3, kMinipuffer = 5, kBottle = 6,
              kSnowball = 7, kHeadknocker = 19, kKatana = 20;

// Only the first materialCount entries of materials belong to the plan. Copying them into a vector
// lets a test compare number, order and values in one expectation, so wood applied twice reads as
// {0, 0}.
std::vector<int> Materials(const Loadout& l) { return {l.materials.begin(), l.materials.begin() + l.materialCount}; }

} // namespace

// Plans are read straight from PlanLoadout, so no arena is loaded and no fighter is built here.
// The player's and the opponent's saved choices differ in every slot (back 2 against 6, front 5
// against 7, melee 20 against 19), so a plan that reads the wrong side's record cannot pass by
// luck.
struct BuildTest : MatchFixture {
    ManagerScene* scene = nullptr;
    ManagerContent* content = nullptr;
    ManagerGameplay* gp = nullptr;

    void SetUp() override {
        MatchFixture::SetUp();
        SaveData& s = SaveDataBundle::saveData;
        s.selectedBackItem = kKunaidur;
        s.selectedFrontItem = kMinipuffer;
        s.selectedMeleeItem = kKatana;
        // The record stores a pose as a position from 0, while a plan carries a pose number from
        // 1: the saved 2 is expected as 3 and the opponent's saved 3 as 4. That leaves 0 in a plan
        // free to mean the template's own pose. Skins and materials keep their position unchanged.
        s.selectedPose = 2;  // pose number 3
        s.selectedSkin = 3;
        s.selectedBodyMaterial = 1; // Metal
        s.selectedOpponentBackItem = kBottle;
        s.selectedOpponentFrontItem = kSnowball;
        s.selectedOpponentMeleeItem = kHeadknocker;
        s.selectedOpponentPose = 3; // pose number 4
        s.selectedOpponentSkin = 4;
        s.selectedOpponentMaterial = 6; // Rock
        GameObject* m = engine->CreateObject("Managers");
        scene = m->AddComponent<ManagerScene>();
        scene->currentSceneIndex = 4;
        content = m->AddComponent<ManagerContent>();
        gp = m->AddComponent<ManagerGameplay>();
        // The tests after the big table do not set this flag themselves, so they depend on
        // starting in play and not in the demo.
        gp->isDemo = false;
        // Owned: the two free guns, Kunaidur, the two-handed Boomboster and the Katana; the first
        // and fifth poses; the first and third skins.
        for (int i : {kKunaidur, kBoomboster, kKatana}) content->items[i].isUnlocked = true;
        // Position 4 is pose number 5, which is why a random owned look may show pose 1 or 5. The
        // saved pose and skin (position 2 and position 3) stay locked on purpose or not, yet the
        // rows with chosen looks expect them: a stored choice is used without asking about
        // ownership.
        content->poses[4].isUnlocked = true;
        content->skins[2].isUnlocked = true;
    }

    // An empty slot (-1) counts as unlocked, so a front hand left free by a two-handed gun passes
    // the ownership check without a special case.
    bool Unlocked(int item) const { return item < 0 || content->items[item].isUnlocked; }
    // Unlike Unlocked, this indexes the catalogue directly, so a caller has to rule out -1 first.
    bool IsMelee(int item) const { return content->items[item].isMelee; }
};

// Each row sets the inputs, plans 300 fighters from fixed seeds and checks every plan against the
// row's expected kinds. Fixed outcomes must hold on each draw. Random ones are checked for
// membership per draw, and for their spread after the last draw through the counters.
TEST_F(BuildTest, EveryBranchOfTheAssembly) {
    enum Guns { NoGuns, ChosenGuns, OpponentGuns, TutorialGun, RandomOwnedGuns, RandomAnyGuns };
    // The two "Sometimes" kinds accept a plan with no melee item as well as one with a melee item;
    // they differ in whether that item has to be owned.
    enum Melee { NoMelee, ChosenMelee, OpponentMelee, SometimesOwnedMelee, SometimesAnyMelee };
    enum Look { Template, Chosen, OpponentChosen, TutorialLook, RandomOwned, RandomAny, RandomPieces };
    enum Mat { NoMaterial, ChosenMaterial, OpponentMaterial, TwiceWood, OneRandom, TwoRandom };
    struct Case {
        const char* name;
        bool isPlayer, demo, tutorial;
        int scene, mode, setting;
        bool randomEquipment, randomPieces;
        Guns guns;
        Melee melee;
        Look look;
        Mat material;
    };
    // The three numbers in a row are scene index, game mode and opponent setting. Going by the row
    // names, modes 1, 2 and 3 are melee only, weapons only and normal, and settings 1, 2 and 3 are
    // custom, copycat and random. Some inputs override others: in scene 3 the player keeps the
    // full chosen set even with mode 1 and random equipment on, and the tutorial hands out its gun
    // even in melee only.
    const Case cases[] = {
        // The player.
        {"player, own choices, normal", true, false, false, 4, 3, 3, false, false, ChosenGuns, ChosenMelee, Chosen, ChosenMaterial},
        {"player, own choices, melee only", true, false, false, 4, 1, 3, false, false, NoGuns, ChosenMelee, Chosen, ChosenMaterial},
        {"player, own choices, weapons only", true, false, false, 4, 2, 1, false, false, ChosenGuns, NoMelee, Chosen, ChosenMaterial},
        {"player, customization, melee only", true, false, false, 3, 1, 3, true, false, ChosenGuns, ChosenMelee, Chosen, ChosenMaterial},
        {"player, customization, weapons only", true, false, false, 3, 2, 3, true, false, ChosenGuns, ChosenMelee, Chosen, ChosenMaterial},
        {"player, random equipment, normal", true, false, false, 4, 3, 3, true, false, RandomOwnedGuns, SometimesOwnedMelee, RandomOwned, ChosenMaterial},
        {"player, random equipment, melee only", true, false, false, 5, 1, 2, true, false, NoGuns, SometimesOwnedMelee, RandomOwned, ChosenMaterial},
        {"player, random equipment, weapons only", true, false, false, 8, 2, 1, true, false, RandomOwnedGuns, NoMelee, RandomOwned, ChosenMaterial},
        {"player, tutorial", true, false, true, 4, 1, 3, true, false, TutorialGun, NoMelee, TutorialLook, TwiceWood},
        // The demo: both fighters are computer fighters.
        {"demo, random opponents", false, true, false, 6, 2, 3, false, false, RandomAnyGuns, SometimesAnyMelee, RandomAny, TwoRandom},
        {"demo, custom opponents", false, true, false, 6, 1, 1, false, true, RandomAnyGuns, SometimesAnyMelee, RandomAny, OneRandom},
        // The tutorial's opponent.
        {"opponent, tutorial", false, false, true, 4, 3, 3, false, true, TutorialGun, NoMelee, TutorialLook, TwiceWood},
        // Melee only.
        {"opponent, melee only, random", false, false, false, 4, 1, 3, false, false, NoGuns, SometimesAnyMelee, RandomAny, OneRandom},
        {"opponent, melee only, random pieces", false, false, false, 4, 1, 3, false, true, NoGuns, SometimesAnyMelee, RandomPieces, OneRandom},
        {"opponent, melee only, copycat", false, false, false, 4, 1, 2, false, false, NoGuns, ChosenMelee, Chosen, ChosenMaterial},
        {"opponent, melee only, custom", false, false, false, 4, 1, 1, false, false, NoGuns, OpponentMelee, OpponentChosen, OpponentMaterial},
        {"opponent, melee only, custom pieces", false, false, false, 4, 1, 1, false, true, NoGuns, OpponentMelee, RandomPieces, OpponentMaterial},
        // Weapons only and normal.
        {"opponent, normal, random", false, false, false, 4, 3, 3, false, false, RandomAnyGuns, SometimesAnyMelee, RandomAny, OneRandom},
        {"opponent, weapons only, random", false, false, false, 4, 2, 3, false, false, RandomAnyGuns, NoMelee, RandomAny, OneRandom},
        {"opponent, normal, copycat", false, false, false, 4, 3, 2, false, false, ChosenGuns, ChosenMelee, Chosen, ChosenMaterial},
        {"opponent, weapons only, copycat", false, false, false, 4, 2, 2, false, false, ChosenGuns, NoMelee, Chosen, ChosenMaterial},
        {"opponent, normal, custom", false, false, false, 4, 3, 1, false, false, OpponentGuns, OpponentMelee, OpponentChosen, OpponentMaterial},
        {"opponent, weapons only, custom", false, false, false, 4, 2, 1, false, false, OpponentGuns, NoMelee, OpponentChosen, OpponentMaterial},
        {"opponent, unknown setting", false, false, false, 4, 3, 7, false, false, NoGuns, NoMelee, Template, NoMaterial},
    };

    // Position 2 was unlocked in SetUp; position 0 is owned without it.
    const std::set<int> ownedSkins{0, 2};
    const int pieceSlots = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every input of the row is written again here, so a row does not inherit a flag or
        // setting from the one before it.
        gp->isDemo = c.demo;
        gp->isTutorial = c.tutorial;
        gp->gameMode = c.mode;
        scene->currentSceneIndex = c.scene;
        ManagerSettings::opponentSetting(c.setting);
        ManagerSettings::playerAppearsWithRandomUnlockedEquipment(c.randomEquipment);
        ManagerSettings::opponentAppearsWithRandomClothesParts(c.randomPieces);

        // The locked counter is fed from two places, the back gun and the whole skin. That lets a
        // melee-only row with random looks, which has no guns to count, still show that ownership
        // is ignored.
        int withMelee = 0, frontEmpty = 0, frontNothing = 0, locked = 0;
        std::set<int> backs;
        const int draws = 300;
        for (int seed = 0; seed < draws; ++seed) {
            // Fixed seeds make each run repeat the same draws, so the spread checks below cannot
            // fail now and then. Draw 0 uses seed 1, draw 1 uses 7920, and so on, which keeps the
            // seeds apart and off zero.
            Random::Seed(static_cast<uint64_t>(seed) * 7919u + 1);
            const Loadout l = gp->PlanLoadout(c.isPlayer);
            EXPECT_EQ(l.isPlayer, c.isPlayer);
            backs.insert(l.backItem);
            switch (c.guns) {
            case NoGuns:
                EXPECT_EQ(l.backItem, -1);
                EXPECT_EQ(l.frontItem, -1);
                break;
            case ChosenGuns:
                EXPECT_EQ(l.backItem, kKunaidur);
                EXPECT_EQ(l.frontItem, kMinipuffer);
                break;
            case OpponentGuns:
                EXPECT_EQ(l.backItem, kBottle);
                EXPECT_EQ(l.frontItem, kSnowball);
                break;
            case TutorialGun:
                EXPECT_EQ(l.backItem, kPulalker);
                EXPECT_EQ(l.frontItem, -1);
                break;
            case RandomOwnedGuns:
            case RandomAnyGuns: {
                // This has to stop the test rather than just record a failure, because the next
                // lines index the catalogue with the back item. Being greater than 0 rules out
                // both -1 and the empty-hand entry.
                ASSERT_GT(l.backItem, kNothing) << "the back arm never gets the empty hand";
                EXPECT_FALSE(IsMelee(l.backItem));
                if (content->items[l.backItem].isTwoHanded) {
                    EXPECT_EQ(l.frontItem, -1) << "both hands are taken";
                }
                if (l.frontItem >= 0) {
                    EXPECT_FALSE(IsMelee(l.frontItem));
                    EXPECT_FALSE(content->items[l.frontItem].isTwoHanded);
                }
                // There are two ways to have nothing in front: -1 means no item was planned, and 0
                // means the pick landed on the catalogue's empty-hand entry. They are counted
                // apart because both have to turn up.
                frontEmpty += l.frontItem == -1;
                frontNothing += l.frontItem == kNothing;
                if (c.guns == RandomOwnedGuns) {
                    EXPECT_TRUE(Unlocked(l.backItem));
                    EXPECT_TRUE(Unlocked(l.frontItem));
                }
                locked += !Unlocked(l.backItem);
                break;
            }
            }
            switch (c.melee) {
            case NoMelee: EXPECT_EQ(l.meleeItem, -1); break;
            case ChosenMelee: EXPECT_EQ(l.meleeItem, kKatana); break;
            case OpponentMelee: EXPECT_EQ(l.meleeItem, kHeadknocker); break;
            case SometimesOwnedMelee:
            case SometimesAnyMelee:
                // A plan without a melee item is a valid outcome here, so it is not a failure; it
                // shows in the count checked after the draws.
                if (l.meleeItem >= 0) {
                    ++withMelee;
                    EXPECT_TRUE(IsMelee(l.meleeItem));
                    if (c.melee == SometimesOwnedMelee) {
                        EXPECT_TRUE(Unlocked(l.meleeItem));
                    }
                }
                break;
            }
            switch (c.look) {
            case Template:
                EXPECT_EQ(l.pose, 0);
                EXPECT_EQ(l.clothing, Clothing::Keep);
                break;
            case Chosen:
                EXPECT_EQ(l.pose, 3);
                EXPECT_EQ(l.clothing, Clothing::WholeSkin);
                EXPECT_EQ(l.skin, 3);
                break;
            case OpponentChosen:
                EXPECT_EQ(l.pose, 4);
                EXPECT_EQ(l.clothing, Clothing::WholeSkin);
                EXPECT_EQ(l.skin, 4);
                break;
            case TutorialLook:
                EXPECT_EQ(l.pose, 1);
                EXPECT_EQ(l.clothing, Clothing::WholeSkin);
                EXPECT_EQ(l.skin, 0);
                break;
            case RandomOwned:
                // These are pose numbers, so they stand for positions 0 and 4 of the catalogue.
                EXPECT_TRUE(l.pose == 1 || l.pose == 5) << l.pose;
                EXPECT_EQ(l.clothing, Clothing::WholeSkin);
                EXPECT_TRUE(ownedSkins.count(l.skin)) << l.skin;
                break;
            case RandomAny:
                EXPECT_GE(l.pose, 1);
                EXPECT_LE(l.pose, 8);
                EXPECT_EQ(l.clothing, Clothing::WholeSkin);
                EXPECT_GE(l.skin, 0);
                locked += !content->skins[l.skin].isUnlocked;
                break;
            case RandomPieces:
                EXPECT_EQ(l.clothing, Clothing::RandomPieces);
                for (int p = 0; p < pieceSlots; ++p) {
                    EXPECT_GE(l.pieces[p], 0);
                    EXPECT_LT(l.pieces[p], static_cast<int>(content->skins.size()));
                }
                break;
            }
            const std::vector<int> mats = Materials(l);
            switch (c.material) {
            case NoMaterial: EXPECT_TRUE(mats.empty()); break;
            case ChosenMaterial: EXPECT_EQ(mats, std::vector<int>{1}); break;
            case OpponentMaterial: EXPECT_EQ(mats, std::vector<int>{6}); break;
            case TwiceWood: EXPECT_EQ(mats, (std::vector<int>{0, 0})); break;
            case OneRandom:
            case TwoRandom:
                // The size is settled before the values, so a missing pick is not hidden by a loop
                // that runs zero times. In the table the demo with setting 3 expects two picks and
                // the demo with setting 1 expects one.
                ASSERT_EQ(mats.size(), c.material == OneRandom ? 1u : 2u);
                for (int m : mats) {
                    EXPECT_GE(m, 0);
                    EXPECT_LT(m, 9);
                }
                break;
            }
        }
        if (c.melee == SometimesOwnedMelee || c.melee == SometimesAnyMelee) {
            // A fair coin gives about 150 of 300 plans a melee item. The limits of 75 and 225
            // leave wide room for chance and still catch a pick that nearly always or nearly never
            // happens.
            EXPECT_GT(withMelee, draws / 4) << "a fair coin";
            EXPECT_LT(withMelee, draws * 3 / 4) << "a fair coin";
        }
        if (c.guns == RandomOwnedGuns || c.guns == RandomAnyGuns) {
            EXPECT_GT(frontEmpty, 0) << "a two-handed gun leaves the front hand empty";
            EXPECT_GT(frontNothing, 0) << "the front pick may be the empty hand";
            EXPECT_FALSE(backs.count(kNothing));
        }
        if (c.guns == RandomOwnedGuns) {
            // Equality works both ways: each of the three owned guns has to turn up within 300
            // draws, and nothing else may. The Katana is owned too, but it is a melee item and so
            // must stay out.
            EXPECT_EQ(backs, (std::set<int>{kPulalker, kKunaidur, kBoomboster}));
        }
        if (c.guns == RandomAnyGuns || c.look == RandomAny) {
            EXPECT_GT(locked, 0) << "random opponents ignore ownership";
        }
    }
}

// The order of the two plans matters: the copycat repeats what the player's latest plan left
// behind, so the player has to be planned first.
TEST_F(BuildTest, CopycatCarriesThePlayersLastRandomEquipment) {
    ManagerSettings::playerAppearsWithRandomUnlockedEquipment(true);
    ManagerSettings::opponentSetting(2);
    for (int mode : {3, 2, 1}) {
        gp->gameMode = mode;
        for (int seed = 1; seed <= 60; ++seed) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " seed " << seed);
            // The seed is set once for both plans. The second plan therefore goes on from wherever
            // the first left the random stream, and matching equipment points to the remembered
            // pick rather than to equal draws.
            Random::Seed(static_cast<uint64_t>(seed));
            const Loadout me = gp->PlanLoadout(true);
            const Loadout copy = gp->PlanLoadout(false);
            if (mode != 1) {
                EXPECT_EQ(copy.backItem, me.backItem);
                EXPECT_EQ(copy.frontItem, me.frontItem) << "nothing in front when the player's back gun is two-handed";
            }
            // With weapons only the copy must have no melee item, whatever was remembered; in the
            // other modes a remembered -1 is copied as it is.
            EXPECT_EQ(copy.meleeItem, mode == 2 ? -1 : me.meleeItem);
            EXPECT_EQ(copy.pose, me.pose);
            EXPECT_EQ(copy.skin, me.skin);
            // Random equipment leaves the material alone: both sides carry the saved position 1.
            EXPECT_EQ(Materials(copy), std::vector<int>{1});
        }
    }
    // The memory outlives the fighter: every later copycat copies the same equipment until the
    // player's fighter gets new random equipment.
    gp->gameMode = 3;
    const Loadout me = gp->PlanLoadout(true);
    for (int i = 0; i < 3; ++i) {
        // No seed is set between the copies, so the stream is free to move on while the equipment
        // has to stay the same.
        const Loadout later = gp->PlanLoadout(false);
        EXPECT_EQ(later.backItem, me.backItem);
        EXPECT_EQ(later.meleeItem, me.meleeItem);
        EXPECT_EQ(later.skin, me.skin);
    }
}

// Bad values come from both ends, too large and negative. Each slot has its own default: the back
// hand gets the first real gun, the front hand the empty-hand entry, the melee slot nothing at all
// (-1), and pose, skin and material the first of their list.
TEST_F(BuildTest, StoredChoicesOutsideTheCatalogueFallBackToTheDefaults) {
    SaveData& s = SaveDataBundle::saveData;
    s.selectedBackItem = 999;
    s.selectedFrontItem = -5;
    s.selectedMeleeItem = 4000;
    s.selectedPose = 77;
    s.selectedSkin = 55;
    s.selectedBodyMaterial = 12;
    ManagerSettings::playerAppearsWithRandomUnlockedEquipment(false);
    const Loadout l = gp->PlanLoadout(true);
    EXPECT_EQ(l.backItem, kPulalker);
    EXPECT_EQ(l.frontItem, kNothing);
    EXPECT_EQ(l.meleeItem, -1);
    EXPECT_EQ(l.pose, 1);
    EXPECT_EQ(l.skin, 0);
    EXPECT_EQ(Materials(l), std::vector<int>{0});
    int lines = 0;
    // Each matching line adds 1. The check is a lower bound, so extra warnings do not break it.
    for (const auto& line : logs) lines += line.find("outside the list") != std::string::npos;
    EXPECT_GE(lines, 5) << "each bad position is named in the log";
}

// A skin of -1 is a choice with a meaning, not a bad position: it selects clothing put together
// from the player's pieces. Compare the test above, where 55 falls back to skin 0.
TEST_F(BuildTest, PlayerPiecesWhenTheSkinChoiceIsNegative) {
    SaveDataBundle::saveData.selectedSkin = -1;
    const Loadout l = gp->PlanLoadout(true);
    EXPECT_EQ(l.clothing, Clothing::PlayerPieces);
    ManagerSettings::opponentSetting(2);
    EXPECT_EQ(gp->PlanLoadout(false).clothing, Clothing::PlayerPieces) << "the copycat copies the pieces";
}
