// Floating texts: the ammunition count rises and fades on real time, whatever the time scale.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/render/TextMesh.h"
#include "world/WorldText.h"

using namespace vm;

// Runs one floating text for each time scale, including 0, and checks its rise, fade and removal
// against the same frame counts, since the scale must make no difference.
TEST(WorldTextTest, RisesFadesAndGoesOnRealTimeAtAnyTimeScale) {
    for (float scale : {1.0f, 0.01f, 0.0f}) {
        SCOPED_TRACE(scale);
        Engine eng;
        GameObject* resource = WorldText::LoadResource("Ammo Count");
        ASSERT_NE(resource, nullptr);
        ASSERT_GT(resource->GetComponent<TextMesh>()->outlineColor.a, 0.5f) << "readable over any arena";
        GameObject* o = eng.Instantiate(resource);
        auto* wt = o->GetComponent<WorldText>();
        ASSERT_NE(wt, nullptr);
        EXPECT_FLOAT_EQ(wt->timer, wt->time);
        wt->SetText("12", Color{1, 0.5f, 0, 1});
        EXPECT_EQ(wt->text->text, "12");
        Time::SetTimeScale(scale);
        const Vec3 start = o->transform.localPosition;
        // Tells later whether the object still exists, which the bare pointer cannot once the
        // object is destroyed.
        ObjRef ref(o);
        for (int i = 0; i < 30; ++i) eng.Frame(1 / 60.f); // half a second of real time
        ASSERT_TRUE(ref.get());
        const Vec3 now = o->transform.localPosition;
        // Thirty frames of 1/60 s are 0.5 s, so the rise is half of `speed`; the alpha is likewise
        // halfway from 1 to 0.
        EXPECT_NEAR(now.y - start.y, wt->speed * 0.5f, 0.02f);
        EXPECT_LE(std::fabs(now.x - start.x), wt->sideStep * 0.5f + 1e-4f);
        EXPECT_NEAR(wt->text->color.a, 0.5f, 0.05f);
        EXPECT_FLOAT_EQ(wt->text->color.r, 1) << "the colour it was given";
        for (int i = 0; i < 40; ++i) eng.Frame(1 / 60.f);
        // 30 + 40 frames are about 1.17 s, past the end.
        EXPECT_FALSE(ref.get()) << "gone once its second is up";
        Time::SetTimeScale(1);
    }
    EXPECT_EQ(WorldText::LoadResource("No Such Text"), nullptr);
}
