/*
 * Builds a list of tiles from the catalogues of ManagerContent and turns taps into goal or
 * purchase requests. BuildButtons runs on each enable and after each purchase: it drops the old
 * tiles and calls CreateButton per entry, first locked, then owned. CreateButton wires a locked
 * tile to ChooseGoal and its inner button to BuyNow; both hand the kind and id over through shared
 * state in ManagerContent and ManagerData before asking for the work. Open and Close wrap this in
 * a pause that Close undoes only if Open made it.
 */
#include "ui/GoalSelectionUI.h"
#include "ui/FitText.h"

#include "engine/core/Events.h"
#include "engine/core/Log.h"
#include "engine/ui/Widgets.h"
#include "flow/ManagerScene.h"
#include "flow/ManagerTime.h"
#include "progression/ManagerContent.h"
#include "progression/ManagerData.h"
#include "rules/GameTexts.h"
#include "rules/Localization.h"
#include "ui/Screens.h"
#include "ui/ShopItem.h"
#include "world/Item.h"

using namespace vm;

namespace {
const int kHandlers = 0;

std::vector<UIText*> TextsUnder(GameObject* root) {
    std::vector<UIText*> out;
    // Depth first in child order, the way the tile lists them.
    auto visit = [&](auto&& self, GameObject* o) -> void {
        // The object's own text comes before those of its children, so indices 0 and 1 in
        // CreateButton depend on the order of nodes in the layout.
        if (UIText* t = o->GetComponent<UIText>()) out.push_back(t);
        for (GameObject* c : o->children()) self(self, c);
    };
    visit(visit, root);
    return out;
}

// The tile's second button: the first Button below the tile's own.
Button* UnlockButtonOf(GameObject* tile) {
    Button* found = nullptr;
    auto visit = [&](auto&& self, GameObject* o) -> void {
        // The tile itself is a Button too, so the search starts at its children and stops at the
        // first hit.
        for (GameObject* c : o->children()) {
            if (found) return;
            if (Button* b = c->GetComponent<Button>()) {
                found = b;
                return;
            }
            self(self, c);
        }
    };
    visit(visit, tile);
    return found;
}

void ClearAnts(GameObject* o, const std::string& material) {
    // Other materials are left alone; just the goal frame is taken off.
    if (Image* img = o->GetComponent<Image>(); img && img->material == material) img->material.clear();
    for (GameObject* c : o->children()) ClearAnts(c, material);
}

bool InFight() {
    const ManagerScene* s = ManagerScene::instance;
    return s && s->currentSceneIndex >= 4;
}
} // namespace

void GoalSelectionUI::Awake() { instance = this; }

void GoalSelectionUI::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void GoalSelectionUI::OnEnable() { BuildButtons(); }

void GoalSelectionUI::Update() {
    if (UIText* t = soulsAmount.get()) {
        std::string count = std::to_string(ManagerData::souls());
        // Assigned on a change only, as this runs each frame.
        if (t->text != count) t->text = std::move(count);
    }
}

void GoalSelectionUI::Bind(GameObject* root) {
    screens::Bind(*this, root);
    if (GameObject* tile = buttonExample.get()) tile->SetActive(false);
}

void GoalSelectionUI::RegisterHandlers() {
    screens::Handlers::Register("GoalSelectionUI.Open", [] {
        if (instance) instance->Open();
    }, &kHandlers);
    screens::Handlers::Register("GoalSelectionUI.Close", [] {
        if (instance) instance->Close();
    }, &kHandlers);
}

void GoalSelectionUI::Open() {
    // Without this check a second Open would find the game already paused and clear
    // pausedTheGame_, and Close would then leave the fight paused.
    if (gameObject()->activeSelf()) return;
    // In a fight the game holds still while the player reads the list.
    ManagerTime* time = ManagerTime::instance;
    // Remembers whether the pause is this screen's own; a game paused before Open stays paused
    // after Close.
    pausedTheGame_ = InFight() && time && !time->isPaused;
    if (pausedTheGame_) time->Pause(true);
    gameObject()->SetActive(true);
}

