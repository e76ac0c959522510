/*
 * Draws UI pictures and text in screen space through the renderer. A draw call first settles the
 * colour from the graphic's own colour, its state tint and the group alpha, then the rectangle and
 * its transform. Images go through helpers that hand the renderer a plain rectangle when the
 * transform allows it and a mesh when it is rotated or mirrored. Text builds one style used for
 * both measuring and drawing, so layout and picture agree. Picture ids are cached per image and
 * looked up again when the name or the sprite version changes.
 */
#include "engine/ui/Graphic.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprites.h"

namespace vm {

namespace {

// Only an unrotated, unmirrored transform passes, because two corners then describe the whole
// result with a positive size. The tolerance absorbs rounding in the matrix products.
bool AxisAligned(const Affine2& m) { return std::fabs(m.b) < 1e-6f && std::fabs(m.c) < 1e-6f && m.a > 0 && m.d > 0; }

// A part of a rectangle: `part` in 0..1 of the local rect, showing the same part of the picture.
void DrawQuad(const UiDrawState& s, int picture, const Affine2& m, const Rect& local, Rect part, Color c) {
    // Position and picture are cut by the same fractions, so a partial fill crops the picture
    // instead of squeezing it. Part {0, 0, 0.25, 1} of a 200 by 40 rectangle is its left 50 by 40.
    Rect lr{local.x + part.x * local.w, local.y + part.y * local.h, part.w * local.w, part.h * local.h};
    if (lr.w <= 0 || lr.h <= 0) return;
    if (AxisAligned(m)) {
        Vec2 p0 = m.Apply({lr.x, lr.y}), p1 = m.Apply({lr.x + lr.w, lr.y + lr.h});
        s.renderer->DrawScreenRect(picture, {p0.x, p0.y, p1.x - p0.x, p1.y - p0.y}, c, s.order, s.clip, part);
        return;
    }
    Color32 c32 = Color32::From(c);
    Vertex v[4] = {
        {m.Apply({lr.x, lr.y}), c32, {part.x, part.y}},
        {m.Apply({lr.x + lr.w, lr.y}), c32, {part.x + part.w, part.y}},
        {m.Apply({lr.x + lr.w, lr.y + lr.h}), c32, {part.x + part.w, part.y + part.h}},
        {m.Apply({lr.x, lr.y + lr.h}), c32, {part.x, part.y + part.h}},
    };
    uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
    s.renderer->DrawScreenMesh(picture, v, 4, idx, 6, s.order, s.clip);
}

// A local rectangle showing a part of the picture (uv in 0..1, v up).
void DrawPart(const UiDrawState& s, int picture, const Affine2& m, const Rect& lr, Rect uv, Color c) {
    // Rectangle and picture part are independent here, so a slice can stretch. Empty sizes are not
    // checked; DrawSliced skips them before calling.
    if (AxisAligned(m)) {
        Vec2 p0 = m.Apply({lr.x, lr.y}), p1 = m.Apply({lr.x + lr.w, lr.y + lr.h});
        s.renderer->DrawScreenRect(picture, {p0.x, p0.y, p1.x - p0.x, p1.y - p0.y}, c, s.order, s.clip, uv);
        return;
    }
    Color32 c32 = Color32::From(c);
    Vertex v[4] = {
        {m.Apply({lr.x, lr.y}), c32, {uv.x, uv.y}},
        {m.Apply({lr.x + lr.w, lr.y}), c32, {uv.x + uv.w, uv.y}},
        {m.Apply({lr.x + lr.w, lr.y + lr.h}), c32, {uv.x + uv.w, uv.y + uv.h}},
        {m.Apply({lr.x, lr.y + lr.h}), c32, {uv.x, uv.y + uv.h}},
    };
    uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
    s.renderer->DrawScreenMesh(picture, v, 4, idx, 6, s.order, s.clip);
}

// A pie of the rectangle: a fan from the centre over `amount` of a turn.
void DrawRadial(const UiDrawState& s, int picture, const Affine2& m, const Rect& local, int origin, bool clockwise,
                float amount, Color c) {
    // Degrees, counter-clockwise from the right. An origin outside 0..3 is clamped to stay inside
    // the table.
    static const float kStart[4] = {-90, 0, 90, 180}; // bottom, right, top, left
    float start = kStart[std::clamp(origin, 0, 3)];
    float sweep = 360.0f * amount * (clockwise ? -1.0f : 1.0f);
    // Breakpoints: the ends of the sweep and every corner of the square in between, so the fan's
    // straight edges follow the rectangle's sides exactly.
    std::vector<float> angles{start};
    // A clockwise sweep is negative, so its end lies below its start: a quarter from the top runs
    // from 90 to 0.
    float lo = std::min(start, start + sweep), hi = std::max(start, start + sweep);
    std::vector<float> corners;
    for (int k = -4; k <= 8; ++k) {
        float a = 45.0f + 90.0f * k;
        // A corner that coincides with an end of the sweep is left out, since it would only add an
        // empty triangle.
        if (a > lo + 1e-4f && a < hi - 1e-4f) corners.push_back(a);
    }
    // The corners must follow the direction of the sweep, or neighbouring fan triangles would
    // overlap. Sorting through reverse iterators gives descending order.
    if (clockwise) std::sort(corners.rbegin(), corners.rend());
    else std::sort(corners.begin(), corners.end());
    angles.insert(angles.end(), corners.begin(), corners.end());
    angles.push_back(start + sweep);

    Color32 c32 = Color32::From(c);
    auto vertexAt = [&](Vec2 uv) {
        Vec2 lp{local.x + uv.x * local.w, local.y + uv.y * local.h};
        return Vertex{m.Apply(lp), c32, uv};
    };
    std::vector<Vertex> v{vertexAt({0.5f, 0.5f})};
    for (float a : angles) {
        float r = a * kDeg2Rad;
        Vec2 d{std::cos(r), std::sin(r)};
        // Stretches the direction until its longer component reaches 0.5, the edge of the unit
        // square. At 45 degrees both are 0.707, so t is 0.707 and the point is the corner {1, 1}.
        // Angles are measured in this square before it is stretched to the rectangle.
        float t = 0.5f / std::max(std::fabs(d.x), std::fabs(d.y));
        v.push_back(vertexAt({0.5f + d.x * t, 0.5f + d.y * t}));
    }
    std::vector<uint32_t> idx;
    // Vertex 0 is the centre, and each triangle joins it to two neighbouring rim points: five
    // vertices make three triangles.
    for (uint32_t i = 1; i + 1 < v.size(); ++i) idx.insert(idx.end(), {0u, i, i + 1});
    s.renderer->DrawScreenMesh(picture, v.data(), v.size(), idx.data(), idx.size(), s.order, s.clip);
}

} // namespace

Color Graphic::DrawColor(float groupAlpha) const {
    Color c = color * stateTint_;
    c.a *= groupAlpha;
    return c;
}

void Graphic::DrawMaterialOverlay(const UiDrawState& s) const {
    if (material != "Marching Ants") return;
    RectTransform* rt = rectTransform();
    if (!rt) return;
    Rect r = rt->ScreenRect();
    // At scale 1 the frame is 4 pixels thick with dashes of 14 and gaps of 10. The lower limits
    // keep it visible on small screens: at scale 0.4 these are 2, 7 and 5.
    float k = std::max(0.5f, s.scale);
    float thick = std::max(2.0f, 4 * k), dash = 14 * k, gap = 10 * k;
    int white = Sprites::White();
    Color dark{0, 0, 0, s.alpha}, light{1, 1, 1, s.alpha};
    // A dark frame, then light dashes crawling around it.
    s.renderer->DrawScreenRect(white, {r.x, r.y, r.w, thick}, dark, s.order, s.clip);
    s.renderer->DrawScreenRect(white, {r.x, r.y + r.h - thick, r.w, thick}, dark, s.order, s.clip);
    s.renderer->DrawScreenRect(white, {r.x, r.y, thick, r.h}, dark, s.order, s.clip);
    s.renderer->DrawScreenRect(white, {r.x + r.w - thick, r.y, thick, r.h}, dark, s.order, s.clip);
    float perimeter = 2 * (r.w + r.h);
    if (perimeter <= 0) return;
    // The dashes advance 50 pixels a second at scale 1. Wrapping at one dash plus gap is invisible
    // because the pattern repeats there.
    float phase = std::fmod(static_cast<float>(Time::unscaledTime()) * 50 * k, dash + gap);
    // Perimeter distance -> a straight run on one side (clockwise from the top left).
    auto run = [&](float a, float b) {
        // The sides are laid end to end, and the dash is cut against each, so one that turns a
        // corner becomes two pieces. On a 100 by 50 frame the dash 95..109 covers the last 5 of
        // the top and the first 9 of the right side.
        struct Side {
            float len;
            int kind;
        } sides[4] = {{r.w, 0}, {r.h, 1}, {r.w, 2}, {r.h, 3}};
        float base = 0;
        for (const auto& sd : sides) {
            float s0 = std::max(a, base), s1 = std::min(b, base + sd.len);
            if (s1 > s0) {
                float u0 = s0 - base, u1 = s1 - base;
                Rect piece;
                switch (sd.kind) {
                case 0: piece = {r.x + u0, r.y + r.h - thick, u1 - u0, thick}; break;         // top, rightwards
                // Distance runs downwards here while y grows upwards, so the far end u1 gives the
                // lower edge of the piece.
                case 1: piece = {r.x + r.w - thick, r.y + r.h - u1, thick, u1 - u0}; break;   // right, down
                case 2: piece = {r.x + r.w - u1, r.y, u1 - u0, thick}; break;                 // bottom, leftwards
                default: piece = {r.x, r.y + u0, thick, u1 - u0}; break;                      // left, up
                }
                s.renderer->DrawScreenRect(white, piece, light, s.order, s.clip);
            }
            base += sd.len;
        }
    };
    // Starts one period early so that a dash already partly past the top left corner is drawn:
    // with phase 20 it begins at -4 and shows 0..10. If it ends before 0, run finds no overlap and
    // draws nothing.
    for (float d = phase - (dash + gap); d < perimeter; d += dash + gap) run(std::max(0.0f, d), std::min(perimeter, d + dash));
}

// ---- Image ----

int Image::pictureId() const {
    if (sprite.empty()) return -1;
    // A failed lookup is cached as well, so a missing sprite is not searched for again on each
    // draw.
    if (cachedName_ != sprite || cachedVersion_ != Sprites::Version()) {
        cachedName_ = sprite;
        cachedVersion_ = Sprites::Version();
        cachedId_ = Sprites::FindOrWarn(sprite, "Image");
    }
    return cachedId_;
}

// Gives -1 when there is no picture to take a size from, which differs from a real size of 0.
float Image::PreferredSize(int axis) const {
    int id = pictureId();
    const PictureInfo* info = id >= 0 ? Sprites::Get(id) : nullptr;
    if (!info) return -1;
    return axis == 0 ? info->svgSize.x : info->svgSize.y;
}

void Image::Draw(const UiDrawState& s) {
    RectTransform* rt = rectTransform();
    if (!rt || !s.renderer) return;
    Color c = DrawColor(s.alpha);
    // The override replaces the colour but multiplies the alpha, so a faded image stays faded: 0.5
    // over 0.5 gives 0.25.
    if (s.colorOverride) c = {s.colorOverride->r, s.colorOverride->g, s.colorOverride->b, s.colorOverride->a * c.a};
    Rect local = rt->rect();
    // The offset is applied after the local transform, so it is in screen pixels whatever the
    // object's scale or rotation.
    Affine2 m = Affine2{1, 0, 0, 1, s.offset.x, s.offset.y} * rt->LocalToScreen();
    int id = pictureId();
    // Without a usable sprite the image becomes a plain rectangle in its colour.
    int pic = id >= 0 ? id : Sprites::White();
    if (preserveAspect && id >= 0) {
        if (const PictureInfo* info = Sprites::Get(id); info && info->svgSize.x > 0 && info->svgSize.y > 0) {
            // Shrinks one side to the picture's proportions, and the pivot shares out the spare
            // room. A 2:1 picture in a 100 by 100 rectangle becomes 50 high and, with pivot 0.5,
            // moves up by 25. A rectangle of zero height counts as matching, which avoids dividing
            // by it.
            float want = info->svgSize.x / info->svgSize.y;
            float have = local.h > 0 ? local.w / local.h : want;
            if (have > want) {
                float w = local.h * want;
                local.x += (local.w - w) * rt->pivot.x;
                local.w = w;
            } else if (have < want) {
                float h = local.w / want;
                local.y += (local.h - h) * rt->pivot.y;
                local.h = h;
            }
        }
    }
    // Only the picture is skipped when transparent; the overlay further down takes its alpha from
    // the group and still draws.
    if (c.a > 0.001f) {
        float amount = Clamp01(fillAmount);
        // Slicing ignores fillAmount, and without a picture it falls through to the plain quad. A
        // complete fill also takes the plain quad, whatever its method.
        if (type == Type::Sliced && id >= 0) {
            DrawSliced(s, pic, m, local, c);
        } else if (type != Type::Filled || amount >= 1) {
            DrawQuad(s, pic, m, local, {0, 0, 1, 1}, c);
        } else if (amount > 0) {
            switch (fillMethod) {
            case FillMethod::Horizontal:
                // Origin 1 fills from the right: an amount of 0.3 gives the part {0.7, 0, 0.3, 1}.
                DrawQuad(s, pic, m, local, fillOrigin == 1 ? Rect{1 - amount, 0, amount, 1} : Rect{0, 0, amount, 1}, c);
                break;
            case FillMethod::Vertical:
                DrawQuad(s, pic, m, local, fillOrigin == 1 ? Rect{0, 1 - amount, 1, amount} : Rect{0, 0, 1, amount}, c);
                break;
            case FillMethod::Radial360:
                DrawRadial(s, pic, m, local, fillOrigin, fillClockwise, amount, c);
                break;
            }
        }
    }
    if (!s.colorOverride) DrawMaterialOverlay(s);
}

// Cuts rectangle and picture into a three by three grid: corners keep their border size, edges
// stretch along one axis and the centre along both.
void Image::DrawSliced(const UiDrawState& s, int pic, const Affine2& m, const Rect& local, Color c) const {
    const PictureInfo* info = Sprites::Get(pic);
    if (!info || info->svgSize.x <= 0 || info->svgSize.y <= 0) {
        DrawQuad(s, pic, m, local, {0, 0, 1, 1}, c);
        return;
    }
    // Borders shrink together when the rectangle is smaller than the two of them.
    float l = border.left, r = border.right, b = border.bottom, t = border.top;
    // Borders of 30 and 30 in a width of 40 scale by 2/3 to 20 each, leaving no middle. Without
    // this the cuts would cross.
    const float kx = l + r > local.w && l + r > 0 ? local.w / (l + r) : 1.0f;
    const float ky = b + t > local.h && b + t > 0 ? local.h / (b + t) : 1.0f;
    const float xs[4] = {0, l * kx, local.w - r * kx, local.w};
    const float ys[4] = {0, b * ky, local.h - t * ky, local.h};
    // The picture cuts use the unshrunk borders, so a squeezed border still shows all of its
    // artwork. The divisions rely on the size check above.
    const float us[4] = {0, l / info->svgSize.x, 1 - r / info->svgSize.x, 1};
    const float vs[4] = {0, b / info->svgSize.y, 1 - t / info->svgSize.y, 1};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const float w = xs[i + 1] - xs[i], h = ys[j + 1] - ys[j];
            const float pw = us[i + 1] - us[i], ph = vs[j + 1] - vs[j];
            // A border of 0 gives an empty strip. Borders wider than the picture together make the
            // middle part negative, and it is skipped too.
            if (w <= 0 || h <= 0 || pw <= 0 || ph <= 0) continue;
            // DrawQuad maps a part of the local rect onto the same part of the picture; a slice maps
            // a rect of its own, so the quad is given as a rect with the picture's part.
            Rect lr{local.x + xs[i], local.y + ys[j], w, h};
            DrawPart(s, pic, m, lr, {us[i], vs[j], pw, ph}, c);
        }
}

