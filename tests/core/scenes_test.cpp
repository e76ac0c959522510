/*
 * Loads small scenes built by lambdas and watches what survives, who is told and when. The
 * fixture's build list gives each scene its index by position, so Boot is 0, GDPR 1, Startup 2 and
 * Arena 3. Hooks of the recorded objects go to the journal and load notices to the loaded list,
 * and the tests compare the two with what the engine can still find. An immediate load acts inside
 * the call, while a queued one waits for the next frame step.
 */
#include <gtest/gtest.h>

#include "TestComponents.h"
#include "engine/core/Log.h"

using namespace vm;

namespace {
struct SceneFixture : ::testing::Test {
    Journal j; // outlives the engine, whose teardown still reports hooks
    Engine eng;
    std::vector<int> loaded;
    void SetUp() override {
        eng.SetBuildList({
            {"Boot", [] { Engine::Get().CreateObject("BootThing"); }},
            {"GDPR", [] {}},
            {"Startup",
             [this] {
                 GameObject* m = Engine::Get().CreateObject("Managers");
                 auto* r = m->AddComponent<Recorder>();
                 r->journal = &j;
                 r->label = "managers";
                 // Marked while the scene is being built, so the next load spares this object but
                 // not MenuOnly beside it.
                 Engine::Get().DontDestroyOnLoad(m);
                 Engine::Get().CreateObject("MenuOnly");
             }},
            {"Arena", [this] {
                 GameObject* a = Engine::Get().CreateObject("ArenaFloor");
                 auto* r = a->AddComponent<Recorder>();
                 r->journal = &j;
                 r->label = "arena";
                 // Scene objects wake only after the whole scene exists.
                 j.Add(Engine::Get().Find("ArenaFloor") ? "found-before-wake" : "not-yet-active");
             }},
        });
        eng.AddSceneLoadedHandler([this](int i) { loaded.push_back(i); });
    }
};
} // namespace

TEST_F(SceneFixture, LoadKeepsOnlyPreservedObjectsAndNotifiesOnce) {
    eng.LoadSceneNow(2);
    EXPECT_EQ(loaded, (std::vector<int>{2}));
    EXPECT_NE(eng.Find("Managers"), nullptr);
    EXPECT_NE(eng.Find("MenuOnly"), nullptr);
    eng.LoadScene(3);
    EXPECT_EQ(loaded.size(), 1u) << "a load takes effect at the end of the frame";
    eng.Frame(1 / 60.f);
    EXPECT_EQ(loaded, (std::vector<int>{2, 3}));
    EXPECT_EQ(eng.activeSceneIndex(), 3);
    EXPECT_EQ(eng.activeSceneName(), "Arena");
    EXPECT_NE(eng.Find("Managers"), nullptr) << "kept across the load";
    EXPECT_EQ(eng.Find("MenuOnly"), nullptr);
    EXPECT_NE(eng.Find("ArenaFloor"), nullptr);
    EXPECT_EQ(j.Count("managers:OnDestroy"), 0);
    EXPECT_EQ(j.Count("arena:Awake"), 1);
    EXPECT_NE(j.IndexOf("not-yet-active"), -1);
    // The journal keeps order, so this proves that the scene's builder had finished its lookup
    // before the object woke.
    EXPECT_LT(j.IndexOf("not-yet-active"), j.IndexOf("arena:Awake"));
}

TEST_F(SceneFixture, TwoLoadsInOneFrameHappenInOrderAndTheLastStays) {
    eng.LoadSceneNow(2);
    eng.LoadScene("Arena");
    eng.LoadScene(0);
    eng.Frame(1 / 60.f);
    // The queue takes names and indices alike and runs each load in full, so Arena is built and
    // torn down again within this one frame.
    EXPECT_EQ(loaded, (std::vector<int>{2, 3, 0}));
    EXPECT_EQ(eng.activeSceneIndex(), 0);
    EXPECT_EQ(eng.Find("ArenaFloor"), nullptr);
    EXPECT_EQ(j.Count("arena:OnDestroy"), 1);
    EXPECT_NE(eng.Find("BootThing"), nullptr);
}

TEST_F(SceneFixture, UnknownScenesAreRefusedWithALogLine) {
    int before = Log::ErrorCount();
    eng.LoadScene(42);
    eng.LoadScene("Nowhere");
    eng.Frame(1 / 60.f);
    // One error line for the bad index and one for the bad name; neither leaves a load behind.
    EXPECT_EQ(Log::ErrorCount(), before + 2);
    EXPECT_TRUE(loaded.empty());
    EXPECT_EQ(eng.sceneCount(), 4);
    EXPECT_EQ(eng.SceneIndexByName("Startup"), 2);
}

TEST_F(SceneFixture, HandlerRemovedStopsBeingCalled) {
    int calls = 0;
    int id = eng.AddSceneLoadedHandler([&](int) { ++calls; });
    eng.LoadSceneNow(3);
    eng.RemoveSceneLoadedHandler(id);
    // Loading the scene that is already active still counts as a load, so the fixture's own
    // handler hears both.
    eng.LoadSceneNow(3);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(loaded.size(), 2u);
}
