/*
 * Connects the widgets of the pause menu to the saved record, the settings and the running
 * managers. StartMenu puts stored values on the widgets without notifying them, then runs some
 * Change methods so that record and labels agree with what the sliders can show. After that the
 * screen reaches the methods by name through the table from Handlers, and they write the new
 * values at once. Changes that need a fresh arena only raise a flag or differ from prevMode;
 * Continue looks at these and loads the next arena if needed. Closing the menu saves the record.
 */
#include "ui/UIPause.h"

#include "progression/MatchMode.h"

#include <cmath>
#include <cstdio>

#include "engine/core/Events.h"
#include "engine/core/Log.h"
#include "flow/ManagerGameplay.h"
#include "flow/ManagerScene.h"
#include "flow/ManagerTime.h"
#include "platform/Analytics.h"
#include "platform/AppServices.h"
#include "platform/BuildSettings.h"
#include "platform/Preferences.h"
#include "progression/ManagerContent.h"
#include "progression/ManagerData.h"
#include "progression/SaveDataBundle.h"
#include "rules/GameTexts.h"
#include "rules/Localization.h"
#include "rules/ManagerAudio.h"
#include "rules/ManagerSettings.h"
#include "ui/Screens.h"
#include "ui/UIGameplay.h"

using namespace vm;

