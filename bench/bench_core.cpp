// The cost of one frame's hook dispatch over many live objects.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

using namespace vm;

namespace {
// The hooks only bump a counter, so the time measured is nearly all the engine's cost of reaching
// them.
class Trivial : public Component {
    VM_COMPONENT(Trivial)
    int updates = 0;
    void Update() override { ++updates; }
    void LateUpdate() override { ++updates; }
    void FixedUpdate() override { ++updates; }
};

constexpr int kObjects = 2000;

void BM_FrameDispatch(benchmark::State& state) {
    Engine eng;
    for (int i = 0; i < kObjects; ++i) eng.CreateObject("o")->AddComponent<Trivial>();
    // One untimed frame first, so work done only on an object's first frame stays out of the loop.
    eng.Frame(1 / 60.f);
    for (auto _ : state) eng.Frame(1 / 60.f);
    // The flags turn the count into time divided by objects times iterations, in seconds: a 40 us
    // frame over 2000 objects gives 2e-8, or 20 ns.
    state.counters["ns_per_object"] =
        benchmark::Counter(static_cast<double>(kObjects), benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameDispatch)->Unit(benchmark::kMicrosecond);

void BM_InstantiateTemplate(benchmark::State& state) {
    Engine eng;
    GameObject* t = eng.CreateTemplate("T");
    for (int i = 0; i < 17; ++i) eng.CreateObject("part", t)->AddComponent<Trivial>();
    for (auto _ : state) {
        GameObject* c = eng.Instantiate(t);
        // Destroying the copy at once keeps the number of live objects constant, so an iteration
        // times one copy plus its removal.
        eng.DestroyImmediate(c);
    }
}
BENCHMARK(BM_InstantiateTemplate)->Unit(benchmark::kMicrosecond);

// Repeats the frame measurement with a plain clock, giving main a number to print whatever
// benchmarks were filtered out. 80 ms over 2000 frames of 2000 objects is 20 ns each.
double MeasureDispatchNs() {
    Engine eng;
    for (int i = 0; i < kObjects; ++i) eng.CreateObject("o")->AddComponent<Trivial>();
    eng.Frame(1 / 60.f);
    const int frames = 2000;
    auto t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) eng.Frame(1 / 60.f);
    double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    return ns / frames / kObjects;
}
} // namespace

int main(int argc, char** argv) {
    Log::SetQuiet(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("figure dispatch_ns_per_object %.2f\n", MeasureDispatchNs());
    return 0;
}
