#pragma once
// Pointer and keys for this frame. The pointer is in screen pixels with the origin at the bottom
// left (y up); a touch is the pointer. The app (window or headless script) feeds it each frame.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/InputFrame.h"
#include "engine/core/Math.h"

namespace vm {

enum class Key { None, A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
                 Space, Escape, Return, Backspace, Left, Right, Up, Down, Back, Count }; // Back: a phone's back key

struct Input {
    static Vec2 mousePosition();
    static bool GetMouseButtonDown(int button); // went down this frame
    static bool GetMouseButton(int button);     // held
    static bool GetMouseButtonUp(int button);   // went up this frame
    static bool GetKeyDown(Key key);
    static bool GetKey(Key key);
    static bool touchSupported();
    static const std::string& typedText(); // text typed this frame (UTF-8)
    static Vec2 scrollDelta(); // mouse wheel this frame: y > 0 away from the user, x > 0 right

    // Feeding, from the platform layer.
    static void BeginFrame(); // clears this-frame flags
    static void SetPointer(Vec2 pixels);
    static void PressButton(int button);
    static void ReleaseButton(int button);
    static void PressKey(Key key);
    static void ReleaseKey(Key key);
    static void AddText(const std::string& utf8);
    static void AddScroll(Vec2 notches);
    static void SetTouchSupported(bool on);
    static void Reset();
    static Key KeyFromName(const std::string& name);

    // The whole input of this frame as a value (dt left as it is), and back: a recorded round
    // is played again by restoring each frame's input in place of the devices.
    static void Capture(InputFrame& out);
    static void Restore(const InputFrame& frame);
};

// A headless pointer script: lines "TIME move X Y", "TIME down X Y", "TIME up X Y", "TIME key NAME",
// "TIME rdown X Y" (secondary button), "TIME tap NAME" and "TIME tap NAME FX FY" (press on the
// visible node of that name, at its centre or at FX, FY of its rectangle, 0..1 each; released the
// next frame), "TIME click NAME [FX FY]" (the same, pressed and released in one frame, as a mouse
// click arrives), "TIME text STRING" (typed text, UTF-8, the rest of the line) and "TIME wheel DY"
// or "TIME wheel DX DY" (mouse wheel notches where the pointer is). Blank lines and lines
// starting with # are ignored.
class InputScript {
public:
    // Finds the screen point of a named node; false when no such node is visible.
    using NodeLocator = std::function<bool(const std::string& name, Vec2 fraction, Vec2& screenPoint)>;
    // Scripts are small; a bigger file (or one that is not a plain file) is refused.
    static constexpr size_t kMaxScriptBytes = 4u << 20;
    static constexpr float kMaxPixel = 100000.0f;
    bool Load(const std::string& path); // false with a log line when unreadable
    bool Parse(const std::string& text, std::string* error = nullptr);
    void SetNodeLocator(NodeLocator locator) { locator_ = std::move(locator); }
    // Applies every step whose time is <= t (seconds since start, real time). False when a tap
    // names a node that is not visible (the error says which line and name).
    bool Apply(double t, std::string* error = nullptr);
    size_t size() const { return steps_.size(); }

private:
    struct Step {
        double t;
        std::string action;
        Vec2 p;
        std::string key;
        int line = 0;
    };
    std::vector<Step> steps_;
    size_t next_ = 0;
    bool releasePending_ = false;
    NodeLocator locator_;
};

} // namespace vm
