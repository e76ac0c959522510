/*
 * Passes the player's stored choices and soul count straight through to the shared save record, so
 * the component itself caches only the pictures of the chosen clothes. Those pictures are built
 * from the piece choices and the content catalogue, with each stored position checked before it
 * indexes the skin list. At the end of a fight SettleSouls works out the new count, SetSouls
 * stores and reports it, and OnSoulsSettled then lets the match continue. The catalogue's skins
 * must be built before Start runs, or the clothes pictures come out empty.
 */
#include "progression/ManagerData.h"

#include <type_traits>

#include "engine/core/Events.h"
#include "engine/core/Input.h"
#include "engine/core/Math.h"
#include "progression/ManagerContent.h"
#include "progression/MatchMode.h"
#include "progression/SaveDataBundle.h"
#include "rules/RecordRanges.h"
#include "rules/ManagerAudio.h"

namespace {

// Returned by reference, so a setter changes the shared record itself, and a getter looks it up
// afresh on each call. The setters only assign a field; none of them starts a save.
SaveData& Record() { return SaveDataBundle::saveData; }

} // namespace

int ManagerData::souls() { return Record().souls; }
// Stores the count silently. Gameplay changes go through SetSouls or AddSouls, which also report
// "souls_changed".
void ManagerData::souls(int value) { Record().souls = value; }
int ManagerData::goalItemID() { return Record().savedGoalItemID; }
void ManagerData::goalItemID(int value) { Record().savedGoalItemID = value; }
int ManagerData::chosenBodyMaterial() { return Record().selectedBodyMaterial; }
void ManagerData::chosenBodyMaterial(int value) { Record().selectedBodyMaterial = value; }
int ManagerData::chosenGemType() { return Record().selectedGem; }
void ManagerData::chosenGemType(int value) { Record().selectedGem = value; }
int ManagerData::selectedMusicTrack() { return Record().selectedMusicTrack; }
void ManagerData::selectedMusicTrack(int value) { Record().selectedMusicTrack = value; }
std::string ManagerData::selectedMusicTrackName() { return Record().lastMusicTrackName; }
void ManagerData::selectedMusicTrackName(const std::string& value) { Record().lastMusicTrackName = value; }
int ManagerData::muzzleFlashes() { return Record().muzzleFlashes ? 1 : 0; }
// Any nonzero value is stored as true, so writing 5 reads back as 1. The next two int switches
// work the same way.
void ManagerData::muzzleFlashes(int value) { Record().muzzleFlashes = value != 0; }
int ManagerData::weaponsContainers() { return Record().containers ? 1 : 0; }
void ManagerData::weaponsContainers(int value) { Record().containers = value != 0; }
int ManagerData::charactersChips() { return Record().chips ? 1 : 0; }
void ManagerData::charactersChips(int value) { Record().chips = value != 0; }
bool ManagerData::destructibles() { return Record().junk; }
void ManagerData::destructibles(bool value) { Record().junk = value; }
bool ManagerData::juice() { return Record().juice; }
void ManagerData::juice(bool value) { Record().juice = value; }
bool ManagerData::isUsingJoystick() { return Record().joystick; }
void ManagerData::isUsingJoystick(bool value) { Record().joystick = value; }
int ManagerData::selectedBackItemIndex() { return Record().selectedBackItem; }
void ManagerData::selectedBackItemIndex(int value) { Record().selectedBackItem = value; }
int ManagerData::selectedFrontItemIndex() { return Record().selectedFrontItem; }
void ManagerData::selectedFrontItemIndex(int value) { Record().selectedFrontItem = value; }
int ManagerData::selectedMeleeItemIndex() { return Record().selectedMeleeItem; }
void ManagerData::selectedMeleeItemIndex(int value) { Record().selectedMeleeItem = value; }
int ManagerData::selectedPoseIndex() { return Record().selectedPose; }
void ManagerData::selectedPoseIndex(int value) { Record().selectedPose = value; }
int ManagerData::selectedSkinIndex() { return Record().selectedSkin; }
void ManagerData::selectedSkinIndex(int value) { Record().selectedSkin = value; }
// The six piece choices are independent of selectedSkinIndex: writing that one does not change
// them. After changing a piece, call LoadIndividualSkinsSprites, because the picture arrays are
// copies and do not follow the record.
int ManagerData::selectedHeadSkinIndex() { return Record().selectedHead; }
void ManagerData::selectedHeadSkinIndex(int value) { Record().selectedHead = value; }
int ManagerData::selectedFaceSkinIndex() { return Record().selectedFace; }
void ManagerData::selectedFaceSkinIndex(int value) { Record().selectedFace = value; }
int ManagerData::selectedTorsoSkinIndex() { return Record().selectedTorso; }
void ManagerData::selectedTorsoSkinIndex(int value) { Record().selectedTorso = value; }
int ManagerData::selectedHandsSkinIndex() { return Record().selectedHands; }
void ManagerData::selectedHandsSkinIndex(int value) { Record().selectedHands = value; }
int ManagerData::selectedLegsSkinIndex() { return Record().selectedLegs; }
void ManagerData::selectedLegsSkinIndex(int value) { Record().selectedLegs = value; }
int ManagerData::selectedFeetSkinIndex() { return Record().selectedFeet; }
void ManagerData::selectedFeetSkinIndex(int value) { Record().selectedFeet = value; }
vm::Color ManagerData::color() {
    // Reads go through the RecordRanges helpers, while the setter below stores the raw components
    // and drops alpha.
    return {RecordRanges::ColorR(Record()), RecordRanges::ColorG(Record()), RecordRanges::ColorB(Record()), 1};
}
void ManagerData::color(vm::Color value) {
    Record().color_r = value.r;
    Record().color_g = value.g;
    Record().color_b = value.b;
}
int ManagerData::selectedOpponentBackItemIndex() { return Record().selectedOpponentBackItem; }
void ManagerData::selectedOpponentBackItemIndex(int value) { Record().selectedOpponentBackItem = value; }
int ManagerData::selectedOpponentFrontItemIndex() { return Record().selectedOpponentFrontItem; }
void ManagerData::selectedOpponentFrontItemIndex(int value) { Record().selectedOpponentFrontItem = value; }
int ManagerData::selectedOpponentMeleeItemIndex() { return Record().selectedOpponentMeleeItem; }
void ManagerData::selectedOpponentMeleeItemIndex(int value) { Record().selectedOpponentMeleeItem = value; }
int ManagerData::selectedOpponentPoseIndex() { return Record().selectedOpponentPose; }
void ManagerData::selectedOpponentPoseIndex(int value) { Record().selectedOpponentPose = value; }
int ManagerData::selectedOpponentSkinIndex() { return Record().selectedOpponentSkin; }
void ManagerData::selectedOpponentSkinIndex(int value) { Record().selectedOpponentSkin = value; }
int ManagerData::selectedOpponentMaterialIndex() { return Record().selectedOpponentMaterial; }
void ManagerData::selectedOpponentMaterialIndex(int value) { Record().selectedOpponentMaterial = value; }

