// The UI drawn through the headless renderer: a test screen with every widget, saved as a PNG
// (VELMORA_UI_SHOT names the file; a temporary file otherwise) and checked pixel by pixel.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "engine/render/Renderer.h"
#include "engine/render/Sprites.h"
#include "engine/ui/ColorPicker.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Widgets.h"
#include "tests/ui/UiTestSupport.h"

namespace vm {
namespace {

using test::UiScene;

// Draws a screen full of widgets without a window, saves it as a PNG, loads that back and checks
// colours at places taken from the widgets' own rectangles. Screen builds the widgets and keeps
// pointers to those the test measures. The test presses the joystick, runs frames so that layout
// and drawing happen, and only then takes the screenshot. ScreenRect counts y upward while image
// rows run downward, so pixel reads go through PixelAt, which flips y. The expected colours are
// the widgets' float colours times 255.
SDL_Color PixelAt(SDL_Surface* s, float x, float yUp) {
    // Row 0 is the top of the image, so y = 0 maps to row h - 1. Nothing is clamped: the point
    // must lie inside the surface.
    int px = static_cast<int>(x), py = s->h - 1 - static_cast<int>(yUp);
    SDL_Color c{0, 0, 0, 0};
    Uint32 p = 0;
    SDL_LockSurface(s);
    // Rows are pitch bytes apart, which can be more than width times pixel size. Copying just
    // BytesPerPixel bytes into a zeroed value works for 3-byte pixels as well as 4-byte ones and
    // needs no alignment.
    const Uint8* row = static_cast<const Uint8*>(s->pixels) + py * s->pitch;
    std::memcpy(&p, row + px * s->format->BytesPerPixel, s->format->BytesPerPixel);
    SDL_UnlockSurface(s);
    SDL_GetRGBA(p, s->format, &c.r, &c.g, &c.b, &c.a);
    return c;
}

// The tolerance applies to each channel separately and alpha is ignored. It leaves room for
// rounding, such as 0.9 * 255 = 229.5.
bool Near(SDL_Color c, int r, int g, int b, int tol = 12) {
    return std::abs(c.r - r) <= tol && std::abs(c.g - g) <= tol && std::abs(c.b - b) <= tol;
}

// Pixels in a screen rectangle (y up) that are bright: text on a dark panel.
int BrightPixels(SDL_Surface* s, Rect r) {
    int n = 0;
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.h); ++y)
        for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.w); ++x) {
            SDL_Color c = PixelAt(s, static_cast<float>(x), static_cast<float>(y));
            // The comparison adds 0 or 1. Of a maximum of 765, the pale yellow text reaches about
            // 643 and counts, while the panel at 118 and the title's pink outline at about 409 do
            // not.
            n += c.r + c.g + c.b > 600;
        }
    return n;
}

// The renderer is a member of the derived struct, so it is destroyed before the UiScene base that
// holds the engine it is attached to.
struct Screen : UiScene {
    std::unique_ptr<Renderer> renderer;
    GameObject* red;
    GameObject* pie;
    GameObject* title;
    GameObject* russian;
    GameObject* list;
    GameObject* view;

    Screen(int w, int h) : UiScene(w, h) {
        renderer = Renderer::CreateHeadless(w, h);
        renderer->Attach(eng);
        // Sprites outlive a single screen, so the second size in the test reuses those built for
        // the first.
        if (Sprites::Count() == 0) Sprites::Build({});
        canvas->sortingOrder = 32765;

        // Stretched over the canvas and 80 units smaller each way, which leaves a 40-unit border.
        // Its colour comes out as 31, 36, 51, the value the check below the list looks for.
        GameObject* panel = Box("Panel", nullptr, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-80, -80});
        panel->GetComponent<Image>()->color = {0.12f, 0.14f, 0.2f, 1};

        title = Box("Title", panel, {0, 1}, {1, 1}, {0.5f, 1}, {0, -30}, {-80, 110}, false);
        title->AddComponent<Outline>()->effectColor = {0.9f, 0.2f, 0.5f, 1};
        auto* t = title->AddComponent<UIText>();
        // The markup enlarges just the first word; the rest is drawn at the font size set below.
        t->text = "<size=72>PAUSE</size>  Gameplay speed 1.000";
        t->fontSize = 40;
        t->alignment = TextAnchor::MiddleCenter;

        russian = Box("Russian", panel, {0, 1}, {0.5f, 1}, {0, 1}, {40, -170}, {-40, 220}, false);
        auto* rt = russian->AddComponent<UIText>();
        rt->text = "Следующее открытие за 21 душ: Пулалкер (оружие)\nСлучайная арена — «Куплено»";
        rt->fontSize = 34;
        rt->color = {1, 0.92f, 0.6f, 1};

