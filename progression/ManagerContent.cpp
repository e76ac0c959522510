/*
 * Builds the content catalogue by joining the fixed table rows, by position, with pictures and
 * templates, and by member pointer with the owned-flags of the save record. On top of it one goal
 * is kept: a locked entry whose price the slider shows and which Unlock buys. Awake must load the
 * picture names before the first build, and Start then restores the stored goal. Unlocking writes
 * a preference key, and the rebuild made while picking the next goal turns that key into an owned
 * entry. A rebuild replaces the lists, so pointers and references into them must not be kept
 * across Initialize.
 */
#include "progression/ManagerContent.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/core/ContentFiles.h"
#include "engine/core/Events.h"
#include "engine/core/Log.h"
#include "platform/Preferences.h"
#include "progression/CatalogueTables.h"
#include "progression/ManagerData.h"
#include "progression/MatchMode.h"
#include "progression/SaveDataBundle.h"
#include "rules/ManagerSettings.h"
#include "rules/SceneEvents.h"

namespace {

using Tables = CatalogueTables;

// A short scene list is reported once per run, not on every rebuild.
void ReportShortList(const char* list, size_t index, size_t size, bool expected) {
    // The transparent comparator lets the lookup use a string_view without building a string. Only
    // the first gap of a list is reported, so later positions missing from the same list add no
    // lines.
    static std::set<std::string, std::less<>> reported;
    if (reported.find(std::string_view(list)) != reported.end()) return;
    reported.emplace(list);
    // Lists still to come with later content are development news; missing pictures are not.
    if (expected) vm::Log::Dev("Catalogue list %s holds %zu entries; entry %zu and later stay empty", list, size, index);
    else vm::Log::Warn("Catalogue list %s holds %zu entries; entry %zu and later stay empty", list, size, index);
}

// A skin without its pictures leaves every fighter wearing it undressed: an error in any build,
// once per skin and catalogue.
void ReportMissingSkinPictures(std::set<size_t>& reported, size_t pos, size_t held) {
    if (!reported.insert(pos).second) return;
    vm::Log::Error("Skin %zu has %zu of its %d pictures; the rest stay undressed", pos, held, Tables::kSkinSlotCount);
}

// An index past the end gives an empty name instead of failing, so the entry still exists without
// a picture. An empty name inside the list is returned as it is, with no report.
std::string PictureAt(const std::vector<std::string>& list, size_t index, const char* name) {
    if (index < list.size()) return list[index];
    ReportShortList(name, index, list.size(), false);
    return {};
}

// Templates arrive with the object builders; until then every list is empty.
vm::ObjRef TemplateAt(const std::vector<vm::ObjRef>& list, size_t index, const char* name) {
    if (index < list.size()) return list[index];
    ReportShortList(name, index, list.size(), true);
    return {};
}

// Null is tested first because reading through a null member pointer is undefined.
bool Owned(Tables::OwnedField field) { return field == nullptr || SaveDataBundle::saveData.*field; }

// The language of the build under way, read once per build.
std::string g_buildLanguage;

// Initialize must have set g_buildLanguage before this runs, or the entries would carry names in
// the language of the previous build.
std::string Name(const char* list, const Tables::Names& names) {
    return std::string(Tables::LocalizedName(list, names, g_buildLanguage));
}

// A catalogue list from its table: the fields every entry shares, then `fill` for the rest.
// Entries without an owned-flag (the props) are always unlocked.
template <class Entry, class Rows, class Fill>
std::vector<Entry> BuildList(const char* textList, const Rows& rows, Fill&& fill) {
    // The requires tests are settled at compile time, so one template serves rows with and without
    // an id or owned-flag; a row without an id leaves the entry's own initial id. The position
    // passed to fill is the row's index in the table, which is what ties it to the scene lists.
    std::vector<Entry> list;
    list.reserve(rows.size());
    for (size_t pos = 0; pos < rows.size(); ++pos) {
        const auto& row = rows[pos];
        Entry e;
        if constexpr (requires { row.id; }) e.id = row.id;
        if constexpr (requires { row.owned; }) e.isUnlocked = Owned(row.owned);
        else e.isUnlocked = true;
        e.unlockName = row.names.unlockName;
        e.localizedName = Name(textList, row.names);
        e.souls = row.souls;
        fill(e, row, pos);
        list.push_back(std::move(e));
    }
    return list;
}

template <class List>
int LockedIn(const List& list) {
    int n = 0;
    for (const auto& e : list) n += !e.isUnlocked;
    return n;
}

// A skin is made of many pictures and has no single sprite, so its preview goes on the banner.
// Overload resolution prefers this plain function to the template below for skins.
const std::string& BannerPicture(const ManagerContent::SkinStruct& s) { return s.preview; }
template <class Entry>
const std::string& BannerPicture(const Entry& e) { return e.sprite; }

} // namespace

