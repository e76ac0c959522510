// The audio manager in a headless scene: effects, music tracks, levels, pitch in slow motion
// and the pause snapshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "flow/ManagerScene.h"
#include "progression/ManagerData.h"
#include "progression/SaveDataBundle.h"
#include "tests/manageraudio/AudioTestSupport.h"
#include "rules/ManagerAudio.h"
#include "rules/ManagerSettings.h"

using namespace vm;
using audiotest::Tone;
using Group = ManagerAudio::mixerGroup;

namespace {

// An index into this list means the same track in `tracks`, in the saved selection and in the
// tests' rows. The wrap-around rows and the `% 3` in the start-up test count on exactly three
// entries, so adding a name means changing them too.
const std::vector<std::string> kTrackNames = {"Nighttime Escape", "Rusty Arena", "Soul Collector"};

// A failed lookup is recorded without ending the test, because gtest's fatal assertions only work
// in functions that return void. The odd start value of -999 then makes the comparison in the
// caller fail visibly as well.
float Param(const char* name) {
    float v = -999;
    EXPECT_TRUE(Audio::mixer().GetFloat(name, v));
    return v;
}

// `audio` and `managers` are plain pointers, null until `Build` runs, so the helpers that read
// through `audio` need a `Build` first. A test that builds again for each row destroys `managers`
// before the next round, or two audio managers would be alive at once.
struct ManagerAudioTest : audiotest::AudioFixture {
    ManagerAudio* audio = nullptr;
    GameObject* managers = nullptr;
    std::vector<AudioClipPtr> tracks;
    std::vector<AudioClipPtr> pops;

    // The save record and the settings are static, so values written by an earlier test would
    // carry over without these resets. The pitch limits set here are the ones the effect tests
    // check against.
    void SetUp() override {
        AudioFixture::SetUp();
        SaveDataBundle::saveData = SaveData::Defaults();
        ManagerSettings::minSoundsPitch = 0.95f;
        ManagerSettings::maxSoundsPitch = 1.15f;
        ManagerSettings::musicVolume = 0;
        ManagerSettings::soundsVolume = 0;
        // Each track is a clip of its own, with 220, 330 and 440 as the third argument, so
        // comparing `Music()->clip` with an entry tells which track was chosen.
        for (size_t i = 0; i < kTrackNames.size(); ++i) tracks.push_back(Tone(kTrackNames[i], 2.0f, 220.0f + 110 * i));
        pops = {Tone("Pop A", 0.3f), Tone("Pop B", 0.4f, 660)};
    }
    void TearDown() override {
        AudioFixture::TearDown();
    }

    // The managers' object as the start scene makes it; `setup` runs before anything wakes.
    void Build(const std::function<void(ManagerAudio&)>& setup = {}, bool withPlayerData = false) {
        managers = engine->CreateObject("Managers");
        // The object stays inactive while its components are added and filled, so that waking sees
        // the finished lists and switches. Setting them after activation would be too late for
        // anything read at start-up.
        managers->SetActive(false);
        if (withPlayerData) managers->AddComponent<ManagerData>();
        audio = managers->AddComponent<ManagerAudio>();
        // The defaults go in before `setup` is called, so a test can override them, as the library
        // test does when it turns this switch back on.
        audio->tracksFromLibrary = false;
        // The manager gets its own copy of the list. A test that wants a gap in it has to change
        // `tracks` before `Build`; afterwards it must write to `audio->musicTracks`.
        audio->musicTracks = tracks;
        audio->musicTracksNames = kTrackNames;
        if (setup) setup(*audio);
        managers->SetActive(true);
        Frames(1);
    }

