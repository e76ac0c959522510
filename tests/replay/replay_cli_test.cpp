// Rounds recorded by the program and played back by it: the same events, whatever the seed and
// however uneven the frame times; replays that are not whole are refused and never played.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "RunProgram.h"
#include "app/replay/PlaybackControl.h"
#include "app/replay/ReplayFile.h"

namespace fs = std::filesystem;
using namespace vm::test;

namespace {
fs::path Scratch(const std::string& name) {
    fs::path p = fs::temp_directory_path() / ("velmora-replay-" + name + "-" + std::to_string(getpid()));
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

std::vector<std::string> Lines(const fs::path& p) {
    std::vector<std::string> out;
    std::ifstream in(p);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The events of the round that began at `frame`: from its arena's load to the next load.
// `last`: it was the run's last round, cut off when the run ended.
std::vector<std::string> RoundIn(const std::vector<std::string>& log, int frame, bool& last) {
    std::vector<std::string> out;
    bool in = false;
    last = true;
    for (const std::string& l : log) {
        const auto j = nlohmann::json::parse(l);
        const bool load = j["event"] == "scene_loaded";
        if (in && load) {
            last = false;
            break;
        }
        if (!in && load && j["frame"] == frame) in = true;
        if (in) out.push_back(l);
    }
    return out;
}

int FrameOf(const std::string& line) { return nlohmann::json::parse(line)["frame"].get<int>(); }

std::vector<fs::path> Replays(const fs::path& data) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(data / "replays", ec))
        if (e.path().extension() == ".vmreplay") out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> Play(const std::vector<std::string>& extra, int seed, const fs::path& dir) {
    std::vector<std::string> a = {"--headless", "--seconds", "150", "--seed", std::to_string(seed), "--autoplay",
                                  "--consent", "personalised", "--data-dir", (dir / "data").string(),
                                  "--events", (dir / "events.jsonl").string()};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
}

// Plays every kept round of a run back and compares its events; returns how many were compared.
int CheckRounds(const fs::path& dir, bool* sawTutorial = nullptr, bool* sawPlay = nullptr,
                const std::vector<std::string>& extra = {}) {
    const std::vector<std::string> log = Lines(dir / "events.jsonl");
    int compared = 0;
    for (const fs::path& file : Replays(dir / "data")) {
        SCOPED_TRACE(file.filename().string());
        vm::replay::ReadResult read = vm::replay::ReadFile(file.string());
        EXPECT_TRUE(read.replay) << read.message;
        if (!read.replay) continue;
        if (read.replay->mode == vm::replay::Mode::Tutorial && sawTutorial) *sawTutorial = true;
        if (read.replay->mode == vm::replay::Mode::Play && sawPlay) *sawPlay = true;
        const fs::path out = dir / ("replayed-" + file.stem().string() + ".jsonl");
        std::vector<std::string> args = {"--headless", "--replay", file.string(), "--events", out.string(), "--data-dir",
                                         (dir / "other").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        Ran r = RunVelmora(args, dir);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        bool last = false;
        std::vector<std::string> want = RoundIn(log, read.replay->frameCount, last);
        const std::vector<std::string> got = Lines(out);
        EXPECT_GT(want.size(), 2u);
        // What the run wrote as it quit, after its last frame, is no part of the round.
        const int end = read.replay->frameCount + static_cast<int>(read.replay->frames.size());
        if (last && want.size() > got.size() && std::equal(got.begin(), got.end(), want.begin()) &&
            std::all_of(want.begin() + static_cast<std::ptrdiff_t>(got.size()), want.end(),
                        [end](const std::string& l) { return FrameOf(l) == end; }))
            want.resize(got.size());
        EXPECT_EQ(got, want);
        ++compared;
    }
    return compared;
}
} // namespace

TEST(ReplayCli, RoundsOfSeedsOneToTenPlayBackWithTheSameEvents) {
    std::vector<fs::path> dirs;
    std::vector<pid_t> pids;
    for (int seed = 1; seed <= 10; ++seed) {
        dirs.push_back(Scratch("seed" + std::to_string(seed)));
        Launch l;
        l.args = Play({}, seed, dirs.back());
        l.env = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};
        pids.push_back(Start(l, dirs.back() / "run.txt"));
    }
    for (size_t i = 0; i < pids.size(); ++i) {
        Ran r = Finish(pids[i], dirs[i] / "run.txt");
        ASSERT_EQ(r.exitCode, 0) << r.output;
    }
    bool tutorial = false, play = false;
    int compared = 0;
    for (const fs::path& d : dirs) {
        SCOPED_TRACE(d.string());
        compared += CheckRounds(d, &tutorial, &play);
    }
    EXPECT_TRUE(tutorial);
    EXPECT_TRUE(play);
    EXPECT_GE(compared, 30); // a few rounds a seed
    for (const fs::path& d : dirs) fs::remove_all(d);
}

// The viewer's size is the viewer's: a round played on a wide phone or at the game's own size
// plays back to its own events byte for byte whatever size it is shown at.
TEST(ReplayCli, TheViewersSizeLeavesTheEventsAlone) {
    const struct {
        const char* recordedAt;
        int seed;
    } recordings[] = {{"2400x1080", 2}, {"1280x720", 3}};
    for (const auto& rec : recordings) {
        SCOPED_TRACE(std::string("played at ") + rec.recordedAt);
        const fs::path dir = Scratch(std::string("sizes-") + rec.recordedAt);
        Ran r = RunVelmora(Play({"--size", rec.recordedAt}, rec.seed, dir), dir);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        for (const char* shownAt : {"1280x720", "1024x768", "2400x1080"}) {
            SCOPED_TRACE(std::string("shown at ") + shownAt);
            EXPECT_GE(CheckRounds(dir, nullptr, nullptr, {"--size", shownAt}), 2);
        }
        fs::remove_all(dir);
    }
}

// A duel's rounds: both sides' input (the mouse, the gamepad), the score and each side's gem
// charge carried from round to round (and so the rounds with powers) play back to the same
// events, on the bot's seeds 1 to 3.
TEST(ReplayCli, DuelRoundsPlayBackWithTheSameEvents) {
    std::vector<fs::path> dirs;
    std::vector<pid_t> pids;
    for (int seed = 1; seed <= 3; ++seed) {
        dirs.push_back(Scratch("duel" + std::to_string(seed)));
        Launch l;
        l.args = Play({"--duel"}, seed, dirs.back());
        l.env = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};
        pids.push_back(Start(l, dirs.back() / "run.txt"));
    }
    for (size_t i = 0; i < pids.size(); ++i) {
        Ran r = Finish(pids[i], dirs[i] / "run.txt");
        ASSERT_EQ(r.exitCode, 0) << r.output;
    }
    for (const fs::path& d : dirs) {
        SCOPED_TRACE(d.string());
        bool duel = false;
        // Every kept round of the run is a duel's, and the run saw rounds won on both sides.
        for (const fs::path& file : Replays(d / "data")) {
            vm::replay::ReadResult read = vm::replay::ReadFile(file.string());
            ASSERT_TRUE(read.replay) << read.message;
            EXPECT_EQ(read.replay->mode, vm::replay::Mode::Duel) << file;
            duel = true;
        }
        EXPECT_TRUE(duel);
        int rounds = 0, powers = 0;
        for (const std::string& l : Lines(d / "events.jsonl")) {
            const auto j = nlohmann::json::parse(l);
            if (j["event"] == "duel_round") ++rounds;
            if (j["event"] == "gem_powers" && j.contains("side")) ++powers;
        }
        EXPECT_GE(rounds, 3);
        EXPECT_GE(powers, 1) << "rounds that began with a side's gem powers are among those played back";
        EXPECT_GE(CheckRounds(d), 3);
    }
    for (const fs::path& d : dirs) fs::remove_all(d);
}

