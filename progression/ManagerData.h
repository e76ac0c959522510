#pragma once
// The typed face of the player's persistent choices and of the soul count. Every accessor reads
// or writes the current save record; nothing is kept here but the pictures of the chosen clothes.
#include <array>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Event.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"

class ManagerData : public vm::Component {
    VM_COMPONENT(ManagerData)
public:
    static inline ManagerData* instance = nullptr;

    // A fight's souls are settled (or it ended without a known loser): the match may go on to
    // the next arena. Not raised for the menu's demo.
    static inline vm::Event<> OnSoulsSettled;
    // The soul count the player should see now, for the HUD's count.
    static inline vm::Event<int> OnShowSouls;

    // Pictures of the six chosen clothes pieces, in body-part order; "" where the skin sets none.
    static inline std::array<std::string, 2> selectedHeadSkinSprites;  // backHead, frontHead
    static inline std::array<std::string, 1> selectedFaceSkinSprites;  // face
    static inline std::array<std::string, 7> selectedTorsoSkinSprites; // spine, chest, neck, backUpperArm,
                                                                       // backForearm, frontUpperArm, frontForearm
    static inline std::array<std::string, 2> selectedHandsSkinSprites; // backHand, frontHand
    static inline std::array<std::string, 5> selectedLegsSkinSprites;  // hips, backThigh, backShin,
                                                                       // frontThigh, frontShin
    static inline std::array<std::string, 2> selectedFeetSkinSprites;  // backFoot, frontFoot

    // Accessors over the save record. They return what is stored: a reader that indexes a
    // catalogue list with a position checks it first (CheckedPosition).
    static int souls();
    static void souls(int value);
    static int goalItemID();
    static void goalItemID(int value);
    static int chosenBodyMaterial();
    static void chosenBodyMaterial(int value);
    static int chosenGemType();
    static void chosenGemType(int value);
    static int selectedMusicTrack();
    static void selectedMusicTrack(int value);
    static std::string selectedMusicTrackName();
    static void selectedMusicTrackName(const std::string& value);
    static int muzzleFlashes(); // 1 or 0
    static void muzzleFlashes(int value);
    static int weaponsContainers(); // 1 or 0
    static void weaponsContainers(int value);
    static int charactersChips(); // 1 or 0
    static void charactersChips(int value);
    static bool destructibles();
    static void destructibles(bool value);
    static bool juice();
    static void juice(bool value);
    static bool isUsingJoystick();
    static void isUsingJoystick(bool value);
    static int selectedBackItemIndex();
    static void selectedBackItemIndex(int value);
    static int selectedFrontItemIndex();
    static void selectedFrontItemIndex(int value);
    static int selectedMeleeItemIndex();
    static void selectedMeleeItemIndex(int value);
    static int selectedPoseIndex();
    static void selectedPoseIndex(int value);
    static int selectedSkinIndex();
    static void selectedSkinIndex(int value);
    static int selectedHeadSkinIndex();
    static void selectedHeadSkinIndex(int value);
    static int selectedFaceSkinIndex();
    static void selectedFaceSkinIndex(int value);
    static int selectedTorsoSkinIndex();
    static void selectedTorsoSkinIndex(int value);
    static int selectedHandsSkinIndex();
    static void selectedHandsSkinIndex(int value);
    static int selectedLegsSkinIndex();
    static void selectedLegsSkinIndex(int value);
    static int selectedFeetSkinIndex();
    static void selectedFeetSkinIndex(int value);
    static vm::Color color(); // alpha 1
    static void color(vm::Color value); // alpha ignored
    static int selectedOpponentBackItemIndex();
    static void selectedOpponentBackItemIndex(int value);
    static int selectedOpponentFrontItemIndex();
    static void selectedOpponentFrontItemIndex(int value);
    static int selectedOpponentMeleeItemIndex();
    static void selectedOpponentMeleeItemIndex(int value);
    static int selectedOpponentPoseIndex();
    static void selectedOpponentPoseIndex(int value);
    static int selectedOpponentSkinIndex();
    static void selectedOpponentSkinIndex(int value);
    static int selectedOpponentMaterialIndex();
    static void selectedOpponentMaterialIndex(int value);

    // A stored list position made safe to index a list of `count` entries: the position itself
    // when it is inside the list, otherwise `fallback` (with a development log line naming
    // `what`); -1 when neither fits, i.e. the list is empty.
    static int CheckedPosition(int stored, int count, int fallback, const char* what);

    // Rebuilds the six clothes-piece picture arrays from the current choices.
    static void LoadIndividualSkinsSprites();

    // Settles the souls at the end of a fight; `character` is the fighter that lost.
    template <class C>
        requires requires(const C* c) { static_cast<bool>(c->isPlayer); }
    static void ChangeSouls(const C* character) {
        if (!character) {
            vm::Log::Warn("ChangeSouls without a defeated fighter: the souls stay as they are");
            MoveOnWithoutSouls();
            return;
        }
        SettleSouls(static_cast<bool>(character->isPlayer));
    }
    // The same with the outcome already known.
    static void SettleSouls(bool playerLost);
    // A fight ended without a known loser: no souls change, but the match goes on.
    static void MoveOnWithoutSouls();

    // Soul changes that are reported to the events log as "souls_changed".
    static void AddSouls(int delta, const char* reason);
    static void SetSouls(int value, const char* reason);

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    // The engine tears down without hooks at the end; never leave the instance dangling.
    ~ManagerData() override {
        if (instance == this) instance = nullptr;
    }
};
