/*
 * Maps each Word to a key of the text files and keeps the UIText on a scene object showing that
 * word's text. The component translates on waking and again every frame, so a change of language
 * or of the shaking setting in the save record appears without any notification. TextOf goes from
 * table row to key and from key to text through GameTexts, and caches the views until GameTexts
 * counts another load. LocalizationPackage stands apart: it holds a language name of its own,
 * which the component does not read.
 */
#include "rules/Localization.h"

#include <array>
#include <iterator>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "rules/GameTexts.h"
#include "rules/SaveData.h"

namespace {

using W = Localization::Word;

// The key has to match the text files letter for letter, and WordFromKeyName compares against it
// too. Spellings such as "poilcy" are therefore part of the data and cannot be changed here alone.
struct Entry {
    W word;
    const char* key; // the entry's name in code, in the scenes and in content/texts
};

// One row per entry, in value order (checked below). The shaking row's texts are the offers made
// while shaking is on; the offers made while it is off are under their own key.
constexpr Entry kTable[] = {
    {W::Credits, "Credits"},
    {W::Change_language, "Change_language"},
    {W::Turn_on_off_shaking, "Turn_on_off_shaking"},
    {W::Show_tutorial, "Show_tutorial"},
    {W::Edit_character, "Edit_character"},
    {W::Continue, "Continue"},
    {W::Ads_slider, "Ads_slider"},
    {W::Support, "Support"},
    {W::Quit, "Quit"},
    {W::Back_arm, "Back_arm"},
    {W::Front_arm, "Front_arm"},
    {W::Pose, "Pose"},
    {W::Hair, "Hair"},
    {W::Torso, "Torso"},
    {W::Hands, "Hands"},
    {W::Legs, "Legs"},
    {W::Feet, "Feet"},
    {W::Apply, "Apply"},
    {W::Tutorial_greeting, "Tutorial_greeting"},
    {W::Tutorial_greeting_accept, "Tutorial_greeting_accept"},
    {W::Tutorial_greeting_decline, "Tutorial_greeting_decline"},
    {W::Tutorial_shooting, "Tutorial_shooting"},
    {W::Tutorial_shooting_accept, "Tutorial_shooting_accept"},
    {W::Tutorial_jumping, "Tutorial_jumping"},
    {W::Tutorial_jumping_accept, "Tutorial_jumping_accept"},
    {W::Tutorial_slowmotion, "Tutorial_slowmotion"},
    {W::Tutorial_slowmotion_accept, "Tutorial_slowmotion_accept"},
    {W::Tutorial_goal, "Tutorial_goal"},
    {W::Tutorial_goal_accept, "Tutorial_goal_accept"},
    {W::Tutorial_souls_collection, "Tutorial_souls_collection"},
    {W::Tutorial_souls_collection_accept, "Tutorial_souls_collection_accept"},
    {W::Tutorial_first_soul, "Tutorial_first_soul"},
    {W::Tutorial_first_soul_accept, "Tutorial_first_soul_accept"},
    {W::Tutorial_flying, "Tutorial_flying"},
    {W::Tutorial_flying_accept, "Tutorial_flying_accept"},
    {W::Tutorial_losing, "Tutorial_losing"},
    {W::Tutorial_losing_accept, "Tutorial_losing_accept"},
    {W::Tutorial_unlocks, "Tutorial_unlocks"},
    {W::Tutorial_unlocks_accept, "Tutorial_unlocks_accept"},
    {W::Tutorial_unlocked_everything, "Tutorial_unlocked_everything"},
    {W::Tutorial_unlocked_everything_accept, "Tutorial_unlocked_everything_accept"},
    {W::Tutorial_unlocked_bugs, "Tutorial_unlocked_bugs"},
    {W::Tutorial_unlocked_bugs_accept, "Tutorial_unlocked_bugs_accept"},
    {W::Credits_text, "Credits_text"},
    {W::Credits_close, "Credits_close"},
    {W::Face, "Face"},
    {W::Watch_video_ad, "Watch_video_ad"},
    {W::Slider_bounce, "Slider_bounce"},
    {W::Slider_health, "Slider_health"},
    {W::Use_joystick, "Use_joystick"},
    {W::Sounds_option, "Sounds_option"},
    {W::Music_option, "Music_option"},
    {W::Name_label, "Name_label"},
    {W::Difficulty, "Difficulty"},
    {W::GameplaySpeed, "GameplaySpeed"},
    {W::GameMode, "GameMode"},
    {W::EffectMuzzleFlashes, "EffectMuzzleFlashes"},
    {W::EffectContainers, "EffectContainers"},
    {W::EffectChips, "EffectChips"},
    {W::EffectLimbsPieces, "EffectLimbsPieces"},
    {W::Velmora, "Velmora"},
    {W::GarbageToggle, "GarbageToggle"},
    {W::Ammo, "Ammo"},
    {W::GameplaySettings, "GameplaySettings"},
    {W::GameplaySettingsClose, "GameplaySettingsClose"},
    {W::GameSettings, "GameSettings"},
    {W::DeveloperMessage1, "DeveloperMessage1"},
    {W::DeveloperMessage2, "DeveloperMessage2"},
    {W::Ashwalker, "Ashwalker"},
    {W::Spine, "Spine"},
    {W::Setup_Opponent, "Setup_Opponent"},
    {W::Opponent_Mode_Slider_Description, "Opponent_Mode_Slider_Description"},
    {W::Clothes, "Clothes"},
    {W::Appear_With_Random_Equipment, "Appear_With_Random_Equipment"},
    {W::Use_Random_AI_Clothes_Instead_Of_Costumes, "Use_Random_AI_Clothes_Instead_Of_Costumes"},
    {W::Talking, "Talking"},
    {W::Agree_to_privacy_poilcy, "Agree_to_privacy_poilcy"},
    {W::Visit_ZOLT, "Visit_ZOLT"},
    {W::Juice, "Juice"},
    {W::Destructibles, "Destructibles"},
    {W::Agree_to_privacy_poilcy_no, "Agree_to_privacy_poilcy_no"},
    {W::Agree_to_privacy_poilcy_yes, "Agree_to_privacy_poilcy_yes"},
    {W::Check_privacy, "Check_privacy"},
    {W::Request_shared_data, "Request_shared_data"},
    {W::Disagree_to_privacy_poilcy_yes, "Disagree_to_privacy_poilcy_yes"},
    {W::Purchase, "Purchase"},
    {W::Materials_soon, "Materials_soon"},
    {W::Poses, "Poses"},
    {W::Head, "Head"},
    {W::Full, "Full"},
    {W::Weapons, "Weapons"},
    {W::Melee, "Melee"},
    {W::Throwing, "Throwing"},
    {W::Onehanded, "Onehanded"},
    {W::Twohanded, "Twohanded"},
    {W::Color, "Color"},
    {W::Stuff, "Stuff"},
    {W::Places, "Places"},
    {W::Finish, "Finish"},
    {W::WatchAd, "WatchAd"},
    {W::Gems, "Gems"},
    {W::SlowMotioinField, "SlowMotioinField"},
    {W::Materials, "Materials"},
    {W::Tutorial_shoot_prompt, "Tutorial_shoot_prompt"},
    {W::Tutorial_jump_short, "Tutorial_jump_short"},
    {W::Tutorial_jump_short_accept, "Tutorial_jump_short_accept"},
    {W::Tutorial_melee_prompt, "Tutorial_melee_prompt"},
    {W::Tutorial_flying_short, "Tutorial_flying_short"},
    {W::Tutorial_flying_short_accept, "Tutorial_flying_short_accept"},
    {W::Tutorial_souls_short, "Tutorial_souls_short"},
    {W::Tutorial_tap_anywhere, "Tutorial_tap_anywhere"},
    {W::Tutorial_fight_short, "Tutorial_fight_short"},
    {W::Tutorial_fight_short_accept, "Tutorial_fight_short_accept"},
    {W::Tutorial_goals_short, "Tutorial_goals_short"},
    {W::Tutorial_goals_short_accept, "Tutorial_goals_short_accept"},
    {W::Tutorial_pause_short, "Tutorial_pause_short"},
    {W::Tutorial_pause_short_accept, "Tutorial_pause_short_accept"},
    {W::Tutorial_customize_short, "Tutorial_customize_short"},
    {W::Tutorial_end_short, "Tutorial_end_short"},
    {W::Tutorial_end_short_accept, "Tutorial_end_short_accept"},
};

// Has no Word of its own, so WordFromKeyName does not find it; TextOf chooses it for
// Turn_on_off_shaking while shaking is off.
constexpr std::string_view kShakingOffKey = "Turn_on_off_shaking_off";

// A word added without its row, or a row too many, stops the build here.
static_assert(std::size(kTable) == Localization::kWordCount, "one row per entry");
// The count alone would miss a wrong order: with the first two rows swapped the size is still
// right, but kTable[0].word has the value 1, and the loop returns false at i = 0.
constexpr bool RowsInValueOrder() {
    for (int i = 0; i < Localization::kWordCount; ++i)
        if (static_cast<int>(kTable[i].word) != i) return false;
    return true;
}
static_assert(RowsInValueOrder(), "rows are looked up by value");

// Indexes the table directly by the word's value, which the two assertions above make valid.
// Callers must check for null, the answer for a value outside the table.
const Entry* Row(W w) {
    return Localization::IsInTable(w) ? &kTable[static_cast<int>(w)] : nullptr;
}

// Ordinary globals, built at start-up. Languages and PackageLanguage copy them on their first
// call, so neither may be called from the static initialisation of another source file.
const std::string kEnglish = "English";
const std::string kRussian = "Russian";

} // namespace

