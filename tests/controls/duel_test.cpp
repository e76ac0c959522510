// Two people on one device: the menu's "2 Players", each side's own fingers, the gamepad of the
// right-hand fighter, rounds to 5 and a record the duel leaves alone.
#include <SDL.h>

#include "PlayFixture.h"
#include "app/SdlGamepad.h"
#include "engine/core/Input.h"
#include "engine/physics/Joints.h"
#include "engine/render/SpriteRenderer.h"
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

// A side's power controls on the duel's HUD, when shown.
GameObject* Powers(int side) {
    GameObject* o = Gem::duelInterface[side].get();
    return o && o->activeInHierarchy() ? o : nullptr;
}

Rect RectOf(const GameObject* o) { return o->GetComponent<RectTransform>()->ScreenRect(); }

bool Overlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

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

// A duel's gem powers: a won round brings the winner's on its own half for the next round only,
// they answer only their own side's pointer, finger, gamepad and keyboard, and a defeat takes
// them away. The single player's charge, full before the duel, shows nothing meanwhile.
TEST_F(DuelFixture, AWonRoundBringsThatSidesPowersOnItsOwnHalfOnly) {
    SaveDataBundle::saveData.selectedGem = 1; // the Fight Gem: punch and kick
    Gem::currentEnergy = 1;                   // the single game's gem is full
    ASSERT_TRUE(PressPlayTwo());
    Frames(2);
    ASSERT_TRUE(Gem::duelGems[0] && Gem::duelGems[1]) << "each side's fighter carries a gem core";
    EXPECT_EQ(Gem::duelGems[0]->gameObject()->name, "Fight Gem");
    EXPECT_EQ(Gem::duelGems[1]->gameObject()->name, "Fight Gem") << "the right side is of the player's kind";
    EXPECT_FALSE(Gem::instantiatedInterface) << "the single game's charge shows nothing in a duel";
    EXPECT_FALSE(Powers(0) || Powers(1)) << "a duel starts both sides empty";

    // The left side wins the first round.
    BreakGem(*Right());
    EXPECT_EQ(Count("gem_charge", "side", "left"), 1);
    EXPECT_EQ(Count("gem_charge", "side", "right"), 1);
    EXPECT_FLOAT_EQ(Gem::duelEnergy[0], 1);
    EXPECT_FLOAT_EQ(Gem::duelEnergy[1], 0);
    ASSERT_TRUE(NextArena());
    ASSERT_TRUE(Powers(0)) << "the winner's powers";
    EXPECT_FALSE(Powers(1));
    EXPECT_EQ(Count("gem_powers", "side", "left"), 1);
    UIMelee* strikes = Powers(0)->GetComponent<UIMelee>();
    ASSERT_TRUE(strikes && strikes->punch && strikes->kick);
    EXPECT_EQ(strikes->side, 0);
    const float half = Screen::width() / 2.0f;
    for (const Button* b : {strikes->punch.get(), strikes->kick.get()}) {
        const Rect r = RectOf(b->gameObject());
        EXPECT_LE(r.x + r.w, half) << "on the left half";
    }
    const Vec2 punchAt = CentreOf(strikes->punch->gameObject());
    const Vec2 kickAt = CentreOf(strikes->kick->gameObject());

    // The right side's fingers: one landing on the right half slides onto the punch and lifts
    // there; then the pointer's finger does the same. Neither strikes.
    Input::SetTouchSupported(true);
    const Vec2 rightHalf{Screen::width() * 0.8f, Screen::height() * 0.5f};
    Input::PressFinger(7, rightHalf);
    Frame();
    Input::MoveFinger(7, punchAt);
    Frame();
    Input::ReleaseFinger(7, punchAt);
    Frame();
    Input::SetPointerIsTouch(true);
    Down(rightHalf);
    Move(punchAt);
    Up();
    EXPECT_EQ(Count("player_action", "kind", "punch"), 0) << "the other side's fingers do nothing";
    EXPECT_TRUE(strikes->CanPunch());

    // The left side's own finger, held a while: one punch of the left fighter.
    Down(punchAt);
    Frames(3);
    Up();
    EXPECT_EQ(CountSide("punch", "left"), 1);
    EXPECT_EQ(CountSide("punch", "right"), 0);
    EXPECT_EQ(CountSide("aim", "left"), 0) << "a press on a power is no aim";
    EXPECT_TRUE(Left()->isRagdoll);
    EXPECT_FALSE(Right()->isRagdoll) << "only its own fighter strikes";
    {
        // The fist flies at the other side's fighter, to the right.
        const auto punch = std::find_if(events.rbegin(), events.rend(), [](auto& e) { return e["event"] == "player_action"; });
        const std::string name = (*punch)["limb"].get<std::string>();
        const GameObject* hand = Left()->backHand->name == name ? Left()->backHand.get() : Left()->frontHand.get();
        const Rigidbody2D* body = hand && hand->name == name ? hand->GetComponent<Rigidbody2D>() : nullptr;
        ASSERT_TRUE(body) << name;
        float fastest = 0;
        for (int i = 0; i < 6; ++i) {
            Frame();
            fastest = std::max(fastest, body->velocity().x);
        }
        EXPECT_GT(fastest, 1.0f);
    }
    // And the left's mouse: a click, down and up in one frame.
    Input::SetPointerIsTouch(false);
    Input::BeginFrame();
    Input::SetPointer(kickAt);
    Input::PressButton(0);
    Input::ReleaseButton(0);
    Frame();
    EXPECT_EQ(CountSide("kick", "left"), 1);
    // The gamepad and the keyboard are the right side's: its buttons do not press the left's powers.
    Input::PressKey(Key::I);
    Input::PressKey(Key::O);
    Frame();
    Input::ReleaseKey(Key::I);
    Input::ReleaseKey(Key::O);
    Frame();
    EXPECT_EQ(CountSide("punch", "right") + CountSide("kick", "right"), 0);
    EXPECT_EQ(CountSide("punch", "left"), 1);

    // The left side loses: its powers go with the defeat, and the right's come next round.
    BreakGem(*Left());
    EXPECT_FALSE(Gem::duelInterface[0]) << "a defeat takes them away";
    EXPECT_FLOAT_EQ(Gem::duelEnergy[0], 0);
    EXPECT_FLOAT_EQ(Gem::duelEnergy[1], 1);
    ASSERT_TRUE(NextArena());
    EXPECT_FALSE(Powers(0));
    ASSERT_TRUE(Powers(1));
    UIMelee* theirs = Powers(1)->GetComponent<UIMelee>();
    ASSERT_TRUE(theirs && theirs->punch);
    EXPECT_EQ(theirs->side, 1);
    for (const Button* b : {theirs->punch.get(), theirs->kick.get()})
        EXPECT_GE(RectOf(b->gameObject()).x, half) << "on the right half";
    EXPECT_GT(RectOf(theirs->punch->gameObject()).x, RectOf(theirs->kick->gameObject()).x)
        << "the left side's in a mirror: the punch outermost";
    // The left's mouse on the right's punch does nothing; the right's keyboard punches.
    Tap(CentreOf(theirs->punch->gameObject()));
    EXPECT_EQ(CountSide("punch", "right"), 0);
    EXPECT_EQ(CountSide("punch", "left"), 1);
    Input::PressKey(Key::I);
    Frame();
    Input::ReleaseKey(Key::I);
    Frame();
    EXPECT_EQ(CountSide("punch", "right"), 1);
    EXPECT_TRUE(Right()->isRagdoll);
    EXPECT_FLOAT_EQ(Gem::currentEnergy, 1) << "the single game's charge is untouched";
}