void GoalSelectionUI::Close() {
    gameObject()->SetActive(false);
    if (pausedTheGame_ && ManagerTime::instance) ManagerTime::instance->Pause(false);
    pausedTheGame_ = false;
}

std::string GoalSelectionUI::UnlockLabel(bool affordable, const std::string& language) {
    const Language shown = TextLanguage(language);
    return std::string(affordable ? GameTexts::Get("goals.unlock", shown) : GameTexts::Get("goals.not_enough", shown));
}

void GoalSelectionUI::BuildButtons() {
    ManagerContent* content = ManagerContent::instance;
    if (!content) return;
    content->LoadSavedGoal();
    for (ObjRef& b : createdButtons)
        if (GameObject* o = b.get()) {
            o->SetActive(false); // out of the layout and the taps at once; gone at the end of the frame
            Engine::Get().Destroy(o);
        }
    createdButtons.clear();
    if (!buttonExample.get() || !contentPanel.get()) return;

    for (const bool owned : {false, true}) {
        // Owned entries get price 0, which is how CreateButton tells them from locked ones.
        auto price = [owned](int souls) { return owned ? 0 : souls; };
        // Items in four groups: melee, throwables, one-handed guns, two-handed guns.
        auto itemGroup = [](const ManagerContent::ItemStruct& e) {
            const GameObject* t = e.template_.get();
            const Item* item = t ? t->GetComponent<Item>() : nullptr;
            const bool throwable = item && item->isThrowable;
            if (e.isMelee && !throwable && !e.isTwoHanded) return 0;
            if (!e.isMelee && throwable && !e.isTwoHanded) return 1;
            if (!e.isMelee && !throwable && !e.isTwoHanded) return 2;
            if (!e.isMelee && !throwable && e.isTwoHanded) return 3;
            // A mix outside the four groups, such as a two-handed melee item, matches no pass of
            // the loop below and gets no tile.
            return -1;
        };
        // One scan per group keeps the catalogue order inside each group.
        for (int group = 0; group < 4; ++group)
            for (const auto& e : content->items)
                if (e.isUnlocked == owned && e.unlockName != "Nothing" && itemGroup(e) == group)
                    CreateButton(e.id, e.localizedName, e.sprite, price(e.souls), UnlockType::item);
        for (const auto& e : content->skins)
            if (e.isUnlocked == owned && e.unlockName != "Nothing")
                CreateButton(e.id, e.localizedName, e.preview, price(e.souls), UnlockType::skin);
        for (const auto& e : content->poses)
            if (e.isUnlocked == owned) CreateButton(e.id, e.localizedName, e.sprite, price(e.souls), UnlockType::pose);
        for (const auto& e : content->materials)
            if (e.isUnlocked == owned)
                CreateButton(e.id, e.localizedName, e.sprite, price(e.souls), UnlockType::material);
        for (const auto& e : content->gems)
            if (e.isUnlocked == owned) CreateButton(e.id, e.localizedName, e.sprite, price(e.souls), UnlockType::gem);
        for (const auto& e : content->arenas)
            if (e.isUnlocked == owned) CreateButton(e.id, e.localizedName, e.sprite, price(e.souls), UnlockType::arena);
    }
}

