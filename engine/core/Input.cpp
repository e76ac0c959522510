/*
 * Holds the input of the current frame in one shared State and plays text scripts into it. Feeding
 * calls change what is held and raise flags that last one frame; the query calls only read.
 * BeginFrame drops those flags, so it runs before a frame's events are fed, and the game reads
 * after them. Capture packs the state into an InputFrame and Restore overwrites the state from
 * one. InputScript sorts its parsed steps by time, and Apply feeds the due ones through the same
 * calls. Nothing here locks, so feeding and reading belong on one thread.
 */
#include "engine/core/Input.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/Log.h"

namespace vm {
namespace {
// held lasts until the release; down and up last until the next BeginFrame. A press and a release
// in one frame leave held false with down and up both true.
struct State {
    Vec2 pointer;
    bool held[3] = {};
    bool down[3] = {};
    bool up[3] = {};
    bool keyHeld[static_cast<int>(Key::Count)] = {};
    // Keys have no up flag: a release only clears keyHeld.
    bool keyDown[static_cast<int>(Key::Count)] = {};
    bool touch = false;
    std::string text;
    Vec2 scroll{0, 0};
    bool pointerTouch = false;
    std::vector<Finger> fingers;
    bool pad = false;
    bool padHeld[static_cast<int>(PadButton::Count)] = {};
    bool padDown[static_cast<int>(PadButton::Count)] = {};
    bool padUp[static_cast<int>(PadButton::Count)] = {};
    float axes[static_cast<int>(PadAxis::Count)] = {};
} g;
bool ValidButton(int b) { return b >= 0 && b < 3; }
// In a recorded frame, the pointer's press is a finger's (the mouse buttons are bits 0..2).
constexpr uint8_t kPointerIsFinger = 1u << 3;
constexpr size_t kMaxFingers = 10; // a screen reports no more; a flood of odd ids must not grow the list
// Also finds a finger lifted this frame, as its entry stays until BeginFrame. The pointer goes
// stale once the list grows or shrinks.
Finger* FindFinger(long long id) {
    for (Finger& f : g.fingers)
        if (f.id == id) return &f;
    return nullptr;
}
// Same order as PadButton: PadButtonFromName casts the index straight to the enum.
constexpr const char* kPadButtonNames[] = {"a", "b", "x", "y", "back", "start", "leftshoulder", "rightshoulder",
                                           "dpup", "dpdown", "dpleft", "dpright"};
// Same order as PadAxis, for the same reason.
constexpr const char* kPadAxisNames[] = {"leftx", "lefty", "rightx", "righty", "lefttrigger", "righttrigger"};
// The lambda takes unsigned char because tolower is undefined for negative values, which a plain
// char can hold.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return s;
}
} // namespace

Vec2 Input::mousePosition() { return g.pointer; }
bool Input::GetMouseButtonDown(int b) { return ValidButton(b) && g.down[b]; }
bool Input::GetMouseButton(int b) { return ValidButton(b) && g.held[b]; }
bool Input::GetMouseButtonUp(int b) { return ValidButton(b) && g.up[b]; }
// The key indexes the array unchecked, so it must be below Key::Count.
bool Input::GetKeyDown(Key k) { return g.keyDown[static_cast<int>(k)]; }
bool Input::GetKey(Key k) { return g.keyHeld[static_cast<int>(k)]; }
bool Input::touchSupported() { return g.touch; }
const std::string& Input::typedText() { return g.text; }
Vec2 Input::scrollDelta() { return g.scroll; }
bool Input::pointerIsTouch() { return g.pointerTouch; }
// A reference to the live list: the next feeding call or BeginFrame may change it.
const std::vector<Finger>& Input::fingers() { return g.fingers; }
bool Input::padConnected() { return g.pad; }
// Count, the answer for an unknown name, reads as not pressed here and as 0 in GetPadAxis.
bool Input::GetPadButton(PadButton b) { return b < PadButton::Count && g.padHeld[static_cast<int>(b)]; }
bool Input::GetPadButtonDown(PadButton b) { return b < PadButton::Count && g.padDown[static_cast<int>(b)]; }
bool Input::GetPadButtonUp(PadButton b) { return b < PadButton::Count && g.padUp[static_cast<int>(b)]; }
float Input::GetPadAxis(PadAxis a) { return a < PadAxis::Count ? g.axes[static_cast<int>(a)] : 0.0f; }