// Melee only: the arrows go on the first frame, so a jump gem's arrows are the jumps there are.
// The right side's gamepad A presses its own; the left's stay.
TEST_F(DuelFixture, TheGamepadJumpsWithTheRightSidesJumpGem) {
    SaveDataBundle::saveData.gameMode = 1;
    ASSERT_TRUE(PressPlayTwo());
    SdlGamepad pad;
    pad.Handle(PadEvent(SDL_CONTROLLERDEVICEADDED, 0));
    // A's jump without powers: nothing, as the arrows are gone.
    pad.Handle(PadEvent(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_A));
    Frame();
    pad.Handle(PadEvent(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_A));
    Frame();
    EXPECT_EQ(CountSide("jump", "right"), 0);
    // Each side wins a round in turn; no, both cannot be full at once: the right wins last.
    BreakGem(*Left());
    ASSERT_TRUE(NextArena());
    ASSERT_TRUE(Powers(1));
    EXPECT_FALSE(Powers(0));
    UIJumps* jumps = Powers(1)->GetComponent<UIJumps>();
    ASSERT_TRUE(jumps && jumps->IsOffered());
    EXPECT_GE(RectOf(jumps->button1->gameObject()).x, Screen::width() / 2.0f);
    // Mirrored: the left side's outer arrow, in the right corner, points and jumps away.
    EXPECT_TRUE(jumps->mirrored);
    EXPECT_GT(RectOf(jumps->button1->gameObject()).x, RectOf(jumps->button2->gameObject()).x);
    // Without a push the stick's jump goes at the other fighter, to the left.
    pad.Handle(PadEvent(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_A));
    Frame();
    pad.Handle(PadEvent(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_A));
    Frame();
    EXPECT_EQ(CountSide("jump", "right"), 1);
    EXPECT_EQ(CountSide("jump", "left"), 0);
    EXPECT_EQ(Count("player_action", "direction", "left"), 1);
    EXPECT_FALSE(jumps->IsOffered()) << "pressed, they go";
    ASSERT_TRUE(FramesUntil([&] { return Count("jump_takeoff", "side", "right") > 0; }, 120));
    // A second press finds nothing to press.
    pad.Handle(PadEvent(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_A));
    Frame();
    pad.Handle(PadEvent(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_A));
    Frame();
    EXPECT_EQ(CountSide("jump", "right"), 1);

    // The next round the right side wins again: its finger on the outer arrow jumps away, right.
    BreakGem(*Left());
    ASSERT_TRUE(NextArena());
    ASSERT_TRUE(Powers(1));
    jumps = Powers(1)->GetComponent<UIJumps>();
    const Vec2 outer = CentreOf(jumps->button1->gameObject());
    Input::SetTouchSupported(true);
    Input::PressFinger(3, outer);
    Frames(2);
    Input::ReleaseFinger(3, outer);
    Frame();
    EXPECT_EQ(CountSide("jump", "right"), 2);
    EXPECT_EQ(Count("player_action", "direction", "right"), 1);
    ASSERT_TRUE(FramesUntil([&] { return Count("jump_takeoff", "direction", "right") > 0; }, 120));
}

