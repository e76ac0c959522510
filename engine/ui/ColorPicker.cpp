/*
 * Keeps the picked colour as hue, saturation and value, and converts to RGB for reading and
 * drawing. A press settles which area is grabbed, and every held frame then goes through Pick for
 * that same area until release. Pick, SetHSV and SetColor save the old state, write the new one
 * and end in Changed, which tells the handlers only if something moved. Drawing uses the same two
 * rectangles as picking, so the markers sit where a press would give the current values.
 */
#include "engine/ui/ColorPicker.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Renderer.h"
#include "engine/render/Sprites.h"

namespace vm {

HSV RGBToHSV(Color c) {
    float r = Clamp01(c.r), g = Clamp01(c.g), b = Clamp01(c.b);
    float mx = std::max({r, g, b}), mn = std::min({r, g, b});
    float d = mx - mn;
    HSV out;
    out.v = mx;
    out.s = mx > 0 ? d / mx : 0;
    if (d <= 0) return out; // grey: no hue
    float h;
    // The six keeps hue from going negative: {1, 0, 0.5} gives -0.5 + 6 = 5.5, so the hue is
    // 0.917.
    if (mx == r) h = (g - b) / d + (g < b ? 6.0f : 0.0f);
    else if (mx == g) h = (b - r) / d + 2;
    else h = (r - g) / d + 4;
    out.h = h / 6;
    return out;
}

Color HSVToRGB(HSV hsv, float alpha) {
    float h = hsv.h - std::floor(hsv.h); // hue wraps
    float s = Clamp01(hsv.s), v = Clamp01(hsv.v);
    float k = h * 6;
    // For a tiny negative hue the wrap above can round to exactly 1, making k 6; the remainder
    // turns that back into sector 0.
    int i = static_cast<int>(std::floor(k)) % 6;
    float f = k - std::floor(k);
    // Across a sector p stays lowest, q falls and t rises. Hue 0.25 at full s and v gives k 1.5,
    // so sector 1 with q 0.5: {0.5, 1, 0}.
    float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
    case 0: return {v, t, p, alpha};
    case 1: return {q, v, p, alpha};
    case 2: return {p, v, t, alpha};
    case 3: return {p, q, v, alpha};
    case 4: return {t, p, v, alpha};
    default: return {v, p, q, alpha};
    }
}

void ColorPicker::Changed(HSV before) {
    // Dragging on past an edge clamps to the same numbers, so it stays quiet here.
    if (before.h == hsv_.h && before.s == hsv_.s && before.v == hsv_.v) return;
    // Iterates a copy because a handler may add listeners, which could reallocate the vector
    // mid-loop. New ones are first called at the next change.
    auto handlers = onValueChanged;
    Color c = currentColor();
    for (auto& h : handlers)
        if (h) h(c);
}

void ColorPicker::SetHSV(float h, float s, float v) {
    HSV before = hsv_;
    hsv_ = {Clamp01(h), Clamp01(s), Clamp01(v)};
    Changed(before);
}

void ColorPicker::SetColor(Color c) {
    HSV before = hsv_;
    HSV n = RGBToHSV(c);
    // Greys and black carry no hue (and black no saturation): keep what the picker showed.
    if (n.s <= 0 || n.v <= 0) n.h = hsv_.h;
    if (n.v <= 0) n.s = hsv_.s;
    hsv_ = n;
    alpha_ = Clamp01(c.a);
    Changed(before);
}

// A picker 300 wide with the default bar and gap leaves 224 for the square.
Rect ColorPicker::SquareRect() const {
    RectTransform* rt = rectTransform();
    Rect r = rt ? rt->rect() : Rect{};
    float w = std::max(0.0f, r.w - hueBarWidth - gap);
    return {r.x, r.y, w, r.h};
}

Rect ColorPicker::HueRect() const {
    RectTransform* rt = rectTransform();
    Rect r = rt ? rt->rect() : Rect{};
    float w = std::min(hueBarWidth, r.w);
    return {r.x + r.w - w, r.y, w, r.h};
}