void ManagerContent::Fields(vm::FieldVisitor& v) {
    v.Visit("itemsTemplates", itemsTemplates);
    v.Visit("itemsSprites", itemsSprites);
    v.Visit("posesSprites", posesSprites);
    v.Visit("skinsSprites", skinsSprites);
    v.Visit("skinsPreviews", skinsPreviews);
    v.Visit("destructiblesTemplates", destructiblesTemplates);
    v.Visit("destructiblesSprites", destructiblesSprites);
    v.Visit("arenasSprites", arenasSprites);
    v.Visit("gemsSprites", gemsSprites);
    v.Visit("gemsTemplates", gemsTemplates);
    v.Visit("materialsSprites", materialsSprites);
    v.Visit("characterTemplate", characterTemplate);
    v.Visit("unlockButton", unlockButton);
    v.Visit("unlockImage", unlockImage);
    v.Visit("goalSlider", goalSlider);
    v.Visit("goalSliderFill", goalSliderFill);
    v.Visit("goalSliderBackground", goalSliderBackground);
    v.Visit("unlockEverything", unlockEverything);
}

// ---------------------------------------------------------------------------------------------
// The catalogue

void ManagerContent::Awake() {
    instance = this;
    // The names must be loaded first because Initialize copies them into the entries; loaded
    // later, they would not appear until another rebuild.
    LoadPicturesManifest();
    Initialize();
}

void ManagerContent::Start() { LoadSavedGoal(); }

void ManagerContent::OnEnable() {
    // The object itself is the key of the subscription, so OnDisable can remove exactly this
    // handler and no call reaches a disabled object.
    SceneEvents::loaded.Add(this, [this] {
        if (!MatchMode::demo && !MatchMode::duel) UpdateGoalSlider();
    });
}

void ManagerContent::OnDisable() { SceneEvents::loaded.Remove(this); }

void ManagerContent::OnDestroy() {
    // Another instance may already have put itself here in its own Awake; destroying the older one
    // must not clear that pointer.
    if (instance == this) instance = nullptr;
}

void ManagerContent::LoadPicturesManifest() {
    // Skins have their own table and are loaded before the early return, so they do not depend on
    // a pictures manifest being set.
    LoadSkinsManifest();
    if (picturesManifest.empty()) return;
    const nlohmann::json doc = vm::ReadContentTable(picturesManifest, vm::LogLevel::Warn, "Catalogue pictures manifest",
                                                    "the catalogue has no pictures");
    if (doc.is_null()) return;
    // Lists the scene already filled are kept.
    auto take = [&](const char* key, std::vector<std::string>& list) {
        if (!list.empty()) return;
        auto it = doc.find(key);
        if (it == doc.end() || !it->is_array()) {
            vm::Log::Warn("Catalogue pictures manifest has no list %s", key);
            return;
        }
        for (const auto& name : *it) {
            if (name.is_string()) {
                list.push_back(name.get<std::string>());
            } else {
                vm::Log::Warn("Catalogue pictures manifest: an entry of %s is not a name", key);
                // The empty name holds the place. If entry 3 were dropped instead, the picture for
                // entry 4 would move to index 3 and every later entry would show its neighbour's
                // picture.
                list.emplace_back();
            }
        }
    };
    take("itemsSprites", itemsSprites);
    take("posesSprites", posesSprites);
    take("skinsPreviews", skinsPreviews);
    take("destructiblesSprites", destructiblesSprites);
    take("arenasSprites", arenasSprites);
    take("gemsSprites", gemsSprites);
    take("materialsSprites", materialsSprites);
}

