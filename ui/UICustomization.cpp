/*
 * Runs the customization screen: it fills the shop panels with owned catalogue entries, turns taps
 * and arrow presses into choices stored in ManagerData, and shows those choices on the scene's
 * fighter. Awake repairs stored choices before Start finds the fighter, writes the labels and
 * builds the lists, so the lists work from valid indices. The screen's controls reach the methods
 * through handlers registered by name, and BindScreen ties the fields to the built nodes.
 * Navigation methods set slide targets and a flag; Update then moves the shop and its handle,
 * marks the current choices and follows the selected entry. Most choices are catalogue positions,
 * while gems and materials are stored by their code.
 */
#include "ui/UICustomization.h"
#include "ui/FitText.h"
#include "engine/core/Input.h"
#include "ui/ArenaSelectorUI.h"
#include "ui/GoalSelectionUI.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Events.h"
#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UI.h"
#include "fighters/Arm.h"
#include "fighters/Character.h"
#include "fighters/Gem.h"
#include "flow/ManagerGameplay.h"
#include "platform/Analytics.h"
#include "platform/AppServices.h"
#include "platform/BuildSettings.h"
#include "platform/Preferences.h"
#include "progression/ManagerContent.h"
#include "progression/ManagerData.h"
#include "progression/SaveDataBundle.h"
#include "rules/ManagerSettings.h"
#include "ui/ManagerUserInterface.h"
#include "ui/Screens.h"
#include "ui/ShopItem.h"
#include "world/Item.h"

using namespace vm;
using Skin = ManagerContent::SkinStruct;

namespace {

// Null when no catalogue is loaded; callers test the result before reading a list.
ManagerContent* Content() { return ManagerContent::instance; }

// Ignores an empty handle and skips SetActive when the object is already in the wanted state.
void Show(const ObjRef& o, bool on) {
    if (GameObject* g = o.get(); g && g->activeSelf() != on) g->SetActive(on);
}

RectTransform* RectOf(const ObjRef& o) {
    GameObject* g = o.get();
    return g ? g->GetComponent<RectTransform>() : nullptr;
}

// The scroll view's own rectangle, not that of the content it scrolls; ShowSubCategory and
// HideSubCategories move it.
RectTransform* RectOf(const Ref<ScrollRect>& s) {
    ScrollRect* r = s.get();
    return r ? r->gameObject()->GetComponent<RectTransform>() : nullptr;
}

// Stepping an index: below 0 is the last position, at or past the count wraps to 0.
int StepWrap(int i, int step, int count) {
    // With 5 entries, 4 + 1 gives 0 and 0 - 1 gives 4. The count must be above zero, since an
    // empty list would give -1 for a step down; callers return early on an empty list. An
    // overshoot lands on the end itself, not on the remainder, so a stored index far out of range
    // also comes back into the list.
    i += step;
    if (i < 0) return count - 1;
    if (i >= count) return 0;
    return i;
}

// Null means there is nothing to put in a hand, which the weapon methods treat as a reason to drop
// what is held or to leave it.
const GameObject* TemplateOf(const ManagerContent::ItemStruct& item) { return item.template_.get(); }

// An entry without a template, or whose template has no Item on its own object, counts as not
// thrown.
bool IsThrown(const ManagerContent::ItemStruct& item) {
    const GameObject* t = TemplateOf(item);
    const Item* i = t ? t->GetComponent<Item>() : nullptr;
    return i && i->isThrowable;
}

// The pictures of one clothes piece of the current choices, after a reload.
std::vector<std::string> PiecePictures(UICustomization::Piece piece) {
    // The sprite arrays are copied into one vector type, so callers can loop over any piece the
    // same way. They hold what the last LoadIndividualSkinsSprites read, so a changed index needs
    // a reload before this is called.
    auto list = [](const auto& array) { return std::vector<std::string>(array.begin(), array.end()); };
    switch (piece) {
    case UICustomization::Piece::Head: return list(ManagerData::selectedHeadSkinSprites);
    case UICustomization::Piece::Face: return list(ManagerData::selectedFaceSkinSprites);
    case UICustomization::Piece::Torso: return list(ManagerData::selectedTorsoSkinSprites);
    case UICustomization::Piece::Hands: return list(ManagerData::selectedHandsSkinSprites);
    case UICustomization::Piece::Legs: return list(ManagerData::selectedLegsSkinSprites);
    case UICustomization::Piece::Feet: return list(ManagerData::selectedFeetSkinSprites);
    }
    return {};
}

// Reads the stored skin position of one piece. SetPieceIndex is its counterpart; a new piece needs
// a case in both, and in PiecePictures and PieceListOf.
int PieceIndex(UICustomization::Piece piece) {
    switch (piece) {
    case UICustomization::Piece::Head: return ManagerData::selectedHeadSkinIndex();
    case UICustomization::Piece::Face: return ManagerData::selectedFaceSkinIndex();
    case UICustomization::Piece::Torso: return ManagerData::selectedTorsoSkinIndex();
    case UICustomization::Piece::Hands: return ManagerData::selectedHandsSkinIndex();
    case UICustomization::Piece::Legs: return ManagerData::selectedLegsSkinIndex();
    case UICustomization::Piece::Feet: return ManagerData::selectedFeetSkinIndex();
    }
    return 0;
}

// Changes the stored index alone. The picture arrays and the fighter follow after
// LoadIndividualSkinsSprites and WearPiece, in that order.
void SetPieceIndex(UICustomization::Piece piece, int value) {
    switch (piece) {
    case UICustomization::Piece::Head: ManagerData::selectedHeadSkinIndex(value); break;
    case UICustomization::Piece::Face: ManagerData::selectedFaceSkinIndex(value); break;
    case UICustomization::Piece::Torso: ManagerData::selectedTorsoSkinIndex(value); break;
    case UICustomization::Piece::Hands: ManagerData::selectedHandsSkinIndex(value); break;
    case UICustomization::Piece::Legs: ManagerData::selectedLegsSkinIndex(value); break;
    case UICustomization::Piece::Feet: ManagerData::selectedFeetSkinIndex(value); break;
    }
}

// Puts on every picture of a piece; returns how many there were.
int WearPiece(Character* c, UICustomization::Piece piece) {
    // Empty names are skipped and not counted. The count is right without a fighter too, and
    // ChangePiece depends on it to tell whether a skin draws anything for this piece.
    int worn = 0;
    for (const std::string& picture : PiecePictures(piece)) {
        if (picture.empty()) continue;
        ++worn;
        if (c) c->ApplySkinPartially(picture);
    }
    return worn;
}

// The order has to match kPieceNames in CheckStoredChoices, which walks both arrays with one
// index.
constexpr UICustomization::Piece kPieces[] = {UICustomization::Piece::Head,  UICustomization::Piece::Face,
                                              UICustomization::Piece::Torso, UICustomization::Piece::Hands,
                                              UICustomization::Piece::Legs,  UICustomization::Piece::Feet};

} // namespace

// ---------------------------------------------------------------------------------------------
// Stored choices

