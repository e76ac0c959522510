// The pause menu over a fight in the game's own start scene: what every control stores, shows
// and applies, the opponent equipment arrows over the whole catalogue, the language, Continue's
// arena rules, opening and closing, and that closing keeps everything in the store.
#include "world/ScreenBoundaries.h"
#include "PauseFixture.h"

#include <cmath>
#include <set>

#include "engine/audio/AudioSystem.h"
#include "engine/physics/Physics.h"
#include "fighters/CharacterFinder.h"
#include "tests/support/Scratch.h"
#include "platform/AdMediation.h"
#include "rules/Localization.h"
#include "ads/ManagerAds.h"
#include "ui/Screens.h"

using namespace vm;

namespace {

// Adds nothing to the fixture; it gives the tests here a suite name of their own.
struct PauseMenu : PauseFixture {};

// Follows the chain from the boundaries to a wall's collider and its material, and gives -1 when a
// link is absent. The sliders set 0, 1 or 2, so -1 cannot pass for one of those.
float WallBounciness(bool left) {
    ScreenBoundaries* bounds = ScreenBoundaries::instance;
    GameObject* wall = bounds ? (left ? bounds->leftBoundary : bounds->rightBoundary).get() : nullptr;
    Collider* c = wall ? wall->GetComponentInChildren<Collider>(true) : nullptr;
    return c && c->sharedMaterial() ? c->sharedMaterial()->bounciness : -1;
}

TEST_F(PauseMenu, TheScreenHasANodeForEveryFieldAndAHandlerForEveryControl) {
    StartFight();
    for (const auto& l : logs) EXPECT_EQ(l.find("pause.json"), std::string::npos) << l;
    // An empty list is the good result: no field was left without a node.
    EXPECT_EQ(menu->BindScreen(screens::Find(root, "Pause Menu")), std::vector<std::string>{});
    // Every control names a handler the menu has.
    std::vector<GameObject*> stack{root};
    int controls = 0;
    // Walks the tree under root with a stack instead of recursion. An object counts once, even if
    // it carries two kinds of control.
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        for (GameObject* c : o->children()) stack.push_back(c);
        if (o->GetComponent<Button>() || o->GetComponent<Toggle>() || o->GetComponent<Slider>()) ++controls;
    }
    // A lower bound, so adding controls to the screen does not break the test.
    EXPECT_GE(controls, 50);
    const auto names = menu->Handlers();
    for (const char* h : {"Continue", "Quit", "EditCharacter", "ResetTutorial", "ChangeConsent",
                          "NextLanguage", "PrevLanguage", "NextTrack", "PrevTrack", "Twitter", "Blog",
                          "ChangeOpponentBackArm(1)", "ChangeOpponentMaterial(-1)", "Open(credits)", "Close(gameSettings)"}) {
        SCOPED_TRACE(h);
        EXPECT_TRUE(names.count(std::string("UIPause.") + h));
        // The node carries the handler's name with its argument but without the "UIPause." prefix
        // that the map keys have.
        GameObject* node = screens::Find(root, h);
        ASSERT_NE(node, nullptr) << "a control named after its handler";
        EXPECT_NE(node->GetComponent<Button>(), nullptr);
    }
}

