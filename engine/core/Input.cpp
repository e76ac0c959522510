#include "engine/core/Input.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/Log.h"

namespace vm {
namespace {
struct State {
    Vec2 pointer;
    bool held[3] = {};
    bool down[3] = {};
    bool up[3] = {};
    bool keyHeld[static_cast<int>(Key::Count)] = {};
    bool keyDown[static_cast<int>(Key::Count)] = {};
    bool touch = false;
    std::string text;
    Vec2 scroll{0, 0};
} g;
bool ValidButton(int b) { return b >= 0 && b < 3; }
} // namespace

Vec2 Input::mousePosition() { return g.pointer; }
bool Input::GetMouseButtonDown(int b) { return ValidButton(b) && g.down[b]; }
bool Input::GetMouseButton(int b) { return ValidButton(b) && g.held[b]; }
bool Input::GetMouseButtonUp(int b) { return ValidButton(b) && g.up[b]; }
bool Input::GetKeyDown(Key k) { return g.keyDown[static_cast<int>(k)]; }
bool Input::GetKey(Key k) { return g.keyHeld[static_cast<int>(k)]; }
bool Input::touchSupported() { return g.touch; }
const std::string& Input::typedText() { return g.text; }
Vec2 Input::scrollDelta() { return g.scroll; }

void Input::BeginFrame() {
    std::fill(std::begin(g.down), std::end(g.down), false);
    std::fill(std::begin(g.up), std::end(g.up), false);
    std::fill(std::begin(g.keyDown), std::end(g.keyDown), false);
    g.text.clear();
    g.scroll = {0, 0};
}
void Input::SetPointer(Vec2 p) { g.pointer = p; }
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
void Input::PressKey(Key k) {
    int i = static_cast<int>(k);
    if (!g.keyHeld[i]) g.keyDown[i] = true;
    g.keyHeld[i] = true;
}
void Input::ReleaseKey(Key k) { g.keyHeld[static_cast<int>(k)] = false; }
void Input::AddText(const std::string& s) { g.text += s; }
void Input::AddScroll(Vec2 notches) {
    // A flood of wheel events must not fling a list out of reach.
    g.scroll.x = std::clamp(g.scroll.x + notches.x, -100.0f, 100.0f);
    g.scroll.y = std::clamp(g.scroll.y + notches.y, -100.0f, 100.0f);
}
void Input::SetTouchSupported(bool on) { g.touch = on; }
void Input::Reset() { g = State{}; }

void Input::Capture(InputFrame& out) {
    static_assert(static_cast<int>(Key::Count) <= 64, "keys are one bit each in a 64-bit mask");
    InputFrame::Pointer p;
    p.position = g.pointer;
    for (int b = 0; b < 3; ++b) {
        p.held |= static_cast<uint8_t>(g.held[b] << b);
        p.down |= static_cast<uint8_t>(g.down[b] << b);
        p.up |= static_cast<uint8_t>(g.up[b] << b);
    }
    out.pointers.assign(1, p);
    out.keysHeld = out.keysDown = 0;
    for (int k = 0; k < static_cast<int>(Key::Count); ++k) {
        if (g.keyHeld[k]) out.keysHeld |= uint64_t{1} << k;
        if (g.keyDown[k]) out.keysDown |= uint64_t{1} << k;
    }
    out.text = g.text;
    out.scroll = g.scroll;
    out.touch = g.touch;
    out.pads.clear(); // no pads read yet
}

void Input::Restore(const InputFrame& f) {
    InputFrame::Pointer p;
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
}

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
    if (!std::filesystem::is_regular_file(path, ec)) {
        Log::Error("the input script '%s' is not a file", path.c_str());
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Log::Error("cannot read the input script '%s'", path.c_str());
        return false;
    }
    std::string text(kMaxScriptBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    if (text.size() > kMaxScriptBytes) {
        Log::Error("the input script '%s' is larger than %zu bytes; not read", path.c_str(), kMaxScriptBytes);
        return false;
    }
    std::string err;
    if (!Parse(text, &err)) {
        Log::Error("input script '%s': %s", Log::Printable(path).c_str(), Log::Printable(err).c_str());
        return false;
    }
    return true;
}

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
        if (!std::isfinite(s.t) || s.t < 0) {
            if (error) *error = "line " + std::to_string(lineNo) + ": TIME must be 0 or more seconds";
            return false;
        }
        if (s.action == "key") {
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
            if (!(std::fabs(s.p.x) <= kMaxPixel) || !(std::fabs(s.p.y) <= kMaxPixel)) {
                if (error) *error = "line " + std::to_string(lineNo) + ": X Y must be pixels within 100000";
                return false;
            }
        } else if (s.action == "text") {
            // The text is the rest of the line after one space, spaces inside kept.
            std::string rest;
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
            auto fraction = [](const std::string& w, float& out) {
                char* end = nullptr;
                out = std::strtof(w.c_str(), &end);
                return end && *end == 0 && out >= 0 && out <= 1;
            };
            float fx = 0, fy = 0;
            if (words.size() >= 3 && fraction(words[words.size() - 2], fx) && fraction(words.back(), fy)) {
                s.p = {fx, fy};
                words.resize(words.size() - 2);
            }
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
    std::stable_sort(steps_.begin(), steps_.end(), [](const Step& a, const Step& b) { return a.t < b.t; });
    return true;
}

bool InputScript::Apply(double t, std::string* error) {
    // A tap's release comes one frame after its press, so the UI sees both.
    if (releasePending_) {
        Input::ReleaseButton(0);
        releasePending_ = false;
        return true;
    }
    while (next_ < steps_.size() && steps_[next_].t <= t + 1e-9) {
        const Step& s = steps_[next_++];
        if (s.action == "tap" || s.action == "click") {
            Vec2 at;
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
        if (s.action == "key") {
            Key k = Input::KeyFromName(s.key);
            Input::PressKey(k);
            Input::ReleaseKey(k);
            continue;
        }
        Input::SetPointer(s.p);
        if (s.action == "down") Input::PressButton(0);
        else if (s.action == "up") Input::ReleaseButton(0);
        else if (s.action == "rdown") Input::PressButton(1);
        else if (s.action == "rup") Input::ReleaseButton(1);
    }
    return true;
}

} // namespace vm
