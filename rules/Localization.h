#pragma once
// Fixed screen texts in English and Russian. A Localization component names one entry of the
// message table and keeps the text widget on its object showing it in the current language,
// every frame, so a language or shaking change shows at once without any notification. The
// words are in content/texts under the entry's key name (GameTexts).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/ui/Graphic.h"

class Localization : public vm::Component {
    VM_COMPONENT(Localization)
public:
    // The message table. Values are stored in scenes and content, so they never move.
    enum class Word : std::int32_t {
        Credits = 0,
        Change_language = 1,
        Turn_on_off_shaking = 2,
        Show_tutorial = 3,
        Edit_character = 4,
        Continue = 5,
        Ads_slider = 6,
        Support = 7,
        Quit = 8,
        Back_arm = 9,
        Front_arm = 10,
        Pose = 11,
        Hair = 12,
        Torso = 13,
        Hands = 14,
        Legs = 15,
        Feet = 16,
        Apply = 17,
        Tutorial_greeting = 18,
        Tutorial_greeting_accept = 19,
        Tutorial_greeting_decline = 20,
        Tutorial_shooting = 21,
        Tutorial_shooting_accept = 22,
        Tutorial_jumping = 23,
        Tutorial_jumping_accept = 24,
        Tutorial_slowmotion = 25,
        Tutorial_slowmotion_accept = 26,
        Tutorial_goal = 27,
        Tutorial_goal_accept = 28,
        Tutorial_souls_collection = 29,
        Tutorial_souls_collection_accept = 30,
        Tutorial_first_soul = 31,
        Tutorial_first_soul_accept = 32,
        Tutorial_flying = 33,
        Tutorial_flying_accept = 34,
        Tutorial_losing = 35,
        Tutorial_losing_accept = 36,
        Tutorial_unlocks = 37,
        Tutorial_unlocks_accept = 38,
        Tutorial_unlocked_everything = 39,
        Tutorial_unlocked_everything_accept = 40,
        Tutorial_unlocked_bugs = 41,
        Tutorial_unlocked_bugs_accept = 42,
        Credits_text = 43,
        Credits_close = 44,
        Face = 45,
        Watch_video_ad = 46,
        Slider_bounce = 47,
        Slider_health = 48,
        Use_joystick = 49,
        Sounds_option = 50,
        Music_option = 51,
        Name_label = 52,
        Difficulty = 53,
        GameplaySpeed = 54,
        GameMode = 55,
        EffectMuzzleFlashes = 56,
        EffectContainers = 57,
        EffectChips = 58,
        EffectLimbsPieces = 59,
        Velmora = 60,
        GarbageToggle = 61,
        Ammo = 62,
        GameplaySettings = 63,
        GameplaySettingsClose = 64,
        GameSettings = 65,
        DeveloperMessage1 = 66,
        DeveloperMessage2 = 67,
        Ashwalker = 68,
        Spine = 69,
        Setup_Opponent = 70,
        Opponent_Mode_Slider_Description = 71,
        Clothes = 72,
        Appear_With_Random_Equipment = 73,
        Use_Random_AI_Clothes_Instead_Of_Costumes = 74,
        Talking = 75,
        Agree_to_privacy_poilcy = 76,
        Visit_ZOLT = 77,
        Juice = 78,
        Destructibles = 79,
        Agree_to_privacy_poilcy_no = 80,
        Agree_to_privacy_poilcy_yes = 81,
        Check_privacy = 82,
        Request_shared_data = 83,
        Disagree_to_privacy_poilcy_yes = 84,
        Purchase = 85,
        Materials_soon = 86,
        Poses = 87,
        Head = 88,
        Full = 89,
        Weapons = 90,
        Melee = 91,
        Throwing = 92,
        Onehanded = 93,
        Twohanded = 94,
        Color = 95,
        Stuff = 96,
        Places = 97,
        Finish = 98,
        WatchAd = 99,
        Gems = 100,
        SlowMotioinField = 101,
        Materials = 102,
        // Short tutorial pages and prompts.
        Tutorial_shoot_prompt = 103,
        Tutorial_jump_short = 104,
        Tutorial_jump_short_accept = 105,
        Tutorial_melee_prompt = 106,
        Tutorial_flying_short = 107,
        Tutorial_flying_short_accept = 108,
        Tutorial_souls_short = 109,
        Tutorial_tap_anywhere = 110,
        Tutorial_fight_short = 111,
        Tutorial_fight_short_accept = 112,
        Tutorial_goals_short = 113,
        Tutorial_goals_short_accept = 114,
        Tutorial_pause_short = 115,
        Tutorial_pause_short_accept = 116,
        Tutorial_customize_short = 117,
        Tutorial_end_short = 118,
        Tutorial_end_short_accept = 119,
    };
    static constexpr int kWordCount = 120;

    // The widget on the same object, found on wake.
    vm::Ref<vm::UIText> text;
    // The entry shown; set in the scene.
    Word word = Word::Credits;

    Localization() = default;
    // A copy takes the entry, never the widget or the warnings of the original.
    Localization(const Localization& o) : vm::Component(o), word(o.word) {}

    void Awake() override;
    void Start() override;
    void Update() override;
    void Fields(vm::FieldVisitor& v) override;

    // Shows `word` in the current language. An entry outside the table leaves the text alone.
    void Translate();

    static bool IsInTable(Word w);
    // The entry's name in code ("Tutorial_greeting"); empty outside the table.
    static std::string_view KeyName(Word w);
    // The entry named so; nothing (and a log line) for a name not in the table.
    static std::optional<Word> WordFromKeyName(std::string_view key);

    // The text of an entry: Russian when the language is "Russian", English for any other value.
    // The shaking entry offers the opposite of the shaking setting. Empty outside the table.
    static std::string_view TextOf(Word w, std::string_view language, bool shakingEnabled);
    // The same with the current language and shaking setting, for code that writes texts itself.
    static std::string_view TextOf(Word w);

    // The settings the translations follow.
    static std::string CurrentLanguage();
    static bool IsShakingEnabled();

private:
    vm::UIText* FindText();

    bool warnedOutsideTable_ = false;
};

// The localization package: the language it is set to and the languages it knows. The game's
// own texts follow the language setting, not this; the pause menu steps through its list.
class LocalizationPackage {
public:
    static const std::vector<std::string>& Languages(); // "English", "Russian"
    static const std::string& CurrentLanguage();
    // A name not in the list is logged and the package falls back to English.
    static void SetCurrentLanguage(std::string_view language);
    // Position in Languages(), or -1.
    static int IndexOf(std::string_view language);
};
