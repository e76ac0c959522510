/*
 * Drives the aim marker in two modes: resting on the fighter's gem, or flying by joystick while
 * the pointer is held. Update first rules out the cases where the marker has no part to play, then
 * hands the movement to Step, which needs no state of the object.
 */
#include "world/StayInsideOfScreen.h"

#include "controls/ManagerInput.h"
#include "engine/core/Input.h"
#include "fighters/BuildCharacter.h"
#include "flow/ManagerGameplay.h"
#include "flow/ManagerScene.h"
#include "progression/ManagerData.h"
#include "progression/MatchMode.h"

using namespace vm;


Camera* StayInsideOfScreen::SceneCamera() {
    if (Camera* c = ManagerScene::sceneCamera.get()) return c;
    if (!camera_) camera_ = Camera::main();
    return camera_.get();
}

// Each axis is limited separately, so a marker pushed into a corner is corrected on both. For
// example, from x 7 with axes (1, 0), speed 4 and dt 0.5 it reaches 9; if the right edge is at 8,
// it ends at 8. Three corners are enough only while the view is not rotated.
Vec3 StayInsideOfScreen::Step(Vec3 p, Vec2 axes, float speed, float dt, const Camera& camera) {
    p = p + Vec3(axes.x, axes.y, 0) * (speed * dt);
    const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    const Vec2 bottomRight = camera.ScreenToWorldPoint({w, 0});
    const Vec2 bottomLeft = camera.ScreenToWorldPoint({0, 0});
    const Vec2 topLeft = camera.ScreenToWorldPoint({0, h});
    if (p.x > bottomRight.x) p = {bottomRight.x, p.y, 0};
    if (p.x < bottomLeft.x) p = {bottomLeft.x, p.y, 0};
    if (p.y > topLeft.y) p = {p.x, topLeft.y, 0};
    if (p.y < bottomLeft.y) p = {p.x, bottomLeft.y, 0};
    return p;
}

void StayInsideOfScreen::Update() {
    if (!ManagerData::isUsingJoystick()) return;
    // In a duel the marker with side -1 stops here; in the single game those with side 0 or 1 do.
    if ((side >= 0) != MatchMode::duel) return; // the single game's marker, or a duel side's
    ManagerGameplay* match = ManagerGameplay::instance;
    Player* controller = match ? (side == 1 ? match->rightPlayer.get() : match->player.get()) : nullptr;
    Character* fighter = controller ? controller->character.get() : nullptr;
    if (!fighter || fighter->isDefeated || fighter->isCustomizeable) return;

    // `side` is used as an index, so a duel marker's value must stay within 0 and 1.
    const bool held = side >= 0 ? ManagerInput::sides[side].hasHold : ManagerInput::hasHold;
    if (!held) {
        // Resting on the gem makes every new hold start from the fighter.
        if (GameObject* gem = fighter->gem.get()) transform().SetPosition(gem->transform.position());
        return;
    }
    // Guns hide the joystick; a melee weapon is what the fighter flies with, so the marker moves.
    if (fighter->hasItems()) return;

    Camera* cam = SceneCamera();
    if (!cam) return;
    const Joystick* stick = simpleJoystick.get();
    // Without a joystick the axes are zero, but Step still pulls the marker back into view.
    const Vec2 axes = stick ? Vec2{stick->Horizontal(), stick->Vertical()} : Vec2{};
    Transform& t = transform();
    // Mixes the world x and y with the local z, and the result is written back the same way, so z
    // changes only when Step corrects an edge.
    const Vec3 world{t.position(), t.localPosition.z};
    const Vec3 next = Step(world, axes, movementSpeed, Time::deltaTime(), *cam);
    t.SetPosition(next.xy());
    t.localPosition.z = next.z;
}