// Follows the grabbed area, not the one under the pointer, so leaving it pins the value at the
// edge. An area without size keeps its old value, avoiding a division by zero.
void ColorPicker::Pick(Vec2 px) {
    RectTransform* rt = rectTransform();
    if (!rt) return;
    Vec2 l = rt->ScreenToLocal(px);
    HSV before = hsv_;
    if (grabbing_ == Grab::Square) {
        Rect s = SquareRect();
        if (s.w > 0) hsv_.s = Clamp01((l.x - s.x) / s.w);
        if (s.h > 0) hsv_.v = Clamp01((l.y - s.y) / s.h);
    } else if (grabbing_ == Grab::Hue) {
        Rect h = HueRect();
        // Red at the bottom, through the rainbow, red again at the top.
        if (h.h > 0) hsv_.h = Clamp01((l.y - h.y) / h.h);
    }
    Changed(before);
}

void ColorPicker::OnPointerDown(const PointerEvent& e) {
    RectTransform* rt = rectTransform();
    if (!rt) return;
    Vec2 l = rt->ScreenToLocal(e.position);
    Rect s = SquareRect();
    // The gap is split down its middle, so a press between the areas still grabs the nearer one.
    grabbing_ = l.x <= s.x + s.w + gap * 0.5f ? Grab::Square : Grab::Hue;
    Pick(e.position);
}

void ColorPicker::OnPointerHeld(const PointerEvent& e) {
    if (grabbing_ != Grab::None) Pick(e.position);
}

void ColorPicker::Draw(const UiDrawState& s) {
    RectTransform* rt = rectTransform();
    if (!rt || !s.renderer) return;
    Affine2 m = rt->LocalToScreen();
    int white = Sprites::White();
    float a = s.alpha * color.a;
    auto vtx = [&](Vec2 local, Color c) {
        c.a *= a;
        return Vertex{m.Apply(local), Color32::From(c), {0.5f, 0.5f}};
    };
    // The square: value grows upwards, saturation rightwards. Bilinear corners are exact here.
    Rect sq = SquareRect();
    Color pure = HSVToRGB({hsv_.h, 1, 1});
    Vertex v[4] = {vtx({sq.x, sq.y}, Color::Black()), vtx({sq.x + sq.w, sq.y}, Color::Black()),
                   vtx({sq.x + sq.w, sq.y + sq.h}, pure), vtx({sq.x, sq.y + sq.h}, Color::White())};
    uint32_t quad[6] = {0, 1, 2, 0, 2, 3};
    s.renderer->DrawScreenMesh(white, v, 4, quad, 6, s.order, s.clip);

    // The hue bar: six bands.
    Rect hb = HueRect();
    std::vector<Vertex> bar;
    std::vector<uint32_t> idx;
    // Seven rows of two vertices at hues 0, 1/6 and so on. Between neighbours just one channel
    // changes, linearly, so blending the vertex colours gives the true hue. The last row wraps to
    // red.
    for (int i = 0; i <= 6; ++i) {
        Color c = HSVToRGB({i / 6.0f, 1, 1});
        float y = hb.y + hb.h * static_cast<float>(i) / 6;
        bar.push_back(vtx({hb.x, y}, c));
        bar.push_back(vtx({hb.x + hb.w, y}, c));
        if (i > 0) {
            uint32_t b = static_cast<uint32_t>(2 * (i - 1));
            idx.insert(idx.end(), {b, b + 1, b + 3, b, b + 3, b + 2});
        }
    }
    s.renderer->DrawScreenMesh(white, bar.data(), bar.size(), idx.data(), idx.size(), s.order, s.clip);

    // Markers: a ringed dot on the square, a bar across the hue.
    auto box = [&](Vec2 centre, Vec2 half, Color c) {
        // The corners may swap under a mirroring transform; min and fabs keep the size positive.
        Vec2 p0 = m.Apply(centre - half), p1 = m.Apply(centre + half);
        c.a *= a;
        s.renderer->DrawScreenRect(white, {std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::fabs(p1.x - p0.x),
                                           std::fabs(p1.y - p0.y)},
                                   c, s.order, s.clip);
    };
    Vec2 dot{sq.x + hsv_.s * sq.w, sq.y + hsv_.v * sq.h};
    // Largest first: the later boxes leave a black ring 3 units wide and a white one of 2 around
    // the colour.
    box(dot, {9, 9}, Color::Black());
    box(dot, {6, 6}, Color::White());
    box(dot, {4, 4}, HSVToRGB(hsv_));
    float hy = hb.y + hsv_.h * hb.h;
    box({hb.x + hb.w * 0.5f, hy}, {hb.w * 0.5f + 4, 4}, Color::Black());
    box({hb.x + hb.w * 0.5f, hy}, {hb.w * 0.5f + 2, 2}, Color::White());
}

} // namespace vm
