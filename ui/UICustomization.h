#pragma once
// The customization screen over the customization arena's one fighter. Lists of the owned
// content by kind (tap an entry: it becomes the player's choice and shows on the fighter at once),
// arrows that step each choice through the owned entries, the colour, the name, the
// random-equipment switch, the cross-promotion button and Apply, which starts play.
// Its layout is content/screens/customization.json; every node it reads has the field's name.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/ui/ColorPicker.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Widgets.h"

class Character;

class UICustomization : public vm::Component {
    VM_COMPONENT(UICustomization)
public:
    static inline UICustomization* instance = nullptr;

    // Name labels of the current choices.
    vm::Ref<vm::UIText> backWeaponName, frontWeaponName, meleeWeaponName, poseName, headName, faceName, torsoName,
        handsName, legsName, feetName, gemName, materialName;
    vm::Ref<Character> character;
    // One list each; the first child of a panel is its entry template.
    vm::ObjRef posesPanel, fullPanel, headPanel, facePanel, torsoPanel, handsPanel, legsPanel, feetPanel,
        meleeWeaponsPanel, throwingWeaponsPanel, onehandedWeaponsPanel, twohandedWeaponsPanel, gemsPanel,
        materialsPanel, stuffPanel, placesPanel;
    vm::ObjRef currentPanel;
    vm::ObjRef currentCategory;
    bool isSubCategoryPanelShown = false;
    vm::ObjRef shop;
    bool isShopHidden = true;
    vm::ObjRef showHider;
    vm::Ref<vm::ScrollRect> scroll;
    vm::ObjRef currentSelectedShopObject;
    vm::Ref<vm::Image> emptySpritePlaceholder;
    bool backHandTurn = false;
    vm::Ref<vm::UIText> playerGems;
    vm::Color inactiveColor{0.45f, 0.45f, 0.45f, 0.8f};
    vm::Ref<vm::Image> frontWeaponArrowLeftButton, frontWeaponArrowRightButton;
    vm::Ref<vm::Button> frontWeaponLeftButton, frontWeaponRightButton;
    vm::Ref<vm::InputField> nameInput;
    vm::Ref<vm::Toggle> randomEquipment;
    vm::ObjRef ashwalker;
    vm::Ref<vm::ColorPicker> colorPicker;
    int savedFrontHandWeaponIndex = 0;

    static inline const vm::Color kDarkGrey{0.25f, 0.25f, 0.25f, 1};
    // The mark under the entry of each list's current choice (not tinted with the entry).
    static constexpr const char* kChosenMark = "Chosen";
    static constexpr const char* kNameKey = "Name";
    static constexpr const char* kVisitedAshwalkerKey = "Visited ashwalker";
    static constexpr int kNameLimit = 24; // characters, not bytes
    // Where the sliding shop and its handle go (anchored positions, reference units).
    static constexpr float kHiderX = 200, kShopShownWithBar = 150, kShopShown = 400, kBarDrop = 80;
    static constexpr float kSlideSeconds = 0.25f; // about how long a slide takes

    // ---- lists ----
    void BuildContentForPoses();
    void BuildContentForFullClothes();
    void BuildContentForHeadClothes();
    void BuildContentForFaceClothes();
    void BuildContentForTorsoClothes();
    void BuildContentForLegsClothes();
    void BuildContentForHandsClothes();
    void BuildContentForFeetClothes();
    void BuildContentForMeleeWeaponsPanel();
    void BuildContentForFirearmsPanel(vm::GameObject* panel, bool thrown, bool twoHanded);
    void BuildContentForGems();
    void BuildContentForMaterials();
    void BuildContentForStuff() {}
    void BuildContentForPlaces() {}

    // ---- tap handlers (catalogue position p) ----
    void SelectPose(int p);
    void SelectFullSkin(int p);
    enum class Piece { Head, Face, Torso, Hands, Legs, Feet };
    void SelectPiece(Piece piece, int p);
    void SelectMeleeWeapon(int p);
    void SelectHandWeapon(int p, bool twoHandedList);
    void SelectGem(int p);
    void SelectMaterial(int p);

