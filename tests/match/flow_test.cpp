// The match manager: the demo loop, the arena choice, the countdown to the next arena, the
// start of play and the tutorial, the scene set-up with its props, and the end of a round.
#include "MatchFixture.h"

#include <map>
#include <set>

#include "scenes/ArenaScenes.h"
#include "scenes/FighterTemplate.h"
#include "ui/SceneKit.h"
#include "engine/core/Input.h"
#include "fighters/BuildCharacter.h"
#include "flow/ManagerGameplay.h"
#include "fighters/CharacterFinder.h"
#include "fighters/Limb.h"
#include "flow/ManagerTime.h"
#include "flow/Preserver.h"
#include "progression/ManagerData.h"
#include "ui/ManagerUserInterface.h"

using namespace vm;

// Drives the match manager through whole scene changes and checks which arena it asks for, whom it
// builds there and when it moves on. Boot comes first in the tests that use this fixture: it
// enters the start scene, whose builder creates the managers and fills the pointers kept here.
// From then on a listener records the index of each loaded scene, and a test waits for the next
// record and for the fades to finish before it acts. Tests of the choice alone read the pending
// request and drop it, so no arena has to be built for them.
struct FlowTest : MatchFixture {
    ManagerScene* scene = nullptr;
    ManagerContent* content = nullptr;
    ManagerGameplay* gp = nullptr;
    ManagerUserInterface* registry = nullptr;
    std::vector<int> loads;
    GameObject* playerFinder = nullptr;

    void TearDown() override {
        // The listener holds a pointer to this fixture while the event is static, so it has to be
        // removed before the fixture is destroyed.
        ManagerScene::OnLoaded.Remove(this);
        Input::Reset();
        MatchFixture::TearDown();
    }

    // The build list: boot, consent, our start scene, the customization arena and `fights`
    // fight arenas. Starts the start scene.
    void Boot(int fights = 5) {
        // With one fight arena the list has five scenes, 0 to 4; the default of five arenas gives
        // 0 to 8.
        std::vector<SceneInfo> list = {{"Boot", {}}, {"GDPR", {}}, {"Startup", [this] { BuildStartup(); }},
                                       {"Customization", BuildCustomizationScene}};
        for (int i = 0; i < fights; ++i) list.push_back({"Arena " + std::to_string(4 + i), [i] { BuildArenaScene(4 + i); }});
        engine->SetBuildList(list);
        // The load runs BuildStartup, which sets the scene pointer that the listener below reads.
        // Adding the listener afterwards also keeps the start scene out of the recorded loads.
        engine->LoadSceneNow(2);
        ManagerScene::OnLoaded.Add(this, [this] { loads.push_back(scene->currentSceneIndex); });
    }

    void BuildStartup() {
        MainCamera();
        SetUpLayerCollisions();
        // The tests go on using the pointers taken here after arenas have been loaded, so this
        // object must outlive the start scene.
        GameObject* m = engine->CreateObject("Managers");
        m->AddComponent<Preserver>();
        m->AddComponent<ManagerSettings>();
        content = m->AddComponent<ManagerContent>();
        m->AddComponent<ManagerData>();
        m->AddComponent<ManagerTime>();
        gp = m->AddComponent<ManagerGameplay>();
        scene = m->AddComponent<ManagerScene>();
        registry = m->AddComponent<ManagerUserInterface>();
        GameObject* demo = kit::Canvas("Demo Canvas", 100, m);
        registry->uiDemo = kit::Fill(demo, "Menu");
        GameObject* hud = kit::Canvas("HUD Canvas", 50, m);
        playerFinder = BuildCharacterFinders(kit::Fill(hud, "Gameplay"));
        content->characterTemplate = BuildFighterTemplate();
    }