void ManagerContent::LoadSkinsManifest() {
    // As with the other lists, sets that are already present win over the file.
    if (skinsManifest.empty() || !skinsSprites.empty()) return;
    const nlohmann::json doc =
        vm::ReadContentTable(skinsManifest, vm::LogLevel::Error, "Skins table", "every fighter goes undressed");
    if (doc.is_null()) return;
    // The file may list its slots in another order; each name goes to its own slot.
    static const char* const kSlotNames[Tables::kSkinSlotCount] = {
        "backFoot",  "backForearm", "backHand",  "backHead",      "backShin", "backThigh", "backUpperArm",
        "chest",     "frontFoot",   "frontForearm", "frontHand",  "frontHead", "frontShin", "frontThigh",
        "frontUpperArm", "face",    "hips",      "neck",          "spine"};
    // With a slotOrder of chest, hips this becomes 7, 16, so the first picture of each skin goes
    // to slot 7 and the second to slot 16.
    std::vector<int> slotOf; // file column -> slot
    const auto order = doc.find("slotOrder");
    if (order != doc.end() && order->is_array()) {
        for (const auto& name : *order) {
            int slot = -1;
            // The index of the matching name becomes the slot number, so kSlotNames must stay in
            // the order of SkinSlot.
            for (int k = 0; k < Tables::kSkinSlotCount; ++k)
                if (name.is_string() && name.get<std::string>() == kSlotNames[k]) slot = k;
            if (slot < 0) vm::Log::Error("Skins table: slot %s is no body part; its pictures are left out", name.dump().c_str());
            // An unknown name is kept as -1 rather than skipped, so the columns after it still
            // line up with their slots.
            slotOf.push_back(slot);
        }
    } else {
        // Without a slotOrder the columns are taken to follow SkinSlot directly.
        for (int k = 0; k < Tables::kSkinSlotCount; ++k) slotOf.push_back(k);
    }
    const auto list = doc.find("skins");
    if (list == doc.end() || !list->is_array()) {
        vm::Log::Error("Skins table has no list skins; every fighter goes undressed");
        return;
    }
    for (const auto& entry : *list) {
        SpriteArray set;
        set.skin.assign(Tables::kSkinSlotCount, std::string());
        const auto slots = entry.is_object() ? entry.find("slots") : entry.end();
        if (!entry.is_object() || slots == entry.end() || !slots->is_array()) {
            vm::Log::Error("Skins table: skin %zu has no slots; it stays undressed", skinsSprites.size());
        } else {
            // The shorter of the two lengths ends the loop: surplus pictures are ignored, and
            // slots without a picture keep the empty name assigned above.
            for (size_t col = 0; col < slots->size() && col < slotOf.size(); ++col)
                if (slotOf[col] >= 0 && (*slots)[col].is_string()) set.skin[slotOf[col]] = (*slots)[col].get<std::string>();
        }
        // A set is added even for a faulty entry, because skins are matched by position. This also
        // makes the size printed in the error above the entry's own position.
        skinsSprites.push_back(std::move(set));
    }
}

void ManagerContent::Initialize() {
    // The preferences store decides what is owned.
    SaveDataBundle::Reinitialize();
    g_buildLanguage = ManagerSettings::language();

    // Arenas come after the props they refer to.
    BuildItems();
    BuildPoses();
    BuildSkins();
    BuildDestructibles();
    BuildArenas();
    BuildGems();
    BuildMaterials();

    // Also true when nothing is locked. GetGoal uses it to allow the same goal again when there is
    // no other entry to offer.
    isLastToUnlock = CountLocked() <= 1;

    // Unlocking picks goals and picking rebuilds the catalogue: run the whole thing once only.
    if (unlockEverything && !unlockEverythingDone_ && vm::Log::IsDevelopmentBuild()) {
        // Set before the call, because each unlock comes back through Initialize and tests this
        // flag again.
        unlockEverythingDone_ = true;
        UnlockAllTheThings();
    }
}

void ManagerContent::BuildItems() {
    items = BuildList<ItemStruct>(Tables::kItemList, Tables::Items(), [&](ItemStruct& e, const auto& row, size_t pos) {
        e.isMelee = row.isMelee;
        e.isTwoHanded = row.isTwoHanded;
        // The scene lists have no place for position 0, so they are shifted by one: the item at
        // position 1 uses template 0 and picture 0.
        if (pos > 0) { // position 0 is the empty hand
            e.template_ = TemplateAt(itemsTemplates, pos - 1, "itemsTemplates");
            e.sprite = PictureAt(itemsSprites, pos - 1, "itemsSprites");
        }
    });
}