int ManagerData::CheckedPosition(int stored, int count, int fallback, const char* what) {
    if (stored >= 0 && stored < count) return stored;
    // The fallback is checked against the same list. With stored 12, count 10 and fallback 0 the
    // result is 0; with count 0 nothing fits and the result is -1, which callers must test before
    // indexing.
    const int safe = fallback >= 0 && fallback < count ? fallback : -1;
    // Stored data the game never wrote: named in every build, not only in development.
    vm::Log::Warn("Stored %s position %d is outside the list of %d; using %d", what, stored, count, safe);
    return safe;
}

void ManagerData::LoadIndividualSkinsSprites() {
    using Skin = ManagerContent::SkinStruct;
    const ManagerContent* content = ManagerContent::instance;
    // Without a catalogue the count is 0, so every lookup below yields null and `content` is never
    // dereferenced. All six arrays are then blanked, with one warning per piece.
    const int count = content ? static_cast<int>(content->skins.size()) : 0;
    // Each piece comes from the skin its own choice names; an unusable choice wears skin 0.
    auto skinFor = [&](int stored, const char* what) -> const Skin* {
        const int at = CheckedPosition(stored, count, 0, what);
        // Points into the catalogue's own vector, so it is good only until the next rebuild. Here
        // it is used up at once, as fill copies the strings out.
        return at >= 0 ? &content->skins[at] : nullptr;
    };
    auto fill = [](auto& array, const Skin* skin, auto... parts) {
        // Starts from empty strings, so a missing skin clears the previous pictures instead of
        // leaving them on. The reference is stripped because `array` deduces to a reference type,
        // which could not be value-initialized.
        std::remove_reference_t<decltype(array)> fresh{};
        if (skin) {
            // The fold runs left to right, so the order of the member pointers in each call below
            // is the slot order in the array. There must be no more of them than the array has
            // entries, since the index is not checked.
            size_t i = 0;
            ((fresh[i++] = skin->*parts), ...);
        }
        array = fresh;
    };
    fill(selectedHeadSkinSprites, skinFor(selectedHeadSkinIndex(), "head skin"), &Skin::backHead, &Skin::frontHead);
    fill(selectedFaceSkinSprites, skinFor(selectedFaceSkinIndex(), "face skin"), &Skin::face);
    fill(selectedTorsoSkinSprites, skinFor(selectedTorsoSkinIndex(), "torso skin"), &Skin::spine, &Skin::chest,
         &Skin::neck, &Skin::backUpperArm, &Skin::backForearm, &Skin::frontUpperArm, &Skin::frontForearm);
    fill(selectedHandsSkinSprites, skinFor(selectedHandsSkinIndex(), "hands skin"), &Skin::backHand,
         &Skin::frontHand);
    fill(selectedLegsSkinSprites, skinFor(selectedLegsSkinIndex(), "legs skin"), &Skin::hips, &Skin::backThigh,
         &Skin::backShin, &Skin::frontThigh, &Skin::frontShin);
    fill(selectedFeetSkinSprites, skinFor(selectedFeetSkinIndex(), "feet skin"), &Skin::backFoot, &Skin::frontFoot);
}

