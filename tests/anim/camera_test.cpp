// The camera package: framing targets, influence, removal, blend-in, aspect rule and shakes.
#include "engine/anim/CameraFollow.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace vm {
namespace {

struct Scene {
    Engine eng;
    GameObject* camObj;
    Camera* cam;
    CameraFollow* follow;

    explicit Scene(int w = 1920, int h = 1080) {
        Screen::Set(w, h);
        camObj = eng.CreateObject("Main Camera");
        camObj->tag = "MainCamera";
        cam = camObj->AddComponent<Camera>();
        cam->orthographicSize = 5;
        follow = camObj->AddComponent<CameraFollow>();
        follow->margin = 1;
        follow->minSize = 3;
        follow->maxSize = 30;
    }
    GameObject* Target(const char* name, Vec2 p) {
        GameObject* o = eng.CreateObject(name);
        o->transform.SetPosition(p);
        return o;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) eng.Frame(1 / 60.f);
    }
    bool InView(Vec2 world, float marginPx = 0) const {
        Vec2 s = cam->WorldToScreenPoint(world);
        return s.x >= marginPx && s.x <= Screen::width() - marginPx && s.y >= marginPx &&
               s.y <= Screen::height() - marginPx;
    }
};

TEST(CameraFollow, FramesTargetsFarApartOnWideAndNarrowScreens) {
    struct Case {
        int w, h;
        float smooth;
    } cases[] = {{1920, 1080, 0}, {1920, 1080, 0.15f}, {1024, 768, 0.15f}, {1080, 1920, 0}};
    for (const auto& c : cases) {
        Scene s(c.w, c.h);
        s.follow->smoothTime = c.smooth;
        GameObject* a = s.Target("A", {-14, 0});
        GameObject* b = s.Target("B", {9, 5});
        s.follow->AddTarget(a);
        s.follow->AddTarget(b);
        s.Frames(120);
        float ppu = s.cam->PixelsPerUnit();
        for (GameObject* o : {a, b}) {
            EXPECT_TRUE(s.InView(o->transform.position(), 0.99f * ppu))
                << c.w << "x" << c.h << " smooth " << c.smooth << ": " << o->name << " out of view";
        }
        // Not zoomed out further than needed: one of the targets touches the margin.
        float needed = std::max(2.5f + 1, (11.5f + 1) / (float(c.w) / c.h));
        EXPECT_NEAR(s.cam->orthographicSize, std::min(needed, 30.0f), 0.02f) << c.w << "x" << c.h;
        EXPECT_NEAR(s.camObj->transform.position().x, -2.5f, 0.02f);
    }
}

TEST(CameraFollow, ZoomStaysWithinLimits) {
    Scene s;
    s.follow->smoothTime = 0;
    s.follow->maxSize = 8;
    GameObject* a = s.Target("A", {-100, 0});
    GameObject* b = s.Target("B", {100, 0});
    s.follow->AddTarget(a);
    s.follow->AddTarget(b);
    s.Frames(1);
    EXPECT_FLOAT_EQ(s.cam->orthographicSize, 8);
    b->transform.SetPosition(Vec2{-100, 0.5f});
    s.Frames(1);
    EXPECT_FLOAT_EQ(s.cam->orthographicSize, 3);
}

TEST(CameraFollow, ZeroInfluenceIgnoresThatAxis) {
    Scene s;
    s.follow->smoothTime = 0;
    GameObject* a = s.Target("A", {2, 1});
    GameObject* onlyUp = s.Target("B", {40, 7});
    s.follow->AddTarget(a);
    s.follow->AddTarget(onlyUp, /*horizontal*/ 0, /*vertical*/ 1);
    s.Frames(1);
    Vec2 p = s.camObj->transform.position();
    EXPECT_FLOAT_EQ(p.x, 2);  // B's x does not pull
    EXPECT_FLOAT_EQ(p.y, 4);  // both count vertically
    EXPECT_NEAR(s.cam->orthographicSize, 4, 1e-4f); // 3 up and down plus the margin; B's 38 sideways ignored

    // A target without any influence leaves the camera where it is.
    Scene t;
    t.follow->smoothTime = 0;
    t.camObj->transform.SetPosition(Vec2{5, 5});
    t.follow->AddTarget(t.Target("C", {-20, -20}), 0, 0);
    t.Frames(3);
    EXPECT_EQ(t.camObj->transform.position(), Vec2(5, 5));
}

