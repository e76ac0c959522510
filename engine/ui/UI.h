#pragma once
// The UI system: canvases register themselves; once per frame the layout runs, input is raycast
// against what is drawn, and every canvas is drawn in the renderer's screen pass.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/render/DrawList.h"

namespace vm {

class Canvas;
class Renderer;

namespace UI {

// Once a frame, after LateUpdate and before drawing, every canvas whose rectangles, texts,
// pictures or layout settings changed since its last pass is laid out again; input then meets
// what was drawn. UpdateLayout lays out every canvas now (tests, and code that reads a layout
// it has just changed).
void UpdateLayout();
// Layout passes of canvases so far (benchmarks, tests).
int LayoutPasses();
// The top-most raycast target under a screen point (an object with an enabled Graphic whose
// raycastTarget is on, not below a CanvasGroup that blocks raycasts, inside its masks).
GameObject* Raycast(Vec2 screenPixels);
// The screen point at `fraction` (0..1 each) of the rectangle of the top-most visible, active
// object named `name` (drawn, not faded out, at least partly on screen). False when none is.
bool FindVisibleNode(const std::string& name, Vec2 fraction, Vec2& screenPoint);
// The time the layout check and the ray casts took while timing was on (benchmarks).
void SetTiming(bool on);
double SecondsSpent();
// What the draw walk sees of each active object of every canvas, bottom first: its screen
// rectangle, the clip of the masks above it, the faded alpha and whether taps can reach it.
struct NodeInView {
    GameObject* obj = nullptr;
    Rect rect;            // screen pixels, origin bottom left
    bool clipped = false; // under a mask: only `clip` of it is seen
    Rect clip;
    float alpha = 1;
    bool blocksRaycasts = true;
    int order = 0; // draw order of its layer
};
void ForEachNodeInView(const std::function<void(const NodeInView&)>& fn);
// Draws every canvas through the renderer's screen calls.
void Draw(Renderer& renderer);
// Root canvases, bottom first.
std::vector<Canvas*> Canvases();

namespace detail {
void JoinCanvas(Canvas* c);
void LeaveCanvas(Canvas* c);
} // namespace detail

} // namespace UI
} // namespace vm
