// Clean-up of debris and the joystick marker.
#include "MatchFixture.h"

#include "engine/render/SpriteRenderer.h"
#include "world/Janitor.h"
#include "world/StayInsideOfScreen.h"

using namespace vm;

namespace {

// Counts its frames, so a test sees whether debris still runs its behaviours.
class Ticker : public Component {
    VM_COMPONENT(Ticker)
public:
    int frames = 0;
    void Update() override { ++frames; }
};

constexpr Color kShellColor{1, 0.25f, 0.2f, 1};

} // namespace

// Holds one piece of debris at a time. MakeShell overwrites these pointers without destroying the
// earlier shell, so a test that builds a second one gets rid of the first itself. body stays null
// for a shell made without one.
struct JanitorTest : MatchFixture {
    GameObject* shell = nullptr;
    Rigidbody2D* body = nullptr;
    Janitor* janitor = nullptr;
    SpriteRenderer* sprite = nullptr;
    Ticker* ticker = nullptr;
    Collider* childCollider = nullptr;

    void SetUp() override {
        MatchFixture::SetUp();
        MainCamera();
    }

    // The setting goes into the shared save record before the Janitor is added, so the component
    // finds it there whenever it first looks.
    void MakeShell(bool cleanUp, bool withBody = true) {
        SaveDataBundle::saveData.garbageCollection = cleanUp;
        shell = engine->CreateObject("Shell");
        if (withBody) {
            body = shell->AddComponent<Rigidbody2D>();
            // Without gravity the shell needs no floor. Its speed stays at zero until a test sets
            // it, so stillness can be counted from the start.
            body->SetGravityScale(0);
        }
        shell->AddComponent<BoxCollider2D>()->SetSize({0.2f, 0.1f});
        sprite = shell->AddComponent<SpriteRenderer>();
        sprite->color = kShellColor;
        sprite->sortingLayerName = "Item";
        ticker = shell->AddComponent<Ticker>();
        GameObject* cap = engine->CreateObject("Cap", shell);
        childCollider = cap->AddComponent<CircleCollider2D>();
        janitor = shell->AddComponent<Janitor>();
    }
    // Reads the freeze from the body itself, so it may be called only for a shell built with one.
    bool frozen() const { return body->bodyType() == RigidbodyType2D::Static; }
};

TEST_F(JanitorTest, StillnessCountStartsAfreshWhenKnockedJustBeforeTheSecond) {
    MakeShell(true);
    Frames(54); // 0.9 s of lying still
    EXPECT_NEAR(janitor->idleTimer, 0.9f, 0.02f);
    EXPECT_FALSE(frozen());

    body->SetVelocity({3, 0}); // knocked
    // One moving frame is enough to put the count back to 0. The speed is then cleared, so
    // counting begins again with the next frame.
    Frames(1);
    EXPECT_EQ(janitor->idleTimer, 0);
    body->SetVelocity({0, 0});

    Frames(54); // another 0.9 s: 1.8 s of stillness in all, but not in one go
    EXPECT_FALSE(frozen()) << "the earlier 0.9 s must not count";
    EXPECT_TRUE(janitor->isActiveAndEnabled());
    int more = 0;
    // 54 of about 60 still frames have passed, so some 6 more are due; 5 to 8 leaves room for
    // rounding of summed frame times. The cap of 20 ends the loop if the shell does not freeze.
    while (!frozen() && more < 20) {
        Frames(1);
        ++more;
    }
    EXPECT_TRUE(frozen());
    EXPECT_GE(more, 5);
    EXPECT_LE(more, 8);
    EXPECT_FALSE(janitor->colliders.empty());
    for (auto& c : janitor->colliders) EXPECT_FALSE(c->enabled()) << c->gameObject()->name;
    EXPECT_EQ(sprite->color, kShellColor) << "the fade starts only after freezing";
}

TEST_F(JanitorTest, FinishHidesWithCleanUpAndLeavesGreyWithout) {
    struct Case {
        bool cleanUp;
        Color end;
        bool spriteShown;
        bool behavioursRun;
    };
    // With clean-up on, only alpha goes to 0 and the shell keeps its own red, green and blue.
    const Color clearShell{kShellColor.r, kShellColor.g, kShellColor.b, 0};
    for (const Case c : {Case{true, clearShell, false, false}, Case{false, Janitor::kGrey, true, true}}) {
        SCOPED_TRACE(c.cleanUp ? "clean-up on" : "clean-up off");
        MakeShell(c.cleanUp);
        ASSERT_TRUE(FramesUntil([&] { return frozen(); }, 120));
        Frames(30); // half the fade
        // The expected colour comes from the janitor's own timer, so the loose check on the timer
        // does not loosen the check on the colour. At 0.5 with clean-up on, alpha is 1 + (0 - 1) *
        // 0.5 = 0.5.
        const Color mid = Color::Lerp(kShellColor, c.end, janitor->colorLerpTimer);
        EXPECT_NEAR(janitor->colorLerpTimer, 0.5f, 0.05f);
        EXPECT_NEAR(sprite->color.r, mid.r, 1e-4f);
        EXPECT_NEAR(sprite->color.a, mid.a, 1e-4f);
        EXPECT_TRUE(sprite->enabled());

        ASSERT_TRUE(FramesUntil([&] { return !janitor->enabled(); }, 90));
        EXPECT_TRUE(janitor->isFinished());
        EXPECT_NEAR(sprite->color.r, c.end.r, 1e-5f);
        EXPECT_NEAR(sprite->color.g, c.end.g, 1e-5f);
        EXPECT_NEAR(sprite->color.a, c.end.a, 1e-5f);
        EXPECT_EQ(sprite->sortingLayerName, "Garbage");
        EXPECT_EQ(sprite->enabled(), c.spriteShown);
        EXPECT_EQ(ticker->enabled(), c.behavioursRun);
        // The enabled flag alone would not show that updates really stop or go on, so the count is
        // compared over ten more frames.
        const int ticks = ticker->frames;
        Frames(10);
        EXPECT_EQ(ticker->frames > ticks, c.behavioursRun);
        EXPECT_NE(engine->Find("Shell"), nullptr) << "debris is never destroyed in a fight arena";
        // The next case makes another object called Shell, and Find goes by name, so this one has
        // to be gone at once.
        engine->DestroyImmediate(shell);
    }
}

