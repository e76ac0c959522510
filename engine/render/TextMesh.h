#pragma once
// Text in the world, drawn with its object's transform. The em height is fontSize x
// characterSize world units; glyphs are rasterized at the size they appear on screen, so they
// stay crisp at any camera zoom. Markup as in engine/render/Text.h.
#include <string>

#include "engine/render/Renderable.h"
#include "engine/render/Text.h"

namespace vm {

class TextMesh : public Renderable {
    VM_COMPONENT(TextMesh)
public:
    std::string text;
    int fontSize = 36;
    float characterSize = 0.01f; // world units per font unit
    Color color = Color::White();
    TextAlign alignment = TextAlign::Center;
    TextAnchor anchor = TextAnchor::MiddleCenter;
    float wrapWidth = 0;  // world units; 0 = no wrapping
    float lineSpacing = 1;
    bool bold = false;
    bool richText = true;
    // A ring of the text in this colour under it, so it reads on any background; off while clear.
    Color outlineColor = Color::Clear();
    float outlineWidth = 2; // screen pixels

    TextMesh() { sortingLayerName = "Effects"; }

    void Fields(FieldVisitor& v) override;
    void Submit(DrawList& out, const DrawContext& ctx) override;

    // Size of the block in world units (unscaled by the object), at 100 pixels per unit.
    Vec2 Measure() const;

private:
    TextStyle Style() const;
};

} // namespace vm
