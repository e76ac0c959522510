#include "scenes/LayoutReport.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/render/Text.h"
#include "engine/ui/ColorPicker.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/UI.h"
#include "engine/ui/Widgets.h"

using namespace vm;
using json = nlohmann::json;

namespace layout_report {
namespace {

const char* KindOf(GameObject* o) {
    if (o->GetComponent<Button>()) return "button";
    if (o->GetComponent<Toggle>()) return "toggle";
    if (o->GetComponent<Slider>()) return "slider";
    if (o->GetComponent<InputField>()) return "input";
    if (o->GetComponent<ScrollRect>()) return "scroll";
    if (o->GetComponent<ColorPicker>()) return "colorpicker";
    if (o->GetComponent<UIText>()) return "text";
    if (o->GetComponent<Image>()) return "image";
    return nullptr;
}

std::string PathOf(GameObject* o) {
    std::string path = o->name;
    for (GameObject* p = o->parent(); p; p = p->parent()) path = p->name + "/" + path;
    return path;
}

// Top-left origin, y down, as pictures are looked at.
json RectJson(const Rect& r) {
    const float h = static_cast<float>(Screen::height());
    auto round1 = [](float v) { return std::round(v * 10) / 10; };
    return json::array({round1(r.x), round1(h - r.y - r.h), round1(r.w), round1(r.h)});
}

// Whether a text's laid-out lines fit its rectangle, and no word had to be broken to do it.
bool Fits(const UIText& t, const Rect& px, json& line) {
    RectTransform* rt = t.rectTransform();
    const float scale = rt ? rt->scaleFactor() : 1.0f;
    TextStyle st = t.Style();
    const Vec2 need = vm::Text::Measure(t.text, st, scale);
    line["need"] = json::array({std::round(need.x), std::round(need.y)});
    // Where the lines are drawn inside the box: what can cover a control, rather than the box.
    const int col = static_cast<int>(t.alignment) % 3, row = static_cast<int>(t.alignment) / 3;
    const float w = std::min(need.x, px.w), h = need.y;
    const float x = px.x + (col == 0 ? 0 : col == 1 ? (px.w - w) / 2 : px.w - w);
    const float y = px.y + (row == 0 ? px.h - h : row == 1 ? (px.h - h) / 2 : 0); // y up
    line["ink"] = RectJson(Rect{x, y, w, h});
    constexpr float kSlack = 1.5f; // pixels: rounding of the layout to whole pixels
    bool fits = need.x <= px.w + kSlack && need.y <= px.h + kSlack;
    if (fits && t.wrap && t.text.find("<size") == std::string::npos) {
        // A word wider than the box is broken inside: that does not fit either.
        TextStyle one = st;
        one.wrapWidth = 0;
        std::string word;
        std::istringstream words(vm::Text::StripMarkup(t.text));
        while (fits && words >> word)
            if (vm::Text::Measure(word, one, scale).x > px.w + kSlack) {
                fits = false;
                line["brokenWord"] = word;
            }
    }
    return fits;
}

bool IsControl(GameObject* o) {
    return o->GetComponent<Selectable>() || o->GetComponent<ScrollRect>() || o->GetComponent<ColorPicker>();
}

bool InsideControl(GameObject* o) {
    for (GameObject* up = o; up; up = up->parent())
        if (IsControl(up)) return true;
    return false;
}

bool IsAncestor(GameObject* up, GameObject* o) {
    for (GameObject* p = o->parent(); p; p = p->parent())
        if (p == up) return true;
    return false;
}

// What takes taps without being a control (a page's or window's background), in draw order.
struct Cover {
    GameObject* obj;
    Rect seen;
};

} // namespace

void Write(std::ostream& out, const std::string& screen, const std::string& language) {
    const int sw = Screen::width(), sh = Screen::height();
    const Rect whole{0, 0, static_cast<float>(sw), static_cast<float>(sh)};
    const std::string size = std::to_string(sw) + "x" + std::to_string(sh);
    // First the covers with their place in the draw order: a node is hidden when a cover drawn
    // after it (not its own background) takes the middle of it.
    std::vector<Cover> covers;
    std::vector<size_t> coverAt;
    std::map<GameObject*, size_t> drawnAt;
    size_t index = 0;
    UI::ForEachNodeInView([&](const UI::NodeInView& n) {
        drawnAt[n.obj] = index++;
        if (n.alpha <= 0.001f || !n.blocksRaycasts) return;
        auto* g = n.obj->GetComponent<Graphic>();
        if (!g || !g->enabled() || !g->raycastTarget || InsideControl(n.obj)) return;
        covers.push_back({n.obj, n.clipped ? n.rect.Intersect(n.clip) : n.rect});
        coverAt.push_back(drawnAt[n.obj]);
    });
    auto covered = [&](GameObject* o, const Rect& seen) {
        const Vec2 mid{seen.x + seen.w / 2, seen.y + seen.h / 2};
        const size_t at = drawnAt[o];
        for (size_t k = 0; k < covers.size(); ++k)
            if (coverAt[k] > at && covers[k].obj != o && !IsAncestor(covers[k].obj, o) && covers[k].seen.Contains(mid))
                return true;
        return false;
    };
    UI::ForEachNodeInView([&](const UI::NodeInView& n) {
        if (n.alpha <= 0.001f) return;
        const char* kind = KindOf(n.obj);
        if (!kind) return;
        // A graphic drawn fully clear (a tap area) still counts when it is a control.
        auto* graphic = n.obj->GetComponent<Graphic>();
        auto* selectable = n.obj->GetComponent<Selectable>();
        auto* text = n.obj->GetComponent<UIText>();
        if (text && text->text.empty() && !selectable) return;
        if (!selectable && !n.obj->GetComponent<ScrollRect>() && graphic && graphic->color.a <= 0.001f) return;
        Rect seen = n.rect;
        if (n.clipped) seen = seen.Intersect(n.clip);
        if (seen.w <= 0.5f || seen.h <= 0.5f) return; // scrolled away under its mask
        const Rect onScreen = seen.Intersect(whole);
        if (onScreen.w <= 0.5f || onScreen.h <= 0.5f) return; // parked off screen: not shown
        json line;
        line["screen"] = screen;
        line["size"] = size;
        line["language"] = language;
        line["path"] = PathOf(n.obj);
        line["kind"] = kind;
        line["rect"] = RectJson(n.rect);
        line["seen"] = RectJson(seen);
        line["order"] = n.order;
        // What a finger can press or drag: controls, colour pickers, scroll views.
        const bool takesTouch = (selectable && selectable->IsInteractable()) || n.obj->GetComponent<ColorPicker>() ||
                                n.obj->GetComponent<ScrollRect>();
        bool reachable = takesTouch && n.blocksRaycasts;
        // Under a page or window drawn over it: a finger meets the cover, not the control, and
        // the eye does not see the text.
        if ((reachable || text) && covered(n.obj, seen)) {
            reachable = false;
            line["covered"] = true;
        }
        line["interactive"] = reachable;
        // A list cuts what scrolls out of it, but only along the way it scrolls: a tile cut by the
        // sides of a list that only scrolls up and down can never be seen whole.
        if (n.clipped && KindOf(n.obj) != std::string("image"))
            for (GameObject* up = n.obj->parent(); up; up = up->parent())
                if (auto* list = up->GetComponent<ScrollRect>()) {
                    const bool cutAcross = seen.w < n.rect.w - 1.0f, cutAlong = seen.h < n.rect.h - 1.0f;
                    if ((cutAcross && !list->horizontal) || (cutAlong && !list->vertical)) line["cutBySides"] = true;
                    break;
                }
        if (text) {
            line["fits"] = Fits(*text, n.rect, line);
            size_t cut = std::min<size_t>(text->text.size(), 60);
            while (cut < text->text.size() && (static_cast<unsigned char>(text->text[cut]) & 0xC0) == 0x80) ++cut;
            line["text"] = text->text.substr(0, cut);
        }
        out << line.dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
    });
}

} // namespace layout_report
