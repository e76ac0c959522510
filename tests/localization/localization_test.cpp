/*
 * Checks the two-language word table, the component that writes its words into a text widget, and
 * the package that holds the current language. The table tests pass language and shaking as
 * arguments, so they depend on no stored setting. The component tests instead write both into the
 * shared save record and run engine frames, because the component picks a change up from there.
 * Log lines are caught through a replaced sink, so a test can count warnings as well as compare
 * texts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/ui/Graphic.h"
#include "progression/SaveDataBundle.h"
#include "rules/Localization.h"

using Word = Localization::Word;

namespace {

// Casts each number from 0 to kWordCount - 1, so the Word values must run from zero without gaps.
// A word added inside that range is covered by the table-wide tests with no change here.
std::vector<Word> AllWords() {
    std::vector<Word> words;
    for (int i = 0; i < Localization::kWordCount; ++i) words.push_back(static_cast<Word>(i));
    return words;
}

// Shaking is fixed to true here and in Russian(), so the table-wide tests see the shaking button
// only in its "Turn Off" form. The other form is checked in LanguageChoiceAndShakingOffers.
std::string English(Word w) { return std::string(Localization::TextOf(w, "English", true)); }
std::string Russian(Word w) { return std::string(Localization::TextOf(w, "Russian", true)); }

// Size tags in order, e.g. {"<size=80>", "</size>"}.
std::vector<std::string> SizeTags(const std::string& s) {
    // Only whole tags with a decimal size match. "<size=>" or "<size=big>" is passed over, and
    // SizeMarkupBalanced relies on that to notice it.
    static const std::regex tag(R"(<size=\d+>|</size>)");
    std::vector<std::string> out;
    for (auto it = std::sregex_iterator(s.begin(), s.end(), tag); it != std::sregex_iterator(); ++it)
        out.push_back(it->str());
    return out;
}

// Every "<size" or "</size" starts a well-formed tag, and they open and close in pairs.
::testing::AssertionResult SizeMarkupBalanced(const std::string& s) {
    size_t starts = 0;
    // The slash keeps "<size" from matching inside "</size", so the two loops count separate
    // things. For "<size=80>A</size" they give 2 starts while SizeTags finds 1 tag, and the text
    // is refused as malformed.
    for (size_t at = s.find("<size"); at != std::string::npos; at = s.find("<size", at + 1)) ++starts;
    for (size_t at = s.find("</size"); at != std::string::npos; at = s.find("</size", at + 1)) ++starts;
    const auto tags = SizeTags(s);
    if (tags.size() != starts) return ::testing::AssertionFailure() << "a malformed size tag";
    int depth = 0;
    // The running depth matters, not just the final sum: "</size><size=24>" adds up to 0 but drops
    // to -1 at its first tag and fails there.
    for (const auto& t : tags) {
        depth += t == "</size>" ? -1 : 1;
        if (depth < 0) return ::testing::AssertionFailure() << "closed before opened";
    }
    if (depth != 0) return ::testing::AssertionFailure() << depth << " size tag(s) left open";
    return ::testing::AssertionSuccess();
}

// Joins the digits in reading order, those inside size tags included: "<size=24>1 - 2</size>"
// gives "2412". A translation that swaps two different numbers therefore fails just as one that
// loses a number does.
std::string Digits(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c >= '0' && c <= '9') out += c;
    return out;
}

// Counts newline characters, not lines, so a one-line text gives 0.
int LineBreaks(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

// Texts whose wording is ours to write rather than fixed line by line.
bool FreeWording(Word w) {
    // These words skip only the line-break comparison; their size tags and digits must still match
    // between the languages.
    return w == Word::Support || w == Word::Credits_text || w == Word::DeveloperMessage1 ||
           w == Word::DeveloperMessage2;
}

// Keeps warnings and errors and drops lower levels. The sink holds a pointer to this object, so
// the destructor must replace it before the vector goes away. It installs an empty sink, not the
// one that was there before, so captures should not be nested.
class LogCapture {
public:
    LogCapture() {
        vm::Log::SetSink([this](vm::LogLevel level, const std::string& line) {
            if (level == vm::LogLevel::Warn || level == vm::LogLevel::Error) warnings.push_back(line);
        });
    }
    ~LogCapture() { vm::Log::SetSink({}); }
    std::vector<std::string> warnings;
};

// Writes the record directly, past the package's language check, so a test can store a name such
// as "German".
void SetLanguage(const std::string& language) { SaveDataBundle::saveData.chosenLanguage = language; }
void SetShaking(bool on) { SaveDataBundle::saveData.screenShaking = on; }

} // namespace

// The table.

TEST(MessageTable, EveryEntryHasBothTextsAndANameThatFindsIt) {
    for (Word w : AllWords()) {
        SCOPED_TRACE(std::string(Localization::KeyName(w)));
        EXPECT_FALSE(English(w).empty());
        EXPECT_FALSE(Russian(w).empty());
        ASSERT_FALSE(Localization::KeyName(w).empty());
        // The round trip also catches two words sharing a key name, since one name can lead back
        // to only one of them.
        EXPECT_EQ(Localization::WordFromKeyName(Localization::KeyName(w)), w);
    }
}

TEST(MessageTable, RussianIsTranslatedNotCopied) {
    for (Word w : AllWords()) {
        if (w == Word::Velmora) continue; // the game's name reads the same
        SCOPED_TRACE(std::string(Localization::KeyName(w)));
        EXPECT_NE(English(w), Russian(w));
        // In UTF-8 the letters of the Russian alphabet begin with byte 0xD0 or 0xD1, so finding
        // either byte proves at least one such letter.
        EXPECT_TRUE(Russian(w).find("\xD0") != std::string::npos || Russian(w).find("\xD1") != std::string::npos)
            << "no Cyrillic letters";
    }
}

TEST(MessageTable, MarkupBalancesAndRussianKeepsTheSameSizes) {
    for (Word w : AllWords()) {
        SCOPED_TRACE(std::string(Localization::KeyName(w)));
        const std::string en = English(w), ru = Russian(w);
        EXPECT_TRUE(SizeMarkupBalanced(en)) << en;
        EXPECT_TRUE(SizeMarkupBalanced(ru)) << ru;
        // The lists are compared in order and by value: a tag may move within the wording, but
        // changing 80 to 60 or reordering the tags fails.
        EXPECT_EQ(SizeTags(ru), SizeTags(en));
        EXPECT_EQ(Digits(ru), Digits(en)) << "numbers must survive translation";
        if (!FreeWording(w)) {
            EXPECT_EQ(LineBreaks(ru), LineBreaks(en)) << "layout lines differ";
        }
    }
}

TEST(MessageTable, SampleEnglishTextsExactly) {
    struct Case {
        Word word;
        const char* english;
    };
    // Several words read differently from their key names, such as Hair as "Head" and Full as
    // "All", so a table that showed its keys would fail here.
    const Case cases[] = {
        {Word::Credits, "Credits"},
        {Word::Hair, "Head"},
        {Word::Full, "All"},
        {Word::Destructibles, "Garbage"},
        {Word::Tutorial_shooting_accept, "My finger is a weapon now? Praise the gun!  \\o/"},
        {Word::GameMode, "game mode\n1 - melee only  /  2 - weapons only  /  3 - normal"},
        {Word::Ads_slider, "amount of rounds before an ad shows\n<size=24>(decrease to support the developer)</size>"},
        {Word::Tutorial_losing,
         "<size=80>LOSING</size>\n\nYour opponent just broke your soul gem, what a pity,\nthat means, that you've lost "
         "the battle and your soul,\nbuy you may change difficulty on the gameplay settings screen"},
        {Word::Materials, "Materials"},
    };
    for (const auto& c : cases) EXPECT_EQ(English(c.word), c.english) << Localization::KeyName(c.word);
}

TEST(MessageTable, TextsWeWriteOurselvesCarryTheirContent) {
    for (const char* language : {"English", "Russian"}) {
        SCOPED_TRACE(language);
        const std::string support(Localization::TextOf(Word::Support, language, true));
        EXPECT_NE(support.find("support@velmora.games"), std::string::npos);
        EXPECT_EQ(LineBreaks(support), 1) << "a label, a line break, the address";

        const std::string credits(Localization::TextOf(Word::Credits_text, language, true));
        EXPECT_EQ(SizeTags(credits).front(), "<size=80>") << "a large title first";
        EXPECT_NE(credits.find("Velmora"), std::string::npos);

        const std::string second(Localization::TextOf(Word::DeveloperMessage2, language, true));
        EXPECT_NE(second.find("15"), std::string::npos);
        EXPECT_NE(second.find("20"), std::string::npos);
    }
}

TEST(MessageTable, TutorialNamesTheEditButtonAsTheButtonReads) {
    for (const char* language : {"English", "Russian"}) {
        const std::string button(Localization::TextOf(Word::Edit_character, language, true));
        const std::string page(Localization::TextOf(Word::Tutorial_unlocks, language, true));
        // The page quotes the button's label in angle brackets, so rewording the button in either
        // language means changing this page too.
        EXPECT_NE(page.find("<" + button + ">"), std::string::npos) << language;
    }
}

TEST(MessageTable, LanguageChoiceAndShakingOffers) {
    struct Case {
        const char* language;
        bool shaking;
        const char* shakingText;
        const char* quitText;
    };
    // The shaking text offers the opposite of the current setting, so true gives "Turn Off".
    // Language names match exactly: "russian" and the empty name get English, just as "German"
    // does.
    const Case cases[] = {
        {"English", true, "Turn Off Shaking", "Quit"},
        {"English", false, "Turn On Shaking", "Quit"},
        {"Russian", true, "Выключить тряску", "Выход"},
        {"Russian", false, "Включить тряску", "Выход"},
        {"German", true, "Turn Off Shaking", "Quit"},
        {"German", false, "Turn On Shaking", "Quit"},
        {"russian", true, "Turn Off Shaking", "Quit"},
        {"", false, "Turn On Shaking", "Quit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + (c.shaking ? " shaking on" : " shaking off"));
        EXPECT_EQ(Localization::TextOf(Word::Turn_on_off_shaking, c.language, c.shaking), c.shakingText);
        EXPECT_EQ(Localization::TextOf(Word::Quit, c.language, c.shaking), c.quitText);
    }
}

TEST(MessageTable, EntriesOutsideTheTableAndUnknownNames) {
    LogCapture log;
    // The values sit just below the table, just past its last entry and far beyond it.
    for (int v : {-1, Localization::kWordCount, 1000}) {
        const auto w = static_cast<Word>(v);
        EXPECT_FALSE(Localization::IsInTable(w));
        EXPECT_TRUE(Localization::TextOf(w, "English", true).empty());
        EXPECT_TRUE(Localization::KeyName(w).empty());
    }
    EXPECT_FALSE(Localization::WordFromKeyName("Tutorial_greetings").has_value());
    EXPECT_FALSE(Localization::WordFromKeyName("").has_value());
    // The total covers the whole test: one warning for each of the two unknown names, which leaves
    // none for the lookups by out-of-table value.
    EXPECT_EQ(log.warnings.size(), 2u);
}

// The component.

class LocalizationComponent : public ::testing::Test {
protected:
    using GameObject = vm::GameObject;
    // The save record is shared by the whole process, so both settings are put back before and
    // after each test; otherwise a test ending in Russian would change what the next one sees.
    void SetUp() override {
        SetLanguage("English");
        SetShaking(true);
    }
    void TearDown() override {
        SetLanguage("English");
        SetShaking(true);
    }
    // An object with a text widget and a translation of `word`, as a scene would hold it.
    GameObject* MakeLabel(Word word, const std::string& sceneText = "scene text") {
        // The word is set on the template, so the instance already has it on waking. A component
        // added to a live object would first ask for its default entry.
        vm::GameObject* t = engine.CreateTemplate("Label");
        t->AddComponent<vm::UIText>()->text = sceneText;
        t->AddComponent<Localization>()->word = word;
        return engine.Instantiate(t);
    }
    static std::string Shown(GameObject* o) { return o->GetComponent<vm::UIText>()->text; }
    void Frame() { engine.Frame(1.0f / 60.0f); }

    vm::Engine engine;
};

TEST_F(LocalizationComponent, TranslatesOnWakeBeforeAnyFrame) {
    auto* label = MakeLabel(Word::Continue);
    EXPECT_EQ(Shown(label), "Continue");
}

TEST_F(LocalizationComponent, LanguageChangeShowsOnTheNextFrame) {
    auto* a = MakeLabel(Word::Continue);
    auto* b = MakeLabel(Word::Tutorial_first_soul_accept);
    // This frame lets both labels settle in English, so the Russian text can only come from
    // noticing the change.
    Frame();
    SetLanguage("Russian");
    Frame();
    EXPECT_EQ(Shown(a), "Продолжить");
    EXPECT_EQ(Shown(b), "Так и сделаю!");
    SetLanguage("English");
    Frame();
    EXPECT_EQ(Shown(a), "Continue");
    EXPECT_EQ(Shown(b), "Will do!");
}

TEST_F(LocalizationComponent, StoredUnknownLanguageShowsEnglish) {
    SetLanguage("German");
    auto* label = MakeLabel(Word::Apply);
    Frame();
    EXPECT_EQ(Shown(label), "Apply");
}

TEST_F(LocalizationComponent, ShakingButtonFollowsTheSetting) {
    auto* label = MakeLabel(Word::Turn_on_off_shaking);
    Frame();
    EXPECT_EQ(Shown(label), "Turn Off Shaking");
    SetShaking(false);
    Frame();
    EXPECT_EQ(Shown(label), "Turn On Shaking");
    // Shaking is still off here, so the expected Russian text depends on both settings together.
    SetLanguage("Russian");
    Frame();
    EXPECT_EQ(Shown(label), "Включить тряску");
}

TEST_F(LocalizationComponent, EntryOutsideTheTableKeepsTheSceneTextAndSaysSoOnce) {
    LogCapture log;
    auto* label = MakeLabel(static_cast<Word>(Localization::kWordCount), "Hand-made");
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(Shown(label), "Hand-made");
    // One warning must cover waking and three frames. The assertion stops the test before
    // warnings[0] is read from an empty list.
    ASSERT_EQ(log.warnings.size(), 1u);
    EXPECT_NE(log.warnings[0].find("Label"), std::string::npos) << "names the object";
}

TEST_F(LocalizationComponent, WithoutAWidgetNothingBreaks) {
    LogCapture log;
    vm::GameObject* o = engine.CreateObject("Bare");
    o->AddComponent<Localization>()->word = Word::Quit;
    Frame();
    Frame();
    EXPECT_EQ(log.warnings.size(), 1u);
    // A widget added later is picked up.
    auto* text = o->AddComponent<vm::UIText>();
    Frame();
    // The language has not changed since the component was added, so it must look for a widget
    // again and fill it when found, not wait for a setting to change.
    EXPECT_EQ(text->text, "Quit");
}

TEST_F(LocalizationComponent, CopiesDriveTheirOwnWidget) {
    vm::GameObject* t = engine.CreateTemplate("Label");
    auto* templateText = t->AddComponent<vm::UIText>();
    templateText->text = "template";
    t->AddComponent<Localization>()->word = Word::Poses;
    vm::GameObject* first = engine.Instantiate(t);
    // Copies an instance that is already awake, not the template: a component that carried over
    // its link to the first widget would leave the second untranslated.
    vm::GameObject* second = engine.Instantiate(first);
    SetLanguage("Russian");
    Frame();
    EXPECT_EQ(Shown(first), "Позы");
    EXPECT_EQ(Shown(second), "Позы");
    EXPECT_EQ(templateText->text, "template");
    // With the first object gone, the next language change shows that the second does not depend
    // on it.
    engine.Destroy(first);
    Frame();
    SetLanguage("English");
    Frame();
    EXPECT_EQ(Shown(second), "Poses");
}

// The package.

TEST(LocalizationPackage, ListsBothLanguagesAndRefusesOthers) {
    LogCapture log;
    EXPECT_EQ(LocalizationPackage::Languages(), (std::vector<std::string>{"English", "Russian"}));
    LocalizationPackage::SetCurrentLanguage("Russian");
    EXPECT_EQ(LocalizationPackage::CurrentLanguage(), "Russian");
    EXPECT_EQ(LocalizationPackage::IndexOf(LocalizationPackage::CurrentLanguage()), 1);
    EXPECT_TRUE(log.warnings.empty());

    LocalizationPackage::SetCurrentLanguage("German");
    // A refused name does not keep the previous language: Russian was current, and the package
    // falls back to English.
    EXPECT_EQ(LocalizationPackage::CurrentLanguage(), "English");
    EXPECT_EQ(LocalizationPackage::IndexOf("German"), -1);
    // The single warning belongs to the refused SetCurrentLanguage call; asking IndexOf for an
    // unknown name just returns -1.
    EXPECT_EQ(log.warnings.size(), 1u);
}
