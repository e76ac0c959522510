#pragma once
// The player's whole persistent state: souls, settings, choices and one owned-flag per
// lockable catalogue entry. It lives field by field in the preferences store and, for the
// cloud, as one MS-NRBF object (progression's SaveDataBundle). The record and the one current
// copy sit here, under everything, because the settings every layer reads are its fields;
// how it is stored, loaded and synced stays with progression.
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace vm {
class Preferences;
}

// Every field once, in declaration order, which is also the order of the byte form:
// INT/FLOAT/STRING(name, key, default), SETTING(name, key, default) for a bool read as true
// only when its key holds exactly 1, OWNED(name, key) for an owned-flag (default false,
// true when its key holds anything but 0).
#define VELMORA_SAVE_DATA_FIELDS(INT, FLOAT, STRING, SETTING, OWNED) \
    INT(souls, "Souls", 0) \
    INT(difficulty, "Difficulty", 0) \
    FLOAT(color_r, "Color R", 0.0f) \
    FLOAT(color_g, "Color G", 1.0f) \
    FLOAT(color_b, "Color B", 0.0f) \
    SETTING(isUsingAmmo, "Is Using Ammo", false) \
    SETTING(garbageCollection, "Garbage", true) \
    FLOAT(gameplaySpeed, "Gameplay Speed", 1.0f) \
    INT(savedGoalItemID, "Goal Item Name", -1) \
    INT(selectedBodyMaterial, "Body Material", 0) \
    INT(selectedGem, "Gem Type", 0) \
    INT(selectedMusicTrack, "Music Track", 0) \
    STRING(lastMusicTrackName, "Last Music Track Name", "Nighttime Escape") \
    SETTING(muzzleFlashes, "Graphics Muzzle Flashes", true) \
    SETTING(containers, "Graphics Containers", true) \
    SETTING(chips, "Graphics Characters Chips", true) \
    SETTING(junk, "Destructibles", false) \
    SETTING(juice, "Juice", true) \
    SETTING(joystick, "Joystick", true) \
    INT(selectedBackItem, "Selected B Item", 1) \
    INT(selectedFrontItem, "Selected F Item", 0) \
    INT(selectedMeleeItem, "Selected Melee Item", 0) \
    INT(selectedPose, "Selected Pose", 0) \
    INT(selectedSkin, "Selected Skin", 0) \
    INT(selectedHead, "Selected Head Skin", 0) \
    INT(selectedFace, "Selected Face Skin", 0) \
    INT(selectedTorso, "Selected Torso Skin", 0) \
    INT(selectedHands, "Selected Hands Skin", 0) \
    INT(selectedLegs, "Selected Legs Skin", 0) \
    INT(selectedFeet, "Selected Feet Skin", 0) \
    INT(selectedOpponentBackItem, "Selected Opponent B Item", 1) \
    INT(selectedOpponentFrontItem, "Selected Opponent F Item", 0) \
    INT(selectedOpponentMeleeItem, "Selected Opponent Melee Item", 0) \
    INT(selectedOpponentPose, "Selected Opponent Pose", 0) \
    INT(selectedOpponentSkin, "Selected Opponent Skin", 0) \
    INT(selectedOpponentMaterial, "Selected Opponent Material", 0) \
    SETTING(sounds, "Sounds", true) \
    SETTING(music, "Music", true) \
    INT(gameMode, "Game Mode", 3) \
    INT(selectedArena, "Selected Battle Arena", -1) \
    SETTING(sawTutorial, "Saw Tutorial", false) \
    SETTING(usesRandomEquipment, "Player Uses Random Equipment", false) \
    SETTING(opponentUsesRandomClothesParts, "Opponent Uses Random Clothes Parts", false) \
    SETTING(talking, "Talking", false) \
    INT(opponentSetting, "Opponent Setting", 3) \
    STRING(chosenLanguage, "Language", "English") /* replaced by the system language */ \
    SETTING(screenShaking, "Shaking", true) \
    INT(limbsHealth, "Limbs Health", 4) \
    FLOAT(soundsVolume, "Sounds Volume", 0.0f) \
    FLOAT(musicVolume, "Music Volume", 0.0f) \
    FLOAT(bounciness, "Boundaries Bounce", 2.0f) \
    FLOAT(projectilesKnockback, "Projectiles Knockback", 100.0f) \
    OWNED(unlockedKunaidur, "Unlocked Kunaidur") \
    OWNED(unlockedBoomboster, "Unlocked Boomboster") \
    OWNED(unlockedRattatacker, "Unlocked Rattatacker") \
    OWNED(unlockedMinipuffer, "Unlocked Minipuffer") \
    OWNED(unlockedBottle, "Unlocked Bottle") \
    OWNED(unlockedSnowball, "Unlocked Snowball") \
    OWNED(unlockedAxe, "Unlocked Axe") \
    OWNED(unlockedSoroka, "Unlocked Soroka") \
    OWNED(unlockedTurtler, "Unlocked Turtler") \
    OWNED(unlockedNinjuken, "Unlocked Ninjuken") \
    OWNED(unlockedSnipurus, "Unlocked Snipurus") \
    OWNED(unlockedMinipukanus, "Unlocked Minipukanus") \
    OWNED(unlockedDeckOfCards, "Unlocked Deck of Cards") \
    OWNED(unlockedDart, "Unlocked Dart") \
    OWNED(unlockedSpear, "Unlocked Spear") \
    OWNED(unlockedGrenowcher, "Unlocked Grenowcher") \
    OWNED(unlockedBazookus, "Unlocked Bazookus") \
    OWNED(unlockedHeadknocker, "Unlocked Headknocker") \
    OWNED(unlockedKatana, "Unlocked Katana") \
    OWNED(unlockedGrenady, "Unlocked Grenady") \
    OWNED(unlockedKnifus, "Unlocked Knifus") \
    OWNED(unlockedSaberus, "Unlocked Saberus") \
    OWNED(unlockedLightwaver, "Unlocked Lightwaver") \
    OWNED(unlockedChainroller, "Unlocked Chainroller") \
    OWNED(unlockedFlamepewer, "Unlocked Flamepewer") \
    OWNED(unlockedFlameCocktail, "Unlocked Flame Cocktail") \
    OWNED(unlockedBinkgun, "Unlocked Binkgun") \
    OWNED(unlockedMustol, "Unlocked Mustol") \
    OWNED(unlockedPenetraucher, "Unlocked Penetrauncher") \
    OWNED(unlockedBallOfFire, "Unlocked Ball of Fire") \
    OWNED(unlockedIdletator, "Unlocked Idletator") \
    OWNED(unlockedHotusMomentus, "Unlocked Hotus-Momentus") \
    OWNED(unlockedBlowshooher, "Unlocked Blowshooher") \
    OWNED(unlockedTempodowner, "Unlocked Tempodowner") \
    OWNED(unlockedCrowbar, "Unlocked Crowbar") \
    OWNED(unlockedBrick, "Unlocked Brick") \
    OWNED(unlockedAutoseeker, "Unlocked Autoseeker") \
    OWNED(unlockedStickusBombus, "Unlocked Stikus-Bombus") \
    OWNED(unlockedSuckusExplodus, "Unlocked Suckus-Explodus") \
    OWNED(unlockedUzikus, "Unlocked Uzikus") \
    OWNED(unlockedAutoshotgunus, "Unlocked Autoshotgunus") \
    OWNED(unlockedMachetus, "Unlocked Machetus") \
    OWNED(unlockedGuitar, "Unlocked Guitar") \
    OWNED(unlockedSword, "Unlocked Sword") \
    OWNED(unlockedBasebatus, "Unlocked Basebatus") \
    OWNED(unlockedRubbatus, "Unlocked Rubbatus") \
    OWNED(unlockedMastablasta, "Unlocked Mastablasta") \
    OWNED(unlockedPluvakus, "Unlocked Pluvakus") \
    OWNED(unlockedSitting, "Unlocked Sitting") \
    OWNED(unlockedArrogant, "Unlocked Arrogant") \
    OWNED(unlockedLevitating, "Unlocked Levitating") \
    OWNED(unlockedLying, "Unlocked Lying") \
    OWNED(unlockedCrazy, "Unlocked Crazy") \
    OWNED(unlockedSittingOnGround, "Unlocked Sitting On Ground") \
    OWNED(unlockedJumping, "Unlocked Jumping") \
    OWNED(unlockedSirDonDigidon, "Unlocked Sir Don Digidon Costume") \
    OWNED(unlockedSantaClaus, "Unlocked Santa Claus Costume") \
    OWNED(unlockedWoodcutter, "Unlocked Woodcutter Costume") \
    OWNED(unlockedDounodewey, "Unlocked Dounodewey Costume") \
    OWNED(unlockedCoolGuy, "Unlocked Cool Guy") \
    OWNED(unlockedGrandson, "Unlocked Grandson Clothes") \
    OWNED(unlockedPowersuit, "Unlocked Power Suit") \
    OWNED(unlockedNinja, "Unlocked Ninja Costume") \
    OWNED(unlockedRick, "Unlocked Mad Scientist Clothes") \
    OWNED(unlockedSovietHat, "Unlocked Soviet Hat") \
    OWNED(unlockedSkull, "Unlocked Skull Mask") \
    OWNED(unlockedResoluteNinja, "Unlocked Resolute Ninja Clothes") \
    OWNED(unlockedSandLover, "Unlocked Sand Lover Clothes") \
    OWNED(unlockedAshwalker, "Unlocked Ashwalker Costume") \
    OWNED(unlockedCommander, "Unlocked Commander Uniform") \
    OWNED(unlockedCuttingTool, "Unlocked Cutting Tool Mask") \
    OWNED(unlockedSpaceNinja, "Unlocked Space Ninja Clothes") \
    OWNED(unlockedMountains, "Unlocked Mountains") \
    OWNED(unlockedDesert, "Unlocked Desert") \
    OWNED(unlockedCave, "Unlocked Cave") \
    OWNED(unlockedMeleeGem, "Unlocked Melee Gem") \
    OWNED(unlockedMetal, "Unlocked Metal") \
    OWNED(unlockedGrass, "Unlocked Grass") \
    OWNED(unlockedRubber, "Unlocked Rubber") \
    OWNED(unlockedPlastic, "Unlocked Plastic") \
    OWNED(unlockedGlass, "Unlocked Glass") \
    OWNED(unlockedSunset, "Unlocked Sunset") \
    OWNED(unlockedGrassSword, "Unlocked Grass Sword") \
    OWNED(unlockedCowboy, "Unlocked Cowboy") \
    OWNED(unlockedRock, "Unlocked Rock") \
    OWNED(unlockedCarton, "Unlocked Carton") \
    OWNED(unlockedCotton, "Unlocked Cotton") \
    OWNED(unlockedTesler, "Unlocked Tesler")