TEST(CameraFollow, RemovedAndDestroyedTargetsStopCounting) {
    Scene s;
    s.follow->smoothTime = 0;
    GameObject* a = s.Target("A", {0, 0});
    GameObject* b = s.Target("B", {10, 0});
    GameObject* c = s.Target("C", {-10, 0});
    for (auto* o : {a, b, c}) s.follow->AddTarget(o);
    s.follow->AddTarget(a); // twice is still one target
    s.Frames(1);
    EXPECT_EQ(s.follow->targetCount(), 3);

    EXPECT_TRUE(s.follow->RemoveTarget(c));
    EXPECT_FALSE(s.follow->RemoveTarget(c));
    s.Frames(1);
    EXPECT_FLOAT_EQ(s.camObj->transform.position().x, 5);

    s.eng.Destroy(b);
    s.Frames(2);
    EXPECT_EQ(s.follow->targets.size(), 1u);
    EXPECT_FLOAT_EQ(s.camObj->transform.position().x, 0);

    // A switched-off target is kept but not framed.
    a->SetActive(false);
    s.camObj->transform.SetPosition(Vec2{3, 3});
    s.Frames(1);
    EXPECT_EQ(s.follow->targetCount(), 0);
    EXPECT_EQ(s.camObj->transform.position(), Vec2(3, 3));
}

TEST(CameraFollow, NewTargetBlendsInOverItsTime) {
    Scene s;
    s.follow->smoothTime = 0;
    s.follow->AddTarget(s.Target("A", {0, 0}));
    s.Frames(1);
    s.follow->AddTarget(s.Target("B", {10, 0}), 1, 1, /*blendInTime*/ 1.0f);
    s.Frames(30);
    float half = s.camObj->transform.position().x;
    EXPECT_GT(half, 2.5f);
    EXPECT_LT(half, 4.5f);
    s.Frames(60);
    EXPECT_NEAR(s.camObj->transform.position().x, 5, 1e-4f);
}

// The arena camera slides sideways at a fixed size with the screen walls on its edges. Heading
// for the mean of the targets, a group of many (a whole fighter) pulled the view off a lone one
// (a fighter down to a few parts) and its wall swept over it.
TEST(CameraFollow, FixedSizeViewKeepsEveryTargetInsideWhileTheyFit) {
    Scene s;
    s.follow->smoothTime = 0;
    s.follow->zoomToFit = false;
    s.follow->followVertical = false;
    std::vector<GameObject*> crowd;
    for (int i = 0; i < 10; ++i) crowd.push_back(s.Target("Crowd", {static_cast<float>(i) * 0.1f, 0}));
    GameObject* lone = s.Target("Lone", {14, 0});
    for (GameObject* o : crowd) s.follow->AddTarget(o);
    s.follow->AddTarget(lone);
    s.Frames(2);
    EXPECT_FLOAT_EQ(s.cam->orthographicSize, 5) << "the view keeps its size";
    const float half = s.cam->halfWidth();
    const float x = s.camObj->transform.position().x;
    EXPECT_LE(14 + s.follow->margin, x + half + 1e-4f) << "the lone target stays a margin inside the view";
    EXPECT_GE(0 - s.follow->margin, x - half - 1e-4f) << "and so does the crowd";
    EXPECT_TRUE(s.InView(lone->transform.position()));
    EXPECT_TRUE(s.InView(crowd.front()->transform.position()));

    // Targets that fit with room to spare: the view still heads for their mean.
    lone->transform.SetPosition(Vec2{3, 0});
    s.Frames(2);
    float mean = 3;
    for (GameObject* o : crowd) mean += o->transform.position().x;
    EXPECT_NEAR(s.camObj->transform.position().x, mean / 11, 1e-4f);

    // Wider than the view: centred on their extent, both ends equally short.
    lone->transform.SetPosition(Vec2{40, 0});
    s.Frames(2);
    EXPECT_NEAR(s.camObj->transform.position().x, (0 + 40) / 2.0f, 1e-4f);
}

