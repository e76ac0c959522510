#pragma once
// What the UI draws: pictures (Image) and texts (UIText). A Graphic can be a raycast target, which
// is what makes a widget hittable. Colours multiply the widget's state tint (see Selectable) and
// the alpha of the CanvasGroups above.
#include <string>

#include "engine/render/Text.h"
#include "engine/ui/RectTransform.h"

namespace vm {

class Renderer;

struct UiDrawState {
    Renderer* renderer = nullptr;
    int order = 0;
    float alpha = 1;
    const Rect* clip = nullptr;
    float scale = 1; // screen pixels per canvas unit
    // Outline passes: the same shape moved by `offset` pixels in one colour.
    Vec2 offset{0, 0};
    const Color* colorOverride = nullptr;
};

class Graphic : public Component {
public:
    Color color = Color::White();
    bool raycastTarget = true;
    std::string material; // "" or a named look: "Marching Ants" draws a moving dashed outline

    void GraphicFields(FieldVisitor& v) {
        v.Visit("color", color);
        v.Visit("raycastTarget", raycastTarget);
        v.Visit("material", material);
    }
    void Awake() override { RectTransform::Of(gameObject()); }

    RectTransform* rectTransform() const { return gameObject()->GetComponent<RectTransform>(); }
    // Selectables tint their target graphic by state; this multiplies `color` when drawn.
    void SetStateTint(Color c) { stateTint_ = c; }
    Color stateTint() const { return stateTint_; }
    Color DrawColor(float groupAlpha) const;

    virtual void Draw(const UiDrawState& s) = 0;
    // Preferred size in canvas units for layout; negative = no opinion.
    virtual float PreferredSize(int axis) const { return -1; }

protected:
    Graphic() = default;
    Graphic(const Graphic& o) : Component(o), color(o.color), raycastTarget(o.raycastTarget), material(o.material) {}
    void DrawMaterialOverlay(const UiDrawState& s) const;

private:
    Color stateTint_ = Color::White();
};

// Draws the graphic on the same object four more times, shifted, in one colour, under it; as a
// shadow, once, shifted by effectDistance (a quarter of the cost, for long texts).
class Outline : public Component {
    VM_COMPONENT(Outline)
public:
    Color effectColor{0, 0, 0, 0.5f};
    Vec2 effectDistance{1, -1}; // canvas units
    bool shadow = false;
    void Fields(FieldVisitor& v) override {
        v.Visit("effectColor", effectColor);
        v.Visit("effectDistance", effectDistance);
        v.Visit("shadow", shadow);
    }
};

class Image : public Graphic {
    VM_COMPONENT(Image)
public:
    enum class Type { Simple, Filled, Sliced };
    // Nine-slice borders in the picture's own pixels (= canvas units): the corners keep their
    // size, the edges stretch one way and the middle both ways.
    struct Border {
        float left = 0, bottom = 0, right = 0, top = 0;
        void Fields(FieldVisitor& v) {
            v.Visit("left", left);
            v.Visit("bottom", bottom);
            v.Visit("right", right);
            v.Visit("top", top);
        }
    };
    enum class FillMethod { Horizontal, Vertical, Radial360 };
    std::string sprite; // picture name; "" draws a plain rectangle of `color`
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    // Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top. Radial: 0 bottom, 1 right, 2 top, 3 left.
    int fillOrigin = 0;
    float fillAmount = 1;
    bool fillClockwise = true;
    bool preserveAspect = false;
    Border border; // Sliced

    void Fields(FieldVisitor& v) override {
        GraphicFields(v);
        v.Visit("sprite", sprite);
        v.Visit("type", type);
        v.Visit("border", border);
        v.Visit("fillMethod", fillMethod);
        v.Visit("fillOrigin", fillOrigin);
        v.Visit("fillAmount", fillAmount);
        v.Visit("fillClockwise", fillClockwise);
        v.Visit("preserveAspect", preserveAspect);
    }
    void Draw(const UiDrawState& s) override;
    float PreferredSize(int axis) const override; // the picture's own size

    int pictureId() const; // -1 when the name is unknown

private:
    void DrawSliced(const UiDrawState& s, int pic, const Affine2& m, const Rect& local, Color c) const;
    mutable std::string cachedName_;
    mutable int cachedId_ = -1, cachedVersion_ = -1;
};

class UIText : public Graphic {
    VM_COMPONENT(UIText)
public:
    std::string text;
    float fontSize = 32; // canvas units
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = true;    // break lines at the rectangle's width
    bool richText = true;
    bool bold = false;
    float lineSpacing = 1;

    UIText() { raycastTarget = false; }
    void Fields(FieldVisitor& v) override {
        GraphicFields(v);
        v.Visit("text", text);
        v.Visit("fontSize", fontSize);
        v.Visit("alignment", alignment);
        v.Visit("wrap", wrap);
        v.Visit("richText", richText);
        v.Visit("bold", bold);
        v.Visit("lineSpacing", lineSpacing);
    }
    void Draw(const UiDrawState& s) override;
    // The text with an outline (or shadow) under it, drawn together.
    void DrawOutlined(const UiDrawState& s, const Outline& outline);
    float PreferredSize(int axis) const override;

    TextStyle Style(float groupAlpha = 1) const;
};

} // namespace vm
