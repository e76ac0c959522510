// Sources on the process-wide mixer: pan from the place on screen, voices that end with their
// object, and a mixer that keeps real time while the game is paused.
#include <gtest/gtest.h>

#include <vector>

#include "engine/audio/AudioSource.h"
#include "tests/manageraudio/AudioTestSupport.h"

using namespace vm;
using audiotest::AudioFixture;
using audiotest::Tone;

namespace {

struct Energy {
    double left = 0, right = 0;
};

// Renders a tenth of a second straight from the mixer, as the device would pull it.
Energy Listen() {
    std::vector<float> out(4800 * 2);
    Audio::mixer().Render(out.data(), 4800);
    Energy e;
    for (size_t i = 0; i + 1 < out.size(); i += 2) {
        e.left += double(out[i]) * out[i];
        e.right += double(out[i + 1]) * out[i + 1];
    }
    return e;
}

struct PanCase {
    const char* name;
    float x;          // world x; the view is about 17.8 units wide around 0
    float blend;
    int expectedSide; // -1 louder left, 0 even, 1 louder right
};

void PrintTo(const PanCase& c, std::ostream* os) { *os << c.name; }

class AudioSourcePan : public AudioFixture, public ::testing::WithParamInterface<PanCase> {};

TEST_P(AudioSourcePan, FollowsThePlaceOnScreenScaledByTheBlend) {
    const PanCase& c = GetParam();
    GameObject* obj = engine->CreateObject("Emitter");
    obj->transform.SetPosition(Vec2{c.x, 0});
    auto* source = obj->AddComponent<AudioSource>();
    source->clip = Tone("tone", 1.0f);
    source->spatialBlend = c.blend;
    source->outputAudioMixerGroup = MixerGroup::Weapons;
    source->Play();
    ASSERT_TRUE(source->isPlaying());

    const Energy e = Listen();
    ASSERT_GT(e.left + e.right, 1.0);
    const double balance = (e.right - e.left) / (e.right + e.left);
    if (c.expectedSide < 0) {
        EXPECT_LT(balance, -0.3);
    } else if (c.expectedSide > 0) {
        EXPECT_GT(balance, 0.3);
    } else {
        EXPECT_NEAR(balance, 0.0, 0.02);
    }
}

INSTANTIATE_TEST_SUITE_P(Places, AudioSourcePan,
                         ::testing::Values(PanCase{"left", -8, 0.9f, -1}, PanCase{"right", 8, 0.9f, 1},
                                           PanCase{"centre", 0, 0.9f, 0}, PanCase{"flat", -8, 0.0f, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

using AudioSourceLife = AudioFixture;

TEST_F(AudioSourceLife, VoiceEndsWithItsObject) {
    struct Ending {
        const char* name;
        void (*end)(GameObject*);
    };
    const Ending endings[] = {
        {"destroyed", [](GameObject* o) { Engine::Get().Destroy(o); }},
        {"switched off", [](GameObject* o) { o->SetActive(false); }},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        GameObject* obj = engine->CreateObject("Looping");
        auto* source = obj->AddComponent<AudioSource>();
        source->clip = Tone("loop", 0.2f);
        source->loop = true;
        source->Play();
        const VoiceHandle voice = source->voice();
        Frames(30); // longer than the clip: the loop keeps it going
        ASSERT_TRUE(Audio::mixer().IsPlaying(voice));
        ending.end(obj);
        Frames(2);
        EXPECT_FALSE(Audio::mixer().IsPlaying(voice));
    }
}

TEST_F(AudioSourceLife, PlayOnAwakeStartsWhenTheObjectComesAlive) {
    GameObject* obj = engine->CreateObject("Later");
    obj->SetActive(false);
    auto* source = obj->AddComponent<AudioSource>();
    source->clip = Tone("ping", 0.5f);
    source->playOnAwake = true;
    EXPECT_FALSE(source->isPlaying());
    obj->SetActive(true);
    EXPECT_TRUE(source->isPlaying());
}

TEST_F(AudioSourceLife, WithoutAClipNothingPlaysAndNothingBreaks) {
    auto* source = engine->CreateObject("Empty")->AddComponent<AudioSource>();
    source->Play();
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(Audio::mixer().PlayingCount(), 0);
}

TEST_F(AudioSourceLife, StoppingTheSystemLeavesOldSourcesHarmless) {
    GameObject* obj = engine->CreateObject("Survivor");
    auto* source = obj->AddComponent<AudioSource>();
    source->clip = Tone("hum", 2.0f);
    source->Play();
    ASSERT_TRUE(source->isPlaying());
    AudioSystem::Stop();
    EXPECT_FALSE(source->isPlaying());
    engine->Destroy(obj); // stops a voice of a mixer that is gone: must not touch the new one
    Frames(1);
    EXPECT_EQ(Audio::mixer().PlayingCount(), 0);
}

TEST_F(AudioSourceLife, MixerKeepsRealTimeWhileTheGameIsPaused) {
    Time::SetTimeScale(0);
    const uint64_t before = Audio::mixer().RenderedFrames();
    Frames(30);
    EXPECT_NEAR(double(Audio::mixer().RenderedFrames() - before), 24000.0, 2.0); // half a second at 48 kHz
}

} // namespace
