// The goal screen, the arena selector and the shop labels in the real game: opened from the HUD's
// goal panel, driven with the pointer over the real catalogue.
#include "GameRun.h"

#include "engine/ui/RectTransform.h"
#include "engine/ui/Widgets.h"
#include "progression/ManagerContent.h"
#include "progression/ManagerData.h"
#include "ui/ArenaSelectorUI.h"
#include "ui/GoalSelectionUI.h"
#include "ui/ManagerUserInterface.h"
#include "ui/Screens.h"
#include "ui/ShopItem.h"
#include "ui/UIUnlocks.h"

using namespace vm;

namespace {
// Drives the goal list, the arena selector and the shop labels inside a running game. Taps go in
// through pointer scripts or TapOn, and what the tiles and labels then show is compared with
// ManagerContent's lists, ManagerData's values and the save data. The events recorded by GameRun
// show whether an action happened, and how often.
struct GoalScreens : GameRun {
    // Read anew on each call, so a test that changes scene does not hold on to an earlier pointer.
    GoalSelectionUI* goals() const { return GoalSelectionUI::instance; }
    ManagerContent* content() const { return ManagerContent::instance; }

    // A finger on the middle of an object, lifted on the next frame.
    void TapOn(const GameObject* o) {
        ASSERT_NE(o, nullptr);
        // The tap goes to a place, not to the object: x 100 and width 60 press at 130. The object
        // must therefore be in view with nothing over it. Script cannot do this for unlock
        // buttons, since they share one name across the tiles.
        const Rect r = o->GetComponent<RectTransform>()->ScreenRect();
        Input::BeginFrame();
        Input::SetPointer({r.x + r.w / 2, r.y + r.h / 2});
        Input::PressButton(0);
        eng->Frame(1 / 60.f);
        // Press and release fall in separate frames, so the engine sees the button down before it
        // goes up.
        Input::BeginFrame();
        Input::ReleaseButton(0);
        eng->Frame(1 / 60.f);
        Frame();
    }
    // A failed ASSERT leaves only this helper; the failure is recorded, but the calling test goes
    // on.
    void OpenGoals() {
        std::string error;
        ASSERT_TRUE(Script("0 tap OpenGoals", &error)) << error;
        ASSERT_TRUE(goals()->gameObject()->activeInHierarchy());
    }
    // Tiles are named after their entry's id. Look a tile up again after the list is reopened or
    // rebuilt, as the old pointer may no longer be one of createdButtons. Gives nullptr when no
    // tile has the id.
    GameObject* Tile(int id) const {
        for (const ObjRef& b : goals()->createdButtons)
            if (b && b->name == std::to_string(id)) return b.get();
        return nullptr;
    }
    // Collects texts depth first, a node's own before its children's. Callers rely on this order:
    // in a tile, index 0 is the name and index 1 the price or owned label.
    static std::vector<UIText*> Texts(GameObject* o) {
        std::vector<UIText*> out;
        auto visit = [&](auto&& self, GameObject* g) -> void {
            if (auto* t = g->GetComponent<UIText>()) out.push_back(t);
            for (GameObject* c : g->children()) self(self, c);
        };
        visit(visit, o);
        return out;
    }
    // Owned tiles say so instead of a price of 0.
    static int Price(GameObject* tile) {
        // Only these two owned labels are known here; std::stoi throws on other text that does not
        // start with a number.
        const std::string& t = Texts(tile)[1]->text;
        return t == "Purchased" || t == "Куплено" ? 0 : std::stoi(t);
    }
    static GameObject* UnlockOf(GameObject* tile) { return screens::Find(tile, "unlockButton"); }
    static bool Ants(GameObject* tile) { return tile->GetComponent<Image>()->material == "Marching Ants"; }
    // An entry of any goal list by id: its price and owned state.
    bool Entry(int id, int& price, bool& owned) const {
        bool found = false;
        // Generic, so one body serves all six lists. The search does not stop at a match, so the
        // last one would win if an id were repeated. With no match, price and owned keep the
        // caller's values, which is why callers assert the result.
        auto look = [&](const auto& list) {
            for (const auto& e : list)
                if (e.id == id) {
                    price = e.souls;
                    owned = e.isUnlocked;
                    found = true;
                }
        };
        look(content()->items), look(content()->skins), look(content()->poses);
        look(content()->materials), look(content()->gems), look(content()->arenas);
        return found;
    }
    int Count(const char* event) const {
        int n = 0;
        // An event without the key reads as an empty name instead of throwing.
        for (const auto& e : events) n += e.value("event", "") == event;
        return n;
    }
};
} // namespace

