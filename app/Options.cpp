/*
 * Turns the command line into an Options record, then tests some of the paths in it against the
 * disk. ParseOptions walks the arguments once, with small parsers for seconds, whole numbers and
 * sizes, and then refuses combinations that do not fit together. CheckOptionPaths works on the
 * filled record, so it comes after a successful ParseOptions. Both return a message at the first
 * problem and nothing when all is well. An empty string or a negative time in the record means the
 * option was not given, and the later checks build on that.
 */
#include "app/Options.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

// The pieces are adjacent literals joined into one static string, so the caller must not free it
// and may keep the pointer.
const char* UsageText() {
    return "usage: velmora [options]\n"
           "  --headless              run without a window on a simulated clock (1/60 s frames)\n"
           "  --seconds S             headless: stop after S seconds of loop time\n"
           "  --frames N              headless: stop after N frames\n"
           "  --seed N                seed of the random source\n"
           "  --data-dir DIR          where the player's data is kept (default ~/.local/share/velmora)\n"
           "  --events FILE           write what happens as JSON Lines\n"
           "  --input FILE            headless: pointer script (lines 'TIME down|move|up X Y', 'TIME key K',\n"
           "                          'TIME tap NAME [FX FY]')\n"
           "  --autoplay              a seeded pointer bot plays (it presses Play and fights)\n"
           "  --duel                  the first fight is a duel of two people (with --autoplay the\n"
           "                          bot plays both: the mouse on the left, a gamepad on the right)\n"
           "  --screenshot FILE       write the last frame as PNG\n"
           "  --frame-times FILE      in a window: write when each frame was presented (ms after start, one a line)\n"
           "  --screens DIR           write every screen in English and Russian as DIR/<screen>.en|ru.png, exit\n"
           "  --layout-report FILE    with --screens: one JSON line per visible node of each picture\n"
           "  --window                with --screens: draw them in a window, by the renderer SDL_RENDER_DRIVER\n"
           "                          names (to compare the software pictures with a GPU's)\n"
           "  --gallery               show every picture of the content with its name\n"
           "  --render-sounds DIR     write every sound and music track as WAV and exit\n"
           "  --export-save FILE      write the current save record's byte form and exit\n"
           "  --import-save FILE      replace the save record with FILE when it is a valid record, and exit\n"
           "  --cloud-save            send the save record to the cloud folder, and exit\n"
           "  --cloud-load            replace the save record with the one in the cloud folder, and exit\n"
           "  --cloud-url URL         the WebDAV folder (https://, or http:// on this machine)\n"
           "  --cloud-user NAME       its user; the app password is read from VELMORA_CLOUD_PASSWORD\n"
           "  --consent personalised|non-personalised   answer the privacy page ahead\n"
           "  --size WxH              window or headless screen size (default 1280x720)\n"
           "  --replay FILE           play a recorded round back (replays/ in the data folder keeps the last 20);\n"
           "                          in a window (of --size, resizable; the round shown whole in it): space pause,\n"
           "                          right arrow step, up/down speed (1/4..2x), escape\n"
           "  --clip REPLAY --out FILE.mp4 [--from S] [--to S] [--size WxH]\n"
           "                          draw a recorded round as an H.264/AAC video (default: its last 8 s, 1280x720)\n"
           "  --low-priority          with --clip: yield the processor to a game running beside it\n"
           "  --frame-jitter          headless: frame times vary between 1/144 and 1/24 s, as a window's do\n"
           "  --help                  this text\n";
}

