// Software drawing at 1280x720: a crowded frame (2,000 sprites, 200 particles, world and UI text),
// a fight's worth of sprites with and without the fight HUD and the menu screen over it, and the
// start-up cost of building the picture atlas.
#include "BenchContent.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "engine/core/Camera.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Sprites.h"
#include "engine/render/TextMesh.h"
#include "engine/render/detail/VisualRandom.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UI.h"
#include "progression/SaveDataBundle.h"
#include "ui/Screens.h"

using namespace vm;

namespace {

constexpr int kSprites = 2000;
constexpr int kParticles = 200;

// The engine is declared before the renderer that attaches to it, so destruction, which runs in
// reverse order, drops the renderer while the engine still exists. Keep that order when adding
// members.
struct Scene {
    Engine eng;
    std::unique_ptr<Renderer> renderer;
    explicit Scene(bool pixels) {
        renderer = Renderer::CreateHeadless(1280, 720);
        renderer->SetDrawEveryFrame(pixels);
        renderer->Attach(eng);
        GameObject* cam = eng.CreateObject("Camera");
        cam->tag = "MainCamera";
        cam->AddComponent<Camera>()->orthographicSize = 5;
        const char* pictures[] = {"Square", "Circle", "Spark", "Smoke Puff", "Shadow"};
        const char* layers[] = {"Player Limb", "Opponent Limb", "Item", "Garbage"};
        // The fixed seed gives both benchmarks that use this scene the same layout, so their times
        // differ by the drawing and not by the content. Adding, removing or reordering a draw from
        // rng shifts the values that follow it.
        detail::VisualRandom rng(7);
        for (int i = 0; i < kSprites; ++i) {
            GameObject* o = eng.CreateObject("sprite");
            o->transform.localPosition = {rng.Range(-8.5f, 8.5f), rng.Range(-4.8f, 4.8f), 0};
            // A sprite whose index divides by three stays upright and takes no number from rng
            // here; the others turn by up to a full circle.
            o->transform.localEulerAngles = {0, 0, i % 3 == 0 ? 0.0f : rng.Range(0, 360)}; // limbs turn
            float s = rng.Range(0.4f, 1.0f);
            // One sprite in five is mirrored through a negative x scale. The same remainder picks
            // the picture below, so the mirrored ones are those showing "Square".
            o->transform.localScale = {i % 5 == 0 ? -s : s, s, 1};
            auto* sr = o->AddComponent<SpriteRenderer>();
            // Picture, layer and order cycle with periods 5, 4 and 17, so a combination comes back
            // only after 340 sprites and neighbours in creation order rarely belong together once
            // sorted. Sprite 22, for example, gets "Spark", "Item" and order 5.
            sr->sprite = pictures[i % 5];
            sr->color = {rng.Range(0.5f, 1), rng.Range(0.5f, 1), rng.Range(0.5f, 1), 1};
            sr->sortingLayerName = layers[i % 4];
            sr->sortingOrder = i % 17;
        }
        GameObject* fx = eng.CreateObject("sparks");
        auto* ps = fx->AddComponent<ParticleSystem>();
        // No steady emission: the single Emit below supplies the particles, and the long lifetime
        // is there to keep their number level while frames are being timed.
        ps->rateOverTime = 0;
        ps->looping = true;
        ps->startLifetime = 1000;
        ps->startSpeed = {0.0f, 0.5f};
        ps->shapeRadius = 4;
        ps->startSize = {0.1f, 0.4f};
        ps->sortingLayerName = "Effects";
        ps->blend = BlendMode::Additive;
        ps->Emit(kParticles);
        for (int i = 0; i < 4; ++i) {
            GameObject* t = eng.CreateObject("ammo");
            // The labels stand at x = -6, -2, 2 and 6. The even ones mix Cyrillic with a size tag
            // and the odd ones are plain, so both kinds of text are part of the load.
            t->transform.localPosition = {-6.0f + i * 4, 3.5f, 0};
            auto* tm = t->AddComponent<TextMesh>();
            tm->text = i % 2 ? "x12" : "Душа <size=48>+1</size>";
        }
        // The pass is only registered here and draws when the renderer calls it. It captures
        // nothing, so it holds no reference to this scene.
        renderer->AddScreenPass([](Renderer& r) {
            TextStyle st;
            st.size = 28;
            r.DrawScreenText("Next unlock for 120 souls: Katana (Items)", st, {20, 700, 0, 0}, TextAnchor::UpperLeft, 10);
            r.DrawScreenText("Следующее открытие за 120 душ", st, {20, 660, 0, 0}, TextAnchor::UpperLeft, 10);
            r.DrawScreenRect(Sprites::Find("Square"), {1180, 620, 80, 80}, {1, 1, 1, 0.8f}, 5);
        });
        // One frame runs inside the constructor, so first-frame work is done before a benchmark
        // starts its clock.
        eng.Frame(1 / 60.f);
    }
};

// Results are handed to main through globals. The library may call a benchmark function several
// times while it looks for an iteration count, and the last call's value stays. A benchmark left
// out by a filter leaves its zero.
double g_frameMs = 0, g_listsMs = 0;

// The whole frame: collecting, sorting and batching, then SDL's software rasterizer.
// Steps the scene's engine once per benchmark iteration; the mean milliseconds of a frame.
double MeanFrameMs(Scene& scene, benchmark::State& state) {
    double total = 0;
    long frames = 0;
    for (auto _ : state) {
        // The clock is read around Frame alone, so the library's own loop work stays out of this
        // mean.
        auto t0 = std::chrono::steady_clock::now();
        scene.eng.Frame(1 / 60.f);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        ++frames;
    }
    // The floor of one keeps the division defined if the loop made no iterations; the result is
    // then 0.
    return total / static_cast<double>(std::max(1L, frames));
}

void BM_RenderFrame(benchmark::State& state) {
    // Built before the loop, so creating the objects is not part of the measured time.
    Scene scene(true);
    g_frameMs = MeanFrameMs(scene, state);
    state.counters["items"] = scene.renderer->stats().worldItems + scene.renderer->stats().screenItems;
    state.counters["batches"] = scene.renderer->stats().batches;
}
BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Our part only: the draw lists without turning them into pixels (headless runs between screenshots).
void BM_DrawListsOnly(benchmark::State& state) {
    Scene scene(false);
    g_listsMs = MeanFrameMs(scene, state);
}
BENCHMARK(BM_DrawListsOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A synthetic scene, not a fight: the arena's background, forty wooden parts strewn in two heaps
// and two sparks, about a quarter of what a real fight frame draws (bench_game times the real
// ones); optionally the fight HUD and the menu over the demo, from their files.
struct FightScene {
    Engine eng;
    std::unique_ptr<Renderer> renderer;
    // Stays null when the scene is built without screens.
    GameObject* hud = nullptr;
    int sprites = 0;
    FightScene(bool pixels, bool screensOn, bool menuOn = true) {
        renderer = Renderer::CreateHeadless(1280, 720);
        renderer->SetDrawEveryFrame(pixels);
        renderer->Attach(eng);
        GameObject* cam = eng.CreateObject("Camera");
        cam->tag = "MainCamera";
        cam->AddComponent<Camera>()->orthographicSize = 5;
        auto sprite = [&](const std::string& picture, Vec3 at, float turn, const char* layer, int order) {
            GameObject* o = eng.CreateObject(picture);
            o->transform.localPosition = at;
            o->transform.localEulerAngles = {0, 0, turn};
            auto* sr = o->AddComponent<SpriteRenderer>();
            sr->sprite = picture;
            sr->sortingLayerName = layer;
            sr->sortingOrder = order;
            ++sprites;
        };
        sprite("Background Field", {0, 0, 0}, 0, "Background", 0);
        std::vector<std::string> parts;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. It needs the atlas to be built already, which main does before running the
        // benchmarks.
        for (const PictureInfo& p : Sprites::All())
            if (p.name.rfind("Wood ", 0) == 0) parts.push_back(p.name);
        detail::VisualRandom rng(3);
        // Both heaps use the same pictures, at most twenty a side, with x within 0.8 of -2.5 or
        // 2.5. The index doubles as the sorting order, so later parts get higher orders, up to 19.
        for (int side = 0; side < 2; ++side)
            for (size_t i = 0; i < parts.size() && i < 20; ++i)
                sprite(parts[i], {(side ? 2.5f : -2.5f) + rng.Range(-0.8f, 0.8f), rng.Range(-2.5f, 1.5f), 0},
                       rng.Range(-40, 40), side ? "Opponent Limb" : "Player Limb", static_cast<int>(i));
        for (int i = 0; i < 2; ++i) sprite("Spark", {i ? 1.5f : -1.5f, 0, 0}, 0, "Item", 50);
        if (screensOn) {
            eng.CreateObject("EventSystem")->AddComponent<EventSystem>();
            screens::BuildOptions opt;
            opt.checkHandlers = false;
            GameObject* hudLayer = eng.CreateObject("HUD Canvas");
            hudLayer->AddComponent<Canvas>()->sortingOrder = 100;
            hud = screens::Build("hud", hudLayer, opt);
            // These pieces are switched on where the screen has them, so that they count towards
            // the HUD's cost; a name that is not found is skipped.
            for (const char* n : {"goalMessage", "goalResetButton", "unlockButton"})
                if (GameObject* o = screens::Find(hud, n)) o->SetActive(true);
            if (auto* t = screens::FindComponent<UIText>(hud, "goalDescription"))
                t->text = "Next unlock for 21 souls: Katana (Weapons)";
            if (menuOn) {
                GameObject* menuLayer = eng.CreateObject("Demo Canvas");
                // Far above the HUD canvas's 100, so the menu sorts over it.
                menuLayer->AddComponent<Canvas>()->sortingOrder = 32765;
                screens::Build("menu", menuLayer, opt);
            }
        }
        eng.Frame(1 / 60.f);
    }
};

double g_fightMs = 0, g_fightUiMs = 0, g_fightListsMs = 0, g_fightUiListsMs = 0, g_passesPerFrame = 0;

// The same with the HUD and the menu; the souls count changes every second, as in a fight.
template <bool Pixels, bool Menu = true>
double FightWithScreens(benchmark::State& state) {
    // Screens are always on here; the template flags choose only whether pixels are drawn and
    // whether the menu joins the HUD.
    FightScene scene(Pixels, true, Menu);
    UIText* souls = screens::FindComponent<UIText>(scene.hud, "souls");
    double total = 0;
    long frames = 0;
    // The counter keeps running across scenes, so its value is taken after construction and
    // subtracted later. Passes made while building the screens are left out.
    const int passes0 = UI::LayoutPasses();
    for (auto _ : state) {
        // The text changes before the clock starts, so making the string is not timed, while
        // whatever the change causes inside Frame is. Frame 0 writes "0", frame 60 "1" and frame
        // 120 "2"; without a "souls" text the loop runs on unchanged.
        if (souls && frames % 60 == 0) souls->text = std::to_string(frames / 60);
        auto t0 = std::chrono::steady_clock::now();
        scene.eng.Frame(1 / 60.f);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        ++frames;
    }
    // The benchmarks built on this template share this one global, so main prints the value of
    // whichever ran last. One pass in 60 frames would give 0.017.
    g_passesPerFrame = static_cast<double>(UI::LayoutPasses() - passes0) / static_cast<double>(std::max(1L, frames));
    return total / static_cast<double>(std::max(1L, frames));
}

double FightOnly(bool pixels, benchmark::State& state) {
    // With the screens off, the constructor never looks at its menu flag, so the default does not
    // matter.
    FightScene scene(pixels, false);
    double total = 0;
    long frames = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        scene.eng.Frame(1 / 60.f);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        ++frames;
    }
    return total / static_cast<double>(std::max(1L, frames));
}

void BM_Fight(benchmark::State& state) { g_fightMs = FightOnly(true, state); }
BENCHMARK(BM_Fight)->Unit(benchmark::kMillisecond)->MinTime(1.0);
void BM_FightWithHudAndMenu(benchmark::State& state) { g_fightUiMs = FightWithScreens<true>(state); }
BENCHMARK(BM_FightWithHudAndMenu)->Unit(benchmark::kMillisecond)->MinTime(1.0);
double g_fightHudMs = 0;
// A round as the player sees it: the HUD alone (the menu shows only over the demo).
void BM_FightWithHud(benchmark::State& state) { g_fightHudMs = FightWithScreens<true, false>(state); }
BENCHMARK(BM_FightWithHud)->Unit(benchmark::kMillisecond)->MinTime(1.0);
void BM_FightLists(benchmark::State& state) { g_fightListsMs = FightOnly(false, state); }
BENCHMARK(BM_FightLists)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
void BM_FightWithHudAndMenuLists(benchmark::State& state) { g_fightUiListsMs = FightWithScreens<false>(state); }
BENCHMARK(BM_FightWithHudAndMenuLists)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

double g_atlasMs = 0;

void BM_AtlasBuild(benchmark::State& state) {
    double best = 1e30;
    for (auto _ : state) {
        AtlasStats st = Sprites::Build({});
        // The figure uses the time that Build itself reports and keeps the smallest, since other
        // load on the machine can only lengthen a build. The time the library shows covers the
        // whole call instead.
        best = std::min(best, st.milliseconds);
        state.counters["pictures"] = st.pictures;
    }
    g_atlasMs = best;
}
BENCHMARK(BM_AtlasBuild)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    if (!bench::EnterContentRoot("bench_render", "pictures.json")) return 1;
    Log::SetQuiet(true);
    // Set before any scene builds its screens, so the language is the same for the whole run.
    SaveDataBundle::saveData.chosenLanguage = "English";
    // The atlas has to exist before the scenes look up pictures by name. A negative index from
    // Find means that "Square" is absent, and timing a scene without its pictures would give a
    // misleadingly low figure.
    if (Sprites::Build({}).pictures == 0 || Sprites::Find("Square") < 0) {
        std::fprintf(stderr, "bench_render: the content's pictures did not load; nothing to draw\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("figure render_ms_per_frame %.2f\n", g_frameMs);
    std::printf("figure render_lists_ms_per_frame %.2f\n", g_listsMs);
    std::printf("figure atlas_build_ms %.1f\n", g_atlasMs);
    // What the HUD and the menu add to a fight's frame, against what its sprites cost.
    std::printf("figure synthetic_sprites_frame_ms %.3f\n", g_fightMs);
    std::printf("figure synthetic_sprites_with_hud_and_menu_ms %.3f\n", g_fightUiMs);
    std::printf("figure synthetic_sprites_with_hud_ms %.3f\n", g_fightHudMs);
    // The extra cost as a share of the sprites' own: 10 ms without and 12 ms with the HUD gives
    // 0.20. The guard prints 0 when the base was not measured; if only the base ran, the result is
    // -1.00.
    std::printf("figure hud_over_synthetic_sprites %.2f\n", g_fightMs > 0 ? (g_fightHudMs - g_fightMs) / g_fightMs : 0.0);
    std::printf("figure hud_and_menu_over_synthetic_sprites %.2f\n", g_fightMs > 0 ? (g_fightUiMs - g_fightMs) / g_fightMs : 0.0);
    // The lists' times are held in milliseconds like the others and scaled here, so 0.25 prints as
    // 250.0 microseconds.
    std::printf("figure synthetic_sprites_lists_us %.1f\n", g_fightListsMs * 1000);
    std::printf("figure synthetic_sprites_lists_with_hud_and_menu_us %.1f\n", g_fightUiListsMs * 1000);
    std::printf("figure hud_and_menu_lists_over_synthetic_sprites %.2f\n",
                g_fightListsMs > 0 ? (g_fightUiListsMs - g_fightListsMs) / g_fightListsMs : 0.0);
    std::printf("figure ui_layout_passes_per_frame %.3f\n", g_passesPerFrame);
    return 0;
}
