/*
 * Builds the on-screen controls from code: the joystick, gem gauge and jump arrows of the HUD, and
 * the two gem templates with their button panels. BuildPlayerControls links the joystick to
 * ManagerInput and to a marker object that reads it, then hands the arrows to the registry.
 * BuildGemTemplates makes each panel before its gem, because the gem stores the panel as its
 * userInterfaceTemplate. The code here creates objects and fills in fields; what a press does is
 * decided by the components attached.
 */
#include "content/ControlsContent.h"

#include "content/SceneKit.h"
#include "controls/FightControls.h"
#include "controls/ManagerInput.h"
#include "engine/ui/Joystick.h"
#include "fighters/Gem.h"
#include "progression/ManagerContent.h"
#include "ui/ManagerUserInterface.h"
#include "ui/UIGameplay.h"
#include "world/StayInsideOfScreen.h"

using namespace vm;

namespace {

constexpr float kStickSpeed = 9; // world units a second at full deflection

// A round picture button without a label.
Button* PictureButton(GameObject* parent, const std::string& name, const std::string& picture, Vec2 anchor,
                      Vec2 position, float size) {
    // Using one anchor for both corners pins the button to a single point of its parent, so it
    // keeps its square size.
    GameObject* obj = kit::Rect(parent, name, anchor, anchor, position, {size, size});
    kit::Image(obj, picture)->preserveAspect = true;
    obj->AddComponent<CommonOnScreenControl>();
    return obj->AddComponent<Button>();
}

Joystick* BuildJoystick(GameObject* hud) {
    // Anywhere on the screen: the ring appears under the finger.
    GameObject* area = kit::Fill(hud, "joystick");
    // The area has no picture and a clear colour: it is there to catch touches for the Joystick it
    // carries.
    kit::Image(area, "", Color::Clear());
    GameObject* ring = kit::Rect(area, "Background", {0, 0}, {0, 0}, {0, 0}, {300, 300});
    // The ring and knob are only drawn; as raycast targets they could take a touch meant for the
    // area beneath them.
    kit::Image(ring, "Joystick Ring")->raycastTarget = false;
    GameObject* knob = kit::Rect(ring, "Handle", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {130, 130});
    kit::Image(knob, "Joystick Knob")->raycastTarget = false;
    auto* stick = area->AddComponent<Joystick>();
    stick->floating = true;
    area->AddComponent<CommonOnScreenControl>();
    // Starts inactive, so it catches no touches until it is switched on.
    area->SetActive(false);
    return stick;
}

void BuildGemGauge(GameObject* hud) {
    auto* ui = hud->GetComponent<UIGameplay>();
    // The anchor and the last argument both name the top left corner, so {40, -40} is the gap from
    // the HUD's corner to the gauge's.
    GameObject* gem = kit::Rect(hud, "gem", {0, 1}, {0, 1}, {40, -40}, {150, 150}, {0, 1});
    kit::Image(gem, "Gem Gauge Back")->raycastTarget = false;
    GameObject* icon = kit::Rect(gem, "gemIcon", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {120, 120});
    Image* iconImage = kit::Image(icon, "", {0.35f, 0.35f, 0.4f, 0.8f});
    iconImage->raycastTarget = false;
    iconImage->preserveAspect = true;
    // Same size and centre as the icon and created after it, so the filling picture covers the dim
    // one as the amount rises from 0.
    GameObject* fill = kit::Rect(gem, "gemFill", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {120, 120});
    Image* fillImage = kit::Image(fill, "");
    fillImage->raycastTarget = false;
    fillImage->preserveAspect = true;
    fillImage->type = Image::Type::Filled;
    fillImage->fillMethod = Image::FillMethod::Vertical;
    fillImage->fillAmount = 0;
    // A HUD without UIGameplay still gets the gauge, only without the link that lets it be
    // updated.
    if (ui) {
        ui->gemIcon = iconImage;
        ui->gemFill = fillImage;
    }
}

// The arrows hang one level below the object with UIControls. Hiding them therefore leaves that
// component enabled, with its Update and its scene-load listener, which shows them again.
GameObject* BuildJumpArrows(GameObject* hud) {
    GameObject* root = kit::Fill(hud, "uiControls");
    auto* controls = root->AddComponent<UIControls>();
    GameObject* arrows = kit::Fill(root, "jumpButtons");
    controls->jumpButtons = arrows;
    // UIControls::Awake binds both buttons and passes over a null one without a word, so they must
    // be set by the time it runs.
    controls->jumpLeft = PictureButton(arrows, "Jump Left", "Jump Arrow Left", {0, 0}, {150, 150}, 190);
    controls->jumpRight = PictureButton(arrows, "Jump Right", "Jump Arrow Right", {1, 0}, {-150, 150}, 190);
    return root;
}

// The root is stretched over its whole parent, so a button anchored at {0.5, 0} sits relative to
// the middle of the bottom edge.
GameObject* PowerControls(const std::string& name) {
    GameObject* root = Engine::Get().CreateTemplate(name);
    RectTransform* rt = RectTransform::Of(root);
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 1};
    return root;
}

} // namespace

namespace controls_content {

void BuildPlayerControls(GameObject* managers, GameObject* hud, ManagerUserInterface* registry) {
    Engine& eng = Engine::Get();
    auto* input = managers->AddComponent<ManagerInput>();
    // Built first: under everything else on the HUD, so the buttons above take their own taps.
    Joystick* stick = BuildJoystick(hud);
    input->joystick = stick->gameObject();
    GameObject* marker = eng.CreateObject("joystickDrag", managers);
    auto* stay = marker->AddComponent<StayInsideOfScreen>();
    stay->movementSpeed = kStickSpeed;
    stay->simpleJoystick = stick;
    input->joystickDrag = marker;

    BuildGemGauge(hud);
    GameObject* controls = BuildJumpArrows(hud);
    // The registry is optional: without it the arrows are built all the same.
    if (registry) registry->uiControls = controls;
}

void BuildGemTemplates(ManagerContent& content) {
    Engine& eng = Engine::Get();

    GameObject* jumps = PowerControls("Jump Gem Controls");
    auto* uiJumps = jumps->AddComponent<UIJumps>();
    // The centres are 260 apart and each button is 170 wide, which leaves 90 between them.
    uiJumps->button1 = PictureButton(jumps, "button1", "Jump Arrow Left", {0.5f, 0}, {-130, 200}, 170);
    uiJumps->button2 = PictureButton(jumps, "button2", "Jump Arrow Right", {0.5f, 0}, {130, 200}, 170);

    GameObject* strikes = PowerControls("Fight Gem Controls");
    auto* uiMelee = strikes->AddComponent<UIMelee>();
    uiMelee->punch = PictureButton(strikes, "punch", "Punch", {0.5f, 0}, {-130, 200}, 170);
    uiMelee->kick = PictureButton(strikes, "kick", "Kick", {0.5f, 0}, {130, 200}, 170);

    auto gemKind = [&](const std::string& name, const std::string& icon, GameObject* controls) {
        GameObject* t = eng.CreateTemplate(name);
        auto* gem = t->AddComponent<Gem>();
        gem->icon = icon;
        gem->maximumEnergy = 1;
        gem->userInterfaceTemplate = controls;
        return ObjRef(t);
    };
    // Assigns the whole list, replacing any gem templates the content held before.
    content.gemsTemplates = {gemKind("Jump Gem", "Gem Normal", jumps), gemKind("Fight Gem", "Gem Melee", strikes)};
}

} // namespace controls_content