    // Counts the objects under the four group containers, whether or not their voices still sound.
    // A container reference that is empty adds nothing.
    size_t EffectCount() const {
        size_t n = 0;
        for (const ObjRef* c : {&audio->destructionsGroup, &audio->collisionsGroup, &audio->weaponsGroup,
                                &audio->gemsGroup})
            if (GameObject* g = c->get()) n += g->children().size();
        return n;
    }
    AudioSource* Music() const { return audio->audioSourceMusic.get(); }
    // Relies on new effects being appended to the active list, so the last entry is the newest.
    // With no active effect it returns null, which is why tests assert on the result before they
    // use it.
    AudioSource* LastEffect() const {
        return audio->activeSoundsAudioSources.empty() ? nullptr : audio->activeSoundsAudioSources.back().get();
    }
};

// ---- Effects ----

TEST_F(ManagerAudioTest, SoundsOffMakesNothingWhileMusicPlaysOn) {
    SaveDataBundle::saveData.sounds = false;
    Build();
    GameObject* hitter = engine->CreateObject("Hitter");
    // Both ways of asking for a sound are tried in each group: a list of clips at a transform, and
    // a set name at a point. The switch has to hold back all eight calls.
    for (Group g : {Group::Destructions, Group::Collisions, Group::Weapons, Group::Gems}) {
        audio->MakeSound(pops, hitter->transform, g);
        audio->MakeSound("Explosion", Vec2{1, 1}, g);
    }
    // Ten frames leave time for an effect that would only turn up later. The music check below
    // shows that the silence comes from the sounds switch and not from a manager that failed to
    // start.
    Frames(10);
    EXPECT_EQ(EffectCount(), 0u);
    EXPECT_TRUE(audio->activeSoundsAudioSources.empty());
    ASSERT_NE(Music(), nullptr);
    EXPECT_TRUE(Music()->isPlaying());
}

TEST_F(ManagerAudioTest, EachGroupGoesUnderItsContainerAndToItsMixerGroup) {
    Build();
    struct Row {
        Group group;
        // A pointer to member lets one loop check a different container field per row; it is
        // resolved against the live manager with `audio->*row.container`.
        ObjRef ManagerAudio::*container;
        MixerGroup output;
    };
    const Row rows[] = {
        {Group::Destructions, &ManagerAudio::destructionsGroup, MixerGroup::Destructions},
        {Group::Collisions, &ManagerAudio::collisionsGroup, MixerGroup::Collisions},
        {Group::Weapons, &ManagerAudio::weaponsGroup, MixerGroup::Weapons},
        {Group::Gems, &ManagerAudio::gemsGroup, MixerGroup::Gems},
    };
    GameObject* hitter = engine->CreateObject("Hitter");
    hitter->transform.SetPosition(Vec2{-3, 2});
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.group));
        audio->MakeSound(pops, hitter->transform, row.group);
        AudioSource* s = LastEffect();
        ASSERT_NE(s, nullptr);
        GameObject* obj = s->gameObject();
        EXPECT_EQ(obj->parent(), (audio->*row.container).get());
        // Either clip of `pops` may be picked, so the test accepts both names and then checks that
        // the object is named after the clip it really plays.
        EXPECT_TRUE(obj->name == "Pop A" || obj->name == "Pop B") << obj->name;
        EXPECT_EQ(s->clip->name, obj->name);
        EXPECT_NEAR(obj->transform.position().x, -3, 1e-4);
        EXPECT_NEAR(obj->transform.position().y, 2, 1e-4);
        EXPECT_EQ(s->outputAudioMixerGroup, row.output);
        EXPECT_FLOAT_EQ(s->spatialBlend, 0.9f);
        // The pitch may differ from sound to sound, so only the range from `SetUp`, 0.95 to 1.15,
        // can be checked.
        EXPECT_GE(s->pitch, 0.95f);
        EXPECT_LE(s->pitch, 1.15f);
        EXPECT_TRUE(s->isPlaying());
    }
}

