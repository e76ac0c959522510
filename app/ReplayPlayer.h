#pragma once
// Plays a recorded round back: the game boots as usual on a store filled from the replay's save
// record (never the player's own), and as soon as the start scene runs, the round's arena is
// loaded. When it is built, the random state, the clock, the screen and the match's own state
// are put back as they were; from then on each frame gets the recorded input and time step.
// The round ends where the recording did, or at the next scene load.
#include <string>

#include <nlohmann/json.hpp>

#include "app/replay/ReplayFile.h"

namespace vm {
class Preferences;
}

class ReplayPlayer {
public:
    // `eventsFile`: where the round's events go (empty: nowhere). Opened when the round begins,
    // so the boot before it writes nothing.
    ReplayPlayer(vm::replay::Replay replay, std::string eventsFile);
    ~ReplayPlayer();
    ReplayPlayer(const ReplayPlayer&) = delete;
    ReplayPlayer& operator=(const ReplayPlayer&) = delete;

    // Fills the store the game boots from. Call before the game starts.
    void PrepareStore(vm::Preferences& prefs) const;
    // The remote settings the round was played with (an empty table when it had none).
    nlohmann::json RemoteValues() const;
    // Before each engine frame: sets this frame's input and returns its real seconds; false
    // when the round is over (nothing more to play) or could not begin (failed() says why).
    bool BeforeFrame(float& dt);

    // The time step the next BeforeFrame will hand out (the boot's own before the round).
    float nextDt() const;
    bool playing() const { return stage_ == Stage::Playing; }
    bool finished() const { return stage_ == Stage::Done; }
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    // Frames of the round played so far (0 before it began) and in all.
    size_t framePlayed() const { return next_; }
    size_t frameTotal() const { return replay_.frames.size(); }
    // Game seconds since the round began.
    double roundTime() const;
    const vm::replay::Replay& replay() const { return replay_; }
    bool eventsFailed() const { return eventsFailed_; }

private:
    enum class Stage { Booting, Loading, Playing, Done };
    void SceneBuilding(int index);
    void Finish();

    vm::replay::Replay replay_;
    std::string eventsFile_;
    Stage stage_ = Stage::Booting;
    int handler_ = 0;
    size_t next_ = 0;
    size_t nextScreenChange_ = 0;
    int bootFrames_ = 0;
    std::string error_;
    bool eventsFailed_ = false;
};
