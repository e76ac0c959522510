// Two people on one device: the menu's "2 Players", each side's own fingers, the gamepad of the
// right-hand fighter, rounds to 5 and a record the duel leaves alone.
#include <SDL.h>

#include "PlayFixture.h"
#include "app/SdlGamepad.h"
#include "engine/core/Input.h"
#include "engine/physics/Joints.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/UI.h"
#include "progression/ManagerData.h"
#include "ui/UIDuel.h"
#include "ui/UIPause.h"

using namespace vm;

namespace {

Vec2 Pos(const GameObject* o) { return o ? o->transform.position() : Vec2{0, 0}; }

struct DuelFixture : PlayFixture {
    // Waits for the menu over the demo.
    bool menuSeen = false;
    bool MenuUp() {
        if (menuSeen) return true;
        menuSeen = true;
        return (FramesUntil([&] { return ManagerScene::instance->currentSceneIndex >= 4; }, 600) && CurtainUp()) ||
               Fail("the demo arena never came");
    }
    // Presses "2 Players" with the pointer, then waits for the first arena.
    bool PressPlayTwo() {
        const ManagerUserInterface* ui = ManagerUserInterface::instance;
        const GameObject* menu = ui ? ui->uiDemo.get() : nullptr;
        const Transform* two = menu ? menu->transform.Find("PlayTwo") : nullptr;
        if (!two) return Fail("no PlayTwo control on the menu");
        if (!MenuUp()) return false;
        Tap(CentreOf(two->gameObject()));
        return NextArena() || Fail("no arena after 2 Players");
    }
    Character* Left() { return Match().leftCharacter.get(); }
    Character* Right() { return Match().rightCharacter.get(); }
    Player* RightPlayer() { return Match().rightPlayer.get(); }
    // Ends the round as a broken gem does.
    static void BreakGem(Character& c) {
        for (Limb* l : c.gameObject()->GetComponentsInChildren<Limb>(true))
            if (l->isVital && !l->isDeactivated) {
                l->Damage(l->transform().position(), l->health + 1, true, false);
                return;
            }
    }
    int CountSide(const std::string& kind, const std::string& side) const {
        int n = 0;
        for (const auto& e : events)
            if (e.value("event", "") == "player_action" && e.value("kind", "") == kind && e.value("side", "") == side) ++n;
        return n;
    }
    std::vector<bool> Unlocks() const {
        std::vector<bool> out;
        const ManagerContent* c = ManagerContent::instance;
        for (const auto& i : c->items) out.push_back(i.isUnlocked);
        for (const auto& i : c->skins) out.push_back(i.isUnlocked);
        for (const auto& i : c->poses) out.push_back(i.isUnlocked);
        for (const auto& i : c->arenas) out.push_back(i.isUnlocked);
        return out;
    }
};

SDL_Event PadEvent(Uint32 type, int what, int value = 0) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_CONTROLLERAXISMOTION) {
        e.caxis.which = 0;
        e.caxis.axis = static_cast<Uint8>(what);
        e.caxis.value = static_cast<Sint16>(value);
    } else if (type == SDL_CONTROLLERBUTTONDOWN || type == SDL_CONTROLLERBUTTONUP) {
        e.cbutton.which = 0;
        e.cbutton.button = static_cast<Uint8>(what);
    } else {
        e.cdevice.which = 0;
    }
    return e;
}

} // namespace

