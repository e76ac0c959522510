#include "engine/ui/UI.h"

#include <algorithm>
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

// The canvases of one engine. The engine's system owns it, so it ends with the engine.
struct State {
    std::vector<Ref<Canvas>> canvases;
    std::weak_ptr<int> passToken; // alive while our pass sits in the current renderer
    // What each canvas looked like to the layout after its last pass, by canvas slot.
    std::unordered_map<const Canvas*, uint64_t> laidOut;
    int passes = 0;
};

void LayOutWhatChanged(State& st);
std::weak_ptr<State> g_state;

void EnsureScreenPass(const std::shared_ptr<State>& st) {
    Renderer* r = Renderer::Current();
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

template <class Fn>
void Traverse(GameObject* obj, Walk w, Fn&& fn) {
    if (!obj->activeInHierarchy()) return;
    if (auto* g = obj->GetComponent<CanvasGroup>(); g && g->enabled()) {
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
    std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return out;
}

} // namespace

namespace detail {
void JoinCanvas(Canvas* c) {
    auto st = StateForEngine();
    Ref<Canvas> r(c);
    if (std::find(st->canvases.begin(), st->canvases.end(), r) == st->canvases.end()) st->canvases.push_back(r);
    EnsureScreenPass(st);
}
void LeaveCanvas(Canvas* c) {
    if (auto st = g_state.lock()) {
        Ref<Canvas> r(c);
        st->canvases.erase(std::remove(st->canvases.begin(), st->canvases.end(), r), st->canvases.end());
    }
}
} // namespace detail

std::vector<Canvas*> Canvases() { return RootCanvases(); }

// ---- what the layout reads, as one number per canvas ----

namespace {

struct Hasher {
    uint64_t h = 1469598103934665603ull;
    void Bytes(const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    void F(float v) { Bytes(&v, sizeof v); }
    void I(int v) { Bytes(&v, sizeof v); }
    void V(Vec2 v) {
        F(v.x);
        F(v.y);
    }
    void S(const std::string& s) {
        const uint64_t k = std::hash<std::string>{}(s);
        Bytes(&k, sizeof k);
    }
};

// Everything a pass reads: which objects are on, their rectangles, and what their texts, pictures,
// layout elements, groups and fitters ask for.
void Signature(GameObject* obj, Hasher& h) {
    h.I(obj->activeSelf() ? 1 : 0);
    if (!obj->activeSelf()) return;
    for (const auto& comp : obj->components()) {
        Component* c = comp.get();
        if (auto* rt = dynamic_cast<RectTransform*>(c)) {
            h.V(rt->anchorMin);
            h.V(rt->anchorMax);
            h.V(rt->pivot);
            h.V(rt->anchoredPosition);
            h.V(rt->sizeDelta);
            continue;
        }
        h.I(c->enabled() ? 1 : 0);
        if (auto* t = dynamic_cast<UIText*>(c)) {
            h.S(t->text);
            h.F(t->fontSize);
            h.I(t->wrap * 4 + t->bold * 2 + t->richText);
            h.F(t->lineSpacing);
        } else if (auto* im = dynamic_cast<Image*>(c)) {
            h.S(im->sprite);
        } else if (auto* e = dynamic_cast<LayoutElement*>(c)) {
            h.I(e->ignoreLayout);
            for (float v : {e->minWidth, e->minHeight, e->preferredWidth, e->preferredHeight, e->flexibleWidth,
                            e->flexibleHeight})
                h.F(v);
        } else if (auto* f = dynamic_cast<ContentSizeFitter*>(c)) {
            h.I(static_cast<int>(f->horizontalFit) * 3 + static_cast<int>(f->verticalFit));
        } else if (auto* g = dynamic_cast<LinearLayoutGroup*>(c)) {
            h.F(g->spacing);
            h.I(g->childControlWidth + 2 * g->childControlHeight + 4 * g->childForceExpandWidth +
                8 * g->childForceExpandHeight + 16 * static_cast<int>(g->childAlignment));
            for (float v : {g->padding.left, g->padding.right, g->padding.top, g->padding.bottom}) h.F(v);
        } else if (auto* gg = dynamic_cast<GridLayoutGroup*>(c)) {
            h.V(gg->cellSize);
            h.V(gg->spacing);
            h.I(static_cast<int>(gg->constraint) * 1000 + gg->constraintCount);
            h.I(static_cast<int>(gg->childAlignment));
            for (float v : {gg->padding.left, gg->padding.right, gg->padding.top, gg->padding.bottom}) h.F(v);
        }
    }
    h.I(static_cast<int>(obj->children().size()));
    for (GameObject* ch : obj->children()) Signature(ch, h);
}

uint64_t CanvasSignature(Canvas* c) {
    Hasher h;
    h.I(Screen::width());
    h.I(Screen::height());
    h.F(c->scaleFactor());
    Signature(c->gameObject(), h);
    return h.h;
}

void LayOutWhatChanged(State& st) {
    for (Canvas* c : RootCanvases()) {
        const uint64_t before = CanvasSignature(c);
        auto it = st.laidOut.find(c);
        if (it != st.laidOut.end() && it->second == before) continue;
        Layout::Rebuild(c->gameObject()->GetComponent<RectTransform>());
        ++st.passes;
        // What the pass wrote is part of what it left; only a change from here on calls for another.
        st.laidOut[c] = CanvasSignature(c);
    }
    // Canvases that went away.
    for (auto it = st.laidOut.begin(); it != st.laidOut.end();) {
        bool alive = false;
        for (const auto& r : st.canvases) alive = alive || r.get() == it->first;
        it = alive ? std::next(it) : st.laidOut.erase(it);
    }
}

} // namespace

void UpdateLayout() {
    auto st = g_state.lock();
    for (Canvas* c : RootCanvases()) {
        Layout::Rebuild(c->gameObject()->GetComponent<RectTransform>());
        if (st) {
            ++st->passes;
            st->laidOut[c] = CanvasSignature(c);
        }
    }
}

int LayoutPasses() {
    auto st = g_state.lock();
    return st ? st->passes : 0;
}

GameObject* Raycast(Vec2 px) {
    GameObject* best = nullptr;
    int bestOrder = 0;
    for (Canvas* c : RootCanvases()) {
        Walk w;
        w.order = c->sortingOrder;
        Traverse(c->gameObject(), w, [&](GameObject* obj, const Walk& ws) {
            if (!ws.blocks) return;
            if (ws.clipped && !ws.clip.Contains(px)) return;
            bool target = false;
            for (auto& comp : obj->components()) {
                auto* g = dynamic_cast<Graphic*>(comp.get());
                if (g && g->enabled() && g->raycastTarget) {
                    target = true;
                    break;
                }
            }
            if (!target) return;
            auto* rt = obj->GetComponent<RectTransform>();
            if (!rt || !rt->ContainsScreenPoint(px)) return;
            // Later in the walk is drawn on top; a higher order beats any earlier one.
            if (!best || ws.order >= bestOrder) {
                best = obj;
                bestOrder = ws.order;
            }
        });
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
