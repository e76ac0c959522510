/*
 * Gives each test a seeded engine with a running audio system and a main camera, along with a
 * maker of sine clips. SetUp brings the engine up before the audio, and TearDown stops the audio
 * before the engine goes. Log lines from different threads land in one list under a mutex, which
 * the search in Logged takes too. Time moves only when a test steps it, a sixtieth of a second per
 * frame.
 */
#pragma once
// A headless engine with the audio system on its null device, and clips made by hand so
// lengths and names are known.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Camera.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"

namespace audiotest {

inline vm::AudioClipPtr Tone(const std::string& name, float seconds, float hz = 440.0f) {
    auto clip = std::make_shared<vm::AudioClip>();
    clip->name = name;
    // The cast drops any fraction of a frame, and a length of zero gives a clip without samples.
    const size_t frames = static_cast<size_t>(seconds * vm::kAudioSampleRate);
    clip->samples.resize(frames);
    for (size_t i = 0; i < frames; ++i)
        clip->samples[i] = 0.5f * std::sin(6.2831853f * hz * static_cast<float>(i) / vm::kAudioSampleRate);
    return clip;
}

struct AudioFixture : ::testing::Test {
    std::unique_ptr<vm::Engine> engine;
    std::vector<std::string> log;
    mutable std::mutex logMutex; // the music worker logs from its own thread

    void SetUp() override {
        // The sink captures this fixture, so TearDown has to replace it before the fixture is
        // destroyed.
        vm::Log::SetSink([this](vm::LogLevel, const std::string& line) {
            std::lock_guard<std::mutex> lock(logMutex);
            log.push_back(line);
        });
        vm::Random::Seed(11);
        vm::Screen::Set(1280, 720);
        engine = std::make_unique<vm::Engine>();
        vm::AudioSystem::Options options;
        // SetUp runs on the finished object, so a derived fixture's override decides here.
        options.loadLibrary = WantsLibrary();
        vm::AudioSystem::Start(options);
        vm::GameObject* cam = engine->CreateObject("Main Camera");
        cam->tag = "MainCamera";
        cam->transform.localPosition = {0, 0, -10};
        cam->AddComponent<vm::Camera>()->orthographicSize = 5;
    }
    void TearDown() override {
        vm::AudioSystem::Stop();
        engine.reset();
        vm::Log::SetSink({});
    }
    virtual bool WantsLibrary() const { return false; }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine->Frame(1.0f / 60.0f);
    }
    bool Logged(const std::string& part) const {
        std::lock_guard<std::mutex> lock(logMutex);
        for (const auto& line : log)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
};

} // namespace audiotest