void UICustomization::CheckStoredChoices() {
    // Every check below follows one pattern: test the stored value against the catalogue, and
    // write a fallback when it is out of range, locked or of the wrong kind. Without a catalogue
    // nothing can be judged, so the stored values stay as they are.
    const ManagerContent* c = Content();
    if (!c) return;
    const auto& items = c->items;
    const int itemCount = static_cast<int>(items.size());
    // Takes the outcome of a test already made, so the test must guard its own indexing: itemOk
    // comes first in each condition and short-circuits before items[i] is read with a bad index.
    auto usable = [](bool ok, int stored, int fallback, const char* what, auto set) {
        if (ok) return;
        Log::Dev("The stored %s %d cannot be worn here; it is set back to %d", what, stored, fallback);
        set(fallback);
    };
    auto itemOk = [&](int i) { return i >= 0 && i < itemCount && items[i].isUnlocked; };
    const int back = ManagerData::selectedBackItemIndex();
    usable(itemOk(back) && !items[back].isMelee, back, 1, "back-arm item",
           [](int v) { ManagerData::selectedBackItemIndex(v); });
    // The back arm is read again because the check above may just have replaced it, and the front
    // arm's rule depends on the weapon that is there now. If the back arm holds a two-handed
    // weapon and the front arm is stored as 2, the front arm goes back to 0.
    const int backNow = ManagerData::selectedBackItemIndex();
    const bool backTwoHanded = backNow >= 0 && backNow < itemCount && items[backNow].isTwoHanded;
    const int front = ManagerData::selectedFrontItemIndex();
    usable(itemOk(front) && !items[front].isMelee && !items[front].isTwoHanded && (front == 0 || !backTwoHanded),
           front, 0, "front-arm item", [](int v) { ManagerData::selectedFrontItemIndex(v); });
    // Position 0 stands for no melee weapon, so it passes without being a melee item itself.
    const int melee = ManagerData::selectedMeleeItemIndex();
    usable(melee == 0 || (itemOk(melee) && items[melee].isMelee), melee, 0, "melee item",
           [](int v) { ManagerData::selectedMeleeItemIndex(v); });
    const int pose = ManagerData::selectedPoseIndex();
    usable(pose >= 0 && pose < static_cast<int>(c->poses.size()) && c->poses[pose].isUnlocked, pose, 0, "pose",
           [](int v) { ManagerData::selectedPoseIndex(v); });
    const int skinCount = static_cast<int>(c->skins.size());
    auto skinOk = [&](int s) { return s >= 0 && s < skinCount && c->skins[s].isUnlocked; };
    // -1 is a valid value here: it says the fighter wears separate pieces instead of a whole
    // costume. Other values must name an unlocked skin.
    const int skin = ManagerData::selectedSkinIndex();
    usable(skin == -1 || skinOk(skin), skin, 0, "costume", [](int v) { ManagerData::selectedSkinIndex(v); });
    static const char* kPieceNames[] = {"head piece", "face piece", "torso piece", "hands piece", "legs piece",
                                        "feet piece"};
    for (int k = 0; k < 6; ++k) {
        const int s = PieceIndex(kPieces[k]);
        usable(skinOk(s), s, 0, kPieceNames[k], [k](int v) { SetPieceIndex(kPieces[k], v); });
    }
    // Gems and materials are stored by code, so the list is searched instead of indexed. The first
    // entry with the code decides, and a code no entry has counts as not owned.
    auto codeOk = [](const auto& list, int code) {
        for (const auto& e : list)
            if (e.code == code) return e.isUnlocked;
        return false;
    };
    const int gem = ManagerData::chosenGemType();
    usable(codeOk(c->gems, gem), gem, 0, "gem", [](int v) { ManagerData::chosenGemType(v); });
    const int material = ManagerData::chosenBodyMaterial();
    usable(codeOk(c->materials, material), material, 0, "body material",
           [](int v) { ManagerData::chosenBodyMaterial(v); });
    // The piece indices may have changed above, so the picture arrays are reloaded to match them.
    ManagerData::LoadIndividualSkinsSprites();
}

// ---------------------------------------------------------------------------------------------
// Lists

GameObject* UICustomization::MakeEntry(GameObject* panel, int p) {
    // The panel's first child serves both as entry 0 and as the template for the others. Position
    // 0 must therefore be built first and stay the first child; later positions are copies of it,
    // already filled in, which SetEntry then overwrites. A panel without children gives null, and
    // the list builders stop there.
    if (!panel || panel->children().empty()) return nullptr;
    GameObject* entryTemplate = panel->children().front();
    if (p == 0) return entryTemplate;
    return Engine::Get().Instantiate(entryTemplate, panel);
}

// Fills an entry by position in its hierarchy: first text is the name, second the price label,
// first image the main picture, second the overlay. Reordering those nodes in the screen file
// changes what gets filled. The name's starting font size is remembered per panel from the first
// entry handled, before it is shrunk, and later entries of that panel start from it.
void UICustomization::SetEntry(GameObject* entry, const std::string& name, const std::string& picture,
                               const std::string& secondPicture, int p, int type, std::function<void()> onTap) {
    if (!entry) return;
    std::vector<UIText*> texts;
    entry->GetComponentsInChildren(texts, true);
    if (!texts.empty()) {
        UIText& label = *texts.front();
        label.text = name;
        // Copies start from the template's size, however small an earlier name made it.
        auto [size, fresh] = nameSizes_.try_emplace(entry->parent(), label.fontSize);
        (void)fresh;
        fit_text::ShrinkToFit(label, size->second, kMinNameSize);
    }
    std::vector<Image*> images;
    entry->GetComponentsInChildren(images, true);
    // An entry without a picture of its own shows the empty-hand picture, not a blank box.
    const std::string placeholder = emptySpritePlaceholder ? emptySpritePlaceholder->sprite : "";
    // A piece drawn only in front (a hat without a back part) has its second picture alone: the
    // entry's own picture stays clear (it still takes the taps) instead of showing the empty-hand
    // picture behind the hat.
    const bool onlySecond = picture.empty() && !secondPicture.empty() && images.size() > 1;
    if (!images.empty()) {
        Image& own = *images.front();
        own.sprite = onlySecond ? std::string() : picture.empty() ? placeholder : picture;
        // The opacity is written in both cases because a copied entry starts with the state given
        // to the panel's first entry.
        own.color.a = onlySecond ? 0.0f : 1.0f;
    }
    if (images.size() > 1) {
        // An empty picture would draw a plain box: the second one shows only when there is one.
        images[1]->sprite = secondPicture;
        images[1]->SetEnabled(!secondPicture.empty());
        images[1]->color.a = 1;
    }
    // A copy may already carry the component from the template, so one is added only when none is
    // found.
    auto* item = entry->GetComponent<ShopItem>();
    if (!item) item = entry->AddComponent<ShopItem>();
    // Lists are built while hidden, before the entries wake: the label is looked up here too.
    if (!item->text && texts.size() > 1) item->text = texts[1];
    // The id is the catalogue position, not the place in the panel. If positions 0, 3 and 7 are
    // listed, the entries get ids 0, 3 and 7, which is what the price lookup and MarkChosenEntries
    // index with.
    item->id = p;
    item->type = static_cast<ShopItem::Type>(type);
    if (auto* b = entry->GetComponent<Button>()) {
        // Clearing first leaves the button with the handler for this position alone, also when an
        // entry is filled again.
        b->RemoveAllListeners();
        b->AddListener(std::move(onTap));
    }
}

namespace {
// The list kinds as ShopItem names them.
constexpr int kTypeItems = static_cast<int>(ShopItem::Type::items);
constexpr int kTypeSkins = static_cast<int>(ShopItem::Type::skins);
constexpr int kTypePoses = static_cast<int>(ShopItem::Type::poses);
constexpr int kTypeGems = static_cast<int>(ShopItem::Type::gems);
constexpr int kTypeMaterials = static_cast<int>(ShopItem::Type::materials);
} // namespace

void UICustomization::BuildContentForPoses() {
    // Poses, full clothes, gems and materials share one builder. They differ in the panel, the
    // catalogue list, the picture member, the kind and the tap method passed to it.
    if (const ManagerContent* c = Content())
        BuildUnlockedEntries(posesPanel.get(), c->poses, &ManagerContent::PoseStruct::sprite, kTypePoses, &UICustomization::SelectPose);
}

void UICustomization::BuildContentForFullClothes() {
    if (const ManagerContent* c = Content())
        BuildUnlockedEntries(fullPanel.get(), c->skins, &ManagerContent::SkinStruct::preview, kTypeSkins, &UICustomization::SelectFullSkin);
}

