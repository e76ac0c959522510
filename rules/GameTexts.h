#pragma once
// The game's texts in English and Russian, read from content/texts/en.json and ru.json. Code
// names a text by its key and never writes its words; the words live in the two files, one
// object of "key": "text" each, so a translator edits data and the build stays the same.
//
// A text file that is missing or not a JSON object is one error line, a value that is not a
// string or a key one file has and the other lacks is one line naming file and key; whatever
// cannot be read shows its key's own name, so a damaged file is visible and never a crash.
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

// The language a text is shown in. The save record keeps the language's name ("English",
// "Russian", or whatever a hand-edited store holds); code turns it into this once, where it reads it.
enum class Language { English, Russian, Other };

// "English" and "Russian" as themselves, anything else Other.
Language LanguageNamed(std::string_view stored);
// Fixed texts speak Russian for "Russian" and English for any other value.
Language TextLanguage(std::string_view stored);

class GameTexts {
public:
    // Reads content/texts/en.json and ru.json. The first look-up reads them when nobody has.
    static void Load();
    // Reads the two files given instead (a test's fixture).
    static void LoadFrom(const std::string& englishFile, const std::string& russianFile);

    // The text of `key`; the key itself when the language's file has no readable text for it
    // (logged once per key); empty for Other. The view stays good until the next load.
    static std::string_view Get(std::string_view key, Language language);

    // `text` with each "{name}" of `values` replaced by its value, in one pass: a value is never
    // read again for names, and a name the text lacks is left out.
    static std::string Fill(std::string_view text,
                            std::initializer_list<std::pair<std::string_view, std::string_view>> values);

    // Counts loads, so a caller that keeps views into the texts knows when to look again.
    static int Generation();

    static constexpr const char* kEnglishFile = "content/texts/en.json";
    static constexpr const char* kRussianFile = "content/texts/ru.json";
};