// ---- UIText ----

TextStyle UIText::Style(float groupAlpha) const {
    TextStyle st;
    st.size = fontSize;
    st.color = DrawColor(groupAlpha);
    // Alignments count in rows of three, so the remainder is the column: value 4 gives 1, the
    // centre.
    int col = static_cast<int>(alignment) % 3;
    st.align = col == 0 ? TextAlign::Left : col == 1 ? TextAlign::Center : TextAlign::Right;
    st.lineSpacing = lineSpacing;
    st.bold = bold;
    st.richText = richText;
    // The width is kept at 1 or more because PreferredSize uses 0 to mean unwrapped.
    if (wrap)
        if (RectTransform* rt = rectTransform()) st.wrapWidth = std::max(1.0f, rt->rect().w);
    return st;
}

// Measures at the screen's scale and divides back to canvas units: 300 pixels at scale 1.5 is 200.
// With wrapping on, the height depends on the current width, so the width must be settled before
// asking for it.
float UIText::PreferredSize(int axis) const {
    RectTransform* rt = rectTransform();
    float scale = rt ? rt->scaleFactor() : 1.0f;
    TextStyle st = Style();
    if (axis == 0) st.wrapWidth = 0; // the width it would take on one line per break
    Vec2 px = vm::Text::Measure(text, st, scale);
    return (axis == 0 ? px.x : px.y) / scale;
}

