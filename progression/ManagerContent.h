#pragma once
// The content catalogue (everything the player can own, by list position) and the goal and
// unlock machinery around it.
#include <set>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Event.h"
#include "engine/core/Random.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Widgets.h"

class ManagerContent : public vm::Component {
    VM_COMPONENT(ManagerContent)
public:
    // Catalogue records. A rebuild replaces every record, so nobody keeps one across it.
    struct ItemStruct {
        int id = 0;
        bool isUnlocked = false;
        std::string unlockName;
        std::string localizedName;
        bool isMelee = false;
        bool isTwoHanded = false;
        vm::ObjRef template_; // the object copied into a fighter's hand; none for "Nothing"
        int souls = 0;
        std::string sprite;
    };
    struct PoseStruct {
        int id = 0;
        bool isUnlocked = false;
        std::string unlockName;
        std::string localizedName;
        int pose = 0; // the pose number 1 to 8 the fighter assumes
        int souls = 0;
        std::string sprite;
    };
    struct SkinStruct {
        std::string hips, spine, chest, neck, backHead, face, frontHead, backUpperArm, backForearm, backHand,
            backItemMount, frontUpperArm, frontForearm, frontHand, frontItemMount, backThigh, backShin, backFoot,
            frontThigh, frontShin, frontFoot;
        int id = 0;
        bool isUnlocked = false;
        std::string unlockName;
        std::string localizedName;
        int souls = 0;
        std::vector<std::string> sprites; // the whole set, in slot order (always 19 entries)
        std::string preview;
    };
    struct SpriteArray {
        std::vector<std::string> skin; // one skin's pictures in slot order
        void Fields(vm::FieldVisitor& v) { v.Visit("skin", skin); }
    };
    struct DestructibleStruct {
        bool isUnlocked = false;
        std::string unlockName;
        std::string localizedName;
        vm::ObjRef template_;
        int souls = 0;
        std::string sprite;
    };
    struct ArenaStruct {
        int buildIndex = 0;
        int destructible = 0; // position of the arena's prop in `destructibles`
        int id = 0;
        bool isUnlocked = false;
        std::string unlockName;
        std::string localizedName;
        int souls = 0;
        std::string sprite;
    };
    struct GemStruct {
        int id = 0;
        int code = 0; // stored as the player's gem choice: 0 normal, 1 melee
        int souls = 0;
        bool isUnlocked = false;
        std::string unlockName;
        std::string localizedName;
        std::string sprite;
        vm::ObjRef template_;
    };
    struct MaterialStruct {
        int id = 0;
        int code = 0; // a value of Character::Materials, equal to the position
        int souls = 0;
        bool isUnlocked = false;
        std::string unlockName;
        std::string localizedName;
        std::string sprite;
    };

    // Goal kinds in the numbering of the goal pick.
    enum GoalKind { kItem = 0, kPose, kSkin, kArena, kGem, kMaterial, kGoalKindCount };

    static inline ManagerContent* instance = nullptr;

    // The catalogue, rebuilt by Initialize.
    std::vector<ItemStruct> items;
    std::vector<PoseStruct> poses;
    std::vector<SkinStruct> skins;
    std::vector<DestructibleStruct> destructibles;
    std::vector<ArenaStruct> arenas;
    std::vector<GemStruct> gems;
    std::vector<MaterialStruct> materials;

    // Scene content joined to the rows by position. Short lists give empty pictures and no
    // templates (logged once). Picture lists left empty by the scene are read from
    // picturesManifest when the component wakes.
    std::vector<vm::ObjRef> itemsTemplates; // entry k: the item at position k + 1
    std::vector<std::string> itemsSprites;  // entry k: the item at position k + 1
    std::vector<std::string> posesSprites;
    std::vector<SpriteArray> skinsSprites;
    std::vector<std::string> skinsPreviews; // entry k: the skin at position k + 1
    std::vector<vm::ObjRef> destructiblesTemplates;
    std::vector<std::string> destructiblesSprites;
    std::vector<std::string> arenasSprites;
    std::vector<std::string> gemsSprites;
    std::vector<vm::ObjRef> gemsTemplates;
    std::vector<std::string> materialsSprites;
    vm::ObjRef characterTemplate;
    static inline std::string picturesManifest = "content/catalogue_pictures.json";
    // The skins' picture sets (skinsSprites), read when the scene left them empty.
    static inline std::string skinsManifest = "content/fighter/skins.json";