namespace {
// Which pictures a clothes list shows for a skin, and whether p > 0 is listed at all.
struct PieceList {
    // Plain function pointers, so the functions stored here cannot capture anything; they work
    // from the skin they are given. The test is asked for positions above 0 only, since position 0
    // is listed without it.
    bool (*has)(const Skin&);
    std::string (*main)(const Skin&);
    std::string (*second)(const Skin&);
};
const PieceList& PieceListOf(UICustomization::Piece piece) {
    // The head is the one piece with two layers in its entry: the back part as the main picture
    // and the front part over it. A skin with either part is listed.
    static const PieceList head{[](const Skin& s) { return !s.backHead.empty() || !s.frontHead.empty(); },
                                [](const Skin& s) { return s.backHead; }, [](const Skin& s) { return s.frontHead; }};
    static const PieceList face{[](const Skin& s) { return !s.face.empty(); }, [](const Skin& s) { return s.face; },
                                [](const Skin&) { return std::string(); }};
    static const PieceList torso{[](const Skin& s) { return !s.chest.empty(); }, [](const Skin& s) { return s.chest; },
                                 [](const Skin&) { return std::string(); }};
    static const PieceList legs{[](const Skin& s) { return !s.hips.empty(); }, [](const Skin& s) { return s.hips; },
                                [](const Skin&) { return std::string(); }};
    // One hand picture stands for both: the front one when there is one, otherwise the back one.
    // Feet do it the other way round and prefer the back picture.
    static const PieceList hands{[](const Skin& s) { return !s.backHand.empty() || !s.frontHand.empty(); },
                                 [](const Skin& s) { return s.frontHand.empty() ? s.backHand : s.frontHand; },
                                 [](const Skin&) { return std::string(); }};
    static const PieceList feet{[](const Skin& s) { return !s.backFoot.empty() || !s.frontFoot.empty(); },
                                [](const Skin& s) { return s.backFoot.empty() ? s.frontFoot : s.backFoot; },
                                [](const Skin&) { return std::string(); }};
    switch (piece) {
    case UICustomization::Piece::Head: return head;
    case UICustomization::Piece::Face: return face;
    case UICustomization::Piece::Torso: return torso;
    case UICustomization::Piece::Hands: return hands;
    case UICustomization::Piece::Legs: return legs;
    case UICustomization::Piece::Feet: return feet;
    }
    // Reached only for a value outside the enumeration; it keeps the returned reference valid.
    return head;
}
} // namespace

// Writes one list builder per clothes piece, the six differing in panel and piece. A skin is
// listed when it is unlocked and draws something for the piece, with skin 0 exempt from the second
// test because it is the base look. The tap handler captures p by value, as the loop variable is
// gone when a tap comes. A null entry means the panel or its template is missing, so the loop ends
// instead of trying the rest.
#define VM_PIECE_LIST(Method, PanelField, PieceName)                                                       \
    void UICustomization::Method() {                                                                       \
        const ManagerContent* c = Content();                                                               \
        if (!c) return;                                                                                    \
        const PieceList& kind = PieceListOf(Piece::PieceName);                                             \
        for (int p = 0; p < static_cast<int>(c->skins.size()); ++p) {                                      \
            const Skin& s = c->skins[p];                                                                   \
            if (!s.isUnlocked || (p > 0 && !kind.has(s))) continue;                                        \
            GameObject* e = MakeEntry(PanelField.get(), p);                                                \
            if (!e) return;                                                                                \
            e->name = s.unlockName;                                                                        \
            SetEntry(e, s.localizedName, kind.main(s), kind.second(s), p, kTypeSkins,                      \
                     [this, p] { SelectPiece(Piece::PieceName, p); });                                     \
        }                                                                                                  \
    }
VM_PIECE_LIST(BuildContentForHeadClothes, headPanel, Head)
VM_PIECE_LIST(BuildContentForFaceClothes, facePanel, Face)
VM_PIECE_LIST(BuildContentForTorsoClothes, torsoPanel, Torso)
VM_PIECE_LIST(BuildContentForLegsClothes, legsPanel, Legs)
VM_PIECE_LIST(BuildContentForHandsClothes, handsPanel, Hands)
VM_PIECE_LIST(BuildContentForFeetClothes, feetPanel, Feet)
#undef VM_PIECE_LIST

void UICustomization::BuildContentForMeleeWeaponsPanel() {
    const ManagerContent* c = Content();
    if (!c) return;
    const std::string empty = emptySpritePlaceholder ? emptySpritePlaceholder->sprite : "";
    for (int p = 0; p < static_cast<int>(c->items.size()); ++p) {
        const auto& item = c->items[p];
        // Position 0 is exempt from the melee test: it is the choice of no weapon and shows the
        // empty-hand picture.
        if (!item.isUnlocked || (p > 0 && !item.isMelee)) continue;
        GameObject* e = MakeEntry(meleeWeaponsPanel.get(), p);
        if (!e) return;
        e->name = item.unlockName;
        SetEntry(e, item.localizedName, p == 0 ? empty : item.sprite, "", p, kTypeItems,
                 [this, p] { SelectMeleeWeapon(p); });
    }
}

// Start calls this for three panels with the pairs thrown/one-handed, not thrown/one-handed and
// not thrown/two-handed. An item that is not thrown and needs two hands passes for the third pair
// alone. Position 0 is exempt from the split, so each of the panels can offer the empty hand.
void UICustomization::BuildContentForFirearmsPanel(GameObject* panel, bool thrown, bool twoHanded) {
    const ManagerContent* c = Content();
    if (!c || !panel) return;
    const std::string empty = emptySpritePlaceholder ? emptySpritePlaceholder->sprite : "";
    for (int p = 0; p < static_cast<int>(c->items.size()); ++p) {
        const auto& item = c->items[p];
        if (!item.isUnlocked) continue;
        if (p > 0 && (item.isMelee || IsThrown(item) != thrown || item.isTwoHanded != twoHanded)) continue;
        GameObject* e = MakeEntry(panel, p);
        if (!e) return;
        e->name = item.unlockName;
        // The tap remembers which list it came from, because SelectHandWeapon sends two-handed
        // entries to the back arm whatever hand is next.
        SetEntry(e, item.localizedName, p == 0 ? empty : item.sprite, "", p, kTypeItems,
                 [this, p, twoHanded] { SelectHandWeapon(p, twoHanded); });
    }
}

void UICustomization::BuildContentForGems() {
    if (const ManagerContent* c = Content())
        BuildUnlockedEntries(gemsPanel.get(), c->gems, &ManagerContent::GemStruct::sprite, kTypeGems, &UICustomization::SelectGem);
}

void UICustomization::BuildContentForMaterials() {
    if (const ManagerContent* c = Content())
        BuildUnlockedEntries(materialsPanel.get(), c->materials, &ManagerContent::MaterialStruct::sprite, kTypeMaterials, &UICustomization::SelectMaterial);
}

// ---------------------------------------------------------------------------------------------
// Tap handlers

void UICustomization::SelectPose(int p) {
    // Both list taps and ChangePose end here, so storing, posing the fighter and the label stay
    // together. The stored choice changes even when the scene has no fighter.
    const ManagerContent* c = Content();
    if (!c || p < 0 || p >= static_cast<int>(c->poses.size())) return;
    ManagerData::selectedPoseIndex(p);
    if (Character* ch = character.get()) ch->ApplyPose(c->poses[p].pose);
    SetText(poseName, c->poses[p].localizedName);
}

// Puts on costume 0 and then costume p, the same order of base look first that SelectPiece uses.
// The stored piece indices are not touched, so going back to a clothes panel brings the earlier
// pieces back through ShowPieces.
void UICustomization::SelectFullSkin(int p) {
    const ManagerContent* c = Content();
    if (!c || p < 0 || p >= static_cast<int>(c->skins.size())) return;
    if (ManagerData::selectedSkinIndex() < 0) ManagerData::selectedSkinIndex(0);
    ManagerData::selectedSkinIndex(0);
    Character* ch = character.get();
    if (ch) ch->ApplySkin(c->skins[0].sprites);
    ManagerData::selectedSkinIndex(p);
    if (ch) ch->ApplySkin(c->skins[p].sprites);
}

// Dresses the fighter from the six stored piece indices, starting from no skin at all. It leaves
// selectedSkinIndex alone; SelectPiece and ChangePiece set that to -1 themselves when pieces
// become the choice.
void UICustomization::ShowPieces() {
    Character* ch = character.get();
    if (ch) ch->RemoveSkin();
    ManagerData::LoadIndividualSkinsSprites();
    for (Piece piece : kPieces) WearPiece(ch, piece);
}