namespace {

// Returns a reference to the shared record, so assigning to a field of Record() changes the data
// that OnDisable later saves.
SaveData& Record() { return SaveDataBundle::saveData; }

// Whole-number sliders store their value truncated toward zero.
int WholeValue(const Ref<Slider>& slider, int fallback) {
    // A missing slider or a value that is not finite gives the fallback, because converting NaN or
    // infinity to int is undefined in C++. Otherwise the fraction is dropped: 2.9 gives 2 and -0.5
    // gives 0.
    const Slider* s = slider.get();
    if (!s) return fallback;
    const float v = s->value();
    return std::isfinite(v) ? static_cast<int>(v) : fallback;
}

// Both bounds are included: with 1 and 3, a value of 0 gives 1, 3 stays 3 and 9 gives 3.
int ClampTo(int value, int lo, int hi) { return value < lo ? lo : value > hi ? hi : value; }

void ShowObject(const ObjRef& object, bool on) {
    if (GameObject* o = object.get()) o->SetActive(on);
}

// A stored value put on its slider. The slider keeps to its range; a value it cannot show is
// a value the game did not write, and the nearest one it can show is taken instead.
void TakeStored(const Ref<Slider>& slider, float stored, const char* what) {
    // Reads the slider back after setting it, which shows whether the value was accepted. A stored
    // 7 on a slider from 0 to 2 reads back as 2, is logged, and the Change method that follows
    // then writes the 2 to the record.
    Slider* s = slider.get();
    if (!s) return;
    // NaN has to be caught before it reaches the slider. The comparison further down would miss it
    // too, since any greater-than test with NaN is false.
    if (!std::isfinite(stored)) {
        Log::Dev("Stored %s is not a number; using %g", what, static_cast<double>(s->value()));
        return;
    }
    s->SetValueWithoutNotify(stored);
    // The small tolerance keeps float rounding inside the slider from being logged as a value out
    // of range.
    if (std::fabs(s->value() - stored) > 1e-4f)
        Log::Dev("Stored %s %g is outside %g to %g; using %g", what, static_cast<double>(stored),
                 static_cast<double>(s->minValue), static_cast<double>(s->maxValue), static_cast<double>(s->value()));
}

// Sets the switch without notifying, so that showing a stored value does not count as the player's
// tap and run the matching Switch method.
void ShowToggle(const Ref<Toggle>& toggle, bool on) {
    if (Toggle* t = toggle.get()) t->SetIsOnWithoutNotify(on);
}

// The fallback stands in for a toggle the screen does not have. Most callers pass the current
// setting, so that a missing widget leaves it as it was.
bool IsOn(const Ref<Toggle>& toggle, bool fallback) {
    const Toggle* t = toggle.get();
    return t ? t->isOn() : fallback;
}

// A stored list position for showing: the position itself, or the record's default.
template <class List>
int Shown(int stored, const List& list, int fallback, const char* what) {
    // The result can be negative when there is no position to show, so callers test it before
    // using it as an index.
    return ManagerData::CheckedPosition(stored, static_cast<int>(list.size()), fallback, what);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Labels

std::string UIPause::DifficultyText(int value, const std::string& language) {
    // Only 0, 1 and 2 have a text; another value is shown as its plain number, so an unexpected
    // record still gives a readable label.
    const Language shown = TextLanguage(language);
    switch (value) {
    case 0: return std::string(GameTexts::Get("pause.difficulty_none", shown));
    case 1: return std::string(GameTexts::Get("pause.difficulty_one", shown));
    case 2: return std::string(GameTexts::Get("pause.difficulty_all", shown));
    default: return std::to_string(value);
    }
}

std::string UIPause::WholeNumberText(float value) {
    return std::to_string(std::isfinite(value) ? static_cast<int>(value) : 0);
}

std::string UIPause::SpeedText(float value) {
    // Three decimals, so 1.5 reads "1.500". The buffer size is passed to snprintf, which cuts a
    // longer number instead of writing past the end.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", std::isfinite(value) ? static_cast<double>(value) : 0.0);
    return buf;
}

// Labels are optional: with no node bound the call does nothing, so callers need not check first.
void UIPause::SetText(const Ref<UIText>& label, const std::string& text) {
    if (UIText* t = label.get()) t->text = text;
}

// ---------------------------------------------------------------------------------------------
// Sliders

void UIPause::ChangeDifficulty() {
    // Without a slider the record's own difficulty is clamped to 0..2 and written back, so a bad
    // stored value is corrected either way. StartMenu calls this for that effect and for the
    // label.
    const int value = ClampTo(WholeValue(sliderDifficulty, Record().difficulty), 0, 2);
    Record().difficulty = value;
    SetText(difficulty, DifficultyText(value, ManagerSettings::language()));
}

void UIPause::ChangeGameplaySpeed() {
    // Unlike the whole-number sliders there is no fallback here: with no slider, both the record
    // and the label stay as they are.
    const Slider* s = sliderTime.get();
    if (!s) return;
    float value = s->value();
    // A speed of 0 would freeze the game for good.
    if (!std::isfinite(value) || value <= 0) value = 1;
    // The value is stored with its fraction, and the label is made from the corrected number, so a
    // slider at 0 stores 1 and shows "1.000".
    Record().gameplaySpeed = value;
    SetText(timeText, SpeedText(value));
}

// Writes the mode both to the record and to the running game. Continue later compares the game's
// copy with prevMode to find out whether a new arena is needed.
void UIPause::ChangeGameMode() {
    const int value = ClampTo(WholeValue(sliderMode, Record().gameMode), 1, 3);
    Record().gameMode = value;
    if (ManagerGameplay::instance) ManagerGameplay::instance->gameMode = value;
    SetText(modeText, std::to_string(value));
}

void UIPause::ChangeBounce() {
    // The position indexes both tables at value - 1, so the clamp to 1..3 keeps the access inside
    // them. Position 2 gives bounciness 1 and knockback 50; without a slider, position 3 gives 2
    // and 100.
    const int value = ClampTo(WholeValue(sliderBounce, 3), 1, 3);
    static constexpr float kBounciness[] = {0, 1, 2};
    static constexpr float kKnockback[] = {25, 50, 100};
    ManagerSettings::boundariesBounciness(kBounciness[value - 1]);
    ManagerSettings::projectilesKnockback(kKnockback[value - 1]);
    // Runs after the setters, so that the bounciness just chosen is the one applied.
    ManagerSettings::ApplyBoundariesBounciness();
}

void UIPause::ChangeHealth() {
    // A limb without health would break at its first touch.
    const int value = WholeValue(sliderHealth, Record().limbsHealth);
    // The lower limit is 1, so a slider at 0.7, which truncates to 0, still stores 1.
    ManagerSettings::characterLimbHealth(value < 1 ? 1 : value);
}

// Stores the mode at once, but the fight takes it up through the flag, which makes Continue load a
// new arena. The equipment arrows are shown in mode 1 and hidden in modes 2 and 3.
void UIPause::SwitchOpponentMode() {
    const int value = ClampTo(WholeValue(opponentSetting, ManagerSettings::opponentSetting()), 1, 3);
    ManagerSettings::opponentSetting(value);
    SetText(opponentSettingValueText, std::to_string(value));
    hasChangedOpponentSettings = true;
    ShowOpponentArrows(value == 1);
}

// Shows or hides the six equipment buttons together. The list holds pointers to the members, so no
// reference is copied.
void UIPause::ShowOpponentArrows(bool on) {
    for (const ObjRef* o : {&opponentBackArmButton, &opponentFrontArmButton, &opponentSpineButton, &opponentPoseButton,
                            &opponentSkinButton, &opponentMaterialButton})
        ShowObject(*o, on);
}

// ---------------------------------------------------------------------------------------------
// Switches

void UIPause::SwitchSounds() {
    // Without a toggle the record's value is used again, so the call only brings the audio manager
    // in line with the record. Without an audio manager the choice is still recorded.
    const bool on = IsOn(soundsToggle, Record().sounds);
    if (ManagerAudio* a = ManagerAudio::instance) {
        if (on) a->UnmuteSounds();
        else a->MuteSounds();
    }
    Record().sounds = on;
}

// Works as SwitchSounds does, on the music channel and its own field of the record.
void UIPause::SwitchMusic() {
    const bool on = IsOn(musicToggle, Record().music);
    if (ManagerAudio* a = ManagerAudio::instance) {
        if (on) a->UnmuteMusic();
        else a->MuteMusic();
    }
    Record().music = on;
}

// Flashes, containers and chips are kept as 1 or 0 instead of a bool, and StartMenu shows them as
// on only when the number is exactly 1. If the toggle is missing, these three are stored as on.
void UIPause::SwitchFlashes() { ManagerData::muzzleFlashes(IsOn(muzzleFlashesToggle, true) ? 1 : 0); }
void UIPause::SwitchContainers() { ManagerData::weaponsContainers(IsOn(containersToggle, true) ? 1 : 0); }
void UIPause::SwitchChips() { ManagerData::charactersChips(IsOn(chipsToggle, true) ? 1 : 0); }
void UIPause::SwitchGarbage() { Record().garbageCollection = IsOn(garbageToggle, Record().garbageCollection); }

// The record follows the toggle for either argument, but only a player's tap raises the flag that
// makes Continue load a new arena.
void UIPause::SwitchAmmo(bool playerAction) {
    Record().isUsingAmmo = IsOn(ammoToggle, Record().isUsingAmmo);
    if (playerAction) hasSwitchedAmmoMode = true;
}

void UIPause::SwitchJoystick() { ManagerData::isUsingJoystick(IsOn(joystickToggle, ManagerData::isUsingJoystick())); }

// Called with false, this changes nothing, so the setting moves only on the variant that stands
// for a player's action. The other switches below that take a bool follow the same rule.
void UIPause::SwitchShaking(bool playerAction) {
    if (!playerAction) return;
    ManagerSettings::isShakingEnabled(IsOn(shakingToggle, ManagerSettings::isShakingEnabled()));
}

void UIPause::Talking(bool playersAction) {
    if (!playersAction) return;
    ManagerSettings::talking(IsOn(talking, ManagerSettings::talking()));
}

void UIPause::SwitchRandomAIClothes(bool playersAction) {
    if (!playersAction) return;
    ManagerSettings::opponentAppearsWithRandomClothesParts(
        IsOn(randomAIClothes, ManagerSettings::opponentAppearsWithRandomClothesParts()));
    // The opponent's clothes are part of the opponent settings, so this switch also makes Continue
    // load a new arena.
    hasChangedOpponentSettings = true;
}

void UIPause::SwitchDestructibles(bool playersAction) {
    if (!playersAction) return;
    ManagerData::destructibles(IsOn(destructibles, ManagerData::destructibles()));
}

void UIPause::SwitchJuice(bool playersAction) {
    if (!playersAction) return;
    ManagerData::juice(IsOn(juice, ManagerData::juice()));
}

// ---------------------------------------------------------------------------------------------
// Opponent equipment

void UIPause::ShowFrontArmGreyed(bool greyed) {
    // Only the tint changes. What actually blocks the front arm is the two-handed test in
    // ChangeOpponentFrontArm.
    if (UIText* t = opponentFrontArm.get()) t->color = greyed ? kGreyedOut : Color::White();
}

// Steps to the next item that is not melee, in the direction of step. With four items where 2 is
// melee, +1 from position 1 skips to 3, +1 from 3 wraps to 1, and -1 from 1 wraps to 3. A
// two-handed choice also empties the front arm.
void UIPause::ChangeOpponentBackArm(int step) {
    hasChangedOpponentSettings = true;
    ManagerContent* content = ManagerContent::instance;
    // At least two items are needed, because wrap may return position 1 and position 0 is never
    // chosen here.
    if (!content || content->items.size() < 2) return;
    const auto& items = content->items;
    const int count = static_cast<int>(items.size());
    const int before = ManagerData::selectedOpponentBackItemIndex();
    // Position 0 is the empty hand: the back arm always holds something.
    auto wrap = [&](int i, bool& stop) {
        if (i >= count) {
            // Running off the end takes position 1 and ends the search there, whatever that item
            // is. Going backwards sets no stop, so there the melee test and the guard end the
            // loop.
            stop = true;
            return 1;
        }
        return i <= 0 ? count - 1 : i;
    };
    bool stop = false;
    // The stored position is not checked before the step, but wrap brings the sum back into the
    // list: with four items, a stored 50 gives 1 and a stored -9 gives 3.
    int index = wrap(before + step, stop);
    // Bounded: a catalogue of melee weapons only must not hang the menu.
    for (int guard = 0; !stop && items[index].isMelee && guard < count; ++guard) index = wrap(index + step, stop);
    ManagerData::selectedOpponentBackItemIndex(index);
    // The search can come back to where it began, for instance when there is only one suitable
    // item. Label and front arm are then left alone.
    if (index == before) return;
    SetText(opponentBackArm, items[index].localizedName);
    if (items[index].isTwoHanded) {
        // A two-handed item needs both hands, so the front arm goes to position 0, the empty hand,
        // and its label is greyed. A later one-handed choice removes the grey but does not bring
        // the earlier front item back.
        ManagerData::selectedOpponentFrontItemIndex(0);
        SetText(opponentFrontArm, items[0].localizedName);
        ShowFrontArmGreyed(true);
    } else {
        ShowFrontArmGreyed(false);
    }
}

void UIPause::ChangeOpponentFrontArm(int step) {
    ManagerContent* content = ManagerContent::instance;
    if (!content || content->items.empty()) return;
    const auto& items = content->items;
    const int count = static_cast<int>(items.size());
    const int back = ManagerData::selectedOpponentBackItemIndex();
    // While the back arm holds a two-handed item the front arm cannot be changed. The range test
    // comes first because the stored position may lie outside the list. Returning before the flag
    // is set means a refused tap causes no reload.
    if (back >= 0 && back < count && items[back].isTwoHanded) return;
    hasChangedOpponentSettings = true;
    auto wrap = [&](int i, bool& stop) {
        if (i >= count) {
            stop = true;
            // Here position 0 is a valid choice, unlike for the back arm: stepping past the end
            // empties the hand and ends the search.
            return 0;
        }
        return i < 0 ? count - 1 : i;
    };
    bool stop = false;
    int index = wrap(ManagerData::selectedOpponentFrontItemIndex() + step, stop);
    // Skips two-handed and melee items. The guard allows at most as many extra steps as there are
    // items, so the loop ends even if none of them fits.
    for (int guard = 0; !stop && (items[index].isTwoHanded || items[index].isMelee) && guard < count; ++guard)
        index = wrap(index + step, stop);
    ManagerData::selectedOpponentFrontItemIndex(index);
    SetText(opponentFrontArm, items[index].localizedName);
}

// The reverse of the arm searches: it stops on melee items or on the empty hand. With five items
// where only 2 is melee, +1 from 0 passes 1 and takes 2, and the next +1 passes 3 and 4 and wraps
// to 0.
void UIPause::ChangeOpponentSpine(int step) {
    hasChangedOpponentSettings = true;
    ManagerContent* content = ManagerContent::instance;
    if (!content || content->items.empty()) return;
    const auto& items = content->items;
    const int count = static_cast<int>(items.size());
    auto wrap = [&](int i) { return i < 0 ? count - 1 : i >= count ? 0 : i; };
    int index = wrap(ManagerData::selectedOpponentMeleeItemIndex() + step);
    // Position 0, the empty hand, ends the search either way.
    for (int guard = 0; index != 0 && !items[index].isMelee && guard < count; ++guard) index = wrap(index + step);
    ManagerData::selectedOpponentMeleeItemIndex(index);
    SetText(opponentSpine, items[index].localizedName);
}

namespace {
// Shared stepping for poses, skins and materials, where each entry can be chosen and nothing is
// skipped. With 8 entries, +1 from 7 gives 0 and -1 from 0 gives 7. A stored position far outside
// the list also lands on one of the ends. An empty list changes nothing.
template <class List, class Get, class Set>
void StepChoice(const List& list, int step, Get get, Set set, const Ref<UIText>& label) {
    const int count = static_cast<int>(list.size());
    if (count == 0) return;
    int index = get() + step;
    if (index < 0 || index >= count) index = index < 0 ? count - 1 : 0;
    set(index);
    if (UIText* t = label.get()) t->text = list[index].localizedName;
}
} // namespace

// The flag is raised even if there is no content to step through; this holds for the skin and the
// material as well.
void UIPause::ChangeOpponentPose(int step) {
    hasChangedOpponentSettings = true;
    if (ManagerContent* c = ManagerContent::instance)
        StepChoice(c->poses, step, [] { return ManagerData::selectedOpponentPoseIndex(); },
                   [](int i) { ManagerData::selectedOpponentPoseIndex(i); }, opponentPose);
}

void UIPause::ChangeOpponentSkin(int step) {
    hasChangedOpponentSettings = true;
    if (ManagerContent* c = ManagerContent::instance)
        StepChoice(c->skins, step, [] { return ManagerData::selectedOpponentSkinIndex(); },
                   [](int i) { ManagerData::selectedOpponentSkinIndex(i); }, opponentSkin);
}

void UIPause::ChangeOpponentMaterial(int step) {
    hasChangedOpponentSettings = true;
    if (ManagerContent* c = ManagerContent::instance)
        StepChoice(c->materials, step, [] { return ManagerData::selectedOpponentMaterialIndex(); },
                   [](int i) { ManagerData::selectedOpponentMaterialIndex(i); }, opponentMaterial);
}

// Rewrites the equipment labels from the stored positions. It runs when the menu is filled and
// after a change of language, since the labels are copies of localizedName and do not follow it by
// themselves.
void UIPause::RefreshOpponentLabels() {
    if (ManagerContent* c = ManagerContent::instance; c && !c->items.empty()) {
        const auto& items = c->items;
        const int back = Shown(ManagerData::selectedOpponentBackItemIndex(), items, 1, "opponent back item");
        if (back >= 0) SetText(opponentBackArm, items[back].localizedName);
        const bool twoHanded = back >= 0 && items[back].isTwoHanded;
        // This has to come before the front position is read below, so that the front label shows
        // the empty hand next to a two-handed item.
        if (twoHanded) ManagerData::selectedOpponentFrontItemIndex(0);
        ShowFrontArmGreyed(twoHanded);
        const int front = Shown(ManagerData::selectedOpponentFrontItemIndex(), items, 0, "opponent front item");
        if (front >= 0) SetText(opponentFrontArm, items[front].localizedName);
        const int melee = Shown(ManagerData::selectedOpponentMeleeItemIndex(), items, 0, "opponent melee item");
        if (melee >= 0) SetText(opponentSpine, items[melee].localizedName);
        const int pose = Shown(ManagerData::selectedOpponentPoseIndex(), c->poses, 0, "opponent pose");
        if (pose >= 0) SetText(opponentPose, c->poses[pose].localizedName);
        const int skin = Shown(ManagerData::selectedOpponentSkinIndex(), c->skins, 0, "opponent skin");
        if (skin >= 0) SetText(opponentSkin, c->skins[skin].localizedName);
        const int material = Shown(ManagerData::selectedOpponentMaterialIndex(), c->materials, 0, "opponent material");
        if (material >= 0) SetText(opponentMaterial, c->materials[material].localizedName);
    }
    // Stands outside the content check because the slider needs no catalogue.
    TakeStored(opponentSetting, static_cast<float>(ManagerSettings::opponentSetting()), "opponent setting");
}

// ---------------------------------------------------------------------------------------------
// Language

void UIPause::PrevLanguage() {
    const auto& languages = LocalizationPackage::Languages();
    if (languages.empty()) return;
    const int count = static_cast<int>(languages.size());
    // With three languages, 0 goes to 2 and 2 goes to 1. An index beyond the list also ends at 2,
    // so the access below stays in range.
    currentLanguageIndex = currentLanguageIndex - 1 < 0 || currentLanguageIndex > count ? count - 1
                                                                                          : currentLanguageIndex - 1;
    ChangeLanguage(languages[currentLanguageIndex]);
}

void UIPause::NextLanguage() {
    const auto& languages = LocalizationPackage::Languages();
    if (languages.empty()) return;
    const int count = static_cast<int>(languages.size());
    // The opposite direction: with three languages, 2 goes to 0, and a negative index starts again
    // at 0.
    currentLanguageIndex = currentLanguageIndex + 1 >= count || currentLanguageIndex < 0 ? 0 : currentLanguageIndex + 1;
    ChangeLanguage(languages[currentLanguageIndex]);
}

// The order matters: the new language is set in the settings and the package before the content is
// loaded again, and the opponent labels are rewritten last because they read the names held by the
// content.
void UIPause::ChangeLanguage(const std::string& language) {
    ManagerSettings::language(language);
    LocalizationPackage::SetCurrentLanguage(language);
    if (ManagerContent* c = ManagerContent::instance) c->LoadSavedGoal();
    SetText(difficulty, DifficultyText(Record().difficulty, language));
    if (ManagerContent* c = ManagerContent::instance) c->Initialize();
    RefreshOpponentLabels();
    Events::Emit("language", {{"language", language}});
}

// ---------------------------------------------------------------------------------------------
// Other controls

void UIPause::NextTrack() {
    // The track is changed first, then its name is read back from the stored data, so the label is
    // written even when there is no audio manager.
    if (ManagerAudio* a = ManagerAudio::instance) a->PlayNextMusicTrack();
    SetText(musicTrackName, ManagerData::selectedMusicTrackName());
}

void UIPause::PrevTrack() {
    if (ManagerAudio* a = ManagerAudio::instance) a->PlayPreviousMusicTrack();
    SetText(musicTrackName, ManagerData::selectedMusicTrackName());
}

void UIPause::WatchAdGetSouls() {
    // Update already disables the button while no video is ready. The test is repeated because the
    // handler can also be called by name, and readiness may have changed since the last frame. The
    // menu only raises the event; the listeners do the rest.
    if (!rewardedVideo || !rewardedVideo->RewardedVideoReady()) {
        Log::Dev("WatchAdGetSouls: no rewarded video is ready");
        return;
    }
    OnWatchAd.Raise();
}

void UIPause::ChangeConsent() {
    Prefs().SetInt("result_gdpr", 0);
    // The answer is asked again at the next start, even after a kill.
    Prefs().Flush();
}

void UIPause::ResetTutorial() {
    if (MatchMode::duel) return; // switched off in a duel; a script's call changes nothing either
    Record().sawTutorial = false;
    if (ManagerGameplay::instance) ManagerGameplay::instance->StartTutorial();
}

// Leaves for the customization arena. Both reload flags are dropped first, so that changes made
// before this do not make a later Continue load yet another arena.
void UIPause::EditCharacter() {
    if (MatchMode::duel) return;
    hasChangedOpponentSettings = false;
    hasSwitchedAmmoMode = false;
    if (ManagerGameplay::instance) ManagerGameplay::instance->LoadCustomizationArena();
}

// Closes the menu and decides whether the fight goes on or a new arena is loaded. A reload follows
// from a changed game mode, changed opponent settings or a player's switch of the ammo mode. Each
// cause is cleared once used, so the next Continue without changes simply resumes.
void UIPause::Continue() {
    gameObject()->SetActive(false);
    if (ManagerTime::instance) ManagerTime::instance->Pause(false);
    ManagerGameplay* gameplay = ManagerGameplay::instance;
    bool changed = false;
    // During the tutorial a changed mode does not cause a reload. prevMode is then left as it was,
    // so the difference can still be noticed by a later Continue outside the tutorial.
    if (gameplay && !gameplay->isTutorial && gameplay->gameMode != prevMode) {
        prevMode = gameplay->gameMode;
        changed = true;
    }
    if (hasChangedOpponentSettings) {
        hasChangedOpponentSettings = false;
        changed = true;
    }
    const bool reload = hasSwitchedAmmoMode || changed;
    hasSwitchedAmmoMode = false;
    // The flags are already cleared here, so the event uses the saved result. It reports a new
    // arena only if there is a gameplay manager to load one.
    Events::Emit("pause_menu_continue", {{"newArena", reload && gameplay != nullptr}});
    if (reload && gameplay) gameplay->LoadNextRandomUnlockedArena();
    if (ManagerTime::instance) ManagerTime::instance->ResetTimeScale();
}

void UIPause::Quit() {
    App().Quit();
    Engine::Get().RequestQuit();
}

void UIPause::Open(GameObject* panel) {
    if (panel) panel->SetActive(true);
}

void UIPause::Close(GameObject* panel) {
    if (panel) panel->SetActive(false);
}

// An address that is not set makes the link do nothing, without a warning; a failure to open a set
// one is logged. The second argument serves only as the wording of that message.
void UIPause::OpenLink(const char* settingKey, const char* what) {
    const std::string address = BuildSetting(settingKey);
    if (address.empty()) return;
    if (!App().OpenAddress(address)) Log::Warn("The %s could not be opened", what);
}

void UIPause::Twitter() { OpenLink("twitter_page", "account page"); }
void UIPause::Blog() { OpenLink("community_page", "community page"); }

void UIPause::VisitZOLT() {
    AnalyticsService().LogEvent("ZOLT", {{"clicks", 1}});
    OpenLink("earlier_game_store_page", "store page");
    // The visit is remembered and flushed at once, so StartMenu keeps the button hidden in later
    // sessions; the two calls below hide it in the open menu.
    Prefs().SetInt(kVisitedZoltKey, 1);
    Prefs().Flush();
    ShowObject(ZOLTButtonCover, false);
    ShowObject(ZOLTButton, false);
}

// ---------------------------------------------------------------------------------------------
// Handlers by name

std::map<std::string, std::function<void()>> UIPause::Handlers() {
    std::map<std::string, std::function<void()>> h;
    auto add = [&](const std::string& name, std::function<void()> fn) { h["UIPause." + name] = std::move(fn); };
    add("ChangeDifficulty", [this] { ChangeDifficulty(); });
    add("ChangeGameplaySpeed", [this] { ChangeGameplaySpeed(); });
    add("ChangeGameMode", [this] { ChangeGameMode(); });
    add("ChangeBounce", [this] { ChangeBounce(); });
    add("ChangeHealth", [this] { ChangeHealth(); });
    add("SwitchOpponentMode", [this] { SwitchOpponentMode(); });
    add("SwitchSounds", [this] { SwitchSounds(); });
    add("SwitchMusic", [this] { SwitchMusic(); });
    add("SwitchFlashes", [this] { SwitchFlashes(); });
    add("SwitchContainers", [this] { SwitchContainers(); });
    add("SwitchChips", [this] { SwitchChips(); });
    add("SwitchGarbage", [this] { SwitchGarbage(); });
    add("SwitchJoystick", [this] { SwitchJoystick(); });
    // Each function captures its own copy of flag, and those below of step, because the loop
    // variable is gone by the time a button is pressed.
    for (bool flag : {true, false}) {
        const std::string arg = flag ? "(true)" : "(false)";
        add("SwitchAmmo" + arg, [this, flag] { SwitchAmmo(flag); });
        add("SwitchShaking" + arg, [this, flag] { SwitchShaking(flag); });
        add("Talking" + arg, [this, flag] { Talking(flag); });
        add("SwitchRandomAIClothes" + arg, [this, flag] { SwitchRandomAIClothes(flag); });
        add("SwitchDestructibles" + arg, [this, flag] { SwitchDestructibles(flag); });
        add("SwitchJuice" + arg, [this, flag] { SwitchJuice(flag); });
    }
    for (int step : {1, -1}) {
        const std::string arg = "(" + std::to_string(step) + ")";
        add("ChangeOpponentBackArm" + arg, [this, step] { ChangeOpponentBackArm(step); });
        add("ChangeOpponentFrontArm" + arg, [this, step] { ChangeOpponentFrontArm(step); });
        add("ChangeOpponentSpine" + arg, [this, step] { ChangeOpponentSpine(step); });
        add("ChangeOpponentPose" + arg, [this, step] { ChangeOpponentPose(step); });
        add("ChangeOpponentSkin" + arg, [this, step] { ChangeOpponentSkin(step); });
        add("ChangeOpponentMaterial" + arg, [this, step] { ChangeOpponentMaterial(step); });
    }
    add("PrevLanguage", [this] { PrevLanguage(); });
    add("NextLanguage", [this] { NextLanguage(); });
    add("NextTrack", [this] { NextTrack(); });
    add("PrevTrack", [this] { PrevTrack(); });
    add("WatchAdGetSouls", [this] { WatchAdGetSouls(); });
    add("ChangeConsent", [this] { ChangeConsent(); });
    add("ResetTutorial", [this] { ResetTutorial(); });
    add("EditCharacter", [this] { EditCharacter(); });
    add("Continue", [this] { Continue(); });
    add("Quit", [this] { Quit(); });
    add("Twitter", [this] { Twitter(); });
    add("Blog", [this] { Blog(); });
    add("VisitZOLT", [this] { VisitZOLT(); });
    const std::pair<const char*, ObjRef*> pages[] = {{"gameplaySettings", &gameplaySettings},
                                                     {"gameSettings", &gameSettings},
                                                     {"credits", &credits},
                                                     {"privacyPolicy", &privacyPolicy}};
    for (const auto& [name, ref] : pages) {
        // Copies the pointer because a structured binding cannot be captured by a lambda before
        // C++20. It points to the member itself, so the page is looked up on each press and may be
        // bound after this table is built.
        ObjRef* page = ref;
        add(std::string("Open(") + name + ")", [page] { Open(page->get()); });
        add(std::string("Close(") + name + ")", [page] { Close(page->get()); });
    }
    return h;
}

void UIPause::RegisterScreenHandlers() {
    // One registered name per method; the argument written in the screen picks the variant.
    std::map<std::string, std::map<std::string, std::function<void()>>> byMethod;
    for (auto& [full, fn] : Handlers()) {
        // Splits the name at the bracket: in "UIPause.Open(credits)" it is at index 12 of 21
        // characters, so the method is "UIPause.Open" and the argument is the 7 characters from
        // index 13, "credits". A name without a bracket is used whole as the method.
        const size_t open = full.find('(');
        const std::string method = full.substr(0, open);
        const std::string arg = open == std::string::npos ? "" : full.substr(open + 1, full.size() - open - 2);
        byMethod[method][arg] = std::move(fn);
    }
    // The lambda takes copies of the name and the variants, since byMethod ends with this
    // function. An argument with no variant is logged and ignored. Passing this as the owner lets
    // Unregister remove the handlers later.
    for (auto& [method, variants] : byMethod) {
        screens::Handlers::Register(
            method,
            [method = method, variants = variants](const screens::HandlerArgs& a) {
                auto it = variants.find(a.arg);
                if (it == variants.end()) {
                    Log::Warn("%s has no variant '%s'", method.c_str(), a.arg.c_str());
                    return;
                }
                it->second();
            },
            this);
    }
}

std::vector<std::string> UIPause::BindScreen(GameObject* screenRoot) { return screens::Bind(*this, screenRoot); }

// ---------------------------------------------------------------------------------------------
// Lifecycle

UIPause::~UIPause() {
    // The registered functions hold this pointer, so they have to go before the object does.
    // OnDestroy does the same, and the destructor repeats it for an object that ends without that
    // call.
    screens::Handlers::Unregister(this);
    // Cleared only if it still points here, so that an old menu going away does not hide a newer
    // one.
    if (instance == this) instance = nullptr;
}

void UIPause::Fields(FieldVisitor& v) {
    v.Visit("gameplaySettings", gameplaySettings);
    v.Visit("gameSettings", gameSettings);
    v.Visit("credits", credits);
    v.Visit("privacyPolicy", privacyPolicy);
    v.Visit("sliderDifficulty", sliderDifficulty);
    v.Visit("sliderTime", sliderTime);
    v.Visit("sliderMode", sliderMode);
    v.Visit("sliderBounce", sliderBounce);
    v.Visit("sliderHealth", sliderHealth);
    v.Visit("opponentSetting", opponentSetting);
    v.Visit("difficulty", difficulty);
    v.Visit("timeText", timeText);
    v.Visit("modeText", modeText);
    v.Visit("sliderBounceText", sliderBounceText);
    v.Visit("sliderHealthText", sliderHealthText);
    v.Visit("opponentSettingValueText", opponentSettingValueText);
    v.Visit("joystickToggle", joystickToggle);
    v.Visit("soundsToggle", soundsToggle);
    v.Visit("musicToggle", musicToggle);
    v.Visit("muzzleFlashesToggle", muzzleFlashesToggle);
    v.Visit("containersToggle", containersToggle);
    v.Visit("chipsToggle", chipsToggle);
    v.Visit("garbageToggle", garbageToggle);
    v.Visit("ammoToggle", ammoToggle);
    v.Visit("randomAIClothes", randomAIClothes);
    v.Visit("talking", talking);
    v.Visit("destructibles", destructibles);
    v.Visit("juice", juice);
    v.Visit("shakingToggle", shakingToggle);
    v.Visit("musicTrackName", musicTrackName);
    v.Visit("opponentBackArm", opponentBackArm);
    v.Visit("opponentFrontArm", opponentFrontArm);
    v.Visit("opponentSpine", opponentSpine);
    v.Visit("opponentPose", opponentPose);
    v.Visit("opponentSkin", opponentSkin);
    v.Visit("opponentMaterial", opponentMaterial);
    v.Visit("opponentBackArmButton", opponentBackArmButton);
    v.Visit("opponentFrontArmButton", opponentFrontArmButton);
    v.Visit("opponentSpineButton", opponentSpineButton);
    v.Visit("opponentPoseButton", opponentPoseButton);
    v.Visit("opponentSkinButton", opponentSkinButton);
    v.Visit("opponentMaterialButton", opponentMaterialButton);
    v.Visit("ZOLTButton", ZOLTButton);
    v.Visit("ZOLTButtonCover", ZOLTButtonCover);
    v.Visit("watchAdButton", watchAdButton);
    // This name and the next differ from their members, because a C++ class cannot have a field
    // and a method both called EditCharacter or ResetTutorial. Renaming the strings to match the
    // members would change the names visited.
    v.Visit("EditCharacter", editCharacterButton);
    v.Visit("ResetTutorial", resetTutorialButton);
}

void UIPause::Awake() {
    instance = this;
    // The menu lives as long as the managers; what it shows is taken again in every scene.
    ManagerScene::OnLoaded.Add(this, [this] { sceneChanged_ = true; });
}

void UIPause::OnDestroy() {
    screens::Handlers::Unregister(this);
    ManagerScene::OnLoaded.Remove(this);
    if (instance == this) instance = nullptr;
}

void UIPause::OnEnable() {
    // Opening and closing mirror each other: the cheat counter is reset in both, while the fighter
    // markers and the audio snapshot are switched here and switched back in OnDisable.
    ManagerContent::cheat = 0;
    if (UIGameplay* hud = UIGameplay::instance) ShowObject(hud->charactersFinder, false);
    if (ManagerAudio* a = ManagerAudio::instance) a->PauseSnapshot();
    // On the first opening started_ is still false and Start fills the menu. Later openings fill
    // it again only if a scene was loaded in between, so that reopening within one fight keeps the
    // pending reload flags.
    if (started_ && sceneChanged_) StartMenu();
    OfferOnePersonControls();
    Events::Emit("pause_menu", {{"open", true}});
}

void UIPause::Start() {
    if (!started_) StartMenu();
}

void UIPause::OnDisable() {
    ManagerContent::cheat = 0;
    if (UIGameplay* hud = UIGameplay::instance) ShowObject(hud->charactersFinder, true);
    if (ManagerAudio* a = ManagerAudio::instance) a->UnpauseSnapshot();
    Events::Emit("pause_menu", {{"open", false}});
    // What the player set is kept even if the game is killed right after.
    SaveDataBundle::SaveAndFlush("pause_menu");
}

// Fills the widgets from stored data. Toggles are only shown, while the sliders for difficulty,
// speed, mode, bounce and health are followed by their Change method, which writes the accepted
// value back and updates what depends on it. Each TakeStored must come before its Change method,
// or the slider's old position would overwrite the stored value.
void UIPause::StartMenu() {
    started_ = true;
    sceneChanged_ = false;
    // 1. The language list starts at the package's language.
    const int at = LocalizationPackage::IndexOf(LocalizationPackage::CurrentLanguage());
    // A language the package does not list starts at the first one.
    currentLanguageIndex = at < 0 ? 0 : at;
    // 2.
    ShowToggle(destructibles, ManagerData::destructibles());
    ShowToggle(juice, ManagerData::juice());
    ShowToggle(shakingToggle, ManagerSettings::isShakingEnabled());
    // 3.
    if (Prefs().GetInt(kVisitedZoltKey, 0) == 1) {
        ShowObject(ZOLTButtonCover, false);
        ShowObject(ZOLTButton, false);
    }
    // 4.
    ShowToggle(randomAIClothes, ManagerSettings::opponentAppearsWithRandomClothesParts());
    ShowToggle(ammoToggle, Record().isUsingAmmo);
    // 5.
    TakeStored(sliderDifficulty, static_cast<float>(Record().difficulty), "difficulty");
    ChangeDifficulty();
    TakeStored(sliderTime, Record().gameplaySpeed, "gameplay speed");
    ChangeGameplaySpeed();
    TakeStored(sliderMode, static_cast<float>(Record().gameMode), "game mode");
    ChangeGameMode();
    // 6. Only the three knockbacks this menu writes have a slider position.
    const float knockback = ManagerSettings::projectilesKnockback();
    if (Slider* s = sliderBounce.get()) {
        // Exact comparison works here because 25, 50 and 100 have exact float values. For another
        // knockback ChangeBounce is not called, since it would replace the stored value with one
        // of these three.
        int position = knockback == 25 ? 1 : knockback == 50 ? 2 : knockback == 100 ? 3 : 0;
        if (position != 0) {
            s->SetValueWithoutNotify(static_cast<float>(position));
            ChangeBounce();
        } else {
            Log::Dev("Stored knockback %g is none of 25, 50 and 100; the bounce slider stays",
                     static_cast<double>(knockback));
        }
    }
    // 7.
    TakeStored(sliderHealth, static_cast<float>(Record().limbsHealth), "limb health");
    ChangeHealth();
    // 8.
    ShowToggle(joystickToggle, ManagerData::isUsingJoystick());
    ShowToggle(soundsToggle, Record().sounds);
    ShowToggle(musicToggle, Record().music);
    ShowToggle(talking, ManagerSettings::talking());
    ShowToggle(muzzleFlashesToggle, ManagerData::muzzleFlashes() == 1);
    ShowToggle(containersToggle, ManagerData::weaponsContainers() == 1);
    ShowToggle(chipsToggle, ManagerData::charactersChips() == 1);
    ShowToggle(garbageToggle, Record().garbageCollection);
    // 9.
    SetText(musicTrackName, ManagerData::selectedMusicTrackName());
    // Taken after ChangeGameMode above has written the recorded mode to the game, so that filling
    // the menu is not seen by Continue as a change of mode.
    if (ManagerGameplay::instance) prevMode = ManagerGameplay::instance->gameMode;
    // Clamped as in SwitchOpponentMode, so the label stays within 1 to 3 even if the stored number
    // does not.
    SetText(opponentSettingValueText, std::to_string(ClampTo(ManagerSettings::opponentSetting(), 1, 3)));
    // 10.
    RefreshOpponentLabels();
    ShowOpponentArrows(ManagerSettings::opponentSetting() == 1);
    // 11.
    hasChangedOpponentSettings = false;
}

void UIPause::Update() {
    // These two labels are refreshed from the sliders on each frame, but only while their page can
    // be seen; ChangeBounce and ChangeHealth do not write them.
    if (const GameObject* page = gameplaySettings.get(); page && page->activeInHierarchy()) {
        if (const Slider* s = sliderBounce.get()) SetText(sliderBounceText, WholeNumberText(s->value()));
        if (const Slider* s = sliderHealth.get()) SetText(sliderHealthText, WholeNumberText(s->value()));
    }
    // Without ad pacing there is no video to offer.
    // A duel shows no ads.
    if (Button* b = watchAdButton.get()) b->interactable = rewardedVideo && rewardedVideo->RewardedVideoReady() && !MatchMode::duel;
    // Repeated each frame so that the buttons follow the duel flag if it changes while the menu is
    // open.
    OfferOnePersonControls();
}

void UIPause::OfferOnePersonControls() {
    // Turns off character editing and the tutorial reset during a duel. The methods behind both
    // buttons test the flag themselves, so a call by name is refused too. The list holds copies of
    // the references, which still lead to the same buttons.
    for (const auto& button : {editCharacterButton, resetTutorialButton})
        if (Button* b = button.get()) b->interactable = !MatchMode::duel;
}
