#include "engine/ui/UI.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "engine/core/Engine.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Widgets.h"

namespace vm::UI {

namespace {

// The kinds of component whose settings a layout pass reads, as the signature tells them apart.
enum class Kind : uint8_t { Rect, Text, Image, Element, Fitter, Linear, Grid, Other };

Kind KindOf(Component* c) {
    if (dynamic_cast<RectTransform*>(c)) return Kind::Rect;
    if (dynamic_cast<UIText*>(c)) return Kind::Text;
    if (dynamic_cast<Image*>(c)) return Kind::Image;
    if (dynamic_cast<LayoutElement*>(c)) return Kind::Element;
    if (dynamic_cast<ContentSizeFitter*>(c)) return Kind::Fitter;
    if (dynamic_cast<LinearLayoutGroup*>(c)) return Kind::Linear;
    if (dynamic_cast<GridLayoutGroup*>(c)) return Kind::Grid;
    return Kind::Other;
}

// What a canvas looked like to its last pass: what the signature walk read, as steps (a fixed
// number, or a component whose settings are read), and what those steps gave. While no observed
// object changed its structure (active and enabled flags, components, children), the walk would
// take the same steps, so replaying them stands for walking, and comparing what they give now
// with what they gave tells whether anything changed.
struct Step {
    Component* c; // null: the fixed number `value`
    int value;    // for a rectangle: 1 when no layout group places it (its position is its own)
    Kind kind;
};
struct Kept {
    uint64_t structure = 0;
    std::vector<Step> steps;
    std::vector<uint32_t> numbers;
    std::vector<std::string> strings;
};

// A canvas's raycast targets in walk order, with what decides whether they are hit: the masks
// above them and their own rectangles, read at each cast. The list holds while no observed
// object changed its structure and no group, canvas or picture changed what it says about rays.
enum class RayKind : uint8_t { Group, Canvas, Graphic };
struct Target {
    GameObject* obj;
    RectTransform* rt;
    int order;
    uint32_t firstMask, masks; // in Hits::masks
};
struct Hits {
    uint64_t structure = ~0ull;
    std::vector<Target> targets;
    std::vector<RectTransform*> masks;
    std::vector<std::pair<Component*, RayKind>> settings; // groups, canvases and pictures
    std::vector<int> values;                              // what they said
};

// The canvases of one engine. The engine's system owns it, so it ends with the engine.
struct State {
    std::vector<Ref<Canvas>> canvases;
    std::weak_ptr<int> passToken; // alive while our pass sits in the current renderer
    // What each canvas looked like to the layout after its last pass, by canvas slot.
    std::unordered_map<const Canvas*, Kept> laidOut;
    // Each canvas's raycast targets.
    std::unordered_map<const Canvas*, Hits> hits;
    int passes = 0;
    RectGeometryMemo geometry; // a ray cast's scratch
};

void LayOutWhatChanged(State& st);
// Weak, because the lasting reference is the one captured by the engine system. When that system
// is destroyed the state goes with it, and the next JoinCanvas builds a fresh one.
std::weak_ptr<State> g_state;

bool g_timing = false;
double g_spent = 0;
// Adds the time of a scope to g_spent while timing is on.
struct Timed {
    std::chrono::steady_clock::time_point t0;
    Timed() {
        if (g_timing) t0 = std::chrono::steady_clock::now();
    }
    ~Timed() {
        if (g_timing) g_spent += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
};

void EnsureScreenPass(const std::shared_ptr<State>& st) {
    Renderer* r = Renderer::Current();
    // A live token means the current pass is still registered; adding another would draw every
    // canvas twice.
    if (!r || !st->passToken.expired()) return;
    auto token = std::make_shared<int>(0);
    st->passToken = token;
    std::weak_ptr<State> weak = st;
    // The renderer owns the callback: when it goes, the token goes, and the next one gets a pass.
    r->AddScreenPass([token, weak](Renderer& rr) {
        if (weak.lock()) Draw(rr);
    });
}

std::shared_ptr<State> StateForEngine() {
    auto st = g_state.lock();
    if (!st) {
        st = std::make_shared<State>();
        g_state = st;
        Engine::Get().AddSystem(Phase::AfterLate, [st](float) {
            st->canvases.erase(std::remove_if(st->canvases.begin(), st->canvases.end(),
                                              [](const Ref<Canvas>& c) { return !c; }),
                               st->canvases.end());
            // Once a frame, after every update has changed what it will, and before drawing.
            Timed timed;
            LayOutWhatChanged(*st);
            EnsureScreenPass(st);
        });
    }
    return st;
}

// Walks a canvas in drawing order, carrying group alpha, raycast blocking and clipping.
struct Walk {
    float alpha = 1;
    bool blocks = true;
    bool clipped = false;
    Rect clip;
    int order = 0;
};

// Walk is passed by value: what an object changes reaches itself and its descendants but not its
// siblings. The callback runs before the children, so a parent is drawn beneath them, and an
// inactive object ends its whole branch. Returning early from the callback skips one object only;
// its children are still visited.
template <class Fn>
void Traverse(GameObject* obj, Walk w, Fn&& fn) {
    if (!obj->activeInHierarchy()) return;
    if (auto* g = obj->GetComponent<CanvasGroup>(); g && g->enabled()) {
        // Alpha multiplies down the tree: 0.5 inside 0.5 gives 0.25, while a group that ignores
        // its parents starts again at its own 0.5.
        w.alpha = g->ignoreParentGroups ? g->alpha : w.alpha * g->alpha;
        w.blocks = g->ignoreParentGroups ? g->blocksRaycasts : w.blocks && g->blocksRaycasts;
    }
    if (auto* c = obj->GetComponent<Canvas>(); c && c->enabled() && c->overrideSorting) w.order = c->sortingOrder;
    if (auto* m = obj->GetComponent<RectMask>(); m && m->enabled())
        if (auto* rt = obj->GetComponent<RectTransform>()) {
            Rect r = rt->ScreenRect();
            w.clip = w.clipped ? w.clip.Intersect(r) : r;
            w.clipped = true;
        }
    fn(obj, w);
    for (size_t i = 0; i < obj->children().size(); ++i) Traverse(obj->children()[i], w, fn);
}

std::vector<Canvas*> RootCanvases() {
    std::vector<Canvas*> out;
    auto st = g_state.lock();
    if (!st) return out;
    for (auto& r : st->canvases)
        if (Canvas* c = r.get(); c && c->isActiveAndEnabled() && c->isRootCanvas()) out.push_back(c);
    // Stable, so canvases with equal sortingOrder keep the order in which they joined and do not
    // swap places between frames.
    std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return out;
}

} // namespace

namespace detail {
void JoinCanvas(Canvas* c) {
    auto st = StateForEngine();
    Ref<Canvas> r(c);
    // A second join is ignored, since a duplicate entry would be laid out and drawn twice. Leaving
    // and joining again moves a canvas to the end, above others of equal order.
    if (std::find(st->canvases.begin(), st->canvases.end(), r) == st->canvases.end()) st->canvases.push_back(r);
    EnsureScreenPass(st);
}
void LeaveCanvas(Canvas* c) {
    // Locks the state instead of calling StateForEngine, so a canvas that leaves after the
    // engine's state has gone does not create a new one. Its laidOut entry is removed by the next
    // LayOutWhatChanged.
    if (auto st = g_state.lock()) {
        Ref<Canvas> r(c);
        st->canvases.erase(std::remove(st->canvases.begin(), st->canvases.end(), r), st->canvases.end());
    }
}
} // namespace detail

std::vector<Canvas*> Canvases() { return RootCanvases(); }

// ---- what the layout reads ----

namespace {

// The settings of one component, in a fixed order, to a reader with F (float), I (int) and
// S (string). One list for keeping and comparing, so the two never disagree.
uint32_t Bits(float v) { return std::bit_cast<uint32_t>(v); }

template <class R> void ReadSettings(const Step& step, R& r) {
    Component* c = step.c;
    switch (step.kind) {
    case Kind::Rect: {
        auto* rt = static_cast<RectTransform*>(c);
        if constexpr (requires { r.SameBlock(nullptr, 0); }) {
            // Most rectangles hold still: their ten numbers compared at once.
            const uint32_t now[10] = {Bits(rt->anchorMin.x),        Bits(rt->anchorMin.y),        Bits(rt->anchorMax.x),
                                      Bits(rt->anchorMax.y),        Bits(rt->pivot.x),            Bits(rt->pivot.y),
                                      Bits(rt->anchoredPosition.x), Bits(rt->anchoredPosition.y), Bits(rt->sizeDelta.x),
                                      Bits(rt->sizeDelta.y)};
            if (r.SameBlock(now, 10)) break;
        }
        for (Vec2 v : {rt->anchorMin, rt->anchorMax, rt->pivot}) {
            r.F(v.x);
            r.F(v.y);
        }
        // No size the layout finds depends on a position, and the layout writes one only where a
        // group places the rectangle: elsewhere a move alone (a dragged joystick, a marker that
        // follows a fighter) leaves nothing for a pass to do.
        r.Position(rt->anchoredPosition.x, step.value != 0);
        r.Position(rt->anchoredPosition.y, step.value != 0);
        r.F(rt->sizeDelta.x);
        r.F(rt->sizeDelta.y);
        break;
    }
    case Kind::Text: {
        auto* t = static_cast<UIText*>(c);
        r.S(t->text);
        r.F(t->fontSize);
        r.I(t->wrap * 4 + t->bold * 2 + t->richText);
        r.F(t->lineSpacing);
        break;
    }
    case Kind::Image: r.S(static_cast<Image*>(c)->sprite); break;
    case Kind::Element: {
        auto* e = static_cast<LayoutElement*>(c);
        r.I(e->ignoreLayout);
        for (float v : {e->minWidth, e->minHeight, e->preferredWidth, e->preferredHeight, e->flexibleWidth,
                        e->flexibleHeight})
            r.F(v);
        break;
    }
    case Kind::Fitter: {
        auto* f = static_cast<ContentSizeFitter*>(c);
        r.I(static_cast<int>(f->horizontalFit) * 3 + static_cast<int>(f->verticalFit));
        break;
    }
    case Kind::Linear: {
        auto* g = static_cast<LinearLayoutGroup*>(c);
        r.F(g->spacing);
        r.I(g->childControlWidth + 2 * g->childControlHeight + 4 * g->childForceExpandWidth +
            8 * g->childForceExpandHeight + 16 * static_cast<int>(g->childAlignment));
        for (float v : {g->padding.left, g->padding.right, g->padding.top, g->padding.bottom}) r.F(v);
        break;
    }
    case Kind::Grid: {
        auto* gg = static_cast<GridLayoutGroup*>(c);
        r.F(gg->cellSize.x);
        r.F(gg->cellSize.y);
        r.F(gg->spacing.x);
        r.F(gg->spacing.y);
        r.I(static_cast<int>(gg->constraint) * 1000 + gg->constraintCount);
        r.I(static_cast<int>(gg->childAlignment));
        for (float v : {gg->padding.left, gg->padding.right, gg->padding.top, gg->padding.bottom}) r.F(v);
        break;
    }
    case Kind::Other: break;
    }
}

// Reads the steps of a canvas: the screen, the scale, then each step.
template <class R> void Replay(const Kept& k, Canvas* c, R& r) {
    r.I(Screen::width());
    r.I(Screen::height());
    r.F(c->scaleFactor());
    for (const Step& s : k.steps) {
        if (s.c) ReadSettings(s, r);
        else r.I(s.value);
    }
}

// Keeps what the steps give, afresh.
struct Keeper {
    Kept& k;
    void F(float v) { k.numbers.push_back(Bits(v)); }
    void I(int v) { k.numbers.push_back(static_cast<uint32_t>(v)); }
    void Position(float v, bool) { F(v); }
    void S(const std::string& s) { k.strings.push_back(s); }
};

// Compares what the steps give with what they gave; with `update`, also keeps the new values.
// A position no group places is kept without counting as a change.
template <bool Update> struct Comparer {
    Kept& k;
    size_t n = 0, s = 0;
    bool same = true;
    void F(float v) { Number(Bits(v)); }
    void I(int v) { Number(static_cast<uint32_t>(v)); }
    // True (and past them) when the next `count` numbers are these.
    bool SameBlock(const uint32_t* v, size_t count) {
        if (std::memcmp(&k.numbers[n], v, count * sizeof *v) != 0) return false;
        n += count;
        return true;
    }
    void Position(float v, bool own) {
        if (!own) return Number(Bits(v));
        if constexpr (Update) k.numbers[n] = Bits(v);
        ++n;
    }
    void Number(uint32_t v) {
        if (k.numbers[n] != v) {
            same = false;
            if constexpr (Update) k.numbers[n] = v;
        }
        ++n;
    }
    void S(const std::string& v) {
        if (k.strings[s] != v) {
            same = false;
            if constexpr (Update) k.strings[s] = v;
        }
        ++s;
    }
};

// Everything a pass reads: which objects are on, their rectangles, and what their texts, pictures,
// layout elements, groups and fitters ask for, as steps.
void WalkSteps(GameObject* obj, std::vector<Step>& steps) {
    obj->Observe();
    steps.push_back({nullptr, obj->activeSelf() ? 1 : 0, Kind::Other});
    if (!obj->activeSelf()) return;
    GameObject* parent = obj->parent();
    const bool placed = parent && parent->GetComponent<LayoutGroup>();
    for (const auto& comp : obj->components()) {
        Component* c = comp.get();
        const Kind k = KindOf(c);
        if (k != Kind::Rect) steps.push_back({nullptr, c->enabled() ? 1 : 0, Kind::Other});
        if (k != Kind::Other) steps.push_back({c, k == Kind::Rect && !placed ? 1 : 0, k});
    }
    steps.push_back({nullptr, static_cast<int>(obj->children().size()), Kind::Other});
    for (GameObject* ch : obj->children()) WalkSteps(ch, steps);
}

// Walks the canvas again and keeps what it reads now.
void Keep(Canvas* c, Kept& k) {
    k.structure = GameObject::StructureChanges();
    k.steps.clear();
    WalkSteps(c->gameObject(), k.steps);
    k.numbers.clear();
    k.strings.clear();
    Keeper kp{k};
    Replay(k, c, kp);
}

bool StepsHold(const Kept& k) { return k.structure == GameObject::StructureChanges(); }

// True when the canvas reads as it was kept (its steps must hold); with Update, keeps what it reads.
template <bool Update> bool Same(Kept& k, Canvas* c) {
    Comparer<Update> cmp{k};
    Replay(k, c, cmp);
    return cmp.same;
}

void LayOutWhatChanged(State& st) {
    for (Canvas* c : RootCanvases()) {
        auto it = st.laidOut.find(c);
        const bool known = it != st.laidOut.end();
        Kept& kept = known ? it->second : st.laidOut[c];
        if (known && StepsHold(kept)) {
            // The same walk: what it reads tells whether anything changed.
            if (Same<true>(kept, c)) continue;
        } else {
            // Walked anew: unchanged when the walk reads just what it read after the last pass.
            std::vector<uint32_t> numbers = std::move(kept.numbers);
            std::vector<std::string> strings = std::move(kept.strings);
            Keep(c, kept);
            if (known && kept.numbers == numbers && kept.strings == strings) continue;
        }
        Layout::Rebuild(c->gameObject()->GetComponent<RectTransform>());
        ++st.passes;
        // What the pass wrote is part of what it left; only a change from here on calls for another.
        if (StepsHold(kept)) Same<true>(kept, c);
        else Keep(c, kept);
    }
    // Canvases that went away.
    for (auto it = st.laidOut.begin(); it != st.laidOut.end();) {
        bool alive = false;
        for (const auto& r : st.canvases) alive = alive || r.get() == it->first;
        it = alive ? std::next(it) : st.laidOut.erase(it);
    }
    for (auto it = st.hits.begin(); it != st.hits.end();) {
        bool alive = false;
        for (const auto& r : st.canvases) alive = alive || r.get() == it->first;
        it = alive ? std::next(it) : st.hits.erase(it);
    }
}

} // namespace

void UpdateLayout() {
    auto st = g_state.lock();
    for (Canvas* c : RootCanvases()) {
        Layout::Rebuild(c->gameObject()->GetComponent<RectTransform>());
        if (st) {
            ++st->passes;
            Keep(c, st->laidOut[c]);
        }
    }
}

int LayoutPasses() {
    auto st = g_state.lock();
    return st ? st->passes : 0;
}

// ---- the pointer's ray ----

namespace {

template <class R> void ReadRaySettings(Component* c, RayKind k, R&& r) {
    switch (k) {
    case RayKind::Group: {
        auto* g = static_cast<CanvasGroup*>(c);
        r(g->ignoreParentGroups * 2 + g->blocksRaycasts);
        break;
    }
    case RayKind::Canvas: {
        auto* cv = static_cast<Canvas*>(c);
        r(cv->overrideSorting);
        r(cv->sortingOrder);
        break;
    }
    case RayKind::Graphic: r(static_cast<Graphic*>(c)->raycastTarget); break;
    }
}

bool HitsHold(const Hits& h) {
    if (h.structure != GameObject::StructureChanges()) return false;
    size_t n = 0;
    bool same = true;
    for (const auto& [c, k] : h.settings) ReadRaySettings(c, k, [&](int v) { same = same && h.values[n++] == v; });
    return same;
}

void GatherHits(Canvas* c, Hits& h) {
    h.structure = GameObject::StructureChanges();
    h.targets.clear();
    h.masks.clear();
    h.settings.clear();
    h.values.clear();
    auto visit = [&](auto&& self, GameObject* obj, int order, bool blocks, std::vector<RectTransform*> masks) -> void {
        obj->Observe();
        if (!obj->activeInHierarchy()) return;
        for (const auto& comp : obj->components()) {
            Component* k = comp.get();
            RayKind kind;
            if (dynamic_cast<CanvasGroup*>(k)) kind = RayKind::Group;
            else if (dynamic_cast<Canvas*>(k)) kind = RayKind::Canvas;
            else if (dynamic_cast<Graphic*>(k)) kind = RayKind::Graphic;
            else continue;
            h.settings.push_back({k, kind});
            ReadRaySettings(k, kind, [&](int v) { h.values.push_back(v); });
        }
        if (auto* g = obj->GetComponent<CanvasGroup>(); g && g->enabled())
            blocks = g->ignoreParentGroups ? g->blocksRaycasts : blocks && g->blocksRaycasts;
        if (auto* cv = obj->GetComponent<Canvas>(); cv && cv->enabled() && cv->overrideSorting) order = cv->sortingOrder;
        if (auto* m = obj->GetComponent<RectMask>(); m && m->enabled())
            if (auto* rt = obj->GetComponent<RectTransform>()) masks.push_back(rt);
        if (blocks) {
            bool target = false;
            for (auto& comp : obj->components()) {
                auto* g = dynamic_cast<Graphic*>(comp.get());
                if (g && g->enabled() && g->raycastTarget) {
                    target = true;
                    break;
                }
            }
            if (auto* rt = obj->GetComponent<RectTransform>(); target && rt) {
                h.targets.push_back({obj, rt, order, static_cast<uint32_t>(h.masks.size()),
                                     static_cast<uint32_t>(masks.size())});
                h.masks.insert(h.masks.end(), masks.begin(), masks.end());
            }
        }
        for (size_t i = 0; i < obj->children().size(); ++i) self(self, obj->children()[i], order, blocks, masks);
    };
    visit(visit, c->gameObject(), c->sortingOrder, true, {});
}

} // namespace

void SetTiming(bool on) { g_timing = on; }
double SecondsSpent() { return g_spent; }

GameObject* Raycast(Vec2 px) {
    Timed timed;
    auto st = g_state.lock();
    if (!st) return nullptr;
    GameObject* best = nullptr;
    int bestOrder = 0;
    // Targets share their parents: each rectangle's geometry is found once per cast.
    RectGeometryMemo& geometry = st->geometry;
    geometry.Clear();
    for (Canvas* c : RootCanvases()) {
        Hits& h = st->hits[c];
        if (!HitsHold(h)) GatherHits(c, h);
        for (const Target& t : h.targets) {
            if (t.masks) {
                Rect clip = geometry.ScreenRect(h.masks[t.firstMask]);
                for (uint32_t i = 1; i < t.masks; ++i) clip = clip.Intersect(geometry.ScreenRect(h.masks[t.firstMask + i]));
                if (!clip.Contains(px)) continue;
            }
            if (!geometry.Contains(t.rt, px)) continue;
            // Later in the walk is drawn on top; a higher order beats any earlier one.
            if (!best || t.order >= bestOrder) {
                best = t.obj;
                bestOrder = t.order;
            }
        }
    }
    return best;
}

bool FindVisibleNode(const std::string& name, Vec2 fraction, Vec2& screenPoint) {
    // Where the node was drawn: the layout a person's tap would meet.
    bool found = false;
    const Rect screen{0, 0, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
    for (Canvas* c : RootCanvases()) {
        Walk w;
        w.order = c->sortingOrder;
        Traverse(c->gameObject(), w, [&](GameObject* obj, const Walk& ws) {
            if (obj->name != name || ws.alpha <= 0.001f) return;
            auto* rt = obj->GetComponent<RectTransform>();
            if (!rt) return;
            const Rect bounds = rt->ScreenRect();
            const Rect seen = bounds.Intersect(screen);
            if (bounds.w <= 0 || bounds.h <= 0 || seen.w <= 0 || seen.h <= 0) return;
            const Rect local = rt->rect();
            // The fraction is applied in local space and then transformed, so it follows a rotated
            // node: with local.x -50 and width 100, 0.25 gives -25. It refers to the whole
            // rectangle, not just the part on screen.
            screenPoint = rt->LocalToScreen().Apply({local.x + fraction.x * local.w, local.y + fraction.y * local.h});
            found = true; // later in the walk is drawn on top
        });
    }
    return found;
}

void ForEachNodeInView(const std::function<void(const NodeInView&)>& fn) {
    for (Canvas* c : RootCanvases()) {
        Walk w;
        w.order = c->sortingOrder;
        Traverse(c->gameObject(), w, [&](GameObject* obj, const Walk& ws) {
            auto* rt = obj->GetComponent<RectTransform>();
            if (!rt) return;
            NodeInView n;
            n.obj = obj;
            n.rect = rt->ScreenRect();
            n.clipped = ws.clipped;
            n.clip = ws.clip;
            n.alpha = ws.alpha;
            n.blocksRaycasts = ws.blocks;
            n.order = ws.order;
            fn(n);
        });
    }
}

void Draw(Renderer& renderer) {
    for (Canvas* c : RootCanvases()) {
        float scale = c->scaleFactor();
        Walk w;
        w.order = c->sortingOrder;
        Traverse(c->gameObject(), w, [&](GameObject* obj, const Walk& ws) {
            if (ws.alpha <= 0.001f) return;
            UiDrawState s{&renderer, ws.order, ws.alpha, ws.clipped ? &ws.clip : nullptr, scale};
            Outline* outline = obj->GetComponent<Outline>();
            if (outline && !outline->enabled()) outline = nullptr;
            for (size_t i = 0; i < obj->components().size(); ++i) {
                auto* g = dynamic_cast<Graphic*>(obj->components()[i].get());
                if (!g || !g->enabled()) continue;
                if (outline) {
                    // A text draws its outline with itself, as one picture.
                    if (auto* text = dynamic_cast<UIText*>(g)) {
                        text->DrawOutlined(s, *outline);
                        continue;
                    }
                    // A copy, so that s keeps its own colour and offset for the final draw, which
                    // comes last and covers the effect. With a distance of (2, -2) and scale 1.5,
                    // a shadow is one copy at (3, -3); an outline is four, at plus and minus 3 on
                    // both axes.
                    UiDrawState o = s;
                    o.colorOverride = &outline->effectColor;
                    Vec2 d = outline->effectDistance * scale;
                    if (outline->shadow) {
                        o.offset = d;
                        g->Draw(o);
                    } else {
                        for (Vec2 k : {Vec2{1, 1}, Vec2{-1, 1}, Vec2{1, -1}, Vec2{-1, -1}}) {
                            o.offset = {d.x * k.x, d.y * k.y};
                            g->Draw(o);
                        }
                    }
                }
                g->Draw(s);
            }
        });
    }
}

} // namespace vm::UI
