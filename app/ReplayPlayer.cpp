/*
 * Drives the engine through a recorded round. The caller fills the store with PrepareStore before
 * the game starts, then calls BeforeFrame ahead of each engine frame until it returns false. The
 * stage goes from Booting to Loading to Playing to Done: BeforeFrame asks for the arena, and the
 * engine's scene callback, SceneBuilding, restores the recorded state and starts the playing.
 * `next_` is the index of the frame to hand out next, shared by input, time step and screen
 * changes.
 */
#include "app/ReplayPlayer.h"

#include "app/RoundState.h"
#include "engine/core/Engine.h"
#include "engine/core/Events.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/render/detail/VisualRandom.h"
#include "flow/ManagerGameplay.h"
#include "flow/ManagerScene.h"
#include "platform/Preferences.h"
#include "platform/RemoteSettings.h"
#include "progression/SaveDataBundle.h"

using namespace vm;

namespace {
// The start scene is up within a few frames; a boot that never gets there is a fault.
constexpr int kMaxBootFrames = 600;
constexpr float kBootDt = 1.0f / 60.0f;
} // namespace

ReplayPlayer::ReplayPlayer(replay::Replay replay, std::string eventsFile)
    : replay_(std::move(replay)), eventsFile_(std::move(eventsFile)) {
    // The handler holds `this`, so the player must stay where it is and take the handler out
    // before it goes.
    handler_ = Engine::Get().AddSceneBuildingHandler([this](int index) { SceneBuilding(index); });
}

ReplayPlayer::~ReplayPlayer() {
    // The engine may be gone before the player, and then there is nothing to remove the handler
    // from.
    if (Engine::Exists()) Engine::Get().RemoveSceneBuildingHandler(handler_);
}

void ReplayPlayer::PrepareStore(Preferences& prefs) const {
    int personalised = 0;
    // With `false` as the last argument a broken text gives a discarded value instead of an
    // exception; it is not an object, so `personalised` stays 0.
    const auto state = nlohmann::json::parse(replay_.state, nullptr, false);
    if (state.is_object() && state.contains("consentPersonalised") && state["consentPersonalised"].is_number_integer())
        personalised = state["consentPersonalised"].get<int>() == 1 ? 1 : 0;
    // The privacy page was answered before any round could be played.
    prefs.SetInt("result_gdpr", 1);
    prefs.SetInt("result_gdpr_sdk", personalised);
    // Set first, so a replay without a save record starts from the defaults and not from what was
    // in memory.
    SaveDataBundle::saveData = ::SaveData::Defaults();
    if (!replay_.saveRecord.empty() && !SaveDataBundle::FromByteArray(std::span<const uint8_t>(replay_.saveRecord)))
        Log::Warn("replay: its save record does not read; the round starts from a new record");
    SaveDataBundle::saveData.Save();
    ManagerGameplay::playFirst = false;
}

nlohmann::json ReplayPlayer::RemoteValues() const {
    const auto state = nlohmann::json::parse(replay_.state, nullptr, false);
    if (state.is_object() && state.contains("remote") && state["remote"].is_object()) {
        // CleanRemoteTable asks for a counter; the count is not used here.
        int rejected = 0;
        return CleanRemoteTable(state["remote"], rejected);
    }
    return nlohmann::json::object();
}

double ReplayPlayer::roundTime() const {
    // Until the arena is built the engine's clock is the boot's own, and the difference would mean
    // nothing. Later, a clock at 103.5 with a recorded start of 95 gives 8.5.
    if (stage_ == Stage::Booting || stage_ == Stage::Loading) return 0;
    return Engine::Get().time().time - replay_.time;
}

// Only looks ahead: `next_` stays, so BeforeFrame hands out this same step afterwards.
float ReplayPlayer::nextDt() const {
    if (stage_ == Stage::Playing && next_ < replay_.frames.size()) return replay_.frames[next_].dt;
    return kBootDt;
}