TEST_F(DuelFixture, TwoPlayersPlaysADuelToFiveThatLeavesTheRecordAlone) {
    SaveDataBundle::saveData.souls = 7;
    ASSERT_TRUE(MenuUp()); // the start has picked its goal
    const auto recordBefore = SaveDataBundle::ToByteArray(SaveDataBundle::saveData);
    const std::vector<bool> unlocksBefore = Unlocks();
    ASSERT_TRUE(PressPlayTwo());
    EXPECT_EQ(Count("duel_start"), 1);
    ASSERT_TRUE(Left() && Right() && RightPlayer());
    EXPECT_EQ(RightPlayer()->side, 1);
    EXPECT_EQ(Match().ai.get(), nullptr) << "no computer plays the right-hand fighter";
    EXPECT_EQ(Right()->GetComponent<AI>(), nullptr);
    const GameObject* panel = UIDuel::instance ? UIDuel::instance->duelPanel.get() : nullptr;
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->activeInHierarchy()) << "the duel's HUD is up";

    // Left, right, then the left side four times more: 5 : 1.
    const bool leftLoses[] = {false, true, false, false, false, false};
    for (bool left : leftLoses) {
        BreakGem(left ? *Left() : *Right());
        if (Count("duel_end") > 0) break;
        ASSERT_TRUE(NextArena());
    }
    EXPECT_EQ(Count("duel_round"), 6);
    ASSERT_EQ(Count("duel_end"), 1);
    const auto& end = *std::find_if(events.begin(), events.end(), [](auto& e) { return e["event"] == "duel_end"; });
    EXPECT_EQ(end["winner"], "left");
    EXPECT_EQ(end["score"], nlohmann::json::array({5, 1}));
    EXPECT_EQ(Count("soul_arrived"), 0) << "no soul flies in a duel";
    EXPECT_EQ(Count("souls_changed"), 0);

    // The results come after the round's delay, over the last arena.
    const GameObject* results = UIDuel::instance->results.get();
    ASSERT_TRUE(results);
    ASSERT_TRUE(FramesUntil([&] { return results->activeInHierarchy(); }, 600));
    EXPECT_EQ(UIDuel::instance->duelFinalScore->text, "5 : 1");
    EXPECT_EQ(UIDuel::instance->duelWinner->text, "The left player wins!");

    EXPECT_EQ(SaveDataBundle::saveData.souls, 7);
    EXPECT_EQ(Unlocks(), unlocksBefore);
    const auto recordAfter = SaveDataBundle::ToByteArray(SaveDataBundle::saveData);
    ASSERT_TRUE(recordBefore && recordAfter);
    if (*recordAfter != *recordBefore) {
        size_t at = 0;
        while (at < recordAfter->size() && at < recordBefore->size() && (*recordAfter)[at] == (*recordBefore)[at]) ++at;
        std::string around(recordAfter->begin() + static_cast<long>(at > 60 ? at - 60 : 0), recordAfter->begin() + static_cast<long>(std::min(at + 10, recordAfter->size())));
        ADD_FAILURE() << "the duel wrote into the record near byte " << at << ": " << around;
    }

    // Menu: back to the demo, the HUD and the results gone.
    Vec2 at;
    ASSERT_TRUE(UI::FindVisibleNode("DuelMenu", {0.5f, 0.5f}, at));
    Tap(at);
    EXPECT_FALSE(results->activeInHierarchy());
    ASSERT_TRUE(FramesUntil([&] { return Match().isDemo && ManagerScene::instance->currentSceneIndex >= 4 &&
                                         !ManagerScene::instance->isLoading; }, 600));
    EXPECT_FALSE(MatchMode::duel);
    Frames(60);
    EXPECT_TRUE(ManagerUserInterface::instance->uiDemo->activeInHierarchy());
    EXPECT_FALSE(ManagerUserInterface::instance->uiGameplay->activeInHierarchy());
}

TEST_F(DuelFixture, RematchStartsAgainFromNil) {
    ASSERT_TRUE(PressPlayTwo());
    for (int i = 0; i < 5; ++i) {
        BreakGem(*Left());
        if (i < 4) {
            ASSERT_TRUE(NextArena());
        }
    }
    ASSERT_TRUE(FramesUntil([&] { return UIDuel::instance->results->activeInHierarchy(); }, 600));
    Vec2 at;
    ASSERT_TRUE(UI::FindVisibleNode("Rematch", {0.5f, 0.5f}, at));
    Tap(at);
    EXPECT_EQ(Count("duel_start"), 2);
    EXPECT_EQ(Match().duelScore[0] + Match().duelScore[1], 0);
    ASSERT_TRUE(NextArena());
    EXPECT_TRUE(MatchMode::duel);
    EXPECT_FALSE(UIDuel::instance->results->activeInHierarchy());
}

