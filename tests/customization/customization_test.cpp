// The customization screen as a player meets it: the game's own start scene, a fight, the pause
// menu's Edit Character, then taps on the screen's named nodes through the pointer.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Text.h"
#include "engine/ui/RectTransform.h"
#include "fighters/Arm.h"
#include "fighters/Character.h"
#include "fighters/Gem.h"
#include "platform/Analytics.h"
#include "platform/AppServices.h"
#include "platform/Preferences.h"
#include "progression/ManagerContent.h"
#include "progression/ManagerData.h"
#include "tests/screens/GameRun.h"
#include "rules/ManagerSettings.h"
#include "ui/ManagerUserInterface.h"
#include "ui/ArenaSelectorUI.h"
#include "ui/GoalSelectionUI.h"
#include "ui/Screens.h"
#include "ui/ShopItem.h"
#include "ui/UICustomization.h"
#include "world/Item.h"
#include "world/Rope.h"

using namespace vm;

namespace {

// What the tests own besides what every player owns.
const std::vector<std::string> kOwned = {"Sitting",   "Santa Claus Costume", "Sir Don Digidon Costume",
                                         "Dounodewey Costume", "Kunaidur", "Minipuffer", "Mustol",
                                         "Boomboster", "Katana",   "Metal",               "Melee Gem"};

// Adds recorders for the app services and analytics to the game run, plus shorthands for the
// screen. Screen(), Fighter() and Panel() read the live singletons afresh on each call, so they
// work only between a successful Open() and the moment the customization scene is left.
struct Customization : GameRun {
    std::shared_ptr<RecordingAppServices> app = std::make_shared<RecordingAppServices>();
    std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
    // Set it before Open(), which reads it once while writing the unlock keys.
    bool ownEveryItem = false;

    void SetUp() override {
        GameRun::SetUp();
        // These are process-wide, so TearDown has to hand back null or the next test would find
        // this one's recorders.
        SetApp(app);
        SetAnalytics(analytics);
    }
    void TearDown() override {
        // The game goes down first, while the recorders are still installed for whatever it calls
        // on its way out.
        GameRun::TearDown();
        SetApp(nullptr);
        SetAnalytics(nullptr);
    }

    // A fight, then the owned entries, then the screen through the pause menu's Edit Character.
    // `stored` may set choices before the screen opens.
    void Open(const std::vector<std::string>& owned = kOwned, const std::function<void()>& stored = {}) {
        PlayFromTheMenu();
        // An entry counts as owned through the key "Unlocked " plus its name, for example
        // "Unlocked Katana" = 1.
        for (const std::string& name : owned) Prefs().SetInt("Unlocked " + name, 1);
        if (ownEveryItem)
            for (const auto& item : ManagerContent::instance->items) Prefs().SetInt("Unlocked " + item.unlockName, 1);
        // Runs after the unlock keys are written, so the catalogue is set up with them in place
        // before the screen builds its lists.
        ManagerContent::instance->Initialize();
        // Comes after the catalogue and before the screen: a callback may use
        // ManagerContent::instance, and the screen opens on the choices it stored.
        if (stored) stored();
        std::string error;
        ASSERT_TRUE(Script("0 tap pause\n0.5 tap EditCharacter", &error)) << error;
        // Waits for the scene, the screen and its fighter together, because Screen() and Fighter()
        // dereference those pointers without a check.
        ASSERT_TRUE(Until([] {
            return ManagerScene::instance->currentSceneIndex == 3 && Settled(3) && UICustomization::instance &&
                   UICustomization::instance->character;
        })) << "the customization screen opens";
        Frames(2);
    }
    // Turns the list into one script with taps 0.1 s apart: "A | B" becomes "0.000000 tap A" and
    // "0.100000 tap B". Names may hold single spaces, since only a bar with a space on both sides
    // splits them.
    void Tap(const std::string& names) {
        std::string script, error;
        double t = 0;
        size_t start = 0;
        // "A | B | C": one tap after another.
        while (start <= names.size()) {
            size_t bar = names.find(" | ", start);
            const std::string one = names.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
            script += std::to_string(t) + " tap " + one + "\n";
            t += 0.1;
            if (bar == std::string::npos) break;
            // Steps over the three characters of " | ".
            start = bar + 3;
        }
        ASSERT_TRUE(Script(script, &error)) << error;
    }
    UICustomization& Screen() { return *UICustomization::instance; }
    Character& Fighter() { return *UICustomization::instance->character; }
    const ManagerContent& Catalogue() { return *ManagerContent::instance; }
    // Looks below the customization screen only, so a node of the same name in another window is
    // not found. Null when there is none.
    GameObject* Panel(const char* name) { return screens::Find(ManagerUserInterface::instance->uiCustomization.get(), name); }

    static std::vector<std::string> Entries(GameObject* panel) {
        std::vector<std::string> out;
        for (GameObject* e : panel->children()) out.push_back(e->name);
        return out;
    }
    // The arm holds a copy of the catalogue item (nothing for the empty hand).
    static bool ArmHolds(Arm* arm, const ManagerContent::ItemStruct& item) {
        if (!arm) return false;
        const Item* held = arm->item.get();
        const GameObject* t = item.template_.get();
        // An item without a template is the empty hand, so it matches an arm that holds nothing.
        if (!t) return held == nullptr;
        // rfind with position 0 is a starts-with test: the held object may carry more text after
        // its template's name.
        return held && held->gameObject()->name.rfind(t->name, 0) == 0;
    }
    bool BackHolds(int p) { return ArmHolds(Fighter().backArm.get(), Catalogue().items[p]); }
    bool FrontHolds(int p) { return ArmHolds(Fighter().frontArm.get(), Catalogue().items[p]); }
    // Looks through the fighter's skin layers for one that shows this picture, whichever layer it
    // is. Empty layer slots are skipped.
    bool Wears(const std::string& picture) {
        for (auto& layer : Fighter().skins)
            if (layer && layer->sprite == picture) return true;
        return false;
    }
    static Color ColorOf(GameObject* o) { return o->GetComponent<vm::Image>()->color; }
};

} // namespace

