#pragma once
// The pause and settings menu. Every control writes its value at once into the settings or the
// player data; a few changes make Continue load a fresh arena. Closing the menu saves and
// flushes the record, so a kill after Continue loses nothing the player has set.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Event.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Widgets.h"

class UIPause : public vm::Component {
    VM_COMPONENT(UIPause)
public:
    static inline UIPause* instance = nullptr;

    // Sub-pages.
    vm::ObjRef gameplaySettings, gameSettings, credits, privacyPolicy;
    // The six value controls and their labels.
    vm::Ref<vm::Slider> sliderDifficulty, sliderTime, sliderMode, sliderBounce, sliderHealth, opponentSetting;
    vm::Ref<vm::UIText> difficulty, timeText, modeText, sliderBounceText, sliderHealthText, opponentSettingValueText;
    // One switch per on/off setting.
    vm::Ref<vm::Toggle> joystickToggle, soundsToggle, musicToggle, muzzleFlashesToggle, containersToggle, chipsToggle,
        garbageToggle, ammoToggle, randomAIClothes, talking, destructibles, juice, shakingToggle;
    vm::Ref<vm::UIText> musicTrackName;
    // The opponent's chosen equipment and the arrows that change it.
    vm::Ref<vm::UIText> opponentBackArm, opponentFrontArm, opponentSpine, opponentPose, opponentSkin, opponentMaterial;
    vm::ObjRef opponentBackArmButton, opponentFrontArmButton, opponentSpineButton, opponentPoseButton,
        opponentSkinButton, opponentMaterialButton;
    vm::ObjRef ZOLTButton, ZOLTButtonCover;
    vm::Ref<vm::Button> watchAdButton;
    // Off in a duel, with their disabled look: the tutorial and the customization arena are one
    // person's, and would end the duel under both players.
    vm::Ref<vm::Button> editCharacterButton, resetTutorialButton;

    int currentLanguageIndex = 0;
    int prevMode = 3;
    bool hasChangedOpponentSettings = false;
    bool hasSwitchedAmmoMode = false;

    // The front label under a two-handed back weapon.
    static inline const vm::Color kGreyedOut{0.55f, 0.55f, 0.55f, 1};

    // The ad pacing, above the screens, registers what it offers while it lives; without it the
    // video button stays disabled.
    class RewardedVideoOffer {
    public:
        virtual ~RewardedVideoOffer() = default;
        virtual bool RewardedVideoReady() const = 0;
    };
    static inline const RewardedVideoOffer* rewardedVideo = nullptr;
    // The watch-ad button was pressed with a video ready: the ad pacing shows it.
    static inline vm::Event<> OnWatchAd;

    static constexpr const char* kVisitedZoltKey = "Visited ZOLT page";

    // Sliders.
    void ChangeDifficulty();
    void ChangeGameplaySpeed();
    void ChangeGameMode();
    void ChangeBounce();
    void ChangeHealth();
    void SwitchOpponentMode();

    // Switches; the flagged ones act only when playerAction is true (their controls pass true).
    void SwitchSounds();
    void SwitchMusic();
    void SwitchFlashes();
    void SwitchContainers();
    void SwitchChips();
    void SwitchGarbage();
    void SwitchAmmo(bool playerAction);
    void SwitchJoystick();
    void SwitchShaking(bool playerAction);
    void Talking(bool playersAction);
    void SwitchRandomAIClothes(bool playersAction);
    void SwitchDestructibles(bool playersAction);
    void SwitchJuice(bool playersAction);

    // Opponent equipment arrows: step is +1 or -1.
    void ChangeOpponentBackArm(int step);
    void ChangeOpponentFrontArm(int step);
    void ChangeOpponentSpine(int step);
    void ChangeOpponentPose(int step);
    void ChangeOpponentSkin(int step);
    void ChangeOpponentMaterial(int step);
    void RefreshOpponentLabels();

    void PrevLanguage();
    void NextLanguage();
    void ChangeLanguage(const std::string& language);

    void NextTrack();
    void PrevTrack();
    void WatchAdGetSouls();
    void ChangeConsent();
    void ResetTutorial();
    void EditCharacter();
    void OfferOnePersonControls(); // the tutorial and customization, off in a duel
    void Continue();
    void Quit();
    static void Open(vm::GameObject* panel);
    static void Close(vm::GameObject* panel);
    static void OpenChosenObject(vm::GameObject* object) { Open(object); }
    static void CloseChosenObject(vm::GameObject* object) { Close(object); }
    void Twitter();
    void Blog();
    void VisitZOLT();

    // Every handler by the name a screen gives its control: "UIPause.Continue",
    // "UIPause.ChangeOpponentPose(1)", "UIPause.SwitchShaking(true)", "UIPause.Open(credits)".
    std::map<std::string, std::function<void()>> Handlers();
    // Registers them with the screen loader ("UIPause.ChangeOpponentPose" with its argument);
    // done before the menu's screen is built, undone when the menu goes.
    void RegisterScreenHandlers();
    // Takes every field from the node of the same name under the built screen. The names of
    // fields without a node are returned (the screen should have them all).
    std::vector<std::string> BindScreen(vm::GameObject* screenRoot);

    // The difficulty label of a stored difficulty in a language.
    static std::string DifficultyText(int difficulty, const std::string& language);
    // A slider's value as its label shows it: whole numbers plain, the speed with three decimals.
    static std::string WholeNumberText(float value);
    static std::string SpeedText(float value);

    void Fields(vm::FieldVisitor& v) override;
    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;
    ~UIPause() override;

private:
    // Runs once per scene, the first time the menu is enabled there.
    void StartMenu();
    void ShowOpponentArrows(bool on);
    void SetText(const vm::Ref<vm::UIText>& label, const std::string& text);
    void ShowFrontArmGreyed(bool greyed);
    void OpenLink(const char* settingKey, const char* what);

    bool started_ = false;
    bool sceneChanged_ = false;
};