    // ---- navigation ----
    void ShowScrollPanel(vm::GameObject* content);
    void ShowScrollPanelHideSubCategory(vm::GameObject* content);
    void ShowSubCategory(vm::GameObject* category);
    void HideSubCategories();
    void ShowHideShop();
    // Shows the chosen mark on the entries of the current choices, and only there.
    void MarkChosenEntries();
    // Where the slides are heading (they get there over a few frames of real time).
    vm::Vec2 shopTarget() const { return shopTarget_; }
    vm::Vec2 hiderTarget() const { return hiderTarget_; }

    // ---- controls ----
    void ChangeBackWeapon(int step);
    void ChangeFrontWeapon(int step);
    void ChangeMeleeWeapon(int step);
    void ChangePose(int step);
    void ChangeHead(int step) { ChangePiece(Piece::Head, step); }
    void ChangeFace(int step) { ChangePiece(Piece::Face, step); }
    void ChangeTorso(int step) { ChangePiece(Piece::Torso, step); }
    void ChangeHands(int step) { ChangePiece(Piece::Hands, step); }
    void ChangeLegs(int step) { ChangePiece(Piece::Legs, step); }
    void ChangeFeet(int step) { ChangePiece(Piece::Feet, step); }
    void ChangePiece(Piece piece, int step);
    void UpdateColor();
    void SaveCharacterName();
    void SwitchRandomManualPlayer(bool playersAction);
    void Ashwalker();
    void Apply();

    // Stored choices that the screen cannot show (past a list, locked, of the wrong kind) are
    // set back to the defaults, each with a development log line. Runs before the arena builds
    // its fighter, so the fighter and the screen agree.
    static void CheckStoredChoices();

    // Registers the handlers by the names the screen gives its controls; before the build.
    void RegisterScreenHandlers();
    // Takes every field from the node of the same name; returns the names it did not find.
    std::vector<std::string> BindScreen(vm::GameObject* screenRoot);

    void Fields(vm::FieldVisitor& v) override;
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void OnDestroy() override;
    ~UICustomization() override;

private:
    vm::GameObject* screenRoot_ = nullptr;
    vm::Vec2 shopTarget_{0, 0}, hiderTarget_{0, 0};
    bool sliding_ = false;
    bool ignoreColorChange_ = false; // while the screen itself puts the stored colour on the picker
    std::map<const vm::GameObject*, float> nameSizes_; // each list's entry name size, as designed
    static constexpr float kMinNameSize = 14;

    // One list entry for catalogue position p (the template itself at 0), or nullptr.
    vm::GameObject* MakeEntry(vm::GameObject* panel, int p);
    void SetEntry(vm::GameObject* entry, const std::string& name, const std::string& picture,
                  const std::string& secondPicture, int p, int type, std::function<void()> onTap);
    // One entry per unlocked record of a catalogue list, named after it; `picture` is the
    // record's field that the entry shows, `select` what a tap on it does.
    template <class Record>
    void BuildUnlockedEntries(vm::GameObject* panel, const std::vector<Record>& list,
                              std::string Record::*picture, int type, void (UICustomization::*select)(int)) {
        for (int p = 0; p < static_cast<int>(list.size()); ++p) {
            const Record& r = list[p];
            if (!r.isUnlocked) continue;
            vm::GameObject* e = MakeEntry(panel, p);
            if (!e) return;
            e->name = r.unlockName;
            SetEntry(e, r.localizedName, r.*picture, "", p, type, [this, select, p] { (this->*select)(p); });
        }
    }
    void TintEntry(vm::GameObject* entry, vm::Color c);
    void TintAllEntries();
    void ShowPieces();
    void WearChosenCostume();
    void RefreshLabels();
    void ShowFrontWeaponControls(bool usable);
    void StowMelee(int p);
    void SetText(const vm::Ref<vm::UIText>& label, const std::string& text);
    std::vector<vm::GameObject*> Panels() const;
};