TEST_F(GoalScreens, TheHudsGoalPanelOpensTheListLockedWithPricesFirstThenOwned) {
    PlayFromTheMenu();
    // The unlock buttons are judged against this sum: a price of 50 can be pressed, 51 cannot.
    ManagerData::souls(50);
    OpenGoals();
    EXPECT_FLOAT_EQ(Time::timeScale(), 0) << "the fight waits under the list";
    const auto& tiles = goals()->createdButtons;
    ASSERT_FALSE(tiles.empty());
    int locked = 0, owned = 0;
    // Stays set from the first owned tile on, so a single locked tile after it breaks the order.
    bool ownedSeen = false;
    for (const ObjRef& t : tiles) {
        SCOPED_TRACE(t->name);
        int price = -1;
        bool isOwned = false;
        ASSERT_TRUE(Entry(std::stoi(t->name), price, isOwned));
        EXPECT_EQ(Texts(t.get())[0]->text.empty(), false) << "the name is shown";
        if (!isOwned) {
            EXPECT_FALSE(ownedSeen) << "a locked entry after the owned ones";
            EXPECT_EQ(Price(t.get()), price);
            GameObject* unlock = UnlockOf(t.get());
            ASSERT_TRUE(unlock && unlock->activeSelf());
            EXPECT_EQ(unlock->GetComponent<Button>()->interactable, price <= 50) << price;
            ++locked;
        } else {
            ownedSeen = true;
            EXPECT_EQ(Texts(t.get())[1]->text, "Purchased") << "an owned tile says it is owned";
            EXPECT_FALSE(UnlockOf(t.get())->activeSelf()) << "owned entries have no unlock button";
            ++owned;
        }
    }
    // Ties the tiles to the catalogue: a locked entry left out or shown twice changes the count.
    EXPECT_EQ(locked, content()->CountLocked());
    EXPECT_GT(owned, 0);
    for (const ObjRef& t : tiles) {
        // Compares both ways: the goal's tile must have the highlight and every other tile must
        // lack it.
        EXPECT_EQ(Ants(t.get()), std::stoi(t->name) == ManagerData::goalItemID()) << t->name;
    }
    std::string error;
    ASSERT_TRUE(Script("0 tap CloseGoals", &error)) << error;
    EXPECT_FALSE(goals()->gameObject()->activeInHierarchy());
    EXPECT_GT(Time::timeScale(), 0) << "the fight goes on";
}

TEST_F(GoalScreens, ATapMakesAnEntryTheGoalWithItsOwnPriceAndMovesTheHighlight) {
    PlayFromTheMenu();
    OpenGoals();
    const int before = ManagerData::goalItemID();
    GameObject* other = nullptr;
    // Price gives 0 for owned tiles, so this takes the first tile that still costs something and
    // is not already the goal.
    for (const ObjRef& t : goals()->createdButtons)
        if (!other && std::stoi(t->name) != before && Price(t.get()) > 0) other = t.get(); // at the top, in view
    ASSERT_NE(other, nullptr);
    const int id = std::stoi(other->name);
    TapOn(other);
    EXPECT_EQ(ManagerData::goalItemID(), id);
    EXPECT_EQ(ManagerContent::goalSoulsRequired, Price(other));
    int highlighted = 0;
    for (const ObjRef& t : goals()->createdButtons) highlighted += Ants(t.get());
    EXPECT_EQ(highlighted, 1);
    EXPECT_TRUE(Ants(other));
    ASSERT_GE(Count("goal_chosen"), 1);
    // Looks at the last event, so nothing else may be reported after the choice.
    EXPECT_EQ(events.back().value("event", ""), "goal_chosen");
    EXPECT_EQ(events.back().value("id", -2), id);
}