    // Runs until the next scene has loaded (true) or the budget is spent.
    bool NextLoad(int budget = 900) {
        // Only loads after this point count. One that finished before the call is not noticed, so
        // call this right after the action that asks for a scene.
        const size_t before = loads.size();
        return FramesUntil([&] { return loads.size() > before; }, budget);
    }
    // Until the scene manager is idle: the load, the half second on black and the fade-in.
    void Settle() {
        auto idle = [&] { return !scene->isLoading && !scene->isFadingToBlack && !scene->isFadingFromBlack; };
        FramesUntil(idle, 300);
        // The half second on black is about 30 frames. Running 35 gets past it, and the second
        // wait then covers a fade-in that began after the first wait returned.
        Frames(35);
        FramesUntil(idle, 300);
    }
    // Drops a pending load request so the next choice can be read (tests of the choice only).
    void ForgetRequest() {
        // Only the flags are cleared. The requested index stays behind, which is why Requested
        // looks at the loading flag before it trusts the index.
        scene->isLoading = false;
        scene->isFadingToBlack = false;
    }
    int Requested() const { return scene->isLoading ? scene->nextSceneIndex : -1; }
    // Props are recognised by name among the root objects. Those already marked for destruction
    // are left out, so a count holds only living props.
    std::vector<GameObject*> Props() const {
        std::vector<GameObject*> out;
        for (GameObject* r : engine->roots())
            if (!r->isDestroying() && (r->name == "Vase" || r->name == "Box")) out.push_back(r);
        return out;
    }
};

TEST_F(MatchFixture, DemoArenaRangeComesFromTheSceneCount) {
    struct Case {
        int scenes;
        std::set<int> expected;
    };
    // The range runs from 4 to the scene count less one: seven scenes give 4, 5 and 6. Four scenes
    // hold no fight arena, and the answer is then -1.
    for (const Case& c : {Case{5, {4}}, Case{9, {4, 5, 6, 7, 8}}, Case{7, {4, 5, 6}}, Case{4, {-1}}}) {
        SCOPED_TRACE(c.scenes);
        engine->SetBuildList(std::vector<SceneInfo>(static_cast<size_t>(c.scenes), SceneInfo{"S", {}}));
        std::map<int, int> seen;
        const int draws = 3000;
        for (int i = 0; i < draws; ++i) ++seen[ManagerGameplay::RandomDemoArenaIndex()];
        std::set<int> keys;
        for (auto& [k, n] : seen) {
            keys.insert(k);
            if (c.expected.size() > 1) {
                // The draws must be roughly even: 3000 over five arenas means 600 each, give or
                // take 300. With a single possible result the comparison of the keys says enough.
                EXPECT_NEAR(n, draws / static_cast<int>(c.expected.size()), draws / 10) << k;
            }
        }
        EXPECT_EQ(keys, c.expected);
    }
}

TEST_F(FlowTest, FiveSceneBuildDemoLoadsIndexFourWithTwoComputerFighters) {
    Boot(1); // scenes 0..4
    ASSERT_TRUE(NextLoad());
    EXPECT_EQ(loads.back(), 4);
    EXPECT_TRUE(gp->isDemo);
    ASSERT_TRUE(gp->leftCharacter);
    ASSERT_TRUE(gp->rightCharacter);
    EXPECT_FALSE(gp->leftCharacter->isPlayer);
    EXPECT_FALSE(gp->rightCharacter->isPlayer);
    EXPECT_FALSE(gp->player) << "no player in the demo";
    EXPECT_TRUE(gp->ai);
    EXPECT_EQ(gp->leftCharacter->gameObject()->name, "Computer");
    // Fighters start at least 1 unit from the middle; the bound of 0.99 leaves a little slack.
    EXPECT_LT(gp->leftCharacter->transform().position().x, -0.99f);
    EXPECT_GT(gp->rightCharacter->transform().position().x, 0.99f);
    const auto built = EventsNamed("fighter_built");
    ASSERT_EQ(built.size(), 2u);
    EXPECT_EQ(built[0]["side"], "left");
    EXPECT_EQ(built[1]["side"], "right");
    EXPECT_EQ(built[0]["isPlayer"], false);
}

TEST_F(FlowTest, DemoRoundEndsOnTheFirstGemAndLoopsToAnotherDemoArena) {
    Boot();
    ASSERT_TRUE(NextLoad());
    Settle();
    // The fighter is fetched after the arena has loaded, because the match manager's characters
    // belong to the current round.
    Character* loser = gp->leftCharacter.get();
    ASSERT_NE(loser, nullptr);
    loser->Defeat();
    EXPECT_TRUE(gp->isReadyForNextArena);
    const auto ends = EventsNamed("round_end");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0]["loser"], "left");
    gp->rightCharacter->Defeat(); // a second defeat ends no second round
    EXPECT_EQ(EventsNamed("round_end").size(), 1u);
    // The budget is larger than the default because the wait also includes the two-second
    // countdown, some 120 frames, before the load even begins.
    ASSERT_TRUE(NextLoad(2000));
    EXPECT_GE(loads.back(), 4);
    EXPECT_LE(loads.back(), 8);
    EXPECT_TRUE(gp->isDemo);
    EXPECT_FALSE(gp->isReadyForNextArena);
    // The countdown is full again after the load, so the next round gets its whole delay.
    EXPECT_FLOAT_EQ(gp->timer, gp->nextArenaDelay);
}

