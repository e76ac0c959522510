/*
 * Builds UI objects from code. Rect creates an object and sets its rectangle, and Fill and Button
 * go through it; Image and Text instead add a component to an object the caller already has. Each
 * function returns what it made, so the caller can go on changing it.
 */
#include "ui/SceneKit.h"

using namespace vm;

namespace kit {

GameObject* Canvas(const std::string& name, int order, GameObject* parent) {
    GameObject* obj = Engine::Get().CreateObject(name, parent);
    RectTransform::Of(obj);
    auto* c = obj->AddComponent<vm::Canvas>();
    c->sortingOrder = order;
    // Every screen is laid out for 1920 x 1080 and must hold on tablets and long phones.
    c->expand = true;
    // Only a canvas built under a parent asks to be sorted by its own order; a root one keeps the
    // default.
    if (parent) c->overrideSorting = true;
    return obj;
}

GameObject* Rect(GameObject* parent, const std::string& name, Vec2 anchorMin, Vec2 anchorMax, Vec2 position,
                 Vec2 size, Vec2 pivot) {
    GameObject* obj = Engine::Get().CreateObject(name, parent);
    RectTransform* rt = RectTransform::Of(obj);
    rt->anchorMin = anchorMin;
    rt->anchorMax = anchorMax;
    rt->pivot = pivot;
    rt->anchoredPosition = position;
    rt->sizeDelta = size;
    return obj;
}

// Opposite corner anchors with Rect's default zero size give the parent's own rectangle.
GameObject* Fill(GameObject* parent, const std::string& name) { return Rect(parent, name, {0, 0}, {1, 1}); }

vm::Image* Image(GameObject* obj, const std::string& sprite, Color color) {
    auto* img = obj->AddComponent<vm::Image>();
    img->sprite = sprite;
    img->color = color;
    return img;
}

UIText* Text(GameObject* obj, const std::string& text, float size, TextAnchor align, Color color) {
    auto* t = obj->AddComponent<UIText>();
    t->text = text;
    t->fontSize = size;
    t->alignment = align;
    t->color = color;
    return t;
}

vm::Button* Button(GameObject* parent, const std::string& name, const std::string& label, Vec2 anchor, Vec2 position,
                   Vec2 size, std::function<void()> onClick, Color plate) {
    GameObject* obj = Rect(parent, name, anchor, anchor, position, size);
    Image(obj, "", plate);
    auto* b = obj->AddComponent<vm::Button>();
    // An empty std::function throws when called, so it is not added.
    if (onClick) b->AddListener(std::move(onClick));
    GameObject* labelObj = Fill(obj, "Text");
    // The text follows the button's height: 100 high gives size 42.
    auto* t = Text(labelObj, label, size.y * 0.42f, TextAnchor::MiddleCenter);
    t->bold = true;
    t->wrap = false;
    return b;
}

} // namespace kit