TEST_F(GoalScreens, BuyingNowPaysOnceWithEnoughSoulsAndNothingHappensWithTooFew) {
    PlayFromTheMenu();
    ManagerData::souls(0);
    OpenGoals();
    // The front tile is a locked one because the list puts locked entries before owned ones.
    GameObject* dear = goals()->createdButtons.front().get(); // locked, at the top, in view
    ASSERT_NE(dear, nullptr);
    const int id = std::stoi(dear->name), price = Price(dear);
    GameObject* unlock = UnlockOf(dear);
    EXPECT_EQ(Texts(unlock)[0]->text, "Not enough") << "the button says why";
    const int goalBefore = ManagerData::goalItemID();
    TapOn(unlock);
    int p = 0;
    // Starts as true, so the check below passes only if Entry has written false.
    bool owned = true;
    ASSERT_TRUE(Entry(id, p, owned));
    EXPECT_FALSE(owned);
    EXPECT_EQ(ManagerData::souls(), 0);
    // A refused purchase must not turn into a tap on the tile behind the button, which would make
    // it the goal.
    EXPECT_EQ(ManagerData::goalItemID(), goalBefore);
    EXPECT_EQ(Count("unlock"), 0);

    std::string error;
    ASSERT_TRUE(Script("0 tap CloseGoals", &error)) << error;
    // The 7 left over shows a single payment: with a price of 100, 107 becomes 7. The list is
    // closed and opened again around the change, and the tile is then fetched by id.
    ManagerData::souls(price + 7);
    OpenGoals();
    dear = Tile(id);
    ASSERT_NE(dear, nullptr);
    unlock = UnlockOf(dear);
    EXPECT_EQ(Texts(unlock)[0]->text, "Unlock");
    TapOn(unlock);
    EXPECT_EQ(ManagerData::souls(), 7) << "paid once";
    ASSERT_TRUE(Entry(id, p, owned));
    EXPECT_TRUE(owned);
    EXPECT_EQ(Count("unlock"), 1);
    UIUnlocks* banner = ManagerUserInterface::instance->uiUnlocks->GetComponentInChildren<UIUnlocks>();
    ASSERT_NE(banner, nullptr);
    EXPECT_GT(banner->opacity(), 0.9f);
    EXPECT_FALSE(banner->unlockName->text.empty());
    GameObject* rebuilt = Tile(id);
    ASSERT_NE(rebuilt, nullptr) << "the list was rebuilt";
    EXPECT_EQ(Price(rebuilt), 0) << "now among the owned";
    // An entry now owned cannot stay the goal. The new goal may have no tile, so its highlight is
    // checked only if one is found.
    EXPECT_NE(ManagerData::goalItemID(), id);
    if (GameObject* goalTile = Tile(ManagerData::goalItemID())) {
        EXPECT_TRUE(Ants(goalTile));
    }
    // The same tile again does nothing more.
    TapOn(rebuilt);
    EXPECT_EQ(ManagerData::souls(), 7);
    EXPECT_EQ(Count("unlock"), 1);
}