// Both fighters of the demo are computer fighters: the damage log tells them apart by the side
// they were built on, as the build and round logs do.
TEST_F(FlowTest, DemoDamageEventsNameTheFighterBySpawnSide) {
    Boot(1);
    ASSERT_TRUE(NextLoad());
    Settle();
    Character* left = gp->leftCharacter.get();
    Character* right = gp->rightCharacter.get();
    ASSERT_TRUE(left && right);
    auto part = [](const ObjRef& o) { return o ? o->GetComponent<Limb>() : nullptr; };
    Limb* leftFoot = part(left->backFoot); // gems never sit on feet
    Limb* rightFoot = part(right->backFoot);
    Limb* leftGem = nullptr;
    for (const auto& l : left->activeLimbs)
        if (l && l->isVital) leftGem = l.get();
    ASSERT_TRUE(leftFoot && rightFoot && leftGem);

    // Dropping the earlier events leaves only those caused by the three hits below, so their
    // counts and order can be compared exactly.
    events.clear();
    leftFoot->Damage(leftFoot->transform().position(), 0.25f, false, false);
    rightFoot->Damage(rightFoot->transform().position(), 0.25f, false, false);
    // Damage equal to the gem's remaining health destroys it in one hit, which also ends the
    // round.
    leftGem->Damage(leftGem->transform().position(), leftGem->health, false, false);

    std::vector<std::string> damaged;
    for (const auto& e : EventsNamed("limb_damaged")) {
        damaged.push_back(e["side"]);
        EXPECT_EQ(e["isPlayer"], false);
    }
    EXPECT_EQ(damaged, (std::vector<std::string>{"left", "right", "left"}));
    const auto destroyed = EventsNamed("limb_destroyed");
    // Losing the gem may bring down further parts, so the number is left open and only the first
    // event must be the gem's own.
    ASSERT_FALSE(destroyed.empty());
    EXPECT_EQ(destroyed.front()["side"], "left");
    EXPECT_EQ(destroyed.front()["part"], leftGem->gameObject()->name);
    const auto gems = EventsNamed("gem_destroyed");
    ASSERT_EQ(gems.size(), 1u);
    EXPECT_EQ(gems[0]["side"], "left");
    EXPECT_EQ(gems[0]["isPlayer"], false);
    const auto ends = EventsNamed("round_end");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0]["loser"], gems[0]["side"]);
}

TEST_F(FlowTest, NextArenaWaitsTwoSecondsOfGameTime) {
    struct Case {
        float scale;
        int minFrames, maxFrames; // until the load is requested
    };
    Boot();
    ASSERT_TRUE(NextLoad());
    Settle();
    // Two seconds at normal speed are 120 frames. At half speed game time needs 4 real seconds, or
    // 240 frames. Both allow 2 frames either way. At scale 0 the limits are not used and the loop
    // gives up after 600 frames.
    for (const Case c : {Case{1, 118, 122}, Case{0.5f, 238, 242}, Case{0, 100000, 100000}}) {
        SCOPED_TRACE(c.scale);
        ASSERT_FALSE(scene->isLoading);
        // The countdown is armed by hand, without a defeat, so that the frames counted are those
        // of the delay alone.
        gp->isReadyForNextArena = true;
        gp->timer = gp->nextArenaDelay;
        Time::SetTimeScale(c.scale);
        int frames = 0;
        while (!scene->isLoading && frames < 600) {
            Frames(1);
            ++frames;
        }
        if (c.scale == 0) {
            EXPECT_FALSE(scene->isLoading) << "a paused game holds the countdown";
            EXPECT_TRUE(gp->isReadyForNextArena);
            // The countdown is still armed after the pause and must be disarmed, or it would run
            // on once time moves again.
            gp->isReadyForNextArena = false;
            continue;
        }
        EXPECT_GE(frames, c.minFrames);
        EXPECT_LE(frames, c.maxFrames);
        EXPECT_FALSE(gp->isReadyForNextArena);
        ASSERT_TRUE(NextLoad());
        Settle();
    }
}

