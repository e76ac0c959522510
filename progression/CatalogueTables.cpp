/*
 * Holds the catalogue's fixed lists and hands them out as read-only spans; nothing here changes at
 * run time. Except for destructibles and kinds, a row ties a number and a name to a member of
 * SaveData, or to null. Translated texts are not in the tables: the key functions build a text key
 * from a name or a kind, and the functions returning a view look that key up in GameTexts for the
 * language asked for. The length of each list is checked at compile time.
 */
#include "progression/CatalogueTables.h"

#include <string>

#include "rules/GameTexts.h"

namespace {

// Gives a slot its own bit in a 32-bit mask: a slot with the value 3 becomes 1u << 3 = 8. Slot
// values have to stay within 0..31, because a shift by 32 or more is undefined.
constexpr std::uint32_t Bit(SkinSlot s) { return 1u << static_cast<int>(s); }

// Every skin dresses the hips, the spine, the chest and both legs and feet.
constexpr std::uint32_t kAlways = Bit(SkinSlot::hips) | Bit(SkinSlot::spine) | Bit(SkinSlot::chest) |
                                  Bit(SkinSlot::backThigh) | Bit(SkinSlot::backShin) | Bit(SkinSlot::backFoot) |
                                  Bit(SkinSlot::frontThigh) | Bit(SkinSlot::frontShin) | Bit(SkinSlot::frontFoot);
// Both arms in full: upper arm, forearm and hand on each side. Skins that dress only part of the
// arms name the single bits in place of this, as the Woodcutter Costume does with its two upper
// arms.
constexpr std::uint32_t kArms = Bit(SkinSlot::backUpperArm) | Bit(SkinSlot::backForearm) | Bit(SkinSlot::backHand) |
                                Bit(SkinSlot::frontUpperArm) | Bit(SkinSlot::frontForearm) | Bit(SkinSlot::frontHand);

// Rows in list order: the position of a row is stored in saves, so rows are only ever appended.
const CatalogueTables::ItemRow kItems[] = {
    {0, {"Nothing"}, 0, nullptr, false, false},
    {1, {"Pulalker"}, 0, nullptr, false, false},
    {2, {"Kunaidur"}, 20, &SaveData::unlockedKunaidur, false, false},
    {3, {"Boomboster"}, 40, &SaveData::unlockedBoomboster, false, true},
    {4, {"Rattatacker"}, 60, &SaveData::unlockedRattatacker, false, true},
    {5, {"Minipuffer"}, 30, &SaveData::unlockedMinipuffer, false, false},
    {6, {"Bottle"}, 15, &SaveData::unlockedBottle, false, false},
    {7, {"Snowball"}, 10, &SaveData::unlockedSnowball, false, false},
    {23, {"Axe"}, 35, &SaveData::unlockedAxe, false, false},
    {29, {"Soroka"}, 60, &SaveData::unlockedSoroka, false, true},
    {30, {"Turtler"}, 80, &SaveData::unlockedTurtler, false, false},
    {34, {"Ninjuken"}, 30, &SaveData::unlockedNinjuken, false, false},
    {36, {"Snipurus"}, 80, &SaveData::unlockedSnipurus, false, true},
    {37, {"Minipukanus"}, 60, &SaveData::unlockedMinipukanus, false, true},
    {38, {"Deck of Cards"}, 25, &SaveData::unlockedDeckOfCards, false, false},
    {39, {"Dart"}, 20, &SaveData::unlockedDart, false, false},
    {40, {"Spear"}, 30, &SaveData::unlockedSpear, false, false},
    {41, {"Grenowcher"}, 70, &SaveData::unlockedGrenowcher, false, false},
    {42, {"Bazookus"}, 90, &SaveData::unlockedBazookus, false, true},
    {54, {"Headknocker"}, 25, &SaveData::unlockedHeadknocker, true, false},
    {55, {"Katana"}, 50, &SaveData::unlockedKatana, true, false},
    {57, {"Grenady"}, 80, &SaveData::unlockedGrenady, false, false},
    {58, {"Knifus"}, 40, &SaveData::unlockedKnifus, false, false},
    {59, {"Saberus"}, 35, &SaveData::unlockedSaberus, true, false},
    {60, {"Lightwaver"}, 60, &SaveData::unlockedLightwaver, true, false},
    {61, {"Chainroller"}, 50, &SaveData::unlockedChainroller, true, false},
    {62, {"Flamepewer"}, 90, &SaveData::unlockedFlamepewer, false, true},
    {63, {"Flame Cocktail"}, 90, &SaveData::unlockedFlameCocktail, false, false},
    {64, {"Binkgun"}, 80, &SaveData::unlockedBinkgun, false, false},
    {65, {"Mustol"}, 45, &SaveData::unlockedMustol, false, false},
    {66, {"Penetrauncher"}, 50, &SaveData::unlockedPenetraucher, false, true},
    {67, {"Ball of Fire"}, 60, &SaveData::unlockedBallOfFire, false, false},
    {68, {"Idletator"}, 80, &SaveData::unlockedIdletator, false, true},
    {69, {"Hotus-Momentus"}, 70, &SaveData::unlockedHotusMomentus, false, true},
    {70, {"Blowshooher"}, 70, &SaveData::unlockedBlowshooher, false, true},
    {71, {"Tempodowner"}, 80, &SaveData::unlockedTempodowner, false, false},
    {72, {"Crowbar"}, 30, &SaveData::unlockedCrowbar, true, false},
    {73, {"Brick"}, 15, &SaveData::unlockedBrick, false, false},
    {74, {"Autoseeker"}, 90, &SaveData::unlockedAutoseeker, false, false},
    {75, {"Stikus-Bombus"}, 80, &SaveData::unlockedStickusBombus, false, false},
    {76, {"Suckus-Explodus"}, 90, &SaveData::unlockedSuckusExplodus, false, false},
    {77, {"Uzikus"}, 70, &SaveData::unlockedUzikus, false, false},
    {82, {"Autoshotgunus"}, 90, &SaveData::unlockedAutoshotgunus, false, true},
    {83, {"Machetus"}, 40, &SaveData::unlockedMachetus, true, false},
    {84, {"Guitar"}, 40, &SaveData::unlockedGuitar, true, false},
    {85, {"Sword"}, 30, &SaveData::unlockedSword, true, false},
    {86, {"Basebatus"}, 50, &SaveData::unlockedBasebatus, true, false},
    {87, {"Rubbatus"}, 25, &SaveData::unlockedRubbatus, true, false},
    {88, {"Mastablasta"}, 75, &SaveData::unlockedMastablasta, false, false},
    {89, {"Pluvakus"}, 90, &SaveData::unlockedPluvakus, false, true},
    {99, {"Grass Sword"}, 45, &SaveData::unlockedGrassSword, true, false},
    {104, {"Tesler"}, 90, &SaveData::unlockedTesler, false, true},
};
// As in the items, a null member goes together with a 0 in front of it, and rows with a member
// have a number above 0. The last number runs from 1 to 8 in row order, one more than the
// position: Sitting is at position 1 and has 2. It is written out in each row, so it moves along
// with a row that moves.
const CatalogueTables::PoseRow kPoses[] = {
    {8, {"Standing"}, 0, nullptr, 1},
    {9, {"Sitting"}, 20, &SaveData::unlockedSitting, 2},
    {10, {"Arrogant"}, 15, &SaveData::unlockedArrogant, 3},
    {25, {"Levitating"}, 30, &SaveData::unlockedLevitating, 4},
    {26, {"Lying"}, 50, &SaveData::unlockedLying, 5},
    {32, {"Crazy"}, 40, &SaveData::unlockedCrazy, 6},
    {78, {"Sitting On Ground"}, 20, &SaveData::unlockedSittingOnGround, 7},
    {79, {"Jumping"}, 40, &SaveData::unlockedJumping, 8},
};
// The mask at the end names the slots a skin dresses, always starting from kAlways. The parts are
// joined with OR, so a slot named twice would change nothing. The Woodcutter Costume has the nine
// slots of kAlways plus three more, twelve in all; "Nothing" and the Soviet Hat have the fullest
// mask, with the neck, the three head slots and both arms added, nineteen in all.
const CatalogueTables::SkinRow kSkins[] = {
    {11, {"Nothing"}, 0, nullptr,
     kAlways | Bit(SkinSlot::neck) | Bit(SkinSlot::backHead) | Bit(SkinSlot::face) | Bit(SkinSlot::frontHead) |
         kArms},
    {12, {"Sir Don Digidon Costume"}, 40, &SaveData::unlockedSirDonDigidon,
     kAlways | Bit(SkinSlot::frontHead) | Bit(SkinSlot::backUpperArm) | Bit(SkinSlot::backHand) |
         Bit(SkinSlot::frontUpperArm) | Bit(SkinSlot::frontHand)},
    {13, {"Santa Claus Costume"}, 25, &SaveData::unlockedSantaClaus,
     kAlways | Bit(SkinSlot::face) | Bit(SkinSlot::frontHead) | kArms},
    {27, {"Woodcutter Costume"}, 20, &SaveData::unlockedWoodcutter,
     kAlways | Bit(SkinSlot::frontHead) | Bit(SkinSlot::backUpperArm) | Bit(SkinSlot::frontUpperArm)},
    {35, {"Dounodewey Costume"}, 60, &SaveData::unlockedDounodewey,
     kAlways | Bit(SkinSlot::neck) | Bit(SkinSlot::face) | kArms},
    {43, {"Cool Guy"}, 40, &SaveData::unlockedCoolGuy,
     kAlways | Bit(SkinSlot::backHead) | Bit(SkinSlot::face) | Bit(SkinSlot::frontHead) | kArms},
    {44, {"Grandson Clothes"}, 10, &SaveData::unlockedGrandson,
     kAlways | Bit(SkinSlot::frontHead) | Bit(SkinSlot::backUpperArm) | Bit(SkinSlot::frontUpperArm)},
    {45, {"Power Suit"}, 60, &SaveData::unlockedPowersuit,
     kAlways | Bit(SkinSlot::neck) | Bit(SkinSlot::face) | kArms},
    {46, {"Ninja Costume"}, 80, &SaveData::unlockedNinja,
     kAlways | Bit(SkinSlot::neck) | Bit(SkinSlot::face) | Bit(SkinSlot::backForearm) | Bit(SkinSlot::backHand) |
         Bit(SkinSlot::frontForearm) | Bit(SkinSlot::frontHand)},
    {47, {"Mad Scientist Clothes"}, 40, &SaveData::unlockedRick,
     kAlways | Bit(SkinSlot::backHead) | Bit(SkinSlot::face) | Bit(SkinSlot::backUpperArm) |
         Bit(SkinSlot::backForearm) | Bit(SkinSlot::frontUpperArm) | Bit(SkinSlot::frontForearm)},
    {48, {"Soviet Hat"}, 10, &SaveData::unlockedSovietHat,
     kAlways | Bit(SkinSlot::neck) | Bit(SkinSlot::backHead) | Bit(SkinSlot::face) | Bit(SkinSlot::frontHead) |
         kArms},
    {49, {"Skull Mask"}, 15, &SaveData::unlockedSkull,
     kAlways | Bit(SkinSlot::neck) | Bit(SkinSlot::face) | Bit(SkinSlot::backUpperArm) | Bit(SkinSlot::backHand) |
         Bit(SkinSlot::frontUpperArm) | Bit(SkinSlot::frontHand)},
    {50, {"Resolute Ninja Clothes"}, 70, &SaveData::unlockedResoluteNinja,
     kAlways | Bit(SkinSlot::neck) | Bit(SkinSlot::face) | Bit(SkinSlot::frontHead) |
         Bit(SkinSlot::backUpperArm) | Bit(SkinSlot::backForearm) | Bit(SkinSlot::frontUpperArm) |
         Bit(SkinSlot::frontForearm)},
    {51, {"Sand Lover Clothes"}, 40, &SaveData::unlockedSandLover,
     kAlways | Bit(SkinSlot::face) | Bit(SkinSlot::frontHead) | Bit(SkinSlot::backUpperArm) |
         Bit(SkinSlot::backForearm) | Bit(SkinSlot::frontUpperArm) | Bit(SkinSlot::frontForearm)},
    {52, {"Ashwalker Costume"}, 90, &SaveData::unlockedAshwalker,
     kAlways | Bit(SkinSlot::frontHead) | kArms},
    {53, {"Commander Uniform"}, 50, &SaveData::unlockedCommander,
     kAlways | Bit(SkinSlot::neck) | Bit(SkinSlot::face) | Bit(SkinSlot::frontHead) | kArms},
    {80, {"Cutting Tool Mask"}, 25, &SaveData::unlockedCuttingTool,
     kAlways | Bit(SkinSlot::neck) | Bit(SkinSlot::face) | kArms},
    {81, {"Space Ninja Clothes"}, 30, &SaveData::unlockedSpaceNinja,
     kAlways | Bit(SkinSlot::backHead) | Bit(SkinSlot::frontHead) | Bit(SkinSlot::backUpperArm) |
         Bit(SkinSlot::backForearm) | Bit(SkinSlot::frontUpperArm) | Bit(SkinSlot::frontForearm)},
    {100, {"Cowboy"}, 40, &SaveData::unlockedCowboy,
     kAlways | Bit(SkinSlot::neck) | Bit(SkinSlot::face) | Bit(SkinSlot::frontHead) |
         Bit(SkinSlot::backUpperArm) | Bit(SkinSlot::frontUpperArm)},
};
// The first number of a row is not its position. These numbers are shared out over all the lists
// from items to materials without a repeat, which is why they jump here from 24 to 31 and then to
// 98. The last number follows the row order, from 4 for Forest to 8 for Sunset.
const CatalogueTables::ArenaRow kArenas[] = {
    {21, {"Forest"}, 0, nullptr, 4},
    {22, {"Mountains"}, 30, &SaveData::unlockedMountains, 5},
    {24, {"Desert"}, 50, &SaveData::unlockedDesert, 6},
    {31, {"Cave"}, 75, &SaveData::unlockedCave, 7},
    {98, {"Sunset"}, 60, &SaveData::unlockedSunset, 8},
};
// The second number starts again at 0 in each list of this row type and equals the row's position,
// while the first is the one that is unique over the lists.
const CatalogueTables::CodedRow kGems[] = {
    {90, 0, {"Normal Gem"}, 0, nullptr},
    {91, 1, {"Melee Gem"}, 25, &SaveData::unlockedMeleeGem},
};
// Rock shows the two numbers apart: 101 comes after a gap in the first column, yet its second
// number is 6, straight after the 5 of Glass. A row put in the middle would break the match
// between second number and position.
const CatalogueTables::CodedRow kMaterials[] = {
    {92, 0, {"Wood"}, 0, nullptr},
    {93, 1, {"Metal"}, 40, &SaveData::unlockedMetal},
    {94, 2, {"Grass"}, 15, &SaveData::unlockedGrass},
    {95, 3, {"Rubber"}, 30, &SaveData::unlockedRubber},
    {96, 4, {"Plastic"}, 25, &SaveData::unlockedPlastic},
    {97, 5, {"Glass"}, 30, &SaveData::unlockedGlass},
    {101, 6, {"Rock"}, 40, &SaveData::unlockedRock},
    {102, 7, {"Carton"}, 25, &SaveData::unlockedCarton},
    {103, 8, {"Cotton"}, 20, &SaveData::unlockedCotton},
};

// These rows have neither a number that is unique over the lists nor a SaveData member, so nothing
// in them points into a save.
const CatalogueTables::DestructibleRow kDestructibles[] = {
    {{"Vase"}, 15},
    {{"Box"}, 15},
};

// Each word becomes the end of a text key, so changing one changes which texts are looked up. The
// order is that of the lists from items to materials; destructibles have no kind here.
const CatalogueTables::KindTexts kKinds[] = {
    {"item"}, {"pose"}, {"skin"}, {"arena"}, {"gem"}, {"material"},
};

// A row added or dropped stops the build until the count is changed too, for example from 52 to 53
// after one more item. The counts do not notice two rows that have swapped places, so the order of
// the items, which saves depend on, has to be kept by hand.
static_assert(std::size(kItems) == 52 && std::size(kPoses) == 8 && std::size(kSkins) == 19);
static_assert(std::size(kDestructibles) == 2 && std::size(kArenas) == 5);
static_assert(std::size(kGems) == 2 && std::size(kMaterials) == 9 && std::size(kKinds) == 6);

} // namespace