namespace {
// Longest run a command line may ask for: 10^9 s of loop time (about 32 years) and the frames of it.
constexpr double kMaxSeconds = 1e9;
// 60 frames a second over the longest run: 60 x 1,000,000,000 = 60,000,000,000. The error text for
// --frames spells this number out, so the two change together.
constexpr unsigned long long kMaxFrames = 60'000'000'000ULL;

// Writes `out` before judging it, so after a false return the target may hold a refused value; the
// callers stop with an error then. "1.5" and "1e3" (1000) pass. "-1" gets through the character
// filter but fails the range test, so the -1 that stands for "not given" cannot be typed.
bool ParseSeconds(const char* s, double& out) {
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success; a stale value would
    // refuse a good number.
    errno = 0;
    out = std::strtod(s, &end);
    // strtod also takes "nan", "inf" and hex floats; only a plain finite amount will do.
    for (const char* c = s; *c; ++c)
        if (!std::isdigit(static_cast<unsigned char>(*c)) && *c != '.' && *c != 'e' && *c != 'E' && *c != '+' &&
            *c != '-')
            return false;
    // `end != s` refuses a text with no number in it, such as "" or "e". The `*end` test refuses
    // leftovers: in "1.2.3" strtod stops after "1.2".
    return end != s && *end == '\0' && errno == 0 && std::isfinite(out) && out >= 0 && out <= kMaxSeconds;
}

// A whole number of at most 64 bits, digits only.
bool ParseWhole(const char* s, unsigned long long max, unsigned long long& out) {
    // An empty text would pass the digit loop untested and be read as 0.
    if (!*s) return false;
    // strtoull itself would skip leading spaces and take a sign, turning "-1" into the largest
    // 64-bit value, so the digits are checked first.
    for (const char* c = s; *c; ++c)
        if (!std::isdigit(static_cast<unsigned char>(*c))) return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtoull(s, &end, 10);
    // Past 64 bits strtoull returns its largest value and sets errno. For --seed that value is
    // also the allowed maximum, so `out <= max` alone would let an overflow through.
    return *end == '\0' && errno == 0 && out <= max;
}

// Splits at the first 'x': "1280x720" gives "1280" and "720". In "640x480x2" the second part is
// "480x2", which the digit check refuses. `w` and `h` are written only after both sides pass, so a
// refused size leaves the defaults in place.
bool ParseSize(const std::string& s, int& w, int& h) {
    const size_t x = s.find('x');
    if (x == std::string::npos) return false;
    unsigned long long a = 0, b = 0;
    if (!ParseWhole(s.substr(0, x).c_str(), 8192, a) || !ParseWhole(s.substr(x + 1).c_str(), 8192, b)) return false;
    if (a < 64 || b < 64) return false;
    w = static_cast<int>(a);
    h = static_cast<int>(b);
    return true;
}
} // namespace