// Held buttons, the pointer's position and the pad's axes carry over; only what belongs to a
// single frame is dropped.
void Input::BeginFrame() {
    std::fill(std::begin(g.down), std::end(g.down), false);
    std::fill(std::begin(g.up), std::end(g.up), false);
    std::fill(std::begin(g.keyDown), std::end(g.keyDown), false);
    g.text.clear();
    g.scroll = {0, 0};
    std::fill(std::begin(g.padDown), std::end(g.padDown), false);
    std::fill(std::begin(g.padUp), std::end(g.padUp), false);
    // A finger lifted last frame has been seen lifted; one that landed is now only held.
    std::erase_if(g.fingers, [](const Finger& f) { return !f.held; });
    for (Finger& f : g.fingers) f.down = false;
}
void Input::SetPointer(Vec2 p) { g.pointer = p; }
// A repeated press of a held button is ignored, so down is raised once per press.
void Input::PressButton(int b) {
    if (!ValidButton(b) || g.held[b]) return;
    g.held[b] = true;
    g.down[b] = true;
}
void Input::ReleaseButton(int b) {
    if (!ValidButton(b) || !g.held[b]) return;
    g.held[b] = false;
    g.up[b] = true;
}
// A press repeated while the key is held raises no second keyDown.
void Input::PressKey(Key k) {
    int i = static_cast<int>(k);
    if (!g.keyHeld[i]) g.keyDown[i] = true;
    g.keyHeld[i] = true;
}
// keyDown is left alone, so a key pressed and released within one frame is still seen by
// GetKeyDown.
void Input::ReleaseKey(Key k) { g.keyHeld[static_cast<int>(k)] = false; }
void Input::AddText(const std::string& s) { g.text += s; }
// The running sum is clamped after each event: 90 and then 30 gives 100, and a following -10 gives
// 90.
void Input::AddScroll(Vec2 notches) {
    // A flood of wheel events must not fling a list out of reach.
    g.scroll.x = std::clamp(g.scroll.x + notches.x, -100.0f, 100.0f);
    g.scroll.y = std::clamp(g.scroll.y + notches.y, -100.0f, 100.0f);
}
void Input::SetTouchSupported(bool on) { g.touch = on; }
void Input::SetPointerIsTouch(bool on) { g.pointerTouch = on; }
// A finger that lifts and lands again under the same id within one frame reuses its entry, which
// then shows only the landing. At the limit a new finger is dropped; entries lifted this frame
// still count towards it.
void Input::PressFinger(long long id, Vec2 p) {
    Finger* f = FindFinger(id);
    if (f && f->held) return;
    if (!f) {
        if (g.fingers.size() >= kMaxFingers) return;
        g.fingers.push_back({});
        // Taken after the push, which may have moved the list.
        f = &g.fingers.back();
    }
    *f = Finger{id, p, true, true, false};
}
void Input::MoveFinger(long long id, Vec2 p) {
    if (Finger* f = FindFinger(id); f && f->held) f->position = p;
}
// The entry stays with held false and up true, so readers see the lift; BeginFrame then erases it.
void Input::ReleaseFinger(long long id, Vec2 p) {
    Finger* f = FindFinger(id);
    if (!f || !f->held) return;
    f->position = p;
    f->held = false;
    f->up = true;
}
// Each finger keeps its last position. Button 0, which the pointer's finger presses, is not
// touched here.
void Input::ReleaseFingers() {
    for (Finger& f : g.fingers)
        if (f.held) {
            f.held = false;
            f.up = true;
        }
}
void Input::SetPadConnected(bool on) {
    g.pad = on;
    if (on) return;
    // Going through ReleasePadButton raises padUp for each button that was held, where clearing
    // padHeld alone would make them vanish without a release.
    for (int b = 0; b < static_cast<int>(PadButton::Count); ++b) ReleasePadButton(static_cast<PadButton>(b));
    std::fill(std::begin(g.axes), std::end(g.axes), 0.0f);
}
void Input::PressPadButton(PadButton b) {
    if (b >= PadButton::Count) return;
    const int i = static_cast<int>(b);
    if (!g.padHeld[i]) g.padDown[i] = true;
    g.padHeld[i] = true;
}
void Input::ReleasePadButton(PadButton b) {
    if (b >= PadButton::Count) return;
    const int i = static_cast<int>(b);
    if (g.padHeld[i]) g.padUp[i] = true;
    g.padHeld[i] = false;
}
void Input::SetPadAxis(PadAxis a, float v) {
    if (a >= PadAxis::Count) return;
    // clamp would let a NaN through, so it has to be caught first.
    if (!std::isfinite(v)) v = 0;
    const bool trigger = a == PadAxis::LeftTrigger || a == PadAxis::RightTrigger;
    v = std::clamp(v, trigger ? 0.0f : -1.0f, 1.0f);
    // Kept on the device's own steps (SDL's 1/32767), as a recorded frame keeps it: a bot's or a
    // script's stick then plays back to the very same number.
    g.axes[static_cast<int>(a)] = static_cast<float>(static_cast<int16_t>(std::lround(v * 32767.0f))) / 32767.0f;
}
// The case of the name does not matter. Count means unknown, which lets a caller try the name as a
// button and then as an axis.
PadButton Input::PadButtonFromName(const std::string& name) {
    const std::string n = Lower(name);
    for (int i = 0; i < static_cast<int>(PadButton::Count); ++i)
        if (n == kPadButtonNames[i]) return static_cast<PadButton>(i);
    return PadButton::Count;
}
PadAxis Input::PadAxisFromName(const std::string& name) {
    const std::string n = Lower(name);
    for (int i = 0; i < static_cast<int>(PadAxis::Count); ++i)
        if (n == kPadAxisNames[i]) return static_cast<PadAxis>(i);
    return PadAxis::Count;
}
// Drops everything at once and raises no up flags, so a held button ends without a visible
// release.
void Input::Reset() { g = State{}; }

