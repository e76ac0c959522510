#pragma once
// The match manager: what is fought where. It runs the menu's background demo, the tutorial and
// play, builds the two fighters and the props of every arena, and loads the next arena a short
// while after a round has ended. It lives in the start scene and survives every load.
#include <array>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Event.h"
#include "progression/ManagerContent.h"
#include "progression/MatchMode.h"

class Character;
class Player;
class AI;

class ManagerGameplay : public vm::Component {
    VM_COMPONENT(ManagerGameplay)
public:
    static constexpr int kStartScene = 2;
    static constexpr int kCustomizationArena = 3;
    static constexpr int kFirstFightArena = 4;

    static inline ManagerGameplay* instance = nullptr;
    static inline int roundsPlayed = 0;
    // Set by the consent page: the start scene goes straight to play (the tutorial for a record
    // that has not seen it) instead of the menu's demo. Used once.
    static inline bool playFirst = false;
    // Play was chosen over the menu's demo; the screens put the demo's layer away.
    static inline vm::Event<> OnPlayStarted;
    // Set by --duel: the start scene goes straight into a duel instead of the menu's demo.
    static inline bool duelFirst = false;
    // A duel is won by the first side to win this many rounds.
    static constexpr int kDuelRoundsToWin = 5;
    // A duel was won (winner 0 left, 1 right): its results are shown. Back in the menu: raised
    // with -1 so the results go away.
    static inline vm::Event<int> OnDuelEnded;
    // A round nobody can win any more (the last parts of a doll wedged where neither side's
    // weapons reach) is decided: once the fight has gone this many game seconds without damage to
    // either fighter, or in the demo once a round has lasted kDemoRoundSeconds, the fighter with
    // fewer body parts left loses its gem.
    static constexpr float kQuietRoundSeconds = 30;
    static constexpr float kDemoRoundSeconds = 100;

    int gameMode = 3; // 1 melee only, 2 weapons only, 3 normal
    bool& isDemo = MatchMode::demo; // kept below, where the souls and the catalogue read it; true at construction
    bool isTutorial = false;
    bool& isDuel = MatchMode::duel; // two people, one on each side
    int duelScore[2] = {0, 0};      // rounds won by the left and the right side
    bool isReadyForNextArena = false;
    float timer = 0;
    float nextArenaDelay;

    vm::Ref<Character> leftCharacter;
    vm::Ref<Character> rightCharacter;
    vm::Ref<Player> player;
    vm::Ref<Player> rightPlayer; // the second person's controller in a duel, else none
    vm::Ref<AI> ai;

    // What the player's fighter got with random equipment; a copycat opponent copies it.
    vm::ObjRef playerRandomBackWeapon, playerRandomFrontWeapon, playerRandomMeleeWeapon;
    int playerRandomPose = 0;
    ManagerContent::SkinStruct playerRandomSkin; // a copy: the catalogue may be rebuilt meanwhile
    bool hasPlayerRandomSkin = false;

    vm::ObjRef giftGemTemplate;

    // How one fighter is dressed, in catalogue positions. BuildCharacter decides it (with every
    // random draw), then puts it on the new fighter.
    struct Loadout {
        enum class Clothing { Keep, WholeSkin, PlayerPieces, RandomPieces };
        int backItem = -1;  // given to the back arm; -1 nothing
        int frontItem = -1; // given to the front arm; -1 nothing
        int meleeItem = -1; // stowed; -1 nothing
        int pose = 0;       // pose number to apply; 0 keeps the template's
        Clothing clothing = Clothing::Keep;
        int skin = -1;                     // WholeSkin: position in skins
        std::array<int, 6> pieces{};       // RandomPieces: skins A to F
        std::array<int, 3> materials{};    // ChangeMaterial calls, in order
        int materialCount = 0;
        bool isPlayer = false;

        void AddMaterial(int m) {
            if (materialCount < static_cast<int>(materials.size())) materials[materialCount++] = m;
        }
    };

    ManagerGameplay();
    ~ManagerGameplay() override { MatchMode::demo = MatchMode::duel = false; } // no match manager, no demo

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("gameMode", gameMode);
        v.Visit("nextArenaDelay", nextArenaDelay);
        v.Visit("giftGemTemplate", giftGemTemplate);
    }
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void StartPlaying();
    void StartTutorial();
    // Two people on one device: a duel of rounds in the fight arenas until a side has won
    // kDuelRoundsToWin. The menu's "2 Players" and --duel start it.
    void StartDuel();
    // The results screen's choices: the same duel again from 0 : 0, or back to the menu's demo.
    void Rematch();
    void BackToMenu();
    bool isDuelOver() const { return isDuel && duelOver_; }
    void LoadNextRandomUnlockedArena();
    void LoadCustomizationArena();
    void SpawnGiftGem();
    // Creates, dresses and returns one fighter (none when there is no fighter template).
    Character* BuildCharacter(bool isPlayer, vm::Vec2 spawnPosition);
    void GetEverythingReady();
    void CharacterDeath(Character* character);

    // The dress of the next fighter, with every random draw BuildCharacter makes, in its order.
    // It also remembers the player's random equipment. Public for tests.
    Loadout PlanLoadout(bool isPlayer);
    // The build index range of the demo: 4 up to, not including, the number of scenes.
    static int RandomDemoArenaIndex();

    // What a round takes over from the rounds before it: the mode, and the player's remembered
    // random equipment a copycat opponent copies. A recorded round keeps it; playback puts it back.
    struct Carried {
        int gameMode = 3;
        bool isTutorial = false;
        int back = -1, front = -1, melee = -1, skin = -1; // catalogue positions, -1 none
        int pose = 0;
        bool hasSkin = false;
        // A duel's rounds carry the duel and its score.
        bool isDuel = false, duelOver = false;
        int duelScore[2] = {0, 0};
    };
    Carried CarriedState() const;
    void RestoreCarried(const Carried& c);

    // True while the menu's background demo runs (and when there is no match manager yet).
    static bool IsDemo() { return !instance || instance->isDemo; }

private:
    void LoadNextRandomDemoArena();
    void LoadLevel(int buildIndex);
    void PlaceProps(float d, float y);
    void ApplyLoadout(Character& fighter, const Loadout& loadout);
    void StowMeleeWeapon(Character& fighter, const vm::GameObject* meleeTemplate);
    void ReportBuilt(const Character& fighter, const Loadout& loadout, vm::Vec2 spawnPosition);
    void DecideStalledRound();

    // Positions behind the remembered random equipment (-1 none), for the copycat and the log.
    int playerRandomBackPosition_ = -1, playerRandomFrontPosition_ = -1, playerRandomMeleePosition_ = -1;
    int playerRandomSkinPosition_ = -1;
    bool roundEnded_ = false;
    bool duelOver_ = false;
    void DuelRoundEnded(const Character& loser);
    int sceneIndex_ = -1; // of the scene being set up
    double roundStart_ = 0; // game time the fighters were built
};
