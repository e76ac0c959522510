#pragma once
// The few UI changes progression makes (texts, pictures, colours, the goal bar, a fader's
// opacity), addressed to UI objects by handle. The UI toolkit installs its handlers with
// UiLink::Install; until then, and for any change without a handler, the value is kept on a
// UiLinkState component of the target object, which tests and tools read back.
#include <functional>
#include <string>

#include "engine/core/Engine.h"

class UiLinkState : public vm::Component {
    VM_COMPONENT(UiLinkState)
public:
    std::string text;
    std::string picture;
    vm::Color color = vm::Color::White();
    float sliderMax = 1;
    float sliderValue = 0;
    float opacity = 1;

    void Fields(vm::FieldVisitor& v) override {
        v.Visit("text", text);
        v.Visit("picture", picture);
        v.Visit("color", color);
        v.Visit("sliderMax", sliderMax);
        v.Visit("sliderValue", sliderValue);
        v.Visit("opacity", opacity);
    }
};

struct UiLink {
    struct Handlers {
        std::function<void(vm::GameObject&, const std::string&)> setText;
        std::function<void(vm::GameObject&, const std::string&)> setPicture;
        std::function<void(vm::GameObject&, vm::Color)> setColor;
        std::function<void(vm::GameObject&, float maxValue, float value)> setSlider;
        std::function<void(vm::GameObject&, float)> setOpacity;
    };
    static void Install(Handlers handlers);

    // Each does nothing when the handle reads as none (the scene lacks that object).
    static void SetText(const vm::ObjRef& target, const std::string& text);
    static void SetPicture(const vm::ObjRef& target, const std::string& picture);
    static void SetColor(const vm::ObjRef& target, vm::Color color);
    static void SetSlider(const vm::ObjRef& target, float maxValue, float value);
    static void SetOpacity(const vm::ObjRef& target, float opacity);

    // The recorded state of `target`, or null when nothing was recorded there.
    static const UiLinkState* StateOf(const vm::ObjRef& target);
};
