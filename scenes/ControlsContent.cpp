#include "scenes/ControlsContent.h"

#include "controls/FightControls.h"
#include "controls/ManagerInput.h"
#include "engine/ui/Joystick.h"
#include "fighters/Gem.h"
#include "progression/ManagerContent.h"
#include "ui/ManagerUserInterface.h"
#include "ui/Screens.h"
#include "ui/UIGameplay.h"
#include "world/StayInsideOfScreen.h"

using namespace vm;

namespace {

constexpr float kStickSpeed = 9; // world units a second at full deflection

// The node a screen file laid out, with a line when the file lacks it.
GameObject* Node(GameObject* root, const char* name) { return screens::Require(root, name); }

// A control of the player's: taps on it are not aims.
Button* Control(GameObject* root, const char* name) {
    GameObject* obj = Node(root, name);
    if (!obj) return nullptr;
    obj->AddComponent<CommonOnScreenControl>();
    Button* b = obj->GetComponent<Button>();
    return b ? b : obj->AddComponent<Button>();
}

Joystick* WireJoystick(GameObject* hud) {
    // Anywhere on the screen: the ring appears under the finger. First on the HUD, so the
    // buttons above it take their own taps.
    GameObject* area = Node(hud, "joystick");
    if (!area) return nullptr;
    auto* stick = area->AddComponent<Joystick>();
    stick->floating = true;
    area->AddComponent<CommonOnScreenControl>();
    return stick;
}

GameObject* WireJumpArrows(GameObject* hud) {
    GameObject* root = Node(hud, "uiControls");
    if (!root) return nullptr;
    auto* controls = root->AddComponent<UIControls>(); // wakes with the HUD, its arrows set
    controls->jumpButtons = ObjRef(Node(root, "jumpButtons"));
    controls->jumpLeft = Control(root, "Jump Left");
    controls->jumpRight = Control(root, "Jump Right");
    return root;
}

// A template of power controls from its screen file.
GameObject* PowerControls(const std::string& name, const std::string& screen) {
    GameObject* root = Engine::Get().CreateTemplate(name);
    RectTransform* rt = RectTransform::Of(root);
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 1};
    rt->sizeDelta = {0, 0};
    screens::Build(screen, root);
    return root;
}

} // namespace

namespace controls_content {

void BuildPlayerControls(GameObject* managers, GameObject* hud, ManagerUserInterface* registry) {
    Engine& eng = Engine::Get();
    auto* input = managers->AddComponent<ManagerInput>();
    Joystick* stick = WireJoystick(hud);
    if (stick) input->joystick = stick->gameObject();
    GameObject* marker = eng.CreateObject("joystickDrag", managers);
    auto* stay = marker->AddComponent<StayInsideOfScreen>();
    stay->movementSpeed = kStickSpeed;
    stay->simpleJoystick = stick;
    input->joystickDrag = marker;

    // The gem gauge is the HUD's own (UIGameplay takes gemIcon and gemFill).
    GameObject* controls = WireJumpArrows(hud);
    if (registry) registry->uiControls = controls;
}

void BindDuelSticks(GameObject* managers, GameObject* duelHud) {
    ManagerInput* input = managers->GetComponent<ManagerInput>();
    if (!input) return;
    const char* names[2] = {"duelStickLeft", "duelStickRight"};
    for (int side = 0; side < 2; ++side) {
        GameObject* area = Node(duelHud, names[side]);
        if (!area) continue;
        // No raycast target: the side's finger feeds it, never the UI's pointer.
        auto* stick = area->AddComponent<Joystick>();
        stick->floating = true;
        input->duelSticks[side] = area;
        GameObject* marker = Engine::Get().CreateObject(side == 0 ? "duelDragLeft" : "duelDragRight", managers);
        auto* stay = marker->AddComponent<StayInsideOfScreen>();
        stay->movementSpeed = kStickSpeed;
        stay->simpleJoystick = stick;
        stay->side = side;
        input->duelDrags[side] = marker;
    }
}

void BuildGemTemplates(ManagerContent& content) {
    Engine& eng = Engine::Get();

    GameObject* jumps = PowerControls("Jump Gem Controls", "gem_jump_controls");
    auto* uiJumps = jumps->AddComponent<UIJumps>();
    uiJumps->button1 = Control(jumps, "button1");
    uiJumps->button2 = Control(jumps, "button2");

    GameObject* strikes = PowerControls("Fight Gem Controls", "gem_fight_controls");
    auto* uiMelee = strikes->AddComponent<UIMelee>();
    uiMelee->punch = Control(strikes, "punch");
    uiMelee->kick = Control(strikes, "kick");

    auto gemKind = [&](const std::string& name, const std::string& icon, GameObject* controls) {
        GameObject* t = eng.CreateTemplate(name);
        auto* gem = t->AddComponent<Gem>();
        gem->icon = icon;
        gem->maximumEnergy = 1;
        gem->userInterfaceTemplate = controls;
        return ObjRef(t);
    };
    content.gemsTemplates = {gemKind("Jump Gem", "Gem Normal", jumps), gemKind("Fight Gem", "Gem Melee", strikes)};
}

} // namespace controls_content