void ManagerContent::BuildPoses() {
    poses = BuildList<PoseStruct>(Tables::kPoseList, Tables::Poses(), [&](PoseStruct& e, const auto& row, size_t pos) {
        e.pose = row.pose;
        e.sprite = PictureAt(posesSprites, pos, "posesSprites");
    });
}

void ManagerContent::BuildSkins() {
    struct Part {
        std::string SkinStruct::*field;
        SkinSlot slot;
    };
    // Links each named field to its slot number, so the loop below can test the row's mask and
    // copy the picture. The order of the pairs does not matter.
    static const Part kParts[] = {
        {&SkinStruct::hips, SkinSlot::hips},
        {&SkinStruct::spine, SkinSlot::spine},
        {&SkinStruct::chest, SkinSlot::chest},
        {&SkinStruct::neck, SkinSlot::neck},
        {&SkinStruct::backHead, SkinSlot::backHead},
        {&SkinStruct::face, SkinSlot::face},
        {&SkinStruct::frontHead, SkinSlot::frontHead},
        {&SkinStruct::backUpperArm, SkinSlot::backUpperArm},
        {&SkinStruct::backForearm, SkinSlot::backForearm},
        {&SkinStruct::backHand, SkinSlot::backHand},
        {&SkinStruct::frontUpperArm, SkinSlot::frontUpperArm},
        {&SkinStruct::frontForearm, SkinSlot::frontForearm},
        {&SkinStruct::frontHand, SkinSlot::frontHand},
        {&SkinStruct::backThigh, SkinSlot::backThigh},
        {&SkinStruct::backShin, SkinSlot::backShin},
        {&SkinStruct::backFoot, SkinSlot::backFoot},
        {&SkinStruct::frontThigh, SkinSlot::frontThigh},
        {&SkinStruct::frontShin, SkinSlot::frontShin},
        {&SkinStruct::frontFoot, SkinSlot::frontFoot},
    };
    skins = BuildList<SkinStruct>(Tables::kSkinList, Tables::Skins(), [&](SkinStruct& e, const Tables::SkinRow& row, size_t pos) {
        // A missing or short picture set still gives all 19 slots, empty.
        e.sprites.assign(Tables::kSkinSlotCount, std::string());
        if (pos < skinsSprites.size()) {
            const auto& set = skinsSprites[pos].skin;
            // Sets read by LoadSkinsManifest are always full length, with empty names in their
            // gaps, so this reports only a short set that was filled some other way.
            if (set.size() < e.sprites.size()) ReportMissingSkinPictures(reportedSkins_, pos, set.size());
            for (size_t slot = 0; slot < e.sprites.size() && slot < set.size(); ++slot) e.sprites[slot] = set[slot];
        } else {
            ReportMissingSkinPictures(reportedSkins_, pos, 0);
        }
        // The mask limits only the named fields; sprites keeps every picture of the set. For
        // example hips is slot 16, so its field is filled only when bit 1 << 16, or 65536, is set
        // in the row. A part without its bit keeps its initial value.
        for (const Part& part : kParts)
            if (row.slots & (1u << static_cast<int>(part.slot))) e.*part.field = e.sprites[static_cast<int>(part.slot)];
        // The bare skin is previewed by the standing pose.
        e.preview = pos == 0 ? PictureAt(posesSprites, 0, "posesSprites")
                             : PictureAt(skinsPreviews, pos - 1, "skinsPreviews");
    });
}

void ManagerContent::BuildDestructibles() {
    destructibles = BuildList<DestructibleStruct>(Tables::kPropList, Tables::Destructibles(), [&](DestructibleStruct& e, const auto&, size_t pos) {
        e.template_ = TemplateAt(destructiblesTemplates, pos, "destructiblesTemplates");
        e.sprite = PictureAt(destructiblesSprites, pos, "destructiblesSprites");
    });
}

void ManagerContent::BuildArenas() {
    arenas = BuildList<ArenaStruct>(Tables::kArenaList, Tables::Arenas(), [&](ArenaStruct& e, const auto& row, size_t pos) {
        e.buildIndex = row.buildIndex;
        e.destructible = 0; // every arena gets the vase
        e.sprite = PictureAt(arenasSprites, pos, "arenasSprites");
    });
}