// Shows all pieces first, since the fighter may be wearing a whole costume, and then replaces the
// one that was tapped. Each index change is followed by a reload and a WearPiece, because
// WearPiece reads the loaded pictures and not the index. If skin 4 has a front hand only, the back
// hand keeps skin 0's picture.
void UICustomization::SelectPiece(Piece piece, int p) {
    const ManagerContent* c = Content();
    if (!c || p < 0 || p >= static_cast<int>(c->skins.size())) return;
    Character* ch = character.get();
    ShowPieces();
    // Piece 0 first, so the layers piece p leaves out show piece 0 and not what was worn before.
    SetPieceIndex(piece, 0);
    ManagerData::LoadIndividualSkinsSprites();
    WearPiece(ch, piece);
    SetPieceIndex(piece, p);
    ManagerData::LoadIndividualSkinsSprites();
    WearPiece(ch, piece);
    // -1 records that separate pieces are worn now, which also takes the mark off the full costume
    // list.
    ManagerData::selectedSkinIndex(-1);
    RefreshLabels();
}

// Swaps the weapon shown on the fighter's melee mount. The old one is removed before p is
// examined, so p = 0 or an entry that is not a melee weapon simply leaves the mount empty.
void UICustomization::StowMelee(int p) {
    const ManagerContent* c = Content();
    Character* ch = character.get();
    GameObject* mount = ch ? ch->meleeSpawn.get() : nullptr;
    if (!c || !mount) return;
    if (!mount->children().empty()) {
        // Off the mount at once (a second tap in the same frame finds it empty), gone at the frame's end.
        GameObject* old = mount->children().front();
        old->SetActive(false);
        old->SetParent(nullptr, false);
        Engine::Get().Destroy(old);
    }
    if (p <= 0 || p >= static_cast<int>(c->items.size()) || !c->items[p].isMelee) return;
    const GameObject* t = TemplateOf(c->items[p]);
    if (!t) return;
    GameObject* copy = Engine::Get().Instantiate(t, mount->transform.position(), mount->transform.rotation(), mount);
    if (!copy) return;
    // Only a prop on the mount: it hits nothing.
    for (Collider* col : copy->GetComponentsInChildren<Collider>(true)) col->SetEnabled(false);
    // With a positive x scale of its own, the copy is mirrored only when the objects above it are.
    copy->transform.localScale.x = std::fabs(copy->transform.localScale.x);
}

void UICustomization::SelectMeleeWeapon(int p) {
    const ManagerContent* c = Content();
    if (!c || p < 0 || p >= static_cast<int>(c->items.size())) return;
    ManagerData::selectedMeleeItemIndex(p);
    StowMelee(p);
    SetText(meleeWeaponName, c->items[p].localizedName);
}

// Taps on one-handed entries alternate between the arms, with backHandTurn naming the next one. If
// it is true, tapping item 3 gives it to the back arm and clears the flag, tapping item 5 then
// fills the front arm and sets it again. Entries from the two-handed list go to the back arm
// whatever the flag says.
void UICustomization::SelectHandWeapon(int p, bool twoHandedList) {
    const ManagerContent* c = Content();
    if (!c || p < 0 || p >= static_cast<int>(c->items.size())) return;
    const auto& item = c->items[p];
    Character* ch = character.get();
    Arm* front = ch ? ch->frontArm.get() : nullptr;
    Arm* back = ch ? ch->backArm.get() : nullptr;
    if (!backHandTurn && !twoHandedList) {
        // The front arm already has this item, so nothing changes and the next tap is still meant
        // for the front arm.
        if (ManagerData::selectedFrontItemIndex() == p) return;
        backHandTurn = true;
        ManagerData::selectedFrontItemIndex(p);
        if (front) {
            if (const GameObject* t = TemplateOf(item)) front->GiveItem(t);
            else front->DropItem();
        }
    } else {
        // A tap on what the back arm already holds changes no weapon, but makes the back arm the
        // next to be filled.
        if (ManagerData::selectedBackItemIndex() == p) {
            backHandTurn = true;
            return;
        }
        backHandTurn = false;
        ManagerData::selectedBackItemIndex(p);
        if (const GameObject* t = TemplateOf(item)) {
            if (back) back->GiveItem(t);
            if (twoHandedList) {
                // A two-handed weapon leaves no free front hand, so the front choice becomes 0.
                // The flag goes back to the back arm, so the next one-handed tap replaces this
                // weapon instead of being added beside it.
                backHandTurn = true;
                ManagerData::selectedFrontItemIndex(0);
            }
        } else if (back) {
            back->DropItem();
        }
    }
    RefreshLabels();
}

void UICustomization::SelectGem(int p) {
    const ManagerContent* c = Content();
    if (!c || p < 0 || p >= static_cast<int>(c->gems.size())) return;
    // The code is stored, not the position p. MarkChosenEntries turns an entry's position back
    // into a code before comparing.
    ManagerData::chosenGemType(c->gems[p].code);
    if (Character* ch = character.get())
        if (SpriteRenderer* sr = ch->gemSpriteRenderer.get()) sr->sprite = c->gems[p].sprite;
    Gem::currentEnergy = 0;
    SetText(gemName, c->gems[p].localizedName);
}

void UICustomization::SelectMaterial(int p) {
    const ManagerContent* c = Content();
    if (!c || p < 0 || p >= static_cast<int>(c->materials.size())) return;
    // Storage and the fighter both take the material's code; p serves only to find the entry.
    ManagerData::chosenBodyMaterial(c->materials[p].code);
    if (Character* ch = character.get()) ch->ChangeMaterial(c->materials[p].code);
    SetText(materialName, c->materials[p].localizedName);
}

// ---------------------------------------------------------------------------------------------
// Navigation

void UICustomization::WearChosenCostume() {
    const ManagerContent* c = Content();
    Character* ch = character.get();
    if (!c || !ch || c->skins.empty()) return;
    // Pieces are shown as costume 0 here until a costume is tapped; the choice itself stays.
    const int chosen = std::max(0, ManagerData::selectedSkinIndex());
    if (chosen < static_cast<int>(c->skins.size())) ch->ApplySkin(c->skins[chosen].sprites);
}

// Opens one list in the shared scroll view and dresses the fighter to suit it. The old panel is
// hidden before the new one is shown, so tapping the tab of the open panel leaves it visible; the
// other order would switch it off.
void UICustomization::ShowScrollPanel(GameObject* content) {
    if (!content) return;
    if (ScrollRect* s = scroll.get()) s->gameObject()->SetActive(true);
    Show(currentPanel, false);
    content->SetActive(true);
    currentPanel = content;
    // Only a panel with a horizontal layout becomes the scrolled content. Stopping the movement
    // keeps a fling on the previous list from carrying on in this one.
    if (ScrollRect* s = scroll.get(); s && content->GetComponent<HorizontalLayoutGroup>()) {
        s->content = RectTransform::Of(content);
        s->StopMovement();
    }
    // The state in the hierarchy counts here, so a panel under a hidden category does not change
    // the clothes. Weapon, pose, gem and material panels match neither branch and leave the
    // fighter's clothes alone.
    auto active = [](const ObjRef& p) { return p.get() && p->activeInHierarchy(); };
    if (active(fullPanel)) {
        WearChosenCostume();
    } else if (active(headPanel) || active(facePanel) || active(torsoPanel) || active(handsPanel) ||
               active(legsPanel) || active(feetPanel)) {
        ShowPieces();
    }
}

// Opens a list that has no sub-category bar. The handle is sent aside and the bar closed even when
// content is null; after that it works as ShowScrollPanel does, but leaves the fighter's clothes
// as they are.
void UICustomization::ShowScrollPanelHideSubCategory(GameObject* content) {
    hiderTarget_.x = kHiderX;
    sliding_ = true;
    HideSubCategories();
    if (!content) return;
    if (ScrollRect* s = scroll.get()) s->gameObject()->SetActive(true);
    Show(currentPanel, false);
    content->SetActive(true);
    currentPanel = content;
    if (ScrollRect* s = scroll.get(); s && content->GetComponent<HorizontalLayoutGroup>()) {
        s->content = RectTransform::Of(content);
        s->StopMovement();
    }
}