// The span covers the whole static array, so it knows the row count and stays valid for the whole
// run, as do pointers to its rows. An index into it is the list position: Items()[8] is the Axe,
// whose own first number is 23.
std::span<const CatalogueTables::ItemRow> CatalogueTables::Items() { return kItems; }
std::span<const CatalogueTables::PoseRow> CatalogueTables::Poses() { return kPoses; }
std::span<const CatalogueTables::SkinRow> CatalogueTables::Skins() { return kSkins; }
std::span<const CatalogueTables::DestructibleRow> CatalogueTables::Destructibles() { return kDestructibles; }
std::span<const CatalogueTables::ArenaRow> CatalogueTables::Arenas() { return kArenas; }
// Gems and materials share one row type, so the compiler cannot tell their spans apart; a caller
// that mixes them up gets valid rows of the wrong list.
std::span<const CatalogueTables::CodedRow> CatalogueTables::Gems() { return kGems; }
std::span<const CatalogueTables::CodedRow> CatalogueTables::Materials() { return kMaterials; }
std::span<const CatalogueTables::KindTexts> CatalogueTables::Kinds() { return kKinds; }

// Joins the list's name and the row's unlockName with a dot: "item" and "Bottle" give
// "item.Bottle". Spaces and hyphens stay as they are, so "Deck of Cards" makes a key with spaces
// in it. Renaming a row therefore also changes the key its text is found under.
std::string CatalogueTables::NameKey(std::string_view list, const Names& names) {
    return std::string(list) + "." + names.unlockName;
}

