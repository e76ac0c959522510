#include "ui/ShopItem.h"

#include "progression/ManagerContent.h"
#include "rules/GameTexts.h"
#include "rules/Localization.h"

using namespace vm;

namespace {
// Depth first in child order, switched-off objects included.
void CollectTexts(GameObject* o, std::vector<UIText*>& out) {
    if (UIText* t = o->GetComponent<UIText>()) out.push_back(t);
    for (GameObject* c : o->children()) CollectTexts(c, out);
}

template <class List>
bool Lookup(const List& list, int at, int& price, bool& owned) {
    if (at < 0 || at >= static_cast<int>(list.size())) return false;
    price = list[at].souls;
    owned = list[at].isUnlocked;
    return true;
}
} // namespace

void ShopItem::Awake() {
    std::vector<UIText*> texts;
    CollectTexts(gameObject(), texts);
    // The entry's own object counts too, as its first text would.
    if (texts.size() > 1) text = texts[1];
}

std::string ShopItem::Label(int price, bool owned, const std::string& language) {
    if (price == 0 || owned) {
        // Any language but English reads the Russian label.
        const Language shown = LanguageNamed(language) == Language::English ? Language::English : Language::Russian;
        return std::string(GameTexts::Get("shop.purchased", shown));
    }
    return std::to_string(price);
}

void ShopItem::LateUpdate() {
    UIText* label = text.get();
    const ManagerContent* c = ManagerContent::instance;
    if (!label || !c) return;
    int price = 0;
    bool owned = false;
    bool found = false;
    switch (type) {
    case Type::items: found = Lookup(c->items, id, price, owned); break;
    case Type::skins: found = Lookup(c->skins, id, price, owned); break;
    case Type::arenas: found = Lookup(c->arenas, id, price, owned); break;
    case Type::destructibles: found = Lookup(c->destructibles, id, price, owned); break;
    case Type::poses: found = Lookup(c->poses, id, price, owned); break;
    default: return; // gems and materials keep whatever the label says
    }
    if (!found) return; // a position the list does not have: leave the label alone
    std::string s = Label(price, owned, Localization::CurrentLanguage());
    if (label->text != s) label->text = std::move(s);
}
