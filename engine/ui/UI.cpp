#include "engine/ui/UI.h"

#include <algorithm>
#include <memory>

#include "engine/core/Engine.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"

namespace vm::UI {

namespace {

// The canvases of one engine. The engine's system owns it, so it ends with the engine.
struct State {
    std::vector<Ref<Canvas>> canvases;
    std::weak_ptr<int> passToken; // alive while our pass sits in the current renderer
};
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

void UpdateLayout() {
    for (Canvas* c : RootCanvases()) Layout::Rebuild(c->gameObject()->GetComponent<RectTransform>());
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
    UpdateLayout();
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

void Draw(Renderer& renderer) {
    UpdateLayout();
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
                    UiDrawState o = s;
                    o.colorOverride = &outline->effectColor;
                    Vec2 d = outline->effectDistance * scale;
                    for (Vec2 k : {Vec2{1, 1}, Vec2{-1, 1}, Vec2{1, -1}, Vec2{-1, -1}}) {
                        o.offset = {d.x * k.x, d.y * k.y};
                        g->Draw(o);
                    }
                }
                g->Draw(s);
            }
        });
    }
}

} // namespace vm::UI
