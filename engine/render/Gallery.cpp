/*
 * Lays out the atlas pictures as a paged grid of framed, labelled cells in a scene of its own, and
 * can save the pages as PNG files. The filter picks the pictures, the screen and cell sizes decide
 * how many fit, and the page number picks the slice to build. Building a page first destroys the
 * gallery already there, so one page exists at a time. Saving therefore builds a page, runs a
 * frame and takes the screenshot before going on to the next.
 */
#include "engine/render/Gallery.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/Camera.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Sprites.h"
#include "engine/render/TextMesh.h"

namespace vm {
namespace {

constexpr float kPpu = 100;      // the gallery shows pictures at 100 pixels per world unit
constexpr float kTitle = 44;     // pixels at the top
constexpr float kMargin = 10;

// Ids come in atlas order. The filter is a case-sensitive part of the name; an empty one selects
// everything.
std::vector<int> Selected(const GalleryOptions& o) {
    std::vector<int> ids;
    for (int i = 0; i < Sprites::Count(); ++i)
        if (o.filter.empty() || Sprites::Get(i)->name.find(o.filter) != std::string::npos) ids.push_back(i);
    return ids;
}

// Counts whole cells: a width of 1280 with cells of 160 gives 1260 / 160, so 7 columns. At least
// one of each is kept even when a cell is larger than the screen, so the divisions by cols * rows
// never meet zero. Cell sizes must be positive.
void Grid(const GalleryOptions& o, int& cols, int& rows) {
    float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    cols = std::max(1, static_cast<int>((w - 2 * kMargin) / o.cellWidth));
    rows = std::max(1, static_cast<int>((h - kTitle - kMargin) / o.cellHeight));
}

} // namespace

int GalleryPageCount(const GalleryOptions& o) {
    int cols, rows;
    Grid(o, cols, rows);
    int n = static_cast<int>(Selected(o).size());
    // Rounds up: 25 pictures at 12 per page make 3 pages. An empty selection still has one page.
    return std::max(1, (n + cols * rows - 1) / (cols * rows));
}

int BuildGalleryScene(const GalleryOptions& o) {
    Engine& eng = Engine::Get();
    // Loops over a copy, so destroying roots cannot upset the iteration. Any root with this name
    // goes, whoever made it.
    for (GameObject* r : std::vector<GameObject*>(eng.roots()))
        if (r->name == "Gallery") eng.DestroyImmediate(r);

    const float W = static_cast<float>(Screen::width()), H = static_cast<float>(Screen::height());
    GameObject* root = eng.CreateObject("Gallery");
    GameObject* camObj = eng.CreateObject("Gallery Camera", root);
    camObj->tag = "MainCamera";
    auto* cam = camObj->AddComponent<Camera>();
    // Half the view's height in world units: 720 pixels give 3.6.
    cam->orthographicSize = H / (2 * kPpu);
    cam->backgroundColor = {0.30f, 0.32f, 0.36f, 1};
    // World origin at the screen's bottom left: one world unit is kPpu pixels.
    camObj->transform.localPosition = {W / (2 * kPpu), H / (2 * kPpu), -10};

    std::vector<int> ids = Selected(o);
    int cols, rows;
    Grid(o, cols, rows);
    int perPage = cols * rows;
    int pages = std::max(1, (static_cast<int>(ids.size()) + perPage - 1) / perPage);
    // A page number out of range shows the nearest page.
    int page = std::clamp(o.page, 0, pages - 1);
    int first = page * perPage;
    // last is exclusive, which also makes it the 1-based number of the final picture in the title.
    int last = std::min(static_cast<int>(ids.size()), first + perPage);

    auto px = [](float x, float y) { return Vec3{x / kPpu, y / kPpu, 0}; };
    GameObject* title = eng.CreateObject("Title", root);
    title->transform.localPosition = px(kMargin, H - kTitle * 0.5f);
    auto* tt = title->AddComponent<TextMesh>();
    char buf[160];
    if (ids.empty()) std::snprintf(buf, sizeof buf, "No pictures in the atlas");
    else
        std::snprintf(buf, sizeof buf, "Pictures %d-%d of %d  <size=16>(page %d of %d)</size>", first + 1, last,
                      static_cast<int>(ids.size()), page + 1, pages);
    tt->text = buf;
    tt->fontSize = 22;
    tt->bold = true;
    tt->anchor = TextAnchor::MiddleLeft;
    tt->alignment = TextAlign::Left;

    const float gridLeft = (W - cols * o.cellWidth) * 0.5f;
    const float labelH = 38;
    for (int k = first; k < last; ++k) {
        const PictureInfo* p = Sprites::Get(ids[k]);
        // Cells fill left to right, then down: with 7 columns, slot 9 is column 2, row 1.
        int slot = k - first, cx = slot % cols, cy = slot / cols;
        float x0 = gridLeft + cx * o.cellWidth, top = H - kTitle - cy * o.cellHeight;
        GameObject* cell = eng.CreateObject(p->name, root);

        // A frame around the cell.
        auto* frame = cell->AddComponent<LineRenderer>();
        float fx0 = (x0 + 4) / kPpu, fx1 = (x0 + o.cellWidth - 4) / kPpu;
        float fy0 = (top - o.cellHeight + 4) / kPpu, fy1 = (top - 4) / kPpu;
        // The first corner is repeated to close the outline.
        frame->positions = {{fx0, fy0}, {fx1, fy0}, {fx1, fy1}, {fx0, fy1}, {fx0, fy0}};
        frame->startWidth = frame->endWidth = 1.0f / kPpu;
        frame->startColor = frame->endColor = {1, 1, 1, 0.18f};
        frame->sortingLayerName = "Background";

        // The picture, shrunk to fit its box, centred whatever its pivot.
        float boxW = o.cellWidth - 20, boxH = o.cellHeight - labelH - 14;
        float wpx = p->worldSize.x * kPpu, hpx = p->worldSize.y * kPpu;
        // The cap of 1 keeps small pictures at their own size, and the lower bound of 1 pixel
        // avoids dividing by zero. A picture 400 wide in a box of 140 gets 0.35 if its height
        // fits.
        float s = std::min({1.0f, boxW / std::max(1.0f, wpx), boxH / std::max(1.0f, hpx)});
        float cxp = x0 + o.cellWidth * 0.5f, cyp = top - 8 - boxH * 0.5f;
        GameObject* pic = eng.CreateObject("Picture", cell);
        // The object sits at the picture's pivot, so it is moved from the box centre by the
        // pivot's scaled distance from the middle. A pivot of 0 moves it half the drawn size left
        // and down.
        pic->transform.localPosition = px(cxp - (0.5f - p->pivot.x) * wpx * s, cyp - (0.5f - p->pivot.y) * hpx * s);
        pic->transform.localScale = {s, s, 1};
        pic->AddComponent<SpriteRenderer>()->sprite = p->name;

        GameObject* label = eng.CreateObject("Label", cell);
        label->transform.localPosition = px(cxp, top - o.cellHeight + 6 + labelH * 0.5f);
        auto* tm = label->AddComponent<TextMesh>();
        // The leading newline puts the size on a line below the name. The name is joined outside
        // buf, so a long one is not cut.
        std::snprintf(buf, sizeof buf, "\n<size=10>%.2f x %.2f</size>", p->worldSize.x, p->worldSize.y);
        tm->text = p->name + buf;
        tm->fontSize = 13;
        tm->wrapWidth = (o.cellWidth - 12) / kPpu;
        tm->anchor = TextAnchor::MiddleCenter;
        tm->alignment = TextAlign::Center;
    }
    return pages;
}

// The options are taken by value, so changing the page here leaves the caller's alone. The last
// page's scene stays in place afterwards.
int SaveGallery(Engine& engine, Renderer& renderer, const std::string& prefix, GalleryOptions o) {
    int pages = GalleryPageCount(o);
    int written = 0;
    for (int p = 0; p < pages; ++p) {
        o.page = p;
        BuildGalleryScene(o);
        engine.Frame(1.0f / 60.0f);
        if (!renderer.attached()) renderer.RenderFrame();
        // File numbers start at 1, and a failed save is left out of the count without stopping the
        // rest.
        if (renderer.SaveScreenshot(prefix + "-" + std::to_string(p + 1) + ".png")) ++written;
    }
    Log::Info("gallery: %d pictures on %d pages", static_cast<int>(Selected(o).size()), written);
    return written;
}

} // namespace vm