TEST_F(Customization, ListsHoldOnlyOwnedEntriesInCatalogueOrderWithTheirKindAndPosition) {
    // kOwned names Santa Claus before Sir Don, yet the lists below expect Sir Don first, so the
    // order must come from the catalogue and not from the unlocking.
    Open();
    struct Case {
        const char* panel;
        std::vector<std::string> entries;
        ShopItem::Type type;
    };
    // The first entry of each list (Standing, Nothing, Normal Gem, Wood) and Pulalker are not in
    // kOwned: every player has them.
    const Case cases[] = {
        {"posesPanel", {"Standing", "Sitting"}, ShopItem::Type::poses},
        {"fullPanel", {"Nothing", "Sir Don Digidon Costume", "Santa Claus Costume", "Dounodewey Costume"}, ShopItem::Type::skins},
        // Dounodewey draws no head; Sir Don no face.
        {"headPanel", {"Nothing", "Sir Don Digidon Costume", "Santa Claus Costume"}, ShopItem::Type::skins},
        {"facePanel", {"Nothing", "Santa Claus Costume", "Dounodewey Costume"}, ShopItem::Type::skins},
        {"handsPanel", {"Nothing", "Sir Don Digidon Costume", "Santa Claus Costume", "Dounodewey Costume"}, ShopItem::Type::skins},
        {"feetPanel", {"Nothing", "Sir Don Digidon Costume", "Santa Claus Costume", "Dounodewey Costume"}, ShopItem::Type::skins},
        {"meleeWeaponsPanel", {"Nothing", "Katana"}, ShopItem::Type::items},
        {"throwingWeaponsPanel", {"Nothing", "Kunaidur"}, ShopItem::Type::items},
        {"onehandedWeaponsPanel", {"Nothing", "Pulalker", "Minipuffer", "Mustol"}, ShopItem::Type::items},
        {"twohandedWeaponsPanel", {"Nothing", "Boomboster"}, ShopItem::Type::items},
        {"gemsPanel", {"Normal Gem", "Melee Gem"}, ShopItem::Type::gems},
        {"materialsPanel", {"Wood", "Metal"}, ShopItem::Type::materials},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        GameObject* panel = Panel(c.panel);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(Entries(panel), c.entries);
        for (GameObject* e : panel->children()) {
            const ShopItem* item = e->GetComponent<ShopItem>();
            ASSERT_NE(item, nullptr) << e->name;
            EXPECT_EQ(item->type, c.type);
            EXPECT_NE(item->text.get(), nullptr) << "the price label under the name";
            auto* name = e->GetComponentInChildren<UIText>(true);
            EXPECT_FALSE(name->text.empty()) << "the entry shows its name";
        }
    }
    // Positions are catalogue positions; weapon position 0 shows the "Nothing" picture.
    GameObject* guns = Panel("onehandedWeaponsPanel");
    // Mustol is the fourth entry of its list but item 29 of the catalogue; the id must be the
    // latter, because a tap stores it as the choice.
    EXPECT_EQ(guns->children()[3]->GetComponent<ShopItem>()->id, 29);
    EXPECT_EQ(guns->children()[0]->GetComponent<vm::Image>()->sprite, Screen().emptySpritePlaceholder->sprite);
    // Entry 2 is Minipuffer, catalogue item 5.
    EXPECT_EQ(guns->children()[2]->GetComponent<vm::Image>()->sprite, Catalogue().items[5].sprite);
    // The head list puts the front head on the second picture; a costume the whole preview.
    GameObject* santaHead = Panel("headPanel")->children()[2];
    std::vector<vm::Image*> pictures;
    santaHead->GetComponentsInChildren(pictures, true);
    EXPECT_EQ(pictures[1]->sprite, Catalogue().skins[2].frontHead);
    EXPECT_EQ(Panel("fullPanel")->children()[2]->GetComponent<vm::Image>()->sprite, Catalogue().skins[2].preview);
    // Nothing locked is listed anywhere.
    for (const char* locked : {"Levitating", "Cowboy", "Bazookus", "Sword", "Glass"})
        for (GameObject* panel : {Panel("posesPanel"), Panel("fullPanel"), Panel("twohandedWeaponsPanel"),
                                  Panel("meleeWeaponsPanel"), Panel("materialsPanel")})
            EXPECT_EQ(screens::Find(panel, locked), nullptr) << locked;
}

TEST_F(Customization, AListOfOneEntryStillLaysOutAndTakesTaps) {
    Open({}); // nothing owned beyond the first entries
    EXPECT_EQ(Entries(Panel("twohandedWeaponsPanel")), std::vector<std::string>{"Nothing"});
    Tap("ShowHideShop | ShowSubCategory(weaponsCategory) | ShowScrollPanel(twohandedWeaponsPanel)");
    // Gives the shop time to slide up and the list time to lay out before sizes are read.
    Frames(30);
    GameObject* only = Panel("twohandedWeaponsPanel")->children().front();
    // A lone entry must still get a real size on the screen; one squeezed to nothing could not be
    // tapped.
    const Rect r = RectTransform::Of(only)->ScreenRect();
    EXPECT_GT(r.w, 50);
    EXPECT_GT(r.h, 50);
    Vec2 at;
    // Several lists hold an entry called "Nothing", so this asks for one that can be seen, which
    // is the one a tap would reach.
    EXPECT_TRUE(UI::FindVisibleNode("Nothing", {0.5f, 0.5f}, at));
    // The scroll view must have taken over the list just shown, or dragging would move a hidden
    // one.
    EXPECT_EQ(Screen().scroll->content.get(), RectTransform::Of(Panel("twohandedWeaponsPanel")));
    Tap("Nothing");
    EXPECT_EQ(ManagerData::selectedBackItemIndex(), 0) << "the two-handed list's empty hand empties the back arm";
    EXPECT_TRUE(BackHolds(0));
}

TEST_F(Customization, OneHandedWeaponsAlternateAndATwoHandedOneTakesTheBackArm) {
    Open();
    // The start of the trace below: Pulalker (1) in the back arm and nothing (0) in the front arm.
    ASSERT_EQ(ManagerData::selectedBackItemIndex(), 1);
    EXPECT_FALSE(Screen().backHandTurn) << "a one-handed back weapon: the front arm's turn";
    Tap("ShowHideShop | ShowSubCategory(weaponsCategory) | ShowScrollPanel(onehandedWeaponsPanel)");
    // One tap string and what must hold after it. Each step starts from the state the step before
    // it left, so the order of the rows matters.
    struct Step {
        const char* tap;
        int back, front;
        bool backTurnAfter;
    };
    // From back 1, front 0 and the front arm's turn: Minipuffer goes to the front (5) and the turn
    // passes to the back arm, which takes the second tap. With 5 in both arms the third tap
    // changes neither weapon nor turn. Boomboster fills the back arm and empties the front; Mustol
    // then replaces it in the back arm, and Pulalker goes to the front.
    const Step steps[] = {
        {"Minipuffer", 1, 5, true},   // first tap: the arm whose turn it is
        {"Minipuffer", 5, 5, false},  // second: the other arm too
        {"Minipuffer", 5, 5, false},  // third: nothing changes
        {"ShowScrollPanel(twohandedWeaponsPanel) | Boomboster", 3, 0, true}, // always the back arm
        {"ShowScrollPanel(onehandedWeaponsPanel) | Mustol", 29, 0, false},   // replaces the two-handed one
        {"Pulalker", 29, 1, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.tap);
        Tap(s.tap);
        EXPECT_EQ(ManagerData::selectedBackItemIndex(), s.back);
        EXPECT_EQ(ManagerData::selectedFrontItemIndex(), s.front);
        EXPECT_EQ(Screen().backHandTurn, s.backTurnAfter);
        EXPECT_TRUE(BackHolds(s.back)) << "the fighter shows it at once";
        // Position 0 is checked on the arm itself: the front arm must really be empty, not just
        // stored as empty.
        if (s.front != 0) EXPECT_TRUE(FrontHolds(s.front));
        else EXPECT_EQ(Fighter().frontArm->item.get(), nullptr) << "two hands on the two-handed weapon";
    }
    // The labels show display names, which differ from the node names used for tapping: Mustol,
    // item 29, reads "Mushkoter".
    EXPECT_EQ(Screen().backWeaponName->text, "Mushkoter");
    EXPECT_EQ(Screen().frontWeaponName->text, "Pulalker");
}