TEST_F(FlowTest, ArenaChoiceForPlay) {
    Boot();
    ASSERT_TRUE(NextLoad());
    Settle();
    // Just two arenas are left owned, at positions 0 and 2. A position becomes a scene index by
    // adding 4, so a random choice may give only 4 or 6.
    for (auto& a : content->arenas) a.isUnlocked = false;
    content->arenas[0].isUnlocked = true;
    content->arenas[2].isUnlocked = true; // Desert
    struct Case {
        bool tutorial;
        int selected;
        std::set<int> targets;
    };
    // The tutorial row stores position 3, which would lead to scene 7, to prove that the tutorial
    // overrides the stored choice.
    const Case cases[] = {
        {true, 3, {4}},      // the tutorial always fights in the first arena
        {false, 0, {4}},     // the first arena chosen, not a random one
        {false, 3, {7}},     // a chosen arena, owned or not
        {false, -1, {4, 6}}, // a random owned arena
        {false, 42, {4, 6}}, // a stored position outside the list: random, as by default
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        gp->isTutorial = c.tutorial;
        SaveDataBundle::saveData.selectedArena = c.selected;
        std::set<int> seen;
        // Sixty tries make it practically impossible to miss one of two random arenas, and they
        // would expose a fixed choice that wavers.
        for (int i = 0; i < 60; ++i) {
            gp->LoadNextRandomUnlockedArena();
            // A call that requests nothing adds -1 to the set, so the comparison below fails on it
            // too.
            seen.insert(Requested());
            ForgetRequest();
        }
        EXPECT_EQ(seen, c.targets);
        EXPECT_FALSE(gp->isDemo);
    }
}

TEST_F(FlowTest, StartPlayingLeavesTheDemoAndStartsTheTutorialOnce) {
    struct Case {
        bool sawTutorial;
        bool viaStartTutorial;
        bool tutorial;
    };
    Boot();
    ASSERT_TRUE(NextLoad());
    Settle();
    // In order: a first play turns into the tutorial, a later play does not, and asking for the
    // tutorial starts it even when it has been seen.
    for (const Case c : {Case{false, false, true}, Case{true, false, false}, Case{true, true, true}}) {
        SCOPED_TRACE(testing::Message() << c.sawTutorial << c.viaStartTutorial);
        // Each case changes the menu and both mode flags, so they are put back before the next
        // one.
        registry->uiDemo->SetActive(true);
        gp->isDemo = true;
        gp->isTutorial = false;
        SaveDataBundle::saveData.sawTutorial = c.sawTutorial;
        // Position 4 means scene 8 while the tutorial goes to scene 4, so the requested index
        // tells the two ways apart.
        SaveDataBundle::saveData.selectedArena = 4; // Sunset
        if (c.viaStartTutorial) gp->StartTutorial();
        else gp->StartPlaying();
        EXPECT_FALSE(registry->uiDemo->activeSelf());
        EXPECT_EQ(registry->uiDemo->GetComponentInParent<Canvas>()->sortingOrder, 32765);
        EXPECT_FALSE(gp->isDemo);
        EXPECT_EQ(gp->isTutorial, c.tutorial);
        EXPECT_EQ(Requested(), c.tutorial ? 4 : 8);
        ForgetRequest();
    }
}