void ManagerContent::BuildGems() {
    gems = BuildList<GemStruct>(Tables::kGemList, Tables::Gems(), [&](GemStruct& e, const auto& row, size_t pos) {
        e.code = row.code;
        e.sprite = PictureAt(gemsSprites, pos, "gemsSprites");
        e.template_ = TemplateAt(gemsTemplates, pos, "gemsTemplates");
    });
}

void ManagerContent::BuildMaterials() {
    materials = BuildList<MaterialStruct>(Tables::kMaterialList, Tables::Materials(), [&](MaterialStruct& e, const auto& row, size_t pos) {
        e.code = row.code;
        e.sprite = PictureAt(materialsSprites, pos, "materialsSprites");
    });
}

int ManagerContent::CountLocked() const {
    // Props are left out because they have no owned-flag and are built as unlocked, so they can
    // never be a goal.
    return LockedIn(items) + LockedIn(poses) + LockedIn(skins) + LockedIn(arenas) + LockedIn(gems) +
           LockedIn(materials);
}

std::string ManagerContent::GroupName(GoalKind kind) {
    // The kind is used as an index into Kinds(), so a value outside the range gives an empty name
    // instead of a read past the table. The table's order must match GoalKind.
    if (kind < 0 || kind >= kGoalKindCount) return {};
    return std::string(Tables::GroupName(Tables::Kinds()[kind], ManagerSettings::language()));
}

// ---------------------------------------------------------------------------------------------
// Goals

bool& ManagerContent::WillUnlock(GoalKind kind) {
    // Returns a reference, so one call can find and set the flag of a kind. Values not listed fall
    // to the material flag.
    switch (kind) {
    case kItem: return willUnlockItem;
    case kPose: return willUnlockPose;
    case kSkin: return willUnlockSkin;
    case kArena: return willUnlockArena;
    case kGem: return willUnlockGem;
    default: return willUnlockMaterial;
    }
}

void ManagerContent::ClearWillUnlock() {
    willUnlockItem = willUnlockPose = willUnlockSkin = willUnlockArena = willUnlockGem = willUnlockMaterial = false;
}

void ManagerContent::LoadSavedGoal() {
    // The search below needs fresh owned-flags, or an entry bought earlier could be restored as
    // the goal.
    Initialize();
    int saved = ManagerData::goalItemID();
    if (saved < -1) {
        // Not a value the game writes: treat it as no goal rather than a goal that never shows.
        vm::Log::Warn("Stored goal %d is not a content identifier; picking a new goal", saved);
        saved = -1;
    }
    if (saved == -1) {
        GetGoal();
        return;
    }
    bool found = false;
    // The stored identifier carries no kind, so the kinds are searched in order and the first
    // locked entry with that id wins.
    for (int k = 0; k < kGoalKindCount && !found; ++k) {
        const GoalKind kind = static_cast<GoalKind>(k);
        auto search = [&](const auto& list) {
            for (const auto& e : list) {
                if (e.isUnlocked || e.id != saved) continue;
                WillUnlock(kind) = true;
                // Set before the slider is updated, which takes its maximum from this value.
                goalSoulsRequired = e.souls;
                UpdateGoalSlider();
                goalNameToShow = e.localizedName;
                goalGroupToShow = GroupName(kind);
                found = true;
                return;
            }
        };
        WithKindList(kind, search);
    }
    if (!found) vm::Log::Dev("Stored goal %d names no locked entry; the unlock control will pick a new one", saved);
    // Compared with the previous goal so that loading the same goal again is not logged as a
    // change. A stored id that matched nothing is still remembered below, though no flag is set
    // for it.
    if (found && lastGoalItemID != saved) vm::Events::Emit("goal", {{"id", saved}});
    lastGoalItemID = saved;
}