TEST_F(ManagerAudioTest, PrioritiesCountUpWithinAFrameAndRestartAfterASceneLoad) {
    Build();
    GameObject* hitter = engine->CreateObject("Hitter");
    // One count serves all groups: three collision sounds take 1, 2 and 3, and the weapon sound in
    // the next frame takes 4.
    for (int i = 0; i < 3; ++i) audio->MakeSound(pops, hitter->transform, Group::Collisions);
    ASSERT_EQ(audio->activeSoundsAudioSources.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(audio->activeSoundsAudioSources[i]->priority, i + 1);

    Frames(1); // the count runs on across frames
    audio->MakeSound(pops, hitter->transform, Group::Weapons);
    EXPECT_EQ(LastEffect()->priority, 4);

    // Raising the event by hand stands in for a scene load. The sounds made before it stay in the
    // list, so the restart at 1 is tied to the event and not to an empty list.
    ManagerScene::OnLoaded.Raise();
    audio->MakeSound(pops, hitter->transform, Group::Weapons);
    EXPECT_EQ(LastEffect()->priority, 1);
    audio->MakeSound(pops, hitter->transform, Group::Gems);
    EXPECT_EQ(LastEffect()->priority, 2);
}

TEST_F(ManagerAudioTest, EmptyOrMissingClipsPlayNothing) {
    Build();
    GameObject* hitter = engine->CreateObject("Hitter");
    struct Row {
        const char* name;
        std::function<void()> make;
    };
    // The rows cover the ways a request can come to nothing: no clips, a clip that is null, a set
    // name that is not known, and a group value outside the four used above.
    const Row rows[] = {
        {"empty array", [&] { audio->MakeSound(std::vector<AudioClipPtr>{}, hitter->transform, Group::Weapons); }},
        {"null clip", [&] { audio->MakeSound(std::vector<AudioClipPtr>{nullptr}, Vec2{}, Group::Gems); }},
        {"unknown set", [&] { audio->MakeSound("No Such Set", hitter->transform, Group::Collisions); }},
        {"bad group", [&] { audio->MakeSound(pops, hitter->transform, static_cast<Group>(9)); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Emptying the log for each row makes sure that the message found below was written by
        // this call and not by an earlier one.
        log.clear();
        row.make();
        Frames(1);
        EXPECT_EQ(EffectCount(), 0u);
        EXPECT_TRUE(audio->activeSoundsAudioSources.empty());
        if (Log::IsDevelopmentBuild()) {
            EXPECT_TRUE(Logged("nothing plays"));
        }
    }
}

// The object must outlive its voice, whatever the time scale does meanwhile, and not linger
// long after it. The voice's end is modelled from the rate the mixer plays at: the source's
// pitch times the effects' pitch, on real time.
struct LifetimeCase {
    const char* name;
    float gameplaySpeed;
    float startScale;
    std::vector<std::pair<int, float>> changes; // at frame, new time scale
};

void PrintTo(const LifetimeCase& c, std::ostream* os) { *os << c.name; }

class EffectLifetime : public ManagerAudioTest, public ::testing::WithParamInterface<LifetimeCase> {};

TEST_P(EffectLifetime, ObjectGoesWhenItsClipHasPlayedOut) {
    const LifetimeCase& c = GetParam();
    SaveDataBundle::saveData.gameplaySpeed = c.gameplaySpeed;
    Build();
    Time::SetTimeScale(c.startScale);
    Frames(1); // the effects' pitch has followed the time scale

    const float length = 0.5f;
    audio->MakeSound(std::vector<AudioClipPtr>{Tone("Thud", length)}, Vec2{0, 0}, Group::Destructions);
    AudioSource* s = LastEffect();
    ASSERT_NE(s, nullptr);
    // The reference can be asked whether the object still exists, which a raw pointer cannot once
    // it is destroyed. The pitch is copied for the same reason, since the source goes with its
    // object.
    const ObjRef obj = s->gameObject();
    const float pitch = s->pitch;

    double played = 0; // clip seconds
    int voiceEnds = -1, gone = -1;
    for (int frame = 1; frame <= 3000 && gone < 0; ++frame) {
        // The change is applied before the frame is stepped, so it already counts in the frame
        // named by the row.
        for (const auto& [at, scale] : c.changes)
            if (at == frame) Time::SetTimeScale(scale);
        Frames(1);
        played += pitch * Param(Mixer::kPitchOfSounds) / 60.0; // the pitch this frame rendered with
        if (voiceEnds < 0 && played >= length) voiceEnds = frame;
        if (!obj) gone = frame;
    }
    ASSERT_GE(voiceEnds, 0);
    ASSERT_GE(gone, 0) << "still there long after its clip ended";
    EXPECT_GE(gone, voiceEnds - 1) << "destroyed while its clip was playing";
    // The allowance grows with the clip's playing time in frames: a voice that ends in frame 32
    // lets the object stay until frame 66, and one that ends in frame 632 until frame 1266. Both
    // lie well inside the loop's limit of 3000.
    EXPECT_LE(gone, 2 * voiceEnds + 2) << "lingers far beyond its clip";
}

// The pairs in braces are a frame and the time scale from then on. In the paused case frames 10 to
// 69 play nothing, so a clip that would end in frame 32 ends in frame 92, and its object has to
// wait those 60 frames too.
INSTANTIATE_TEST_SUITE_P(
    Speeds, EffectLifetime,
    ::testing::Values(LifetimeCase{"normal", 1, 1, {}}, LifetimeCase{"slow_motion", 1, 0.05f, {}},
                      LifetimeCase{"fast_gameplay", 2, 2, {}}, LifetimeCase{"slow_gameplay", 0.5f, 0.5f, {}},
                      LifetimeCase{"slow_motion_starts_midway", 0.5f, 0.5f, {{8, 0.05f}}},
                      LifetimeCase{"slow_motion_ends_midway_at_fast_gameplay", 2, 0.05f, {{100, 2}}},
                      LifetimeCase{"paused_midway", 1, 1, {{10, 0}, {70, 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Pitch and snapshots ----

TEST_F(ManagerAudioTest, EffectsPitchFollowsSlowMotionAndReturnsAtTheGameplaySpeed) {
    for (float speed : {1.0f, 0.5f}) {
        SCOPED_TRACE(speed);
        SaveDataBundle::saveData.gameplaySpeed = speed;
        // The manager is built once and kept for the second speed, so that pass also shows that a
        // changed gameplay speed reaches a manager that is already running.
        if (!audio) Build();
        Time::SetTimeScale(speed);
        Frames(1);
        // Running at the chosen gameplay speed counts as normal: a time scale of 0.5 with a speed
        // of 0.5 gives pitch 1, not 0.5.
        EXPECT_FLOAT_EQ(Param(Mixer::kPitchOfSounds), 1.0f);

        Time::SetTimeScale(0.05f);
        Frames(1);
        // In slow motion the pitch is the time scale itself and is not divided by the gameplay
        // speed: at speed 0.5 it is still 0.05, not 0.1.
        EXPECT_FLOAT_EQ(Param(Mixer::kPitchOfSounds), 0.05f);
        EXPECT_NEAR(Audio::mixer().GroupPitch(MixerGroup::Collisions), 0.05f, 1e-5);
        EXPECT_FLOAT_EQ(Audio::mixer().GroupPitch(MixerGroup::Music), 1.0f); // music is not slowed

        Time::SetTimeScale(0); // paused
        Frames(1);
        EXPECT_FLOAT_EQ(Param(Mixer::kPitchOfSounds), 0.0f);

        Time::SetTimeScale(speed);
        Frames(1);
        EXPECT_FLOAT_EQ(Param(Mixer::kPitchOfSounds), 1.0f);
    }
}

TEST_F(ManagerAudioTest, PauseSnapshotsMoveOverAQuarterSecondOfRealTime) {
    Build();
    Time::SetTimeScale(0); // the pause menu stops game time first
    audio->PauseSnapshot();
    // At 60 frames a second, 7 frames are about 0.12 s, near the middle of the move, and the 9
    // after them bring it to about 0.27 s, just past the quarter second. The 30 further frames
    // show that the level then stays put.
    Frames(7);
    const float halfway = Audio::mixer().GroupSnapshotVolumeDb(MixerGroup::Sounds);
    Frames(9);
    const float there = Audio::mixer().GroupSnapshotVolumeDb(MixerGroup::Sounds);
    Frames(30);
    EXPECT_EQ(Audio::mixer().CurrentSnapshot(), "paused");
    EXPECT_LT(there, -1.0f);
    EXPECT_FLOAT_EQ(Audio::mixer().GroupSnapshotVolumeDb(MixerGroup::Sounds), there);
    EXPECT_GT(halfway, there);
    EXPECT_LT(halfway, 0.0f);

    audio->UnpauseSnapshot();
    Frames(16);
    EXPECT_EQ(Audio::mixer().CurrentSnapshot(), "unpaused");
    EXPECT_FLOAT_EQ(Audio::mixer().GroupSnapshotVolumeDb(MixerGroup::Sounds), 0.0f);
}

// ---- Levels ----

TEST_F(ManagerAudioTest, LevelsAndMutesStoreOnlyWhatTheyShould) {
    Build();
    struct Row {
        const char* name;
        // Null marks a row for one of the setters, which take a level and so do not fit this
        // pointer type; the row's name then decides which setter is called.
        void (ManagerAudio::*call)();
        float level; // for the setters
        float musicDb, soundsDb, storedMusic, storedSounds;
    };
    const Row rows[] = {
        {"mute music", &ManagerAudio::MuteMusic, 0, -80, 0, -7, -5},
        {"unmute music", &ManagerAudio::UnmuteMusic, 0, 0, 0, -7, -5},
        {"set music", nullptr, -12, -12, 0, -12, -5},
        {"mute sounds", &ManagerAudio::MuteSounds, 0, 0, -80, -7, -80},
        {"unmute sounds", &ManagerAudio::UnmuteSounds, 0, 0, 0, -7, 0},
        {"set sounds", nullptr, -20, 0, -20, -7, -20},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row starts from the same levels, so no row depends on the one before. The stored
        // values differ from each other and from the mixer's 0, which exposes a write to the wrong
        // one.
        ManagerSettings::musicVolume = -7;
        ManagerSettings::soundsVolume = -5;
        Audio::mixer().SetFloat(Mixer::kVolumeOfMusic, 0);
        Audio::mixer().SetFloat(Mixer::kVolumeOfSounds, 0);
        if (row.call) (audio->*row.call)();
        else if (std::string(row.name) == "set music") audio->SetMusicVolume(row.level);
        else audio->SetSoundVolume(row.level);
        EXPECT_FLOAT_EQ(Param(Mixer::kVolumeOfMusic), row.musicDb);
        EXPECT_FLOAT_EQ(Param(Mixer::kVolumeOfSounds), row.soundsDb);
        EXPECT_FLOAT_EQ(ManagerSettings::musicVolume, row.storedMusic);
        EXPECT_FLOAT_EQ(ManagerSettings::soundsVolume, row.storedSounds);
    }
}

TEST_F(ManagerAudioTest, StartUpLevelsComeFromTheSavedSwitches) {
    struct Row {
        bool sounds, music;
        float soundsDb, musicDb;
    };
    for (const Row& row : {Row{false, false, -80, -80}, Row{true, false, 0, -80}, Row{false, true, -80, 0},
                           Row{true, true, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << "sounds " << row.sounds << " music " << row.music);
        SaveDataBundle::saveData.sounds = row.sounds;
        SaveDataBundle::saveData.music = row.music;
        SaveDataBundle::saveData.soundsVolume = -12; // the switch wins over the stored level
        // The mixer outlives the managers' object, so a -80 left by the previous row would
        // otherwise still be there when this one starts.
        Audio::mixer().SetFloat(Mixer::kVolumeOfMusic, 0);
        Audio::mixer().SetFloat(Mixer::kVolumeOfSounds, 0);
        Build({}, /*withPlayerData=*/true);
        EXPECT_FLOAT_EQ(Param(Mixer::kVolumeOfSounds), row.soundsDb);
        EXPECT_FLOAT_EQ(ManagerSettings::soundsVolume, row.soundsDb);
        EXPECT_FLOAT_EQ(Param(Mixer::kVolumeOfMusic), row.musicDb);
        EXPECT_TRUE(Music()->isPlaying()); // muted music still runs, ready to be heard
        // Removes this round's manager at once, so the next `Build` starts with no other one
        // alive.
        engine->DestroyImmediate(managers);
    }
}

// ---- Music ----

TEST_F(ManagerAudioTest, NextAndPreviousWrapAroundAndStoreTheName) {
    struct Row {
        int from, step, to;
    };
    Build();
    for (const Row& row : {Row{2, 1, 0}, Row{0, -1, 2}, Row{0, 1, 1}, Row{1, -1, 0}, Row{1, 1, 2}}) {
        SCOPED_TRACE(testing::Message() << row.from << (row.step > 0 ? " next" : " previous"));
        // With an argument this stores the selection, and without one it reads it. Setting it
        // directly gives each row its own starting point, whichever track is playing at that
        // moment.
        ManagerData::selectedMusicTrack(row.from);
        if (row.step > 0) audio->PlayNextMusicTrack();
        else audio->PlayPreviousMusicTrack();
        EXPECT_EQ(ManagerData::selectedMusicTrack(), row.to);
        EXPECT_EQ(ManagerData::selectedMusicTrackName(), kTrackNames[row.to]);
        EXPECT_EQ(Music()->clip, tracks[row.to]);
        EXPECT_TRUE(Music()->isPlaying());
    }
}

TEST_F(ManagerAudioTest, StartsTheStoredTrackOrTrackZeroWhenItIsOutsideTheList) {
    struct Row {
        int stored, plays;
    };
    // With three tracks, 3 is the first index past the end; 7 and -1 lie further out on either
    // side. All of them fall back to track 0.
    for (const Row& row : {Row{1, 1}, Row{2, 2}, Row{3, 0}, Row{7, 0}, Row{-1, 0}}) {
        SCOPED_TRACE(row.stored);
        SaveDataBundle::saveData.selectedMusicTrack = row.stored;
        // A name that matches no track shows that start-up replaces the stored name along with the
        // index.
        SaveDataBundle::saveData.lastMusicTrackName = "Old Name";
        Build();
        EXPECT_EQ(Music()->clip, tracks[row.plays]);
        EXPECT_TRUE(Music()->isPlaying());
        EXPECT_EQ(ManagerData::selectedMusicTrack(), row.plays);
        EXPECT_EQ(ManagerData::selectedMusicTrackName(), kTrackNames[row.plays]);
        audio->PlayNextMusicTrack(); // and the list goes on from there
        // The step counts from the track that plays, not from the number that was stored: a stored
        // 7 plays track 0, and the next one is 1.
        EXPECT_EQ(ManagerData::selectedMusicTrack(), (row.plays + 1) % 3);
        engine->DestroyImmediate(managers);
    }
}

TEST_F(ManagerAudioTest, WithoutTracksTheMusicStaysQuiet) {
    Build([](ManagerAudio& a) {
        a.musicTracks.clear();
        a.musicTracksNames.clear();
    });
    // Stepping through an empty list has no index to land on, so these calls have to return
    // without touching the list. The frames after them show that nothing starts late either.
    audio->PlayNextMusicTrack();
    audio->PlayPreviousMusicTrack();
    Frames(2);
    EXPECT_FALSE(Music()->isPlaying());
}

TEST_F(ManagerAudioTest, ATrackStillRenderingStartsAsSoonAsItIsReady) {
    SaveDataBundle::saveData.selectedMusicTrack = 1;
    AudioClipPtr later = tracks[1];
    // The null entry must be in place before `Build` copies the list; `later` keeps the clip alive
    // until it is handed over.
    tracks[1] = nullptr;
    Build();
    Frames(5);
    EXPECT_FALSE(Music()->isPlaying());
    // The manager remembers the index it is waiting for, and -1 means that it waits for nothing.
    EXPECT_EQ(audio->pendingMusicTrack(), 1);
    EXPECT_EQ(ManagerData::selectedMusicTrackName(), kTrackNames[1]); // the label is right at once

    audio->musicTracks[1] = later; // rendered
    Frames(1);
    EXPECT_EQ(Music()->clip, later);
    EXPECT_TRUE(Music()->isPlaying());
    EXPECT_EQ(audio->pendingMusicTrack(), -1);
}

// With the real library: names come from it and the tracks render in the background.
struct ManagerAudioLibraryTest : ManagerAudioTest {
    bool WantsLibrary() const override { return true; }
};

TEST_F(ManagerAudioLibraryTest, PlaysTheSelectedLibraryTrackOnceItHasRendered) {
    const int count = Audio::library().TrackCount();
    // Stepping on from the last track wraps to track 0, which is a different track only if there
    // are at least two.
    ASSERT_GE(count, 2);
    SaveDataBundle::saveData.selectedMusicTrack = count - 1; // rendered last unless moved up
    Build([](ManagerAudio& a) {
        a.musicTracks.clear();
        a.musicTracksNames.clear();
        a.tracksFromLibrary = true;
    });
    ASSERT_EQ(audio->musicTracksNames.size(), static_cast<size_t>(count));
    EXPECT_EQ(ManagerData::selectedMusicTrackName(), Audio::library().TrackName(count - 1));
    // Waiting finishes the rendering, but the manager picks the clip up in a frame, so one has to
    // be stepped before the music is checked.
    ASSERT_TRUE(Audio::library().WaitForTracks());
    Frames(1);
    EXPECT_EQ(Music()->clip, Audio::library().Track(count - 1));
    EXPECT_TRUE(Music()->isPlaying());

    // Only the playing track is held here; the library has made the next one ahead, so
    // stepping on starts it at once.
    for (int i = 0; i < count - 1; ++i) EXPECT_EQ(audio->musicTracks[static_cast<size_t>(i)], nullptr) << i;
    // Starting the last track makes the library prepare track 0, so a second wait is needed before
    // stepping on can be expected to work without a pending track.
    ASSERT_TRUE(Audio::library().WaitForTracks());
    ASSERT_TRUE(Audio::library().IsTrackReady(0));
    audio->PlayNextMusicTrack();
    EXPECT_EQ(audio->pendingMusicTrack(), -1);
    EXPECT_EQ(Music()->clip, Audio::library().Track(0));
    EXPECT_TRUE(Music()->isPlaying());
    // Once the music has moved on, the library no longer hands out the track that was left.
    EXPECT_EQ(Audio::library().Track(count - 1), nullptr);

    // Set names reach the library too.
    GameObject* hitter = engine->CreateObject("Hitter");
    audio->MakeSound("Shot Pistol", hitter->transform, Group::Weapons);
    ASSERT_NE(LastEffect(), nullptr);
    EXPECT_EQ(LastEffect()->gameObject()->parent(), audio->weaponsGroup.get());
    EXPECT_FALSE(audio->meleeCollisionSounds.empty());
}

} // namespace
