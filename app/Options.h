#pragma once
// The command line.
#include <cstdint>
#include <optional>
#include <string>

struct Options {
    bool headless = false;
    double seconds = -1; // run this long (headless: game loop time; in a window: real time), -1 = forever
    long frames = -1;    // run this many frames, -1 = no bound
    uint64_t seed = 0;
    bool seedGiven = false;
    std::string dataDir;
    std::string eventsFile;
    std::string screenshotFile;
    std::string frameTimesFile; // a window's presents, one line each (bench_window reads it)
    std::string inputFile;
    std::string renderSoundsDir;
    std::string screensDir;
    bool screensInWindow = false; // --screens drawn by a window's renderer (SDL_RENDER_DRIVER picks it)
    std::string layoutReport;
    std::string exportSave;
    std::string importSave;
    std::string consent; // "personalised" | "non-personalised"
    // The cloud save from the shell; the password comes from VELMORA_CLOUD_PASSWORD.
    bool cloudSave = false, cloudLoad = false;
    std::string cloudUrl, cloudUser;
    bool gallery = false;
    bool autoplay = false; // a seeded pointer bot plays
    bool duel = false;     // the first fight is a duel (as if "2 Players" were pressed)
    bool help = false;
    int width = 1280, height = 720;
    bool sizeGiven = false;
    // A recorded round: played back (--replay) or drawn as a video (--clip ... --out).
    std::string replayFile;
    std::string clipFile;
    std::string outFile;
    double clipFrom = -1, clipTo = -1; // seconds of the round; -1: its last 8 s / its end
    bool frameJitter = false; // headless: frame times vary as a window's do
    bool lowPriority = false; // a clip drawn beside a running game yields the processor

};

// Parses argv. Returns an error message, or nothing when the line is good.
std::optional<std::string> ParseOptions(int argc, char** argv, Options& out);
// Checks the files and folders the options name, before anything runs. An error message, or nothing.
std::optional<std::string> CheckOptionPaths(const Options& o);
const char* UsageText();
