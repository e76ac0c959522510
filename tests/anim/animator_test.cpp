// The animation player: sampled poses, events, loops, once-clips, parameters, JSON clips.
#include "engine/anim/Animator.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace vm {
namespace {

// Counts the named messages that reach the animated object.
class EventCounter : public Component {
    VM_COMPONENT(EventCounter)
public:
    // Indexing creates a missing entry at zero, so a test can read the count of an event that
    // never fired and get 0.
    std::map<std::string, int> calls;
    std::function<void(const std::string&)> onCall;
    // The count goes up before the callback runs, so a callback sees the current event already
    // counted. Every name is reported as handled.
    bool OnMessage(const std::string& name) override {
        ++calls[name];
        if (onCall) onCall(name);
        return true;
    }
};

// An engine with the chain Fighter, Hips, Torso, Chest. Clip paths such as "Hips/Torso/Chest"
// start below the root, which carries both the player and the event counter.
struct Rig {
    Engine eng;
    GameObject* root;
    GameObject* hips;
    GameObject* chest;
    Animator* anim;
    EventCounter* events;

    explicit Rig(std::shared_ptr<const AnimatorController> c) {
        root = eng.CreateObject("Fighter");
        hips = eng.CreateObject("Hips", root);
        GameObject* torso = eng.CreateObject("Torso", hips);
        chest = eng.CreateObject("Chest", torso);
        events = root->AddComponent<EventCounter>();
        anim = root->AddComponent<Animator>();
        anim->SetController(std::move(c));
    }
    // At the default step 60 frames are one second, so Frames(30) plays 0.5 s.
    void Frames(int n, float dt = 1 / 60.f) {
        for (int i = 0; i < n; ++i) eng.Frame(dt);
    }
};

// Two poses and two one-shot jumps, like the fighter's controller.
std::shared_ptr<AnimatorController> PoseController() {
    auto c = std::make_shared<AnimatorController>();
    c->AddParameter("Pose", 1);
    for (int p = 1; p <= 3; ++p) {
        AnimationClip clip;
        clip.name = "Pose " + std::to_string(p);
        clip.length = 1;
        clip.loop = true;
        // Both keys hold the same angle, so the chest reads 10, 20 or 30 degrees at any time in
        // the clip. Tests can tell the pose from the angle alone.
        clip.Rotation("Hips/Torso/Chest", 0, 10.0f * p).Rotation("Hips/Torso/Chest", 1, 10.0f * p);
        c->AddState(clip);
    }
    AnimationClip jump;
    jump.name = "Jump Left";
    jump.length = 0.5f;
    jump.loop = false;
    jump.Position("Hips", 0, {0, 0}).Position("Hips", 0.5f, {0, -0.4f}).Event(0.3f, "JumpLeftAnimationEvent");
    // The jump is added last and so sits at index 3, which the JSON round trip test relies on.
    c->AddState(jump);
    // This gives six transitions, one for each ordered pair of different poses. None leads into or
    // out of the jump, so only Play can start it and no parameter value can end it.
    for (int from = 1; from <= 3; ++from)
        for (int to = 1; to <= 3; ++to)
            if (from != to)
                c->AddTransition("Pose " + std::to_string(from), "Pose " + std::to_string(to), "Pose",
                                 CompareOp::Equals, to);
    return c;
}

TEST(AnimationCurve, LinearSmoothAndConstantBetweenKeys) {
    // The keys are 0 at 0 s, 10 at 1 s and 0 at 2 s. Linear at 1.5 s is halfway down, hence 5;
    // times before the first or after the last key, like -1 and 3, take the end key's value.
    // Constant holds the earlier key until the next one is reached.
    struct Case {
        Interpolation interp;
        float t, expected;
    } cases[] = {
        {Interpolation::Linear, -1, 0},  {Interpolation::Linear, 0.25f, 2.5f}, {Interpolation::Linear, 1, 10},
        {Interpolation::Linear, 1.5f, 5}, {Interpolation::Linear, 3, 0},      {Interpolation::Constant, 0.9f, 0},
        {Interpolation::Constant, 1.5f, 10},
        // Smooth eases out of the flat end keys: slower than linear near 0, same at the middle key.
        {Interpolation::Smooth, 1, 10},  {Interpolation::Smooth, 0, 0},
    };
    for (const auto& c : cases) {
        AnimationCurve curve{"", AnimProperty::Rotation, c.interp, {}};
        curve.AddKey(0, 0);
        // The keys are added out of time order on purpose: the middle key comes last and must
        // still be evaluated between the other two.
        curve.AddKey(2, 0);
        curve.AddKey(1, 10);
        EXPECT_NEAR(curve.Evaluate(c.t), c.expected, 1e-4f) << InterpolationName(c.interp) << " at " << c.t;
    }
    AnimationCurve smooth{"", AnimProperty::Rotation, Interpolation::Smooth, {{0, 0}, {1, 10}}};
    // Linear would give exactly 1.0 here, so anything below shows the flat start. At the midpoint
    // the ease is symmetric and meets the linear value, 5.
    EXPECT_LT(smooth.Evaluate(0.1f), 1.0f);
    EXPECT_NEAR(smooth.Evaluate(0.5f), 5.0f, 1e-4f);
}

TEST(Animator, SamplesTheStatePoseAtATime) {
    auto c = std::make_shared<AnimatorController>();
    AnimationClip clip;
    clip.name = "Wave";
    clip.length = 2;
    // The test samples 0.5 s of a 2 s clip, a quarter of the way: x 0.25, y -0.5, chest 22.5
    // degrees, and root scale y 1 + 2 * 0.25 = 1.5.
    clip.Position("Hips", 0, {0, 0}).Position("Hips", 2, {1, -2});
    clip.Rotation("Hips/Torso/Chest", 0, 0).Rotation("Hips/Torso/Chest", 2, 90);
    clip.Scale("", 0, {1, 1}).Scale("", 2, {2, 3});
    c->AddState(clip);
    Rig rig(c);
    rig.hips->transform.localPosition.z = 0.7f; // depth is not animated
    rig.Frames(30); // 0.5 s
    EXPECT_EQ(rig.anim->currentStateName(), "Wave");
    EXPECT_NEAR(rig.hips->transform.localPosition.x, 0.25f, 1e-4f);
    EXPECT_NEAR(rig.hips->transform.localPosition.y, -0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(rig.hips->transform.localPosition.z, 0.7f);
    EXPECT_NEAR(rig.chest->transform.localEulerAngles.z, 22.5f, 1e-3f);
    EXPECT_NEAR(rig.root->transform.localScale.y, 1.5f, 1e-4f);
    EXPECT_NEAR(rig.anim->normalizedTime(), 0.25f, 1e-4f);
}

TEST(Animator, EachEventFiresOncePerPassWhateverTheStep) {
    // The same 3.7 s of play in small steps and in steps bigger than the gaps between events.
    for (float dt : {1 / 60.f, 0.1f, 0.25f, 0.7f}) {
        auto c = std::make_shared<AnimatorController>();
        AnimationClip clip;
        clip.name = "Loop";
        clip.length = 1;
        clip.Rotation("Hips", 0, 0).Rotation("Hips", 1, 360);
        clip.Event(0, "AtStart").Event(0.4f, "Middle").Event(0.95f, "NearEnd");
        c->AddState(clip);
        Rig rig(c);
        rig.eng.time().maximumDeltaTime = 1; // let big steps through
        // Rounding to whole frames changes the time played: 0.7 gives 5 frames or 3.5 s, and 0.25
        // gives 15 frames or 3.75 s. The expected counts therefore come from the frames actually
        // run.
        int frames = static_cast<int>(std::lround(3.7f / dt));
        rig.Frames(frames, dt);
        float played = frames * dt;
        // With dt 0.7 the 3.5 s are 3 full passes and a rest of 0.5. AtStart and Middle have fired
        // in the fourth pass too, so they count 4, while NearEnd stays at 3.
        int passes = static_cast<int>(played);
        float rest = played - passes;
        EXPECT_EQ(rig.events->calls["AtStart"], passes + (rest > 0 ? 1 : 0)) << "dt " << dt;
        EXPECT_EQ(rig.events->calls["Middle"], passes + (rest > 0.4f ? 1 : 0)) << "dt " << dt;
        EXPECT_EQ(rig.events->calls["NearEnd"], passes + (rest > 0.95f ? 1 : 0)) << "dt " << dt;
    }
}

TEST(Animator, LoopingClipWrapsItsTime) {
    auto c = std::make_shared<AnimatorController>();
    AnimationClip clip;
    clip.name = "Spin";
    clip.length = 1;
    clip.Rotation("Hips", 0, 0).Rotation("Hips", 1, 100);
    c->AddState(clip);
    Rig rig(c);
    rig.Frames(75); // 1.25 s
    // The state time wraps back to 0.25, while the normalized time keeps counting passes and reads
    // 1.25.
    EXPECT_NEAR(rig.anim->stateTime(), 0.25f, 1e-3f);
    EXPECT_NEAR(rig.anim->normalizedTime(), 1.25f, 1e-3f);
    // The hips turn 100 degrees per second, so the 1e-3 s allowed on the time becomes 0.1 degrees
    // here.
    EXPECT_NEAR(rig.hips->transform.localEulerAngles.z, 25.0f, 0.1f);
    EXPECT_FALSE(rig.anim->isFinished());
}

TEST(Animator, OnceClipHoldsItsLastFrameAndFiresItsEndEventOnce) {
    auto c = std::make_shared<AnimatorController>();
    AnimationClip clip;
    clip.name = "Jump Left";
    clip.length = 0.5f;
    clip.loop = false;
    clip.Position("Hips", 0, {0, 0}).Position("Hips", 0.5f, {0, -0.4f});
    // The event lies exactly on the clip's end, where the time then stays. The 2 s played are four
    // clip lengths, so an event repeated while holding would push the count above 1.
    clip.Event(0.5f, "Landed");
    c->AddState(clip);
    Rig rig(c);
    rig.Frames(120);
    EXPECT_TRUE(rig.anim->isFinished());
    EXPECT_FLOAT_EQ(rig.anim->normalizedTime(), 1);
    EXPECT_NEAR(rig.hips->transform.localPosition.y, -0.4f, 1e-5f);
    EXPECT_EQ(rig.events->calls["Landed"], 1);
    // Playing it again is a new pass.
    rig.anim->Play("Jump Left");
    rig.Frames(60);
    EXPECT_EQ(rig.events->calls["Landed"], 2);
}

TEST(Animator, DisabledPlayerLeavesTransformsAlone) {
    Rig rig(PoseController());
    rig.Frames(2);
    EXPECT_NEAR(rig.chest->transform.localEulerAngles.z, 10, 1e-4f);

    rig.anim->SetEnabled(false);
    // No pose uses -33, so any write by the player would show.
    rig.chest->transform.localEulerAngles.z = -33; // physics or IK took over
    // The parameter is stored although the player is off; the switch to Pose 3 happens once it
    // runs again.
    rig.anim->SetInteger("Pose", 3);
    rig.Frames(30);
    EXPECT_FLOAT_EQ(rig.chest->transform.localEulerAngles.z, -33);

    // Switching the whole object off behaves the same.
    rig.anim->SetEnabled(true);
    // No frame may run between enabling the player and switching off the root, or the pose would
    // overwrite the -33.
    rig.root->SetActive(false);
    rig.Frames(5);
    EXPECT_FLOAT_EQ(rig.chest->transform.localEulerAngles.z, -33);
    rig.root->SetActive(true);
    // A single frame has to both take the transition and write the new pose.
    rig.Frames(1);
    EXPECT_EQ(rig.anim->currentStateName(), "Pose 3");
    EXPECT_NEAR(rig.chest->transform.localEulerAngles.z, 30, 1e-4f);
}

TEST(Animator, ParameterChoosesTheState) {
    Rig rig(PoseController());
    rig.Frames(1);
    EXPECT_EQ(rig.anim->currentStateName(), "Pose 1"); // the first state, Pose defaults to 1
    // The steps share one rig, so each starts from the state the last one left. No transition
    // matches 7: the parameter reads back as 7 but the state stays Pose 2.
    struct Step {
        int pose;
        const char* state;
        float chest;
    } steps[] = {{3, "Pose 3", 30}, {2, "Pose 2", 20}, {2, "Pose 2", 20}, {7, "Pose 2", 20}, {1, "Pose 1", 10}};
    for (const auto& s : steps) {
        rig.anim->SetInteger("Pose", s.pose);
        rig.Frames(2);
        EXPECT_EQ(rig.anim->currentStateName(), s.state) << "Pose = " << s.pose;
        EXPECT_NEAR(rig.chest->transform.localEulerAngles.z, s.chest, 1e-4f);
        EXPECT_EQ(rig.anim->GetInteger("Pose"), s.pose);
    }
}

TEST(Animator, PlayedStateIsNotCutShortByPoseTransitions) {
    Rig rig(PoseController());
    rig.anim->SetInteger("Pose", 2);
    rig.Frames(3);
    ASSERT_TRUE(rig.anim->Play("Jump Left"));
    // One second is twice the jump's length, so the state is held well past its end while Pose is
    // still 2.
    rig.Frames(60);
    EXPECT_EQ(rig.anim->currentStateName(), "Jump Left");
    EXPECT_EQ(rig.events->calls["JumpLeftAnimationEvent"], 1);
    EXPECT_FALSE(rig.anim->Play("No Such State"));
    EXPECT_EQ(rig.anim->currentStateName(), "Jump Left");
}

TEST(Animator, EventThatStopsThePlayerEndsTheStep) {
    // The take-off event turns the fighter into a ragdoll, which disables the player.
    Rig rig(PoseController());
    // The callback runs while the player is delivering the event, so the player is disabled in the
    // middle of its own step.
    rig.events->onCall = [&](const std::string& name) {
        if (name == "JumpLeftAnimationEvent") rig.anim->SetEnabled(false);
    };
    rig.anim->Play("Jump Left");
    rig.Frames(60);
    EXPECT_EQ(rig.events->calls["JumpLeftAnimationEvent"], 1);
    float y = rig.hips->transform.localPosition.y;
    // The hips drop linearly, so 0.3 s gives -0.4 * 0.3 / 0.5 = -0.24. One frame moves them about
    // 0.013, within the tolerance, while a jump that played on would end at -0.4.
    EXPECT_NEAR(y, -0.24f, 0.02f); // frozen near the take-off pose (0.3 s of 0.5 s)
}

TEST(Animator, TemplateCopiesBindToTheirOwnChildren) {
    Engine eng;
    GameObject* tpl = eng.CreateTemplate("Fighter");
    GameObject* hips = eng.CreateObject("Hips", tpl);
    (void)hips;
    auto* a = tpl->AddComponent<Animator>();
    a->SetController(PoseController());
    // Set on the template before copying; both copies are expected to start with this value.
    a->SetInteger("Pose", 2);
    GameObject* one = eng.Instantiate(tpl);
    GameObject* two = eng.Instantiate(tpl);
    // Torso and Chest are added after instantiation and only under the first copy, so its paths
    // have to be resolved against its own children, no earlier than this point.
    eng.CreateObject("Torso", one->transform.Find("Hips")->gameObject());
    eng.CreateObject("Chest", one->transform.Find("Hips/Torso")->gameObject());
    eng.Frame(1 / 60.f);
    EXPECT_EQ(one->GetComponent<Animator>()->currentStateName(), "Pose 2");
    EXPECT_NEAR(one->transform.Find("Hips/Torso/Chest")->localEulerAngles.z, 20, 1e-4f);
    EXPECT_EQ(two->GetComponent<Animator>()->GetInteger("Pose"), 2);
}

TEST(AnimationJson, ControllerRoundTripsAndPlays) {
    auto built = PoseController();
    nlohmann::json j = built->ToJson();
    std::string why;
    auto loaded = AnimatorController::FromJson(j, &why);
    ASSERT_TRUE(loaded) << why;
    EXPECT_EQ(loaded->states.size(), built->states.size());
    EXPECT_EQ(loaded->transitions.size(), built->transitions.size());
    // Position keys are stored per axis, so y has its own curve. Halfway through the 0.5 s jump it
    // reads -0.2.
    const auto* curve = loaded->states[3].clip.FindCurve("Hips", AnimProperty::PositionY);
    ASSERT_NE(curve, nullptr);
    EXPECT_NEAR(curve->Evaluate(0.25f), -0.2f, 1e-5f);
    ASSERT_EQ(loaded->states[3].clip.events.size(), 1u);
    EXPECT_EQ(loaded->states[3].clip.events[0].method, "JumpLeftAnimationEvent");

    Rig rig(std::make_shared<AnimatorController>(*loaded));
    rig.anim->SetInteger("Pose", 3);
    // Reaching Pose 3 shows that the parameter and the transition conditions survived the round
    // trip, beyond the sizes compared above.
    rig.Frames(2);
    EXPECT_EQ(rig.anim->currentStateName(), "Pose 3");
}

TEST(AnimationJson, BadInputIsRejectedWithAReason) {
    struct Case {
        const char* json;
        const char* reasonPart;
    } cases[] = {
        {R"([1,2])", "object"},
        {R"({"states": []})", "states"},
        {R"({"states": [{"length": 1}]})", "name"},
        {R"({"states": [{"name": "A", "length": 0}]})", "length"},
        {R"({"states": [{"name": "A", "tracks": [{"path": "H", "rotation": [[0]]}]}]})", "2 numbers"},
        {R"({"states": [{"name": "A", "length": 1, "tracks": [{"interpolation": "bouncy"}]}]})", "bouncy"},
        {R"({"states": [{"name": "A", "length": 1}], "transitions": [{"to": "B", "atEnd": true}]})", "unknown state"},
        {R"({"states": [{"name": "A", "length": 1}], "transitions": [{"to": "A", "when": [["Pose", "==", 1]]}]})",
         "undeclared"},
        {R"({"states": [{"name": "A", "length": 1}], "parameters": {"Pose": 1},
             "transitions": [{"to": "A", "when": [["Pose", "~", 1]]}]})", "comparison"},
        {R"({"states": [{"name": "A", "length": 1, "events": [{"time": -1, "method": "X"}]}]})", "bad time"},
    };
    for (const auto& c : cases) {
        std::string why;
        // The strings must be valid JSON, since parse throws on bad syntax; the refusal under test
        // comes from FromJson, which returns null and fills in the reason.
        auto r = AnimatorController::FromJson(nlohmann::json::parse(c.json), &why);
        EXPECT_FALSE(r) << c.json;
        EXPECT_NE(why.find(c.reasonPart), std::string::npos) << c.json << " -> " << why;
    }
}

TEST(AnimationJson, ContentFilesLoad) {
    // Every controller under content/animations must load and know its default state.
    for (const char* name : {"fighter"}) {
        auto c = AnimationLibrary::Load(name);
        ASSERT_TRUE(c) << name;
        EXPECT_GE(c->DefaultStateIndex(), 0);
    }
    // The error count is shared by the whole process, so the test compares the difference rather
    // than a fixed number.
    int errorsBefore = Log::ErrorCount();
    Log::SetSink([](LogLevel, const std::string&) {});
    EXPECT_EQ(AnimationLibrary::Load("no-such-controller"), nullptr);
    // The sink is set globally and would outlast this test, so the silent one is removed before
    // the check.
    Log::SetSink({});
    EXPECT_EQ(Log::ErrorCount(), errorsBefore + 1);
}

} // namespace
} // namespace vm
