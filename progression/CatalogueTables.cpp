/*
 * Holds the fixed catalogue of weapons, poses, skins, arenas, gems, materials and destructibles as
 * constant arrays and hands them out as read-only spans. A row's position and its leading id are
 * separate numbers: Axe has id 23 but sits at position 8. Ids are unique across the tables that
 * carry them and have gaps, so an id can't serve as an index. Rows that can be unlocked point at
 * their own SaveData field; a null pointer goes together with a 0 after the names. LocalizedName
 * then picks the text to show from a row's names.
 */
#include "progression/CatalogueTables.h"

#include <string>

namespace {

// Gives each slot its own bit, so a set of slots fits in one 32-bit mask: a slot with value 3
// becomes 1u << 3 = 8. Slot values must stay within 0 to 31, because a larger shift is undefined.
// Code that tests a mask has to derive its bit from the same enum value, or it will look at
// another slot.
constexpr std::uint32_t Bit(SkinSlot s) { return 1u << static_cast<int>(s); }

// Every skin dresses the hips, the spine, the chest and both legs and feet.
constexpr std::uint32_t kAlways = Bit(SkinSlot::hips) | Bit(SkinSlot::spine) | Bit(SkinSlot::chest) |
                                  Bit(SkinSlot::backThigh) | Bit(SkinSlot::backShin) | Bit(SkinSlot::backFoot) |
                                  Bit(SkinSlot::frontThigh) | Bit(SkinSlot::frontShin) | Bit(SkinSlot::frontFoot);
// Both arms in full, six slots. Skins that cover only part of the arms list single slots instead,
// as Woodcutter does with the two upper arms. Combining this with a slot it already holds changes
// nothing.
constexpr std::uint32_t kArms = Bit(SkinSlot::backUpperArm) | Bit(SkinSlot::backForearm) | Bit(SkinSlot::backHand) |
                                Bit(SkinSlot::frontUpperArm) | Bit(SkinSlot::frontForearm) | Bit(SkinSlot::frontHand);

// Rows in list order: the position of a row is stored in saves, so rows are only ever appended.
const CatalogueTables::ItemRow kItems[] = {
    {0, {"Nothing", "Nothing", "Ничего"}, 0, nullptr, false, false},
    {1, {"Pulalker", "Pulalker", "Пулялкер"}, 0, nullptr, false, false},
    {2, {"Kunaidur", "Kunaidus", "Кунайдус"}, 20, &SaveData::unlockedKunaidur, false, false},
    {3, {"Boomboster", "Boombuster", "Бумбастер"}, 40, &SaveData::unlockedBoomboster, false, true},
    {4, {"Rattatacker", "Rattatacker", "Раттатакер"}, 60, &SaveData::unlockedRattatacker, false, true},
    {5, {"Minipuffer", "Minipuffer", "Минипаффер"}, 30, &SaveData::unlockedMinipuffer, false, false},
    {6, {"Bottle", "Bottlus", "Бутылкус"}, 15, &SaveData::unlockedBottle, false, false},
    {7, {"Snowball", "Snowballus", "Снежокус"}, 10, &SaveData::unlockedSnowball, false, false},
    {23, {"Axe", "Axus", "Топорус"}, 35, &SaveData::unlockedAxe, false, false},
    {29, {"Soroka", "Soroker", "Сорокер"}, 60, &SaveData::unlockedSoroka, false, true},
    {30, {"Turtler", "Tortoizus", "Черепахер"}, 80, &SaveData::unlockedTurtler, false, false},
    {34, {"Ninjuken", "Ninjakus", "Ниндзякус"}, 30, &SaveData::unlockedNinjuken, false, false},
    {36, {"Snipurus", "Sniperer", "Снайперер"}, 80, &SaveData::unlockedSnipurus, false, true},
    {37, {"Minipukanus", "Minipukaner", "Минипуканер"}, 60, &SaveData::unlockedMinipukanus, false, true},
    {38, {"Deck of Cards", "Deckocardus", "Колодокартус"}, 25, &SaveData::unlockedDeckOfCards, false, false},
    {39, {"Dart", "Dartus", "Дротикус"}, 20, &SaveData::unlockedDart, false, false},
    {40, {"Spear", "Spearus", "Копьекус"}, 30, &SaveData::unlockedSpear, false, false},
    {41, {"Grenowcher", "Grenader", "Гранатер"}, 70, &SaveData::unlockedGrenowcher, false, false},
    {42, {"Bazookus", "Bazooker", "Базукер"}, 90, &SaveData::unlockedBazookus, false, true},
    {54, {"Headknocker", "Headknockos", "Побашкетос"}, 25, &SaveData::unlockedHeadknocker, true, false},
    {55, {"Katana", "Katanos", "Катанос"}, 50, &SaveData::unlockedKatana, true, false},
    {57, {"Grenady", "Grenadus", "Гранатус"}, 80, &SaveData::unlockedGrenady, false, false},
    {58, {"Knifus", "Knifus", "Ножус"}, 40, &SaveData::unlockedKnifus, false, false},
    {59, {"Saberus", "Saberos", "Саблякос"}, 35, &SaveData::unlockedSaberus, true, false},
    {60, {"Lightwaver", "Lightwavos", "Светомахос"}, 60, &SaveData::unlockedLightwaver, true, false},
    {61, {"Chainroller", "Chainrollos", "Цепевертос"}, 50, &SaveData::unlockedChainroller, true, false},
    {62, {"Flamepewer", "Flamespittler", "Огнеплюйер"}, 90, &SaveData::unlockedFlamepewer, false, true},
    {63, {"Flame Cocktail", "Molotovus", "Молотовус"}, 90, &SaveData::unlockedFlameCocktail, false, false},
    {64, {"Binkgun", "Binkguner", "Бинкганер"}, 80, &SaveData::unlockedBinkgun, false, false},
    {65, {"Mustol", "Mushkoter", "Мушкотер"}, 45, &SaveData::unlockedMustol, false, false},
    {66, {"Penetrauncher", "Penetrauncher", "Пенетраучер"}, 50, &SaveData::unlockedPenetraucher, false, true},
    {67, {"Ball of Fire", "Fireballus", "Фаерболус"}, 60, &SaveData::unlockedBallOfFire, false, false},
    {68, {"Idletator", "Idletater", "Узбагойтер"}, 80, &SaveData::unlockedIdletator, false, true},
    {69, {"Hotus-Momentus", "Hotsmomenter", "Обожотер"}, 70, &SaveData::unlockedHotusMomentus, false, true},
    {70, {"Blowshooher", "Blowshooher", "Шухерер"}, 70, &SaveData::unlockedBlowshooher, false, true},
    {71, {"Tempodowner", "Temperdowner", "Остудитер"}, 80, &SaveData::unlockedTempodowner, false, false},
    {72, {"Crowbar", "Crowbaros", "Ломос"}, 30, &SaveData::unlockedCrowbar, true, false},
    {73, {"Brick", "Brickus", "Кирпичус"}, 15, &SaveData::unlockedBrick, false, false},
    {74, {"Autoseeker", "Autoseeker", "Находитер"}, 90, &SaveData::unlockedAutoseeker, false, false},
    {75, {"Stikus-Bombus", "Stickobombus", "Прилибомбус"}, 80, &SaveData::unlockedStickusBombus, false, false},
    {76, {"Suckus-Explodus", "Suckusexplodus", "Всосунус"}, 90, &SaveData::unlockedSuckusExplodus, false, false},
    {77, {"Uzikus", "Uziker", "Узикер"}, 70, &SaveData::unlockedUzikus, false, false},
    {82, {"Autoshotgunus", "Autoshotguner", "Автодробовер"}, 90, &SaveData::unlockedAutoshotgunus, false, true},
    {83, {"Machetus", "Machetos", "Мачетос"}, 40, &SaveData::unlockedMachetus, true, false},
    {84, {"Guitar", "Guitaros", "Гитарос"}, 40, &SaveData::unlockedGuitar, true, false},
    {85, {"Sword", "Swordos", "Мечос"}, 30, &SaveData::unlockedSword, true, false},
    {86, {"Basebatus", "Basebatos", "Бейсбитос"}, 50, &SaveData::unlockedBasebatus, true, false},
    {87, {"Rubbatus", "Rubberos", "Резбитос"}, 25, &SaveData::unlockedRubbatus, true, false},
    {88, {"Mastablasta", "Mastablaster", "Мастербластер"}, 75, &SaveData::unlockedMastablasta, false, false},
    {89, {"Pluvakus", "Spittaker", "Плювакер"}, 90, &SaveData::unlockedPluvakus, false, true},
    {99, {"Grass Sword", "Grascutos", "Траворезос"}, 45, &SaveData::unlockedGrassSword, true, false},
    {104, {"Tesler", "Tesler", "Теслер"}, 90, &SaveData::unlockedTesler, false, true},
};
// Starts like an item row: id, names, number, save field. The last number is the row's position
// plus one: Levitating is at position 3 and has 4, while its id is 25. A new pose at the end would
// continue with 9 and needs an id that no other table uses. Standing has no save field, so code
// must test the pointer before applying it to a SaveData.
const CatalogueTables::PoseRow kPoses[] = {
    {8, {"Standing", "Standing", "Стоячая"}, 0, nullptr, 1},
    {9, {"Sitting", "On one's hunkers", "На корточках"}, 20, &SaveData::unlockedSitting, 2},
    {10, {"Arrogant", "Arrogant", "Высокомерная"}, 15, &SaveData::unlockedArrogant, 3},
    {25, {"Levitating", "Levitating", "Левитирующая"}, 30, &SaveData::unlockedLevitating, 4},
    {26, {"Lying", "Lying", "Лежачая"}, 50, &SaveData::unlockedLying, 5},
    {32, {"Crazy", "Crazy", "Безумная"}, 40, &SaveData::unlockedCrazy, 6},
    {78, {"Sitting On Ground", "Sitting On Ground", "Сидя на земле"}, 20, &SaveData::unlockedSittingOnGround, 7},
    {79, {"Jumping", "Jumping", "Прыгучая"}, 40, &SaveData::unlockedJumping, 8},
};
// The mask at the end of a row tells which slots the skin dresses. Santa Claus has the nine of
// kAlways, the face, the front head and the six arm slots, 17 in all, which leaves out the neck
// and the back head. Arm slots come in pairs, so a back upper arm is never listed without the
// front one; head slots don't, as Mad Scientist has the back head but not the front. Names are no
// guide to the mask: Soviet Hat covers the same 19 slots as Nothing. The save field can't be told
// from the label either, as unlockedRick shows.
const CatalogueTables::SkinRow kSkins[] = {
    {11, {"Nothing", "Nothing", "Ничего"}, 0, nullptr,
     kAlways | Bit(SkinSlot::neck) | Bit(SkinSlot::backHead) | Bit(SkinSlot::face) | Bit(SkinSlot::frontHead) |
         kArms},
    {12, {"Sir Don Digidon Costume", "Sir Don Digidon", "Сэр Дон Дигидон"}, 40, &SaveData::unlockedSirDonDigidon,
     kAlways | Bit(SkinSlot::frontHead) | Bit(SkinSlot::backUpperArm) | Bit(SkinSlot::backHand) |
         Bit(SkinSlot::frontUpperArm) | Bit(SkinSlot::frontHand)},
    {13, {"Santa Claus Costume", "Santa", "Санта"}, 25, &SaveData::unlockedSantaClaus,
     kAlways | Bit(SkinSlot::face) | Bit(SkinSlot::frontHead) | kArms},
    {27, {"Woodcutter Costume", "Woodcutter", "Дровосек"}, 20, &SaveData::unlockedWoodcutter,
     kAlways | Bit(SkinSlot::frontHead) | Bit(SkinSlot::backUpperArm) | Bit(SkinSlot::frontUpperArm)},
    {35, {"Dounodewey Costume", "Dounodewey", "Дуюнодэвей"}, 60, &SaveData::unlockedDounodewey,
     kAlways | Bit(SkinSlot::neck) | Bit(SkinSlot::face) | kArms},
    {43, {"Cool Guy", "Killing Machine", "Уничтожитель"}, 40, &SaveData::unlockedCoolGuy,
     kAlways | Bit(SkinSlot::backHead) | Bit(SkinSlot::face) | Bit(SkinSlot::frontHead) | kArms},
    {44, {"Grandson Clothes", "Grandson", "Внучок"}, 10, &SaveData::unlockedGrandson,
     kAlways | Bit(SkinSlot::frontHead) | Bit(SkinSlot::backUpperArm) | Bit(SkinSlot::frontUpperArm)},
    {45, {"Power Suit", "Nano-Musculator", "Нано-мускулитор"}, 60, &SaveData::unlockedPowersuit,
     kAlways | Bit(SkinSlot::neck) | Bit(SkinSlot::face) | kArms},
    {46, {"Ninja Costume", "Armored Ninja", "Бронированный ниндзя"}, 80, &SaveData::unlockedNinja,
     kAlways | Bit(SkinSlot::neck) | Bit(SkinSlot::face) | Bit(SkinSlot::backForearm) | Bit(SkinSlot::backHand) |
         Bit(SkinSlot::frontForearm) | Bit(SkinSlot::frontHand)},
    {47, {"Mad Scientist Clothes", "Mad Scientist", "Безумный ученый"}, 40, &SaveData::unlockedRick,
     kAlways | Bit(SkinSlot::backHead) | Bit(SkinSlot::face) | Bit(SkinSlot::backUpperArm) |
         Bit(SkinSlot::backForearm) | Bit(SkinSlot::frontUpperArm) | Bit(SkinSlot::frontForearm)},
    {48, {"Soviet Hat", "Soviet Man", "Совок"}, 10, &SaveData::unlockedSovietHat,
     kAlways | Bit(SkinSlot::neck) | Bit(SkinSlot::backHead) | Bit(SkinSlot::face) | Bit(SkinSlot::frontHead) |
         kArms},
    {49, {"Skull Mask", "Mr. Skull", "Мистер Череп"}, 15, &SaveData::unlockedSkull,
     kAlways | Bit(SkinSlot::neck) | Bit(SkinSlot::face) | Bit(SkinSlot::backUpperArm) | Bit(SkinSlot::backHand) |
         Bit(SkinSlot::frontUpperArm) | Bit(SkinSlot::frontHand)},
    {50, {"Resolute Ninja Clothes", "Resolute Ninja", "Целеустремленный ниндзя"}, 70, &SaveData::unlockedResoluteNinja,
     kAlways | Bit(SkinSlot::neck) | Bit(SkinSlot::face) | Bit(SkinSlot::frontHead) |
         Bit(SkinSlot::backUpperArm) | Bit(SkinSlot::backForearm) | Bit(SkinSlot::frontUpperArm) |
         Bit(SkinSlot::frontForearm)},
    {51, {"Sand Lover Clothes", "Sandlover", "Песколюб"}, 40, &SaveData::unlockedSandLover,
     kAlways | Bit(SkinSlot::face) | Bit(SkinSlot::frontHead) | Bit(SkinSlot::backUpperArm) |
         Bit(SkinSlot::backForearm) | Bit(SkinSlot::frontUpperArm) | Bit(SkinSlot::frontForearm)},
    {52, {"Ashwalker Costume", "Ashwalker", "Пеплоход"}, 90, &SaveData::unlockedAshwalker,
     kAlways | Bit(SkinSlot::frontHead) | kArms},
    {53, {"Commander Uniform", "Commander", "Командир"}, 50, &SaveData::unlockedCommander,
     kAlways | Bit(SkinSlot::neck) | Bit(SkinSlot::face) | Bit(SkinSlot::frontHead) | kArms},
    {80, {"Cutting Tool Mask", "Cutting Disc", "Режущий диск"}, 25, &SaveData::unlockedCuttingTool,
     kAlways | Bit(SkinSlot::neck) | Bit(SkinSlot::face) | kArms},
    {81, {"Space Ninja Clothes", "Space Ninja", "Космический ниндзя"}, 30, &SaveData::unlockedSpaceNinja,
     kAlways | Bit(SkinSlot::backHead) | Bit(SkinSlot::frontHead) | Bit(SkinSlot::backUpperArm) |
         Bit(SkinSlot::backForearm) | Bit(SkinSlot::frontUpperArm) | Bit(SkinSlot::frontForearm)},
    {100, {"Cowboy", "Cowboy", "Ковбой"}, 40, &SaveData::unlockedCowboy,
     kAlways | Bit(SkinSlot::neck) | Bit(SkinSlot::face) | Bit(SkinSlot::frontHead) |
         Bit(SkinSlot::backUpperArm) | Bit(SkinSlot::frontUpperArm)},
};
// The last number is the position plus four, running from 4 for Forest to 8 for Sunset. Sunset
// shows how a row is added: it has id 98, far above Cave's 31, and simply follows it at the end,
// so the positions of the older arenas stay as they were.
const CatalogueTables::ArenaRow kArenas[] = {
    {21, {"Forest", "Field", "Поле"}, 0, nullptr, 4},
    {22, {"Mountains", "Mountains", "Горы"}, 30, &SaveData::unlockedMountains, 5},
    {24, {"Desert", "Desert", "Пустыня"}, 50, &SaveData::unlockedDesert, 6},
    {31, {"Cave", "Cave", "Пещера"}, 75, &SaveData::unlockedCave, 7},
    {98, {"Sunset", "Sunset", "Закат"}, 60, &SaveData::unlockedSunset, 8},
};
// The second number is the row's code, and it equals the position: 0 and 1 here. Keep the two in
// step when adding a gem, so that lookup by code and lookup by position agree.
const CatalogueTables::CodedRow kGems[] = {
    {90, 0, {"Normal Gem", "Jump Gem", "Камень прыжка"}, 0, nullptr},
    {91, 1, {"Melee Gem", "Fight Gem", "Камень битвы"}, 25, &SaveData::unlockedMeleeGem},
};
// Codes run from 0 to 8 and equal the positions, while the ids jump: Glass has id 97 and code 5,
// and Rock, the next row, has id 101 and code 6. Ids 98 to 100 belong to Sunset, Grass Sword and
// Cowboy in other tables, so subtracting 92 from an id gives the right code only up to Glass.
const CatalogueTables::CodedRow kMaterials[] = {
    {92, 0, {"Wood", "Wood", "Дерево"}, 0, nullptr},
    {93, 1, {"Metal", "Metal", "Металл"}, 40, &SaveData::unlockedMetal},
    {94, 2, {"Grass", "Grass", "Трава"}, 15, &SaveData::unlockedGrass},
    {95, 3, {"Rubber", "Rubber", "Резина"}, 30, &SaveData::unlockedRubber},
    {96, 4, {"Plastic", "Plastic", "Пластик"}, 25, &SaveData::unlockedPlastic},
    {97, 5, {"Glass", "Glass", "Стекло"}, 30, &SaveData::unlockedGlass},
    {101, 6, {"Rock", "Rock", "Камень"}, 40, &SaveData::unlockedRock},
    {102, 7, {"Carton", "Carton", "Картон"}, 25, &SaveData::unlockedCarton},
    {103, 8, {"Cotton", "Cotton", "Хлопок"}, 20, &SaveData::unlockedCotton},
};

// These rows have neither an id nor a save field, just names and a number, so there is no unlock
// state to look up for them and the position is what tells them apart.
const CatalogueTables::DestructibleRow kDestructibles[] = {
    {{"Vase", "Vase", "Ваза"}, 15},
    {{"Box", "Box", "Ящик"}, 15},
};

// One row per table that has ids, in the order item, pose, skin, arena, gem, material;
// destructibles have none. The first text is a key and differs from the label shown to players:
// "item" is labelled Weapon and "skin" is labelled Clothes. Each row then has the label in English
// and Russian, followed by the unlock headline in the same two languages.
const CatalogueTables::KindTexts kKinds[] = {
    {"item", "Weapon", "Оружие", "YOU'VE UNLOCKED NEW WEAPON", "ВЫ ОТКРЫЛИ НОВОЕ ОРУЖИЕ"},
    {"pose", "Pose", "Поза", "YOU'VE UNLOCKED NEW POSE", "ВЫ ОТКРЫЛИ НОВУЮ ПОЗУ"},
    {"skin", "Clothes", "Одежда", "YOU'VE UNLOCKED NEW SKIN", "ВЫ ОТКРЫЛИ НОВУЮ ОДЕЖДУ"},
    {"arena", "Arena", "Арена", "YOU'VE UNLOCKED NEW ARENA", "ВЫ ОТКРЫЛИ НОВУЮ АРЕНУ"},
    {"gem", "Gem", "Камень", "YOU'VE UNLOCKED NEW GEM", "ВЫ ОТКРЫЛИ НОВЫЙ КАМЕНЬ"},
    {"material", "Material", "Материал", "YOU'VE UNLOCKED NEW MATERIAL", "ВЫ ОТКРЫЛИ НОВЫЙ МАТЕРИАЛ"},
};

// Stops the build when a row is lost or added without changing the count here. Only the number of
// rows is checked: two swapped rows would pass and still change what stored positions mean. With
// 52 items the valid positions are 0 to 51, and Tesler is the last.
static_assert(std::size(kItems) == 52 && std::size(kPoses) == 8 && std::size(kSkins) == 19);
static_assert(std::size(kDestructibles) == 2 && std::size(kArenas) == 5);
static_assert(std::size(kGems) == 2 && std::size(kMaterials) == 9 && std::size(kKinds) == 6);

} // namespace