// The player's own charge is the single game's: a duel starts from nothing on both sides and
// leaves it as it was, so the next single fight shows the powers it had earned.
TEST_F(DuelFixture, TheSinglePlayersChargeWaitsThroughADuel) {
    Gem::currentEnergy = 1;
    ASSERT_TRUE(PressPlayTwo());
    BreakGem(*Right()); // the left side (the player's fighter) wins
    ASSERT_TRUE(NextArena());
    BreakGem(*Left());  // and loses
    ASSERT_TRUE(NextArena());
    EXPECT_FLOAT_EQ(Gem::currentEnergy, 1);
    // A new duel from the results' Rematch starts both sides empty again.
    for (int i = 0; i < 5; ++i) {
        BreakGem(*Left());
        if (Count("duel_end") == 0) {
            ASSERT_TRUE(NextArena());
        }
    }
    ASSERT_TRUE(FramesUntil([&] { return UIDuel::instance->results->activeInHierarchy(); }, 600));
    EXPECT_FLOAT_EQ(Gem::duelEnergy[1], 1);
    Vec2 at;
    ASSERT_TRUE(UI::FindVisibleNode("Rematch", {0.5f, 0.5f}, at));
    Tap(at);
    ASSERT_TRUE(NextArena());
    EXPECT_FALSE(Powers(0) || Powers(1)) << "a rematch is a new duel";
    EXPECT_FLOAT_EQ(Gem::duelEnergy[1], 0);
    EXPECT_FLOAT_EQ(Gem::currentEnergy, 1);

    // Back to the menu and into the single game: its powers are there.
    UIDuel::instance->ShowResults(-1);
    Match().BackToMenu();
    menuSeen = false;
    ASSERT_TRUE(FramesUntil([&] { return Match().isDemo && !ManagerScene::instance->isLoading; }, 600));
    const int singlePowers = Count("gem_powers");
    ASSERT_TRUE(PressPlay());
    EXPECT_FALSE(MatchMode::duel);
    EXPECT_TRUE(Gem::instantiatedInterface) << "the single game's earned powers";
    EXPECT_EQ(Count("gem_powers"), singlePowers + 1);
    const auto last = std::find_if(events.rbegin(), events.rend(), [](auto& e) { return e["event"] == "gem_powers"; });
    EXPECT_FALSE(last->contains("side")) << "the single game's events are as they were";
}

