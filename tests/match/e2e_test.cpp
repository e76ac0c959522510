// End to end: the game's own build list and start scene. The match manager starts the menu's
// demo in a fight arena and two computer fighters are built there.
#include "MatchFixture.h"

#include "fighters/Character.h"
#include "scenes/Game.h"
#include "flow/ManagerGameplay.h"
#include "world/ScreenBoundaries.h"

using namespace vm;

// Runs the installed game from its start scene until the match manager has loaded a fight arena
// without any input, then checks the pair of fighters it built. A listener on the scene manager
// reports the arena's index, and the fighters are read from the event log, the scene and the match
// manager, which must agree. The last two seconds only have to pass without a logged error.
TEST_F(MatchFixture, StartSceneDemoBuildsTwoFightersInAFightArena) {
    InstallGame({true, ""});
    ASSERT_GE(engine->sceneCount(), 5);
    engine->LoadSceneNow(2);
    ASSERT_NE(ManagerGameplay::instance, nullptr) << "the start scene holds the match manager";
    ASSERT_NE(ManagerContent::instance, nullptr) << "the start scene holds the catalogue";
    ASSERT_TRUE(ManagerContent::instance->characterTemplate) << "the start scene hands the catalogue its fighter";
    // No scene has a negative index, so -1 means that nothing has been reported yet.
    int loadedIndex = -1;
    ManagerScene::OnLoaded.Add(this, [&] { loadedIndex = ManagerScene::instance->currentSceneIndex; });
    const bool loaded = FramesUntil([&] { return loadedIndex >= 0; }, 600);
    // The listener writes to a local variable, so it must go before the test returns, and before
    // the assertion below can leave early.
    ManagerScene::OnLoaded.Remove(this);
    ASSERT_TRUE(loaded) << "the demo loads an arena on its own";
    EXPECT_GE(loadedIndex, 4);
    EXPECT_LT(loadedIndex, engine->sceneCount());
    EXPECT_TRUE(ManagerGameplay::instance->isDemo);

    const auto built = EventsNamed("fighter_built");
    ASSERT_EQ(built.size(), 2u);
    for (const auto& b : built) EXPECT_EQ(b["isPlayer"], false);
    EXPECT_EQ(engine->FindObjectsOfType<Character>().size(), 2u);
    ASSERT_TRUE(ManagerGameplay::instance->leftCharacter);
    ASSERT_TRUE(ManagerGameplay::instance->rightCharacter);
    GameObject* surface = engine->Find("Surface");
    ASSERT_NE(surface, nullptr);
    // A fighter's own position is at its feet: it equals the floor line, with no half height
    // added.
    EXPECT_NEAR(ManagerGameplay::instance->leftCharacter->transform().position().y, surface->transform.position().y, 1e-4f);
    EXPECT_NE(ScreenBoundaries::instance, nullptr);
    Frames(120); // the fight runs without errors
    EXPECT_EQ(Log::ErrorCount(), 0);
}