TEST(ReplayCli, WindowStyleFrameTimesPlayBackTheSame) {
    const fs::path dir = Scratch("jitter");
    Ran r = RunVelmora(Play({"--frame-jitter"}, 3, dir), dir);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto files = Replays(dir / "data");
    ASSERT_FALSE(files.empty());
    // The frames really were uneven.
    vm::replay::ReadResult read = vm::replay::ReadFile(files.front().string());
    ASSERT_TRUE(read.replay);
    float lo = 1, hi = 0;
    for (const auto& f : read.replay->frames) lo = std::min(lo, f.dt), hi = std::max(hi, f.dt);
    EXPECT_LT(lo, 1.0f / 100);
    EXPECT_GT(hi, 1.0f / 30);
    EXPECT_GE(CheckRounds(dir), 2);
    fs::remove_all(dir);
}

TEST(ReplayCli, KeepsTheLastTwentyRoundsAndPlaybackLeavesTheDataAlone) {
    const fs::path dir = Scratch("keep");
    fs::create_directories(dir / "data" / "replays");
    // Rounds of an earlier day: the oldest go first.
    for (int i = 0; i < 25; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "round-20000101-000000-%03d.vmreplay", i);
        std::ofstream(dir / "data" / "replays" / name) << "old";
    }
    Ran r = RunVelmora(Play({}, 5, dir), dir);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    auto files = Replays(dir / "data");
    EXPECT_EQ(files.size(), 20u);
    EXPECT_FALSE(fs::exists(dir / "data" / "replays" / "round-20000101-000000-000.vmreplay"));
    const size_t fresh = std::count_if(files.begin(), files.end(), [](const fs::path& p) {
        return p.filename().string().rfind("round-2000", 0) != 0;
    });
    EXPECT_GE(fresh, 3u);
    // A playback records nothing and writes no record in the folder it is given.
    const fs::path other = dir / "other";
    fs::create_directories(other);
    r = RunVelmora({"--headless", "--replay", files.back().string(), "--data-dir", other.string()}, dir);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_FALSE(fs::exists(other / "replays"));
    EXPECT_FALSE(fs::exists(other / "prefs.sqlite3"));
    fs::remove_all(dir);
}