// The settings the texts follow. They read the save record, which is what the settings
// accessors stand on, so they agree with the pause menu without waiting for it.
std::string Localization::CurrentLanguage() { return SaveData::current.chosenLanguage; }
bool Localization::IsShakingEnabled() { return SaveData::current.screenShaking; }

// A word is a visited field and may hold any number, negative ones included, so both ends are
// checked. kWordCount itself is the first value outside.
bool Localization::IsInTable(Word w) {
    const int v = static_cast<int>(w);
    return v >= 0 && v < kWordCount;
}

// An empty view stands for a word outside the table.
std::string_view Localization::KeyName(Word w) {
    const Entry* row = Row(w);
    return row ? row->key : std::string_view{};
}

// The match is exact, including case. It walks the whole table and warns when nothing fits, so it
// suits occasional look-ups and not a call per frame.
std::optional<Localization::Word> Localization::WordFromKeyName(std::string_view key) {
    for (const Entry& row : kTable)
        if (key == row.key) return row.word;
    vm::Log::Warn("Localization: no message named '%.*s'", static_cast<int>(key.size()), key.data());
    return std::nullopt;
}

std::string_view Localization::TextOf(Word w, std::string_view language, bool shakingEnabled) {
    const Entry* row = Row(w);
    if (!row) return {};
    // Every text on screen asks every frame: the views are kept per language until the texts
    // are read again.
    static int generation = -1;
    // One row per language, with a slot for each word and one more at the end. That last slot
    // keeps the text for shaking turned off, so the two offers of the same word do not overwrite
    // each other.
    static std::array<std::array<std::string_view, kWordCount + 1>, 2> seen{};
    // Must come before any slot is read: after a reload the old views point at strings that no
    // longer exist. The starting value -1 matches no count, so the first call always passes
    // through here, and asking for the count also loads the files if needed.
    if (generation != GameTexts::Generation()) {
        generation = GameTexts::Generation();
        seen = {};
    }
    // TextLanguage answers only English or Russian, so an unknown stored name shows English, and
    // Get is never asked for Other, for which it returns nothing.
    const Language shown = TextLanguage(language);
    // With shaking off, Turn_on_off_shaking uses slot kWordCount and the separate key; with
    // shaking on it uses its own slot like any other word.
    const bool offer = w == Word::Turn_on_off_shaking && !shakingEnabled;
    std::string_view& text = seen[shown == Language::Russian ? 1 : 0][offer ? kWordCount : static_cast<int>(w)];
    // A null data pointer marks a slot not looked up yet. A text that is empty in the file still
    // has a non-null pointer, so it is not fetched again each frame.
    if (text.data() == nullptr) text = GameTexts::Get(offer ? kShakingOffKey : std::string_view(row->key), shown);
    return text;
}

