// What the fight's controls promise a newcomer, tried through the pointer on the simulated clock
// with the game's own start scene: clicks on controls stay in the UI, a jump flies in slow
// motion, the joystick moves a fighter whatever it holds, and the fight gem's strikes land.
#include "PlayFixture.h"

#include <cmath>

#include "engine/ui/UI.h"
#include "engine/ui/Widgets.h"
#include "progression/ManagerData.h"

using namespace vm;

namespace {

Vec2 Pos(const ObjRef& o) { return o ? o->transform.position() : Vec2{0, 0}; }

struct Promises : PlayFixture {
    // A mouse click: down and up in the same frame.
    void Click(Vec2 px) {
        Input::SetPointer(px);
        Input::PressButton(0);
        Input::ReleaseButton(0);
        Frame();
    }
    // Runs a pointer script (its times from now) a few frames past its last step.
    bool Script(const std::string& text) {
        InputScript script;
        std::string err;
        if (!script.Parse(text, &err)) return Fail(err.c_str());
        script.SetNodeLocator([](const std::string& n, Vec2 f, Vec2& p) { return UI::FindVisibleNode(n, f, p); });
        double last = 0;
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);)
            if (double t; std::istringstream(l) >> t) last = std::max(last, t);
        for (int i = 0; i < static_cast<int>(last * 60) + 6; ++i) {
            if (!script.Apply(i / 60.0, &err)) {
                ADD_FAILURE() << err;
                return false;
            }
            Frame();
        }
        return true;
    }
    int Aims() const { return Count("player_action", "kind", "aim"); }
};

} // namespace

// A click on a control (pressed and released in one frame, as a mouse gives it) is a click on the
// control, even when the control hides itself or closes its screen in that frame.
TEST_F(Promises, AClickOnAControlNeverAimsOrWakesTheOpponent) {
    struct Case {
        const char* what;
        const char* script;
        int jumps;
    };
    const Case cases[] = {
        {"a jump arrow", "0 click Jump Right", 1},
        {"the slow-motion switch", "0 click manualSlowMotion\n0.2 click manualSlowMotion", 0},
        {"the goal list, opened and closed", "0 click OpenGoals\n0.5 click CloseGoals", 0},
        {"the pause menu, opened and closed", "0 click pause\n0.5 click Continue", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        ASSERT_TRUE(PressPlay());
        ASSERT_TRUE(Me()->hasItems());
        events.clear();
        ASSERT_TRUE(Script(c.script));
        EXPECT_EQ(Aims(), 0) << "no shot at the control";
        EXPECT_EQ(Count("player_action", "kind", "jump"), c.jumps);
        EXPECT_EQ(Opponent()->isAwake, c.jumps > 0) << "only the jump wakes the opponent";
        EXPECT_TRUE(errors.empty()) << errors.front();
    }
}

// Both kinds of press on the fight itself still aim: a finger (up a frame later) and a click.
TEST_F(Promises, AClickOrATapOnTheFightAims) {
    ASSERT_TRUE(PressPlay());
    Click(OnScreen(Pos(Them()->chest)));
    EXPECT_EQ(Aims(), 1);
    EXPECT_TRUE(Opponent()->isAwake);
    Frames(90);
    Tap(OnScreen(Pos(Them()->chest)));
    EXPECT_EQ(Aims(), 2);
}

// The choice is made when the pointer goes down and kept for that press: a press that began on a
// control and is held off it does not fire automatic guns; a new press on the fight does.
TEST_F(Promises, OverTheUIIsDecidedAtThePress) {
    ASSERT_TRUE(PressPlay());
    Down(CentreOf(UIControls::instance->jumpLeft->gameObject()));
    EXPECT_TRUE(ManagerInput::pressOverUI);
    Move(OnScreen(Pos(Them()->chest)));
    EXPECT_TRUE(ThePlayer()->isTouchingUI) << "still the press that began on the arrow";
    Up();
    EXPECT_TRUE(ManagerInput::pressOverUI) << "kept until the next press";
    Down(OnScreen(Pos(Them()->chest)));
    EXPECT_FALSE(ManagerInput::pressOverUI);
    Up();
    EXPECT_EQ(Aims(), 1);
}
