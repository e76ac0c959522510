/*
 * Drives coroutines on a component by calling the engine's frame step by hand, 1/60 second at a
 * time. Each routine writes to the component's log when it passes a wait, so a test reads the log
 * to learn how far it got and in what order. The time scale applies to game waits and not to real
 * waits, and the engine's routine count shows when finished or abandoned routines are gone.
 */
#include <gtest/gtest.h>

#include "engine/core/Engine.h"

using namespace vm;

namespace {
class Waiter : public Component {
    VM_COMPONENT(Waiter)
    std::vector<std::string> log;
    Routine GameWait(float s) {
        log.push_back("begin game");
        co_await WaitSeconds(s);
        log.push_back("end game");
    }
    Routine RealWait(float s) {
        co_await WaitRealSeconds(s);
        log.push_back("end real");
    }
    Routine Frames() {
        for (int i = 0; i < 3; ++i) {
            co_await NextFrame();
            log.push_back("frame");
        }
    }
    Routine EndOfFrame() {
        co_await WaitEndOfFrame();
        log.push_back("eof");
    }
};
} // namespace

TEST(Routines, RunAtOnceToFirstWaitThenResumeOnGameTime) {
    Engine eng;
    auto* w = eng.CreateObject("W")->AddComponent<Waiter>();
    w->StartRoutine(w->GameWait(0.5f));
    EXPECT_EQ(w->log, (std::vector<std::string>{"begin game"}));
    // 29 frames make 0.483 s, just short of the wait. Two more follow instead of one, so that
    // rounding in the summed steps cannot decide the result.
    for (int i = 0; i < 29; ++i) eng.Frame(1 / 60.f);
    EXPECT_EQ(w->log.size(), 1u);
    eng.Frame(1 / 60.f);
    eng.Frame(1 / 60.f);
    EXPECT_EQ(w->log.back(), "end game");
    EXPECT_EQ(eng.routineCount(), 0u);
}

TEST(Routines, TimeScaleZeroStopsGameWaitsNotRealWaits) {
    Engine eng;
    auto* w = eng.CreateObject("W")->AddComponent<Waiter>();
    Time::SetTimeScale(0);
    w->StartRoutine(w->GameWait(0.1f));
    w->StartRoutine(w->RealWait(0.5f));
    // 60 frames are one real second, twice the real wait, while game time stands still.
    for (int i = 0; i < 60; ++i) eng.Frame(1 / 60.f);
    EXPECT_EQ(std::count(w->log.begin(), w->log.end(), "end real"), 1);
    EXPECT_EQ(std::count(w->log.begin(), w->log.end(), "end game"), 0);
    Time::SetTimeScale(1);
    // The game wait was held, not dropped: 0.1 s needs about 6 frames at normal speed, and 10 are
    // run.
    for (int i = 0; i < 10; ++i) eng.Frame(1 / 60.f);
    EXPECT_EQ(std::count(w->log.begin(), w->log.end(), "end game"), 1);
}

TEST(Routines, SlowMotionStretchesGameWaits) {
    Engine eng;
    auto* w = eng.CreateObject("W")->AddComponent<Waiter>();
    Time::SetTimeScale(0.5f);
    w->StartRoutine(w->GameWait(0.5f));
    // At half speed 58 frames give 0.483 s of game time, and the 4 after them bring it to 0.517 s.
    for (int i = 0; i < 58; ++i) eng.Frame(1 / 60.f);
    EXPECT_EQ(w->log.size(), 1u);
    for (int i = 0; i < 4; ++i) eng.Frame(1 / 60.f);
    EXPECT_EQ(w->log.back(), "end game");
}

TEST(Routines, StopAllAndDieWithComponentOrObject) {
    Engine eng;
    GameObject* o = eng.CreateObject("W");
    auto* w = o->AddComponent<Waiter>();
    w->StartRoutine(w->Frames());
    eng.Frame(1 / 60.f);
    w->StopAllRoutines();
    eng.Frame(1 / 60.f);
    // The single entry is from the frame before the stop.
    EXPECT_EQ(w->log.size(), 1u);

    w->StartRoutine(w->GameWait(0.1f));
    o->SetActive(false); // routines stop when their object switches off
    o->SetActive(true);
    for (int i = 0; i < 20; ++i) eng.Frame(1 / 60.f);
    EXPECT_EQ(std::count(w->log.begin(), w->log.end(), "end game"), 0);

    w->StartRoutine(w->GameWait(0.1f));
    eng.Destroy(o);
    eng.Frame(1 / 60.f);
    EXPECT_EQ(eng.routineCount(), 0u);
}

TEST(Routines, NextFrameAndEndOfFrame) {
    Engine eng;
    auto* w = eng.CreateObject("W")->AddComponent<Waiter>();
    w->StartRoutine(w->Frames());
    w->StartRoutine(w->EndOfFrame());
    eng.Frame(1 / 60.f);
    // Both routines resume in the same frame, the end-of-frame one last.
    EXPECT_EQ(w->log, (std::vector<std::string>{"frame", "eof"}));
    eng.Frame(1 / 60.f);
    eng.Frame(1 / 60.f);
    eng.Frame(1 / 60.f);
    // Four frames have run, but the loop in the routine ends after three.
    EXPECT_EQ(std::count(w->log.begin(), w->log.end(), "frame"), 3);
}
