/*
 * Loads two JSON files into one in-memory book per language and answers look-ups by key, with the
 * key itself as the fallback. The single Store is filled by an explicit load, or by the first Get
 * or Generation call through Loaded. Get returns views into the books' own strings, so a reload
 * ends their life, and the generation count lets callers notice. Nothing here locks, so loads and
 * look-ups must not overlap on different threads.
 */
#include "rules/GameTexts.h"

#include <map>
#include <set>

#include "engine/core/ContentFiles.h"
#include "engine/core/Log.h"

namespace {

struct Book {
    std::string file;                                  // as logged
    bool readable = false;                             // the file is there and a JSON object
    // std::less<> lets find take a string_view without building a string. Map and set nodes do not
    // move when others are added, so views already handed out survive later insertions.
    std::map<std::string, std::string, std::less<>> texts;
    std::set<std::string, std::less<>> shownAsKey;     // keys without a text, already reported
};

struct Store {
    bool loaded = false;
    int generation = 0;
    Book books[2]; // English, Russian
};

Store& S() {
    static Store store;
    return store;
}

void Read(Book& book, const std::string& file) {
    // Starts from an empty book, so a reload keeps neither old texts nor old reports, and an
    // unreadable file leaves readable false.
    book = Book{};
    book.file = vm::ContentPath(file).string();
    const nlohmann::json doc =
        vm::ReadContentTable(file, vm::LogLevel::Error, "text file", "its texts show their keys");
    if (doc.is_null()) return;
    book.readable = true;
    for (const auto& [key, value] : doc.items()) {
        if (!value.is_string()) {
            vm::Log::Error("text file %s: '%s' is not a text; its key shows instead", book.file.c_str(), key.c_str());
            // Counts as reported from now on: Get returns the key without another log line, and
            // ReportOneSided passes over it.
            book.shownAsKey.insert(key);
            continue;
        }
        book.texts.emplace(key, value.get<std::string>());
    }
}

// A key one readable file has and the other lacks is reported here, once, rather than on the
// screen that first asks for it.
void ReportOneSided(Book& has, Book& lacks) {
    // With one file unreadable, every key of the other would be reported as missing.
    if (!has.readable || !lacks.readable) return;
    for (const auto& [key, text] : has.texts) {
        // A value that was present but not a string has had its own line in Read: "Quit": 5 in one
        // file is not reported again here as a missing key.
        if (lacks.texts.count(key) || lacks.shownAsKey.count(key)) continue;
        vm::Log::Error("text file %s has no '%s' (%s has it); its key shows instead", lacks.file.c_str(), key.c_str(),
                       has.file.c_str());
        lacks.shownAsKey.insert(key);
    }
}

Store& Loaded() {
    Store& s = S();
    // Load fills the same static store that s refers to, so s is ready when it is returned.
    if (!s.loaded) GameTexts::Load();
    return s;
}

} // namespace

Language LanguageNamed(std::string_view stored) {
    if (stored == "English") return Language::English;
    if (stored == "Russian") return Language::Russian;
    return Language::Other;
}

Language TextLanguage(std::string_view stored) {
    return LanguageNamed(stored) == Language::Russian ? Language::Russian : Language::English;
}

void GameTexts::Load() { LoadFrom(kEnglishFile, kRussianFile); }

void GameTexts::LoadFrom(const std::string& englishFile, const std::string& russianFile) {
    Store& s = S();
    Read(s.books[0], englishFile);
    Read(s.books[1], russianFile);
    // Needs both books read first, and runs in both directions because each call finds only what
    // its second book lacks.
    ReportOneSided(s.books[0], s.books[1]);
    ReportOneSided(s.books[1], s.books[0]);
    s.loaded = true;
    ++s.generation;
}

std::string_view GameTexts::Get(std::string_view key, Language language) {
    if (language == Language::Other) return {};
    Book& book = Loaded().books[language == Language::Russian ? 1 : 0];
    if (auto it = book.texts.find(key); it != book.texts.end()) return it->second;
    auto shown = book.shownAsKey.find(key);
    if (shown == book.shownAsKey.end()) {
        // An unreadable file said so once already; a readable one lacks the key in both languages.
        if (book.readable)
            vm::Log::Error("text file %s has no '%.*s'; its key shows instead", book.file.c_str(),
                           static_cast<int>(key.size()), key.data());
        // Stored even for an unreadable book, so that the returned view points at a string the
        // book owns and not at the caller's key.
        shown = book.shownAsKey.emplace(key).first;
    }
    return *shown;
}

std::string GameTexts::Fill(std::string_view text,
                            std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
    std::string out;
    out.reserve(text.size() + 32);
    size_t at = 0;
    while (at < text.size()) {
        // Fill("Hi {name} {n}", name = "{n}", n = "3") gives "Hi {n} 3": the inserted value goes
        // straight to out, and the search resumes after the closing brace in the original text.
        const size_t open = text.find('{', at);
        if (open == std::string_view::npos) break;
        // An opening brace without a closing one ends the loop, and the last append copies the
        // rest as written. A second "{" before the close does not start anew: "{a {b}" is looked
        // up as "a {b".
        const size_t close = text.find('}', open + 1);
        if (close == std::string_view::npos) break;
        const std::string_view name = text.substr(open + 1, close - open - 1);
        const std::pair<std::string_view, std::string_view>* value = nullptr;
        // The loop does not stop at a match, so the last of several equal names wins.
        for (const auto& v : values)
            if (v.first == name) value = &v;
        out.append(text.substr(at, open - at));
        if (value) out.append(value->second);
        else out.append(text.substr(open, close - open + 1)); // not a name of ours: as written
        at = close + 1;
    }
    out.append(text.substr(at));
    return out;
}

// Loads first if nobody has, so the result is at least 1.
int GameTexts::Generation() { return Loaded().generation; }