    // True when at most one lockable entry is still locked; set by every build.
    static inline bool isLastToUnlock = false;

    // The goal.
    int lastGoalItemID = 0;
    static inline int goalSoulsRequired = 0;
    static inline std::string goalNameToShow;
    static inline std::string goalGroupToShow;
    bool willUnlockItem = false, willUnlockPose = false, willUnlockSkin = false, willUnlockArena = false,
         willUnlockGem = false, willUnlockMaterial = false;
    static inline int cheat = 0;

    // An entry was unlocked: the banner's title in the current language ("" in a language
    // without one) and the entry's name.
    static inline vm::Event<const std::string&, const std::string&> OnUnlocked;

    // The HUD's goal pieces; any of them may be missing.
    vm::ObjRef unlockButton;
    vm::Ref<vm::Image> unlockImage;
    vm::Ref<vm::Slider> goalSlider;
    vm::Ref<vm::Image> goalSliderFill;
    vm::Ref<vm::Image> goalSliderBackground;
    bool unlockEverything = false; // development builds: start with everything owned

    void Initialize();
    void LoadSavedGoal();
    void GetGoal();
    void GetNewGoal();
    void UpdateGoalSlider();
    void Unlock();
    void UnlockItem(int id);
    void UnlockPose(int id);
    void UnlockSkin(int id);
    void UnlockArena(int id);
    void UnlockGem(int id);
    void UnlockMaterial(int id);
    void UnlockAllTheThings();
    void Cheat();
    ArenaStruct GetRandomUnlockedArena() const;

    // Locked entries over the six goal lists (props are never locked goals).
    int CountLocked() const;
    // The group name of a goal kind in the current language ("" for other languages).
    static std::string GroupName(GoalKind kind);

    // A new list with the elements of `list` in a uniformly random order; `list` is unchanged.
    template <class T>
    static std::vector<T> ShuffleList(const std::vector<T>& list) {
        std::vector<T> result;
        result.reserve(list.size());
        std::vector<T> copy = list;
        while (!copy.empty()) {
            const int at = vm::Random::Range(0, static_cast<int>(copy.size()));
            result.push_back(copy[at]);
            copy.erase(copy.begin() + at);
        }
        return result;
    }

    void Fields(vm::FieldVisitor& v) override;
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;
    void OnDestroy() override;
    // The engine tears down without hooks at the end; never leave the instance dangling.
    ~ManagerContent() override {
        if (instance == this) instance = nullptr;
    }

private:
    void LoadPicturesManifest();
    void LoadSkinsManifest();
    std::set<size_t> reportedSkins_; // skins whose missing pictures were logged
    void BuildItems();
    void BuildPoses();
    void BuildSkins();
    void BuildDestructibles();
    void BuildArenas();
    void BuildGems();
    void BuildMaterials();
    // Runs `fn` with the list of a goal kind.
    template <class Fn>
    void WithKindList(GoalKind kind, Fn&& fn) {
        switch (kind) {
        case kItem: fn(items); break;
        case kPose: fn(poses); break;
        case kSkin: fn(skins); break;
        case kArena: fn(arenas); break;
        case kGem: fn(gems); break;
        case kMaterial: fn(materials); break;
        default: break;
        }
    }
    bool& WillUnlock(GoalKind kind);
    void ClearWillUnlock();
    template <class List>
    void UnlockFrom(List& list, GoalKind kind, int id);

    bool unlockEverythingDone_ = false;
};
