/*
 * Turns pointer, key and text input into the state of interactive controls, and that state into
 * tints, anchors and displayed strings. Selectable settles whether a control may react and which
 * colour it gets; the button, toggle, slider and text field build on that. Setters store the new
 * value and refresh the visuals before they call listeners, so a handler sees the finished state.
 * Listener lists are copied before they run. The text field also has a focus cycle: activation
 * starts text input, per-frame updates edit the text, and deactivation reports the end of the
 * edit.
 */
#include "engine/ui/Widgets.h"

#include <SDL.h>

#include <cctype>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/Input.h"
#include "engine/ui/Canvas.h"

namespace vm {

namespace {

// UTF-8 characters of a string, each as its bytes.
std::vector<std::string> SplitUtf8(const std::string& s) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // A continuation byte (10xxxxxx) joins the character before it. One at the very start has
        // nothing to join and becomes an entry of its own, so no entry is ever empty and reading
        // ch[0] is valid.
        if ((c & 0xC0) == 0x80 && !out.empty()) out.back() += s[i];
        else out.emplace_back(1, s[i]);
    }
    return out;
}

bool ScreenKeyboardPossible() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

} // namespace

// ---- Selectable ----

void Selectable::Awake() { RectTransform::Of(gameObject()); }

// Clears the pointer state so that a control disabled in mid-press does not come back looking
// pressed or highlighted.
void Selectable::OnDisable() {
    pressed_ = false;
    hovered_ = false;
}

bool Selectable::IsInteractable() const {
    if (!interactable) return false;
    // CanvasGroup::InteractableOf over the kept groups.
    if (const uint64_t now = GameObject::HierarchyChanges(); groupsSeen_ != now) {
        // Only the list of groups is kept, nearest first, until the hierarchy counter moves. Their
        // enabled, interactable and ignoreParentGroups values are read on each call, so changing
        // one takes effect without a rebuild.
        groups_.clear();
        for (const GameObject* o = gameObject(); o; o = o->parent())
            if (const auto* g = o->GetComponent<CanvasGroup>()) groups_.push_back(g);
        groupsSeen_ = now;
    }
    for (const CanvasGroup* g : groups_)
        if (g->enabled()) {
            // A group's own refusal counts before its ignoreParentGroups ends the climb; that flag
            // shields only from groups further up. A disabled group is passed over entirely, flag
            // included.
            if (!g->interactable) return false;
            if (g->ignoreParentGroups) break;
        }
    return true;
}

// The order is the priority: disabled hides pressed, and pressed hides highlighted.
Selectable::State Selectable::state() const {
    if (!IsInteractable()) return State::Disabled;
    if (pressed_) return State::Pressed;
    if (hovered_) return State::Highlighted;
    return State::Normal;
}

Graphic* Selectable::graphic() const {
    if (Graphic* g = targetGraphic.get()) return g;
    return gameObject()->GetComponent<Graphic>();
}

void Selectable::ApplyTint() {
    Graphic* g = graphic();
    if (!g) return;
    switch (state()) {
    case State::Normal: g->SetStateTint(colors.normal); break;
    case State::Highlighted: g->SetStateTint(colors.highlighted); break;
    case State::Pressed: g->SetStateTint(colors.pressed); break;
    case State::Disabled: g->SetStateTint(colors.disabled); break;
    }
}

// ---- Button ----

void Button::Press() {
    if (!IsInteractable() || !isActiveAndEnabled()) return;
    // A handler may remove listeners or destroy the button: run a copy.
    auto handlers = onClick;
    for (auto& h : handlers)
        if (h) h();
}

// ---- Toggle ----

void Toggle::SetIsOnWithoutNotify(bool on) {
    isOn_ = on;
    UpdateCheckmark();
}

// Setting the current value again notifies nobody, so a handler that repeats the same value does
// not start a loop.
void Toggle::SetIsOn(bool on) {
    if (on == isOn_) return;
    SetIsOnWithoutNotify(on);
    auto handlers = onValueChanged;
    for (auto& h : handlers)
        if (h) h(on);
}

void Toggle::UpdateCheckmark() {
    if (Graphic* g = checkmark.get(); g && g->enabled() != isOn_) g->SetEnabled(isOn_);
}

// ---- Slider ----

float Slider::Clamped(float v) const {
    // The limits may be given in either order. NaN and both infinities become the lower limit,
    // because clamping would let NaN through.
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    if (!std::isfinite(v)) v = lo;
    v = Clamp(v, lo, hi);
    if (wholeNumbers) v = std::round(v);
    return v;
}