TEST_F(Customization, APieceAfterACostumeSwitchesToPiecesAndTheCostumeListShowsCostumeZero) {
    Open();
    const auto& skins = Catalogue().skins;
    Tap("ShowHideShop | ShowSubCategory(clothesCategory) | ShowScrollPanel(fullPanel) | Santa Claus Costume");
    // Costume 2 of the catalogue, worn as a whole.
    EXPECT_EQ(ManagerData::selectedSkinIndex(), 2);
    EXPECT_TRUE(Wears(skins[2].chest));
    Tap("ShowScrollPanel(headPanel) | Sir Don Digidon Costume");
    // -1 means that no costume is worn and the separately stored pieces count instead.
    EXPECT_EQ(ManagerData::selectedSkinIndex(), -1) << "pieces now, not a costume";
    EXPECT_EQ(ManagerData::selectedHeadSkinIndex(), 1);
    EXPECT_TRUE(Wears(skins[1].frontHead));
    EXPECT_TRUE(Wears(skins[0].chest)) << "the other pieces are the chosen ones (piece 0)";
    // Without this check a costume left on under the new head would go unnoticed.
    EXPECT_FALSE(Wears(skins[2].chest));
    EXPECT_EQ(Screen().headName->text, "Sir Don Digidon");
    // Merely opening the costume list changes what the fighter wears but not the record: with -1
    // stored it shows costume 0, while the head choice stays at 1.
    Tap("ShowScrollPanel(fullPanel)");
    EXPECT_TRUE(Wears(skins[0].frontHead)) << "costume 0 until a costume is tapped";
    EXPECT_FALSE(Wears(skins[1].frontHead));
    EXPECT_EQ(ManagerData::selectedSkinIndex(), -1) << "opening the list chooses nothing";
    // Going back to a list of pieces dresses the fighter from the record again, so head 1
    // reappears.
    Tap("ShowScrollPanel(headPanel)");
    EXPECT_TRUE(Wears(skins[1].frontHead)) << "the pieces list shows the pieces again";
}

TEST_F(Customization, MeleePoseGemAndMaterialTapsShowOnTheFighterAtOnce) {
    Open();
    GameObject* mount = Fighter().meleeSpawn.get();
    ASSERT_NE(mount, nullptr);
    Tap("ShowHideShop | ShowSubCategory(weaponsCategory) | ShowScrollPanel(meleeWeaponsPanel) | Katana");
    // Katana is item 20 of the catalogue.
    EXPECT_EQ(ManagerData::selectedMeleeItemIndex(), 20);
    // Exactly one child: choosing a weapon must replace what was on the mount, not add to it.
    ASSERT_EQ(mount->children().size(), 1u);
    GameObject* prop = mount->children().front();
    // A positive x scale means that the weapon is not mirrored on the mount.
    EXPECT_GT(prop->transform.localScale.x, 0);
    // The weapon on the mount is for show, so none of its colliders may be live and touch the
    // fighter or the arena.
    for (Collider* c : prop->GetComponentsInChildren<Collider>(true)) EXPECT_FALSE(c->enabled()) << "only a prop";
    Tap("Nothing");
    EXPECT_EQ(ManagerData::selectedMeleeItemIndex(), 0);
    EXPECT_TRUE(mount->children().empty()) << "\"Nothing\" leaves the mount empty";

    // Energy is static and shared by all gems. It is set above zero here so that the reset made by
    // the choice can be seen.
    Gem::currentEnergy = 0.7f;
    Tap("ShowScrollPanelHideSubCategory(gemsPanel) | Melee Gem");
    EXPECT_EQ(ManagerData::chosenGemType(), 1);
    EXPECT_EQ(Gem::currentEnergy, 0) << "a new gem starts empty";
    EXPECT_EQ(Fighter().gemSpriteRenderer->sprite, Catalogue().gems[1].sprite);
    // The entry's node is "Melee Gem" while the label reads "Fight Gem"; taps go by the first, the
    // player reads the second.
    EXPECT_EQ(Screen().gemName->text, "Fight Gem");

    Tap("ShowScrollPanelHideSubCategory(materialsPanel) | Metal");
    EXPECT_EQ(ManagerData::chosenBodyMaterial(), 1);
    EXPECT_EQ(Fighter().material, Character::Metal);

    Tap("ShowScrollPanelHideSubCategory(posesPanel) | Sitting");
    EXPECT_EQ(ManagerData::selectedPoseIndex(), 1);
    // The record counts poses from 0 and has Sitting at 1, while the fighter reports the same pose
    // as 2.
    EXPECT_EQ(Fighter().appliedPose, 2);
    EXPECT_EQ(Screen().poseName->text, "On one's hunkers");
}

