#pragma once
// Pointer, fingers, keys and a gamepad for this frame. The pointer is in screen pixels with the
// origin at the bottom left (y up); the first finger on a touch screen is the pointer, and the
// fingers that land while it is down are kept apart by their ids (a duel plays with two at
// once). The app (window or headless script) feeds it each frame.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/InputFrame.h"
#include "engine/core/Math.h"

namespace vm {

enum class Key { None, A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
                 Space, Escape, Return, Backspace, Left, Right, Up, Down, Back, Count }; // Back: a phone's back key

// A game controller's buttons and axes, named as SDL's game controller names them.
enum class PadButton { A, B, X, Y, Back, Start, LeftShoulder, RightShoulder, DpadUp, DpadDown, DpadLeft, DpadRight, Count };
// Sticks -1..1 (y positive is down, as SDL reports it), triggers 0..1.
enum class PadAxis { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger, Count };

// A finger other than the pointer's, by its id.
struct Finger {
    long long id = 0;
    Vec2 position{0, 0};
    bool down = false; // landed this frame
    bool held = false;
    bool up = false;   // lifted this frame
};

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
    // The pointer's press came from a finger, not a mouse.
    static bool pointerIsTouch();
    // The other fingers on the screen, and the ones lifted this frame.
    static const std::vector<Finger>& fingers();
    static bool padConnected();
    static bool GetPadButton(PadButton b);
    static bool GetPadButtonDown(PadButton b); // went down this frame
    static bool GetPadButtonUp(PadButton b);   // went up this frame
    static float GetPadAxis(PadAxis a);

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
    static void SetPointerIsTouch(bool on);
    static void PressFinger(long long id, Vec2 pixels);
    static void MoveFinger(long long id, Vec2 pixels);
    static void ReleaseFinger(long long id, Vec2 pixels);
    static void ReleaseFingers(); // all of them: the window lost the focus
    static void SetPadConnected(bool on); // off releases every button and centres the axes
    static void PressPadButton(PadButton b);
    static void ReleasePadButton(PadButton b);
    static void SetPadAxis(PadAxis a, float value); // clamped to the axis' range
    static void Reset();
    static Key KeyFromName(const std::string& name);
    static PadButton PadButtonFromName(const std::string& name); // Count when unknown
    static PadAxis PadAxisFromName(const std::string& name);     // Count when unknown

    // The whole input of this frame as a value (dt left as it is), and back: a recorded round
    // is played again by restoring each frame's input in place of the devices.
    static void Capture(InputFrame& out);
    static void Restore(const InputFrame& frame);
};

// A headless pointer script: lines "TIME move X Y", "TIME down X Y", "TIME up X Y" (the mouse, or
// with a FINGER number after X Y a finger: 0 is the pointer's, others land beside it),
// "TIME pad BUTTON down|up" and "TIME pad AXIS VALUE" (a game controller, SDL's names),
// "TIME key NAME",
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
        int finger = -1; // -1: the mouse; 0 the pointer's finger; more: other fingers
        float value = 0; // a pad axis' value; a pad button: 1 down, 0 up
    };
    std::vector<Step> steps_;
    size_t next_ = 0;
    bool releasePending_ = false;
    NodeLocator locator_;
};

} // namespace vm