TEST_F(PauseMenu, EverySliderStoresShowsAndAppliesItsValue) {
    StartFight();
    OpenMenu();
    // A reference to the live record, so the checks below see what the handlers have just written.
    auto& r = SaveDataBundle::saveData;
    struct Case {
        const char* what;
        // A pointer to member lets the table name a field of the menu; the loop applies it to the
        // menu that StartFight found.
        Ref<Slider> UIPause::*slider;
        float in;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"difficulty 0", &UIPause::sliderDifficulty, 0, [&] {
             EXPECT_EQ(r.difficulty, 0);
             EXPECT_EQ(TextOf(menu->difficulty), "none");
         }},
        {"difficulty 1", &UIPause::sliderDifficulty, 1, [&] {
             EXPECT_EQ(r.difficulty, 1);
             EXPECT_EQ(TextOf(menu->difficulty), "one");
         }},
        {"difficulty 2", &UIPause::sliderDifficulty, 2, [&] {
             EXPECT_EQ(r.difficulty, 2);
             EXPECT_EQ(TextOf(menu->difficulty), "all");
         }},
        {"speed 0.4567", &UIPause::sliderTime, 0.4567f, [&] {
             EXPECT_FLOAT_EQ(r.gameplaySpeed, 0.4567f);
             // The label has three decimals: 0.4567 is rounded to "0.457", while the record keeps
             // the full value.
             EXPECT_EQ(TextOf(menu->timeText), "0.457");
         }},
        {"mode 1", &UIPause::sliderMode, 1, [&] {
             EXPECT_EQ(r.gameMode, 1);
             EXPECT_EQ(ManagerGameplay::instance->gameMode, 1) << "the match manager follows at once";
             EXPECT_EQ(TextOf(menu->modeText), "1");
         }},
        {"mode 2", &UIPause::sliderMode, 2, [&] {
             EXPECT_EQ(r.gameMode, 2);
             EXPECT_EQ(ManagerGameplay::instance->gameMode, 2);
         }},
        {"bounce 1", &UIPause::sliderBounce, 1, [&] {
             // One slider drives two settings and both walls. Positions 1, 2 and 3 give a
             // bounciness of 0, 1 and 2, and a knockback of 25, 50 and 100.
             EXPECT_FLOAT_EQ(r.bounciness, 0);
             EXPECT_FLOAT_EQ(r.projectilesKnockback, 25);
             EXPECT_FLOAT_EQ(WallBounciness(true), 0);
             EXPECT_FLOAT_EQ(WallBounciness(false), 0);
         }},
        {"bounce 2", &UIPause::sliderBounce, 2, [&] {
             EXPECT_FLOAT_EQ(r.bounciness, 1);
             EXPECT_FLOAT_EQ(r.projectilesKnockback, 50);
             EXPECT_FLOAT_EQ(WallBounciness(true), 1);
         }},
        {"bounce 3", &UIPause::sliderBounce, 3, [&] {
             EXPECT_FLOAT_EQ(r.bounciness, 2);
             EXPECT_FLOAT_EQ(r.projectilesKnockback, 100);
             EXPECT_FLOAT_EQ(WallBounciness(false), 2);
         }},
        {"health 7", &UIPause::sliderHealth, 7, [&] { EXPECT_EQ(r.limbsHealth, 7); }},
        {"opponent 1", &UIPause::opponentSetting, 1, [&] {
             EXPECT_EQ(r.opponentSetting, 1);
             EXPECT_EQ(TextOf(menu->opponentSettingValueText), "1");
             EXPECT_TRUE(menu->opponentPoseButton->activeSelf()) << "custom shows the arrows";
             EXPECT_TRUE(menu->hasChangedOpponentSettings);
         }},
        {"opponent 2", &UIPause::opponentSetting, 2, [&] {
             EXPECT_EQ(r.opponentSetting, 2);
             EXPECT_FALSE(menu->opponentBackArmButton->activeSelf()) << "copycat hides the arrows";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Slider* s = (menu->*c.slider).get();
        ASSERT_NE(s, nullptr);
        // Moves the slider silently to another value first, so that SetValue is a real change
        // whatever it held. For "mode 1" the minimum equals the input, so it goes to 3 and then to
        // 1; for "bounce 2" it goes to 1 and then to 2.
        s->SetValueWithoutNotify(s->minValue == c.in ? s->maxValue : s->minValue);
        s->SetValue(c.in); // as a drag would
        c.check();
    }
    // The two gameplay labels follow every frame while their page is open.
    menu->gameplaySettings->SetActive(true);
    menu->sliderBounce->SetValue(2);
    menu->sliderHealth->SetValue(9);
    // Changing the two sliders does not promise new labels by itself; the frame run here is what
    // the check relies on.
    Frames(1);
    EXPECT_EQ(TextOf(menu->sliderBounceText), "2");
    EXPECT_EQ(TextOf(menu->sliderHealthText), "9");
}

TEST_F(PauseMenu, DifficultyLabelsInRussianAndSpeedTakesEffectOnContinue) {
    // Set before StartFight, which saves it, so the game starts in Russian and the menu's first
    // texts are already in that language.
    SaveDataBundle::saveData.chosenLanguage = "Russian";
    StartFight();
    OpenMenu();
    const char* expected[] = {"без потерь", "одна", "все"};
    for (int d : {0, 1, 2}) {
        // The value is put in silently and the handler called by hand, so the label is written for
        // 0 too, where the slider may already stand.
        menu->sliderDifficulty->SetValueWithoutNotify(d);
        menu->ChangeDifficulty();
        EXPECT_EQ(TextOf(menu->difficulty), expected[d]);
    }
    EXPECT_FLOAT_EQ(Time::timeScale(), 0) << "the menu stops time";
    menu->sliderTime->SetValue(0.5f);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0) << "a new speed waits for Continue";
    // The slider has only put 0.5 in the record so far. Continue is what carries it into the time
    // scale, which goes from 0 to 0.5.
    Press("Continue");
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.5f);
}

