/*
 * Follows scene changes through the fixture, frame by frame: the curtain darkens for 0.5 s, the
 * scene loads and raises `OnLoaded`, a wait of 0.5 s passes in black, and the curtain clears. The
 * tests stop at chosen frames along this path to check the flags, the curtain's alpha, the tint
 * and which UI roots are active. Frame counts are worked out from steps of 1/60 s, so a change to
 * the fixture's fade time shifts them.
 */
#include "FlowFixture.h"

using namespace vm;

TEST_F(FlowFixture, StartSceneRaisesLoadedForItselfAndFadesIn) {
    EXPECT_EQ(scene->currentSceneIndex, 2);
    EXPECT_EQ(ManagerScene::sceneCamera.get(), Camera::main());
    Frames(29); // 0.48 s: still waiting, curtain black
    EXPECT_FALSE(scene->isFadingFromBlack);
    EXPECT_FLOAT_EQ(curtainAlpha(), 1);
    // Frame 31 ends at about 0.52 s, just past the 0.5 s wait.
    Frames(2);
    EXPECT_TRUE(scene->isFadingFromBlack);
    Settle();
    EXPECT_FLOAT_EQ(curtainAlpha(), 0);
    EXPECT_FALSE(scene->fade->raycastTarget);
    // The menu is active, so it now draws above the curtain.
    EXPECT_EQ(scene->demoCanvas->sortingOrder, 32766);
    EXPECT_EQ(scene->fadeCanvas->sortingOrder, 32765);
}

TEST_F(FlowFixture, LoadFadesOutOnRealTimeLoadsThenRaisesOnce) {
    Settle();
    scene->LoadLevel(5);
    EXPECT_TRUE(scene->isLoading);
    // 15 frames are 0.25 s, half of the fade, hence an alpha near 0.5.
    Frames(15);
    EXPECT_NEAR(curtainAlpha(), 0.5f, 0.05f);
    // 35 frames in all, about 0.58 s: the load is done, but the wait after it is not, so the
    // curtain is still black.
    Frames(20);
    EXPECT_EQ(loads, (std::vector<int>{5}));
    EXPECT_EQ(eng.activeSceneIndex(), 5);
    EXPECT_FALSE(scene->isLoading);
    EXPECT_FLOAT_EQ(curtainAlpha(), 1) << "handlers run while the screen is black";
    EXPECT_NE(eng.Find("Managers"), nullptr);
}

TEST_F(FlowFixture, SecondRequestInTheSameFrameIsDropped) {
    Settle();
    scene->LoadLevel(4);
    // `isLoading` is already true when the first call returns, so this one is dropped and not
    // queued; scene 6 is not loaded later either.
    scene->LoadLevel(6);
    Settle();
    EXPECT_EQ(loads, (std::vector<int>{4}));
    EXPECT_EQ(eng.activeSceneIndex(), 4);
}

TEST_F(FlowFixture, LoadDuringTheWaitCancelsTheFadeInAndItsTint) {
    Settle();
    scene->LoadLevel(5);
    while (loads.empty()) eng.Frame(1 / 60.f);
    // The tint changes when the wait ends, so this is still the colour from before scene 5. The
    // second load cancels that wait, and the colour must be the same afterwards.
    Color tintAfterFirstLoad = scene->tint->color;
    Frames(10); // inside the 0.5 s wait
    scene->LoadLevel(6);
    EXPECT_FLOAT_EQ(curtainAlpha(), 0) << "the curtain jumps to clear and darkens again";
    EXPECT_FALSE(scene->isFadingFromBlack);
    while (loads.size() < 2) eng.Frame(1 / 60.f);
    EXPECT_EQ(loads, (std::vector<int>{5, 6}));
    EXPECT_EQ(scene->tint->color, tintAfterFirstLoad) << "no tint for the skipped scene";
}

TEST_F(FlowFixture, FadesAndTheWaitRunWhilePaused) {
    Settle();
    Time::SetTimeScale(0);
    scene->LoadLevel(5);
    // 31 frames each for the fade-out, the wait and the fade-in, plus 5 to spare. At time scale 0
    // this finishes only if all three count real time.
    Frames(31 + 31 + 31 + 5);
    EXPECT_EQ(loads, (std::vector<int>{5}));
    EXPECT_FALSE(scene->isFadingFromBlack);
    EXPECT_FLOAT_EQ(curtainAlpha(), 0);
}

TEST_F(FlowFixture, TintAlphaByBuildIndex) {
    struct Case {
        int index;
        float alpha;
    };
    // 3 and 4 are the arenas without a tint, 5 is the first with one and 8 is the last in the
    // list. The 0.2 comes from the fixture's 51 / 255.
    for (Case c : {Case{3, 0}, Case{4, 0}, Case{5, 0.2f}, Case{8, 0.2f}}) {
        Settle();
        scene->LoadLevel(c.index);
        Settle();
        EXPECT_NEAR(scene->tint->color.a, c.alpha, 1e-6) << "scene " << c.index;
        EXPECT_GE(scene->tint->color.r, 0);
        EXPECT_LE(scene->tint->color.r, 1);
    }
}

TEST_F(FlowFixture, FadeOutBlocksPointerOnlyOutsideTheDemo) {
    Settle();
    scene->LoadLevel(4);
    Frames(5);
    EXPECT_FALSE(scene->fade->raycastTarget) << "demo";
    Settle();
    // Outside the demo the darkening curtain catches the pointer, so a click during the fade does
    // not reach the UI below.
    gameplay->isDemo = false;
    scene->LoadLevel(5);
    Frames(5);
    EXPECT_TRUE(scene->fade->raycastTarget) << "play";
    Settle();
    EXPECT_FALSE(scene->fade->raycastTarget);
}

TEST_F(FlowFixture, UiRootsOnLoad) {
    Settle();
    registry->uiPause->SetActive(true);
    gameplay->isDemo = false;
    scene->LoadLevel(3);
    Settle();
    EXPECT_FALSE(registry->uiPause->activeSelf());
    EXPECT_FALSE(registry->uiUnlocks->activeSelf());
    EXPECT_FALSE(registry->uiDemo->activeSelf());
    EXPECT_FALSE(registry->uiGameplay->activeSelf()) << "the customization arena leaves the HUD alone";
    scene->LoadLevel(4);
    Settle();
    EXPECT_TRUE(registry->uiGameplay->activeSelf());
    gameplay->isDemo = true;
    scene->LoadLevel(5);
    Settle();
    EXPECT_TRUE(registry->uiDemo->activeSelf());
}

TEST_F(FlowFixture, PauseMenuFreezesTimeAndKeepsTheScale) {
    // A scale other than 1 shows that the value saved is the one in force and not a default.
    Time::SetTimeScale(0.7f);
    registry->EnablePauseMenu();
    EXPECT_TRUE(registry->uiPause->activeSelf());
    EXPECT_TRUE(time->isPaused);
    EXPECT_FLOAT_EQ(time->savedTimeScale, 0.7f);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0);
}