TEST_F(DuelFixture, TwoFingersOnOppositeHalvesEachFlyOnlyTheirOwnFighter) {
    SaveDataBundle::saveData.gameMode = 1; // melee only: no guns, fingers on the gems fly the fighters
    SaveDataBundle::saveData.joystick = false;
    ASSERT_TRUE(PressPlayTwo());
    ASSERT_EQ(Match().gameMode, 1);
    Character* left = Left();
    Character* right = Right();
    ASSERT_TRUE(left && right && left->gem && right->gem);
    const Vec2 leftGem = OnScreen(left->gem->transform.position());
    const Vec2 rightGem = OnScreen(right->gem->transform.position());
    ASSERT_LT(leftGem.x, Screen::width() / 2.0f);
    ASSERT_GT(rightGem.x, Screen::width() / 2.0f);

    // Both land in one frame: the first finger is the pointer, the second one beside it.
    Input::SetPointerIsTouch(true);
    Input::SetTouchSupported(true);
    Input::SetPointer(leftGem);
    Input::PressButton(0);
    Input::PressFinger(42, rightGem);
    Frame();
    // Each pulls its own way: the left finger up, the right one up and to the right.
    const Vec2 leftTo = leftGem + Vec2{0, 200};
    const Vec2 rightTo = rightGem + Vec2{150, 250};
    for (int i = 0; i < 10; ++i) {
        Input::SetPointer(leftTo);
        Input::MoveFinger(42, rightTo);
        Frame();
    }
    Player* lp = ThePlayer();
    Player* rp = RightPlayer();
    ASSERT_TRUE(lp && rp);
    ASSERT_TRUE(lp->targetJoint && rp->targetJoint) << "both fighters are held";
    EXPECT_EQ(lp->grabbedLimb->GetComponent<Limb>()->character.get(), left);
    EXPECT_EQ(rp->grabbedLimb->GetComponent<Limb>()->character.get(), right);
    Camera* cam = ManagerScene::sceneCamera.get();
    EXPECT_LT(Vec2::Distance(lp->targetJoint->target(), cam->ScreenToWorldPoint(leftTo)), 0.01f);
    EXPECT_LT(Vec2::Distance(rp->targetJoint->target(), cam->ScreenToWorldPoint(rightTo)), 0.01f);
    EXPECT_EQ(CountSide("grab", "left"), 1);
    EXPECT_EQ(CountSide("grab", "right"), 1);

    // The right finger lifts: only the right fighter is let go.
    Input::ReleaseFinger(42, rightTo);
    Frame();
    EXPECT_FALSE(rp->targetJoint);
    EXPECT_TRUE(lp->targetJoint) << "the other half's finger still holds its fighter";
    EXPECT_EQ(CountSide("release", "right"), 1);
    EXPECT_EQ(CountSide("release", "left"), 0);
    // And the left one, in its turn.
    Input::ReleaseButton(0);
    Frame();
    EXPECT_FALSE(lp->targetJoint);
}