// Every soul sum goes through here: remote reward bounds near the ends of int must not wrap.
void ManagerData::AddSouls(int delta, const char* reason) { SetSouls(vm::SaturatingAdd(souls(), delta), reason); }

void ManagerData::SetSouls(int value, const char* reason) {
    // Read before the write, or the event would report the new count as both ends. The event is
    // sent even when the two are equal.
    const int from = souls();
    souls(value);
    vm::Events::Emit("souls_changed", {{"from", from}, {"to", value}, {"reason", reason}});
}

void ManagerData::SettleSouls(bool playerLost) {
    // Returns before OnSoulsSettled too, so nothing waiting on that event hears from these fights.
    if (MatchMode::demo || MatchMode::duel) return; // the menu's background fights and duels are not the player's
    if (!playerLost) {
        AddSouls(1, "win");
    } else {
        const int difficulty = RecordRanges::Difficulty(Record());
        int after = souls();
        // From 5 souls a loss leaves 0 at difficulty 2, 4 at difficulty 1 and 5 at any other. The
        // `after >= 1` test keeps difficulty 1 from taking the count below zero.
        if (difficulty == 2) after = 0;
        else if (after >= 1 && difficulty == 1) after -= 1;
        SetSouls(after, "loss");
    }
    // Raised after the count is stored, so listeners already read the settled value.
    OnSoulsSettled.Raise();
}

void ManagerData::MoveOnWithoutSouls() {
    if (MatchMode::demo || MatchMode::duel) return;
    OnSoulsSettled.Raise();
}

void ManagerData::Awake() { instance = this; }

// The clothes are loaded even when there is no audio manager.
void ManagerData::Start() {
    // The sound switch wins over the stored level for the rest of the run.
    if (ManagerAudio* audio = ManagerAudio::instance) {
        audio->SetSoundVolume(Record().sounds ? 0.0f : -80.0f);
        if (Record().music) audio->UnmuteMusic();
        else audio->MuteMusic();
    }
    LoadIndividualSkinsSprites();
}

void ManagerData::Update() {
    if (!vm::Log::IsDevelopmentBuild() || !vm::Input::GetKeyDown(vm::Key::S)) return;
    AddSouls(100, "development");
    // The goal slider is refreshed explicitly, since AddSouls makes no call to it.
    if (ManagerContent::instance) ManagerContent::instance->UpdateGoalSlider();
}

void ManagerData::OnDestroy() {
    // Awake lets the newest component take over `instance`, so an older one being destroyed must
    // not clear its successor's pointer.
    if (instance == this) instance = nullptr;
}