TEST_F(FlowTest, PlayPutsThePlayerOnTheLeftAndADefeatDoesNotMoveOn) {
    Boot();
    ASSERT_TRUE(NextLoad());
    // Without this the first play would become the tutorial and load scene 4 in place of the
    // chosen position 1, which is scene 5.
    SaveDataBundle::saveData.sawTutorial = true;
    SaveDataBundle::saveData.selectedArena = 1;
    Settle();
    gp->StartPlaying();
    ASSERT_TRUE(NextLoad());
    EXPECT_EQ(loads.back(), 5);
    ASSERT_TRUE(gp->leftCharacter);
    EXPECT_TRUE(gp->leftCharacter->isPlayer);
    EXPECT_FALSE(gp->rightCharacter->isPlayer);
    ASSERT_TRUE(gp->player);
    EXPECT_EQ(gp->player->gameObject(), gp->leftCharacter->gameObject());
    EXPECT_EQ(gp->ai->gameObject(), gp->rightCharacter->gameObject());
    EXPECT_EQ(gp->rightCharacter->gameObject()->name, "Computer");
    // The marker needs some frames to follow the player, so its place is read only after the fades
    // are over.
    Settle();
    // The HUD marker slides under the player's gem.
    ASSERT_NE(playerFinder, nullptr);
    GameObject* marker = playerFinder->transform.Find("Marker")->gameObject();
    auto* finder = playerFinder->GetComponent<CharacterFinder>();
    EXPECT_EQ(finder->character.get(), gp->leftCharacter.get());
    EXPECT_TRUE(marker->activeSelf());
    // The gem's world position is turned into screen pixels to compare it with the marker, which
    // may be off by 2 pixels.
    const float gemX = Camera::main()->WorldToScreenPoint(gp->leftCharacter->gem->transform.position()).x;
    EXPECT_NEAR(RectTransform::Of(marker)->ScreenPosition().x, gemX, 2.0f);
    gp->rightCharacter->Defeat();
    EXPECT_FALSE(gp->isReadyForNextArena) << "in play the souls settlement ends the round";
    const auto ends = EventsNamed("round_end");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0]["loser"], "right");
    EXPECT_EQ(ends[0]["loserIsPlayer"], false);
}

TEST_F(FlowTest, CustomizationArenaHoldsOneCustomizableFighterAtTheSpawnPoint) {
    Boot();
    ASSERT_TRUE(NextLoad());
    Settle();
    gp->LoadCustomizationArena();
    ASSERT_TRUE(NextLoad());
    EXPECT_EQ(loads.back(), 3);
    // The sides of the demo before it must be empty here; the lone fighter is reached through the
    // player.
    EXPECT_FALSE(gp->leftCharacter);
    EXPECT_FALSE(gp->rightCharacter);
    ASSERT_TRUE(gp->player);
    Character* c = gp->player->GetComponent<Character>();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->isCustomizeable);
    EXPECT_TRUE(c->isPlayer);
    const Vec2 spawn = engine->Find("Spawn Point")->transform.position();
    EXPECT_NEAR(c->transform().position().x, spawn.x, 1e-4f);
    EXPECT_NEAR(c->transform().position().y, spawn.y, 1e-4f);
    // The two fighters of the demo are still in the log, so the newest entry is the one to look
    // at.
    EXPECT_EQ(EventsNamed("fighter_built").back()["side"], "customization");
}