std::string_view Localization::TextOf(Word w) {
    const std::string language = CurrentLanguage();
    return TextOf(w, language, IsShakingEnabled()); // the result points into the table, not at `language`
}

// Only the word is visited. The widget reference is found at run time, and the warning flag starts
// afresh with each component.
void Localization::Fields(vm::FieldVisitor& v) { v.Visit("word", word); }

// Returns the remembered widget while it is still there and otherwise searches the object again,
// so a widget added or replaced after Awake is picked up. Null means that the object has none at
// present.
vm::UIText* Localization::FindText() {
    if (vm::UIText* widget = text.get()) return widget;
    text = gameObject()->GetComponent<vm::UIText>();
    return text.get();
}

// Translating here puts the right text in place before the first Update. It reads the save record,
// so SaveDataBundle must have woken earlier.
void Localization::Awake() {
    text = gameObject()->GetComponent<vm::UIText>();
    Translate();
}

// The missing widget is reported here, once, because Translate runs every frame and returns
// silently without one.
void Localization::Start() {
    if (!FindText())
        vm::Log::Warn("Localization on '%s': no text widget on the object; nothing to show",
                      gameObject()->name.c_str());
}

void Localization::Update() { Translate(); }

void Localization::Translate() {
    if (!IsInTable(word)) {
        // The flag belongs to this component, so a wrong word is logged once per object and not
        // once per frame.
        if (!warnedOutsideTable_) {
            warnedOutsideTable_ = true;
            vm::Log::Warn("Localization on '%s': message %d is not in the table; the text stays as it is",
                          gameObject()->name.c_str(), static_cast<int>(word));
        }
        return;
    }
    vm::UIText* widget = FindText();
    // Not final: the next frame searches again.
    if (!widget) return;
    const std::string_view shown = TextOf(word);
    if (widget->text != shown) widget->text = shown; // unchanged text keeps its cached layout
}