// Writes each field of the frame but dt, so one InputFrame can be reused. The first pointer is the
// mouse or first finger, and Restore relies on that place, not on the id.
void Input::Capture(InputFrame& out) {
    static_assert(static_cast<int>(Key::Count) <= 64, "keys are one bit each in a 64-bit mask");
    InputFrame::Pointer p;
    p.position = g.pointer;
    for (int b = 0; b < 3; ++b) {
        // One bit per button: buttons 0 and 1 held give 1 | 2 = 3.
        p.held |= static_cast<uint8_t>(g.held[b] << b);
        p.down |= static_cast<uint8_t>(g.down[b] << b);
        p.up |= static_cast<uint8_t>(g.up[b] << b);
    }
    // Sits above the three button bits, so a finger holding button 0 is stored as 1 | 8 = 9.
    if (g.pointerTouch) p.held |= kPointerIsFinger;
    out.pointers.assign(1, p);
    // The other fingers after the pointer, each by its id.
    for (const Finger& f : g.fingers) {
        InputFrame::Pointer q;
        // The id is narrowed to 32 bits, and a finger with id 0 comes back from Restore as -1.
        q.id = static_cast<int32_t>(f.id == 0 ? -1 : f.id); // 0 is the pointer's own
        q.position = f.position;
        q.held = f.held ? 1 : 0;
        q.down = f.down ? 1 : 0;
        q.up = f.up ? 1 : 0;
        out.pointers.push_back(q);
    }
    out.keysHeld = out.keysDown = 0;
    for (int k = 0; k < static_cast<int>(Key::Count); ++k) {
        // The 1 has to be 64 bits wide: Key::Back is bit 35, past the end of an int.
        if (g.keyHeld[k]) out.keysHeld |= uint64_t{1} << k;
        if (g.keyDown[k]) out.keysDown |= uint64_t{1} << k;
    }
    out.text = g.text;
    out.scroll = g.scroll;
    out.touch = g.touch;
    out.pads.clear();
    // No pad entry at all is how a frame says that none is connected.
    if (g.pad) {
        InputFrame::Pad pad;
        for (int b = 0; b < static_cast<int>(PadButton::Count); ++b) {
            if (g.padHeld[b]) pad.held |= 1u << b;
            if (g.padDown[b]) pad.down |= 1u << b;
            if (g.padUp[b]) pad.up |= 1u << b;
        }
        // kAxes must not exceed PadAxis::Count, the size of g.axes. Multiplying by 32767 undoes
        // the division in SetPadAxis, so the stored step comes out whole.
        for (int a = 0; a < InputFrame::Pad::kAxes; ++a)
            pad.axes[static_cast<size_t>(a)] = static_cast<int16_t>(std::lround(g.axes[a] * 32767.0f));
        out.pads.push_back(pad);
    }
}