class SaveData;

enum class SaveFieldKind { Int, Float, String, Setting, Owned };

struct SaveDataField {
    using Member = std::variant<int SaveData::*, float SaveData::*, std::string SaveData::*, bool SaveData::*>;
    std::string_view name; // the member name, also used in the byte form
    std::string_view key;  // the preferences key
    SaveFieldKind kind;
    Member member;
};

class SaveData {
public:
    static constexpr std::size_t kFieldCount = 140;

    // A record filled from the process-wide store (vm::Prefs()).
    SaveData();
    // A record filled from `store`: missing keys take the defaults of the field list.
    explicit SaveData(const vm::Preferences& store);
    // A record with every default, as an empty store would give (the language is the system's).
    static SaveData Defaults();

    // Writes all fields under their keys; does not flush the store.
    void Save() const;
    void Save(vm::Preferences& store) const;

    // Reads the owned-flags again; the other fields keep their values.
    void LoadUnlocks();
    void LoadUnlocks(const vm::Preferences& store);

    // Field by field; floats compare by their bits so a record equals its copy.
    bool operator==(const SaveData& other) const;

    static std::span<const SaveDataField, kFieldCount> Fields();

    // The current record (also SaveDataBundle::saveData). Do not keep a reference across a
    // cloud load, which replaces it.
    static SaveData current;

#define VELMORA_SAVE_DECLARE_INT(name, key, value) int name = value;
#define VELMORA_SAVE_DECLARE_FLOAT(name, key, value) float name = value;
#define VELMORA_SAVE_DECLARE_STRING(name, key, value) std::string name = value;
#define VELMORA_SAVE_DECLARE_BOOL(name, key, value) bool name = value;
#define VELMORA_SAVE_DECLARE_OWNED(name, key) bool name = false;
    VELMORA_SAVE_DATA_FIELDS(VELMORA_SAVE_DECLARE_INT, VELMORA_SAVE_DECLARE_FLOAT, VELMORA_SAVE_DECLARE_STRING,
                             VELMORA_SAVE_DECLARE_BOOL, VELMORA_SAVE_DECLARE_OWNED)
#undef VELMORA_SAVE_DECLARE_INT
#undef VELMORA_SAVE_DECLARE_FLOAT
#undef VELMORA_SAVE_DECLARE_BOOL
#undef VELMORA_SAVE_DECLARE_STRING
#undef VELMORA_SAVE_DECLARE_OWNED

private:
    struct Blank {};
    explicit SaveData(Blank) {}
};

inline SaveData SaveData::current = SaveData::Defaults();