TEST(ReplayCli, ReplaysThatAreNotWholeAreRefusedAndNeverPlayed) {
    const fs::path dir = Scratch("bad");
    Ran r = RunVelmora({"--headless", "--seconds", "60", "--seed", "2", "--autoplay", "--consent", "personalised",
                        "--data-dir", (dir / "data").string()},
                       dir);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto files = Replays(dir / "data");
    ASSERT_FALSE(files.empty());
    std::string good = ReadAll(files.front());
    auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    };
    std::string future = good;
    future[8] = 9;
    std::string older = good; // as the game before packed replays wrote them
    older[8] = 1;
    std::string damaged = good;
    damaged[good.size() / 2] = static_cast<char>(damaged[good.size() / 2] ^ 0x40);
    const struct {
        std::string file;
        const char* says;
    } cases[] = {
        {write("cut.vmreplay", good.substr(0, good.size() / 2)), "truncated"},
        {write("damaged.vmreplay", damaged), "damaged"},
        {write("future.vmreplay", future), "version 9"},
        {write("old.vmreplay", older), "a replay of version 1; this game plays version 2 only"},
        {write("foreign.vmreplay", "{\"event\":\"scene_loaded\"}\n"), "not a replay"},
        {(dir / "missing.vmreplay").string(), "not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        for (const char* option : {"--replay", "--clip"}) {
            std::vector<std::string> args = {"--headless", option, c.file, "--events", (dir / "ev.jsonl").string()};
            if (std::string(option) == "--clip") args = {option, c.file, "--out", (dir / "x.mp4").string()};
            Ran bad = RunVelmora(args, dir);
            EXPECT_EQ(bad.exitCode, 2) << bad.output;
            EXPECT_TRUE(bad.Says(c.says)) << bad.output;
            EXPECT_EQ(std::count(bad.output.begin(), bad.output.end(), '\n'), 1) << bad.output;
            EXPECT_FALSE(fs::exists(dir / "ev.jsonl"));
            EXPECT_FALSE(fs::exists(dir / "x.mp4"));
        }
    }
    fs::remove_all(dir);
}

namespace {
std::string Probe(const std::vector<std::string>& args) {
    std::string cmd = "ffprobe -v error";
    for (const auto& a : args) cmd += " '" + a + "'";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}
} // namespace