// Opens a bar of sub-tabs and hides the lists until one of them is tapped. currentPanel still
// names the hidden list, which the next ShowScrollPanel then hides again without harm.
void UICustomization::ShowSubCategory(GameObject* category) {
    if (!category) return;
    hiderTarget_.y = 0;
    sliding_ = true;
    Show(currentPanel, false);
    if (ScrollRect* s = scroll.get()) s->gameObject()->SetActive(false);
    Show(currentCategory, false);
    category->SetActive(true);
    currentCategory = category;
    // The scroll view is moved by an offset and not to a fixed place, so the flag makes sure it
    // drops once per opening. Changing from one category to another leaves it where it is, and
    // HideSubCategories adds the same amount back.
    if (!isSubCategoryPanelShown) {
        isSubCategoryPanelShown = true;
        if (RectTransform* r = RectOf(scroll)) r->anchoredPosition.y -= kBarDrop;
    }
}

void UICustomization::HideSubCategories() {
    if (ScrollRect* s = scroll.get()) s->gameObject()->SetActive(true);
    Show(currentCategory, false);
    if (isSubCategoryPanelShown) {
        isSubCategoryPanelShown = false;
        if (RectTransform* r = RectOf(scroll)) r->anchoredPosition.y += kBarDrop;
    }
}

// Sets where the shop and its handle should go; Update does the moving. The targets are chosen
// from isShopHidden before it flips: a hidden shop gets its shown height, which differs when the
// sub-category bar is open, and a shown one gets 0.
void UICustomization::ShowHideShop() {
    if (isSubCategoryPanelShown) {
        hiderTarget_.y = 0;
        shopTarget_.y = isShopHidden ? kShopShownWithBar : 0;
    } else {
        hiderTarget_.x = kHiderX;
        shopTarget_.y = isShopHidden ? kShopShown : 0;
    }
    isShopHidden = !isShopHidden;
    sliding_ = true;
}

// ---------------------------------------------------------------------------------------------
// Highlight

void UICustomization::TintEntry(GameObject* entry, Color c) {
    // Replaces red, green and blue of every picture in the entry, switched-off ones included,
    // except those named Gem and the chosen mark, which keep their own colours.
    if (!entry) return;
    std::vector<Image*> images;
    entry->GetComponentsInChildren(images, true);
    for (Image* im : images)
        if (im->gameObject()->name != "Gem" && im->gameObject()->name != kChosenMark)
            im->color = Color{c.r, c.g, c.b, im->color.a}; // a clear picture stays clear
}

// Collects the list panels that exist, so callers need no null test.
std::vector<GameObject*> UICustomization::Panels() const {
    std::vector<GameObject*> out;
    for (const ObjRef* p : {&posesPanel, &fullPanel, &headPanel, &facePanel, &torsoPanel, &handsPanel, &legsPanel,
                            &feetPanel, &meleeWeaponsPanel, &throwingWeaponsPanel, &onehandedWeaponsPanel,
                            &twohandedWeaponsPanel, &gemsPanel, &materialsPanel, &stuffPanel, &placesPanel})
        if (GameObject* g = p->get()) out.push_back(g);
    return out;
}

// Runs every frame and compares each entry with the stored choices, so a change by tap, arrow or
// otherwise shows without being announced. With separate pieces worn the costume index is -1,
// which no entry's position equals, so the full list has no mark then.
void UICustomization::MarkChosenEntries() {
    const ManagerContent* c = Content();
    if (!c) return;
    // A position outside the list gives -1 in place of a code.
    auto codeAt = [](const auto& list, int id) { return id >= 0 && id < static_cast<int>(list.size()) ? list[id].code : -1; };
    const std::pair<GameObject*, std::function<bool(int)>> lists[] = {
        {posesPanel.get(), [](int id) { return id == ManagerData::selectedPoseIndex(); }},
        {fullPanel.get(), [](int id) { return id == ManagerData::selectedSkinIndex(); }},
        {headPanel.get(), [](int id) { return id == ManagerData::selectedHeadSkinIndex(); }},
        {facePanel.get(), [](int id) { return id == ManagerData::selectedFaceSkinIndex(); }},
        {torsoPanel.get(), [](int id) { return id == ManagerData::selectedTorsoSkinIndex(); }},
        {handsPanel.get(), [](int id) { return id == ManagerData::selectedHandsSkinIndex(); }},
        {legsPanel.get(), [](int id) { return id == ManagerData::selectedLegsSkinIndex(); }},
        {feetPanel.get(), [](int id) { return id == ManagerData::selectedFeetSkinIndex(); }},
        {meleeWeaponsPanel.get(), [](int id) { return id == ManagerData::selectedMeleeItemIndex(); }},
        {gemsPanel.get(), [&](int id) { return codeAt(c->gems, id) == ManagerData::chosenGemType(); }},
        {materialsPanel.get(), [&](int id) { return codeAt(c->materials, id) == ManagerData::chosenBodyMaterial(); }},
    };
    // The mark is a direct child of the entry with the name kChosenMark. It is switched only when
    // its state differs, so a frame without changes leaves the objects alone.
    auto mark = [](GameObject* entry, bool on) {
        for (GameObject* child : entry->children())
            if (child->name == kChosenMark && child->activeSelf() != on) child->SetActive(on);
    };
    auto held = [](int id) {
        return id == ManagerData::selectedBackItemIndex() || id == ManagerData::selectedFrontItemIndex();
    };
    for (const auto& [panel, chosen] : lists)
        if (panel)
            for (GameObject* entry : panel->children())
                if (auto* item = entry->GetComponent<ShopItem>()) mark(entry, chosen(item->id));
    // A weapon in either hand is a current choice; the empty hand only while a hand is empty.
    for (GameObject* panel : {throwingWeaponsPanel.get(), onehandedWeaponsPanel.get(), twohandedWeaponsPanel.get()})
        if (panel)
            for (GameObject* entry : panel->children())
                if (auto* item = entry->GetComponent<ShopItem>()) mark(entry, held(item->id));
}

void UICustomization::TintAllEntries() {
    for (GameObject* panel : Panels())
        for (GameObject* entry : panel->children()) TintEntry(entry, kDarkGrey);
}

// ---------------------------------------------------------------------------------------------
// Arrows and other controls

void UICustomization::SetText(const Ref<UIText>& label, const std::string& text) {
    if (UIText* t = label.get()) t->text = text;
}

// Greys the front weapon's name and arrows and blocks its buttons together. ChangeFrontWeapon has
// its own test for a two-handed back weapon, so the rule does not rest on the buttons alone.
void UICustomization::ShowFrontWeaponControls(bool usable) {
    const Color tint = usable ? Color::White() : inactiveColor;
    if (UIText* t = frontWeaponName.get()) t->color = tint;
    for (const Ref<Image>* arrow : {&frontWeaponArrowLeftButton, &frontWeaponArrowRightButton})
        if (Image* im = arrow->get()) im->color = tint;
    for (const Ref<Button>* b : {&frontWeaponLeftButton, &frontWeaponRightButton})
        if (Button* button = b->get()) button->interactable = usable;
}

