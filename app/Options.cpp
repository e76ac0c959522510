#include "app/Options.h"

#include <cstdlib>
#include <cstring>

const char* UsageText() {
    return "usage: velmora [options]\n"
           "  --headless              run without a window on a simulated clock (1/60 s frames)\n"
           "  --seconds S             headless: stop after S seconds of loop time\n"
           "  --frames N              headless: stop after N frames\n"
           "  --seed N                seed of the random source\n"
           "  --data-dir DIR          where the player's data is kept (default ~/.local/share/velmora)\n"
           "  --events FILE           write what happens as JSON Lines\n"
           "  --input FILE            headless: pointer script (lines 'TIME down|move|up X Y', 'TIME key K')\n"
           "  --autoplay              a seeded pointer bot plays (it presses Play and fights)\n"
           "  --screenshot FILE       write the last frame as PNG\n"
           "  --gallery               show every picture of the content with its name\n"
           "  --render-sounds DIR     write every sound and music track as WAV and exit\n"
           "  --export-save FILE      write the current save record's byte form and exit\n"
           "  --import-save FILE      replace the save record with FILE when it is a valid record, and exit\n"
           "  --consent personalised|non-personalised   answer the privacy page ahead\n"
           "  --size WxH              window or headless screen size (default 1280x720)\n"
           "  --help                  this text\n";
}

namespace {
bool ParseNumber(const char* s, double& out) {
    char* end = nullptr;
    out = std::strtod(s, &end);
    return end && *end == '\0' && end != s;
}
} // namespace

std::optional<std::string> ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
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
        else if (a == "--autoplay") o.autoplay = true;
        else if (a == "--help" || a == "-h") o.help = true;
        else if (a == "--seconds" || a == "--frames" || a == "--seed") {
            const char* v = value(a.c_str());
            if (auto e = need(v)) return e;
            double d;
            if (!ParseNumber(v, d) || d < 0) return "bad number after " + a + ": " + v;
            if (a == "--seconds") o.seconds = d;
            else if (a == "--frames") o.frames = static_cast<long>(d);
            else {
                o.seed = static_cast<uint64_t>(d);
                o.seedGiven = true;
            }
        } else if (a == "--size") {
            const char* v = value(a.c_str());
            if (auto e = need(v)) return e;
            int w = 0, h = 0;
            if (std::sscanf(v, "%dx%d", &w, &h) != 2 || w < 64 || h < 64 || w > 8192 || h > 8192)
                return std::string("bad size: ") + v;
            o.width = w;
            o.height = h;
        } else if (a == "--data-dir" || a == "--events" || a == "--screenshot" || a == "--input" ||
                   a == "--render-sounds" || a == "--export-save" || a == "--import-save" || a == "--consent") {
            const char* v = value(a.c_str());
            if (auto e = need(v)) return e;
            std::string s = v;
            if (a == "--data-dir") o.dataDir = s;
            else if (a == "--events") o.eventsFile = s;
            else if (a == "--screenshot") o.screenshotFile = s;
            else if (a == "--input") o.inputFile = s;
            else if (a == "--render-sounds") o.renderSoundsDir = s;
            else if (a == "--export-save") o.exportSave = s;
            else if (a == "--import-save") o.importSave = s;
            else {
                if (s != "personalised" && s != "non-personalised")
                    return "--consent takes personalised or non-personalised";
                o.consent = s;
            }
        } else {
            return "unknown option: " + a;
        }
    }
    return std::nullopt;
}