TEST_F(Customization, ArrowsStepThroughOwnedEntriesAtBothEnds) {
    Open();
    // `before` writes the starting choice straight into the record, `tap` presses one arrow, and
    // `choice` reads back the same field.
    struct Case {
        const char* name;
        std::function<void()> before;
        const char* tap;
        std::function<int()> choice;
        int expected;
    };
    auto back = [] { return ManagerData::selectedBackItemIndex(); };
    auto melee = [] { return ManagerData::selectedMeleeItemIndex(); };
    auto head = [] { return ManagerData::selectedHeadSkinIndex(); };
    auto pose = [] { return ManagerData::selectedPoseIndex(); };
    // The owned ranged weapons sit at 1, 2, 3, 5 and 29. Back from 1 therefore gives 29, and 29
    // forward gives 1 and not 0, as the back arrows pass over Nothing. From 5 forward the search
    // passes Katana at 20 and everything locked. The melee and head arrows do stop at 0.
    const Case cases[] = {
        {"back from the first gun wraps to the last and searches back", [] { ManagerData::selectedBackItemIndex(1); },
         "ChangeBackWeapon(-1)", back, 29},
        {"back past the last gun lands on 1", [] { ManagerData::selectedBackItemIndex(29); }, "ChangeBackWeapon(1)", back, 1},
        {"back skips melee and locked", [] { ManagerData::selectedBackItemIndex(5); }, "ChangeBackWeapon(1)", back, 29},
        {"melee onto Nothing", [] { ManagerData::selectedMeleeItemIndex(20); }, "ChangeMeleeWeapon(1)", melee, 0},
        {"melee back from Nothing", [] { ManagerData::selectedMeleeItemIndex(0); }, "ChangeMeleeWeapon(-1)", melee, 20},
        {"head skips skins without a head", [] { ManagerData::selectedHeadSkinIndex(2); }, "ChangeHead(1)", head, 0},
        {"head back from 0", [] { ManagerData::selectedHeadSkinIndex(0); }, "ChangeHead(-1)", head, 2},
        {"pose back from the first", [] { ManagerData::selectedPoseIndex(0); }, "ChangePose(-1)", pose, 1},
        {"pose past the last owned", [] { ManagerData::selectedPoseIndex(1); }, "ChangePose(1)", pose, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from a stored value keeps the cases apart: none depends on where the arrows of
        // the one before it stopped.
        c.before();
        Tap(c.tap);
        EXPECT_EQ(c.choice(), c.expected);
    }
    // The last melee case ended on 20, so one weapon must be on the mount.
    EXPECT_TRUE(Fighter().meleeSpawn->children().size() == 1) << "the melee arrows stow the chosen weapon";
    EXPECT_EQ(ManagerData::selectedSkinIndex(), -1) << "a piece arrow wears pieces";
}

TEST_F(Customization, ATwoHandedBackWeaponGreysTheFrontArrowsUntilAOneHandedOneReturnsTheFrontWeapon) {
    // Owned here are 1 (every player's), 2, 3, 5 and 29, with 3 the only two-handed one. The
    // fighter starts with 2 in the back arm and 5 in the front.
    Open({"Kunaidur", "Boomboster", "Minipuffer", "Mustol"}, [] {
        ManagerData::selectedBackItemIndex(2);
        ManagerData::selectedFrontItemIndex(5);
    });
    UICustomization& s = Screen();
    // Nothing is put aside yet. The front weapon is remembered only when a two-handed one pushes
    // it out.
    EXPECT_EQ(s.savedFrontHandWeaponIndex, 0);
    // From 2 to 3, the two-handed Boomboster: front weapon 5 is put aside and the front choice
    // becomes 0.
    Tap("ChangeBackWeapon(1)");
    EXPECT_EQ(ManagerData::selectedBackItemIndex(), 3);
    EXPECT_EQ(ManagerData::selectedFrontItemIndex(), 0);
    EXPECT_EQ(s.frontWeaponName->text, "Nothing");
    EXPECT_EQ(s.frontWeaponName->color, s.inactiveColor);
    EXPECT_EQ(s.frontWeaponArrowLeftButton->color, s.inactiveColor);
    EXPECT_FALSE(s.frontWeaponRightButton->interactable);
    Tap("frontWeaponRightButton");
    // Calls the method directly, past the greyed button, so the method itself has to refuse as
    // well.
    s.ChangeFrontWeapon(1);
    EXPECT_EQ(ManagerData::selectedFrontItemIndex(), 0) << "front arrows do nothing under a two-handed weapon";
    // From 3 to 5, the next owned weapon. It needs one hand, so the front arm is free again and
    // gets its 5 back.
    Tap("ChangeBackWeapon(1)");
    EXPECT_EQ(ManagerData::selectedBackItemIndex(), 5);
    EXPECT_EQ(ManagerData::selectedFrontItemIndex(), 5) << "the front weapon held before comes back";
    EXPECT_TRUE(FrontHolds(5));
    EXPECT_EQ(s.frontWeaponArrowRightButton->color, Color::White());
    EXPECT_TRUE(s.frontWeaponRightButton->interactable);
    // The front arrow walks 5, 29, 0: it passes two-handed weapons and, unlike the back arrow,
    // stops at Nothing.
    Tap("frontWeaponRightButton");
    EXPECT_EQ(ManagerData::selectedFrontItemIndex(), 29) << "the next owned one-handed gun";
    Tap("frontWeaponRightButton");
    EXPECT_EQ(ManagerData::selectedFrontItemIndex(), 0) << "past the last: Nothing";
    EXPECT_EQ(Fighter().frontArm->item.get(), nullptr);
}

TEST_F(Customization, AnotherOneHandedBackWeaponByArrowLeavesTheFrontHandAsChosen) {
    // Both weapons need one hand, so this goes from 1 to 2 without a two-handed weapon in between.
    Open({"Kunaidur", "Minipuffer"}, [] {
        ManagerData::selectedBackItemIndex(1);
        ManagerData::selectedFrontItemIndex(5);
    });
    // Shows that the front arm really held the Minipuffer at the start, so the empty hand at the
    // end is a change.
    ASSERT_TRUE(FrontHolds(5));
    Tap("ChangeBackWeapon(1)");
    EXPECT_EQ(ManagerData::selectedBackItemIndex(), 2);
    EXPECT_EQ(ManagerData::selectedFrontItemIndex(), 0) << "no two-handed weapon was chosen here: Nothing";
    Frames(2);
    EXPECT_EQ(Fighter().frontArm->item.get(), nullptr) << "and the fighter shows the empty front hand";
}

TEST_F(Customization, TheShopSlidesToItsOffsetsAndTheBarMovesTheList) {
    Open();
    UICustomization& s = Screen();
    RectTransform* shop = RectTransform::Of(s.shop.get());
    RectTransform* list = RectTransform::Of(s.scroll->gameObject());
    // The list's resting height. The bar shifts the list relative to it, so the checks below
    // compare with this value and not with fixed numbers.
    const float listY = list->anchoredPosition.y;
    EXPECT_TRUE(s.isShopHidden);
    EXPECT_EQ(shop->anchoredPosition.y, 0);
    Tap("ShowHideShop");
    EXPECT_FALSE(s.isShopHidden);
    // The target is set at once and the panel moves there over the next frames; target and
    // position are therefore checked separately.
    EXPECT_EQ(s.shopTarget().y, 400);
    EXPECT_EQ(s.hiderTarget().x, 200);
    Frames(40);
    EXPECT_EQ(shop->anchoredPosition.y, 400);
    // A bar: the list drops by 80 once and hides until a sub-list is picked.
    Tap("ShowSubCategory(clothesCategory) | ShowSubCategory(weaponsCategory)");
    EXPECT_TRUE(s.isSubCategoryPanelShown);
    // Two bars were opened one after the other and the drop is still 80, not 160: changing bars
    // must not shift the list again.
    EXPECT_EQ(list->anchoredPosition.y, listY - 80);
    EXPECT_FALSE(s.scroll->gameObject()->activeSelf());
    EXPECT_FALSE(Panel("clothesCategory")->activeSelf());
    EXPECT_TRUE(Panel("weaponsCategory")->activeSelf());
    Tap("ShowScrollPanel(meleeWeaponsPanel)");
    EXPECT_TRUE(s.scroll->gameObject()->activeSelf());
    EXPECT_TRUE(Panel("weaponsCategory")->activeSelf()) << "the bar stays over its list";
    EXPECT_EQ(s.currentPanel.get(), Panel("meleeWeaponsPanel"));
    Tap("ShowHideShop");
    EXPECT_EQ(s.shopTarget().y, 0);
    // Three frames are too few to finish the slide, so the shop must be found strictly between its
    // two ends.
    Frames(3);
    EXPECT_GT(shop->anchoredPosition.y, 0) << "it slides, it does not jump";
    EXPECT_LT(shop->anchoredPosition.y, 400);
    // Lets the shop come fully down before it is opened again.
    Frames(40);
    Tap("ShowHideShop");
    // The weapons bar stayed chosen while the shop was down, so it rises to 150 and not to 400 as
    // it did without a bar.
    EXPECT_EQ(s.shopTarget().y, 150) << "with a bar";
    // A list without a bar takes the bar away, and the list goes back up by the 80 it had dropped.
    Tap("ShowScrollPanelHideSubCategory(gemsPanel)");
    EXPECT_FALSE(s.isSubCategoryPanelShown);
    EXPECT_EQ(list->anchoredPosition.y, listY);
    EXPECT_FALSE(Panel("weaponsCategory")->activeSelf());
    EXPECT_FALSE(Panel("meleeWeaponsPanel")->activeSelf());
}

TEST_F(Customization, TheTappedEntryIsWhiteAndEveryOtherDarkGrey) {
    Open();
    const Color grey = UICustomization::kDarkGrey;
    GameObject* normal = Panel("gemsPanel")->children()[0];
    GameObject* melee = Panel("gemsPanel")->children()[1];
    // Normal Gem is the gem in use and still grey here: white follows a tap, not the stored
    // choice.
    EXPECT_EQ(ColorOf(normal), grey);
    EXPECT_EQ(ColorOf(melee), grey);
    EXPECT_EQ(ColorOf(Panel("posesPanel")->children()[1]), grey) << "entries of hidden lists too";
    // No list is picked first: the gems list is the one that shows when the shop opens.
    Tap("ShowHideShop | Melee Gem");
    EXPECT_EQ(ColorOf(melee), Color::White());
    EXPECT_EQ(ColorOf(normal), grey);
    Tap("Normal Gem");
    // Tapping the other entry must also turn the earlier one grey again, so that one entry at most
    // is white.
    EXPECT_EQ(ColorOf(normal), Color::White());
    EXPECT_EQ(ColorOf(melee), grey);
}

TEST_F(Customization, ThePickedColourIsStoredAndRetintsThePlayersGemAndRopesNextFrame) {
    // Runs before the screen builds its fighter, so ropes made from the template carry the
    // behaviour added here.
    Open(kOwned, [] {
        // The template's band is a plain picture so far; give it its behaviour here.
        GameObject* rope = ManagerContent::instance->characterTemplate->GetComponent<Character>()->ropeTemplate.get();
        if (rope && !rope->GetComponent<Rope>()) rope->AddComponent<Rope>();
    });
    const Color before = ManagerData::color();
    Tap("colorPicker 0.92 0.95 | colorPicker 0.5 0.8");
    const Color picked = ManagerData::color();
    // Makes sure the taps really changed the colour; otherwise the comparisons below could pass
    // with the old one.
    EXPECT_FALSE(picked == before);
    EXPECT_NEAR(picked.r, Screen().colorPicker->currentColor().r, 1e-5f);
    // The choice is stored by the tap, but the gem and ropes take it up when a frame runs.
    Frame();
    EXPECT_EQ(Fighter().gemSpriteRenderer->color, picked);
    // The search covers every rope in the scene, so they are narrowed to this fighter's and
    // counted; with no rope at all the loop would check nothing and pass.
    int ropes = 0;
    for (Rope* r : eng->FindObjectsOfType<Rope>(true))
        if (r->character.get() == &Fighter()) {
            ++ropes;
            EXPECT_EQ(r->sr->startColor, picked);
        }
    EXPECT_GT(ropes, 0);
}

TEST_F(Customization, TheRealTemplatesRopesFollowThePickedColourNextFrame) {
    Open(); // the fighter template exactly as the game builds it
    GameObject* rope = ManagerContent::instance->characterTemplate->GetComponent<Character>()->ropeTemplate.get();
    ASSERT_NE(rope, nullptr);
    // The test before this one adds the behaviour when it is absent; here it has to be on the
    // template already.
    EXPECT_NE(rope->GetComponent<Rope>(), nullptr) << "the template's band carries its behaviour";
    Tap("colorPicker 0.92 0.95 | colorPicker 0.5 0.8");
    const Color picked = ManagerData::color();
    Frame();
    int ropes = 0;
    for (Rope* r : eng->FindObjectsOfType<Rope>(true))
        if (r->character.get() == &Fighter()) {
            ++ropes;
            // Stops the test before a rope without a line renderer is dereferenced.
            ASSERT_TRUE(r->sr);
            EXPECT_EQ(r->sr->startColor, picked);
            EXPECT_EQ(r->sr->endColor, picked);
        }
    EXPECT_EQ(ropes, static_cast<int>(Fighter().joints.size())) << "one rope per body joint";
}

TEST_F(Customization, TheNameTakesCyrillicIsCappedStoredOnEndOfEditAndTextInputFollowsTheFocus) {
    // SDL's text input needs the video subsystem, so it is started before the screen opens and
    // closed again at the end.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // SDL can start with text input already on; turning it off makes the check after the tap mean
    // something.
    SDL_StopTextInput();
    Open();
    EXPECT_FALSE(SDL_IsTextInputActive());
    Tap("nameInput");
    EXPECT_TRUE(SDL_IsTextInputActive()) << "typing starts with the focus";
    // Four letters, a space, six letters and a space make 12 characters; with the 20 that follow
    // 32 are typed, more than the field should keep.
    std::string typed = "Вася Пупкин ";
    for (int i = 0; i < 20; ++i) typed += "ж";
    std::string error;
    ASSERT_TRUE(Script("0 text " + typed, &error)) << error;
    const std::string shown = Screen().nameInput->text();
    EXPECT_EQ(shown.rfind("Вася Пупкин жж", 0), 0u);
    int characters = 0;
    // In UTF-8 every byte after the first of a character has the form 10xxxxxx, so only bytes of
    // another form are counted. A Cyrillic letter takes two bytes and counts once; the limit is in
    // characters, not bytes.
    for (unsigned char ch : shown) characters += (ch & 0xC0) != 0x80;
    EXPECT_EQ(characters, UICustomization::kNameLimit);
    // The default "?" comes back only while the key is absent, which proves that typing alone has
    // stored nothing.
    EXPECT_EQ(Prefs().GetString("Name", "?"), "?") << "stored when the edit ends";
    Tap("Souls"); // a tap beside the field ends the edit
    EXPECT_FALSE(SDL_IsTextInputActive());
    EXPECT_EQ(Prefs().GetString("Name", ""), shown);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST_F(Customization, TheRandomEquipmentSwitchAndTheCrossPromotionButton) {
    // Starts the switch from a known state, so that a single tap must turn it on.
    ManagerSettings::playerAppearsWithRandomUnlockedEquipment(false);
    Open();
    EXPECT_FALSE(Screen().randomEquipment->isOn());
    Tap("randomEquipment");
    EXPECT_TRUE(ManagerSettings::playerAppearsWithRandomUnlockedEquipment());
    Tap("ashwalker");
    // An assertion and not an expectation, because the next lines index the first event.
    ASSERT_EQ(analytics->events.size(), 1u);
    EXPECT_EQ(analytics->events[0].name, "Ashwalker");
    EXPECT_EQ(analytics->events[0].parameters, nlohmann::json({{"clicks", 1}}));
    // Only the start of the address is checked, so the rest may change without touching this test.
    EXPECT_EQ(app->LastOpenedAddress().rfind("https://", 0), 0u);
    // The visit is remembered in the preferences, and the button goes away at once.
    EXPECT_EQ(Prefs().GetInt("Visited ashwalker", 0), 1);
    EXPECT_FALSE(Screen().ashwalker->activeSelf());
}

TEST_F(Customization, BadStoredChoicesFallBackToTheDefaultsWithALineAndTheScreenStillOpens) {
    std::vector<std::string> lines;
    // Keeps just the development lines about refused choices. The sink holds a reference to the
    // local `lines`, so it has to be taken out again before the test ends.
    Log::SetSink([&](LogLevel level, const std::string& text) {
        if (level == LogLevel::Dev && text.find("cannot be worn here") != std::string::npos) lines.push_back(text);
    });
    struct Case {
        const char* what;
        std::function<void()> set;
        std::function<int()> get;
        int expected;
    };
    // Each row spoils a different field, so all of them can be stored together and mended in one
    // opening. The kinds of fault are a wrong kind of weapon, a locked entry and a position past
    // the list. The back arm falls back to 1, the others to 0.
    const Case cases[] = {
        {"a melee weapon in the back arm", [] { ManagerData::selectedBackItemIndex(19); }, [] { return ManagerData::selectedBackItemIndex(); }, 1},
        {"a two-handed front weapon", [] { ManagerData::selectedFrontItemIndex(3); }, [] { return ManagerData::selectedFrontItemIndex(); }, 0},
        {"a gun as the melee weapon", [] { ManagerData::selectedMeleeItemIndex(1); }, [] { return ManagerData::selectedMeleeItemIndex(); }, 0},
        {"a locked pose", [] { ManagerData::selectedPoseIndex(3); }, [] { return ManagerData::selectedPoseIndex(); }, 0},
        {"a costume past the list", [] { ManagerData::selectedSkinIndex(99); }, [] { return ManagerData::selectedSkinIndex(); }, 0},
        {"a locked head piece", [] { ManagerData::selectedHeadSkinIndex(7); }, [] { return ManagerData::selectedHeadSkinIndex(); }, 0},
        {"a locked gem", [] { ManagerData::chosenGemType(1); }, [] { return ManagerData::chosenGemType(); }, 0},
        {"a material past the list", [] { ManagerData::chosenBodyMaterial(42); }, [] { return ManagerData::chosenBodyMaterial(); }, 0},
    };
    // Nothing is unlocked, which is what makes gem 1 a locked one here, although other tests wear
    // it.
    Open({}, [&] {
        for (const Case& c : cases) c.set();
    });
    Log::SetSink({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.get(), c.expected);
    }
    // Eight spoiled fields give eight lines in a development build and none in a release build.
    EXPECT_EQ(lines.size(), Log::IsDevelopmentBuild() ? std::size(cases) : 0u) << "one development line each";
    EXPECT_EQ(Entries(Panel("gemsPanel")), std::vector<std::string>{"Normal Gem"}) << "the screen is there";
    // The fighter on the screen was built from the mended choices.
    nlohmann::json built;
    // Later matches overwrite earlier ones, so the last fighter built for the screen is the one
    // looked at.
    for (const auto& e : events)
        if (e.value("event", "") == "fighter_built" && e.value("side", "") == "customization") built = e;
    // The default -9 is no valid choice, so a field left out of the event fails the comparison.
    EXPECT_EQ(built.value("back", -9), 1);
    // The event writes -1 for no melee weapon, where the record has 0 for "Nothing".
    EXPECT_EQ(built.value("melee", -9), -1);
    EXPECT_EQ(built.value("material", -9), 0);
}

TEST_F(Customization, ListsScrollByDragWithInertiaAndByTheWheel) {
    // Every weapon is unlocked to make the list longer than its view; a list that fits would have
    // nowhere to scroll.
    ownEveryItem = true;
    Open();
    Tap("ShowHideShop | ShowSubCategory(weaponsCategory) | ShowScrollPanel(onehandedWeaponsPanel)");
    Frames(40);
    RectTransform* list = RectTransform::Of(Panel("onehandedWeaponsPanel"));
    // If this fails, the scrolling checks below have nothing to work on, so the test stops here.
    ASSERT_GT(list->rect().w, RectTransform::Of(Screen().scroll->viewport->gameObject())->rect().w)
        << "a list wider than the view";
    Vec2 at;
    // Finds a visible point of the view and puts it in `at`; the wheel and the drag both start
    // there.
    ASSERT_TRUE(UI::FindVisibleNode("viewport", {0.6f, 0.5f}, at));
    const float x0 = list->anchoredPosition.x;
    std::string error;
    char script[256];
    std::snprintf(script, sizeof script, "0 move %g %g\n0.05 wheel -1\n", at.x, at.y);
    ASSERT_TRUE(Script(script, &error)) << error;
    const float x1 = list->anchoredPosition.x;
    // Negative wheel steps move the content left by the view's own sensitivity, so the check
    // follows that setting if it is changed.
    EXPECT_NEAR(x1, x0 - Screen().scroll->scrollSensitivity, 1) << "one notch towards the end";
    // A finger that drags the list along and lets go while still moving.
    Input::BeginFrame();
    Input::SetPointer(at);
    Input::PressButton(0);
    eng->Frame(1 / 60.f);
    // Twelve frames of 8 pixels each: the finger ends 96 pixels to the left of where it pressed.
    for (int k = 1; k <= 12; ++k) {
        Input::BeginFrame();
        Input::SetPointer({at.x - 8.0f * static_cast<float>(k), at.y});
        eng->Frame(1 / 60.f);
    }
    // The release comes in the very next frame with no pause, so the list still has its speed when
    // the finger lets go.
    Input::BeginFrame();
    Input::ReleaseButton(0);
    eng->Frame(1 / 60.f);
    const float released = list->anchoredPosition.x;
    EXPECT_LT(released, x1 - 60) << "the list follows the finger";
    Frames(10);
    // No input arrives in these frames, so further movement can come only from inertia.
    EXPECT_LT(list->anchoredPosition.x, released - 5) << "it glides on after the finger lets go";
    const float glided = list->anchoredPosition.x;
    Frames(240);
    // The glide has to die out: after 240 more frames the list may be at most 400 from where it
    // was.
    EXPECT_NEAR(list->anchoredPosition.x, glided, 400) << "and comes to rest";
    // It is the front arm's turn when the screen opens, so a drag mistaken for a tap would have
    // changed this field from 0.
    EXPECT_EQ(ManagerData::selectedFrontItemIndex(), 0) << "a drag over the entries taps none of them";
}

TEST_F(Customization, TapsInTheArenaAimTheFightersGunsButNeverDropThem) {
    Open({"Minipuffer"}, [] { ManagerData::selectedFrontItemIndex(5); });
    ASSERT_TRUE(BackHolds(1));
    ASSERT_TRUE(FrontHolds(5));
    // The open arena above the shop and beside the fighter, then the fighter's own chest.
    const Vec2 chest = Camera::main()->WorldToScreenPoint(Fighter().chest->transform.position());
    char script[256];
    // The first press is held for 0.3 s in the open arena, the second for 0.1 s on the chest, so
    // both aiming and touching the fighter are covered.
    std::snprintf(script, sizeof script, "0 down 900 400\n0.3 up 900 400\n0.5 down %g %g\n0.6 up %g %g\n", chest.x,
                  chest.y, chest.x, chest.y);
    std::string error;
    ASSERT_TRUE(Script(script, &error)) << error;
    Frames(30);
    EXPECT_TRUE(BackHolds(1));
    EXPECT_TRUE(FrontHolds(5));
    // Goes through the events of the whole run, so a weapon dropped and picked up again would show
    // here even though the arms look right.
    for (const auto& e : events) EXPECT_NE(e.value("kind", ""), "drop");
}

TEST_F(Customization, ApplyStoresEveryChoiceAndTheNextFightBuildsThePlayerFromThem) {
    Open();
    Tap("ShowHideShop | Melee Gem | ShowScrollPanelHideSubCategory(posesPanel) | Sitting");
    Tap("ShowSubCategory(clothesCategory) | ShowScrollPanel(headPanel) | Santa Claus Costume");
    // The front arm has the first turn, so Minipuffer lands there (5) and Mustol in the back arm
    // (29).
    Tap("ShowSubCategory(weaponsCategory) | ShowScrollPanel(onehandedWeaponsPanel) | Minipuffer | Mustol");
    Tap("ShowScrollPanel(meleeWeaponsPanel) | Katana | ShowScrollPanelHideSubCategory(materialsPanel) | Metal");
    // The first fight and the screen have logged fighters already. Counting from here leaves them
    // out, so only the fight after Apply can match.
    const size_t before = events.size();
    Tap("Apply");
    ASSERT_TRUE(Until([&] {
        for (size_t i = before; i < events.size(); ++i)
            if (events[i].value("event", "") == "fighter_built" && events[i].value("side", "") == "left") return true;
        return false;
    })) << "Apply starts play in a fight arena";
    nlohmann::json built;
    for (size_t i = before; i < events.size(); ++i)
        if (events[i].value("event", "") == "fighter_built" && events[i].value("isPlayer", false)) built = events[i];
    // What the taps should have led to: Mustol behind, Minipuffer in front and Katana as the melee
    // weapon.
    EXPECT_EQ(built.value("back", -9), 29);
    EXPECT_EQ(built.value("front", -9), 5);
    EXPECT_EQ(built.value("melee", -9), 20);
    // Sitting again: 1 in the record, 2 on the built fighter.
    EXPECT_EQ(built.value("pose", -9), 2);
    EXPECT_EQ(built.value("skin", -9), -1);
    // With the costume at -1 the six pieces count. The head comes first and is Santa Claus, 2; the
    // other five were never chosen and stay 0.
    EXPECT_EQ(built["pieces"], nlohmann::json({2, 0, 0, 0, 0, 0}));
    EXPECT_EQ(built.value("gem", -9), 1);
    EXPECT_EQ(built.value("material", -9), 1);
    // Scene 3 is the customization screen and the fight arenas start at 4.
    EXPECT_GE(ManagerScene::instance->currentSceneIndex, 4);
    EXPECT_EQ(UICustomization::instance, nullptr) << "the screen went with its arena";
    EXPECT_TRUE(ManagerUserInterface::instance->uiGameplay->activeSelf()) << "the HUD is back for the fight";
    // The scene change wrote the record to the store.
    EXPECT_EQ(Prefs().GetInt("Selected B Item", -9), 29);
    EXPECT_EQ(Prefs().GetInt("Gem Type", -9), 1);
    EXPECT_EQ(Prefs().GetInt("Selected Head Skin", -9), 2);
}

// Escape on a desktop, the back key on a phone: the window over the screen closes first, then
// the open shop slides away, and only then is the screen left, as Apply leaves it. The windows
// are opened by a finger (press and release in two frames) and by a mouse click (one frame).
TEST_F(Customization, EscapeAndBackCloseTheWindowOverTheScreenThenTheShopThenLeaveAsApply) {
    Open();
    UICustomization& s = Screen();
    GameObject* goals = GoalSelectionUI::instance->gameObject();
    GameObject* arenas = ArenaSelectorUI::instance->gameObject();
    std::string error;
    // The 0.6 s between the taps lets the shop slide up before the goal window is opened over it.
    ASSERT_TRUE(Script("0 tap ShowHideShop\n0.6 tap OpenGoals", &error)) << error;
    // Both layers must be open here, or the key press below would not show which of them closes
    // first.
    ASSERT_TRUE(goals->activeSelf());
    ASSERT_FALSE(s.isShopHidden);
    ASSERT_TRUE(Script("0 key escape", &error)) << error;
    EXPECT_FALSE(goals->activeSelf()) << "the goal window closes first";
    EXPECT_FALSE(s.isShopHidden) << "one press closes one thing";
    EXPECT_EQ(ManagerScene::instance->currentSceneIndex, 3);
    // The same order for the other window and the other key: the selector closes and the shop
    // beneath it stays up.
    ASSERT_TRUE(Script("0 click OpenArenas\n0.3 key back", &error)) << error;
    EXPECT_FALSE(arenas->activeSelf()) << "the back key closes the arena selector";
    EXPECT_FALSE(s.isShopHidden);
    ASSERT_TRUE(Script("0 key back", &error)) << error;
    EXPECT_TRUE(s.isShopHidden) << "then the shop slides away";
    EXPECT_EQ(ManagerScene::instance->currentSceneIndex, 3) << "and the screen is still there";
    // Taken just before the last key press, so the fighter that ends the wait belongs to the fight
    // this press starts.
    const size_t before = events.size();
    ASSERT_TRUE(Script("0 key escape", &error)) << error;
    ASSERT_TRUE(Until([&] {
        for (size_t i = before; i < events.size(); ++i)
            if (events[i].value("event", "") == "fighter_built" && events[i].value("isPlayer", false)) return true;
        return false;
    })) << "with nothing open, Escape starts play as Apply does";
    EXPECT_GE(ManagerScene::instance->currentSceneIndex, 4);
    EXPECT_EQ(UICustomization::instance, nullptr);
}

// What the lists show: a hat without a back part over a clear picture (not the empty-hand
// picture), the current choice of each list marked, names that break only between words, and a
// tab that brings the shop up on its list.
TEST_F(Customization, ListsMarkTheCurrentChoiceShowHatsAloneFitTheirNamesAndATabOpensTheShop) {
    ownEveryItem = true;
    Open();
    UICustomization& s = Screen();
    const std::string empty = s.emptySpritePlaceholder->sprite;
    int hats = 0;
    for (GameObject* e : Panel("headPanel")->children()) {
        auto* item = e->GetComponent<ShopItem>();
        const auto& skin = Catalogue().skins[item->id];
        // Leaves only hats: not costume 0, no back part of the head, and a front part to show.
        if (item->id == 0 || !skin.backHead.empty() || skin.frontHead.empty()) continue;
        ++hats;
        auto* own = e->GetComponent<vm::Image>();
        EXPECT_NE(own->sprite, empty) << skin.unlockName;
        // The entry's own picture stays but is fully transparent, so the hat on the second picture
        // stands alone.
        EXPECT_EQ(own->color.a, 0) << skin.unlockName << ": nothing is drawn behind the hat";
        std::vector<vm::Image*> pictures;
        e->GetComponentsInChildren(pictures, true);
        EXPECT_EQ(pictures[1]->sprite, skin.frontHead);
        EXPECT_TRUE(pictures[1]->enabled());
    }
    // Without a single hat in the catalogue the loop would pass having checked nothing.
    EXPECT_GT(hats, 0) << "the catalogue has hats without a back part";

    // The mark is a direct child of the entry and is switched on or off; an entry without one
    // counts as not chosen.
    auto chosen = [](GameObject* entry) {
        for (GameObject* c : entry->children())
            if (c->name == UICustomization::kChosenMark) return c->activeSelf();
        return false;
    };
    // Gives the names of the marked entries in list order, so a second mark left behind would show
    // in the comparison.
    auto marked = [&](const char* panel) {
        std::vector<std::string> out;
        for (GameObject* e : Panel(panel)->children())
            if (chosen(e)) out.push_back(e->name);
        return out;
    };
    EXPECT_EQ(marked("gemsPanel"), std::vector<std::string>{Panel("gemsPanel")->children()[0]->name});
    EXPECT_EQ(marked("posesPanel").size(), 1u);
    // The tab tap with the shop down: the shop comes up on that tab.
    ASSERT_TRUE(s.isShopHidden);
    // The shop is down here, so its rising can come only from this tap.
    Tap("ShowScrollPanelHideSubCategory(gemsPanel)");
    EXPECT_FALSE(s.isShopHidden) << "a tab opens the shop";
    EXPECT_EQ(s.currentPanel.get(), Panel("gemsPanel"));
    Tap("Melee Gem");
    EXPECT_EQ(marked("gemsPanel"), std::vector<std::string>{"Melee Gem"}) << "the mark follows the choice";
    Tap("ShowSubCategory(weaponsCategory) | ShowScrollPanel(onehandedWeaponsPanel) | Minipuffer");
    const auto guns = marked("onehandedWeaponsPanel");
    // The gun in the back arm may be marked in this list too, so the test looks for Minipuffer
    // among the marks instead of expecting it alone.
    EXPECT_NE(std::find(guns.begin(), guns.end(), "Minipuffer"), guns.end()) << "a weapon in either hand is marked";
    // Names: every word fits its box on one line, in both languages.
    for (const char* language : {"English", "Russian"}) {
        // The catalogue is set up again after the switch and both lists are rebuilt from it, so
        // that the entries are measured with that language's names.
        ManagerSettings::language(language);
        ManagerContent::instance->Initialize();
        Screen().BuildContentForFirearmsPanel(Panel("onehandedWeaponsPanel"), false, false);
        Screen().BuildContentForFullClothes();
        Frames(2);
        for (const char* panel : {"onehandedWeaponsPanel", "fullPanel"})
            for (GameObject* e : Panel(panel)->children()) {
                std::vector<UIText*> texts;
                e->GetComponentsInChildren(texts, true);
                UIText& name = *texts.front();
                vm::TextStyle one = name.Style();
                // A wrap width of 0 turns wrapping off, so the measured width is that of the whole
                // word on one line.
                one.wrapWidth = 0;
                const float width = RectTransform::Of(name.gameObject())->rect().w;
                // Splits the name at white space, the only places where a line may break. A word
                // wider than the box would have to break in the middle.
                std::istringstream words(name.text);
                for (std::string w; words >> w;)
                    EXPECT_LE(vm::Text::Measure(w, one).x, width) << language << " " << name.text << ": '" << w << "'";
                // Measured with the label's real style, wrapping included: all its lines together
                // must fit the height of the box.
                EXPECT_LE(vm::Text::Measure(name.text, name.Style()).y, RectTransform::Of(name.gameObject())->rect().h)
                    << name.text;
            }
    }
}