// Replaces the one-frame flags as well as the held state, so nothing of the previous frame shows
// through. A BeginFrame after it would wipe the restored flags.
void Input::Restore(const InputFrame& f) {
    InputFrame::Pointer p;
    // With no pointer recorded, p keeps its defaults: position 0, 0 and no button held.
    if (!f.pointers.empty()) p = f.pointers.front();
    g.pointer = p.position;
    for (int b = 0; b < 3; ++b) {
        g.held[b] = (p.held >> b) & 1;
        g.down[b] = (p.down >> b) & 1;
        g.up[b] = (p.up >> b) & 1;
    }
    for (int k = 0; k < static_cast<int>(Key::Count); ++k) {
        g.keyHeld[k] = (f.keysHeld >> k) & 1;
        g.keyDown[k] = (f.keysDown >> k) & 1;
    }
    g.text = f.text;
    g.scroll = f.scroll;
    g.touch = f.touch;
    g.pointerTouch = (p.held & kPointerIsFinger) != 0;
    g.fingers.clear();
    // Starts at 1, since entry 0 is the pointer. The limit holds here too, whatever the frame
    // contains.
    for (size_t i = 1; i < f.pointers.size() && g.fingers.size() < kMaxFingers; ++i) {
        const InputFrame::Pointer& q = f.pointers[i];
        // Finger's order is id, position, down, held, up, which differs from the held, down, up of
        // Pointer.
        g.fingers.push_back({q.id, q.position, (q.down & 1) != 0, (q.held & 1) != 0, (q.up & 1) != 0});
    }
    g.pad = !f.pads.empty();
    for (int b = 0; b < static_cast<int>(PadButton::Count); ++b) {
        const uint32_t bit = 1u << b;
        // g.pad is tested first because front() on an empty list is undefined.
        g.padHeld[b] = g.pad && (f.pads.front().held & bit);
        g.padDown[b] = g.pad && (f.pads.front().down & bit);
        g.padUp[b] = g.pad && (f.pads.front().up & bit);
    }
    // -32768 / 32767 falls just below -1, hence the clamp.
    for (int a = 0; a < static_cast<int>(PadAxis::Count); ++a)
        g.axes[a] = g.pad ? std::clamp(static_cast<float>(f.pads.front().axes[static_cast<size_t>(a)]) / 32767.0f, -1.0f, 1.0f) : 0.0f;
}