void UICustomization::ChangeBackWeapon(int step) {
    const ManagerContent* c = Content();
    if (!c || c->items.size() < 2) return;
    const auto& items = c->items;
    const int count = static_cast<int>(items.size());
    const int before = ManagerData::selectedBackItemIndex();
    // The back arm never takes position 0, the empty hand.
    int i = before + step;
    // With 5 items, stepping down from 1 gives 0 and so 4, while stepping up from 4 gives 5 and so
    // 1. The loop then passes over locked and melee items in the same direction. Running past the
    // end takes position 1 as it is, the same fallback CheckStoredChoices uses, and guard ends the
    // search when nothing fits.
    if (i <= 0) i = count - 1;
    if (i < count) {
        for (int guard = 0; (!items[i].isUnlocked || items[i].isMelee) && guard <= count; ++guard) {
            i += step;
            if (i <= 0) i = count - 1;
            if (i >= count) {
                i = 1;
                break;
            }
        }
    } else {
        i = 1;
    }
    // The search came back to the weapon already held, so neither arm is touched.
    if (i == before) return;
    ManagerData::selectedBackItemIndex(i);
    Character* ch = character.get();
    if (ch && ch->backArm)
        if (const GameObject* t = TemplateOf(items[i])) ch->backArm->GiveItem(t);
    SetText(backWeaponName, items[i].localizedName);
    if (items[i].isTwoHanded) {
        savedFrontHandWeaponIndex = ManagerData::selectedFrontItemIndex();
        ManagerData::selectedFrontItemIndex(0);
        SetText(frontWeaponName, items[0].localizedName);
        ShowFrontWeaponControls(false);
    } else {
        const int front = savedFrontHandWeaponIndex >= 0 && savedFrontHandWeaponIndex < count ? savedFrontHandWeaponIndex : 0;
        ManagerData::selectedFrontItemIndex(front);
        if (ch && ch->frontArm) {
            if (const GameObject* t = TemplateOf(items[front])) ch->frontArm->GiveItem(t);
            // The front hand shows what is chosen: "Nothing" empties it.
            else ch->frontArm->DropItem();
        }
        SetText(frontWeaponName, items[front].localizedName);
        ShowFrontWeaponControls(true);
    }
}

void UICustomization::ChangeFrontWeapon(int step) {
    const ManagerContent* c = Content();
    if (!c || c->items.empty()) return;
    const auto& items = c->items;
    const int count = static_cast<int>(items.size());
    const int back = ManagerData::selectedBackItemIndex();
    // A two-handed weapon in the back arm occupies the front hand as well, so the step is ignored.
    if (back >= 0 && back < count && items[back].isTwoHanded) return;
    int i = StepWrap(ManagerData::selectedFrontItemIndex(), step, count);
    // Position 0, the empty hand, ends the search without further tests, so there is always
    // somewhere to stop. With 6 items of which 4 and 5 are two-handed, stepping up from 3 goes
    // over 4 and 5, wraps to 0 and empties the hand.
    for (int guard = 0; i != 0 && (!items[i].isUnlocked || items[i].isTwoHanded || items[i].isMelee) && guard <= count;
         ++guard) {
        i += step;
        if (i < 0) i = count - 1;
        if (i >= count) i = 0;
    }
    ManagerData::selectedFrontItemIndex(i);
    if (Character* ch = character.get(); ch && ch->frontArm) {
        if (i != 0) {
            if (const GameObject* t = TemplateOf(items[i])) ch->frontArm->GiveItem(t);
        } else {
            ch->frontArm->DropItem();
        }
    }
    SetText(frontWeaponName, items[i].localizedName);
}

void UICustomization::ChangeMeleeWeapon(int step) {
    const ManagerContent* c = Content();
    if (!c || c->items.empty()) return;
    const auto& items = c->items;
    const int count = static_cast<int>(items.size());
    int i = StepWrap(ManagerData::selectedMeleeItemIndex(), step, count);
    // Position 0 means no melee weapon and ends the search like a match. StowMelee then clears the
    // mount.
    for (int guard = 0; i != 0 && !(items[i].isMelee && items[i].isUnlocked) && guard <= count; ++guard)
        i = StepWrap(i, step, count);
    ManagerData::selectedMeleeItemIndex(i);
    SetText(meleeWeaponName, items[i].localizedName);
    StowMelee(i);
}

void UICustomization::ChangePose(int step) {
    const ManagerContent* c = Content();
    if (!c || c->poses.empty()) return;
    const int count = static_cast<int>(c->poses.size());
    int i = ManagerData::selectedPoseIndex();
    int guard = 0;
    // Steps at least once, so the current pose is left even though it is unlocked. If pose 0 of 3
    // is the only one owned, the search runs 1, 2, 0 and comes back to it; guard ends it when none
    // is unlocked, and pose 0 is taken.
    do i = StepWrap(i, step, count);
    while (!c->poses[i].isUnlocked && ++guard <= count);
    if (!c->poses[i].isUnlocked) i = 0;
    SelectPose(i);
}

void UICustomization::ChangePiece(Piece piece, int step) {
    const ManagerContent* c = Content();
    if (!c || c->skins.empty()) return;
    const int count = static_cast<int>(c->skins.size());
    Character* ch = character.get();
    // A costume worn as a whole gives way to pieces, as a tap on a piece does.
    if (ManagerData::selectedSkinIndex() >= 0) {
        ManagerData::selectedSkinIndex(-1);
        ShowPieces();
    }
    int i = PieceIndex(piece);
    // The search position i lives outside the loop, so resetting the stored index to 0 does not
    // lose the place. From skin 2 with skin 3 locked and skin 4 drawing nothing for this piece,
    // the first round stops at 4 and wears no picture, and the second goes on from 4 to 5. The
    // last index written is the one that stays chosen.
    for (int round = 0; round <= count; ++round) {
        // 1. Piece 0 underneath, so layers the next skin leaves out do not keep the old picture.
        SetPieceIndex(piece, 0);
        ManagerData::LoadIndividualSkinsSprites();
        WearPiece(ch, piece);
        // 2. The next owned skin.
        int guard = 0;
        do i = StepWrap(i, step, count);
        while (!c->skins[i].isUnlocked && ++guard <= count);
        if (!c->skins[i].isUnlocked) i = 0;
        // 3.-4. Skins that draw nothing of this piece are passed over; skin 0 draws every piece.
        SetPieceIndex(piece, i);
        ManagerData::LoadIndividualSkinsSprites();
        if (WearPiece(ch, piece) > 0 || i == 0) break;
    }
    RefreshLabels();
}

void UICustomization::UpdateColor() {
    const ColorPicker* picker = colorPicker.get();
    if (!picker) return;
    const Color c = picker->currentColor();
    ManagerData::color(c);
    // The gem takes the colour read back from ManagerData, so it shows what was stored.
    if (Character* ch = character.get(); ch && ch->gem)
        if (SpriteRenderer* sr = ch->gemSpriteRenderer.get()) sr->color = ManagerData::color();
}

void UICustomization::SaveCharacterName() {
    const InputField* field = nameInput.get();
    if (!field) return;
    // The name itself goes into the preferences; the event carries just its length.
    Prefs().SetString(kNameKey, field->text());
    Events::Emit("character_name", {{"length", static_cast<int>(field->text().size())}});
}

void UICustomization::SwitchRandomManualPlayer(bool playersAction) {
    // Ignores calls that do not come from the player, so that setting the toggle from code does
    // not write the setting. The handler passes true only for the argument "true" in the screen
    // file.
    if (!playersAction) return;
    const Toggle* t = randomEquipment.get();
    if (t) ManagerSettings::playerAppearsWithRandomUnlockedEquipment(t->isOn());
}

void UICustomization::Ashwalker() {
    AnalyticsService().LogEvent("Ashwalker", {{"clicks", 1}});
    // An empty setting skips opening the page. The visit is recorded and the button hidden whether
    // or not a page was opened.
    const std::string address = BuildSetting("promoted_game_store_page");
    if (!address.empty() && !App().OpenAddress(address)) Log::Warn("The promoted game's store page could not be opened");
    Prefs().SetInt(kVisitedAshwalkerKey, 1);
    Show(ashwalker, false);
}

void UICustomization::Apply() {
    // Leaves the screen by starting play; without a gameplay manager it does nothing. The back key
    // ends here too once nothing is open.
    if (ManagerGameplay* g = ManagerGameplay::instance) g->StartPlaying();
}