// The spans refer to static arrays, so nothing is copied and a reference to a row stays valid for
// the whole run. Of the two flags that end an item row, at most one is set: Katana, Sword and
// Guitar have the first, Snipurus and Bazookus the second, Kunaidur neither.
std::span<const CatalogueTables::ItemRow> CatalogueTables::Items() { return kItems; }
std::span<const CatalogueTables::PoseRow> CatalogueTables::Poses() { return kPoses; }
std::span<const CatalogueTables::SkinRow> CatalogueTables::Skins() { return kSkins; }
std::span<const CatalogueTables::DestructibleRow> CatalogueTables::Destructibles() { return kDestructibles; }
std::span<const CatalogueTables::ArenaRow> CatalogueTables::Arenas() { return kArenas; }
// Gems and materials share one row type, so the compiler won't notice if one list is passed for
// the other. Their codes overlap as well: code 1 is Melee Gem here and Metal in Materials(). The
// ids, 91 and 93, do tell them apart.
std::span<const CatalogueTables::CodedRow> CatalogueTables::Gems() { return kGems; }
std::span<const CatalogueTables::CodedRow> CatalogueTables::Materials() { return kMaterials; }
std::span<const CatalogueTables::KindTexts> CatalogueTables::Kinds() { return kKinds; }

// The language must match exactly, case included: "Russian" works, while "russian" or "ru" gives
// an empty string. Rows carry three texts, but just two can be reached from here. For rows of
// these tables the result points at a string literal, so the caller must not free it and may keep
// it.
const char* CatalogueTables::LocalizedName(const Names& names, const std::string& language) {
    if (language == "English") return names.english;
    if (language == "Russian") return names.russian;
    // An unknown language gives an empty string, not null, so the result can go straight into a
    // std::string. There is no fallback to English; a caller that wants one has to test for the
    // empty text.
    return "";
}
