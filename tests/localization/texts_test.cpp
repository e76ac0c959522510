// The game's texts come from content/texts: what a damaged file shows, that every key the code
// asks for is in both files, and that the real files read as the game's own words.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "../support/Scratch.h"
#include "SourceDir.h"
#include "engine/core/Engine.h"
#include "engine/ui/Graphic.h"
#include "progression/CatalogueTables.h"
#include "progression/SaveDataBundle.h"
#include "rules/GameTexts.h"
#include "rules/Localization.h"
#include "ui/UIGameplay.h"

namespace fs = std::filesystem;
using Word = Localization::Word;
using vm::test::LogCapture;
using vm::test::TempDir;

namespace {

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

const fs::path kTexts = fs::path(VELMORA_SOURCE_DIR) / "content" / "texts";

class TextFiles : public ::testing::Test {
protected:
    void TearDown() override {
        SaveDataBundle::saveData.chosenLanguage = "English";
        GameTexts::Load(); // the real texts for whatever runs next
    }
    // A label as a screen holds it, showing `word` in `language` after a couple of frames.
    std::string Shown(Word word, const std::string& language) {
        SaveDataBundle::saveData.chosenLanguage = language;
        vm::GameObject* o = engine.CreateObject("Label");
        o->AddComponent<vm::UIText>()->text = "scene text";
        o->AddComponent<Localization>()->word = word;
        engine.Frame(1.0f / 60.0f);
        engine.Frame(1.0f / 60.0f);
        return o->GetComponent<vm::UIText>()->text;
    }
    vm::Engine engine;
};

} // namespace

// Keys whose words differ from their names, so a key on screen is told from its text. A new
// label asks for its default entry (Credits) before the scene names its own.
TEST_F(TextFiles, ADamagedFileIsOneErrorLineAndItsKeysShowTheirNames) {
    const std::string english = R"({"Credits": "Credits", "Show_tutorial": "Tutorial", "Hair": "Head"})";
    const std::string russian = R"({"Credits": "Авторы", "Show_tutorial": "Обучение", "Hair": "Голова"})";
    struct Case {
        const char* name;
        const char* englishFile; // nullptr: the file is not there
        const char* russianFile;
        const char* line;        // part of the one error line
        const char* englishTutorial, *russianTutorial, *russianHair;
    };
    const Case cases[] = {
        {"no Russian file", english.c_str(), nullptr, "ru.json not found; its texts show their keys", "Tutorial",
         "Show_tutorial", "Hair"},
        {"no English file", nullptr, russian.c_str(), "en.json not found; its texts show their keys",
         "Show_tutorial", "Обучение", "Голова"},
        {"Russian file cut short", english.c_str(), R"({"Show_tutorial": "Обучение", "Hair": )",
         "ru.json is not a JSON object", "Tutorial", "Show_tutorial", "Hair"},
        {"Russian file empty", english.c_str(), "", "ru.json is not a JSON object", "Tutorial", "Show_tutorial", "Hair"},
        {"Russian file a list", english.c_str(), R"(["Обучение", "Голова"])", "ru.json is not a JSON object",
         "Tutorial", "Show_tutorial", "Hair"},
        {"a number where a text belongs", english.c_str(), R"({"Credits": "Авторы", "Show_tutorial": 5, "Hair": "Голова"})",
         "ru.json: 'Show_tutorial' is not a text", "Tutorial", "Show_tutorial", "Голова"},
        {"a list where a text belongs", english.c_str(), R"({"Credits": "Авторы", "Show_tutorial": ["Обучение"], "Hair": "Голова"})",
         "ru.json: 'Show_tutorial' is not a text", "Tutorial", "Show_tutorial", "Голова"},
        {"a key only English has", english.c_str(), R"({"Credits": "Авторы", "Hair": "Голова"})", "ru.json has no 'Show_tutorial'",
         "Tutorial", "Show_tutorial", "Голова"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.englishFile) dir.Write("en.json", c.englishFile);
        if (c.russianFile) dir.Write("ru.json", c.russianFile);
        LogCapture log;
        GameTexts::LoadFrom((dir / "en.json").string(), (dir / "ru.json").string());
        EXPECT_EQ(Shown(Word::Show_tutorial, "English"), c.englishTutorial);
        EXPECT_EQ(Shown(Word::Show_tutorial, "Russian"), c.russianTutorial);
        EXPECT_EQ(Shown(Word::Hair, "Russian"), c.russianHair);
        // Asked again and again, on every frame: still the one line.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(Shown(Word::Show_tutorial, "Russian"), c.russianTutorial);
        EXPECT_EQ(log.Count(c.line), 1) << log.Joined();
        EXPECT_EQ(log.lines.size(), 1u) << log.Joined();
    }
}