// With the joystick on, each side flies by its own joystick: the ring comes up under its own
// finger on its own half, reads only that finger, and moves only its own fighter's drag point.
TEST_F(DuelFixture, EachSideHasItsOwnJoystickOnItsHalf) {
    SaveDataBundle::saveData.gameMode = 1; // melee only: no guns, so the joysticks show
    ASSERT_TRUE(ManagerData::isUsingJoystick());
    ASSERT_TRUE(PressPlayTwo());
    Frame();
    ManagerInput* input = ManagerInput::instance;
    const float half = Screen::width() / 2.0f;
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        ASSERT_TRUE(input->duelSticks[s] && input->duelSticks[s]->activeInHierarchy()) << "each side's joystick is up";
        ASSERT_TRUE(input->DragMarker(s));
        const Rect r = input->duelSticks[s]->GetComponent<RectTransform>()->ScreenRect();
        EXPECT_NEAR(r.x, s == 0 ? 0.0f : half, 1.0f) << "its own half";
        EXPECT_NEAR(r.w, half, 1.0f);
    }
    EXPECT_FALSE(input->joystick->activeInHierarchy()) << "the single game's joystick, over the whole screen, is off";
    EXPECT_NE(input->DragMarker(0), input->DragMarker(1));

    // Both fingers land in one frame, away from the fighters and the arrows; then the left one
    // pushes up and the right one to the right.
    const Vec2 atL{Screen::width() * 0.25f, Screen::height() * 0.5f};
    const Vec2 atR{Screen::width() * 0.75f, Screen::height() * 0.5f};
    Input::SetTouchSupported(true);
    Input::SetPointerIsTouch(true);
    Input::SetPointer(atL);
    Input::PressButton(0);
    Input::PressFinger(42, atR);
    Frame();
    ASSERT_TRUE(input->isDuelStickTouched(0) && input->isDuelStickTouched(1));
    const GameObject* ringR = input->duelSticks[1]->children().front();
    ASSERT_TRUE(ringR->activeSelf());
    EXPECT_LT(Vec2::Distance(CentreOf(ringR), atR), 2.0f) << "the ring comes up under the right finger";
    const Vec2 startL = Pos(input->DragMarker(0)), startR = Pos(input->DragMarker(1));
    for (int i = 0; i < 20; ++i) {
        Input::SetPointer(atL + Vec2{0, 200});
        Input::MoveFinger(42, atR + Vec2{200, 0});
        Frame();
    }
    const Joystick* stickL = input->duelSticks[0]->GetComponent<Joystick>();
    const Joystick* stickR = input->duelSticks[1]->GetComponent<Joystick>();
    EXPECT_NEAR(stickL->Horizontal(), 0, 0.01f);
    EXPECT_GT(stickL->Vertical(), 0.9f);
    EXPECT_GT(stickR->Horizontal(), 0.9f);
    EXPECT_NEAR(stickR->Vertical(), 0, 0.01f);
    const Vec2 nowL = Pos(input->DragMarker(0)), nowR = Pos(input->DragMarker(1));
    EXPECT_GT(nowL.y - startL.y, 1.0f) << "the left drag point went up";
    EXPECT_NEAR(nowL.x, startL.x, 0.05f);
    EXPECT_GT(nowR.x - startR.x, 1.0f) << "the right one went right";
    EXPECT_NEAR(nowR.y, startR.y, 0.05f);
    Player* lp = ThePlayer();
    Player* rp = RightPlayer();
    ASSERT_TRUE(lp->targetJoint && rp->targetJoint) << "both fighters fly";
    EXPECT_EQ(rp->grabbedLimb->GetComponent<Limb>()->character.get(), Right());
    EXPECT_LT(Vec2::Distance(lp->targetJoint->target(), nowL), 1e-3f);
    EXPECT_LT(Vec2::Distance(rp->targetJoint->target(), nowR), 1e-3f);

    // The right finger lifts: only its joystick and its fighter let go.
    Input::ReleaseFinger(42, atR + Vec2{200, 0});
    Frame();
    EXPECT_FALSE(input->isDuelStickTouched(1));
    EXPECT_FALSE(ringR->activeSelf());
    EXPECT_FALSE(rp->targetJoint);
    EXPECT_TRUE(input->isDuelStickTouched(0));
    EXPECT_TRUE(lp->targetJoint);
    Input::ReleaseButton(0);
    Frame();
    EXPECT_FALSE(input->isDuelStickTouched(0));
    EXPECT_FALSE(lp->targetJoint);

    // Guns put the joysticks away, and the single game never shows them.
    SaveDataBundle::saveData.gameMode = 3;
    Match().gameMode = 3;
    BreakGem(*Right());
    ASSERT_TRUE(NextArena());
    Frame();
    ASSERT_TRUE(Left()->hasItems());
    EXPECT_FALSE(input->duelSticks[0]->activeSelf());
    EXPECT_FALSE(input->duelSticks[1]->activeSelf());
}

// The pause menu's tutorial and customization are one person's: in a duel they keep their place
// with their disabled look, and neither a click nor a finger on them ends the duel.
TEST_F(DuelFixture, ThePauseMenuKeepsTheTutorialAndCustomizationOffInADuel) {
    const bool sawTutorial = SaveDataBundle::saveData.sawTutorial;
    ASSERT_TRUE(PressPlayTwo());
    const int loads = Count("scene_loaded");
    const int scene = ManagerScene::instance->currentSceneIndex;
    // The left side's pause button opens it.
    Tap(CentreOf(UIDuel::instance->duelPause.get()));
    UIPause* pause = UIPause::instance;
    ASSERT_TRUE(pause && pause->gameObject()->activeInHierarchy());
    Vec2 tutorialAt, editAt;
    ASSERT_TRUE(UI::FindVisibleNode("ResetTutorial", {0.5f, 0.5f}, tutorialAt)) << "it keeps its place";
    ASSERT_TRUE(UI::FindVisibleNode("EditCharacter", {0.5f, 0.5f}, editAt));
    ASSERT_TRUE(pause->resetTutorialButton && pause->editCharacterButton);
    EXPECT_FALSE(pause->resetTutorialButton->IsInteractable());
    EXPECT_FALSE(pause->editCharacterButton->IsInteractable());

    // A mouse click (down and up in one frame), then a finger held a while and lifted.
    Input::BeginFrame();
    Input::SetPointer(tutorialAt);
    Input::PressButton(0);
    Input::ReleaseButton(0);
    Frame();
    Input::SetTouchSupported(true);
    Input::PressFinger(9, editAt);
    Frames(5);
    Input::ReleaseFinger(9, editAt);
    Frames(5);
    Input::SetPointerIsTouch(true);
    Down(editAt);
    Frames(5);
    Up();
    EXPECT_TRUE(pause->gameObject()->activeInHierarchy()) << "the menu is still up";
    Vec2 at;
    ASSERT_TRUE(UI::FindVisibleNode("Continue", {0.5f, 0.5f}, at));
    Input::SetPointerIsTouch(false);
    Tap(at);
    Frames(120);
    EXPECT_TRUE(MatchMode::duel);
    EXPECT_EQ(Count("duel_end"), 0);
    EXPECT_EQ(Count("scene_loaded"), loads) << "no tutorial and no customization arena";
    EXPECT_EQ(ManagerScene::instance->currentSceneIndex, scene);
    EXPECT_EQ(SaveDataBundle::saveData.sawTutorial, sawTutorial);
    EXPECT_FALSE(Match().isTutorial);
}

