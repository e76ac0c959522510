#pragma once
// The fight HUD: souls, the goal line, the pause button, the manual slow-motion switch and the gem
// gauge. Its layout is content/screens/hud.json; Bind finds the nodes by their field names.
// Time control owns the manual slow motion the switch turns on and off; the HUD tints the switch.
#include <string>

#include "engine/core/Engine.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Widgets.h"

class UIGameplay : public vm::Component {
    VM_COMPONENT(UIGameplay)
public:
    static inline UIGameplay* instance = nullptr;

    vm::Ref<vm::UIText> souls, goal, goalDescription;
    vm::ObjRef goalMessage, goalResetButton, pause;
    vm::Ref<vm::Image> gem, gemIcon, gemFill;
    vm::Ref<vm::Outline> outline; // of the gem indicator
    vm::Ref<vm::Image> playerGemPointer, playerPointerShadow, AIGemPointer, aiPointerShadow;
    vm::ObjRef charactersFinder; // the markers that point at the fighters; hidden under the pause menu
    vm::Ref<vm::InputField> slowMotionField;
    vm::Ref<vm::Image> manualSlowMotionIcon;
    vm::Color disabledManualSlowmotionColor{0.55f, 0.55f, 0.6f, 1};

    void Fields(vm::FieldVisitor& v) override;
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void LateUpdate() override;

    // Takes the nodes of a built HUD screen by their names.
    void Bind(vm::GameObject* screenRoot);
    // Toggles time control's manual slow motion at the typed scale; the switch passes true.
    void SwitchSlowMotion(bool tappedByPlayer);
    void Pause();

    // The goal sentence for a price, name and group in a language ("Russian", else English).
    static std::string GoalLine(int souls, const std::string& name, const std::string& group, const std::string& language);
    // The time scale a typed value gives: the number when it lies within 0..2, else 0.1.
    static float TypedTimeScale(const std::string& typed);
    // Handlers of the HUD screen, by the names its file gives them (before the screen is built).
    static void RegisterHandlers();

private:
    void SceneLoaded();
    void TintSlowMotionIcon(bool on);
    void ShowGemGauge(); // the player's gem core: its icon and its gauge
    float TypedScale() const;
};