        // A row of buttons laid out by a group.
        GameObject* row = Box("Buttons", panel, {0, 0}, {0.5f, 0}, {0, 0}, {40, 40}, {-40, 110}, false);
        auto* hg = row->AddComponent<HorizontalLayoutGroup>();
        hg->spacing = 24;
        hg->childControlWidth = hg->childControlHeight = true;
        for (const char* label : {"Continue", "Edit Character", "Quit"}) {
            // The 10x10 size is a placeholder, because the group controls both width and height of
            // its children.
            GameObject* b = Centered(label, row, {0, 0}, {10, 10});
            b->GetComponent<Image>()->color = {0.25f, 0.45f, 0.85f, 1};
            b->AddComponent<Button>();
            GameObject* l = Box("Label", b, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, false);
            auto* lt = l->AddComponent<UIText>();
            lt->text = label;
            lt->fontSize = 32;
            lt->alignment = TextAnchor::MiddleCenter;
        }
        row->GetComponent<RectTransform>()->sizeDelta.y = 110;

        // A solid red marker with the highlight material, a radial fill, a slider and a switch.
        red = Box("Red", panel, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {40, 40}, {160, 120});
        red->GetComponent<Image>()->color = {0.9f, 0.1f, 0.1f, 1};
        red->GetComponent<Image>()->material = "Marching Ants";
        pie = Box("Gem Fill", panel, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {260, 40}, {120, 120});
        auto* pi = pie->GetComponent<Image>();
        pi->sprite = "Circle";
        pi->color = {0.2f, 0.9f, 0.3f, 1};
        pi->type = Image::Type::Filled;
        pi->fillMethod = Image::FillMethod::Radial360;
        // Origin 2 starts the fill at the top. Three quarters clockwise from there covers
        // everything but the top-left quarter.
        pi->fillOrigin = 2;
        pi->fillAmount = 0.75f;

        GameObject* sl = Box("Slider", panel, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0.5f}, {40, -60}, {380, 30});
        sl->GetComponent<Image>()->color = {0.3f, 0.3f, 0.35f, 1};
        auto* slider = sl->AddComponent<Slider>();
        GameObject* fill = Box("Fill", sl, {0, 0}, {0, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        fill->GetComponent<Image>()->color = {0.95f, 0.7f, 0.2f, 1};
        slider->fillRect = Ref<RectTransform>(fill->GetComponent<RectTransform>());
        // The range is set before the value, so 1.4 is taken against 0..2 and stands for 70
        // percent.
        slider->minValue = 0;
        slider->maxValue = 2;
        slider->SetValue(1.4f);

        GameObject* tg = Box("Toggle", panel, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0.5f}, {460, -60}, {60, 60});
        auto* toggle = tg->AddComponent<Toggle>();
        GameObject* mark = Centered("Checkmark", tg, {0, 0}, {36, 36});
        mark->GetComponent<Image>()->color = {0.2f, 0.8f, 0.3f, 1};
        toggle->checkmark = Ref<Graphic>(mark->GetComponent<Image>());
        toggle->SetIsOn(true);

        // A scroll list on the right with more entries than fit.
        view = Box("List", panel, {1, 0}, {1, 1}, {1, 0.5f}, {-40, -60}, {360, -320});
        view->GetComponent<Image>()->color = {0.06f, 0.07f, 0.1f, 1};
        // Clips the entries to the viewport; without it the list would run on over the panel
        // below.
        view->AddComponent<RectMask>();
        list = Box("Content", view, {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 0}, false);
        auto* vg = list->AddComponent<VerticalLayoutGroup>();
        vg->padding = {12, 12, 12, 12};
        vg->spacing = 10;
        vg->childControlHeight = true;
        vg->childControlWidth = true;
        // The content starts with no height and takes the group's preferred one: 12 entries of 70,
        // 11 gaps of 10 and 24 of padding make 974 units. At 720p the viewport is 680 units high,
        // so the list overflows.
        list->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
        auto* sc = view->AddComponent<ScrollRect>();
        sc->content = Ref<RectTransform>(list->GetComponent<RectTransform>());
        sc->horizontal = false;
        for (int i = 1; i <= 12; ++i) {
            GameObject* e = Centered("Entry", list, {0, 0}, {10, 10});
            e->GetComponent<Image>()->color = i % 2 ? Color{0.2f, 0.22f, 0.3f, 1} : Color{0.16f, 0.18f, 0.25f, 1};
            auto* le = e->AddComponent<LayoutElement>();
            le->preferredHeight = 70;
            GameObject* l = Box("Label", e, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-24, 0}, false);
            auto* lt = l->AddComponent<UIText>();
            // Entries 3, 6, 9 and 12 are labelled in Cyrillic, the others in Latin letters, so
            // both alphabets appear in the list.
            lt->text = (i % 3 ? "Pose " : "Поза ") + std::to_string(i);
            lt->fontSize = 30;
            lt->alignment = TextAnchor::MiddleLeft;
        }

        GameObject* pk = Box("Picker", panel, {0.5f, 0.5f}, {0.5f, 0.5f}, {1, 0}, {-40, -200}, {420, 300}, false);
        pk->AddComponent<ColorPicker>()->SetColor({0.9f, 0.3f, 0.2f, 1});

        GameObject* js = Box("Joystick", nullptr, {0, 0}, {0.3f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        // Invisible but still a raycast target, so the whole area takes touches while only the
        // circles are drawn.
        js->GetComponent<Image>()->color = Color::Clear();
        GameObject* bg = Centered("Background", js, {0, 0}, {220, 220});
        bg->GetComponent<Image>()->sprite = "Circle";
        bg->GetComponent<Image>()->color = {1, 1, 1, 0.25f};
        GameObject* knob = Centered("Handle", bg, {0, 0}, {90, 90});
        knob->GetComponent<Image>()->sprite = "Circle";
        knob->GetComponent<Image>()->color = {1, 1, 1, 0.7f};
        js->AddComponent<Joystick>();
    }
};