// Fills `o` as it goes, so after an error the record is half filled and not meant for use. An
// option given twice keeps its last value. Rules between options wait until the loop is done,
// which makes them independent of the order on the line.
std::optional<std::string> ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Steps `i` onto the value, so the loop does not read it again as an option. The next word
        // is taken whatever it looks like: "--events --headless" names a file "--headless". Null
        // means the line ended; pass the result through `need` before using it.
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc) return nullptr;
            (void)what;
            return argv[++i];
        };
        auto need = [&](const char* v) -> std::optional<std::string> {
            if (!v) return "missing value after " + a;
            return std::nullopt;
        };
        if (a == "--headless") o.headless = true;
        else if (a == "--gallery") o.gallery = true;
        else if (a == "--window") o.screensInWindow = true;
        else if (a == "--autoplay") o.autoplay = true;
        else if (a == "--duel") o.duel = true;
        else if (a == "--help" || a == "-h") o.help = true;
        else if (a == "--cloud-save") o.cloudSave = true;
        else if (a == "--cloud-load") o.cloudLoad = true;
        else if (a == "--low-priority") o.lowPriority = true;
        else if (a == "--frame-jitter") o.frameJitter = true;
        else if (a == "--from" || a == "--to") {
            // Accepted values start at 0, so "--from 0" counts as given while the default -1 does
            // not; the checks after the loop test for `>= 0`.
            const char* v = value(a.c_str());
            if (auto e = need(v)) return e;
            if (!ParseSeconds(v, a == "--from" ? o.clipFrom : o.clipTo))
                return a + " takes a number of seconds from 0 to 1000000000, not '" + std::string(v) + "'";
        }
        else if (a == "--cloud-url" || a == "--cloud-user") {
            // An empty text is let through here. It then looks the same as an option not given,
            // and the check at the end refuses it when a cloud save or load is asked for.
            const char* v = value(a.c_str());
            if (auto e = need(v)) return e;
            (a == "--cloud-url" ? o.cloudUrl : o.cloudUser) = v;
        } else if (a == "--seconds") {
            const char* v = value(a.c_str());
            if (auto e = need(v)) return e;
            if (!ParseSeconds(v, o.seconds))
                return "--seconds takes a number of seconds from 0 to 1000000000, not '" + std::string(v) + "'";
        } else if (a == "--frames") {
            const char* v = value(a.c_str());
            if (auto e = need(v)) return e;
            unsigned long long n = 0;
            if (!ParseWhole(v, kMaxFrames, n))
                return "--frames takes a whole number from 0 to 60000000000, not '" + std::string(v) + "'";
            o.frames = static_cast<long>(n);
        } else if (a == "--seed") {
            const char* v = value(a.c_str());
            if (auto e = need(v)) return e;
            unsigned long long n = 0;
            if (!ParseWhole(v, UINT64_MAX, n))
                return "--seed takes a whole number from 0 to 18446744073709551615, not '" + std::string(v) + "'";
            o.seed = n;
            // Tells a typed "--seed 0" from the default seed, which is 0 too.
            o.seedGiven = true;
        } else if (a == "--size") {
            const char* v = value(a.c_str());
            if (auto e = need(v)) return e;
            if (!ParseSize(v, o.width, o.height))
                return "--size takes WIDTHxHEIGHT, each from 64 to 8192, not '" + std::string(v) + "'";
            // Likewise separates a typed 1280x720 from the default of the same size.
            o.sizeGiven = true;
        } else if (a == "--data-dir" || a == "--events" || a == "--screenshot" || a == "--input" ||
                   a == "--render-sounds" || a == "--screens" || a == "--layout-report" || a == "--export-save" || a == "--import-save" || a == "--consent" ||
                   a == "--replay" || a == "--clip" || a == "--out" || a == "--frame-times") {
            const char* v = value(a.c_str());
            if (auto e = need(v)) return e;
            std::string s = v;
            // The checks below and in CheckOptionPaths read an empty string as "not given", so an
            // empty name would be ignored without a word.
            if (s.empty()) return a + " needs a name, not an empty text";
            if (a == "--data-dir") o.dataDir = s;
            else if (a == "--events") o.eventsFile = s;
            else if (a == "--screenshot") o.screenshotFile = s;
            else if (a == "--input") o.inputFile = s;
            else if (a == "--render-sounds") o.renderSoundsDir = s;
            else if (a == "--screens") o.screensDir = s;
            else if (a == "--layout-report") o.layoutReport = s;
            else if (a == "--export-save") o.exportSave = s;
            else if (a == "--import-save") o.importSave = s;
            else if (a == "--replay") o.replayFile = s;
            else if (a == "--clip") o.clipFile = s;
            else if (a == "--out") o.outFile = s;
            else if (a == "--frame-times") o.frameTimesFile = s;
            else {
                // Reached by --consent alone, because the condition above admits no other name
                // without a branch. A new name added to that condition needs its own branch before
                // this one, or its value would be judged as a consent answer.
                if (s != "personalised" && s != "non-personalised")
                    return "--consent takes personalised or non-personalised";
                o.consent = s;
            }
        } else {
            // Names are compared whole, so "--size=640x480" ends up here, as does a stray word
            // without dashes.
            return "unknown option: " + a;
        }
    }
    // Each of these runs alone and exits; given together, all but one would be dropped unseen.
    const int tasks = !o.renderSoundsDir.empty() + !o.exportSave.empty() + !o.importSave.empty() + o.cloudSave +
                      o.cloudLoad + !o.replayFile.empty() + !o.clipFile.empty();
    // Each term counts as 0 or 1, so --replay together with --clip makes 2 and is refused.
    if (tasks > 1)
        return "--render-sounds, --export-save, --import-save, --cloud-save, --cloud-load, --replay and --clip each run "
               "alone; give only one";
    if (!o.clipFile.empty() && o.outFile.empty()) return std::string("--clip needs --out FILE.mp4");
    // The times are tested with `>= 0` because their default is -1; "--from 0" without --clip is
    // refused as well.
    if (o.clipFile.empty() && (!o.outFile.empty() || o.clipFrom >= 0 || o.clipTo >= 0 || o.lowPriority))
        return std::string("--out, --from, --to and --low-priority go with --clip");
    if (!o.outFile.empty()) {
        const std::string& f = o.outFile;
        // The length test comes first: it keeps `size() - 4` from wrapping around on a short name,
        // and it refuses a bare ".mp4". "a.mp4", five characters, is the shortest that passes. The
        // comparison is by exact case, so "a.MP4" is refused.
        if (f.size() < 5 || f.compare(f.size() - 4, 4, ".mp4") != 0) return "--out names an .mp4 file, not '" + f + "'";
    }
    // Compared only when both were given; equal times would make an empty clip and are refused
    // too.
    if (o.clipFrom >= 0 && o.clipTo >= 0 && o.clipTo <= o.clipFrom)
        return std::string("--to must be after --from");
    // A playback's script presses its controls (pause, step, speed); the round's input is its own.
    if ((!o.replayFile.empty() || !o.clipFile.empty()) && (o.autoplay || (!o.clipFile.empty() && !o.inputFile.empty())))
        return std::string("a replay brings its own input: --autoplay does not go with --replay, nor --input with --clip");
    if (!o.replayFile.empty() && !o.inputFile.empty() && !o.headless)
        return std::string("--input presses a playback's controls in headless runs only; a window has keys for them");
    // Only a window presents frames on the real clock.
    if (!o.frameTimesFile.empty() && (o.headless || !o.screensDir.empty() || !o.clipFile.empty()))
        return std::string("--frame-times goes with a window run, not with --headless, --screens or --clip");
    if ((o.cloudSave || o.cloudLoad) && (o.cloudUrl.empty() || o.cloudUser.empty()))
        return std::string("--cloud-save and --cloud-load need --cloud-url and --cloud-user");
    return std::nullopt;
}