TEST_F(PauseMenu, EverySwitchStoresItsStateAndTheFlaggedOnesOnlyOnAPress) {
    StartFight();
    OpenMenu();
    auto& r = SaveDataBundle::saveData;
    struct Case {
        const char* what;
        Ref<Toggle> UIPause::*toggle;
        // Reads the state back from where the game keeps it. Some getters give a number instead of
        // a bool, so those entries compare with 1.
        std::function<bool()> stored;
    };
    const Case cases[] = {
        {"sounds", &UIPause::soundsToggle, [&] { return r.sounds; }},
        {"music", &UIPause::musicToggle, [&] { return r.music; }},
        {"flashes", &UIPause::muzzleFlashesToggle, [&] { return ManagerData::muzzleFlashes() == 1; }},
        {"containers", &UIPause::containersToggle, [&] { return ManagerData::weaponsContainers() == 1; }},
        {"chips", &UIPause::chipsToggle, [&] { return ManagerData::charactersChips() == 1; }},
        {"garbage", &UIPause::garbageToggle, [&] { return r.garbageCollection; }},
        {"ammo", &UIPause::ammoToggle, [&] { return r.isUsingAmmo; }},
        {"joystick", &UIPause::joystickToggle, [&] { return ManagerData::isUsingJoystick(); }},
        {"shaking", &UIPause::shakingToggle, [&] { return ManagerSettings::isShakingEnabled(); }},
        {"talking", &UIPause::talking, [&] { return ManagerSettings::talking(); }},
        {"random clothes", &UIPause::randomAIClothes, [&] { return ManagerSettings::opponentAppearsWithRandomClothesParts(); }},
        {"props", &UIPause::destructibles, [&] { return ManagerData::destructibles(); }},
        {"juice", &UIPause::juice, [&] { return ManagerData::juice(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Toggle* t = (menu->*c.toggle).get();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->isOn(), c.stored()) << "the switch shows the stored state when the menu starts";
        // Both values are worked out before the loop starts. A switch that is on goes off and then
        // on again, so each one ends as it began and the next case meets an unchanged record.
        for (bool on : {!t->isOn(), t->isOn()}) {
            t->SetIsOn(on);
            EXPECT_EQ(c.stored(), on);
        }
    }
    // What the two sound switches apply.
    float level = 1;
    // Each expected level differs from the one before it: level starts at 1, then comes -80, 0,
    // -80 and 0. A GetFloat that left the variable alone would therefore fail the next check.
    menu->soundsToggle->SetIsOn(false);
    ASSERT_TRUE(Audio::mixer().GetFloat(Mixer::kVolumeOfSounds, level));
    EXPECT_FLOAT_EQ(level, -80);
    EXPECT_FLOAT_EQ(ManagerSettings::soundsVolume, -80);
    menu->soundsToggle->SetIsOn(true);
    Audio::mixer().GetFloat(Mixer::kVolumeOfSounds, level);
    EXPECT_FLOAT_EQ(level, 0);
    menu->musicToggle->SetIsOn(false);
    Audio::mixer().GetFloat(Mixer::kVolumeOfMusic, level);
    EXPECT_FLOAT_EQ(level, -80);
    menu->musicToggle->SetIsOn(true);
    Audio::mixer().GetFloat(Mixer::kVolumeOfMusic, level);
    EXPECT_FLOAT_EQ(level, 0);

    // Flagged handlers called without the flag leave everything alone.
    const SaveData before = r;
    // The five switches are flipped without their listeners, so the screen now disagrees with the
    // record. A handler that stored in spite of its false flag would show up as a changed record.
    menu->shakingToggle->SetIsOnWithoutNotify(!menu->shakingToggle->isOn());
    menu->talking->SetIsOnWithoutNotify(!menu->talking->isOn());
    menu->randomAIClothes->SetIsOnWithoutNotify(!menu->randomAIClothes->isOn());
    menu->destructibles->SetIsOnWithoutNotify(!menu->destructibles->isOn());
    menu->juice->SetIsOnWithoutNotify(!menu->juice->isOn());
    // The random clothes switch was pressed in the loop above and may have set this, so it is
    // cleared before the unflagged calls are judged.
    menu->hasChangedOpponentSettings = false;
    for (const char* h : {"SwitchShaking(false)", "Talking(false)", "SwitchRandomAIClothes(false)",
                          "SwitchDestructibles(false)", "SwitchJuice(false)"})
        Press(h);
    EXPECT_TRUE(r == before);
    EXPECT_FALSE(menu->hasChangedOpponentSettings);
    // The ammunition switch always stores; only a press marks it for Continue.
    menu->hasSwitchedAmmoMode = false;
    menu->ammoToggle->SetIsOnWithoutNotify(!r.isUsingAmmo);
    Press("SwitchAmmo(false)");
    EXPECT_EQ(r.isUsingAmmo, menu->ammoToggle->isOn());
    EXPECT_FALSE(menu->hasSwitchedAmmoMode);
    Press("SwitchAmmo(true)");
    EXPECT_TRUE(menu->hasSwitchedAmmoMode);
}

TEST_F(PauseMenu, ShakingSwitchChangesTheShakingButtonTextAtOnce) {
    StartFight();
    // The extra label is in place before the menu opens, so the frames OpenMenu runs give its
    // Localization time to fill in the text.
    GameObject* label = Node("shakingLabel");
    auto* text = label->AddComponent<UIText>();
    label->AddComponent<Localization>()->word = Localization::Word::Turn_on_off_shaking;
    OpenMenu();
    // The words say what a press would do, not the present state: with shaking on, the button
    // offers to turn it off.
    EXPECT_EQ(text->text, "Turn Off Shaking");
    menu->shakingToggle->SetIsOn(false);
    Frames(1);
    EXPECT_EQ(text->text, "Turn On Shaking");
}

// ---- Opponent equipment ----

TEST_F(PauseMenu, BackArmArrowsWalkTheWholeCatalogueAndNeverPickNothingOrMelee) {
    StartFight();
    OpenMenu();
    const auto& items = ManagerContent::instance->items;
    const int count = static_cast<int>(items.size());
    ASSERT_GT(count, 10);
    for (int step : {1, -1}) {
        SCOPED_TRACE(step);
        // The same name reads and writes: with an argument it stores the position, without one it
        // returns it.
        ManagerData::selectedOpponentBackItemIndex(1);
        std::set<int> seen;
        // A press moves at least one position forward or back, so count + 3 presses go round the
        // whole list and past its end.
        for (int i = 0; i < count + 3; ++i) {
            menu->ChangeOpponentBackArm(step);
            const int at = ManagerData::selectedOpponentBackItemIndex();
            ASSERT_GT(at, 0) << "never the empty hand";
            ASSERT_LT(at, count);
            EXPECT_FALSE(items[at].isMelee) << items[at].unlockName;
            EXPECT_EQ(TextOf(menu->opponentBackArm), items[at].localizedName);
            seen.insert(at);
        }
        int guns = 0;
        // Starts at 1 because position 0 is the empty hand, which the back arm may not have. Each
        // item that is not melee adds 1.
        for (int k = 1; k < count; ++k) guns += !items[k].isMelee;
        EXPECT_EQ(static_cast<int>(seen.size()), guns) << "every gun and throwable is reachable, locked or not";
    }
    // Melee items are skipped, so landing exactly on 1 and on the last position needs an item at
    // both places that is not melee. A catalogue reordered otherwise would fail here.
    ManagerData::selectedOpponentBackItemIndex(count - 1);
    menu->ChangeOpponentBackArm(1);
    EXPECT_EQ(ManagerData::selectedOpponentBackItemIndex(), 1) << "forward past the last goes to position 1";
    menu->ChangeOpponentBackArm(-1);
    EXPECT_EQ(ManagerData::selectedOpponentBackItemIndex(), count - 1) << "back from 1 goes to the last";
    // A stored position past the list does not index outside it.
    ManagerData::selectedOpponentBackItemIndex(count + 40);
    // A position outside the list counts as a fresh start: even a press backwards gives 1, not the
    // last item.
    menu->ChangeOpponentBackArm(-1);
    EXPECT_EQ(ManagerData::selectedOpponentBackItemIndex(), 1);
}

TEST_F(PauseMenu, ATwoHandedBackWeaponEmptiesAndGreysTheFrontArm) {
    StartFight();
    OpenMenu();
    const auto& items = ManagerContent::instance->items;
    int twoHanded = -1;
    // Finds the first weapon that is two-handed and not melee, since the back arm arrows pass over
    // melee ones.
    for (int k = 1; k < static_cast<int>(items.size()) && twoHanded < 0; ++k)
        if (items[k].isTwoHanded && !items[k].isMelee) twoHanded = k;
    // Above 1, so that the position before it is a real item to step from and not the empty hand.
    ASSERT_GT(twoHanded, 1);
    ManagerData::selectedOpponentFrontItemIndex(1);
    // Starting one place before the weapon, a single forward press must land on it and run the
    // handler that empties the front arm.
    ManagerData::selectedOpponentBackItemIndex(twoHanded - 1);
    menu->ChangeOpponentBackArm(1);
    ASSERT_EQ(ManagerData::selectedOpponentBackItemIndex(), twoHanded);
    EXPECT_EQ(ManagerData::selectedOpponentFrontItemIndex(), 0);
    EXPECT_EQ(TextOf(menu->opponentFrontArm), items[0].localizedName);
    EXPECT_EQ(menu->opponentFrontArm->color, UIPause::kGreyedOut);
    // Under it the front arrows do nothing.
    menu->hasChangedOpponentSettings = false;
    // Both presses must return without storing or marking a change; a mark would make Continue
    // load a new arena for nothing.
    menu->ChangeOpponentFrontArm(1);
    menu->ChangeOpponentFrontArm(-1);
    EXPECT_EQ(ManagerData::selectedOpponentFrontItemIndex(), 0);
    EXPECT_FALSE(menu->hasChangedOpponentSettings);
    // A one-handed back weapon frees the front arm again.
    ManagerData::selectedOpponentBackItemIndex(0);
    menu->ChangeOpponentBackArm(1);
    // Forward from 0 goes to the first item that is not melee. The colour check after this only
    // makes sense if that one is one-handed, so the test stops here if the catalogue changes.
    ASSERT_FALSE(items[ManagerData::selectedOpponentBackItemIndex()].isTwoHanded);
    EXPECT_EQ(menu->opponentFrontArm->color, Color::White());
}

TEST_F(PauseMenu, FrontArmAndSpineArrowsKeepToTheirKinds) {
    StartFight();
    OpenMenu();
    const auto& items = ManagerContent::instance->items;
    const int count = static_cast<int>(items.size());
    // A two-handed back weapon would block the front arrows, so a one-handed one is chosen and
    // checked first.
    ManagerData::selectedOpponentBackItemIndex(1); // one-handed
    ASSERT_FALSE(items[1].isTwoHanded);
    for (int step : {1, -1}) {
        ManagerData::selectedOpponentFrontItemIndex(0);
        bool sawEmpty = false;
        for (int i = 0; i < count + 2; ++i) {
            menu->ChangeOpponentFrontArm(step);
            const int at = ManagerData::selectedOpponentFrontItemIndex();
            ASSERT_GE(at, 0);
            ASSERT_LT(at, count);
            EXPECT_FALSE(items[at].isTwoHanded || items[at].isMelee) << items[at].unlockName;
            EXPECT_EQ(TextOf(menu->opponentFrontArm), items[at].localizedName);
            sawEmpty = sawEmpty || at == 0;
        }
        EXPECT_TRUE(sawEmpty) << "the front arm may be empty";
    }
    // Unlike the back arm, which wraps to 1, the front arm may be empty and so wraps to 0.
    ManagerData::selectedOpponentFrontItemIndex(count - 1);
    menu->ChangeOpponentFrontArm(1);
    EXPECT_EQ(ManagerData::selectedOpponentFrontItemIndex(), 0) << "past the last is the empty hand";

    for (int step : {1, -1}) {
        ManagerData::selectedOpponentMeleeItemIndex(0);
        std::set<int> seen;
        for (int i = 0; i < count + 2; ++i) {
            menu->ChangeOpponentSpine(step);
            const int at = ManagerData::selectedOpponentMeleeItemIndex();
            ASSERT_GE(at, 0);
            ASSERT_LT(at, count);
            // Position 0 is not a melee item but is allowed, as it stands for an empty spine.
            EXPECT_TRUE(at == 0 || items[at].isMelee) << items[at].unlockName;
            EXPECT_EQ(TextOf(menu->opponentSpine), items[at].localizedName);
            seen.insert(at);
        }
        int melee = 0;
        for (const auto& it : items) melee += it.isMelee;
        // The extra 1 is for position 0. The counting loop goes over the whole list, but the empty
        // entry is not melee and adds nothing.
        EXPECT_EQ(static_cast<int>(seen.size()), melee + 1) << "every melee weapon and the empty spine";
    }
}

TEST_F(PauseMenu, PoseSkinAndMaterialArrowsWrapBothWays) {
    StartFight();
    OpenMenu();
    ManagerContent* c = ManagerContent::instance;
    struct Case {
        const char* what;
        void (UIPause::*arrow)(int);
        int count;
        // The getter and the setter share one name in ManagerData; the types of these two fields
        // pick the right overload for each.
        int (*get)();
        void (*set)(int);
        Ref<UIText> UIPause::*label;
        std::function<std::string(int)> name;
    };
    const Case cases[] = {
        {"pose", &UIPause::ChangeOpponentPose, static_cast<int>(c->poses.size()), ManagerData::selectedOpponentPoseIndex,
         ManagerData::selectedOpponentPoseIndex, &UIPause::opponentPose, [&](int i) { return c->poses[i].localizedName; }},
        {"skin", &UIPause::ChangeOpponentSkin, static_cast<int>(c->skins.size()), ManagerData::selectedOpponentSkinIndex,
         ManagerData::selectedOpponentSkinIndex, &UIPause::opponentSkin, [&](int i) { return c->skins[i].localizedName; }},
        {"material", &UIPause::ChangeOpponentMaterial, static_cast<int>(c->materials.size()),
         ManagerData::selectedOpponentMaterialIndex, ManagerData::selectedOpponentMaterialIndex,
         &UIPause::opponentMaterial, [&](int i) { return c->materials[i].localizedName; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_GT(k.count, 1);
        // From 0, a press back gives count - 1, a press forward returns to 0 and another gives 1.
        // That crosses the end of the list in both directions, and no entry is skipped as it is
        // for the arms.
        k.set(0);
        menu->hasChangedOpponentSettings = false;
        (menu->*k.arrow)(-1);
        EXPECT_EQ(k.get(), k.count - 1);
        EXPECT_EQ(TextOf(menu->*k.label), k.name(k.count - 1));
        EXPECT_TRUE(menu->hasChangedOpponentSettings);
        (menu->*k.arrow)(1);
        EXPECT_EQ(k.get(), 0);
        (menu->*k.arrow)(1);
        EXPECT_EQ(k.get(), 1);
        EXPECT_EQ(TextOf(menu->*k.label), k.name(1));
    }
}

// ---- Language ----

TEST_F(PauseMenu, LanguageArrowsWrapAndChangeEveryTextAtOnce) {
    StartFight();
    GameObject* label = Node("continueLabel");
    auto* text = label->AddComponent<UIText>();
    label->AddComponent<Localization>()->word = Localization::Word::Continue;
    OpenMenu();
    const auto& languages = LocalizationPackage::Languages();
    ASSERT_EQ(languages, (std::vector<std::string>{"English", "Russian"}));
    EXPECT_EQ(menu->currentLanguageIndex, 0);
    EXPECT_EQ(text->text, "Continue");
    // Kept to prove two things: the name changes with Russian, and it comes back exactly when
    // English returns.
    const std::string englishBack = TextOf(menu->opponentBackArm);

    Press("PrevLanguage"); // previous from the first is the last
    EXPECT_EQ(menu->currentLanguageIndex, 1);
    EXPECT_EQ(ManagerSettings::language(), "Russian");
    EXPECT_EQ(LocalizationPackage::CurrentLanguage(), "Russian");
    const auto& items = ManagerContent::instance->items;
    const int back = ManagerData::selectedOpponentBackItemIndex();
    EXPECT_EQ(TextOf(menu->opponentBackArm), items[back].localizedName);
    EXPECT_NE(TextOf(menu->opponentBackArm), englishBack) << "catalogue names follow the language";
    EXPECT_EQ(TextOf(menu->difficulty), UIPause::DifficultyText(SaveDataBundle::saveData.difficulty, "Russian"));
    bool cyrillicGoal = false;
    // In UTF-8, Cyrillic letters are made of bytes from 0x80 up, and plain English text has none.
    // The char must be unsigned, because a signed one would be negative for such bytes and never
    // reach 0x80.
    for (unsigned char ch : ManagerContent::goalNameToShow) cyrillicGoal = cyrillicGoal || ch >= 0x80;
    EXPECT_TRUE(cyrillicGoal) << "the goal is read again in the new language: " << ManagerContent::goalNameToShow;
    // The catalogue names were checked straight after the press. Fixed labels are refreshed by
    // their own component, which needs one frame.
    Frames(1);
    EXPECT_EQ(text->text, "Продолжить") << "fixed texts change in the same frame";

    Press("NextLanguage"); // next from the last is the first
    EXPECT_EQ(menu->currentLanguageIndex, 0);
    EXPECT_EQ(ManagerSettings::language(), "English");
    EXPECT_EQ(TextOf(menu->opponentBackArm), englishBack);
    Press("NextLanguage");
    EXPECT_EQ(ManagerSettings::language(), "Russian");
}

// ---- Continue ----

TEST_F(PauseMenu, ContinueKeepsTheArenaUnlessAChangeNeedsANewOne) {
    StartFight();
    struct Case {
        const char* what;
        std::function<void()> change;
        bool newArena;
    };
    // The cases run one after another in the same fight, and each leaves its changes behind. That
    // is why most of them change a value relative to the current one.
    const Case cases[] = {
        {"nothing", [] {}, false},
        {"language only", [&] { Press("NextLanguage"); }, false},
        {"mode there and back", [&] {
             // Returns to 3, so it only counts as no change while the fight is in mode 3. It has
             // to stay ahead of the "mode" case, which leaves the mode at 1.
             menu->sliderMode->SetValue(1);
             menu->sliderMode->SetValue(3);
         }, false},
        {"a switch that needs no new arena", [&] { menu->garbageToggle->SetIsOn(!menu->garbageToggle->isOn()); }, false},
        {"mode", [&] { menu->sliderMode->SetValue(menu->sliderMode->value() == 1 ? 2 : 1); }, true},
        {"opponent back arm", [&] { Press("ChangeOpponentBackArm(1)"); }, true},
        {"opponent pose", [&] { Press("ChangeOpponentPose(-1)"); }, true},
        {"opponent setting", [&] { menu->opponentSetting->SetValue(menu->opponentSetting->value() == 1 ? 2 : 1); }, true},
        {"random opponent clothes", [&] { menu->randomAIClothes->SetIsOn(!menu->randomAIClothes->isOn()); }, true},
        {"ammunition", [&] { menu->ammoToggle->SetIsOn(!menu->ammoToggle->isOn()); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenMenu();
        c.change();
        Press("Continue");
        EXPECT_FALSE(root->activeSelf());
        // LoadsWithin runs all its frames, so for the cases that keep the arena this proves that
        // no late load follows.
        EXPECT_EQ(LoadsWithin(), c.newArena);
        // A new arena may still be fading in; the next case must not open the menu before that is
        // over.
        Settle();
        EXPECT_GE(ManagerScene::instance->currentSceneIndex, ManagerGameplay::kFirstFightArena);
        EXPECT_FLOAT_EQ(Time::timeScale(), SaveDataBundle::saveData.gameplaySpeed);
    }
}

TEST_F(PauseMenu, InTheTutorialOnlyTheAmmunitionSwitchReloads) {
    StartFight(true);
    ASSERT_TRUE(ManagerGameplay::instance->isTutorial);
    OpenMenu();
    // The same change loads a new arena in an ordinary fight, so the missing load below comes from
    // the tutorial.
    menu->sliderMode->SetValue(1);
    Press("Continue");
    EXPECT_FALSE(LoadsWithin()) << "a mode change waits in the tutorial";
    OpenMenu();
    menu->ammoToggle->SetIsOn(!menu->ammoToggle->isOn());
    Press("Continue");
    EXPECT_TRUE(LoadsWithin());
}

// ---- Start-up ----

TEST_F(PauseMenu, StoredValuesOutOfRangeShowTheNearestAndChangeNothingElse) {
    auto& r = SaveDataBundle::saveData;
    // Set before StartFight, which writes them to the store, so the game starts from them. The
    // nearest allowed values are 1 for a health of -5, 3 for mode 9 and 2 for difficulty 7.
    r.limbsHealth = -5;
    r.gameMode = 9;
    r.difficulty = 7;
    r.selectedMusicTrack = 40;
    // Lies between 50 and 100, so it matches none of the bounce slider's three positions, and the
    // menu has nothing to move the slider to.
    r.projectilesKnockback = 75;
    r.bounciness = 1.5f;
    r.selectedOpponentSkin = 500;
    StartFight();
    const float wallsBefore = WallBounciness(true);
    const float bounceBefore = menu->sliderBounce->value();
    // A copy taken after the game has started but before the menu opens, so the comparison at the
    // end covers only what opening the menu changed.
    SaveData expected = SaveDataBundle::saveData;
    OpenMenu();
    EXPECT_EQ(menu->sliderHealth->value(), 1);
    EXPECT_EQ(r.limbsHealth, 1);
    EXPECT_EQ(r.gameMode, 3);
    EXPECT_EQ(ManagerGameplay::instance->gameMode, 3);
    EXPECT_EQ(r.difficulty, 2);
    EXPECT_EQ(TextOf(menu->difficulty), "all");
    EXPECT_EQ(menu->sliderBounce->value(), bounceBefore) << "a knockback of 75 leaves the bounce slider where the screen put it";
    EXPECT_FLOAT_EQ(r.projectilesKnockback, 75);
    EXPECT_FLOAT_EQ(r.bounciness, 1.5f);
    EXPECT_FLOAT_EQ(WallBounciness(true), wallsBefore) << "nothing is re-applied to the walls";
    EXPECT_EQ(TextOf(menu->opponentSkin), ManagerContent::instance->skins[0].localizedName);
    EXPECT_EQ(r.selectedOpponentSkin, 500) << "shown as the default, stored as it was";
    // Only the three clamped fields (and the track, which the audio made safe at start) moved.
    expected.limbsHealth = 1;
    expected.gameMode = 3;
    expected.difficulty = 2;
    // Both track fields are copied from the live record, which takes them out of the comparison;
    // the audio may have changed them.
    expected.selectedMusicTrack = r.selectedMusicTrack;
    expected.lastMusicTrackName = r.lastMusicTrackName;
    EXPECT_TRUE(r == expected);
    EXPECT_EQ(TextOf(menu->musicTrackName), r.lastMusicTrackName);
    int devLines = 0;
    // Counts the log lines about a value outside its range. They are only expected in a
    // development build, at least one for each of the three clamped settings.
    for (const auto& l : logs) devLines += l.find("outside") != std::string::npos;
    if (Log::IsDevelopmentBuild()) {
        EXPECT_GE(devLines, 3);
    }
}

TEST_F(PauseMenu, TheMenuStartsFromTheStoredSettings) {
    auto& r = SaveDataBundle::saveData;
    r.difficulty = 1;
    r.gameplaySpeed = 0.25f;
    r.gameMode = 2;
    // Matches slider position 2, which stands for a bounciness of 1. The record's own bounciness
    // is not set here, so the wall check below shows that the menu derived it from the knockback.
    r.projectilesKnockback = 50;
    r.limbsHealth = 6;
    r.opponentSetting = 1;
    // This field is what the destructibles switch shows.
    r.junk = true;
    r.juice = false;
    r.screenShaking = false;
    r.talking = true;
    r.chips = false;
    StartFight();
    OpenMenu();
    EXPECT_EQ(menu->sliderDifficulty->value(), 1);
    EXPECT_EQ(TextOf(menu->difficulty), "one");
    EXPECT_FLOAT_EQ(menu->sliderTime->value(), 0.25f);
    EXPECT_EQ(TextOf(menu->timeText), "0.250");
    EXPECT_EQ(menu->sliderMode->value(), 2);
    EXPECT_EQ(menu->prevMode, 2);
    EXPECT_EQ(menu->sliderBounce->value(), 2);
    EXPECT_FLOAT_EQ(WallBounciness(true), 1) << "the bounce handler ran";
    EXPECT_EQ(menu->sliderHealth->value(), 6);
    EXPECT_EQ(menu->opponentSetting->value(), 1);
    EXPECT_EQ(TextOf(menu->opponentSettingValueText), "1");
    EXPECT_TRUE(menu->opponentSpineButton->activeSelf());
    EXPECT_TRUE(menu->destructibles->isOn());
    EXPECT_FALSE(menu->juice->isOn());
    EXPECT_FALSE(menu->shakingToggle->isOn());
    EXPECT_TRUE(menu->talking->isOn());
    EXPECT_FALSE(menu->chipsToggle->isOn());
    // Filling the controls from the record must not count as a change, or the first Continue would
    // load a new arena.
    EXPECT_FALSE(menu->hasChangedOpponentSettings);
    EXPECT_EQ(TextOf(menu->opponentBackArm),
              ManagerContent::instance->items[SaveDataBundle::saveData.selectedOpponentBackItem].localizedName);
}

// ---- Opening, closing and the rest ----

TEST_F(PauseMenu, OpeningAndClosingResetTheCheatHideTheFinderMoveTheMixerAndSave) {
    StartFight();
    GameObject* finder = UIGameplay::instance->charactersFinder.get();
    ASSERT_NE(finder, nullptr);
    // Set to something other than 0 here and again before Continue, so that opening and closing
    // are each shown to reset it.
    ManagerContent::cheat = 12;
    OpenMenu();
    EXPECT_EQ(ManagerContent::cheat, 0);
    EXPECT_FALSE(finder->activeSelf());
    EXPECT_EQ(Audio::mixer().CurrentSnapshot(), ManagerAudio::instance->snapshotPaused);
    menu->sliderHealth->SetValue(8);
    menu->juice->SetIsOn(!menu->juice->isOn());
    // The default of 4 differs from 8, so a key that was never stored cannot be mistaken for a
    // saved change.
    EXPECT_NE(Prefs().GetInt("Limbs Health", 4), 8) << "a change stays in memory while the menu is open";
    ManagerContent::cheat = 5;
    Press("Continue");
    EXPECT_EQ(ManagerContent::cheat, 0);
    EXPECT_TRUE(finder->activeSelf());
    EXPECT_EQ(Audio::mixer().CurrentSnapshot(), ManagerAudio::instance->snapshotUnpaused);
    EXPECT_EQ(Prefs().GetInt("Limbs Health", 4), 8) << "closing saves";
    EXPECT_EQ(Prefs().GetInt("Juice", 1), SaveDataBundle::saveData.juice ? 1 : 0);
    bool flushed = false;
    // Other saves may have been logged too, so one event with both this reason and the flush is
    // enough.
    for (const auto& e : EventsNamed("save")) flushed = flushed || (e["reason"] == "pause_menu" && e["flushed"] == true);
    EXPECT_TRUE(flushed) << "and flushes";
}

// An ad service that always has a video and counts what it is asked to show.
struct CountingAds : AdMediation {
    int shown = 0;
    // Set by a test to stand for an ad on the screen. Show leaves it alone, so showing a video
    // does not by itself take the keys away from the menu.
    bool showing = false;
    bool IsShowing() const override { return showing; }
    void Initialize(const std::string&, int, bool) override { initialized_ = true; }
    bool IsLoaded(int) const override { return true; }
    bool CanShow(int) const override { return true; }
    bool Show(int) override {
        ++shown;
        return true;
    }
    void Cache(int) override {}
};

TEST_F(PauseMenu, EscapeBackAndLostFocusOpenTheMenuInAFightOnly) {
    StartFight();
    auto key = [&](Key k) {
        // The press is made in a fresh input frame, then released and followed by another
        // BeginFrame, so one engine frame sees it as new. If the next frame saw it again, the menu
        // would open and close at once.
        Input::BeginFrame();
        Input::PressKey(k);
        engine->Frame(kFrame);
        Input::ReleaseKey(k);
        Input::BeginFrame();
        Frames(1);
    };
    key(Key::Escape);
    ASSERT_TRUE(root->activeSelf()) << "Escape opens the menu";
    EXPECT_FLOAT_EQ(Time::timeScale(), 0);
    key(Key::Escape);
    EXPECT_FALSE(root->activeSelf()) << "and again is Continue";
    EXPECT_FLOAT_EQ(Time::timeScale(), SaveDataBundle::saveData.gameplaySpeed);
    key(Key::Back);
    EXPECT_TRUE(root->activeSelf()) << "the phone's back key too";
    key(Key::Back);
    EXPECT_FALSE(root->activeSelf());
    // True and then false stands for losing the window and getting it back; the menu has to be
    // still open after the return.
    engine->ApplicationPause(true);
    engine->ApplicationPause(false);
    EXPECT_TRUE(root->activeSelf()) << "losing the window opens it";
    engine->ApplicationPause(true); // already open: stays open
    EXPECT_TRUE(root->activeSelf());
    Press("Continue");

    // Under an ad the keys are the ad's.
    auto ads = std::make_shared<CountingAds>();
    // The menu is closed at this point, so both Escape and a lost window have to leave it closed
    // while the ad is up.
    ads->showing = true;
    SetAds(ads);
    key(Key::Escape);
    engine->ApplicationPause(true);
    EXPECT_FALSE(root->activeSelf());
    SetAds(nullptr);

    // In the menu's demo nothing opens.
    ManagerGameplay::instance->isDemo = true;
    key(Key::Escape);
    engine->ApplicationPause(true);
    EXPECT_FALSE(root->activeSelf());
}

TEST_F(PauseMenu, TheVideoButtonFollowsTheAdReadiness) {
    auto ads = std::make_shared<CountingAds>();
    // Installed before the game starts, so that the ad service is there when the start scene's
    // objects look for it.
    SetAds(ads);
    StartFight();
    ASSERT_NE(ManagerAds::instance, nullptr);
    // The service itself says that a video is loaded, so a disabled button shows that the menu
    // goes by this flag instead.
    ManagerAds::instance->rewardedVideoDidLoad = false;
    OpenMenu();
    EXPECT_FALSE(menu->watchAdButton->interactable);
    // Press does not go through the button, so the handler has to refuse by itself.
    Press("WatchAdGetSouls");
    EXPECT_EQ(ads->shown, 0) << "no video loaded, none shown";
    ManagerAds::instance->rewardedVideoDidLoad = true;
    Frames(1);
    EXPECT_TRUE(menu->watchAdButton->interactable) << "checked every frame";
    Press("WatchAdGetSouls");
    EXPECT_EQ(ads->shown, 1);
    // Without ad pacing the button stays off.
    ManagerAds* pacing = ManagerAds::instance;
    // Taken away to play a game without ad pacing. No ASSERT stands between this and the line that
    // puts it back, so a failed check cannot leave it null.
    ManagerAds::instance = nullptr;
    Frames(1);
    EXPECT_FALSE(menu->watchAdButton->interactable);
    Press("WatchAdGetSouls");
    ManagerAds::instance = pacing;
    EXPECT_EQ(ads->shown, 1);
    SetAds(nullptr);
}

TEST_F(PauseMenu, TracksPageBothWaysAndShowTheirNames) {
    StartFight();
    OpenMenu();
    // The last of the fixture's three tracks, so next must wrap to 0 and previous must wrap back
    // to 2.
    ManagerData::selectedMusicTrack(2);
    Press("NextTrack");
    EXPECT_EQ(ManagerData::selectedMusicTrack(), 0);
    EXPECT_EQ(TextOf(menu->musicTrackName), "Track A");
    Press("PrevTrack");
    EXPECT_EQ(ManagerData::selectedMusicTrack(), 2);
    EXPECT_EQ(TextOf(menu->musicTrackName), "Track C");
}

TEST_F(PauseMenu, ConsentTutorialEditCharacterAndQuit) {
    StartFight();
    Prefs().SetInt("result_gdpr", 1);
    OpenMenu();
    Press("ChangeConsent");
    // The default given here is 1, so the check passes only if a 0 was really stored.
    EXPECT_EQ(Prefs().GetInt("result_gdpr", 1), 0);

    Press("ResetTutorial");
    EXPECT_FALSE(SaveDataBundle::saveData.sawTutorial);
    EXPECT_TRUE(ManagerGameplay::instance->isTutorial);
    // Pressing ResetTutorial only asks for the scene; the load happens in later frames, so it is
    // still ahead when NextLoad begins to count.
    ASSERT_TRUE(NextLoad());
    EXPECT_FALSE(root->activeSelf()) << "a new scene closes the menu";
    Settle();
    // The tutorial is played in the first arena of the catalogue, not in a random one.
    EXPECT_EQ(ManagerScene::instance->currentSceneIndex, ManagerContent::instance->arenas[0].buildIndex);

    OpenMenu();
    // Both are set by hand to show that EditCharacter clears them. Left set, they would make a
    // later Continue load a new arena.
    menu->hasChangedOpponentSettings = true;
    menu->hasSwitchedAmmoMode = true;
    Press("EditCharacter");
    EXPECT_FALSE(menu->hasChangedOpponentSettings);
    EXPECT_FALSE(menu->hasSwitchedAmmoMode);
    ASSERT_TRUE(NextLoad());
    EXPECT_EQ(ManagerScene::instance->currentSceneIndex, ManagerGameplay::kCustomizationArena);

    EXPECT_FALSE(engine->quitRequested());
    Press("Quit");
    // The request must reach both the engine, which ends its loop by it, and the app service.
    EXPECT_TRUE(engine->quitRequested());
    EXPECT_TRUE(App().QuitRequested());
}

TEST_F(PauseMenu, PagesOpenAndClose) {
    StartFight();
    OpenMenu();
    for (const char* page : {"gameplaySettings", "gameSettings", "credits", "privacyPolicy"}) {
        SCOPED_TRACE(page);
        GameObject* o = screens::Find(root, page);
        ASSERT_NE(o, nullptr);
        // The page's node name is also the argument in the handler's name, as in "Open(credits)",
        // so renaming a node means renaming its two handlers.
        Press(std::string("Open(") + page + ")");
        EXPECT_TRUE(o->activeSelf());
        Press(std::string("Close(") + page + ")");
        EXPECT_FALSE(o->activeSelf());
    }
}

TEST_F(PauseMenu, LinksOpenOnlyWebAddressesAndTheCrossPromotionHidesForGood) {
    StartFight();
    OpenMenu();
    Press("Twitter");
    Press("Blog");
    ASSERT_EQ(app->OpenedAddresses().size(), 2u);
    // rfind with position 0 only looks at the very start, so this asks whether the address begins
    // with the prefix and not whether it contains it.
    for (const auto& a : app->OpenedAddresses()) EXPECT_EQ(a.rfind("https://", 0), 0u) << a;

    Press("VisitZOLT");
    ASSERT_EQ(app->OpenedAddresses().size(), 3u);
    ASSERT_EQ(analytics->events.size(), 1u);
    EXPECT_EQ(analytics->events[0].name, "ZOLT");
    EXPECT_EQ(analytics->events[0].parameters, (nlohmann::json{{"clicks", 1}}));
    EXPECT_EQ(Prefs().GetInt("Visited ZOLT page", 0), 1);
    EXPECT_FALSE(menu->ZOLTButton->activeSelf());
    EXPECT_FALSE(menu->ZOLTButtonCover->activeSelf());
    // The next time the menu starts in a scene it stays hidden.
    menu->ZOLTButton->SetActive(true);
    menu->ZOLTButtonCover->SetActive(true);
    Press("Continue");
    // A new arena makes the menu go through its start again, where it reads the stored visit;
    // opening it again in the same scene would not prove that.
    ManagerGameplay::instance->LoadNextRandomUnlockedArena();
    ASSERT_TRUE(NextLoad());
    Settle();
    OpenMenu();
    EXPECT_FALSE(menu->ZOLTButton->activeSelf());

    // A build setting that is not a web address is refused with a log line.
    test::ScopedEnv bad("VELMORA_TWITTER_PAGE", "file:///etc/passwd");
    // Only lines logged from here on count, so an earlier refusal cannot satisfy the check.
    const size_t before = logs.size();
    Press("Twitter");
    // Still the three from before: the refused address never reached the app service.
    EXPECT_EQ(app->OpenedAddresses().size(), 3u);
    bool refused = false;
    for (size_t i = before; i < logs.size(); ++i) refused = refused || logs[i].find("refused") != std::string::npos;
    EXPECT_TRUE(refused);
}

} // namespace