void Slider::SetValueWithoutNotify(float v) {
    value_ = Clamped(v);
    UpdateVisuals();
}

void Slider::SetValue(float v) {
    float before = value();
    SetValueWithoutNotify(v);
    // Compares the value after clamping and rounding, so dragging on past an end or within one
    // whole-number step does not call the listeners again.
    if (value_ == before) return;
    auto handlers = onValueChanged;
    float now = value_;
    for (auto& h : handlers)
        if (h) h(now);
}

float Slider::normalizedValue() const {
    if (maxValue == minValue) return 0;
    // Also works with the limits reversed: with minValue 10, maxValue 0 and value 2.5 it gives
    // -7.5 / -10 = 0.75. Equal limits are handled above to avoid dividing by zero.
    return Clamp01((value() - minValue) / (maxValue - minValue));
}

// Moves only the anchors on the sliding axis and leaves the other axis as it was laid out. At t =
// 0.25, LeftToRight fills 0 to 0.25 with the handle at 0.25; RightToLeft fills 0.75 to 1 with the
// handle at 0.75.
void Slider::UpdateVisuals() {
    float t = normalizedValue();
    bool horizontal = direction == Direction::LeftToRight || direction == Direction::RightToLeft;
    bool reversed = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
    int a = horizontal ? 0 : 1;
    auto setAxis = [a](Vec2& v, float x) { (a == 0 ? v.x : v.y) = x; };
    if (RectTransform* f = fillRect.get()) {
        Vec2 mn = f->anchorMin, mx = f->anchorMax;
        setAxis(mn, reversed ? 1 - t : 0);
        setAxis(mx, reversed ? 1 : t);
        f->anchorMin = mn;
        f->anchorMax = mx;
    }
    if (RectTransform* h = handleRect.get()) {
        float at = reversed ? 1 - t : t;
        Vec2 mn = h->anchorMin, mx = h->anchorMax;
        setAxis(mn, at);
        setAxis(mx, at);
        h->anchorMin = mn;
        h->anchorMax = mx;
    }
}

void Slider::SetFromPointer(Vec2 px) {
    RectTransform* area = nullptr;
    // The anchors are fractions of the parent's rectangle, so the pointer is measured in that same
    // parent, the handle's by preference. The slider's own rectangle is the fallback.
    if (RectTransform* h = handleRect.get()) area = h->parentRect();
    else if (RectTransform* f = fillRect.get()) area = f->parentRect();
    if (!area) area = gameObject()->GetComponent<RectTransform>();
    if (!area) return;
    Rect r = area->rect();
    Vec2 l = area->ScreenToLocal(px);
    bool horizontal = direction == Direction::LeftToRight || direction == Direction::RightToLeft;
    // With r.x = -100, r.w = 200 and a local x of -50, t is 0.25, which the reversal below turns
    // into 0.75.
    float t = horizontal ? (r.w > 0 ? (l.x - r.x) / r.w : 0) : (r.h > 0 ? (l.y - r.y) / r.h : 0);
    if (direction == Direction::RightToLeft || direction == Direction::TopToBottom) t = 1 - t;
    SetNormalizedValue(t);
}

void Slider::OnPointerDown(const PointerEvent& e) {
    Selectable::OnPointerDown(e);
    if (IsInteractable()) SetFromPointer(e.position);
}

// Follows the pointer only while the press lasts; OnDisable ends it by clearing pressed_.
void Slider::OnPointerHeld(const PointerEvent& e) {
    if (pressed_ && IsInteractable()) SetFromPointer(e.position);
}

// ---- InputField ----

std::string InputField::Filter(const std::string& t) const {
    std::string out;
    int count = 0;
    bool dot = false;
    for (const std::string& ch : SplitUtf8(t)) {
        // The limit counts kept characters, not bytes, and rejected ones do not use it up.
        if (characterLimit > 0 && count >= characterLimit) break;
        unsigned char c0 = static_cast<unsigned char>(ch[0]);
        if (ch.size() == 1 && c0 < 0x20) continue; // control characters
        std::string keep = ch;
        switch (contentType) {
        case ContentType::Standard:
        case ContentType::Password: break;
        case ContentType::IntegerNumber:
            if (!(std::isdigit(c0) || (c0 == '-' && out.empty())) || ch.size() != 1) continue;
            break;
        case ContentType::DecimalNumber:
            if (ch.size() != 1) continue;
            // A comma is taken as the decimal point, and only the first point is kept: "1,5.2"
            // becomes "1.52". A minus sign passes only while nothing has been kept yet.
            if (c0 == ',') keep = ".";
            if (keep == ".") {
                if (dot) continue;
                dot = true;
            } else if (!(std::isdigit(c0) || (c0 == '-' && out.empty()))) {
                continue;
            }
            break;
        }
        out += keep;
        ++count;
    }
    return out;
}