// Looks at the disk but makes nothing there. A target file that already exists is no error; a
// folder of that name is, for --screenshot, --frame-times and --out.
std::optional<std::string> CheckOptionPaths(const Options& o) {
    namespace fs = std::filesystem;
    // Passing `ec` selects the overloads that answer false on a failure instead of throwing. Its
    // value is not read, so a folder that cannot be examined is reported as missing.
    std::error_code ec;
    // Pictures go only into a folder that is already there: a typo must not make folders anywhere.
    if (!o.screenshotFile.empty()) {
        const fs::path file(o.screenshotFile);
        // A bare name such as "shot.png" has an empty parent, which would not count as a folder;
        // "." stands for the current one. "out/shot.png" gives "out".
        const fs::path parent = file.parent_path().empty() ? fs::path(".") : file.parent_path();
        if (!fs::is_directory(parent, ec)) return "--screenshot: there is no folder " + parent.string();
        if (fs::is_directory(file, ec)) return "--screenshot: " + o.screenshotFile + " is a folder";
    }
    if (!o.frameTimesFile.empty()) {
        const fs::path file(o.frameTimesFile);
        const fs::path parent = file.parent_path().empty() ? fs::path(".") : file.parent_path();
        if (!fs::is_directory(parent, ec)) return "--frame-times: there is no folder " + parent.string();
        if (fs::is_directory(file, ec)) return "--frame-times: " + o.frameTimesFile + " is a folder";
    }
    if (!o.layoutReport.empty()) {
        // This pairing is checked here and not in ParseOptions, so a report without --screens
        // passes the parser and is stopped at this point.
        if (o.screensDir.empty()) return std::string("--layout-report goes with --screens");
        const fs::path parent = fs::path(o.layoutReport).parent_path().empty() ? fs::path(".") : fs::path(o.layoutReport).parent_path();
        if (!fs::is_directory(parent, ec)) return "--layout-report: there is no folder " + parent.string();
    }
    // A folder is refused, and so is a pipe or a device: the script has to be a regular file.
    if (!o.inputFile.empty() && !fs::is_regular_file(o.inputFile, ec))
        return "--input: " + o.inputFile + " is not a file";
    if (!o.outFile.empty()) {
        const fs::path file(o.outFile);
        const fs::path parent = file.parent_path().empty() ? fs::path(".") : file.parent_path();
        if (!fs::is_directory(parent, ec)) return "--out: there is no folder " + parent.string();
        // The .mp4 ending was settled by ParseOptions, but a folder can carry such a name as well.
        if (fs::is_directory(file, ec)) return "--out: " + o.outFile + " is a folder";
    }
    return std::nullopt;
}
