/*
 * Draws a block of text at its object's place in the world and reports its size. Both go through
 * the same style conversion and the shared layout code, which works in font units. Drawing takes
 * its scale from the camera and the object, lays the text out at that size and maps the result
 * back with a matrix.
 */
#include "engine/render/TextMesh.h"

#include <cmath>

#include "engine/core/GameObject.h"

namespace vm {

void TextMesh::Fields(FieldVisitor& v) {
    v.Visit("text", text);
    v.Visit("fontSize", fontSize);
    v.Visit("characterSize", characterSize);
    v.Visit("color", color);
    v.Visit("alignment", alignment);
    v.Visit("anchor", anchor);
    v.Visit("wrapWidth", wrapWidth);
    v.Visit("lineSpacing", lineSpacing);
    v.Visit("bold", bold);
    v.Visit("richText", richText);
    v.Visit("outlineColor", outlineColor);
    v.Visit("outlineWidth", outlineWidth);
    RenderableFields(v);
}

TextStyle TextMesh::Style() const {
    TextStyle s;
    s.size = static_cast<float>(fontSize);
    // White keeps the mesh's colour out of the layout, so a fade, passed to AddText instead, still
    // finds the cached layout.
    s.color = Color::White();
    s.align = alignment;
    // A width of 2 world units at a characterSize of 0.01 gives 200 font units.
    s.wrapWidth = characterSize > 0 ? wrapWidth / characterSize : 0; // in font units
    s.lineSpacing = lineSpacing;
    s.bold = bold;
    s.richText = richText;
    return s;
}

Vec2 TextMesh::Measure() const {
    const float ppu = 100;
    Vec2 px = Text::Measure(text, Style(), characterSize * ppu);
    return px / ppu;
}

void TextMesh::Submit(DrawList& out, const DrawContext& ctx) {
    if (text.empty() || color.a <= 0 || characterSize <= 0) return;
    Affine2 world = transform().WorldMatrix();
    float sy = std::sqrt(world.c * world.c + world.d * world.d);
    float pxPerFontUnit = characterSize * ctx.pixelsPerUnit * sy;
    // Also catches a zero scale before k divides by it.
    if (pxPerFontUnit * static_cast<float>(fontSize) < 2.0f) return; // too small to read
    auto layout = Text::LayoutCached(text, Style(), pxPerFontUnit);
    // Layout pixels -> the object's local units: one layout pixel is one screen pixel.
    float k = 1.0f / (ctx.pixelsPerUnit * sy);
    Vec2 topLeft = Text::AnchorOffset(anchor, {layout->width, layout->height}) * k;
    // The minus turns the layout's downward y into the object's upward y.
    Affine2 toLocal{k, 0, 0, -k, topLeft.x, topLeft.y};
    const Affine2 toPixels = ctx.worldToPixels * world * toLocal;
    TextOutline ring;
    if (outlineColor.a > 0 && outlineWidth > 0) {
        // Multiplied by the text's alpha so that both fade together.
        ring.color = {outlineColor.r, outlineColor.g, outlineColor.b, outlineColor.a * color.a};
        // Screen pixels to layout pixels (the text may be turned).
        const float w = std::round(outlineWidth);
        const Affine2 back = toPixels.Inverse();
        for (Vec2 d : {Vec2{w, w}, Vec2{-w, w}, Vec2{w, -w}, Vec2{-w, -w}}) ring.offsets[ring.count++] = back.ApplyVector(d);
    }
    out.AddText(*layout, toPixels, color, Key(), ring.count > 0 ? &ring : nullptr);
}

} // namespace vm
