/*
 * Tries font sizes downwards in steps of one until the text fits its box, and settles for the
 * smallest when none does.
 */
#include "ui/FitText.h"

#include <sstream>
#include <string>

#include "engine/render/Text.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace fit_text {

void ShrinkToFit(vm::UIText& t, float size, float minSize) {
    t.fontSize = size;
    vm::RectTransform* rt = t.rectTransform();
    if (!rt) return;
    const vm::Rect box = rt->rect();
    // A box this small has no usable room, so the requested size stays.
    if (box.w <= 1 || box.h <= 1) return;
    // Glyphs are drawn at whole pixel sizes for the screen's scale: keep a little room.
    const float w = box.w * 0.94f, h = box.h * 0.98f;
    const std::string plain = vm::Text::StripMarkup(t.text);
    for (float s = size; s >= minSize; s -= 1) {
        t.fontSize = s;
        vm::TextStyle st = t.Style();
        st.wrapWidth = t.wrap ? w : 0;
        // A style without wrapping measures each word alone, since a wrapped measure could hide a
        // word wider than the box.
        vm::TextStyle one = st;
        one.wrapWidth = 0;
        bool fits = true;
        std::istringstream words(plain);
        for (std::string word; fits && words >> word;) fits = vm::Text::Measure(word, one).x <= w;
        if (fits) {
            const vm::Vec2 need = vm::Text::Measure(t.text, st);
            fits = need.x <= w && need.y <= h;
        }
        if (fits) return;
    }
    t.fontSize = minSize;
}

} // namespace fit_text