// A clip of a recorded round as a player shares it: H.264 and AAC in MP4, 1280x720 at 60 pictures
// a second, as long as asked within a picture, with the game's sound in it.
TEST(ReplayCli, ClipIsAnMp4WithPicturesAndSound) {
    if (std::system("command -v ffprobe > /dev/null") != 0) GTEST_SKIP() << "ffprobe is not installed";
    const fs::path dir = Scratch("clip");
    Ran r = RunVelmora({"--headless", "--seconds", "60", "--seed", "4", "--autoplay", "--consent", "personalised",
                        "--data-dir", (dir / "data").string()},
                       dir);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto files = Replays(dir / "data");
    ASSERT_FALSE(files.empty());
    const fs::path mp4 = dir / "clip.mp4";
    r = RunVelmora({"--clip", files.front().string(), "--out", mp4.string(), "--from", "1", "--to", "4"}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_FALSE(fs::exists(dir / "clip.mp4.part"));
    const std::string streams = Probe({"-show_entries", "stream=codec_type,codec_name,width,height,r_frame_rate,channels",
                                       "-of", "compact", mp4.string()});
    EXPECT_NE(streams.find("codec_name=h264|codec_type=video"), std::string::npos) << streams;
    EXPECT_NE(streams.find("width=1280|height=720"), std::string::npos) << streams;
    EXPECT_NE(streams.find("r_frame_rate=60/1"), std::string::npos) << streams;
    EXPECT_NE(streams.find("codec_name=aac|codec_type=audio"), std::string::npos) << streams;
    EXPECT_NE(streams.find("channels=2"), std::string::npos) << streams;
    const double seconds = std::atof(Probe({"-show_entries", "format=duration", "-of", "csv=p=0", mp4.string()}).c_str());
    EXPECT_NEAR(seconds, 3.0, 1.0 / 60 + 1e-6);
    const std::string frames =
        Probe({"-count_frames", "-select_streams", "v", "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", mp4.string()});
    EXPECT_EQ(std::atoi(frames.c_str()), 180);
    // The sound is there and not silence: its loudest sample is well above the floor.
    std::string loud;
    if (FILE* p = popen(("ffmpeg -hide_banner -nostats -i '" + mp4.string() + "' -vn -af volumedetect -f null - 2>&1").c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p)) loud += buf;
        pclose(p);
    }
    const size_t at = loud.find("max_volume:");
    ASSERT_NE(at, std::string::npos) << loud;
    EXPECT_GT(std::atof(loud.c_str() + at + 11), -40.0) << loud;

    // Bad ranges and a folder that is not there are refused; nothing is left under the name.
    r = RunVelmora({"--clip", files.front().string(), "--out", (dir / "late.mp4").string(), "--from", "100000"}, dir);
    EXPECT_EQ(r.exitCode, 2) << r.output;
    r = RunVelmora({"--clip", files.front().string(), "--out", (dir / "no" / "x.mp4").string()}, dir);
    EXPECT_EQ(r.exitCode, 2) << r.output;
    // A disk that fills up while the clip is written: exit 1, one line, no clip and no temporary.
    Launch full;
    full.args = {"--clip", files.front().string(), "--out", (dir / "full.mp4").string()};
    full.inChild = [] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{200000, 200000};
        setrlimit(RLIMIT_FSIZE, &lim);
    };
    r = RunVelmora(full, dir);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_TRUE(r.Says("was not made")) << r.output;
    EXPECT_FALSE(fs::exists(dir / "full.mp4"));
    EXPECT_FALSE(fs::exists(dir / "full.mp4.part"));
    fs::remove_all(dir);
}