// Letters rely on A to Z being consecutive in Key: "c" becomes 'C', which is Key::A + 2. Other
// single characters go on to the table, match nothing there and give Key::None.
Key Input::KeyFromName(const std::string& name) {
    if (name.size() == 1) {
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        if (c >= 'A' && c <= 'Z') return static_cast<Key>(static_cast<int>(Key::A) + (c - 'A'));
    }
    static const std::pair<const char*, Key> named[] = {{"space", Key::Space}, {"escape", Key::Escape},
                                                        {"return", Key::Return}, {"backspace", Key::Backspace}, {"left", Key::Left},
                                                        {"right", Key::Right}, {"up", Key::Up},
                                                        {"down", Key::Down}, {"back", Key::Back}};
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
    for (auto& [n, k] : named)
        if (lower == n) return k;
    return Key::None;
}

bool InputScript::Load(const std::string& path) {
    // A folder, a device or a pipe could feed us for ever.
    std::error_code ec;
    // The error_code form returns false for a missing path instead of throwing.
    if (!std::filesystem::is_regular_file(path, ec)) {
        Log::Error("the input script '%s' is not a file", path.c_str());
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Log::Error("cannot read the input script '%s'", path.c_str());
        return false;
    }
    // One byte more than the limit, so a file of exactly kMaxScriptBytes passes while a longer one
    // fills the buffer and is refused, without asking for its size.
    std::string text(kMaxScriptBytes + 1, '\0');
    // A short read sets the stream's fail bit; only gcount matters after this.
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    if (text.size() > kMaxScriptBytes) {
        Log::Error("the input script '%s' is larger than %zu bytes; not read", path.c_str(), kMaxScriptBytes);
        return false;
    }
    std::string err;
    if (!Parse(text, &err)) {
        // The error can quote words from the script, so control characters in it are escaped
        // before they reach the log.
        Log::Error("input script '%s': %s", Log::Printable(path).c_str(), Log::Printable(err).c_str());
        return false;
    }
    return true;
}