// The variable is used as a prefix, not a full name: /tmp/shot gives /tmp/shot-720p.png and
// /tmp/shot-phone.png, so the two sizes do not overwrite each other.
std::string ShotPath(const char* name) {
    if (const char* p = std::getenv("VELMORA_UI_SHOT")) return std::string(p) + "-" + name + ".png";
    // One file per process: suites of other checkouts may run on the same machine at once.
    return (std::filesystem::temp_directory_path() /
            (std::string("velmora-ui-") + std::to_string(::getpid()) + "-" + name + ".png"))
        .string();
}

TEST(UiRendering, TestScreenDrawsWhereTheRectanglesSay) {
    for (auto [w, h, name] : {std::tuple{1280, 720, "720p"}, {2340, 1080, "phone"}}) {
        Screen s(w, h);
        // Skipping returns from the whole test, so without a font neither size is checked.
        if (!vm::Text::Available()) GTEST_SKIP() << "no font";
        // The area covers 30 percent of the width and half the height from the bottom left, so
        // this point falls inside it at both sizes.
        s.Down({w * 0.12f, h * 0.2f}); // hold the joystick so it shows
        s.Move({w * 0.12f + 60, h * 0.2f + 40});
        s.Frames(2);
        std::string path = ShotPath(name);
        // These are assertions because the lines after them need the file and the loaded surface.
        ASSERT_TRUE(s.renderer->SaveScreenshot(path)) << path;
        SDL_Surface* shot = IMG_Load(path.c_str());
        ASSERT_NE(shot, nullptr) << IMG_GetError();
        ASSERT_EQ(shot->w, w);

        Rect red = s.red->GetComponent<RectTransform>()->ScreenRect();
        EXPECT_TRUE(Near(PixelAt(shot, red.x + red.w / 2, red.y + red.h / 2), 230, 26, 26)) << name;
        // Filled clockwise from the top: the top-left quarter stays empty.
        Rect pie = s.pie->GetComponent<RectTransform>()->ScreenRect();
        // With y up, 0.7 and 0.7 is the top-right quarter. It lies 24 units from the centre each
        // way, about 34 in all, well inside the circle's radius of 60.
        SDL_Color filled = PixelAt(shot, pie.x + pie.w * 0.7f, pie.y + pie.h * 0.7f);
        SDL_Color empty = PixelAt(shot, pie.x + pie.w * 0.3f, pie.y + pie.h * 0.7f);
        EXPECT_TRUE(Near(filled, 51, 230, 77, 20)) << name;
        // A wider tolerance makes this negative check stricter: some channel must differ from the
        // fill colour by more than 40.
        EXPECT_FALSE(Near(empty, 51, 230, 77, 40)) << name;
        // Texts have ink where they stand, in both alphabets.
        EXPECT_GT(BrightPixels(shot, s.title->GetComponent<RectTransform>()->ScreenRect()), 200) << name;
        Rect ru = s.russian->GetComponent<RectTransform>()->ScreenRect();
        EXPECT_GT(BrightPixels(shot, ru), 200) << name;
        // Nothing of the list shows below its viewport.
        Rect v = s.view->GetComponent<RectTransform>()->ScreenRect();
        EXPECT_GT(s.list->GetComponent<RectTransform>()->size().y, v.h);
        // The viewport ends 100 units above the panel's bottom edge, so 8 pixels lower is still
        // panel, and an unclipped entry would cover it.
        SDL_Color below = PixelAt(shot, v.x + v.w / 2, v.y - 8);
        EXPECT_TRUE(Near(below, 31, 36, 51)) << name; // the panel's colour
        SDL_FreeSurface(shot);
        EXPECT_GT(s.renderer->lastScreen().items().size(), 30u);
        // A shot asked for by name is kept and its path printed; a temporary one is deleted.
        if (std::getenv("VELMORA_UI_SHOT"))
            std::printf("UI test screen: %s\n", path.c_str());
        else
            std::filesystem::remove(path);
    }
}

} // namespace
} // namespace vm