TEST_F(GoalScreens, ArenaSelectorWrapsThroughOwnedArenasAndRandom) {
    PlayFromTheMenu();
    ArenaSelectorUI* selector = ArenaSelectorUI::instance;
    ASSERT_NE(selector, nullptr);
    struct Case {
        std::vector<int> owned; // positions owned besides 0
        const char* taps;       // N next, P previous
        std::vector<int> seen;  // the choice after each tap
    };
    // The choices form a ring: -1 for random, then the owned positions in rising order, then -1
    // again. With 0 and 2 owned, next from -1 gives 0, 2, -1 and previous gives 2, 0, -1.
    // Positions not owned are skipped, so with 0 and 4 owned one step back from random lands on 4.
    const Case cases[] = {
        {{}, "NN", {0, -1}},
        {{}, "P", {0}},
        {{2}, "NNN", {0, 2, -1}},
        {{2}, "PPP", {2, 0, -1}},
        {{1, 2, 3, 4}, "NNNNNN", {0, 1, 2, 3, 4, -1}},
        {{4}, "PN", {4, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.taps);
        // Starts at 1 because position 0 counts as owned in every case. Each flag is written both
        // ways, so nothing carries over from the case before.
        for (size_t k = 1; k < content()->arenas.size(); ++k)
            content()->arenas[k].isUnlocked = std::find(c.owned.begin(), c.owned.end(), int(k)) != c.owned.end();
        // Set before the selector is switched on, so that it opens on the random choice.
        SaveDataBundle::saveData.selectedArena = -1;
        selector->gameObject()->SetActive(true);
        Frame();
        EXPECT_EQ(selector->arenaName->text, "Random");
        EXPECT_EQ(selector->arenaSprite->sprite, "Arena Random");
        std::string error;
        // Stops at the string's closing zero, so seen needs one entry for each letter of taps.
        for (size_t i = 0; c.taps[i]; ++i) {
            ASSERT_TRUE(Script(c.taps[i] == 'N' ? "0 tap NextArena" : "0 tap PreviousArena", &error)) << error;
            EXPECT_EQ(SaveDataBundle::saveData.selectedArena, c.seen[i]) << "tap " << i;
            const int at = c.seen[i];
            // Random is -1 and must not be used as an index into the arenas.
            if (at >= 0) {
                EXPECT_EQ(selector->arenaName->text, content()->arenas[at].localizedName);
                EXPECT_EQ(selector->arenaSprite->sprite, content()->arenas[at].sprite);
            }
        }
        // Cleared first, so only closing the selector can set it. Each case began at -1, so "NN"
        // with nothing else owned ends where it started and leaves it false, while "P" ends on 0
        // and sets it.
        ManagerGameplay::instance->isReadyForNextArena = false;
        ASSERT_TRUE(Script("0 tap CloseArenas", &error)) << error;
        EXPECT_EQ(ManagerGameplay::instance->isReadyForNextArena, c.seen.back() != -1)
            << "the fight moves on only after a change";
    }
}

TEST_F(GoalScreens, TheRandomChoiceSpeaksTheLanguage) {
    const std::pair<const char*, const char*> cases[] = {{"English", "Random"}, {"Russian", "Случайная"}, {"German", ""}};
    for (const auto& [language, text] : cases) EXPECT_EQ(ArenaSelectorUI::RandomName(language), text) << language;
}

TEST_F(GoalScreens, ShopLabelsShowThePriceOrPurchased) {
    struct Case {
        ShopItem::Type type;
        bool pickLocked; // a locked priced entry of the list, else the first (owned, priced 0 or not)
        const char* language;
        std::string expected; // "" = the price
    };
    // The gems case expects the label untouched, and the German one expects the same word as the
    // Russian.
    const Case cases[] = {
        {ShopItem::Type::items, false, "English", "Purchased"},
        {ShopItem::Type::items, true, "English", ""},
        {ShopItem::Type::skins, true, "Russian", ""},
        {ShopItem::Type::poses, false, "Russian", "Куплено"},
        {ShopItem::Type::arenas, false, "German", "Куплено"},
        {ShopItem::Type::arenas, true, "English", ""},
        {ShopItem::Type::gems, false, "English", "as it was"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        SaveDataBundle::saveData.chosenLanguage = c.language;
        GameObject* entry = eng->CreateObject("Entry");
        RectTransform::Of(entry);
        GameObject* name = eng->CreateObject("Name", entry);
        name->AddComponent<UIText>()->text = "name";
        GameObject* label = eng->CreateObject("Label", entry);
        label->SetActive(false); // found even when switched off
        label->AddComponent<UIText>()->text = "as it was";
        // Both children must exist by now, since the label is checked right after this call,
        // before any frame. It must be the second text and not the name, though its object is
        // switched off. Type and id are set afterwards, in time for the frame that writes the
        // label.
        auto* shop = entry->AddComponent<ShopItem>();
        ASSERT_EQ(shop->text.get(), label->GetComponent<UIText>());
        shop->type = c.type;
        int price = 0;
        shop->id = 0;
        if (c.pickLocked) {
            // Stores the position in the list as the shop id, not the entry's own id that names
            // the goal tiles. The return leaves only the lambda, at the first locked entry with a
            // price.
            auto find = [&](const auto& list) {
                for (size_t k = 0; k < list.size(); ++k)
                    if (!list[k].isUnlocked && list[k].souls > 0) {
                        shop->id = int(k);
                        price = list[k].souls;
                        return;
                    }
            };
            if (c.type == ShopItem::Type::items) find(content()->items);
            if (c.type == ShopItem::Type::skins) find(content()->skins);
            if (c.type == ShopItem::Type::arenas) find(content()->arenas);
            // Fails if the list has no locked entry with a price, or if a case asks for one from a
            // type not searched above.
            ASSERT_GT(price, 0);
        }
        Frame();
        EXPECT_EQ(label->GetComponent<UIText>()->text, c.expected.empty() ? std::to_string(price) : c.expected);
        eng->DestroyImmediate(entry);
    }
}

TEST_F(GoalScreens, TheCustomizationScreenOpensBothAndTheChosenArenaWaitsForApply) {
    PlayFromTheMenu();
    std::string error;
    // The 0.3 s between the taps gives the pause screen 18 frames to come up before its button is
    // looked for.
    ASSERT_TRUE(Script("0 tap pause\n0.3 tap EditCharacter", &error)) << error;
    // Settled accepts this index or a higher one, so the next line pins down the exact scene.
    ASSERT_TRUE(Until([] { return Settled(ManagerGameplay::kCustomizationArena); }));
    ASSERT_EQ(ManagerScene::instance->currentSceneIndex, ManagerGameplay::kCustomizationArena);
    OpenGoals();
    EXPECT_FALSE(goals()->createdButtons.empty());
    ASSERT_TRUE(Script("0 tap CloseGoals", &error)) << error;
    EXPECT_FALSE(goals()->gameObject()->activeInHierarchy());

    SaveDataBundle::saveData.selectedArena = -1;
    ASSERT_TRUE(Script("0 tap OpenArenas\n0.2 tap NextArena\n0.4 tap CloseArenas", &error)) << error;
    EXPECT_EQ(SaveDataBundle::saveData.selectedArena, 0);
    // Over three seconds, so that a scene change set off by closing the selector would have time
    // to show.
    Frames(200);
    EXPECT_EQ(ManagerScene::instance->currentSceneIndex, ManagerGameplay::kCustomizationArena)
        << "the customization arena is not left for the new choice";
    ASSERT_TRUE(Script("0 tap Apply", &error)) << error;
    // By default Settled wants index 4 or more, which the customization arena does not reach, so
    // the wait ends only in a fight arena.
    ASSERT_TRUE(Until([] { return Settled(); }));
    // selectedArena is a position in the arena list, while the scene manager counts by build
    // index, so the one is looked up through the other.
    EXPECT_EQ(ManagerScene::instance->currentSceneIndex, content()->arenas[0].buildIndex);
}