void ManagerContent::GetGoal() {
    // The rebuild comes first so that an entry whose key was just written counts as owned and
    // cannot be picked again.
    Initialize();
    ClearWillUnlock();

    std::vector<int> kinds(kGoalKindCount);
    for (int k = 0; k < kGoalKindCount; ++k) kinds[k] = k;
    const std::vector<int> order = ShuffleList(kinds);

    for (int step = 0; step < kGoalKindCount; ++step) {
        // The order is a permutation of the kind numbers, so the search always ends. With an order
        // starting 2, 0, 1 the first step finds kind 1, the second kind 2 and the third kind 0.
        int k = 0;
        while (order[k] != step) ++k; // the kind whose place in the order is this step
        const GoalKind kind = static_cast<GoalKind>(k);
        bool found = false;
        auto examine = [&](const auto& list) {
            std::vector<int> positions(list.size());
            for (size_t i = 0; i < positions.size(); ++i) positions[i] = static_cast<int>(i);
            // The positions are shuffled rather than the entries, which avoids copying them; the
            // first acceptable one is taken.
            for (int pos : ShuffleList(positions)) {
                const auto& e = list[pos];
                if (e.isUnlocked) continue;
                // The goal held last is passed over so the player is offered something different.
                // With two entries locked the other one is chosen; with one left, isLastToUnlock
                // lets it be chosen again.
                if (e.id == lastGoalItemID && !isLastToUnlock) continue;
                WillUnlock(kind) = true;
                goalSoulsRequired = e.souls;
                // The goal is recorded before the bar is drawn, so the bar shows the new price
                // even when there was no goal before.
                ManagerData::goalItemID(e.id);
                lastGoalItemID = e.id;
                UpdateGoalSlider();
                goalNameToShow = e.localizedName;
                goalGroupToShow = GroupName(kind);
                vm::Events::Emit("goal", {{"id", e.id}});
                found = true;
                return;
            }
        };
        WithKindList(kind, examine);
        if (found) return;
    }

    // Reached when no kind had an entry to offer, as when everything is owned. The old value is
    // read before it is overwritten, so the event is sent only when a goal was actually given up.
    const bool hadGoal = ManagerData::goalItemID() != -1;
    ManagerData::goalItemID(-1);
    UpdateGoalSlider();
    if (hadGoal) vm::Events::Emit("goal", {{"id", -1}});
}

void ManagerContent::GetNewGoal() {
    ManagerData::OnShowSouls.Raise(ManagerData::souls());
    GetGoal();
}

void ManagerContent::UpdateGoalSlider() {
    if (vm::Slider* slider = goalSlider.get()) {
        const bool noGoal = ManagerData::goalItemID() < 0; // a full bar
        // A goal priced 200 with 50 souls gives 50 of 200. Without a goal both numbers are 1, so a
        // price left from an earlier goal has no effect.
        slider->maxValue = noGoal ? 1.0f : static_cast<float>(goalSoulsRequired);
        slider->SetValue(noGoal ? 1.0f : static_cast<float>(ManagerData::souls()));
    }
    vm::Color c = ManagerData::color();
    if (vm::Image* fill = goalSliderFill.get()) fill->color = c;
    // The fill has already taken its colour at the original opacity; lowering the alpha any
    // earlier would make the bar itself faint.
    c.a = 0.25f;
    if (vm::Image* background = goalSliderBackground.get()) background->color = c;
}

void ManagerContent::LateUpdate() {
    if (MatchMode::demo) return; // the control keeps whatever state it had
    vm::GameObject* button = unlockButton.get();
    if (!button) return;
    // Souls equal to the price are enough. A duel makes this false and so hides the button, unlike
    // a demo, which returns before touching it.
    const bool affordable = !MatchMode::duel && lastGoalItemID >= 0 && ManagerData::souls() >= goalSoulsRequired;
    // The state is set only when it differs, so a frame without a change does not switch the
    // object.
    if (button->activeSelf() != affordable) button->SetActive(affordable);
}

// ---------------------------------------------------------------------------------------------
// Unlocking

template <class List>
void ManagerContent::UnlockFrom(List& list, GoalKind kind, int id) {
    // The return type is spelled out because an entry pointer and nullptr would not deduce to one
    // type. The pointer is valid only until the next rebuild replaces the list.
    auto* entry = [&]() -> typename List::value_type* {
        for (auto& e : list)
            if (!e.isUnlocked && e.id == id) return &e;
        return nullptr;
    }();
    if (!entry) {
        // A stored goal can name an entry that is owned or unknown: nothing to unlock.
        vm::Log::Dev("No locked %s with id %d to unlock", Tables::Kinds()[kind].kind, id);
        return;
    }
    // The key goes to the store at once: the record's flag follows with the next rebuild.
    vm::Prefs().SetInt("Unlocked " + entry->unlockName, 1);

    const auto& texts = Tables::Kinds()[kind];
    // Other languages have no banner title: the banner stays hidden.
    OnUnlocked.Raise(std::string(Tables::BannerTitle(texts, ManagerSettings::language())), entry->localizedName);
    if (vm::Image* image = unlockImage.get()) image->sprite = BannerPicture(*entry);
    // The balance is not checked here and may go negative: the button appears only when the price
    // is met, and Unlock brings a negative balance back to zero.
    ManagerData::AddSouls(-entry->souls, "unlock");
    ManagerData::OnShowSouls.Raise(ManagerData::souls());
    vm::Events::Emit("unlock", {{"id", id}, {"kind", texts.kind}});
}

