// Audio costs: mixing on the device thread, and synthesizing the content at start.
#include "BenchContent.h"
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/audio/AudioLibrary.h"
#include "engine/audio/Mixer.h"
#include "engine/audio/Music.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"

namespace {

// Times the mixer rendering one second of sound with its voices busy, normally and in the paused
// state, and the loading of the audio content, with effects alone or with the music too. The
// mixing runs share one loaded library, while each loading run builds its own so that the load is
// what gets timed. The reporter keeps the results by name while the benchmarks run, and main looks
// them up afterwards to print the figure lines.
constexpr int kCallbackFrames = 512; // what the device asks for at a time

// Loads on the first call and then reuses the result. That call comes from StartVoices, before the
// timed loop, so loading never counts as mixing.
vm::AudioLibrary& Library() {
    static vm::AudioLibrary library;
    static bool loaded = false;
    if (!loaded) {
        vm::AudioLibrary::LoadOptions options;
        options.renderMusic = false;
        library.Load("content/audio", options);
        loaded = true;
    }
    return library;
}

// 32 looping effects at game-like pitches, pans and groups: the voice limit, all busy.
void StartVoices(vm::Mixer& mixer) {
    // The fixed seed gives each run the same pitches and pans. There must be at least one set, and
    // a clip in each set used, because the indices wrap by their sizes: with 10 sets, voice 13
    // takes set 3.
    const auto names = Library().SetNames();
    vm::Random::Seed(7);
    const vm::MixerGroup groups[] = {vm::MixerGroup::Destructions, vm::MixerGroup::Collisions,
                                     vm::MixerGroup::Weapons, vm::MixerGroup::Gems};
    for (int i = 0; i < mixer.VoiceLimit(); ++i) {
        const auto& clips = Library().Set(names[static_cast<size_t>(i) % names.size()]);
        vm::PlayParams p;
        p.pitch = vm::Random::Range(0.95f, 1.15f);
        p.pan = vm::Random::Range(-0.9f, 0.9f);
        p.group = groups[i % 4];
        p.priority = i + 1;
        p.loop = true;
        mixer.Play(clips[static_cast<size_t>(i) % clips.size()], p);
    }
}

void MixOneSecond(benchmark::State& state, bool paused) {
    vm::Mixer mixer(32);
    StartVoices(mixer);
    if (paused) mixer.TransitionTo("paused", 0.0f); // low-pass and duck on the effects
    std::vector<float> out(2 * kCallbackFrames);
    for (auto _ : state) {
        // Whole blocks only, so the last one may run up to 511 frames past the second.
        for (int done = 0; done < vm::kAudioSampleRate; done += kCallbackFrames) {
            mixer.Render(out.data(), kCallbackFrames);
        }
        benchmark::DoNotOptimize(out.data());
    }
    // Read after the loop, so it shows how many voices were still playing at the end.
    state.counters["voices"] = static_cast<double>(mixer.PlayingCount());
}

void BM_Mix32VoicesOneSecond(benchmark::State& state) { MixOneSecond(state, false); }
void BM_Mix32VoicesOneSecondPaused(benchmark::State& state) { MixOneSecond(state, true); }

void BM_SynthesizeAllEffects(benchmark::State& state) {
    for (auto _ : state) {
        vm::AudioLibrary library;
        vm::AudioLibrary::LoadOptions options;
        options.renderMusic = false;
        library.Load("content/audio", options);
        benchmark::DoNotOptimize(library.SetNames().size());
    }
}

void BM_RenderAllMusic(benchmark::State& state) {
    for (auto _ : state) {
        vm::AudioLibrary library;
        vm::AudioLibrary::LoadOptions options;
        options.musicInBackground = false;
        options.keepAllTracks = true;
        library.Load("content/audio", options);
        benchmark::DoNotOptimize(library.Track(0));
        state.counters["music_s_all_tracks"] = library.MusicRenderSeconds();
    }
}

BENCHMARK(BM_Mix32VoicesOneSecond)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mix32VoicesOneSecondPaused)->Unit(benchmark::kMillisecond);
// UseRealTime adds "/real_time" to the reported name, and main's lookup key must include it.
BENCHMARK(BM_SynthesizeAllEffects)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderAllMusic)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Keeps the figures of each run so they can be printed at the end.
class FigureReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            cpuSeconds[r.benchmark_name()] = r.GetAdjustedCPUTime() / 1e3;   // reported in ms
            realSeconds[r.benchmark_name()] = r.GetAdjustedRealTime() / 1e3;
            // Keyed by the counter's name alone, so a later benchmark with the same counter
            // replaces the value.
            for (const auto& [name, counter] : r.counters) counters[name] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> cpuSeconds, realSeconds, counters;
};

} // namespace

int main(int argc, char** argv) {
    // Must come before any benchmark runs, as the loads use paths relative to the working folder.
    if (!bench::EnterContentRoot("bench_audio", "audio/sounds")) return 1;
    vm::Log::SetQuiet(true);
    benchmark::Initialize(&argc, argv);
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    auto figure = [&](const char* name, const std::map<std::string, double>& from, const char* key, double scale) {
        auto it = from.find(key);
        // A benchmark left out by a command-line filter has no entry, so its line is skipped.
        if (it != from.end()) std::printf("figure %s %.4g\n", name, it->second * scale);
    };
    // CPU seconds per second of audio.
    figure("mix_cpu_ratio", reporter.cpuSeconds, "BM_Mix32VoicesOneSecond", 1.0);
    figure("mix_cpu_ratio_paused", reporter.cpuSeconds, "BM_Mix32VoicesOneSecondPaused", 1.0);
    figure("effects_synthesis_ms", reporter.realSeconds, "BM_SynthesizeAllEffects/real_time", 1e3);
    figure("music_render_all_tracks_s", reporter.counters, "music_s_all_tracks", 1.0);
    return 0;
}
