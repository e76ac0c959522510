/*
 * Records a non-demo fight into current_, from the moment its scene starts building until the next
 * scene build or Stop. The scene-building callback ends the old round and begins the new one with
 * a snapshot of the starting state, and BeforeFrame then appends one input frame per call. End
 * moves the finished round to last_ and, while a folder is set and writable, to a file, after
 * which Prune trims the folder. One failed write turns file output off for the rest of this
 * object's life.
 */
#include "app/RoundRecorder.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

#include "app/RoundState.h"
#include "engine/core/Engine.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "flow/ManagerGameplay.h"
#include "platform/Preferences.h"
#include "platform/RemoteSettings.h"
#include "progression/SaveDataBundle.h"

namespace fs = std::filesystem;
using namespace vm;

RoundRecorder::RoundRecorder(Options options) : options_(std::move(options)) {
    // The callback holds this, so it must be removed before the object dies; the destructor does
    // that with the stored handler id.
    handler_ = Engine::Get().AddSceneBuildingHandler([this](int index) { SceneBuilding(index); });
}

RoundRecorder::~RoundRecorder() {
    if (Engine::Exists()) Engine::Get().RemoveSceneBuildingHandler(handler_);
}

void RoundRecorder::SceneBuilding(int index) {
    // Ends before the index is tested, so loading a menu or the demo also closes the round in
    // progress.
    if (current_) End();
    const ManagerGameplay* g = ManagerGameplay::instance;
    if (index >= ManagerGameplay::kFirstFightArena && g && !g->isDemo) Begin(index);
}

void RoundRecorder::Begin(int index) {
    const Engine& eng = Engine::Get();
    replay::Replay r;
    r.seed = options_.seed;
    const Random::State rs = Random::GetState();
    std::copy(std::begin(rs.s), std::end(rs.s), std::begin(r.randomState));
    r.sceneIndex = index;
    const ManagerGameplay* g = ManagerGameplay::instance;
    // Duel wins when both flags are set.
    r.mode = g && g->isDuel ? replay::Mode::Duel : g && g->isTutorial ? replay::Mode::Tutorial : replay::Mode::Play;
    const TimeState& t = eng.time();
    r.time = t.time;
    r.unscaledTime = t.unscaledTime;
    r.fixedTime = t.fixedTime;
    r.frameCount = t.frameCount;
    r.timeScale = t.timeScale;
    r.stepAccumulator = eng.stepAccumulator();
    r.screenWidth = lastWidth_ = Screen::width();
    r.screenHeight = lastHeight_ = Screen::height();
    r.recordedAtUnix = static_cast<int64_t>(std::time(nullptr));
    if (auto bytes = SaveDataBundle::ToByteArray(SaveDataBundle::saveData)) r.saveRecord = std::move(*bytes);
    nlohmann::json state = round_state::Capture();
    state["clock"] = {{"deltaTime", t.deltaTime}, {"unscaledDeltaTime", t.unscaledDeltaTime},
                      {"fixedDeltaTime", t.fixedDeltaTime}};
    state["consentPersonalised"] = Prefs().GetInt("result_gdpr_sdk", 0);
    state["remote"] = Remote().Values();
    r.state = state.dump();
    // Stored only when complete; from here recording() is true.
    current_ = std::move(r);
    tooLong_ = false;
}

void RoundRecorder::BeforeFrame(float dt) {
    if (!current_ || tooLong_) return;
    if (current_->frames.size() >= kMaxFrames) {
        Log::Warn("replay: the round is longer than %zu frames; the rest is not recorded", kMaxFrames);
        tooLong_ = true;
        return;
    }
    if (Screen::width() != lastWidth_ || Screen::height() != lastHeight_) {
        lastWidth_ = Screen::width();
        lastHeight_ = Screen::height();
        // The stamp is the index of the frame about to be appended: with 120 frames stored, the
        // new size holds from frame 120 on.
        current_->screenChanges.push_back({static_cast<uint32_t>(current_->frames.size()), lastWidth_, lastHeight_});
    }
    InputFrame f;
    Input::Capture(f);
    f.dt = dt;
    current_->frames.push_back(std::move(f));
}

std::optional<replay::Replay> RoundRecorder::LastRound() const {
    if (current_ && !current_->frames.empty()) {
        // Works on a copy, so the round goes on recording and its own gameSeconds stays untouched
        // until End.
        replay::Replay r = *current_;
        r.gameSeconds = Engine::Get().time().time - r.time;
        return r;
    }
    return last_;
}

void RoundRecorder::Stop() {
    if (current_) End();
}

void RoundRecorder::End() {
    replay::Replay r = std::move(*current_);
    // A moved-from optional still holds a value; the reset is what makes recording() false.
    current_.reset();
    // A round without frames is dropped, and last_ and the count keep describing the earlier one.
    if (r.frames.empty()) return;
    r.gameSeconds = std::max(0.0, Engine::Get().time().time - r.time);
    // Copied before any file work, so LastRound has the round even if the write fails.
    last_ = r;
    ++rounds_;
    if (options_.folder.empty() || folderFailed_) return;
    std::error_code ec;
    fs::create_directories(options_.folder, ec);
    // Names sort by the time the round began; a counter keeps two rounds of one second apart.
    char stamp[32];
    const std::time_t at = static_cast<std::time_t>(r.recordedAtUnix);
    std::tm tm{};
    localtime_r(&at, &tm);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    fs::path file;
    for (int n = 0; n < 1000; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "round-%s-%03d%s", stamp, n, kExtension);
        file = options_.folder / name;
        if (!fs::exists(file, ec)) break;
    }
    std::string error;
    if (!replay::WriteFile(file.string(), replay::Encode(r), error)) {
        // Once is enough: the next rounds would fail the same way.
        Log::Warn("replay: %s; rounds are kept in memory only", error.c_str());
        folderFailed_ = true;
        return;
    }
    lastFile_ = file;
    Prune();
}

void RoundRecorder::Prune() {
    std::error_code ec;
    std::vector<std::pair<fs::path, uint64_t>> files;
    for (const auto& e : fs::directory_iterator(options_.folder, ec)) {
        const fs::path& p = e.path();
        if (p.extension() == kExtension && e.is_regular_file(ec)) files.push_back({p, e.file_size(ec)});
    }
    std::sort(files.begin(), files.end()); // oldest first
    uint64_t total = 0;
    for (const auto& f : files) total += f.second;
    size_t i = 0;
    // The newest file always stays, even if it alone exceeds the size limit. With keep = 20 and 22
    // small files, i = 0 and i = 1 are removed and the loop stops at 20 left.
    while (i + 1 < files.size() && (files.size() - i > options_.keep || total > options_.maxFolderBytes)) {
        fs::remove(files[i].first, ec);
        total -= files[i].second;
        ++i;
    }
}