TEST(CameraFollow, NarrowScreensKeepTheReferenceWidth) {
    for (auto [w, h] : {std::pair{1920, 1080}, {1440, 1080}, {1080, 1080}}) {
        Scene s(w, h);
        s.follow->smoothTime = 0;
        s.follow->referenceWidth = 17.8f;
        s.follow->AddTarget(s.Target("A", {0, 0}));
        s.Frames(1);
        float visibleWidth = 2 * s.cam->halfWidth();
        EXPECT_GE(visibleWidth, 17.8f - 1e-3f) << w << "x" << h;
        EXPECT_NEAR(s.cam->orthographicSize, std::max(3.0f, 17.8f / 2 / (float(w) / h)), 1e-3f);
    }
}

TEST(CameraShake, EveryPresetShakesAndReturnsToRest) {
    for (const char* preset : {"Hit", "Explosion", "Small"}) {
        Scene s;
        s.camObj->transform.SetPosition(Vec2{2, 1});
        auto* shake = s.camObj->AddComponent<CameraShake>();
        ASSERT_EQ(CameraShake::instance(), shake);
        ASSERT_TRUE(shake->Shake(preset));
        float biggest = 0;
        for (int i = 0; i < 30; ++i) {
            s.Frames(1);
            biggest = std::max(biggest, Vec2::Distance(s.camObj->transform.position(), {2, 1}));
        }
        EXPECT_GT(biggest, 0.01f) << preset;
        s.Frames(60);
        EXPECT_FALSE(shake->isShaking()) << preset;
        EXPECT_EQ(s.camObj->transform.position(), Vec2(2, 1)) << preset;
    }
}

TEST(CameraShake, ShakesOnTopOfFollowingAndThroughPause) {
    Scene s;
    s.follow->smoothTime = 0.1f;
    GameObject* a = s.Target("A", {0, 0});
    s.follow->AddTarget(a);
    auto* shake = s.camObj->AddComponent<CameraShake>();
    EXPECT_TRUE(shake->Shake(0));
    EXPECT_TRUE(shake->Shake("Explosion")); // shakes add up
    s.Frames(5);
    Time::SetTimeScale(0); // paused: the follow stops, the shake still settles
    a->transform.SetPosition(Vec2{4, -1});
    s.Frames(90);
    EXPECT_FALSE(shake->isShaking());
    EXPECT_EQ(s.camObj->transform.position(), Vec2(0, 0));
    Time::SetTimeScale(1);
    s.Frames(120);
    EXPECT_NEAR(s.camObj->transform.position().x, 4, 1e-3f);
    EXPECT_NEAR(s.camObj->transform.position().y, -1, 1e-3f);
}

TEST(CameraShake, UnknownPresetsAreRefused) {
    Scene s;
    auto* shake = s.camObj->AddComponent<CameraShake>();
    std::vector<std::string> lines;
    Log::SetSink([&](LogLevel, const std::string& l) { lines.push_back(l); });
    EXPECT_FALSE(shake->Shake("Earthquake"));
    EXPECT_FALSE(shake->Shake(-1));
    EXPECT_FALSE(shake->Shake(3));
    Log::SetSink({});
    EXPECT_EQ(lines.size(), 3u);
    EXPECT_FALSE(shake->isShaking());
    // Switched off mid-shake: the camera goes back to rest at once.
    shake->Shake("Hit");
    s.Frames(3);
    shake->SetEnabled(false);
    EXPECT_EQ(s.camObj->transform.position(), Vec2(0, 0));
}

} // namespace
} // namespace vm