TEST_F(JanitorTest, DebrisWithoutABodyFadesAtOnce) {
    MakeShell(true, false);
    // No second of stillness comes first here: about half a second of frames already gives half
    // the fade.
    Frames(31);
    EXPECT_NEAR(sprite->color.a, 0.5f, 0.05f);
}

TEST_F(JanitorTest, HeldDebrisWaitsUntilReleased) {
    GameObject* hand = engine->CreateObject("Hand");
    MakeShell(true);
    shell->SetParent(hand);
    // 150 frames are 2.5 s, well past the second that freezes a free shell, yet the count stays at
    // 0 while there is a parent.
    Frames(150);
    EXPECT_FALSE(frozen());
    EXPECT_EQ(janitor->idleTimer, 0);
    EXPECT_EQ(sprite->color, kShellColor);
    shell->SetParent(nullptr);
    // 70 frames are a full second and ten to spare, because the count starts from the release.
    EXPECT_TRUE(FramesUntil([&] { return frozen(); }, 70));
}

TEST_F(JanitorTest, LeavingTheScreenDestroysOnlyInTheCustomizationArena) {
    GameObject* managers = engine->CreateObject("Managers");
    auto* scene = managers->AddComponent<ManagerScene>();
    for (int index : {3, 4}) {
        SCOPED_TRACE(index);
        scene->currentSceneIndex = index;
        MakeShell(true);
        body->SetVelocity({0.5f, 0}); // keeps moving: never frozen
        Frames(2);
        body->SetPosition({40, 0});
        Frames(3);
        // Looked up by name because the shell pointer may no longer be valid; it is used again
        // below only if the object was found.
        const bool gone = engine->Find("Shell") == nullptr;
        EXPECT_EQ(gone, index == 3);
        if (!gone) engine->DestroyImmediate(shell);
    }
}

// ---------------------------------------------------------------------------------------------

// ---------------------------------------------------------------------------------------------

TEST_F(MatchFixture, JoystickMarkerMovesWithTheStickAndStaysInView) {
    GameObject* camObj = MainCamera();
    camObj->transform.localPosition.x = 2;
    const Camera& cam = *camObj->GetComponent<Camera>();
    // Half the height, 5, times the aspect gives 8.889. With the camera at x = 2 the view runs
    // from -6.889 to 10.889 across and from -5 to 5 up, so a clamp that ignored the camera's
    // position would fail.
    const float hw = 5.0f * 1920 / 1080;
    struct Case {
        Vec3 from;
        Vec2 axes;
        Vec3 to;
    };
    // A full stick moves the marker 2 * 0.5 = 1 unit. From x = 10.689 that would be 11.689, so the
    // step stops at the edge, 10.889, and z becomes 0.
    const float dt = 0.5f, speed = 2;
    const Case cases[] = {
        {{0, 0, 3}, {1, 0.5f}, {1, 0.5f, 3}},                // inside: moved, z kept
        {{2 + hw - 0.2f, 0, 3}, {1, 0}, {2 + hw, 0, 0}},     // past the right edge
        {{2 - hw + 0.2f, 1, 3}, {-1, 0}, {2 - hw, 1, 0}},    // past the left edge
        {{0, 4.8f, 3}, {0, 1}, {0, 5, 0}},                   // past the top
        {{0, -4.9f, 3}, {0, -1}, {0, -5, 0}},                // past the bottom
        {{2 + hw, 5, 3}, {1, 1}, {2 + hw, 5, 0}},            // a corner
    };
    for (const Case& c : cases) {
        const Vec3 p = StayInsideOfScreen::Step(c.from, c.axes, speed, dt, cam);
        EXPECT_NEAR(p.x, c.to.x, 1e-4f) << c.from.x << "," << c.from.y;
        EXPECT_NEAR(p.y, c.to.y, 1e-4f) << c.from.x << "," << c.from.y;
        EXPECT_EQ(p.z, c.to.z);
    }
}
