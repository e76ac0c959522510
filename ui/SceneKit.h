#pragma once
// Small helpers that build UI objects in code, the way an editor would lay them out.
#include <functional>
#include <string>

#include "engine/core/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Widgets.h"

namespace kit {

// A root UI layer over the world.
vm::GameObject* Canvas(const std::string& name, int order, vm::GameObject* parent = nullptr);
// A UI object with its rectangle: anchors, pivot, position and size in canvas units.
vm::GameObject* Rect(vm::GameObject* parent, const std::string& name, vm::Vec2 anchorMin, vm::Vec2 anchorMax,
                     vm::Vec2 position = {0, 0}, vm::Vec2 size = {0, 0}, vm::Vec2 pivot = {0.5f, 0.5f});
// Stretched over the whole parent.
vm::GameObject* Fill(vm::GameObject* parent, const std::string& name);
vm::Image* Image(vm::GameObject* obj, const std::string& sprite, vm::Color color = vm::Color::White());
vm::UIText* Text(vm::GameObject* obj, const std::string& text, float size, vm::TextAnchor align,
                 vm::Color color = vm::Color::White());
// A button with a rounded plate and a centred label.
vm::Button* Button(vm::GameObject* parent, const std::string& name, const std::string& label, vm::Vec2 anchor,
                   vm::Vec2 position, vm::Vec2 size, std::function<void()> onClick,
                   vm::Color plate = {0.22f, 0.5f, 0.85f, 1});

} // namespace kit
