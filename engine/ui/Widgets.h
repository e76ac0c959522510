#pragma once
// The interactive widgets: Button, Toggle (a switch), Slider and InputField, on a common
// Selectable that tints its target graphic by state (normal, highlighted, pressed, disabled).
// Handlers are plain functions; a handler may destroy its own widget.
#include <functional>
#include <string>
#include <vector>

#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"

namespace vm {

class CanvasGroup;

struct ColorBlock {
    Color normal{1, 1, 1, 1};
    Color highlighted{0.96f, 0.96f, 0.96f, 1};
    Color pressed{0.78f, 0.78f, 0.78f, 1};
    Color disabled{0.78f, 0.78f, 0.78f, 0.5f};
    void Fields(FieldVisitor& v) {
        v.Visit("normal", normal);
        v.Visit("highlighted", highlighted);
        v.Visit("pressed", pressed);
        v.Visit("disabled", disabled);
    }
};

class Selectable : public Component, public PointerHandler {
public:
    enum class State { Normal, Highlighted, Pressed, Disabled };
    bool interactable = true;
    Ref<Graphic> targetGraphic; // tinted by state; the Graphic on this object when not set
    ColorBlock colors;

    void SelectableFields(FieldVisitor& v) {
        v.Visit("interactable", interactable);
        v.Visit("targetGraphic", targetGraphic);
        v.Visit("colors", colors);
    }
    void Awake() override;
    void OnDisable() override;
    void LateUpdate() override { ApplyTint(); }

    // interactable, and no CanvasGroup above says otherwise.
    bool IsInteractable() const;
    State state() const;
    bool isPressed() const { return pressed_; }
    Graphic* graphic() const;
    void ApplyTint();

    bool HandlesPress() const override { return true; }
    void OnPointerDown(const PointerEvent&) override { pressed_ = IsInteractable(); }
    void OnPointerUp(const PointerEvent&) override { pressed_ = false; }
    void OnPointerEnter() override { hovered_ = true; }
    void OnPointerExit() override { hovered_ = false; }

protected:
    Selectable() = default;
    Selectable(const Selectable& o)
        : Component(o), PointerHandler(), interactable(o.interactable), targetGraphic(o.targetGraphic), colors(o.colors) {}
    bool pressed_ = false;
    bool hovered_ = false;

private:
    // The canvas group of this object and of each parent that has one, nearest first, as found
    // while no parent or component changed anywhere: asked every frame, it walks every parent.
    mutable std::vector<const CanvasGroup*> groups_;
    mutable uint64_t groupsSeen_ = ~0ull;
};

class Button : public Selectable {
    VM_COMPONENT(Button)
public:
    std::vector<std::function<void()>> onClick;

    Button() = default;
    Button(const Button& o) : Selectable(o), onClick(o.onClick) {}
    void Fields(FieldVisitor& v) override { SelectableFields(v); }

    void AddListener(std::function<void()> fn) { onClick.push_back(std::move(fn)); }
    void RemoveAllListeners() { onClick.clear(); }
    // A tap from code: runs the handlers when interactable.
    void Press();
    void OnPointerClick(const PointerEvent&) override { Press(); }
};

class Toggle : public Selectable {
    VM_COMPONENT(Toggle)
public:
    Ref<Graphic> checkmark; // shown while on
    std::vector<std::function<void(bool)>> onValueChanged;

    Toggle() = default;
    Toggle(const Toggle& o) : Selectable(o), checkmark(o.checkmark), onValueChanged(o.onValueChanged), isOn_(o.isOn_) {}
    void Fields(FieldVisitor& v) override {
        SelectableFields(v);
        v.Visit("isOn", isOn_);
        v.Visit("checkmark", checkmark);
    }
    void Start() override { UpdateCheckmark(); }

    bool isOn() const { return isOn_; }
    void SetIsOn(bool on); // runs the handlers when it changes
    void SetIsOnWithoutNotify(bool on);
    void AddListener(std::function<void(bool)> fn) { onValueChanged.push_back(std::move(fn)); }
    void OnPointerClick(const PointerEvent&) override {
        if (IsInteractable()) SetIsOn(!isOn_);
    }

private:
    void UpdateCheckmark();
    bool isOn_ = false;
};

class Slider : public Selectable {
    VM_COMPONENT(Slider)
public:
    enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };
    float minValue = 0, maxValue = 1;
    bool wholeNumbers = false;
    Direction direction = Direction::LeftToRight;
    Ref<RectTransform> fillRect;   // stretched from the start to the value
    Ref<RectTransform> handleRect; // sits at the value; its parent is the area the pointer maps to
    std::vector<std::function<void(float)>> onValueChanged;