// Props: only with the switch on, four independent chances, standing 0.1 above the floor, and
// not a single random draw when the switch is off or there is nothing to place.
TEST_F(FlowTest, PropsOnlyWhenSwitchedOnAndNoDrawsOtherwise) {
    Boot();
    ASSERT_TRUE(NextLoad());
    Settle();
    const float floorY = engine->Find("Surface")->transform.position().y;
    // Shows whether the set-up used random numbers: from the same seed, the number drawn
    // afterwards is the same only if the set-up took equally many. One extra draw for a prop would
    // shift it.
    auto drawAfterSetUp = [&](uint64_t seed) {
        Random::Seed(seed);
        gp->GetEverythingReady();
        return Random::NextU64();
    };

    SaveDataBundle::saveData.junk = false;
    const uint64_t off = drawAfterSetUp(77);
    EXPECT_TRUE(Props().empty());
    SaveDataBundle::saveData.junk = true; // on, but the catalogue has no prop templates yet
    const uint64_t nothingToPlace = drawAfterSetUp(77);
    EXPECT_TRUE(Props().empty());
    EXPECT_EQ(off, nothingToPlace) << "no random numbers are drawn for props";

    content->destructiblesTemplates = BuildDestructiblesTemplates();
    // The catalogue is initialized again after the templates are set, before the set-up looks for
    // props to place.
    content->Initialize();
    std::map<size_t, int> counts;
    int outside = 0, between = 0;
    // Fixed seeds make the counts below the same on every run, so these limits cannot fail by
    // chance.
    for (uint64_t seed = 1; seed <= 80; ++seed) {
        // The set-up is called again in the same scene, so the props of the previous seed would
        // otherwise be counted twice.
        for (GameObject* p : Props()) engine->DestroyImmediate(p);
        Random::Seed(seed);
        gp->GetEverythingReady();
        // The fighters stand at -d and d, and the prop zones are measured from this distance.
        const float d = -gp->leftCharacter->transform().position().x;
        EXPECT_NEAR(gp->rightCharacter->transform().position().x, d, 1e-5f);
        EXPECT_GE(d, 1);
        EXPECT_LE(d, 2);
        const auto props = Props();
        ++counts[props.size()];
        for (GameObject* p : props) {
            const Vec2 at = p->transform.position();
            EXPECT_NEAR(at.y, floorY + 0.1f, 1e-5f);
            EXPECT_EQ(p->transform.localEulerAngles.z, 0) << "props never turn";
            EXPECT_GE(at.x, -d - 3 - 1e-4f);
            EXPECT_LE(at.x, d + 3 + 1e-4f);
            // With d = 1.5 the outer zones run from 2.5 to 4.5 on either side and the inner one
            // from -1.5 to 1.5. The unit of floor on the outer side of each fighter stays free.
            // The small margins absorb rounding.
            const bool isOutside = at.x < -d - 1 + 1e-4f || at.x > d + 1 - 1e-4f;
            const bool isBetween = at.x >= -d && at.x <= d;
            EXPECT_TRUE(isOutside || isBetween) << at.x << " with d " << d;
            outside += isOutside;
            between += isBetween;
        }
    }
    // Four even chances give no prop in 1 of 16 set-ups and four props just as often, about 5 of
    // the 80. Two props come in 6 of 16, about 30.
    EXPECT_GT(counts[0], 0);
    EXPECT_GT(counts[4], 0);
    EXPECT_GT(counts[2], counts[0]) << "four fair coins";
    EXPECT_GT(outside, 20);
    EXPECT_GT(between, 20);
}

TEST_F(FlowTest, GiftTargetCopesWithoutTemplateAndLandsOnEitherSide) {
    Boot();
    ASSERT_TRUE(NextLoad());
    Settle();
    // A crash here would be the failure; the position checks below look only at gifts made from
    // the template.
    gp->SpawnGiftGem(); // no template yet: nothing happens
    GameObject* gift = engine->CreateTemplate("Gift");
    gift->tag = "Gift Gem";
    gp->giftGemTemplate = gift;
    int left = 0;
    for (int i = 0; i < 200; ++i) gp->SpawnGiftGem();
    for (GameObject* r : engine->roots()) {
        if (r->name != "Gift") continue;
        EXPECT_EQ(r->tag, "Gift Gem");
        EXPECT_NEAR(r->transform.position().y, 2.3f, 1e-5f);
        EXPECT_NEAR(std::fabs(r->transform.position().x), 10, 1e-5f);
        left += r->transform.position().x < 0;
    }
    // An even split puts about 100 of the 200 gifts on the left. The limits are 30 away, more than
    // four standard deviations, so a fair choice practically never fails.
    EXPECT_GT(left, 70);
    EXPECT_LT(left, 130);
}

TEST_F(FlowTest, DevelopmentKeyRLoadsTheNextPlayArena) {
    // The skip leaves the test before anything is booted, as other builds do not answer to the
    // key.
    if (!Log::IsDevelopmentBuild()) GTEST_SKIP() << "the R key is a development aid";
    Boot();
    ASSERT_TRUE(NextLoad());
    Settle();
    SaveDataBundle::saveData.selectedArena = 3;
    Input::PressKey(Key::R);
    // The request must be made within the single frame that sees the key go down.
    Frames(1);
    Input::BeginFrame();
    Input::ReleaseKey(Key::R);
    EXPECT_FALSE(gp->isDemo);
    // The key follows the play choice, not the demo's: stored position 3 gives scene 4 + 3 = 7.
    EXPECT_EQ(Requested(), 7);
}

TEST_F(FlowTest, GameModeComesFromTheRecordAtStart) {
    // The record is filled before the managers exist, because the mode is taken from it when the
    // match manager starts. The single frame after Boot gives it time to do so.
    SaveDataBundle::saveData.gameMode = 2;
    Boot();
    Frames(1);
    EXPECT_EQ(gp->gameMode, 2);
}