// A key neither file has is the code's own mistake: one line for it, its name on screen.
TEST_F(TextFiles, AKeyNoFileHasIsOneLineAndShowsItsName) {
    TempDir dir;
    // A new label asks for its default entry before the scene names its own.
    dir.Write("en.json", R"({"Credits": "Credits"})");
    dir.Write("ru.json", R"({"Credits": "Авторы"})");
    LogCapture log;
    GameTexts::LoadFrom((dir / "en.json").string(), (dir / "ru.json").string());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Shown(Word::Show_tutorial, "English"), "Show_tutorial");
    EXPECT_EQ(UIGameplay::GoalLine(20, "Katana", "Weapon", "English"), "hud.goal_line");
    EXPECT_EQ(log.Count("en.json has no 'Show_tutorial'"), 1) << log.Joined();
    EXPECT_EQ(log.Count("en.json has no 'hud.goal_line'"), 1) << log.Joined();
    EXPECT_EQ(log.lines.size(), 2u) << log.Joined();
}

// Every key the code asks for, in both files, and no key that nothing asks for.
TEST(RealTexts, EveryKeyTheCodeAsksForIsInBothFilesAndNothingElse) {
    std::set<std::string> asked;
    for (int i = 0; i < Localization::kWordCount; ++i) asked.insert(std::string(Localization::KeyName(static_cast<Word>(i))));
    asked.insert("Turn_on_off_shaking_off");
    using T = CatalogueTables;
    auto list = [&](const char* name, auto rows) {
        for (const auto& r : rows) EXPECT_TRUE(asked.insert(T::NameKey(name, r.names)).second) << r.names.unlockName;
    };
    list(T::kItemList, T::Items());
    list(T::kPoseList, T::Poses());
    list(T::kSkinList, T::Skins());
    list(T::kPropList, T::Destructibles());
    list(T::kArenaList, T::Arenas());
    list(T::kGemList, T::Gems());
    list(T::kMaterialList, T::Materials());
    for (const auto& k : T::Kinds()) {
        asked.insert(T::GroupKey(k));
        asked.insert(T::BannerKey(k));
    }
    // Keys the screens and ads write by name.
    const std::regex byName(R"re((?:GameTexts::Get|\bSay)\(\s*"([^"]+)")re");
    int named = 0;
    for (const char* folder : {"rules", "progression", "flow", "fighters", "world", "controls", "ui", "ads", "scenes",
                               "app"}) {
        for (const auto& f : fs::recursive_directory_iterator(fs::path(VELMORA_SOURCE_DIR) / folder)) {
            if (f.path().extension() != ".cpp" && f.path().extension() != ".h") continue;
            const std::string code = ReadFile(f.path());
            for (auto it = std::sregex_iterator(code.begin(), code.end(), byName); it != std::sregex_iterator(); ++it) {
                asked.insert((*it)[1].str());
                ++named;
            }
        }
    }
    EXPECT_GE(named, 20) << "the scan for keys found too few";

    for (const char* file : {"en.json", "ru.json"}) {
        SCOPED_TRACE(file);
        const nlohmann::json doc = nlohmann::json::parse(ReadFile(kTexts / file), nullptr, false);
        ASSERT_TRUE(doc.is_object());
        std::set<std::string> held;
        for (const auto& [key, value] : doc.items()) {
            EXPECT_TRUE(value.is_string()) << key;
            EXPECT_TRUE(asked.count(key)) << key << " is asked for by nothing";
            held.insert(key);
        }
        for (const auto& key : asked) EXPECT_TRUE(held.count(key)) << key << " is missing";
    }
}

// The files the game ships read without a line and say what the game says.
TEST(RealTexts, TheShippedFilesLoadAndSpeakBothLanguages) {
    LogCapture log;
    GameTexts::Load();
    EXPECT_EQ(log.lines.size(), 0u) << log.Joined();
    EXPECT_EQ(Localization::TextOf(Word::Credits, "Russian", true), "Авторы");
    EXPECT_EQ(Localization::TextOf(Word::Turn_on_off_shaking, "English", false), "Turn On Shaking");
    const auto& turtler = CatalogueTables::Items()[10].names;
    EXPECT_EQ(CatalogueTables::LocalizedName(CatalogueTables::kItemList, turtler, "Russian"), "Черепахер");
    EXPECT_EQ(CatalogueTables::LocalizedName(CatalogueTables::kItemList, turtler, "English"), "Tortoizus");
    EXPECT_EQ(CatalogueTables::LocalizedName(CatalogueTables::kItemList, turtler, "German"), "");
    EXPECT_EQ(CatalogueTables::BannerTitle(CatalogueTables::Kinds()[0], "Russian"), "ВЫ ОТКРЫЛИ НОВОЕ ОРУЖИЕ");
    EXPECT_EQ(UIGameplay::GoalLine(40, "Катана", "Оружие", "Russian"), "Следующее открытие за 40 душ: Катана (Оружие)");
    EXPECT_EQ(log.lines.size(), 0u) << log.Joined();
}

// Russian speaks to the player as «вы» on every page; a «ты» word slipped into any text (a
// pronoun, a -ешь/-ишь verb, a bare imperative) shows as the key and the word.
TEST(RealTexts, RussianSpeaksToThePlayerAsVy) {
    const std::set<std::string> ty = {"ты", "тебя", "тебе", "тобой", "твой", "твоя", "твоё", "твое", "твои",
                                      "твоих", "твоим", "твоими", "твоей", "твою", "твоего", "твоему", "твоём",
                                      "нажми", "коснись", "смотри", "посмотри", "введи", "используй", "зажми",
                                      "собирай", "открывай", "следи", "уничтожь", "освободи", "жми", "пиши"};
    const std::string capitals = "ТНКСПВИЗОУЖ"; // the first letters above, for a word that opens a line
    const std::string lowers = "тнкспвизоуж";
    auto lower = [&](std::string w) {
        // Cyrillic letters are two bytes each; only the first may be a capital here.
        for (size_t i = 0; i + 1 < capitals.size(); i += 2) {
            if (w.compare(0, 2, capitals, i, 2) == 0) return w.replace(0, 2, lowers, i, 2);
        }
        return w;
    };
    auto endsWith = [](const std::string& w, const std::string& tail) {
        return w.size() > tail.size() && w.compare(w.size() - tail.size(), tail.size(), tail) == 0;
    };
    const nlohmann::json doc = nlohmann::json::parse(ReadFile(kTexts / "ru.json"), nullptr, false);
    ASSERT_TRUE(doc.is_object());
    int words = 0;
    for (const auto& [key, value] : doc.items()) {
        if (!value.is_string()) continue;
        const std::string text = value.get<std::string>();
        // A word is a run of Cyrillic letters (lead bytes 0xD0 and 0xD1 with their second byte).
        for (size_t i = 0; i < text.size();) {
            size_t j = i;
            while (j + 1 < text.size() && (static_cast<unsigned char>(text[j]) == 0xD0 ||
                                           static_cast<unsigned char>(text[j]) == 0xD1)) {
                j += 2;
            }
            if (j == i) {
                ++i;
                continue;
            }
            const std::string w = lower(text.substr(i, j - i));
            ++words;
            // Longer than four letters, so "тишь" is not a verb.
            const bool verb = w.size() > 8 && (endsWith(w, "ешь") || endsWith(w, "ёшь") || endsWith(w, "ишь"));
            EXPECT_FALSE(ty.count(w) || verb) << key << ": " << w;
            i = j;
        }
    }
    EXPECT_GE(words, 1000) << "the scan for words found too few";
}

TEST(GameTexts, FillPutsValuesInOnePass) {
    struct Case {
        const char* text;
        const char* want;
    };
    const Case cases[] = {
        {"Unlock it for {souls} souls. Win fights!", "Unlock it for 7 souls. Win fights!"},
        {"{name} ({group})", "{group} (Weapon)"}, // a value is not read again for names
        {"{souls}{souls}", "77"},
        {"{unknown} stays", "{unknown} stays"},
        {"an open { brace", "an open { brace"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GameTexts::Fill(c.text, {{"souls", "7"}, {"name", "{group}"}, {"group", "Weapon"}}), c.want) << c.text;
}

TEST(GameTexts, TheStoredLanguageAsTheEnum) {
    EXPECT_EQ(LanguageNamed("English"), Language::English);
    EXPECT_EQ(LanguageNamed("Russian"), Language::Russian);
    for (const char* other : {"German", "russian", ""}) {
        EXPECT_EQ(LanguageNamed(other), Language::Other) << other;
        EXPECT_EQ(TextLanguage(other), Language::English) << other;
        EXPECT_EQ(GameTexts::Get("Credits", LanguageNamed(other)), "") << other;
    }
    EXPECT_EQ(TextLanguage("Russian"), Language::Russian);
}
