// Rectangles, canvas scaling and hit testing at different screen sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "engine/ui/Widgets.h"
#include "tests/ui/UiTestSupport.h"

namespace vm {
namespace {

using test::UiScene;

// Builds UI boxes on a test scene, then compares the screen rectangles the engine computes with
// ones worked out by hand, and asks UI::Raycast which object lies under a given point. Positions
// are screen pixels with y up from the bottom left, while boxes are described in canvas units, so
// the expected values are multiplied by the canvas scale factor. The raycast takes nothing but a
// point and finds the canvases by itself, so the scene has to be alive when it is called.
void ExpectRect(Rect got, Rect want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 0.01f) << what;
    EXPECT_NEAR(got.y, want.y, 0.01f) << what;
    EXPECT_NEAR(got.w, want.w, 0.01f) << what;
    EXPECT_NEAR(got.h, want.h, 0.01f) << what;
}

// The scale blends the width ratio and the height ratio by the match value: 0 follows width, 1
// follows height. At 2340x1080 the ratios are 1.21875 and 1, so the middle gives the square root
// of 1.21875, about 1.104.
TEST(Canvas, ScaleFollowsTheScreenAgainstTheReference) {
    struct Case {
        int w, h;
        float match, scale;
    } cases[] = {
        {1920, 1080, 0.5f, 1},   {1280, 720, 0.5f, 2.0f / 3}, {3840, 2160, 0.0f, 2},
        {2340, 1080, 0.0f, 2340.0f / 1920}, {2340, 1080, 1.0f, 1},
        {2340, 1080, 0.5f, std::sqrt(2340.0f / 1920)}, // halfway in log space
    };
    for (const auto& c : cases) {
        UiScene s(c.w, c.h, c.match);
        EXPECT_NEAR(s.canvas->scaleFactor(), c.scale, 1e-4f) << c.w << "x" << c.h << " match " << c.match;
        // The canvas size is in units, so multiplying by the scale must give back the whole screen
        // in both directions, even where the aspect differs from the reference.
        Vec2 size = s.canvas->canvasSize();
        EXPECT_NEAR(size.x * c.scale, c.w, 0.01f);
        EXPECT_NEAR(size.y * c.scale, c.h, 0.01f);
    }
}

// Whether a canvas is a root is kept between questions: every way a canvas can come to sit under
// another, or stop, must reach it.
TEST(Canvas, RootOrNotFollowsEveryChangeAbove) {
    UiScene s;
    GameObject* holder = s.eng.CreateObject("Holder");
    GameObject* inner = s.eng.CreateObject("Inner", holder);
    auto* canvas = inner->AddComponent<Canvas>();
    ASSERT_TRUE(canvas->isRootCanvas());
    struct Case {
        const char* what;
        std::function<void()> change;
        bool root;
        bool atOnce = true; // false: the change happens at the frame's end
    } cases[] = {
        {"moved under a canvas", [&] { holder->SetParent(s.canvasObj); }, false},
        {"moved out again", [&] { holder->SetParent(nullptr); }, true},
        {"a canvas added above", [&] { holder->AddComponent<Canvas>(); }, false},
        {"that canvas removed", [&] { s.eng.Destroy(holder->GetComponent<Canvas>()); }, true, false},
        {"a copy under a canvas", [&] { canvas = s.eng.Instantiate(inner, s.canvasObj)->GetComponent<Canvas>(); }, false},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(canvas->isRootCanvas() == c.root && c.atOnce) << c.what << ": not the answer before";
        c.change();
        if (c.atOnce) {
            EXPECT_EQ(canvas->isRootCanvas(), c.root) << c.what;
        }
        s.Frame();
        EXPECT_EQ(canvas->isRootCanvas(), c.root) << c.what << ", a frame later";
    }
}

// A control keeps the groups above it between questions: every change of a group or of where the
// control sits must still reach it.
TEST(Selectable, InteractableFollowsEveryGroupAbove) {
    UiScene s;
    GameObject* outer = s.Centered("Outer", nullptr, {0, 0}, {600, 600}, false);
    GameObject* inner = s.Centered("Inner", outer, {0, 0}, {400, 400}, false);
    GameObject* other = s.Centered("Other", nullptr, {0, 0}, {100, 100}, false);
    auto* button = s.Centered("Button", inner, {0, 0}, {100, 50})->AddComponent<Button>();
    auto* group = outer->AddComponent<CanvasGroup>();
    auto* blocked = other->AddComponent<CanvasGroup>();
    blocked->interactable = false;
    ASSERT_TRUE(button->IsInteractable());
    struct Case {
        const char* what;
        std::function<void()> change;
        bool interactable;
    } cases[] = {
        {"outer group says no", [&] { group->interactable = false; }, false},
        {"that group disabled", [&] { group->SetEnabled(false); }, true},
        {"enabled again", [&] { group->SetEnabled(true); }, false},
        {"an inner group that ignores its parents", [&] { inner->AddComponent<CanvasGroup>()->ignoreParentGroups = true; }, true},
        {"the inner group gone", [&] { s.eng.DestroyImmediate(inner); button = nullptr; }, true},
    };
    for (const Case& c : cases) {
        c.change();
        if (!button) {
            // Rebuilt under a group that says no, then moved out from under it.
            button = s.Centered("Button", other, {0, 0}, {100, 50})->AddComponent<Button>();
            EXPECT_FALSE(button->IsInteractable()) << c.what << ": under a group that says no";
            button->gameObject()->SetParent(outer);
            group->interactable = true;
        }
        EXPECT_EQ(button->IsInteractable(), c.interactable) << c.what;
        s.Frame();
        EXPECT_EQ(button->IsInteractable(), c.interactable) << c.what << ", a frame later";
    }
}

TEST(RectTransform, AnchoredRectsAndHitsAtTwoScreenSizes) {
    for (auto [w, h] : {std::pair{1920, 1080}, {2340, 1080}, {1280, 720}}) {
        UiScene s(w, h);
        // The scale is read from the canvas, so the expectations below hold at sizes with another
        // aspect too.
        float k = s.canvas->scaleFactor();
        std::string at = std::to_string(w) + "x" + std::to_string(h);
        // A pause button in the top right corner, 20 units in from both edges.
        GameObject* pause = s.Box("Pause", nullptr, {1, 1}, {1, 1}, {1, 1}, {-20, -20}, {200, 100});
        // A bar along the bottom, 50 units short of each side.
        GameObject* bar = s.Box("Bar", nullptr, {0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {-100, 80});
        // An icon in the middle of the pause button, drawn over it.
        GameObject* icon = s.Centered("Icon", pause, {0, 0}, {50, 50});

        // With anchor and pivot both in the top right corner, the left edge is 20 + 200 units from
        // the right side and the bottom 20 + 100 from the top. At 1920x1080 that is {1700, 960,
        // 200, 100}.
        ExpectRect(pause->GetComponent<RectTransform>()->ScreenRect(),
                   {w - 220 * k, h - 120 * k, 200 * k, 100 * k}, at + " pause");
        ExpectRect(bar->GetComponent<RectTransform>()->ScreenRect(), {50 * k, 0, w - 100 * k, 80 * k}, at + " bar");
        ExpectRect(icon->GetComponent<RectTransform>()->ScreenRect(),
                   {w - 145 * k, h - 95 * k, 50 * k, 50 * k}, at + " icon");

        struct Probe {
            Vec2 p;
            GameObject* hit;
        } probes[] = {
            {{w - 21 * k, h - 21 * k}, pause},        // just inside the corner
            {{w - 19 * k, h - 21 * k}, nullptr},      // just right of it
            {{w - 120 * k, h - 70 * k}, icon},        // the icon is on top
            {{w * 0.5f, 40 * k}, bar},
            {{30 * k, 40 * k}, nullptr},              // left of the bar
            {{w * 0.5f, h * 0.5f}, nullptr},
        };
        for (const auto& pr : probes) {
            GameObject* got = UI::Raycast(pr.p);
            EXPECT_EQ(got, pr.hit) << at << " at (" << pr.p.x << ", " << pr.p.y << "): got "
                                   << (got ? got->name : "nothing");
        }
        // Switched off, or not a raycast target: no longer hit.
        icon->GetComponent<Image>()->raycastTarget = false;
        EXPECT_EQ(UI::Raycast({w - 120 * k, h - 70 * k}), pause);
        // The icon stopped being a target above, so switching off its parent leaves nothing to hit
        // at this point.
        pause->SetActive(false);
        EXPECT_EQ(UI::Raycast({w - 120 * k, h - 70 * k}), nullptr);
    }
}

TEST(RectTransform, ScaleAndScreenPositionAboutThePivot) {
    UiScene s;
    GameObject* box = s.Box("Box", nullptr, {1, 1}, {1, 1}, {1, 1}, {-20, -20}, {200, 100});
    box->transform.localScale = {0.5f, 0.5f, 1};
    auto* rt = box->GetComponent<RectTransform>();
    // The pivot stays at (1900, 1060) and the 200x100 box halves toward it, so it now spans
    // 1800..1900 by 1010..1060. The second probe, x = 1790, would be inside the unscaled box.
    ExpectRect(rt->ScreenRect(), {1920 - 120, 1080 - 70, 100, 50}, "scaled toward the pivot");
    EXPECT_TRUE(rt->ContainsScreenPoint({1920 - 25, 1080 - 25}));
    EXPECT_FALSE(rt->ContainsScreenPoint({1920 - 130, 1080 - 25}));

    rt->SetScreenPosition({700, 300});
    EXPECT_NEAR(rt->ScreenPosition().x, 700, 1e-3f);
    EXPECT_NEAR(rt->ScreenPosition().y, 300, 1e-3f);
    // Sizes keep their meaning whatever the anchors.
    GameObject* stretched = s.Box("Stretch", nullptr, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    auto* st = stretched->GetComponent<RectTransform>();
    // The anchors span the whole 1920x1080 parent, so the size delta has to become -1620 by -880
    // to give 300x200.
    st->SetSize({300, 200});
    EXPECT_NEAR(st->size().x, 300, 1e-3f);
    EXPECT_NEAR(st->size().y, 200, 1e-3f);
}

TEST(Canvas, HigherOrderCanvasIsHitFirst) {
    UiScene s;
    GameObject* under = s.Centered("Under", nullptr, {0, 0}, {400, 400});
    GameObject* top = s.eng.CreateObject("Menu");
    auto* menu = top->AddComponent<Canvas>();
    menu->sortingOrder = 32766;
    s.canvas->sortingOrder = 32765;
    GameObject* over = s.Centered("Over", top, {0, 0}, {100, 100});
    EXPECT_EQ(UI::Raycast({960, 540}), over);
    // Over spans 910..1010 and Under 760..1160, so x = 1110 misses the menu's box and falls
    // through to the lower canvas.
    EXPECT_EQ(UI::Raycast({960 + 150, 540}), under);
    menu->sortingOrder = 0;
    EXPECT_EQ(UI::Raycast({960, 540}), under);
}

// Geometry worked out once for many rectangles (a ray cast's) gives the very bits each one's own
// walk gives: nested, turned, scaled, mirrored, stretched, and a tree under no canvas at all.
TEST(RectTransform, SharedGeometryGivesTheSameBitsAsEachRectangleAlone) {
    UiScene s(2340, 1080);
    GameObject* panel = s.Box("Panel", nullptr, {0.1f, 0.2f}, {0.9f, 0.7f}, {0.3f, 0.6f}, {13.5f, -7.25f}, {-40, 10});
    panel->transform.localEulerAngles.z = 17;
    GameObject* row = s.Box("Row", panel, {0, 1}, {1, 1}, {0.5f, 1}, {0, -12}, {-8, 90});
    row->transform.localScale = {-1.5f, 0.75f, 1};
    GameObject* button = s.Centered("Button", row, {31.25f, 2}, {120, 60});
    button->transform.localEulerAngles.z = -123.4f;
    GameObject* loose = s.eng.CreateObject("Loose");
    auto* looseRt = RectTransform::Of(loose);
    looseRt->anchorMin = {0.25f, 0.25f};
    looseRt->anchorMax = {0.75f, 0.5f};
    GameObject* inLoose = s.eng.CreateObject("In loose", loose);
    RectTransform::Of(inLoose)->anchoredPosition = {3.3f, -9.1f};
    inLoose->transform.localEulerAngles.z = 45;

    auto same = [](Rect a, Rect b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    RectGeometryMemo memo;
    for (GameObject* o : {button, row, panel, s.canvasObj, inLoose, loose}) {
        const RectTransform* rt = o->GetComponent<RectTransform>();
        EXPECT_TRUE(same(memo.ScreenRect(rt), rt->ScreenRect())) << o->name;
        const Rect r = rt->ScreenRect();
        for (Vec2 f : {Vec2{0.5f, 0.5f}, Vec2{0.01f, 0.99f}, Vec2{-0.2f, 0.5f}, Vec2{1.0f, 1.0f}, Vec2{0.93f, 0.07f}}) {
            const Vec2 px{r.x + f.x * r.w, r.y + f.y * r.h};
            EXPECT_EQ(memo.Contains(rt, px), rt->ContainsScreenPoint(px)) << o->name << " at " << f.x << "," << f.y;
        }
    }

    // Placing a turned, mirrored child by its pivot lands it there.
    auto* brt = button->GetComponent<RectTransform>();
    brt->SetScreenPosition({700, 300});
    EXPECT_NEAR(brt->ScreenPosition().x, 700, 0.01f);
    EXPECT_NEAR(brt->ScreenPosition().y, 300, 0.01f);
}

// The UI keeps what it read (ray targets, what the layout reads) between frames: each kind of
// change must still reach it, and a frame where nothing changed must not lay out again.
TEST(UI, KeptTargetsAndLayoutFollowEveryChange) {
    UiScene s;
    GameObject* panel = s.Centered("Panel", nullptr, {0, 0}, {600, 600}, false);
    GameObject* button = s.Centered("Button", panel, {0, 0}, {200, 100});
    auto* group = panel->AddComponent<CanvasGroup>();
    const Vec2 centre{960, 540};
    s.Frames(2);
    ASSERT_EQ(UI::Raycast(centre), button);

    struct Case {
        const char* what;
        std::function<void()> change;
        const char* hit; // the name hit at the centre after the change ("" for none)
        bool laysOut;    // something the layout reads (a move alone is not: no size depends on it)
    } cases[] = {
        {"switched off", [&] { button->SetActive(false); }, "", true},
        {"switched on", [&] { button->SetActive(true); }, "Button", true},
        {"no longer a target", [&] { button->GetComponent<Image>()->raycastTarget = false; }, "", false},
        {"a target again", [&] { button->GetComponent<Image>()->raycastTarget = true; }, "Button", false},
        {"group stops rays", [&] { group->blocksRaycasts = false; }, "", false},
        {"group lets them", [&] { group->blocksRaycasts = true; }, "Button", false},
        {"picture disabled", [&] { button->GetComponent<Image>()->SetEnabled(false); }, "", true},
        {"picture enabled", [&] { button->GetComponent<Image>()->SetEnabled(true); }, "Button", true},
        {"moved away", [&] { button->GetComponent<RectTransform>()->anchoredPosition = {250, 0}; }, "", false},
        {"moved back", [&] { button->GetComponent<RectTransform>()->anchoredPosition = {0, 0}; }, "Button", false},
        {"scaled to nothing", [&] { button->transform.localScale = {0, 0, 1}; }, "", false},
        {"full size", [&] { button->transform.localScale = {1, 1, 1}; }, "Button", false},
        {"parent moved", [&] { panel->GetComponent<RectTransform>()->anchoredPosition = {0, 400}; }, "", false},
        {"parent back", [&] { panel->GetComponent<RectTransform>()->anchoredPosition = {0, 0}; }, "Button", false},
        {"a child on top", [&] { s.Centered("Badge", button, {0, 0}, {20, 20}); }, "Badge", true},
        {"the child goes", [&] { s.eng.DestroyImmediate(button->transform.GetChild(0)->gameObject()); }, "Button", true},
    };
    for (const Case& c : cases) {
        const int before = UI::LayoutPasses();
        c.change();
        s.Frame();
        GameObject* hit = UI::Raycast(centre);
        EXPECT_EQ(hit ? hit->name : "", c.hit) << c.what;
        if (c.laysOut) {
            EXPECT_EQ(UI::LayoutPasses() - before, 1) << c.what << ": laid out again";
        }
        const int still = UI::LayoutPasses();
        s.Frames(3);
        EXPECT_EQ(UI::LayoutPasses(), still) << c.what << ": nothing changed since, nothing laid out";
        EXPECT_EQ(UI::Raycast(centre), hit) << c.what << ": the same hit while nothing changes";
    }

    // Texts: a new string is laid out once; the same string assigned again is no change.
    GameObject* label = s.Centered("Label", panel, {0, 200}, {300, 50}, false);
    auto* text = label->AddComponent<UIText>();
    text->text = "one";
    s.Frame();
    int before = UI::LayoutPasses();
    text->text = "two";
    s.Frame();
    EXPECT_EQ(UI::LayoutPasses() - before, 1);
    before = UI::LayoutPasses();
    text->text = "two";
    s.Frames(2);
    EXPECT_EQ(UI::LayoutPasses(), before);
}

} // namespace
} // namespace vm