void UICustomization::RefreshLabels() {
    const ManagerContent* c = Content();
    if (!c) return;
    // A position outside the list gives an empty label, so a missing choice shows blank instead of
    // reading past the end.
    auto name = [](const auto& list, int at) -> std::string {
        return at >= 0 && at < static_cast<int>(list.size()) ? list[at].localizedName : std::string();
    };
    SetText(backWeaponName, name(c->items, ManagerData::selectedBackItemIndex()));
    SetText(frontWeaponName, name(c->items, ManagerData::selectedFrontItemIndex()));
    SetText(meleeWeaponName, name(c->items, ManagerData::selectedMeleeItemIndex()));
    SetText(poseName, name(c->poses, ManagerData::selectedPoseIndex()));
    SetText(headName, name(c->skins, ManagerData::selectedHeadSkinIndex()));
    SetText(faceName, name(c->skins, ManagerData::selectedFaceSkinIndex()));
    SetText(torsoName, name(c->skins, ManagerData::selectedTorsoSkinIndex()));
    SetText(handsName, name(c->skins, ManagerData::selectedHandsSkinIndex()));
    SetText(legsName, name(c->skins, ManagerData::selectedLegsSkinIndex()));
    SetText(feetName, name(c->skins, ManagerData::selectedFeetSkinIndex()));
    SetText(gemName, name(c->gems, ManagerData::chosenGemType()));
    SetText(materialName, name(c->materials, ManagerData::chosenBodyMaterial()));
    const int back = ManagerData::selectedBackItemIndex();
    ShowFrontWeaponControls(!(back >= 0 && back < static_cast<int>(c->items.size()) && c->items[back].isTwoHanded));
}

// ---------------------------------------------------------------------------------------------
// Screen

void UICustomization::RegisterScreenHandlers() {
    using screens::HandlerArgs;
    // The panel is looked up when the control fires, not when the handler is registered, because
    // handlers have to be registered before the screen is built and screenRoot_ is set later by
    // BindScreen. An unknown name is logged and passed on as null, which the navigation methods
    // accept.
    auto panelArg = [this](const HandlerArgs& a) -> GameObject* {
        GameObject* o = screenRoot_ ? screens::Find(screenRoot_, a.arg) : nullptr;
        if (!o) Log::Warn("The customization screen has no panel '%s'", a.arg.c_str());
        return o;
    };
    // The handlers capture this object and are registered with it as owner, so Unregister(this) in
    // OnDestroy and the destructor removes the whole set before the pointer goes stale.
    auto reg = [this](const char* method, screens::Handler fn) {
        screens::Handlers::Register(std::string("UICustomization.") + method, std::move(fn), this);
    };
    // A tab tapped while the shop is down also brings the shop up, on that tab: a player taps the
    // tab they want, not the handle first.
    auto thenOpen = [this] {
        if (isShopHidden) ShowHideShop();
    };
    reg("ShowScrollPanel", [this, panelArg, thenOpen](const HandlerArgs& a) {
        ShowScrollPanel(panelArg(a));
        thenOpen();
    });
    reg("ShowScrollPanelHideSubCategory", [this, panelArg, thenOpen](const HandlerArgs& a) {
        ShowScrollPanelHideSubCategory(panelArg(a));
        thenOpen();
    });
    reg("ShowSubCategory", [this, panelArg, thenOpen](const HandlerArgs& a) {
        ShowSubCategory(panelArg(a));
        thenOpen();
    });
    reg("HideSubCategories", [this](const HandlerArgs&) { HideSubCategories(); });
    reg("ShowHideShop", [this](const HandlerArgs&) { ShowHideShop(); });
    const std::pair<const char*, void (UICustomization::*)(int)> arrows[] = {
        {"ChangeBackWeapon", &UICustomization::ChangeBackWeapon}, {"ChangeFrontWeapon", &UICustomization::ChangeFrontWeapon},
        {"ChangeMeleeWeapon", &UICustomization::ChangeMeleeWeapon}, {"ChangePose", &UICustomization::ChangePose},
        {"ChangeHead", &UICustomization::ChangeHead},           {"ChangeFace", &UICustomization::ChangeFace},
        {"ChangeTorso", &UICustomization::ChangeTorso},         {"ChangeHands", &UICustomization::ChangeHands},
        {"ChangeLegs", &UICustomization::ChangeLegs},           {"ChangeFeet", &UICustomization::ChangeFeet}};
    for (const auto& [name, method] : arrows) {
        // The handler outlives this local table, so it takes copies of the method pointer and the
        // name.
        auto m = method;
        const std::string full = name;
        reg(name, [this, m, full](const HandlerArgs& a) {
            const int step = a.ArgInt(0);
            // The searches move by the step and wrap at the ends, so they need a neighbouring
            // position. A step of 0 would test the same entry over and over, and a larger one
            // would jump past entries.
            if (step != 1 && step != -1) {
                Log::Warn("%s takes 1 or -1, not '%s'", full.c_str(), a.arg.c_str());
                return;
            }
            (this->*m)(step);
        });
    }
    // The picker also changes when code sets its colour; the flag keeps that from being stored as
    // the player's choice.
    reg("UpdateColor", [this](const HandlerArgs&) {
        if (!ignoreColorChange_) UpdateColor();
    });
    reg("SaveCharacterName", [this](const HandlerArgs&) { SaveCharacterName(); });
    reg("SwitchRandomManualPlayer", [this](const HandlerArgs& a) { SwitchRandomManualPlayer(a.arg == "true"); });
    reg("Ashwalker", [this](const HandlerArgs&) { Ashwalker(); });
    reg("Apply", [this](const HandlerArgs&) { Apply(); });
}