// Outside a duel the same controls are there to use.
TEST_F(DuelFixture, ThePauseMenuOffersTheTutorialAndCustomizationInTheSingleGame) {
    ASSERT_TRUE(PressPlay());
    Input::BeginFrame();
    Input::PressKey(Key::Escape);
    Frame();
    Input::ReleaseKey(Key::Escape);
    Frame();
    UIPause* pause = UIPause::instance;
    ASSERT_TRUE(pause && pause->gameObject()->activeInHierarchy());
    EXPECT_TRUE(pause->resetTutorialButton->IsInteractable());
    EXPECT_TRUE(pause->editCharacterButton->IsInteractable());
    Vec2 at;
    ASSERT_TRUE(UI::FindVisibleNode("EditCharacter", {0.5f, 0.5f}, at));
    Tap(at);
    ASSERT_TRUE(FramesUntil([&] { return ManagerScene::instance->currentSceneIndex == ManagerGameplay::kCustomizationArena; }, 600));
}

TEST_F(DuelFixture, AFingerTapAimsOnlyItsOwnHalfsFighterAndPressesItsOwnArrows) {
    ASSERT_TRUE(PressPlayTwo());
    Character* right = Right();
    ASSERT_TRUE(right && right->hasItems() && Left()->hasItems());
    // A finger on the right half, away from the fighters and the controls, aims the right fighter.
    const Vec2 p{Screen::width() * 0.85f, Screen::height() * 0.45f};
    Input::SetTouchSupported(true);
    Input::PressFinger(5, p);
    Frame();
    Input::ReleaseFinger(5, p);
    Frame();
    EXPECT_EQ(CountSide("aim", "right"), 1);
    EXPECT_EQ(CountSide("aim", "left"), 0);

    // The left fighter's arrows do nothing for the mouse's neighbour: a finger on the right
    // half presses the right pair only.
    UIControls* controls = UIControls::instance;
    ASSERT_TRUE(controls && controls->duelJumpLeft[1] && controls->duelJumpLeft[0]);
    ASSERT_TRUE(controls->duelJumps[1]->activeInHierarchy());
    const Vec2 arrow = CentreOf(controls->duelJumpLeft[1]->gameObject());
    ASSERT_GT(arrow.x, Screen::width() / 2.0f);
    Input::PressFinger(6, arrow);
    Frame();
    Input::ReleaseFinger(6, arrow);
    Frame();
    EXPECT_EQ(CountSide("jump", "right"), 1);
    EXPECT_EQ(CountSide("aim", "right"), 1) << "a press on a control does not aim";
    EXPECT_FALSE(controls->duelJumps[1]->activeSelf()) << "pressed arrows go";
    EXPECT_TRUE(controls->duelJumps[0]->activeSelf()) << "the other side's stay";
    // The mouse is the left side's: a click on the right pair would be the other side's control.
    Tap(CentreOf(controls->duelJumpRight[0]->gameObject()));
    EXPECT_EQ(CountSide("jump", "left"), 1);
}

