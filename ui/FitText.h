#pragma once
// Short labels in fixed boxes (list entries, goal tiles): lines break between words only, and a
// name that still does not fit is drawn smaller rather than broken inside a word or cut.
namespace vm {
class UIText;
}

namespace fit_text {
// Sets t.fontSize to the largest size from `size` down to `minSize` at which every word fits the
// box's width and all lines its height (the box is the text's own rectangle, canvas units).
void ShrinkToFit(vm::UIText& t, float size, float minSize);
} // namespace fit_text