std::vector<std::string> UICustomization::BindScreen(GameObject* root) {
    screenRoot_ = root;
    // The listed fields hold the fighter and the current selection, which are run-time state.
    // Leaving them out keeps Bind from looking for nodes of those names and reporting them
    // missing.
    std::vector<std::string> missing = screens::Bind(
        *this, root, {.nodeOf = {}, .notOnScreen = {"character", "currentPanel", "currentCategory", "currentSelectedShopObject"}});
    // The targets start at the places given in the screen file. Navigation often changes one
    // coordinate of a target, so the other must already hold the right position or the first slide
    // would pull the panel away.
    if (RectTransform* r = RectOf(shop)) shopTarget_ = r->anchoredPosition;
    if (RectTransform* r = RectOf(showHider)) hiderTarget_ = r->anchoredPosition;
    // A missing or larger limit is brought down to kNameLimit; a shorter one set in the screen
    // file stays.
    if (InputField* f = nameInput.get(); f && (f->characterLimit <= 0 || f->characterLimit > kNameLimit))
        f->characterLimit = kNameLimit;
    if (ColorPicker* p = colorPicker.get()) {
        ignoreColorChange_ = true;
        p->SetColor(ManagerData::color());
        ignoreColorChange_ = false;
    }
    return missing;
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

void UICustomization::Fields(FieldVisitor& v) {
    // Bind matches these names with the node names in the screen file, so a renamed string here
    // needs the same change there or the field stays unbound.
    v.Visit("backWeaponName", backWeaponName);
    v.Visit("frontWeaponName", frontWeaponName);
    v.Visit("meleeWeaponName", meleeWeaponName);
    v.Visit("poseName", poseName);
    v.Visit("headName", headName);
    v.Visit("faceName", faceName);
    v.Visit("torsoName", torsoName);
    v.Visit("handsName", handsName);
    v.Visit("legsName", legsName);
    v.Visit("feetName", feetName);
    v.Visit("gemName", gemName);
    v.Visit("materialName", materialName);
    v.Visit("character", character);
    v.Visit("posesPanel", posesPanel);
    v.Visit("fullPanel", fullPanel);
    v.Visit("headPanel", headPanel);
    v.Visit("facePanel", facePanel);
    v.Visit("torsoPanel", torsoPanel);
    v.Visit("handsPanel", handsPanel);
    v.Visit("legsPanel", legsPanel);
    v.Visit("feetPanel", feetPanel);
    v.Visit("meleeWeaponsPanel", meleeWeaponsPanel);
    v.Visit("throwingWeaponsPanel", throwingWeaponsPanel);
    v.Visit("onehandedWeaponsPanel", onehandedWeaponsPanel);
    v.Visit("twohandedWeaponsPanel", twohandedWeaponsPanel);
    v.Visit("gemsPanel", gemsPanel);
    v.Visit("materialsPanel", materialsPanel);
    v.Visit("stuffPanel", stuffPanel);
    v.Visit("placesPanel", placesPanel);
    v.Visit("currentPanel", currentPanel);
    v.Visit("currentCategory", currentCategory);
    v.Visit("isSubCategoryPanelShown", isSubCategoryPanelShown);
    v.Visit("shop", shop);
    v.Visit("isShopHidden", isShopHidden);
    v.Visit("showHider", showHider);
    v.Visit("scroll", scroll);
    v.Visit("currentSelectedShopObject", currentSelectedShopObject);
    v.Visit("emptySpritePlaceholder", emptySpritePlaceholder);
    v.Visit("backHandTurn", backHandTurn);
    v.Visit("playerGems", playerGems);
    v.Visit("inactiveColor", inactiveColor);
    v.Visit("frontWeaponArrowLeftButton", frontWeaponArrowLeftButton);
    v.Visit("frontWeaponArrowRightButton", frontWeaponArrowRightButton);
    v.Visit("frontWeaponLeftButton", frontWeaponLeftButton);
    v.Visit("frontWeaponRightButton", frontWeaponRightButton);
    v.Visit("nameInput", nameInput);
    v.Visit("randomEquipment", randomEquipment);
    v.Visit("ashwalker", ashwalker);
    v.Visit("colorPicker", colorPicker);
    v.Visit("savedFrontHandWeaponIndex", savedFrontHandWeaponIndex);
}

void UICustomization::Awake() {
    // The choices are repaired here because Start reads them for the labels and the hand order.
    instance = this;
    CheckStoredChoices();
}

UICustomization::~UICustomization() {
    screens::Handlers::Unregister(this);
    if (instance == this) instance = nullptr;
}

void UICustomization::OnDestroy() {
    screens::Handlers::Unregister(this);
    // The test keeps an old screen that goes late from clearing the pointer of one that has
    // already taken its place.
    if (instance == this) instance = nullptr;
}

void UICustomization::OnEnable() {
    if (ColorPicker* p = colorPicker.get()) {
        // The stored colour may have changed while the screen was off, so the picker is set again,
        // with its change handler muted for the moment.
        ignoreColorChange_ = true;
        p->SetColor(ManagerData::color());
        ignoreColorChange_ = false;
    }
    if (ManagerUserInterface* ui = ManagerUserInterface::instance) {
        // The fight's display and controls are off while this screen is on; OnDisable switches
        // them back on.
        if (GameObject* o = ui->uiGameplay.get()) o->SetActive(false);
        if (GameObject* o = ui->uiControls.get()) o->SetActive(false);
    }
}

void UICustomization::OnDisable() {
    if (ManagerUserInterface* ui = ManagerUserInterface::instance) {
        if (GameObject* o = ui->uiGameplay.get()) o->SetActive(true);
        if (GameObject* o = ui->uiControls.get()) o->SetActive(true);
    }
}

void UICustomization::Start() {
    const ManagerContent* c = Content();
    // 1.
    const int back = ManagerData::selectedBackItemIndex();
    const bool backTwoHanded = c && back >= 0 && back < static_cast<int>(c->items.size()) && c->items[back].isTwoHanded;
    // The first one-handed tap fills the back arm when it is empty or holds a two-handed weapon,
    // and the front arm otherwise.
    backHandTurn = back <= 0 || backTwoHanded;
    // 2.
    if (Toggle* t = randomEquipment.get()) t->SetIsOnWithoutNotify(ManagerSettings::playerAppearsWithRandomUnlockedEquipment());
    // 3.
    Time::SetTimeScale(1);
    // 4. The arena's one fighter.
    for (Character* ch : Engine::Get().FindObjectsOfType<Character>())
        if (ch->isPlayer || ch->isCustomizeable) {
            // The first fighter that is the player or is marked customizable is taken. Without
            // one, choices are still stored, as the methods test the handle before using it.
            character = ch;
            break;
        }
    if (!character) Log::Warn("The customization screen found no fighter in the scene");
    // 5.-6.
    RefreshLabels();
    // The field is filled without notice so that loading the name does not count as the player
    // editing it.
    if (InputField* f = nameInput.get()) f->SetTextWithoutNotify(Prefs().GetString(kNameKey, ""));
    // 7.
    BuildContentForPoses();
    BuildContentForFullClothes();
    BuildContentForHeadClothes();
    BuildContentForFaceClothes();
    BuildContentForTorsoClothes();
    BuildContentForLegsClothes();
    BuildContentForHandsClothes();
    BuildContentForFeetClothes();
    BuildContentForMeleeWeaponsPanel();
    BuildContentForFirearmsPanel(throwingWeaponsPanel.get(), true, false);
    BuildContentForFirearmsPanel(onehandedWeaponsPanel.get(), false, false);
    BuildContentForFirearmsPanel(twohandedWeaponsPanel.get(), false, true);
    BuildContentForGems();
    BuildContentForMaterials();
    BuildContentForStuff();
    BuildContentForPlaces();
    // 8.
    TintAllEntries();
    // 9.
    ShowScrollPanelHideSubCategory(gemsPanel.get());
    // 10. Lays out the new entries.
    if (ScrollRect* s = scroll.get()) {
        s->gameObject()->SetActive(false);
        s->gameObject()->SetActive(true);
    }
    UI::UpdateLayout();
}

void UICustomization::Update() {
    // Escape on the desktop, the back key on a phone: a window over the screen closes first,
    // then the open shop slides away, and with nothing open the screen is left as Apply leaves it.
    if (Input::GetKeyDown(Key::Escape) || Input::GetKeyDown(Key::Back)) {
        GameObject* goals = GoalSelectionUI::instance ? GoalSelectionUI::instance->gameObject() : nullptr;
        GameObject* arenas = ArenaSelectorUI::instance ? ArenaSelectorUI::instance->gameObject() : nullptr;
        if (goals && goals->activeSelf()) GoalSelectionUI::instance->Close();
        else if (arenas && arenas->activeSelf()) arenas->SetActive(false);
        else if (!isShopHidden) ShowHideShop();
        else Apply();
    }
    // Comes after the key handling and before the tinting; the marks are separate pictures that
    // TintEntry skips, so highlight and mark do not disturb each other.
    MarkChosenEntries();
    // The highlight follows the selected list entry.
    EventSystem* es = EventSystem::current();
    GameObject* selected = es ? es->currentSelectedGameObject() : nullptr;
    // Only something with a ShopItem moves the highlight. Pressing an arrow or a tab selects
    // another object but leaves the last entry white.
    if (selected && selected != currentSelectedShopObject.get() && selected->GetComponent<ShopItem>()) {
        TintEntry(currentSelectedShopObject.get(), kDarkGrey);
        currentSelectedShopObject = selected;
        TintEntry(selected, Color::White());
    }
    // The shop and its handle glide to where they were sent, on real time (a paused game too).
    if (sliding_) {
        const float dt = Time::unscaledDeltaTime();
        // The share of the remaining way depends on the frame's length, so the pace is the same at
        // any frame rate: over kSlideSeconds the remainders multiply to exp(-4.6), about 0.01. Of
        // a 100-unit slide 1 unit is then left.
        const float k = 1 - std::exp(-dt * 4.6f / kSlideSeconds); // 99 % of the way in kSlideSeconds
        bool moving = false;
        auto glide = [&](RectTransform* r, Vec2 target) {
            if (!r) return;
            Vec2 p = r->anchoredPosition;
            Vec2 d = target - p;
            // This kind of approach gets closer without arriving, so within half a unit on both
            // axes the target is set exactly. That lets the slide end.
            if (std::fabs(d.x) < 0.5f && std::fabs(d.y) < 0.5f) {
                r->anchoredPosition = target;
                return;
            }
            r->anchoredPosition = p + d * k;
            moving = true;
        };
        // A missing rectangle counts as arrived. The flag drops once neither of the two moved, and
        // the glide is skipped until navigation sets it again.
        glide(RectOf(shop), shopTarget_);
        glide(RectOf(showHider), hiderTarget_);
        sliding_ = moving;
    }
}

void UICustomization::LateUpdate() {
    // The balance is written every frame, so a purchase or reward shows without a separate
    // refresh.
    if (UIText* t = playerGems.get()) t->text = std::to_string(ManagerData::souls());
}