// The package.

namespace {
// A function-local static, so the language is English from the first use until SetCurrentLanguage
// changes it.
std::string& PackageLanguage() {
    static std::string language = kEnglish;
    return language;
}
} // namespace

// The order gives the indices that IndexOf returns: English 0, Russian 1. Reordering the list
// would change the meaning of an index kept elsewhere.
const std::vector<std::string>& LocalizationPackage::Languages() {
    static const std::vector<std::string> languages{kEnglish, kRussian};
    return languages;
}

// Refers to the live string, so a caller that needs the old name after a change has to copy it.
const std::string& LocalizationPackage::CurrentLanguage() { return PackageLanguage(); }

void LocalizationPackage::SetCurrentLanguage(std::string_view language) {
    // An unknown name does not leave the previous choice standing: with Russian set, asking for
    // "German" switches to English.
    if (IndexOf(language) < 0) {
        vm::Log::Warn("Localization: unknown language '%.*s', using English", static_cast<int>(language.size()),
                      language.data());
        PackageLanguage() = kEnglish;
        return;
    }
    // The new string is built before the assignment, so passing a view of CurrentLanguage() itself
    // works.
    PackageLanguage() = std::string(language);
}

// Compares exactly, so "russian" gives -1, as any unknown name does; check for that before using
// the result as an index.
int LocalizationPackage::IndexOf(std::string_view language) {
    const auto& list = Languages();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == language) return static_cast<int>(i);
    return -1;
}