    Slider() = default;
    Slider(const Slider& o)
        : Selectable(o), minValue(o.minValue), maxValue(o.maxValue), wholeNumbers(o.wholeNumbers),
          direction(o.direction), fillRect(o.fillRect), handleRect(o.handleRect), onValueChanged(o.onValueChanged),
          value_(o.value_) {}
    void Fields(FieldVisitor& v) override {
        SelectableFields(v);
        v.Visit("minValue", minValue);
        v.Visit("maxValue", maxValue);
        v.Visit("wholeNumbers", wholeNumbers);
        v.Visit("value", value_);
        v.Visit("direction", direction);
        v.Visit("fillRect", fillRect);
        v.Visit("handleRect", handleRect);
    }
    void Start() override { UpdateVisuals(); }
    void LateUpdate() override {
        UpdateVisuals();
        ApplyTint();
    }

    float value() const { return Clamped(value_); }
    void SetValue(float v); // clamps (and rounds when wholeNumbers); handlers run when it changes
    void SetValueWithoutNotify(float v);
    float normalizedValue() const;
    void SetNormalizedValue(float t) { SetValue(Lerp(minValue, maxValue, Clamp01(t))); }
    void AddListener(std::function<void(float)> fn) { onValueChanged.push_back(std::move(fn)); }

    void OnPointerDown(const PointerEvent& e) override;
    void OnPointerHeld(const PointerEvent& e) override;
    void UpdateVisuals();

private:
    float Clamped(float v) const;
    void SetFromPointer(Vec2 px);
    float value_ = 0;
};

class InputField : public Selectable {
    VM_COMPONENT(InputField)
public:
    // Password: any text, shown as one dot per character.
    enum class ContentType { Standard, IntegerNumber, DecimalNumber, Password };
    Ref<UIText> textComponent;
    Ref<Graphic> placeholder; // shown while empty and not being edited
    int characterLimit = 0;   // 0 = no limit; counts characters, not bytes
    ContentType contentType = ContentType::Standard;
    // Taking focus selects the whole text: the first key typed replaces it (a backspace clears it).
    bool selectOnFocus = false;
    Color selectionColor{0.55f, 0.75f, 1, 1}; // the text's tint while it is selected
    std::vector<std::function<void(const std::string&)>> onValueChanged;
    std::vector<std::function<void(const std::string&)>> onEndEdit;

    InputField() = default;
    InputField(const InputField& o)
        : Selectable(o), textComponent(o.textComponent), placeholder(o.placeholder), characterLimit(o.characterLimit),
          contentType(o.contentType), selectOnFocus(o.selectOnFocus), selectionColor(o.selectionColor),
          onValueChanged(o.onValueChanged), onEndEdit(o.onEndEdit), text_(o.text_) {}
    void Fields(FieldVisitor& v) override {
        SelectableFields(v);
        v.Visit("text", text_);
        v.Visit("textComponent", textComponent);
        v.Visit("placeholder", placeholder);
        v.Visit("characterLimit", characterLimit);
        v.Visit("contentType", contentType);
        v.Visit("selectOnFocus", selectOnFocus);
    }
    void Update() override;
    void OnDisable() override;

    const std::string& text() const { return text_; }
    void SetText(const std::string& t); // filtered and limited; handlers run when it changes
    void SetTextWithoutNotify(const std::string& t);
    bool isFocused() const { return focused_; }
    bool isTextSelected() const { return selected_; }
    void ActivateInputField();   // start editing (and show the on-screen keyboard on a phone)
    void DeactivateInputField(); // stop editing; runs onEndEdit

    void OnPointerClick(const PointerEvent&) override {
        if (IsInteractable()) ActivateInputField();
    }
    void OnDeselect() override { DeactivateInputField(); }

private:
    std::string Filter(const std::string& t) const;
    void Show();
    void Select(bool on);
    std::string text_;
    bool focused_ = false;
    bool selected_ = false;
    Color unselectedColor_{1, 1, 1, 1};
};

} // namespace vm