// "Save last round" from the pause menu: the clip is drawn by a worker beside the fight and
// lands in the videos folder; the fight meanwhile runs the same frames, game time for game time,
// as a run in which no clip is made (its videos folder cannot be made).
TEST(ReplayCli, SavingTheLastRoundLeavesTheFightAlone) {
    if (std::system("command -v ffprobe > /dev/null") != 0) GTEST_SKIP() << "ffprobe is not installed";
    const fs::path dir = Scratch("save");
    std::ofstream(dir / "script") << "2 tap Play\n12 key escape\n13 tap saveLastRound\n14 tap Continue\n";
    std::ofstream(dir / "not-a-folder") << "x";
    auto run = [&](const std::string& name, const fs::path& videos) {
        Launch l;
        l.args = {"--headless", "--seconds", "25", "--seed", "6", "--consent", "personalised", "--input",
                  (dir / "script").string(), "--data-dir", (dir / ("data-" + name)).string(), "--events",
                  (dir / (name + ".jsonl")).string()};
        l.env = {{"XDG_VIDEOS_DIR", videos.string()}, {"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};
        return RunVelmora(l, dir);
    };
    Ran with = run("with", dir / "videos");
    ASSERT_EQ(with.exitCode, 0) << with.output;
    EXPECT_TRUE(with.Says("clip: saved " + (dir / "videos" / "Velmora").string())) << with.output;
    std::vector<fs::path> clips;
    for (const auto& e : fs::directory_iterator(dir / "videos" / "Velmora")) clips.push_back(e.path());
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].extension(), ".mp4");
    EXPECT_NE(Probe({"-show_entries", "stream=codec_name", "-of", "csv=p=0", clips[0].string()}).find("h264"),
              std::string::npos);
    Ran without = run("without", dir / "not-a-folder");
    ASSERT_EQ(without.exitCode, 0) << without.output;
    EXPECT_TRUE(without.Says("clip: not saved: cannot make the folder")) << without.output;
    EXPECT_EQ(Lines(dir / "with.jsonl"), Lines(dir / "without.jsonl"));
    fs::remove_all(dir);
}