void InputField::SetTextWithoutNotify(const std::string& t) {
    text_ = Filter(t);
    Show();
}

void InputField::SetText(const std::string& t) {
    std::string before = text_;
    SetTextWithoutNotify(t);
    // Compares filtered text, so input whose characters are all rejected raises no change event.
    if (text_ == before) return;
    auto handlers = onValueChanged;
    std::string now = text_;
    for (auto& h : handlers)
        if (h) h(now);
}

void InputField::ActivateInputField() {
    if (focused_) return;
    // Set before the selection call, so that a call back into this method from there returns at
    // once.
    focused_ = true;
    if (EventSystem* es = EventSystem::current(); es && es->currentSelectedGameObject() != gameObject())
        es->SetSelectedGameObject(gameObject());
    // On a phone this brings up the on-screen keyboard; on a desktop it turns on text events.
    if (ScreenKeyboardPossible()) SDL_StartTextInput();
    Select(selectOnFocus && !text_.empty());
    Show();
}

void InputField::Select(bool on) {
    // Without this check, a second Select(true) would save the selection colour as the unselected
    // one, and the original colour would be lost.
    if (selected_ == on) return;
    UIText* t = textComponent.get();
    if (on && t) unselectedColor_ = t->color;
    selected_ = on;
    if (t) t->color = on ? selectionColor : unselectedColor_;
}

void InputField::DeactivateInputField() {
    if (!focused_) return;
    // Cleared before the handlers run, so one that deactivates the field again does not raise
    // onEndEdit twice.
    focused_ = false;
    Select(false);
    if (ScreenKeyboardPossible()) SDL_StopTextInput();
    Show();
    auto handlers = onEndEdit;
    std::string now = text_;
    for (auto& h : handlers)
        if (h) h(now);
}

// A field disabled while focused still ends its edit, stops text input and calls onEndEdit.
void InputField::OnDisable() {
    Selectable::OnDisable();
    DeactivateInputField();
}

void InputField::Update() {
    if (!focused_) {
        Show();
        return;
    }
    const std::string& typed = Input::typedText();
    if (!typed.empty()) {
        // A selected text is replaced by what is typed (a backspace clears it; return keeps it).
        const bool replace = selected_ && typed != "\n" && typed != "\r";
        // The frame's typing is applied to a copy and set once, so listeners hear of one change at
        // most. With "abc" selected, typing "x" gives "x", while a backspace finds an empty string
        // and leaves it empty.
        std::string next = replace ? std::string() : text_;
        Select(false);
        bool done = false;
        for (const std::string& ch : SplitUtf8(typed)) {
            if (ch == "\b") {
                auto parts = SplitUtf8(next);
                // Removes the last character with all its bytes, so a multi-byte one is not cut in
                // half.
                if (!parts.empty()) next.resize(next.size() - parts.back().size());
            } else if (ch == "\n" || ch == "\r") {
                done = true;
                break;
            } else {
                next += ch;
            }
        }
        SetText(next);
        if (done) {
            DeactivateInputField();
            return;
        }
    }
    if (Input::GetKeyDown(Key::Return)) {
        DeactivateInputField();
        return;
    }
    Show();
}

void InputField::Show() {
    if (UIText* t = textComponent.get()) {
        // The caret shows for the first half of each unscaled second: at 2.3 it is visible, at 2.7
        // hidden. It is added to the displayed string only, never to text_.
        bool caret = focused_ && std::fmod(Time::unscaledTime(), 1.0) < 0.5;
        std::string shown = text_;
        if (contentType == ContentType::Password) {
            shown.clear();
            for (std::size_t i = 0, n = SplitUtf8(text_).size(); i < n; ++i) shown += "\xE2\x80\xA2"; // a bullet
        }
        if (caret) shown += "|";
        if (t->text != shown) t->text = shown;
    }
    if (Graphic* p = placeholder.get()) {
        bool show = text_.empty() && !focused_;
        if (p->enabled() != show) p->SetEnabled(show);
    }
}

} // namespace vm