void UIText::Draw(const UiDrawState& s) {
    RectTransform* rt = rectTransform();
    if (!rt || !s.renderer || text.empty()) return;
    TextStyle st = Style(s.alpha);
    if (s.colorOverride) {
        st.color = {s.colorOverride->r, s.colorOverride->g, s.colorOverride->b, s.colorOverride->a * st.color.a};
    }
    if (st.color.a <= 0.001f) return;
    // The style carries just the column; the full alignment goes to the renderer with the box, so
    // the row is not lost.
    Rect box = rt->ScreenRect();
    box.x += s.offset.x;
    box.y += s.offset.y;
    s.renderer->DrawScreenText(text, st, box, alignment, s.order, s.clip, s.scale);
}

void UIText::DrawOutlined(const UiDrawState& s, const Outline& outline) {
    RectTransform* rt = rectTransform();
    if (!rt || !s.renderer || text.empty()) return;
    TextStyle st = Style(s.alpha);
    if (st.color.a <= 0.001f) return;
    TextOutline ring;
    // Multiplying by the text's alpha makes the ring fade along with the letters.
    ring.color = {outline.effectColor.r, outline.effectColor.g, outline.effectColor.b, outline.effectColor.a * st.color.a};
    // Screen offsets are y up, layout offsets y down.
    const Vec2 d = outline.effectDistance * s.scale;
    // A shadow is one displaced copy, an outline four on the diagonals. Distance {1, -1} at scale
    // 2 becomes the layout offset {2, 2}, right and down.
    if (outline.shadow) {
        ring.offsets[ring.count++] = {d.x, -d.y};
    } else {
        for (Vec2 k : {Vec2{1, 1}, Vec2{-1, 1}, Vec2{1, -1}, Vec2{-1, -1}}) ring.offsets[ring.count++] = {d.x * k.x, -d.y * k.y};
    }
    // An invisible ring is left out of the call, while the text itself still draws.
    const bool drawRing = ring.color.a > 0.001f;
    Rect box = rt->ScreenRect();
    box.x += s.offset.x;
    box.y += s.offset.y;
    s.renderer->DrawScreenText(text, st, box, alignment, s.order, s.clip, s.scale, drawRing ? &ring : nullptr);
}

} // namespace vm