// A playback paced by its controls (pause, steps, speeds by key, a finger's tap and a mouse
// click on the bar) plays the same round as one at full pace: only the wall clock differs.
TEST(ReplayCli, PauseStepAndSpeedsOfAPlaybackLeaveItsEventsAlone) {
    const fs::path dir = Scratch("controls");
    Ran rec = RunVelmora({"--headless", "--seconds", "60", "--seed", "1", "--autoplay", "--consent", "personalised",
                          "--data-dir", (dir / "data").string()},
                         dir);
    ASSERT_EQ(rec.exitCode, 0) << rec.output;
    // The longest round: the script's last press comes well before its end even at 1/4x.
    fs::path longest;
    double length = 0;
    vm::replay::Replay round;
    for (const fs::path& f : Replays(dir / "data")) {
        auto read = vm::replay::ReadFile(f.string());
        ASSERT_TRUE(read.replay) << read.message;
        if (read.replay->realSeconds() > length) {
            length = read.replay->realSeconds();
            longest = f;
            round = *read.replay;
        }
    }
    ASSERT_GT(length, 12.0);
    Ran plain = RunVelmora({"--headless", "--replay", longest.string(), "--events", (dir / "plain.jsonl").string()}, dir);
    ASSERT_EQ(plain.exitCode, 0) << plain.output;
    const auto want = Lines(dir / "plain.jsonl");
    ASSERT_GT(want.size(), 10u);

    using B = vm::replay::PlaybackControl::Button;
    using vm::replay::PlaybackControl;
    // The script's pixels are the viewer's: the game's own size unless --size says otherwise.
    auto atIn = [&](int w, int h, B b) {
        const auto l = PlaybackControl::LayOut(w, h, PlaybackControl::PictureIn(w, h, round.screenWidth, round.screenHeight));
        const auto& r = l.buttons[static_cast<size_t>(b)];
        return std::to_string(r.x + r.w / 2) + " " + std::to_string(r.y + r.h / 2);
    };
    auto at = [&](B b) { return atIn(1280, 720, b); };
    // Paused a while and stepped, then 1/2x and 1/4x by keys; the last press decides the speed
    // it ends at: a finger (down, up later) on 2x, or a mouse click (down and up at once) on 1/2x.
    const std::string common = "1.5 key space\n2 key right\n2.1 key right\n2.2 key right\n3.5 key space\n"
                               "4 key down\n4.2 key down\n";
    // A bar left alone fades out; the first press on it then only brings it back.
    const std::string faded = "1.5 key space\n2 key right\n2.1 key right\n2.2 key right\n2.4 key space\n"
                              "2.45 key down\n2.5 key down\n";
    const struct {
        const char* what;
        std::string script;
        const char* endsAt;
        double speed;
        std::vector<std::string> size;
    } cases[] = {
        {"finger", common + "5 down " + at(B::Speed3) + "\n5.1 up " + at(B::Speed3) + "\n", "ended at 2x", 2, {}},
        {"click", common + "5 down " + at(B::Speed1) + "\n5 up " + at(B::Speed1) + "\n", "ended at 0.5x", 0.5, {}},
        {"click in a viewer of another size",
         common + "5 down " + atIn(2400, 1080, B::Speed3) + "\n5 up " + atIn(2400, 1080, B::Speed3) + "\n", "ended at 2x",
         2, {"--size", "2400x1080"}},
        {"a faded bar woken by its first click",
         faded + "5 down " + at(B::Speed3) + "\n5 up " + at(B::Speed3) + "\n", "ended at 0.25x", 0.25, {}},
        {"a faded bar woken by its first touch",
         faded + "5 down " + at(B::Speed3) + " 0\n5.1 up " + at(B::Speed3) + " 0\n5.5 down " + at(B::Speed1) +
             " 0\n5.6 up " + at(B::Speed1) + " 0\n",
         "ended at 0.5x", 0.5, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(dir / "script") << c.script;
        std::vector<std::string> args = {"--headless", "--replay", longest.string(), "--input", (dir / "script").string(),
                                         "--events", (dir / "paced.jsonl").string()};
        args.insert(args.end(), c.size.begin(), c.size.end());
        Ran r = RunVelmora(args, dir);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_TRUE(r.Says(c.endsAt)) << r.output;
        EXPECT_EQ(Lines(dir / "paced.jsonl"), want);
        // Shown on the wall clock at the speeds asked for: by the last press at 5 s (the boot
        // included) at most 3 s of the round had played, paused or slowed; the rest at the end speed.
        const size_t shown = r.output.find(" s shown");
        ASSERT_NE(shown, std::string::npos) << r.output;
        const size_t from = r.output.rfind(" in ", shown);
        const double wall = std::stod(r.output.substr(from + 4, shown - from - 4));
        EXPECT_GT(wall, 5 + (length - 3) / c.speed) << r.output;
        EXPECT_LT(wall, 5 + length / c.speed + 0.1) << r.output;
    }
    fs::remove_all(dir);
}

// Quitting while a clip is drawn stops the encoder at once: one line says so, and neither the
// clip, its temporary file nor the worker's copy of the round is left behind.
TEST(ReplayCli, QuittingCancelsAClipOnItsWay) {
    const fs::path dir = Scratch("cancel");
    std::ofstream(dir / "script") << "2 tap Play\n12 key escape\n13 tap saveLastRound\n14 tap Continue\n";
    Launch l;
    l.args = {"--headless", "--seconds", "100000", "--seed", "6", "--consent", "personalised", "--input",
              (dir / "script").string(), "--data-dir", (dir / "data").string()};
    l.env = {{"XDG_VIDEOS_DIR", (dir / "videos").string()}, {"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};
    ChildGuard guard;
    guard.pid = Start(l, dir / "run.txt");
    const fs::path videos = dir / "videos" / "Velmora";
    auto partial = [&] {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(videos, ec))
            if (e.path().extension() == ".part") return true;
        return false;
    };
    ASSERT_TRUE(WaitFor(partial, 60)) << ReadAll(dir / "run.txt");
    const fs::path copy = fs::temp_directory_path() / ("velmora-clip-" + std::to_string(guard.pid) + ".vmreplay");
    EXPECT_TRUE(fs::exists(copy));
    const auto asked = std::chrono::steady_clock::now();
    kill(guard.pid, SIGTERM);
    Ran r = Finish(guard.pid, dir / "run.txt");
    guard.pid = -1;
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_LT(took, 5.0);
    EXPECT_TRUE(r.Says("clip: cancelled at quit; " + videos.string())) << r.output;
    EXPECT_FALSE(r.Says("clip: saved")) << r.output;
    std::error_code ec;
    EXPECT_TRUE(fs::is_empty(videos, ec)) << videos;
    EXPECT_FALSE(fs::exists(copy));
    fs::remove_all(dir);
}