// Replaces the steps and rewinds to the first. On false, the steps read before the bad line
// remain, unsorted, so Apply is only for a script that parsed.
bool InputScript::Parse(const std::string& text, std::string* error) {
    steps_.clear();
    next_ = 0;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back(); // a script written with CRLF line ends
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        std::istringstream ls(line);
        Step s{};
        s.line = lineNo;
        if (!(ls >> s.t >> s.action)) {
            if (error) *error = "line " + std::to_string(lineNo) + ": expected TIME ACTION";
            return false;
        }
        // A NaN time would also leave the sort below without a valid order.
        if (!std::isfinite(s.t) || s.t < 0) {
            if (error) *error = "line " + std::to_string(lineNo) + ": TIME must be 0 or more seconds";
            return false;
        }
        if (s.action == "key") {
            // Checked here so that Apply can look the name up again and press it without testing
            // for None.
            if (!(ls >> s.key) || Input::KeyFromName(s.key) == Key::None) {
                if (error) *error = "line " + std::to_string(lineNo) + ": unknown key";
                return false;
            }
        } else if (s.action == "move" || s.action == "down" || s.action == "up" || s.action == "rdown" ||
                   s.action == "rup") {
            if (!(ls >> s.p.x >> s.p.y)) {
                if (error) *error = "line " + std::to_string(lineNo) + ": expected X Y";
                return false;
            }
            // "1.5 down 300 200 2" gives finger 2. Without the last word finger stays -1, the
            // mouse.
            if (std::string word; s.action != "rdown" && s.action != "rup" && ls >> word) {
                char* end = nullptr;
                const long n = std::strtol(word.c_str(), &end, 10);
                // The whole word must be a number: "2x" stops at the x and is refused.
                if (!end || *end != 0 || n < 0 || n >= static_cast<long>(kMaxFingers)) {
                    if (error) *error = "line " + std::to_string(lineNo) + ": FINGER must be a whole number 0 to 9";
                    return false;
                }
                s.finger = static_cast<int>(n);
            }
            // Written as a negated <= so that a NaN is refused as well.
            if (!(std::fabs(s.p.x) <= kMaxPixel) || !(std::fabs(s.p.y) <= kMaxPixel)) {
                if (error) *error = "line " + std::to_string(lineNo) + ": X Y must be pixels within 100000";
                return false;
            }
        } else if (s.action == "pad") {
            std::string name, what;
            if (!(ls >> name >> what)) {
                if (error) *error = "line " + std::to_string(lineNo) + ": expected pad BUTTON down|up or pad AXIS VALUE";
                return false;
            }
            s.key = Lower(name);
            if (Input::PadButtonFromName(name) != PadButton::Count) {
                if (what != "down" && what != "up") {
                    if (error) *error = "line " + std::to_string(lineNo) + ": a pad button goes down or up";
                    return false;
                }
                // Apply reads a value above 0 as a press.
                s.value = what == "down" ? 1.0f : 0.0f;
            } else if (Input::PadAxisFromName(name) != PadAxis::Count) {
                char* end = nullptr;
                s.value = std::strtof(what.c_str(), &end);
                // The range is the same for all axes here; a trigger's negative value becomes 0
                // later, in SetPadAxis.
                if (!end || *end != 0 || !(std::fabs(s.value) <= 1)) {
                    if (error) *error = "line " + std::to_string(lineNo) + ": a pad axis takes a VALUE from -1 to 1";
                    return false;
                }
            } else {
                if (error) *error = "line " + std::to_string(lineNo) + ": unknown pad button or axis '" + name + "'";
                return false;
            }
        } else if (s.action == "text") {
            // The text is the rest of the line after one space, spaces inside kept.
            std::string rest;
            // Reading the action stopped right after it, so rest still begins with the separator.
            // Only that one is removed: with two spaces, the text starts with a space.
            std::getline(ls, rest);
            if (!rest.empty() && (rest[0] == ' ' || rest[0] == '\t')) rest.erase(0, 1);
            while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n')) rest.pop_back();
            if (rest.empty()) {
                if (error) *error = "line " + std::to_string(lineNo) + ": expected text STRING";
                return false;
            }
            s.key = rest;
        } else if (s.action == "wheel") {
            std::vector<float> v;
            // Reading ends at the first word that is not a number. "wheel 3" gives 0, 3 and "wheel
            // 1 -2" gives 1, -2.
            for (float f; ls >> f;) v.push_back(f);
            if (v.empty() || v.size() > 2 || !std::all_of(v.begin(), v.end(), [](float f) { return std::fabs(f) <= 100; })) {
                if (error) *error = "line " + std::to_string(lineNo) + ": expected wheel DY or wheel DX DY (notches within 100)";
                return false;
            }
            s.p = v.size() == 1 ? Vec2{0, v[0]} : Vec2{v[0], v[1]};
        } else if (s.action == "tap" || s.action == "click") {
            // The name runs to the end of the line, less two trailing fractions when given.
            std::string rest;
            std::getline(ls, rest);
            std::vector<std::string> words;
            std::istringstream ws(rest);
            for (std::string w; ws >> w;) words.push_back(w);
            s.p = {0.5f, 0.5f};
            // out is written even when the word is refused, so fx and fy take the result and s.p
            // keeps the centre until both have passed.
            auto fraction = [](const std::string& w, float& out) {
                char* end = nullptr;
                out = std::strtof(w.c_str(), &end);
                return end && *end == 0 && out >= 0 && out <= 1;
            };
            float fx = 0, fy = 0;
            // Three words are needed so that a name is left over: "tap Slot 1" names "Slot 1",
            // "tap Level 3 0.25 0.75" names "Level 3", but "tap Row 0 1" is "Row" at 0, 1.
            if (words.size() >= 3 && fraction(words[words.size() - 2], fx) && fraction(words.back(), fy)) {
                s.p = {fx, fy};
                words.resize(words.size() - 2);
            }
            // Words are joined by single spaces, so a name with a run of spaces inside cannot be
            // matched.
            for (const std::string& w : words) s.key += (s.key.empty() ? "" : " ") + w;
            if (s.key.empty()) {
                if (error) *error = "line " + std::to_string(lineNo) + ": expected " + s.action + " NAME [FX FY]";
                return false;
            }
        } else {
            if (error) *error = "line " + std::to_string(lineNo) + ": unknown action '" + s.action + "'";
            return false;
        }
        steps_.push_back(s);
    }
    // Lines may come in any order of time. Stable, so steps with equal times run as written, such
    // as a move before its down.
    std::stable_sort(steps_.begin(), steps_.end(), [](const Step& a, const Step& b) { return a.t < b.t; });
    return true;
}

