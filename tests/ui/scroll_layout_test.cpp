// Scroll views (clamping, elastic return, inertia, buttons inside) and the layout groups.
#include <gtest/gtest.h>

#include "engine/ui/Layout.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Widgets.h"
#include "tests/ui/UiTestSupport.h"

namespace vm {
namespace {

using test::UiScene;

// A 400x400 viewport in the middle of the screen over a 400x1200 list anchored at its top.
struct ScrollScene : UiScene {
    GameObject* view;
    GameObject* content;
    ScrollRect* scroll;
    // The content has its anchors and pivot at the top, so an anchored y of 0 shows the top of the
    // list and larger values move it up. The furthest it can go is 1200 - 400 = 800. It has no
    // image of its own, so drags on empty list space land on the viewport's image.
    explicit ScrollScene(ScrollRect::MovementType type) {
        view = Centered("Scroll View", nullptr, {0, 0}, {400, 400});
        view->AddComponent<RectMask>();
        content = Box("Content", view, {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 1200}, false);
        scroll = view->AddComponent<ScrollRect>();
        scroll->content = Ref<RectTransform>(content->GetComponent<RectTransform>());
        scroll->horizontal = false;
        scroll->movementType = type;
    }
    // Scroll offset in units: 0 at the top, 800 at the bottom.
    float y() const { return content->GetComponent<RectTransform>()->anchoredPosition.y; }
};

TEST(ScrollRect, ClampedNeverLeavesTheViewport) {
    ScrollScene s(ScrollRect::MovementType::Clamped);
    // The finger starts inside the viewport, which spans 340..740, and travels 900, so 100 of it
    // must be swallowed by the clamp.
    s.Drag({960, 350}, {960, 1250}, 12); // drag the list up by more than it has
    EXPECT_NEAR(s.y(), 800, 1e-3f);
    // Speed left over from the drag must not carry the list past its end in the following frames.
    s.Frames(60);
    EXPECT_NEAR(s.y(), 800, 1e-3f);
    // Normalized y runs the other way from the offset: 1 at the top, 0 at the bottom.
    EXPECT_NEAR(s.scroll->normalizedPosition().y, 0, 1e-4f); // at the bottom
    s.Drag({960, 700}, {960, -300}, 12);
    EXPECT_NEAR(s.y(), 0, 1e-3f);
    EXPECT_NEAR(s.scroll->normalizedPosition().y, 1, 1e-4f); // back at the top
    // Sideways is off: x never moves.
    s.Drag({900, 500}, {1200, 600}, 6);
    EXPECT_FLOAT_EQ(s.content->GetComponent<RectTransform>()->anchoredPosition.x, 0);
}

TEST(ScrollRect, ElasticOverscrollSpringsBackEvenWhilePaused) {
    ScrollScene s(ScrollRect::MovementType::Elastic);
    // With inertia off, the spring is the only thing that moves the list after release.
    s.scroll->inertia = false;
    // A paused game has a time scale of 0, so the spring back can only pass if scrolling runs on
    // unscaled time.
    Time::SetTimeScale(0);
    // The last argument keeps the finger down, so the stretched position can be read before the
    // release.
    s.Drag({960, 500}, {960, 300}, 10, false); // pull the top down by 200
    float pulled = s.y();
    EXPECT_LT(pulled, -20);
    EXPECT_GT(pulled, -200); // resisted, not followed one to one
    s.Up({960, 300});
    s.Frames(90);
    EXPECT_NEAR(s.y(), 0, 0.5f);
    // The time scale is global, so it is put back for the tests that run after this one.
    Time::SetTimeScale(1);
}

TEST(ScrollRect, FlickGlidesThenStopsInside) {
    ScrollScene s(ScrollRect::MovementType::Clamped);
    // Moving 200 pixels in just 4 steps makes a fast drag, and the list keeps that speed when the
    // finger lifts.
    s.Drag({960, 400}, {960, 600}, 4);
    float atRelease = s.y();
    EXPECT_GT(s.scroll->velocity().y, 100);
    s.Frames(10);
    EXPECT_GT(s.y(), atRelease + 10); // still moving
    s.Frames(600);
    // A speed that merely decays would stay slightly above zero, so this needs the glide to end in
    // a full stop. The last check holds it within the 800 limit.
    EXPECT_FLOAT_EQ(s.scroll->velocity().y, 0);
    EXPECT_LE(s.y(), 800 + 1e-3f);
}

TEST(ScrollRect, DragOverAButtonScrollsWithoutTapping) {
    ScrollScene s(ScrollRect::MovementType::Clamped);
    // The entry fills the top 200 units of the list, 540..740 on screen, and the touch below
    // starts in its middle at y = 640.
    GameObject* entry = s.Box("Entry", s.content, {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 200});
    int taps = 0;
    entry->AddComponent<Button>()->AddListener([&] { ++taps; });
    Vec2 onEntry{960, 540 + 100};
    s.Drag(onEntry, onEntry + Vec2{0, 150}, 10);
    EXPECT_EQ(taps, 0);
    // The bound is looser than the 150 pixels dragged, so distance used up before the drag begins
    // does not fail the test.
    EXPECT_GT(s.y(), 100);
    EXPECT_FALSE(entry->GetComponent<Button>()->isPressed());
    // Lets the glide run out first, otherwise it could move the list again after the position is
    // set below.
    s.Frames(120);
    // Back at the top, a small wobble under the threshold is still a tap.
    s.scroll->SetNormalizedPosition({0, 1});
    EXPECT_NEAR(s.y(), 0, 1e-3f);
    // About 4 pixels of movement, short enough to stay a tap on the button.
    s.Drag(onEntry, onEntry + Vec2{3, 3}, 2);
    EXPECT_EQ(taps, 1);
    // Scrolled half out of the viewport: the part outside the mask cannot be hit.
    s.content->GetComponent<RectTransform>()->anchoredPosition.y = 100;
    // Moved up by 100, the entry spans 640..840 while the viewport stops at 740. So y = 800 is on
    // the entry but masked, and y = 700 is on it and visible.
    EXPECT_EQ(UI::Raycast({960, 800}), nullptr);
    EXPECT_EQ(UI::Raycast({960, 700}), entry);
}

TEST(Layout, VerticalGroupWithFitterStacksChildren) {
    UiScene s;
    GameObject* column = s.Box("Column", nullptr, {0, 1}, {0, 1}, {0, 1}, {100, -100}, {300, 10}, false);
    auto* group = column->AddComponent<VerticalLayoutGroup>();
    // The order is left, right, top, bottom, as the checks below show: x starts 10 in, the first
    // row starts 20 down and 30 remains under the last.
    group->padding = {10, 10, 20, 30};
    group->spacing = 5;
    // The rows keep their own heights, while their width of 50 is replaced by the group's.
    group->childControlHeight = false;
    group->childControlWidth = true;
    group->childForceExpandWidth = true;
    column->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    float heights[] = {40, 60, 100};
    std::vector<GameObject*> rows;
    for (float h : heights) rows.push_back(s.Centered("Row", column, {0, 0}, {50, h}));
    GameObject* hidden = s.Centered("Hidden", column, {0, 0}, {50, 999});
    hidden->SetActive(false);
    // Sizes and positions are applied here, so the rectangles must not be read earlier.
    UI::UpdateLayout();

    auto* rt = column->GetComponent<RectTransform>();
    // 260 in all. The inactive child adds neither its 999 units nor a gap.
    EXPECT_FLOAT_EQ(rt->size().y, 20 + 40 + 5 + 60 + 5 + 100 + 30);
    Rect col = rt->ScreenRect();
    // The column hangs from y = 980, so the rows' tops are at 960, 915 and 850.
    float top = col.y + col.h - 20;
    for (size_t i = 0; i < rows.size(); ++i) {
        Rect r = rows[i]->GetComponent<RectTransform>()->ScreenRect();
        EXPECT_NEAR(r.y + r.h, top, 1e-3f) << i;
        EXPECT_NEAR(r.h, heights[i], 1e-3f) << i;
        EXPECT_NEAR(r.x, col.x + 10, 1e-3f) << i;
        EXPECT_NEAR(r.w, 280, 1e-3f) << i; // width controlled and expanded
        top -= heights[i] + 5;
    }
}

TEST(Layout, HorizontalGroupSharesSpareRoom) {
    UiScene s;
    GameObject* row = s.Centered("Row", nullptr, {0, 0}, {1000, 100}, false);
    auto* group = row->AddComponent<HorizontalLayoutGroup>();
    group->spacing = 10;
    group->childControlWidth = true;
    group->childControlHeight = true;
    // Keeps the cells at their preferred 40 in a row 100 high, so the alignment has room to centre
    // them.
    group->childForceExpandHeight = false;
    group->childAlignment = TextAnchor::MiddleCenter;
    std::vector<GameObject*> kids;
    for (float w : {100.0f, 200.0f}) {
        GameObject* k = s.Centered("Cell", row, {0, 0}, {10, 10});
        auto* le = k->AddComponent<LayoutElement>();
        le->preferredWidth = w;
        le->preferredHeight = 40;
        kids.push_back(k);
    }
    UI::UpdateLayout();
    Rect a = kids[0]->GetComponent<RectTransform>()->ScreenRect();
    Rect b = kids[1]->GetComponent<RectTransform>()->ScreenRect();
    // 1000 - 300 - 10 = 690 spare, shared evenly.
    EXPECT_NEAR(a.w, 100 + 345, 1e-3f);
    EXPECT_NEAR(b.w, 200 + 345, 1e-3f);
    EXPECT_NEAR(b.x, a.x + a.w + 10, 1e-3f);
    EXPECT_NEAR(a.h, 40, 1e-3f);
    EXPECT_NEAR(a.y, 540 - 20, 1e-3f); // centred across

    group->childForceExpandWidth = false;
    // Changing a group's settings moves nothing until the layout is updated again.
    UI::UpdateLayout();
    a = kids[0]->GetComponent<RectTransform>()->ScreenRect();
    EXPECT_NEAR(a.w, 100, 1e-3f);
    // Without expansion the cells and gap take 310 of 1000, and half of the 690 left over goes
    // before them: 460 + 345 = 805.
    EXPECT_NEAR(a.x, 460 + 345, 1e-3f); // the block is centred
}

TEST(Layout, GridFillsRowsOfFixedColumns) {
    UiScene s;
    GameObject* grid = s.Box("Grid", nullptr, {0, 1}, {0, 1}, {0, 1}, {0, 0}, {10, 10}, false);
    auto* g = grid->AddComponent<GridLayoutGroup>();
    g->cellSize = {100, 50};
    g->spacing = {10, 20};
    g->constraint = GridLayoutGroup::Constraint::FixedColumnCount;
    g->constraintCount = 3;
    auto* fit = grid->AddComponent<ContentSizeFitter>();
    fit->horizontalFit = ContentSizeFitter::FitMode::PreferredSize;
    fit->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    std::vector<GameObject*> cells;
    // Seven cells in three columns make rows of 3, 3 and 1; the unfinished row still counts in
    // full toward the height.
    for (int i = 0; i < 7; ++i) cells.push_back(s.Centered("Cell", grid, {0, 0}, {1, 1}));
    UI::UpdateLayout();
    auto* rt = grid->GetComponent<RectTransform>();
    // Gaps lie only between cells, so three columns have two of them, giving 320 by 190.
    EXPECT_FLOAT_EQ(rt->size().x, 3 * 100 + 2 * 10);
    EXPECT_FLOAT_EQ(rt->size().y, 3 * 50 + 2 * 20);
    Rect last = cells[6]->GetComponent<RectTransform>()->ScreenRect();
    EXPECT_NEAR(last.x, 0, 1e-3f);
    // Index 6 is the first cell of the third row. Each row steps down by 50 + 20 = 70, so its
    // bottom is at 890.
    EXPECT_NEAR(last.y, 1080 - 2 * 70 - 50, 1e-3f);
    Rect fifth = cells[4]->GetComponent<RectTransform>()->ScreenRect();
    // Index 4 is row 1, column 1, one step of 100 + 10 from the left.
    EXPECT_NEAR(fifth.x, 110, 1e-3f);
    EXPECT_NEAR(fifth.w, 100, 1e-3f);
}

TEST(Layout, TextSizesItsFitterByLinesAndSizeMarkup) {
    UiScene s;
    if (!vm::Text::Available()) GTEST_SKIP() << "no font";
    // Builds a label 600 wide and only 10 high, so a height above 25 later proves that the fitter
    // resized it.
    auto make = [&](const char* text) {
        GameObject* o = s.Box("Label", nullptr, {0, 1}, {0, 1}, {0, 1}, {0, 0}, {600, 10}, false);
        auto* t = o->AddComponent<UIText>();
        t->text = text;
        t->fontSize = 30;
        o->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
        return o->GetComponent<RectTransform>();
    };
    RectTransform* one = make("One line");
    RectTransform* three = make("One\nTwo\nThree");
    RectTransform* big = make("<size=80>FLYING</size>");
    RectTransform* wrapped = make("A line long enough to wrap at six hundred units of width, more than once over.");
    UI::UpdateLayout();
    float h1 = one->size().y;
    EXPECT_GT(h1, 25);
    // The bounds are loose because the exact line height depends on the font. Size 80 against 30
    // is about 2.7 times as tall, so more than 2 is a fair minimum.
    EXPECT_NEAR(three->size().y, 3 * h1, h1 * 0.2f);
    EXPECT_GT(big->size().y, 2 * h1);
    EXPECT_GT(wrapped->size().y, 1.5f * h1);
}

// A row short of room shrinks its children from their preferred toward their minimum widths,
// each by the same share of its own give; below the minimums they keep their minimums.
TEST(Layout, ARowShortOfRoomShrinksItsChildrenTowardTheirMinimums) {
    struct Case {
        float rowWidth;
        float a, b; // widths wanted
    };
    // Minimums 50 and 100, preferred 200 each: 400 wanted, 150 at the least.
    for (const Case c : {Case{400, 200, 200}, Case{300, 140, 160}, Case{150, 50, 100}, Case{100, 50, 100}}) {
        SCOPED_TRACE(c.rowWidth);
        UiScene s;
        GameObject* row = s.Centered("Row", nullptr, {0, 0}, {c.rowWidth, 100}, false);
        auto* group = row->AddComponent<HorizontalLayoutGroup>();
        group->childControlWidth = true;
        group->childControlHeight = true;
        group->childForceExpandWidth = true;
        std::vector<RectTransform*> kids;
        for (float minimum : {50.0f, 100.0f}) {
            GameObject* k = s.Centered("Cell", row, {0, 0}, {10, 10});
            auto* le = k->AddComponent<LayoutElement>();
            le->minWidth = minimum;
            le->preferredWidth = 200;
            kids.push_back(k->GetComponent<RectTransform>());
        }
        UI::UpdateLayout();
        EXPECT_NEAR(kids[0]->ScreenRect().w, c.a, 1e-3f);
        EXPECT_NEAR(kids[1]->ScreenRect().w, c.b, 1e-3f);
        // No spacing is set, so the second cell must begin exactly where the first ends, even when
        // the two overflow the row.
        EXPECT_NEAR(kids[1]->ScreenRect().x, kids[0]->ScreenRect().x + c.a, 1e-3f) << "side by side";
    }
}

} // namespace
} // namespace vm