// The language comes in as a name and is turned into the value GameTexts expects on each call;
// nothing is cached, so a new language takes effect with the next call. The key lives only for the
// length of this call, and the returned view is the one GameTexts::Get gives.
std::string_view CatalogueTables::LocalizedName(std::string_view list, const Names& names,
                                                const std::string& language) {
    return GameTexts::Get(NameKey(list, names), LanguageNamed(language));
}

// The prefix keeps a kind's two texts apart: "skin" gives "group.skin" here and "banner.skin" from
// BannerKey.
std::string CatalogueTables::GroupKey(const KindTexts& kind) { return std::string("group.") + kind.kind; }
std::string CatalogueTables::BannerKey(const KindTexts& kind) { return std::string("banner.") + kind.kind; }

// Works like LocalizedName, but the key depends on the kind alone, so all rows of one kind share
// this text.
std::string_view CatalogueTables::GroupName(const KindTexts& kind, const std::string& language) {
    return GameTexts::Get(GroupKey(kind), LanguageNamed(language));
}

// Differs from GroupName only in the key's prefix, so a kind needs a text under both keys.
std::string_view CatalogueTables::BannerTitle(const KindTexts& kind, const std::string& language) {
    return GameTexts::Get(BannerKey(kind), LanguageNamed(language));
}