bool ReplayPlayer::BeforeFrame(float& dt) {
    Engine& eng = Engine::Get();
    switch (stage_) {
    case Stage::Booting: {
        dt = kBootDt;
        Input::Reset();
        ManagerScene* scene = ManagerScene::instance;
        // The round's arena follows the start scene's first frame, before the menu's demo
        // arena is built: a demo would make things the recorded round may not have had yet.
        const bool ready = scene && ManagerGameplay::instance &&
                           eng.activeSceneIndex() == ManagerGameplay::kStartScene && bootFrames_ > 1;
        // `bootFrames_` grows only in the branch below, on calls that were not ready, so the third
        // call is the earliest that can load the arena.
        if (ready) {
            if (replay_.sceneIndex >= eng.sceneCount()) {
                error_ = "the replay's arena " + std::to_string(replay_.sceneIndex) + " is not in this game";
                stage_ = Stage::Done;
                return false;
            }
            scene->isLoading = true; // no other load starts meanwhile
            eng.LoadScene(replay_.sceneIndex);
            // SceneBuilding restores the round only in this stage, so it has to be set before the
            // arena is built.
            stage_ = Stage::Loading;
        } else if (bootFrames_++ > kMaxBootFrames) {
            error_ = "the game did not reach its start scene to play the replay";
            stage_ = Stage::Done;
            return false;
        }
        return true;
    }
    case Stage::Loading:
        // SceneBuilding moves the stage on to Playing. Finding it still at Loading one call later
        // means the frame in between did not build the arena.
        error_ = "the replay's arena did not load";
        stage_ = Stage::Done;
        return false;
    case Stage::Playing:
        if (next_ >= replay_.frames.size()) {
            Finish();
            return false;
        }
        // Applies the changes due up to this frame, before its input. With two on one frame the
        // later entry stands. The list must be in frame order, since the walk stops at the first
        // one not yet due.
        while (nextScreenChange_ < replay_.screenChanges.size() &&
               replay_.screenChanges[nextScreenChange_].frame <= next_) {
            const auto& c = replay_.screenChanges[nextScreenChange_++];
            Screen::Set(c.width, c.height);
        }
        Input::Restore(replay_.frames[next_]);
        dt = replay_.frames[next_].dt;
        // Counted when handed out, so framePlayed() already includes the frame about to run.
        ++next_;
        return true;
    case Stage::Done: return false;
    }
    return false;
}

void ReplayPlayer::SceneBuilding(int index) {
    if (stage_ == Stage::Playing) {
        // The round's own end: the next scene is not part of it.
        Finish();
        return;
    }
    // Scenes built during the boot, the start scene among them, pass without touching anything.
    if (stage_ != Stage::Loading || index != replay_.sceneIndex) return;
    Engine& eng = Engine::Get();
    Random::State rs;
    std::copy(std::begin(replay_.randomState), std::end(replay_.randomState), std::begin(rs.s));
    Random::SetState(rs);
    // A reference to the engine's own clock: the assignments below take effect at once.
    TimeState& t = eng.time();
    t.time = replay_.time;
    t.unscaledTime = replay_.unscaledTime;
    t.fixedTime = replay_.fixedTime;
    t.frameCount = replay_.frameCount;
    t.timeScale = replay_.timeScale;
    eng.SetStepAccumulator(replay_.stepAccumulator);
    Screen::Set(replay_.screenWidth, replay_.screenHeight);
    const auto state = nlohmann::json::parse(replay_.state, nullptr, false);
    if (state.is_object()) {
        if (auto it = state.find("clock"); it != state.end() && it->is_object()) {
            // A key that is missing or not a number leaves the engine's present value alone.
            auto take = [&](const char* key, float& into) {
                auto v = it->find(key);
                if (v != it->end() && v->is_number()) into = v->get<float>();
            };
            take("deltaTime", t.deltaTime);
            take("unscaledDeltaTime", t.unscaledDeltaTime);
            take("fixedDeltaTime", t.fixedDeltaTime);
        }
        round_state::Restore(state);
    } else {
        Log::Warn("replay: its match state does not read; the round starts from the defaults");
    }
    Input::Reset();
    // A file that cannot be opened does not stop the round; the caller learns of it from
    // eventsFailed().
    if (!eventsFile_.empty() && !Events::Open(eventsFile_)) eventsFailed_ = true;
    stage_ = Stage::Playing;
}

void ReplayPlayer::Finish() {
    // The round can end by its last frame or by the next scene load. The first to come closes the
    // events, and this test keeps a second call from closing them again.
    if (stage_ == Stage::Done) return;
    stage_ = Stage::Done;
    if (!eventsFile_.empty() && !Events::Close()) eventsFailed_ = true;
}
