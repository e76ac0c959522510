// The game's own start scene, templates and content files put together: what the unit fixtures
// assemble their own way is checked here the way the game builds it.
#include "MatchFixture.h"

#include <filesystem>
#include <fstream>
#include <set>

#include "engine/render/SpriteRenderer.h"
#include "engine/render/Sprites.h"
#include "fighters/Arm.h"
#include "fighters/Character.h"
#include "world/Item.h"
#include "scenes/Game.h"
#include "flow/ManagerGameplay.h"
#include "platform/Preferences.h"
#include "progression/ManagerData.h"
#include "tests/support/Scratch.h"
#include "rules/Localization.h"
#include "ui/ManagerUserInterface.h"
#include "ui/Screens.h"
#include "ui/UIUnlocks.h"
#include "fighters/AI.h"
#include "fighters/Limb.h"
#include "world/Janitor.h"
#include "world/Soul.h"

using namespace vm;

namespace {

struct RealContent : MatchFixture {
    void SetUp() override {
        MatchFixture::SetUp();
        ManagerContent::picturesManifest = "content/catalogue_pictures.json";
        ManagerContent::skinsManifest = "content/fighter/skins.json";
    }
    void TearDown() override {
        ManagerContent::skinsManifest = "content/fighter/skins.json";
        MatchFixture::TearDown();
    }
    // The start scene, and the demo's first fight arena loaded.
    void StartDemo() {
        InstallGame({true, ""});
        engine->LoadSceneNow(2);
        ASSERT_NE(ManagerContent::instance, nullptr);
        int loaded = -1;
        ManagerScene::OnLoaded.Add(this, [&] { loaded = ManagerScene::instance->currentSceneIndex; });
        const bool ok = FramesUntil([&] { return loaded >= 4; }, 600);
        ManagerScene::OnLoaded.Remove(this);
        ASSERT_TRUE(ok) << "the demo loads a fight arena";
    }
    bool LoggedError(const std::string& part) const {
        for (const auto& l : logs)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
};

std::set<std::string> ShownSkinPictures(const Character& c) {
    std::set<std::string> out;
    for (const auto& layer : c.skins)
        if (const SpriteRenderer* sr = layer.get(); sr && !sr->sprite.empty()) out.insert(sr->sprite);
    return out;
}

} // namespace

TEST_F(RealContent, EverySkinHasItsNineteenPicturesAndDemoFightersWearThem) {
    StartDemo();
    const ManagerContent& c = *ManagerContent::instance;
    ASSERT_EQ(c.skinsSprites.size(), 19u);
    Sprites::Build({});
    for (size_t k = 0; k < c.skins.size(); ++k) {
        const auto& skin = c.skins[k];
        ASSERT_EQ(skin.sprites.size(), 19u) << skin.unlockName;
        int named = 0;
        for (const auto& picture : skin.sprites) {
            if (picture.empty()) continue;
            ++named;
            EXPECT_GE(Sprites::Find(picture), 0) << skin.unlockName << ": no picture " << picture;
        }
        // Every costume dresses at least the nine parts every skin sets; the bare skin dresses none.
        if (k == 0) EXPECT_EQ(named, 0);
        else EXPECT_GE(named, 9) << skin.unlockName;
        if (k > 0) {
            EXPECT_FALSE(skin.hips.empty()) << skin.unlockName;
            EXPECT_FALSE(skin.chest.empty()) << skin.unlockName;
            EXPECT_FALSE(skin.frontFoot.empty()) << skin.unlockName;
        }
    }

    // Rounds until both sides have worn a costume: each fighter shows its set's pictures.
    int dressed = 0;
    for (int round = 0; round < 6 && dressed < 2; ++round) {
        for (const auto& built : EventsNamed("fighter_built")) {
            const int skin = built["skin"];
            if (skin <= 0) continue;
            auto* gameplay = ManagerGameplay::instance;
            Character* f = (built["side"] == "left" ? gameplay->leftCharacter : gameplay->rightCharacter).get();
            ASSERT_NE(f, nullptr);
            std::set<std::string> wanted;
            for (const auto& p : c.skins[skin].sprites)
                if (!p.empty()) wanted.insert(p);
            EXPECT_EQ(ShownSkinPictures(*f), wanted) << c.skins[skin].unlockName;
            ++dressed;
        }
        events.clear();
        ManagerGameplay::instance->isReadyForNextArena = true;
        int loaded = -1;
        ManagerScene::OnLoaded.Add(this, [&] { loaded = ManagerScene::instance->currentSceneIndex; });
        FramesUntil([&] { return loaded >= 4; }, 1200);
        ManagerScene::OnLoaded.Remove(this);
    }
    EXPECT_GE(dressed, 2) << "the demo dresses its fighters";
    EXPECT_EQ(Log::ErrorCount(), 0);
}

TEST_F(RealContent, AMissingOrShortSkinsTableIsAnErrorLine) {
    const vm::test::TempDir dir;
    const auto shortTable = (dir / "short.json").string();
    const auto notJson = (dir / "broken.json").string();
    dir.Write("short.json", R"({"skins": [{"slots": ["a", "b"]}, {"name": "no slots"}]})");
    dir.Write("broken.json", "{ not json");
    struct Case {
        std::string table;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {(dir / "missing.json").string(), {"not found; every fighter goes undressed", "Skin 0 has 0 of its 19 pictures"}},
        {notJson, {"is not a JSON object", "Skin 18 has 0 of its 19 pictures"}},
        {shortTable, {"skin 1 has no slots", "Skin 2 has 0 of its 19 pictures"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        logs.clear();
        const int errorsBefore = Log::ErrorCount();
        ManagerContent::skinsManifest = c.table;
        StartDemo();
        for (const auto& line : c.lines) EXPECT_TRUE(LoggedError(line)) << line;
        EXPECT_GT(Log::ErrorCount(), errorsBefore) << "an error in every build, not a development note";
        engine.reset();
        engine = std::make_unique<Engine>();
    }
}

// Debris from the real templates draws on children: every one of its pictures fades, then hides
// (clean-up on) or stays grey (off).
TEST_F(RealContent, FinishedDebrisHasEveryPictureHiddenOrGrey) {
    for (const bool cleanUp : {true, false}) {
        SCOPED_TRACE(cleanUp ? "clean-up on" : "clean-up off");
        Prefs().SetInt("Garbage", cleanUp ? 1 : 0); // the start scene reads the record from the store
        StartDemo();
        ASSERT_EQ(SaveDataBundle::saveData.garbageCollection, cleanUp);
        // Both fighters let go of what they hold: the game's own drop.
        for (auto* side : {&ManagerGameplay::instance->leftCharacter, &ManagerGameplay::instance->rightCharacter})
            if (Character* f = side->get())
                for (Arm* arm : {f->backArm.get(), f->frontArm.get()})
                    if (Item* item = arm ? arm->item.get() : nullptr) item->Drop();
        // Every second for half a minute (up to a whole one until some debris drawn on children has
        // finished: how soon that happens depends on the fights), whatever arena the demo is in.
        int finished = 0, withChildPictures = 0;
        for (int second = 0; second < 60 && !(finished > 0 && withChildPictures > 0 && second >= 30); ++second) {
            Frames(60);
            for (Janitor* j : engine->FindObjectsOfType<Janitor>(true)) {
                if (!j->isFinished()) continue;
                ++finished;
                bool childPicture = false;
                for (SpriteRenderer* sr : j->gameObject()->GetComponentsInChildren<SpriteRenderer>(true)) {
                    const std::string what = j->gameObject()->name + "/" + sr->gameObject()->name;
                    childPicture |= sr->gameObject() != j->gameObject();
                    EXPECT_EQ(sr->sortingLayerName, "Garbage") << what;
                    if (cleanUp) {
                        EXPECT_FALSE(sr->enabled()) << what;
                        EXPECT_NEAR(sr->color.a, 0, 1e-3f) << what;
                    } else {
                        // A muzzle flash stays off as it was; the picture itself stays in view.
                        if (sr->gameObject()->name == "Picture") {
                            EXPECT_TRUE(sr->enabled()) << what;
                        }
                        EXPECT_EQ(sr->color, Janitor::kGrey) << what;
                    }
                }
                withChildPictures += childPicture;
            }
            if (HasFailure()) break;
        }
        EXPECT_GT(finished, 0);
        EXPECT_GT(withChildPictures, 0) << "the templates draw on children";
        engine.reset();
        engine = std::make_unique<Engine>();
    }
}

// An unlock in a fight shows the banner, fully, then fades it on real time.
TEST_F(RealContent, UnlockShowsTheBannerFromTheStartSceneRoot) {
    StartDemo();
    ASSERT_NE(ManagerUserInterface::instance, nullptr);
    GameObject* root = ManagerUserInterface::instance->uiUnlocks.get();
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(root->activeInHierarchy()) << "hidden until something is unlocked";
    ManagerData::SetSouls(500, "test");
    ManagerContent::instance->GetNewGoal();
    ManagerContent::instance->Unlock();
    UIUnlocks* banner = root->GetComponentInChildren<UIUnlocks>(true);
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->gameObject()->activeInHierarchy());
    EXPECT_FALSE(banner->unlockName->text.empty());
    Time::SetTimeScale(0); // paused: the banner still fades on real time
    Frames(90);
    EXPECT_NEAR(banner->opacity(), 1, 1e-4f) << "full for the first two seconds";
    Frames(60);
    EXPECT_NEAR(banner->opacity(), 0.5f, 0.05f);
    Frames(40);
    EXPECT_EQ(banner->opacity(), 0);
    EXPECT_TRUE(root->activeInHierarchy()) << "left shown at opacity 0";
}

// The side walls give back twice what hits them: a dropped gun or a spent throw thrown at them
// must still keep to a body part's top speed and come to rest.
TEST_F(RealContent, DroppedItemsAndSpentThrowsKeepToTheTopSpeedAndComeToRest) {
    StartDemo();
    ASSERT_FLOAT_EQ(ManagerSettings::boundariesBounciness(), 2) << "the walls' default bounce";
    Item* item = nullptr;
    for (auto* side : {&ManagerGameplay::instance->leftCharacter, &ManagerGameplay::instance->rightCharacter})
        if (Character* f = side->get())
            for (Arm* arm : {f->backArm.get(), f->frontArm.get()})
                if (!item && arm && arm->item) item = arm->item.get();
    ASSERT_NE(item, nullptr) << "a demo fighter holds something";
    // Jumps slow the game down for a moment: throw at full speed.
    ASSERT_TRUE(FramesUntil([] { return Time::timeScale() == 1; }, 600));
    item->Drop();
    auto* body = item->GetComponent<Rigidbody2D>();
    ASSERT_NE(body, nullptr);
    Frames(1);
    body->SetVelocity({-200, 60}); // flung at the left wall and the ceiling
    float fastest = 0;
    Janitor* janitor = item->GetComponent<Janitor>();
    ASSERT_NE(janitor, nullptr);
    const int scene = ManagerScene::instance->currentSceneIndex;
    int frames = 0;
    for (; frames < 60 * 15 && !janitor->isFinished(); ++frames) {
        Frames(1);
        if (ManagerScene::instance->currentSceneIndex != scene) GTEST_SKIP() << "the round ended first";
        if (frames > 2) fastest = std::max(fastest, body->speed());
    }
    EXPECT_LE(fastest, Janitor::kMaxSpeed + 1e-3f) << "after " << frames << " frames";
    EXPECT_TRUE(janitor->isFinished()) << "still moving after 15 s";
}

// In the demo both fighters are the computer's; the soul takes the gem colour of the one the match
// manager holds as its opponent controller (the right-hand one), whichever side lost.
TEST_F(RealContent, DemoSoulTakesTheOpponentControllersGemColour) {
    for (const bool leftLoses : {true, false}) {
        SCOPED_TRACE(leftLoses ? "left loses" : "right loses");
        StartDemo();
        ManagerGameplay* gameplay = ManagerGameplay::instance;
        Character* left = gameplay->leftCharacter.get();
        Character* right = gameplay->rightCharacter.get();
        ASSERT_TRUE(left && right && gameplay->ai);
        ASSERT_EQ(gameplay->ai->character.get(), right);
        Frames(2); // the fighters find their gems when they start
        ASSERT_TRUE(left->gemSpriteRenderer && right->gemSpriteRenderer);
        const Color leftGem{0.9f, 0.1f, 0.1f, 1}, rightGem{0.1f, 0.2f, 0.9f, 1};
        left->gemSpriteRenderer->color = leftGem;
        right->gemSpriteRenderer->color = rightGem;
        Character* loser = leftLoses ? left : right;
        Limb* vital = nullptr;
        for (Limb* l : loser->gameObject()->GetComponentsInChildren<Limb>(true))
            if (l->isVital && !vital) vital = l;
        ASSERT_NE(vital, nullptr);
        vital->Damage(vital->transform().position(), vital->health + 1, false, false);
        Soul* soul = engine->FindObjectOfType<Soul>();
        ASSERT_NE(soul, nullptr);
        EXPECT_EQ(soul->color(), rightGem);
        engine.reset();
        engine = std::make_unique<Engine>();
    }
}

// A round where nobody can hurt anybody any more is decided: after 30 s without damage the
// fighter with fewer body parts left loses its gem, and the demo moves on as after any defeat.
TEST_F(RealContent, ARoundWithoutDamageForHalfAMinuteIsDecided) {
    StartDemo();
    ManagerGameplay* gameplay = ManagerGameplay::instance;
    Character* left = gameplay->leftCharacter.get();
    Character* right = gameplay->rightCharacter.get();
    ASSERT_TRUE(left && right);
    ASSERT_TRUE(FramesUntil([&] { return gameplay->ai && gameplay->ai->isAwake; }, 120));
    // Both dolls turned to stone, unarmed: nothing can hurt either from here on.
    for (Character* c : {left, right}) {
        c->DropItems();
        c->Ragdoll(); // first, or flying would let the parts go again
        for (const auto& r : c->rigidbodies)
            if (Rigidbody2D* rb = r.get()) rb->SetBodyType(RigidbodyType2D::Static);
    }
    Limb* lost = nullptr;
    for (const auto& r : left->activeLimbs)
        if (Limb* l = r.get(); l && !l->isVital && !lost && l->gameObject()->name.find("Hand") != std::string::npos) lost = l;
    ASSERT_NE(lost, nullptr);
    lost->Damage(lost->transform().position(), lost->health + 1, false, false); // the left is a hand short
    const double hurtAt = Time::time();
    events.clear();
    const bool decidedInTime = FramesUntil([&] { return !EventsNamed("round_decided").empty(); }, 60 * 40);
    ASSERT_TRUE(decidedInTime);
    const auto decided = EventsNamed("round_decided").front();
    EXPECT_EQ(decided["loser"], "left");
    EXPECT_EQ(decided["reason"], "quiet");
    EXPECT_NEAR(Time::time() - hurtAt, ManagerGameplay::kQuietRoundSeconds, 0.1);
    EXPECT_TRUE(left->isDefeated);
    EXPECT_FALSE(right->isDefeated);
    EXPECT_EQ(EventsNamed("gem_destroyed").size(), 1u);
    EXPECT_TRUE(FramesUntil([&] { return !EventsNamed("scene_loaded").empty(); }, 60 * 10)) << "the next arena";
}

// The privacy page comes before the start scene reads the record: it speaks the stored
// language, and only a first start goes by the device's.
TEST_F(RealContent, ThePrivacyPageSpeaksTheStoredLanguage) {
    struct Case {
        const char* stored; // nullptr: never stored
        const char* device; // LC_ALL
        const char* shown;
    };
    const Case cases[] = {
        {"Russian", "en_GB.UTF-8", "Russian"},
        {"English", "ru_RU.UTF-8", "English"},
        {nullptr, "ru_RU.UTF-8", "Russian"},
        {nullptr, "de_DE.UTF-8", "English"},
        {"German", "ru_RU.UTF-8", "English"}, // anything but Russian reads as English
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored ? c.stored : "(none)") + " on " + c.device);
        vm::test::ScopedEnv locale("LC_ALL", c.device);
        SetPrefs(std::make_shared<MemoryPreferences>());
        if (c.stored) Prefs().SetString("Language", c.stored);
        InstallGame({true, ""});
        engine->LoadSceneNow(1);
        Frames(2);
        GameObject* button = screens::Find(engine->Find("Consent Canvas"), "AgreePersonalised");
        ASSERT_NE(button, nullptr);
        UIText* label = button->GetComponentInChildren<UIText>();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text, Localization::TextOf(Localization::Word::Agree_to_privacy_poilcy_yes, c.shown, true));
        engine.reset();
        engine = std::make_unique<Engine>();
    }
}