// Each side's gauge on the duel's HUD follows its own charge, in its own gem colour.
TEST_F(DuelFixture, EachSidesGaugeShowsItsOwnCharge) {
    ASSERT_TRUE(PressPlayTwo());
    Frames(2);
    UIDuel* hud = UIDuel::instance;
    ASSERT_TRUE(hud->duelGemFillLeft && hud->duelGemFillRight);
    EXPECT_FLOAT_EQ(hud->duelGemFillLeft->fillAmount, 0);
    EXPECT_FLOAT_EQ(hud->duelGemFillRight->fillAmount, 0);
    BreakGem(*Left());
    // The gauge rises at half a unit a game second (slowly, in the defeat's slow motion).
    EXPECT_TRUE(FramesUntil([&] { return hud->duelGemFillRight->fillAmount > 0; }, 400)) << "the winner's gauge rises";
    EXPECT_FLOAT_EQ(hud->duelGemFillLeft->fillAmount, 0);
    ASSERT_TRUE(NextArena());
    Frames(2);
    EXPECT_FLOAT_EQ(hud->duelGemFillRight->fillAmount, 1) << "full at the next round's start";
    EXPECT_FLOAT_EQ(hud->duelGemFillLeft->fillAmount, 0);
    const SpriteRenderer* gem = Right()->gemSpriteRenderer.get();
    ASSERT_TRUE(gem);
    EXPECT_FLOAT_EQ(hud->duelGemFillRight->color.r, gem->color.r);
    EXPECT_FLOAT_EQ(hud->duelGemFillRight->color.b, gem->color.b);
}

// The powers of both sides at once (a test can fill both) lie inside their own halves and over
// none of the duel's or the fight HUD's other controls, from a 4:3 tablet to the tallest phones.
TEST_F(DuelFixture, BothSidesPowersFitBesideTheOtherControls) {
    for (const Vec2 size : {Vec2{1024, 768}, Vec2{800, 480}, Vec2{1560, 720}, Vec2{2400, 1080}, Vec2{2560, 1080}}) {
        for (int gemKind = 0; gemKind < 2; ++gemKind) {
            SCOPED_TRACE(std::to_string(static_cast<int>(size.x)) + " gem " + std::to_string(gemKind));
            Screen::Set(static_cast<int>(size.x), static_cast<int>(size.y));
            SaveDataBundle::saveData.selectedGem = gemKind;
            if (!MatchMode::duel) {
                ASSERT_TRUE(PressPlayTwo());
            }
            Gem::duelEnergy[0] = Gem::duelEnergy[1] = 1;
            Match().LoadNextRandomUnlockedArena();
            ASSERT_TRUE(NextArena());
            Frames(2);
            ASSERT_TRUE(Powers(0) && Powers(1));
            std::vector<const GameObject*> powers, others;
            for (const Button* b : Engine::Get().FindObjectsOfType<Button>()) {
                const GameObject* o = b->gameObject();
                if (!o->activeInHierarchy()) continue;
                bool isPower = false;
                for (const GameObject* up = o; up; up = up->parent())
                    isPower = isPower || up == Gem::duelInterface[0].get() || up == Gem::duelInterface[1].get();
                (isPower ? powers : others).push_back(o);
            }
            ASSERT_EQ(powers.size(), 4u);
            for (const GameObject* p : powers) {
                const Rect r = RectOf(p);
                const bool left = r.x + r.w / 2 < size.x / 2;
                EXPECT_GE(r.x, 0);
                EXPECT_GE(r.y, 0);
                EXPECT_LE(r.x + r.w, left ? size.x / 2 : size.x) << p->name;
                EXPECT_GE(r.x, left ? 0 : size.x / 2) << p->name;
                for (const GameObject* q : powers) {
                    if (q == p) continue;
                    EXPECT_FALSE(Overlap(r, RectOf(q))) << p->name << " and " << q->name;
                }
                for (const GameObject* q : others) EXPECT_FALSE(Overlap(r, RectOf(q))) << p->name << " over " << q->name;
            }
        }
    }
}
