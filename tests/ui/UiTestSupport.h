#pragma once
// A headless UI scene: an engine, a screen size, a canvas with an EventSystem, and a pointer that
// taps and drags on the simulated clock.
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UI.h"

namespace vm::test {

struct UiScene {
    Engine eng;
    GameObject* canvasObj;
    Canvas* canvas;
    EventSystem* events;

    explicit UiScene(int w = 1920, int h = 1080, float match = 0.5f) {
        Input::Reset();
        Screen::Set(w, h);
        canvasObj = eng.CreateObject("Canvas");
        canvas = canvasObj->AddComponent<Canvas>();
        canvas->referenceResolution = {1920, 1080};
        canvas->matchWidthOrHeight = match;
        events = eng.CreateObject("EventSystem")->AddComponent<EventSystem>();
    }
    ~UiScene() { Input::Reset(); }

    // A UI object with its rectangle; `raycast` gives it a (plain) Image to be hit.
    GameObject* Box(const std::string& name, GameObject* parent, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot,
                    Vec2 pos, Vec2 size, bool raycast = true) {
        GameObject* o = eng.CreateObject(name, parent ? parent : canvasObj);
        auto* rt = RectTransform::Of(o);
        rt->anchorMin = anchorMin;
        rt->anchorMax = anchorMax;
        rt->pivot = pivot;
        rt->anchoredPosition = pos;
        rt->sizeDelta = size;
        if (raycast) o->AddComponent<Image>();
        return o;
    }
    GameObject* Centered(const std::string& name, GameObject* parent, Vec2 pos, Vec2 size, bool raycast = true) {
        return Box(name, parent, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, pos, size, raycast);
    }

    void Frame() {
        eng.Frame(1 / 60.f);
        Input::BeginFrame();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    void Down(Vec2 p) {
        Input::SetPointer(p);
        Input::PressButton(0);
        Frame();
    }
    void Move(Vec2 p) {
        Input::SetPointer(p);
        Frame();
    }
    void Up(Vec2 p) {
        Input::SetPointer(p);
        Input::ReleaseButton(0);
        Frame();
    }
    void Tap(Vec2 p) {
        Down(p);
        Up(p);
    }
    // Press at a, move to b in even steps, release there.
    void Drag(Vec2 a, Vec2 b, int steps = 10, bool release = true) {
        Down(a);
        for (int i = 1; i <= steps; ++i) Move(Vec2::Lerp(a, b, static_cast<float>(i) / steps));
        if (release) Up(b);
    }
    static Vec2 Centre(GameObject* o) {
        Rect r = o->GetComponent<RectTransform>()->ScreenRect();
        return {r.x + r.w / 2, r.y + r.h / 2};
    }
};

} // namespace vm::test
