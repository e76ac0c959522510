/*
 * Routes UI changes either to the handler installed for that kind of change or to a UiLinkState
 * component on the target object. The choice is made on each call, so values recorded before
 * Install stay on the component and are not replayed to the new handlers.
 */
#include "progression/UiLink.h"

#include <utility>

namespace {

// A function-local static is constructed on first use, so calls made during static initialization
// also find a valid, empty set.
UiLink::Handlers& Current() {
    static UiLink::Handlers handlers;
    return handlers;
}

UiLinkState& Recorded(vm::GameObject& obj) {
    if (auto* s = obj.GetComponent<UiLinkState>()) return *s;
    return *obj.AddComponent<UiLinkState>();
}

} // namespace

// Replaces the whole set: a handler left empty here sends its kind of change back to recording,
// even if one was installed before.
void UiLink::Install(Handlers handlers) { Current() = std::move(handlers); }

void UiLink::SetText(const vm::ObjRef& target, const std::string& text) {
    vm::GameObject* obj = target.get();
    if (!obj) return;
    if (Current().setText) Current().setText(*obj, text);
    else Recorded(*obj).text = text;
}

void UiLink::SetPicture(const vm::ObjRef& target, const std::string& picture) {
    vm::GameObject* obj = target.get();
    if (!obj) return;
    if (Current().setPicture) Current().setPicture(*obj, picture);
    else Recorded(*obj).picture = picture;
}

void UiLink::SetColor(const vm::ObjRef& target, vm::Color color) {
    vm::GameObject* obj = target.get();
    if (!obj) return;
    if (Current().setColor) Current().setColor(*obj, color);
    else Recorded(*obj).color = color;
}

void UiLink::SetSlider(const vm::ObjRef& target, float maxValue, float value) {
    vm::GameObject* obj = target.get();
    if (!obj) return;
    if (Current().setSlider) {
        Current().setSlider(*obj, maxValue, value);
        return;
    }
    UiLinkState& s = Recorded(*obj);
    s.sliderMax = maxValue;
    s.sliderValue = value;
}

void UiLink::SetOpacity(const vm::ObjRef& target, float opacity) {
    vm::GameObject* obj = target.get();
    if (!obj) return;
    if (Current().setOpacity) Current().setOpacity(*obj, opacity);
    else Recorded(*obj).opacity = opacity;
}

const UiLinkState* UiLink::StateOf(const vm::ObjRef& target) {
    vm::GameObject* obj = target.get();
    // Looks without adding a component, unlike Recorded, so asking leaves the object unchanged.
    return obj ? obj->GetComponent<UiLinkState>() : nullptr;
}