TEST_F(DuelFixture, AGamepadAimsAndFiresTheRightFighter) {
    ASSERT_TRUE(PressPlayTwo());
    Character* right = Right();
    ASSERT_TRUE(right && right->hasItems());
    SdlGamepad pad;
    pad.Handle(PadEvent(SDL_CONTROLLERDEVICEADDED, 0));
    ASSERT_TRUE(Input::padConnected());
    // Stick left and a little up, then the trigger.
    pad.Handle(PadEvent(SDL_CONTROLLERAXISMOTION, SDL_CONTROLLER_AXIS_LEFTX, -30000));
    pad.Handle(PadEvent(SDL_CONTROLLERAXISMOTION, SDL_CONTROLLER_AXIS_LEFTY, -6000));
    Frame();
    EXPECT_EQ(CountSide("aim", "right"), 0) << "the stick alone only points";
    pad.Handle(PadEvent(SDL_CONTROLLERAXISMOTION, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767));
    Frame();
    EXPECT_EQ(CountSide("aim", "right"), 1);
    EXPECT_EQ(CountSide("aim", "left"), 0);
    // The aim point lies left of the chest and a little above it, where the stick points.
    const Vec2 chest = right->chest->transform.position();
    EXPECT_LT(right->lastAimPoint.x, chest.x - 3);
    EXPECT_GT(right->lastAimPoint.y, chest.y);
    ASSERT_TRUE(FramesUntil([&] { return Count("shot", "side", "right") > 0; }, 120)) << "the right fighter fired";
    pad.Handle(PadEvent(SDL_CONTROLLERAXISMOTION, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0));
    Frame();
    EXPECT_FALSE(ManagerInput::sides[1].hasHold);
    // Unplugged, nothing stays pulled.
    pad.Handle(PadEvent(SDL_CONTROLLERAXISMOTION, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767));
    pad.Handle(PadEvent(SDL_CONTROLLERDEVICEREMOVED, 0));
    EXPECT_FALSE(Input::padConnected());
    EXPECT_EQ(Input::GetPadAxis(PadAxis::RightTrigger), 0.0f);
}

TEST(InputScriptTest, FingersAndGamepadLines) {
    Input::Reset();
    InputScript s;
    std::string err;
    ASSERT_TRUE(s.Parse("0 down 100 200 0\n0 down 900 200 3\n0 pad a down\n0 pad leftx -0.5\n0.5 up 900 210 3\n0.5 pad a up\n", &err)) << err;
    ASSERT_TRUE(s.Apply(0));
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::pointerIsTouch()) << "finger 0 is the pointer's finger";
    ASSERT_EQ(Input::fingers().size(), 1u);
    EXPECT_EQ(Input::fingers()[0].id, 3);
    EXPECT_TRUE(Input::fingers()[0].down);
    EXPECT_TRUE(Input::GetPadButtonDown(PadButton::A));
    // On the device's own steps, as a recorded frame keeps it: the same number plays back.
    EXPECT_NEAR(Input::GetPadAxis(PadAxis::LeftX), -0.5f, 1.0f / 32767);
    {
        InputFrame f;
        Input::Capture(f);
        const float before = Input::GetPadAxis(PadAxis::LeftX);
        Input::Restore(f);
        EXPECT_EQ(Input::GetPadAxis(PadAxis::LeftX), before);
    }
    Input::BeginFrame();
    ASSERT_TRUE(s.Apply(0.5));
    EXPECT_TRUE(Input::fingers()[0].up);
    EXPECT_EQ(Input::fingers()[0].position, (Vec2{900, 210}));
    EXPECT_TRUE(Input::GetPadButtonUp(PadButton::A));
    Input::BeginFrame();
    EXPECT_TRUE(Input::fingers().empty()) << "a lifted finger is gone the frame after";

    // Without a finger number a press is the mouse's.
    InputScript mouse;
    ASSERT_TRUE(mouse.Parse("0 down 5 5\n"));
    ASSERT_TRUE(mouse.Apply(0));
    EXPECT_FALSE(Input::pointerIsTouch());

    const char* bad[] = {"0 down 1 2 x", "0 down 1 2 10", "0 down 1 2 -1", "0 pad z down", "0 pad a sideways",
                         "0 pad leftx 2", "0 pad leftx", "0 pad"};
    for (const char* line : bad) {
        InputScript b;
        EXPECT_FALSE(b.Parse(line, &err)) << line;
    }
    Input::Reset();
}