// Meant to be called once a frame, after BeginFrame. next_ only moves forward, so each step runs
// once. A tap that finds no node is already passed when this returns false, and the next call goes
// on with the step after it.
bool InputScript::Apply(double t, std::string* error) {
    // A tap's release comes one frame after its press, so the UI sees both.
    if (releasePending_) {
        Input::ReleaseButton(0);
        releasePending_ = false;
        return true;
    }
    // The tolerance absorbs rounding: 0.1 added ten times falls just short of 1, and a step at 1
    // should still run then.
    while (next_ < steps_.size() && steps_[next_].t <= t + 1e-9) {
        const Step& s = steps_[next_++];
        if (s.action == "tap" || s.action == "click") {
            Vec2 at;
            // The node is looked up when the step runs, not when it is parsed, so it is found
            // where it is in this frame. With no locator set the step fails the same way.
            if (!locator_ || !locator_(s.key, s.p, at)) {
                if (error) *error = "line " + std::to_string(s.line) + ": no visible node named '" + s.key + "'";
                return false;
            }
            Input::SetPointer(at);
            Input::PressButton(0);
            if (s.action == "click") Input::ReleaseButton(0); // a mouse click: down and up in one frame
            else releasePending_ = true;
            return true; // later steps wait for the next frame (after a tap, for its release)
        }
        if (s.action == "text") {
            Input::AddText(s.key);
            continue;
        }
        if (s.action == "wheel") {
            Input::AddScroll(s.p);
            continue;
        }
        // Both in one frame: GetKeyDown is true for it, while GetKey is already false.
        if (s.action == "key") {
            Key k = Input::KeyFromName(s.key);
            Input::PressKey(k);
            Input::ReleaseKey(k);
            continue;
        }
        if (s.action == "pad") {
            // A script that uses a gamepad has one plugged in.
            Input::SetPadConnected(true);
            // Parse let through only button and axis names, so what is not a button is an axis.
            if (const PadButton b = Input::PadButtonFromName(s.key); b != PadButton::Count) {
                if (s.value > 0) Input::PressPadButton(b);
                else Input::ReleasePadButton(b);
            } else {
                Input::SetPadAxis(Input::PadAxisFromName(s.key), s.value);
            }
            continue;
        }
        // Fingers above 0 live in the list and leave the pointer and its buttons alone. Finger 0
        // and the mouse go on below and share button 0.
        if (s.finger > 0) {
            Input::SetTouchSupported(true);
            if (s.action == "down") Input::PressFinger(s.finger, s.p);
            else if (s.action == "up") Input::ReleaseFinger(s.finger, s.p);
            else Input::MoveFinger(s.finger, s.p);
            continue;
        }
        if (s.finger == 0) Input::SetTouchSupported(true);
        // Only a down sets it, so the moves and the up that follow keep the source of that press.
        if (s.action == "down") Input::SetPointerIsTouch(s.finger == 0);
        Input::SetPointer(s.p);
        if (s.action == "down") Input::PressButton(0);
        else if (s.action == "up") Input::ReleaseButton(0);
        else if (s.action == "rdown") Input::PressButton(1);
        else if (s.action == "rup") Input::ReleaseButton(1);
    }
    return true;
}

} // namespace vm