void ManagerContent::UnlockItem(int id) { UnlockFrom(items, kItem, id); }
void ManagerContent::UnlockPose(int id) { UnlockFrom(poses, kPose, id); }
void ManagerContent::UnlockSkin(int id) { UnlockFrom(skins, kSkin, id); }
void ManagerContent::UnlockArena(int id) { UnlockFrom(arenas, kArena, id); }
void ManagerContent::UnlockGem(int id) { UnlockFrom(gems, kGem, id); }
void ManagerContent::UnlockMaterial(int id) { UnlockFrom(materials, kMaterial, id); }

void ManagerContent::Unlock() {
    // Read before anything else because GetNewGoal stores the next goal over it. GetGoal clears
    // the flags before setting one, so a picked goal leads to a single purchase; with no flag set
    // this method only picks.
    const int id = ManagerData::goalItemID();
    if (willUnlockItem) UnlockItem(id);
    if (willUnlockPose) UnlockPose(id);
    if (willUnlockSkin) UnlockSkin(id);
    if (willUnlockArena) UnlockArena(id);
    if (willUnlockGem) UnlockGem(id);
    if (willUnlockMaterial) UnlockMaterial(id);
    GetNewGoal();
    // With 50 souls and a price of 200 the balance would be -150 and becomes 0. This matters when
    // unlocking everything, which ignores what the player can afford.
    if (ManagerData::souls() < 0) ManagerData::SetSouls(0, "below_zero");
    ManagerData::OnShowSouls.Raise(ManagerData::souls());
    // The bar was drawn while picking the goal, before the balance could be corrected, so it is
    // drawn again.
    UpdateGoalSlider();
    // A paid unlock must survive the game being killed before the next pause. The new goal's
    // rebuild has read the owned-flags back, so the whole record can be written now.
    SaveDataBundle::SaveAndFlush("unlock");
}

void ManagerContent::UnlockAllTheThings() {
    const int n = CountLocked();
    // The purchases below drain the balance, so it is kept here and put back at the end.
    const int souls = ManagerData::souls();
    // n + 1 calls unlock everything when a goal is current; without one (a first build, or a
    // stored goal naming no locked entry) the first call only picks, so go on while anything
    // is left, within a bound.
    const int limit = 2 * n + 2;
    // With 3 locked entries the limit is 8: four calls run in any case, and up to four more while
    // something is still locked. The count is current each time because every Unlock rebuilds the
    // catalogue.
    for (int calls = 0; calls < limit && (calls < n + 1 || CountLocked() > 0); ++calls) Unlock();
    ManagerData::SetSouls(souls, "unlock_all");
    ManagerData::OnShowSouls.Raise(ManagerData::souls());
}

void ManagerContent::Cheat() {
    ++cheat;
    if (cheat == 30) {
        // The 30th call triggers it. The large negative value means another 100030 calls would be
        // needed to reach 30 again.
        cheat = -100000;
        UnlockAllTheThings();
    }
}

ManagerContent::ArenaStruct ManagerContent::GetRandomUnlockedArena() const {
    // Established first because the drawing loop below would never end without an owned arena.
    bool anyOwned = false;
    for (const auto& a : arenas) anyOwned = anyOwned || a.isUnlocked;
    if (!anyOwned) {
        // The first arena is always owned; an empty catalogue is the only way here.
        vm::Log::Warn("No owned arena to choose from");
        return arenas.empty() ? ArenaStruct{} : arenas.front();
    }
    for (;;) {
        // Draws from all arenas and discards locked ones, so no list of owned arenas is needed.
        // The result is returned as a copy and so stays usable after a rebuild.
        const auto& a = arenas[vm::Random::Range(0, static_cast<int>(arenas.size()))];
        if (a.isUnlocked) return a;
    }
}