void GoalSelectionUI::CreateButton(int id, const std::string& name, const std::string& sprite, int price,
                                   UnlockType unlockType) {
    GameObject* tile = Engine::Get().Instantiate(buttonExample.get(), contentPanel.get());
    if (!tile) return;
    tile->name = std::to_string(id);
    Image* image = tile->GetComponent<Image>();
    if (image) {
        image->sprite = sprite;
        image->material.clear();
        if (id == ManagerData::goalItemID()) image->material = marchingAnts;
    }
    const std::vector<UIText*> texts = TextsUnder(tile);
    // Sizes as the template has them: each copy is fitted from there (a long name is drawn
    // smaller, never broken inside a word).
    const std::vector<UIText*> designed = TextsUnder(buttonExample.get());
    // Texts of the copy and of the template are paired by index, which holds while both have the
    // same nodes; the size check covers a tile with fewer texts.
    auto fit = [&](size_t i, float minSize) {
        if (i < texts.size() && i < designed.size()) fit_text::ShrinkToFit(*texts[i], designed[i]->fontSize, minSize);
    };
    if (!texts.empty()) texts[0]->text = name;
    // An owned entry (price 0) says it is owned rather than showing a price of 0.
    if (texts.size() > 1)
        texts[1]->text = price != 0 ? std::to_string(price)
                                    : ShopItem::Label(0, true, Localization::CurrentLanguage());
    fit(0, 16);
    fit(1, 16);
    Button* unlock = UnlockButtonOf(tile);
    // With 300 souls a price of 250 is affordable and 350 is not. This is settled when the tile is
    // built, so BuyNow rebuilds the list to judge the rest against the new balance.
    const bool affordable = ManagerData::souls() >= price;
    if (unlock) {
        unlock->interactable = affordable;
        // The button says why it cannot be pressed.
        if (UIText* label = screens::FindComponent<UIText>(unlock->gameObject(), "Label")) {
            label->text = UnlockLabel(affordable, Localization::CurrentLanguage());
            if (UIText* as = screens::FindComponent<UIText>(buttonExample.get(), "Label"))
                fit_text::ShrinkToFit(*label, as->fontSize, 12);
        }
    }
    Button* choose = tile->GetComponent<Button>();
    if (price != 0) {
        // The listener keeps a ref rather than a pointer and resolves it at the tap; ChooseGoal
        // copes with null.
        ObjRef self = tile->ref();
        if (choose) {
            choose->RemoveAllListeners();
            choose->AddListener([this, id, unlockType, self] { ChooseGoal(id, unlockType, self.get()); });
        }
        if (unlock) {
            unlock->RemoveAllListeners();
            unlock->AddListener([this, id, unlockType] { BuyNow(id, unlockType); });
        }
    } else {
        // An owned entry is only shown.
        if (unlock) {
            if (Image* img = unlock->GetComponent<Image>()) img->gameObject()->SetActive(false);
            unlock->gameObject()->SetActive(false);
        }
        if (choose) choose->RemoveAllListeners();
    }
    // Switched on last: the template is kept off, and the copy should appear with its texts and
    // listeners in place.
    tile->SetActive(true);
    createdButtons.push_back(tile->ref());
}

// Exactly one of the six flags ends up true: for a gem, willUnlockGem is set and the other five
// are cleared, so no earlier choice lingers.
void GoalSelectionUI::SetWillUnlock(UnlockType t) {
    ManagerContent* c = ManagerContent::instance;
    if (!c) return;
    c->willUnlockItem = t == UnlockType::item;
    c->willUnlockSkin = t == UnlockType::skin;
    c->willUnlockPose = t == UnlockType::pose;
    c->willUnlockMaterial = t == UnlockType::material;
    c->willUnlockGem = t == UnlockType::gem;
    c->willUnlockArena = t == UnlockType::arena;
}

void GoalSelectionUI::ChooseGoal(int id, UnlockType unlockType, GameObject* button) {
    // The frame is removed from the whole panel first, so the old goal's tile loses it before the
    // tapped one gets it; the list is not rebuilt.
    if (GameObject* panel = contentPanel.get()) ClearAnts(panel, marchingAnts);
    SetWillUnlock(unlockType);
    if (button)
        if (Image* img = button->GetComponent<Image>()) img->material = marchingAnts;
    ManagerData::goalItemID(id);
    if (ManagerContent* c = ManagerContent::instance) c->LoadSavedGoal();
    Events::Emit("goal_chosen", {{"id", id}});
}

void GoalSelectionUI::BuyNow(int id, UnlockType unlockType) {
    ManagerContent* c = ManagerContent::instance;
    if (!c) return;
    // Unlock takes no arguments, so the kind flags and the goal id must both be in place before it
    // is called.
    SetWillUnlock(unlockType);
    ManagerData::goalItemID(id);
    c->Unlock();
    c->GetNewGoal();
    // Replaces the tiles, including the one whose listener is running now; that works because
    // Destroy takes effect at the end of the frame.
    BuildButtons();
}
