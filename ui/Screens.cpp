/*
 * Turns JSON screen descriptions into trees of UI objects and ties them to game code by name.
 * Build reads a file and hands it to BuildFromText, which parses it, lets Builder::Node create the
 * tree recursively, and then resolves the references between nodes that were queued on the way. A
 * control's event goes through CallsHandler to Handlers::Call, which looks the handler up in a
 * shared table; when handlers are checked, their owners must therefore register before the screen
 * is built. Bind works the other way round and fills a component's reference fields from the nodes
 * of a finished screen.
 */
#include "ui/Screens.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "engine/core/ContentFiles.h"
#include "engine/core/ContentNumbers.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/render/Sprites.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ColorPicker.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Widgets.h"
#include "ui/ButtonBlink.h"
#include "ui/ColorLogoGem.h"
#include "ui/SetHeightToSumOfChildrenHeight.h"
#include "rules/Localization.h"
#include "rules/TextByLanguage.h"
#include "ui/UISkin.h"

using namespace vm;
using json = nlohmann::json;

namespace screens {

// The whole argument must be used up by the number: "12" gives 12, but "12abc" stops after two
// characters of five and gives the fallback. Empty text and numbers too big for an int make
// std::stoi throw, which ends in the fallback as well.
int HandlerArgs::ArgInt(int fallback) const {
    try {
        size_t used = 0;
        int v = std::stoi(arg, &used);
        return used == arg.size() ? v : fallback;
    } catch (...) {
        return fallback;
    }
}

// ---- handlers ----

namespace {
// The owner is a mere tag: Unregister compares its address and nothing here reads through it.
struct Entry {
    Handler fn;
    const void* owner;
};
// A static inside a function is created at its first use, so code that registers handlers during
// static initialization elsewhere still finds a ready table.
std::map<std::string, Entry>& Table() {
    static std::map<std::string, Entry> table;
    return table;
}
std::map<std::string, std::function<void(GameObject*)>>& ComponentTable() {
    // The widgets the game's screens use; other owners add theirs with Components::Register.
    static std::map<std::string, std::function<void(GameObject*)>> table = {
        {"ButtonBlink", [](GameObject* o) { o->AddComponent<ButtonBlink>(); }},
        {"ColorLogoGem", [](GameObject* o) { o->AddComponent<ColorLogoGem>(); }},
        {"SetHeightToSumOfChildrenHeight", [](GameObject* o) { o->AddComponent<SetHeightToSumOfChildrenHeight>(); }},
    };
    return table;
}
} // namespace

namespace Handlers {
// Registering a name again replaces both the old function and its owner, so a later Unregister by
// the former owner leaves the new entry in place.
void Register(const std::string& name, Handler fn, const void* owner) { Table()[name] = {std::move(fn), owner}; }
// Wraps a function without parameters into one that ignores its arguments, so the table needs a
// single function type.
void Register(const std::string& name, std::function<void()> fn, const void* owner) {
    Register(name, Handler([fn = std::move(fn)](const HandlerArgs&) { fn(); }), owner);
}
// Removes what one owner registered. A null owner is turned away at once, because entries
// registered with a null owner would otherwise all match and be dropped together.
void Unregister(const void* owner) {
    if (!owner) return;
    for (auto it = Table().begin(); it != Table().end();) {
        // Erasing makes the iterator invalid, so the loop goes on from the one erase returns and
        // steps forward by itself only when nothing was removed.
        if (it->second.owner == owner) it = Table().erase(it);
        else ++it;
    }
}
bool Has(const std::string& name) { return Table().count(name) > 0; }
// Looks for the plain name first and, failing that, for the name with its argument in brackets:
// "UIPause.ChangePose" with "1" is then sought as "UIPause.ChangePose(1)". Returns false when
// neither holds a function, so the caller can tell that nothing ran.
bool Call(const std::string& name, const HandlerArgs& args) {
    auto it = Table().find(name);
    // An owner may register one handler per argument ("UIPause.ChangePose(1)").
    if ((it == Table().end() || !it->second.fn) && !args.arg.empty()) {
        it = Table().find(name + "(" + args.arg + ")");
        if (it != Table().end() && it->second.fn) {
            // Run from a copy, for the same reason as below: the handler may remove its own table
            // entry while it runs.
            Handler fn = it->second.fn;
            // The argument already chose this handler, so it is cleared from the copy passed on;
            // the value, text and node stay as they were.
            HandlerArgs plain = args;
            plain.arg.clear();
            fn(plain);
            return true;
        }
    }
    if (it == Table().end() || !it->second.fn) return false;
    Handler fn = it->second.fn; // the handler may unregister itself
    fn(args);
    return true;
}
void ClearAll() { Table().clear(); }
} // namespace Handlers

namespace Components {
// A name already in the table is replaced, the built-in widgets included. Screens name these
// entries in their "components" list, so register before building a screen that uses them.
void Register(const std::string& name, std::function<void(GameObject*)> add) { ComponentTable()[name] = std::move(add); }
} // namespace Components

// ---- reading ----

namespace {

// A control's listener: calls the named handler with the node and what `put` takes of the value.
template <class... V, class Put>
auto CallsHandler(const std::string& name, const std::string& arg, GameObject* obj, Put put) {
    // The node is held as an ObjRef and resolved when the event fires, not kept as a raw pointer,
    // because the listener may be called long after the build.
    return [name, arg, obj = ObjRef(obj), put](V... v) {
        HandlerArgs a;
        a.arg = arg;
        put(a, v...);
        a.node = obj.get();
        // The handler is looked up by name at each event, so one registered again after the build
        // is the one that runs. The result is dropped: an event whose handler is gone does
        // nothing.
        Handlers::Call(name, a);
    };
}

// A node's fault: thrown while reading one node, caught where the node is dropped.
struct BadNode {
    std::string what;
};

// Marked noreturn so that the readers below can check first and then use the value without a dummy
// return after the failure.
[[noreturn]] void Fail(const std::string& what) { throw BadNode{what}; }

const std::set<std::string>& PictureNames() {
    // The names the atlas will have: every SVG under content/. Read once; headless runs build no
    // atlas, yet their screens must be checked the same way.
    static const std::set<std::string> names = [] {
        std::set<std::string> out;
        // The error_code forms of the directory calls keep a missing or unreadable folder from
        // throwing; the loop just ends with the names found so far.
        std::error_code ec;
        const std::filesystem::path root = ContentPath("content");
        for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file(ec) && it->path().extension() == ".svg") out.insert(it->path().stem().string());
        return out;
    }();
    return names;
}

// An empty name passes, since it means that no picture is set. The sprite lookup comes last and
// also lets through names that the sprite store knows but no SVG file carries.
bool PictureExists(const std::string& name) {
    return name.empty() || PictureNames().count(name) > 0 || Sprites::Find(name) >= 0;
}

// Screen geometry is in reference pixels; a number far past any screen is damage, and one past
// a float's range would be cast to infinity or worse.
constexpr double kMaxScreenNumber = 100000;
// Deeper nesting than any screen needs; building a node per level must not exhaust the stack.
constexpr int kMaxScreenDepth = 32;

// Text for a log message. Invalid UTF-8 is replaced, because dump would otherwise throw, and the
// result is cut to 40 bytes so that a large value doesn't flood the line.
std::string Shown(const json& v) { return v.dump(-1, ' ', false, json::error_handler_t::replace).substr(0, 40); }

std::string Bounds(double lo, double hi) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g to %g", lo, hi);
    return buf;
}

// Reads a number and checks its range as a double, before it is narrowed to float. Without other
// limits the screen-wide bound applies, so 100000 passes and 100001 fails.
float Number(const json& v, const char* key, double lo = -kMaxScreenNumber, double hi = kMaxScreenNumber) {
    if (!v.is_number()) Fail(std::string("'") + key + "' must be a number");
    const double d = v.get<double>();
    // Written as "not within" and not as "below or above", so a NaN, for which every comparison is
    // false, is refused too.
    if (!(d >= lo && d <= hi)) Fail(std::string("'") + key + "' is " + Shown(v) + ", not a number from " + Bounds(lo, hi));
    return static_cast<float>(d);
}

int Whole(const json& v, const char* key, int lo, int hi) {
    if (!v.is_number()) Fail(std::string("'") + key + "' must be a whole number");
    const double d = v.get<double>();
    if (!(d >= lo && d <= hi) || d != std::floor(d))
        Fail(std::string("'") + key + "' is " + Shown(v) + ", not a whole number from " + Bounds(lo, hi));
    return static_cast<int>(d);
}

bool Bool(const json& v, const char* key) {
    if (!v.is_boolean()) Fail(std::string("'") + key + "' must be true or false");
    return v.get<bool>();
}

std::string String(const json& v, const char* key) {
    if (!v.is_string()) Fail(std::string("'") + key + "' must be a string");
    return v.get<std::string>();
}

// The shape is checked here so that the message speaks of two numbers; Number then applies the
// screen-wide range to both.
Vec2 Pair(const json& v, const char* key) {
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
        Fail(std::string("'") + key + "' must be two numbers");
    return {Number(v[0], key), Number(v[1], key)};
}

// For anchors and pivots, which are shares of a rectangle: 0.5 is the middle, and both ends, 0 and
// 1, are allowed.
Vec2 Fraction(const json& v, const char* key) {
    Vec2 p = Pair(v, key);
    if (p.x < 0 || p.x > 1 || p.y < 0 || p.y > 1) Fail(std::string("'") + key + "' must lie within 0..1");
    return p;
}

Color ColorOf(const json& v, const char* key) {
    Color c;
    if (!ContentColor(v, c))
        Fail(std::string("'") + key + "' must be " + kContentColorForm + (v.is_string() ? ", not " + v.get<std::string>() : ""));
    return c;
}

TextAnchor AlignOf(const json& v, const char* key) {
    static const std::map<std::string, TextAnchor> names = {
        {"upper-left", TextAnchor::UpperLeft},     {"upper-center", TextAnchor::UpperCenter},
        {"upper-right", TextAnchor::UpperRight},   {"middle-left", TextAnchor::MiddleLeft},
        {"middle-center", TextAnchor::MiddleCenter}, {"center", TextAnchor::MiddleCenter},
        {"middle-right", TextAnchor::MiddleRight}, {"lower-left", TextAnchor::LowerLeft},
        {"lower-center", TextAnchor::LowerCenter}, {"lower-right", TextAnchor::LowerRight},
    };
    // A value that isn't a string is sent to the same end iterator as an unknown name, so both
    // give one message.
    auto it = v.is_string() ? names.find(v.get<std::string>()) : names.end();
    if (it == names.end()) Fail(std::string("'") + key + "' must be an alignment such as \"middle-center\"");
    return it->second;
}

template <class E>
E EnumOf(const json& v, const char* key, const std::map<std::string, E>& names) {
    // Looks the word up in the caller's table; the error lists that table, so a new entry there
    // shows up in the message without further work.
    auto it = v.is_string() ? names.find(v.get<std::string>()) : names.end();
    if (it == names.end()) {
        std::string list;
        // The names come out in alphabetical order, because that is how a std::map is walked.
        for (const auto& [n, e] : names) list += (list.empty() ? "" : ", ") + n;
        Fail(std::string("'") + key + "' must be one of " + list);
    }
    return it->second;
}

// Keys a part of a node may hold; anything else is a typo and is reported.
void CheckKeys(const json& obj, std::initializer_list<const char*> keys, const char* where) {
    // Stops at the first unknown key. The JSON object is kept sorted by key, so with two typos the
    // alphabetically first one is reported and the other shows up once that is mended.
    for (const auto& [k, v] : obj.items()) {
        bool known = false;
        for (const char* key : keys) known = known || k == key;
        // An empty "where" stands for the node itself and leaves the "in" part out of the message;
        // it must not be null, as its first character is read.
        if (!known) Fail(std::string("unknown field '") + k + "'" + (where[0] ? std::string(" in '") + where + "'" : ""));
    }
}

// "UIPause.Continue" or "UICustomization.ChangePose(-1)" -> name and argument.
void SplitHandler(const std::string& full, std::string& name, std::string& arg) {
    // Cuts at the first bracket. In "UIPause.ChangePose(1)" it stands at index 18 of 21
    // characters, so the name is the first 18 and the argument is 21 - 18 - 2 = 1 character long.
    // Empty brackets give an empty argument.
    const size_t open = full.find('(');
    if (open == std::string::npos) {
        name = full;
        arg.clear();
    } else {
        // With the last character known to be ')', the bracket found lies before it and the length
        // computed below can't drop under zero.
        if (full.back() != ')') Fail("handler '" + full + "' has no closing ')'");
        name = full.substr(0, open);
        arg = full.substr(open + 1, full.size() - open - 2);
    }
    if (name.empty() || name.find('.') == std::string::npos)
        Fail("handler '" + full + "' must be written Owner.Method");
}

// Holds what is the same for a whole screen while Node walks its JSON. The part methods add
// components to an object and read their settings; a key that is absent leaves the component's own
// default. They report faults by throwing through Fail and don't clean up, which is left to Node.
struct Builder {
    std::string file;
    // When false, a control may name a handler nobody has registered yet; it is then first looked
    // up when the control is used.
    bool checkHandlers = true;

    // A reference waiting for its target. The node is a raw pointer, as is what "set" captures, so
    // an entry must not outlive its object: Node cuts the entries of a failed subtree before
    // destroying it.
    struct Link {
        GameObject* node;
        std::string field, target;
        std::function<void(GameObject*)> set;
    };

    // The name the control calls: the whole text when an owner registered it so (one handler per
    // argument), else the method's name, which then gets the argument.
    std::string Handler(const json& node, const char* key, std::string& arg) {
        // The key must be present, since a const JSON object may not be indexed with a missing
        // one; the callers test for it first.
        std::string full = String(node[key], key), name;
        SplitHandler(full, name, arg);
        // The full text differs from the name only if brackets were given. With
        // "UIPause.ChangePose(1)" registered as such, that entry is returned and the argument
        // cleared; otherwise the result is "UIPause.ChangePose" with the argument "1".
        if (full != name && Handlers::Has(full)) {
            arg.clear();
            return full;
        }
        if (checkHandlers && !Handlers::Has(name)) Fail("no handler '" + name + "' is registered");
        return name;
    }

    // Reads the rectangle from general to specific, so later keys override earlier ones: "fill"
    // sets both anchors, "anchor" replaces both with one point, and "anchorMin" or "anchorMax"
    // then replaces a single corner.
    void Rect(GameObject* obj, const json& n) {
        RectTransform* rt = RectTransform::Of(obj);
        if (n.contains("fill")) {
            // A "fill" of false is the same as leaving the key out; it doesn't undo anything.
            if (Bool(n["fill"], "fill")) {
                rt->anchorMin = {0, 0};
                rt->anchorMax = {1, 1};
                rt->sizeDelta = {0, 0};
            }
        }
        if (n.contains("anchor")) rt->anchorMin = rt->anchorMax = Fraction(n["anchor"], "anchor");
        if (n.contains("anchorMin")) rt->anchorMin = Fraction(n["anchorMin"], "anchorMin");
        if (n.contains("anchorMax")) rt->anchorMax = Fraction(n["anchorMax"], "anchorMax");
        // Tested after all anchor keys, since one corner may come from the screen and the other
        // from "fill", "anchor" or the default.
        if (rt->anchorMin.x > rt->anchorMax.x || rt->anchorMin.y > rt->anchorMax.y)
            Fail("'anchorMin' must not lie above or right of 'anchorMax'");
        if (n.contains("pivot")) rt->pivot = Fraction(n["pivot"], "pivot");
        if (n.contains("pos")) rt->anchoredPosition = Pair(n["pos"], "pos");
        if (n.contains("size")) rt->sizeDelta = Pair(n["size"], "size");
        if (n.contains("inset")) {
            // For stretched nodes: the margin kept free on every side.
            const float inset = Number(n["inset"], "inset");
            // The margin is taken from both sides of the given size, or of zero without one: an
            // inset of 10 turns a size of 300 x 100 into 280 x 80, and no size into -20 x -20,
            // which makes a stretched node smaller than its parent.
            const Vec2 base = n.contains("size") ? rt->sizeDelta : Vec2{0, 0};
            rt->sizeDelta = {base.x - 2 * inset, base.y - 2 * inset};
        }
        if (n.contains("scale")) {
            const float s = Number(n["scale"], "scale");
            // One factor serves both screen axes, and depth stays at 1.
            obj->transform.localScale = {s, s, 1};
        }
        if (n.contains("rotation")) obj->transform.localEulerAngles = {0, 0, Number(n["rotation"], "rotation")};
    }

    // Adds the image with its optional extras. The order matters twice: a "fill" read after a
    // "border" has the last word on the image type, and the swap pictures are set up after the
    // main one is known.
    void ImagePart(GameObject* obj, const json& v) {
        // The short form, a bare picture name, is rewritten as an object so that the code below
        // has one shape to read.
        json im = v.is_string() ? json{{"picture", v}} : v;
        if (!im.is_object()) Fail("'image' must be a picture name or an object");
        CheckKeys(im, {"picture", "color", "border", "preserveAspect", "fill", "raycast", "material", "pressed",
                       "disabled", "outline", "shadow"},
                  "image");
        auto* img = obj->AddComponent<Image>();
        if (im.contains("picture")) {
            img->sprite = String(im["picture"], "picture");
            if (!PictureExists(img->sprite)) Fail("no picture named '" + img->sprite + "'");
        }
        if (im.contains("color")) img->color = ColorOf(im["color"], "color");
        if (im.contains("border")) {
            const json& b = im["border"];
            float e[4];
            // One number serves all four sides. A list is read as left, bottom, right, top, which
            // is not the order "padding" uses in a layout.
            if (b.is_number()) e[0] = e[1] = e[2] = e[3] = Number(b, "border");
            else if (b.is_array() && b.size() == 4 && std::all_of(b.begin(), b.end(), [](const json& x) { return x.is_number(); }))
                for (int i = 0; i < 4; ++i) e[i] = Number(b[i], "border");
            else Fail("'border' must be a number or four numbers [left, bottom, right, top]");
            for (float x : e)
                if (x < 0) Fail("'border' must not be negative");
            img->type = Image::Type::Sliced;
            img->border = {e[0], e[1], e[2], e[3]};
        }
        if (im.contains("preserveAspect")) img->preserveAspect = Bool(im["preserveAspect"], "preserveAspect");
        if (im.contains("raycast")) img->raycastTarget = Bool(im["raycast"], "raycast");
        if (im.contains("material")) img->material = String(im["material"], "material");
        if (im.contains("fill")) {
            const json& f = im["fill"];
            if (!f.is_object()) Fail("'fill' of an image must be an object");
            CheckKeys(f, {"method", "origin", "amount", "clockwise"}, "fill");
            // Replaces the sliced type when the image has a "border" too; the border widths stay
            // stored but the image counts as filled.
            img->type = Image::Type::Filled;
            if (f.contains("method"))
                img->fillMethod = EnumOf<Image::FillMethod>(f["method"], "method",
                                                           {{"horizontal", Image::FillMethod::Horizontal},
                                                            {"vertical", Image::FillMethod::Vertical},
                                                            {"radial", Image::FillMethod::Radial360}});
            if (f.contains("origin")) img->fillOrigin = Whole(f["origin"], "origin", 0, 3);
            if (f.contains("amount")) img->fillAmount = Number(f["amount"], "amount", 0, 1);
            if (f.contains("clockwise")) img->fillClockwise = Bool(f["clockwise"], "clockwise");
        }
        if (im.contains("outline")) OutlinePart(obj, im["outline"], false);
        if (im.contains("shadow")) OutlinePart(obj, im["shadow"], true);
        if (im.contains("pressed") || im.contains("disabled")) {
            auto* swap = obj->AddComponent<SpriteSwap>();
            swap->image = img;
            // Copied from the image, so "picture" must have been read by now for the control to
            // have its normal look to return to.
            swap->normal = img->sprite;
            if (im.contains("pressed")) swap->pressed = String(im["pressed"], "pressed");
            if (im.contains("disabled")) swap->disabled = String(im["disabled"], "disabled");
            // A key that was left out leaves an empty name, which PictureExists accepts.
            for (const std::string* p : {&swap->pressed, &swap->disabled})
                if (!PictureExists(*p)) Fail("no picture named '" + *p + "'");
        }
    }

    void TextPart(GameObject* obj, const json& v) {
        json tx = v.is_string() ? json{{"literal", v}} : v;
        if (!tx.is_object()) Fail("'text' must be a string or an object");
        CheckKeys(tx, {"key", "literal", "en", "ru", "size", "color", "align", "outline", "shadow", "bold", "wrap",
                       "lineSpacing", "raycast"},
                  "text");
        // Counts the sources of the text, because two at once would leave it open which one wins.
        // "ru" is no source of its own and is refused without "en".
        const int sources = int(tx.contains("key")) + int(tx.contains("literal")) + int(tx.contains("en"));
        if (sources != 1 || (tx.contains("ru") && !tx.contains("en")))
            Fail("'text' needs exactly one of 'key', 'literal' and 'en' (with 'ru')");
        std::optional<Localization::Word> word;
        std::string literal;
        if (tx.contains("key")) {
            const std::string key = String(tx["key"], "key");
            // The table is searched by asking for the key name of each message number in turn; the
            // search ends at the first match. An unknown key is a fault of the node, found before
            // the text component is added.
            for (int w = 0; w < Localization::kWordCount && !word; ++w)
                if (Localization::KeyName(static_cast<Localization::Word>(w)) == key) word = static_cast<Localization::Word>(w);
            if (!word) Fail("no message '" + key + "' in the table");
        } else if (tx.contains("literal")) {
            literal = String(tx["literal"], "literal");
        }
        auto* t = obj->AddComponent<UIText>();
        if (tx.contains("en")) {
            auto* both = obj->AddComponent<TextByLanguage>();
            both->english = String(tx["en"], "en");
            if (tx.contains("ru")) both->russian = String(tx["ru"], "ru");
            both->Apply();
        }
        t->text = literal;
        // Screens centre their text unless "align" says otherwise, so this has to come before that
        // key is read.
        t->alignment = TextAnchor::MiddleCenter;
        if (tx.contains("size")) t->fontSize = Number(tx["size"], "size", 1, 1000);
        if (t->fontSize <= 0) Fail("'size' of a text must be above 0");
        if (tx.contains("color")) t->color = ColorOf(tx["color"], "color");
        if (tx.contains("align")) t->alignment = AlignOf(tx["align"], "align");
        if (tx.contains("bold")) t->bold = Bool(tx["bold"], "bold");
        if (tx.contains("wrap")) t->wrap = Bool(tx["wrap"], "wrap");
        if (tx.contains("lineSpacing")) t->lineSpacing = Number(tx["lineSpacing"], "lineSpacing", 0, 10);
        if (tx.contains("raycast")) t->raycastTarget = Bool(tx["raycast"], "raycast");
        if (tx.contains("outline")) OutlinePart(obj, tx["outline"], false);
        if (tx.contains("shadow")) OutlinePart(obj, tx["shadow"], true);
        TextTail(obj, word);
    }
    // Shared by images and texts, for outline and shadow alike. True takes the defaults, a string
    // sets the colour alone, and an object may set colour and distance.
    void OutlinePart(GameObject* obj, const json& o, bool shadow) {
        const char* key = shadow ? "shadow" : "outline";
        Color c{0, 0, 0, 0.85f};
        float distance = 2;
        if (o.is_boolean()) {
            // False returns before the check for a second effect, so "outline": true beside
            // "shadow": false is accepted.
            if (!o.get<bool>()) return;
        } else if (o.is_string()) {
            c = ColorOf(o, key);
        } else if (o.is_object()) {
            CheckKeys(o, {"color", "distance"}, key);
            if (o.contains("color")) c = ColorOf(o["color"], "color");
            if (o.contains("distance")) distance = Number(o["distance"], "distance");
        } else {
            Fail(std::string("'") + key + "' must be true, a colour or {\"color\", \"distance\"}");
        }
        // One component does both jobs, told apart by its flag. Hence a node with both keys set
        // fails, and so does one whose image and text each ask for an effect.
        if (obj->GetComponent<Outline>()) Fail("a node takes one outline or shadow");
        auto* outline = obj->AddComponent<Outline>();
        outline->effectColor = c;
        // The single distance is applied to both axes with opposite signs: 2 gives {2, -2}.
        outline->effectDistance = {distance, -distance};
        outline->shadow = shadow;
    }
    // Only a text given by "key" has a word here; the others get no Localization component.
    void TextTail(GameObject* obj, std::optional<Localization::Word> word) {
        if (!word) return;
        auto* loc = obj->AddComponent<Localization>();
        loc->word = *word;
        loc->Translate(); // objects built inactive show their text from the start too
    }

    // The part common to buttons, toggles, sliders and input fields. Colours that aren't named
    // keep the component's own value, so a screen may change just one state.
    void Selectable(vm::Selectable* s, const json& n) {
        if (n.contains("interactable")) s->interactable = Bool(n["interactable"], "interactable");
        if (n.contains("colors")) {
            const json& c = n["colors"];
            if (!c.is_object()) Fail("'colors' must be an object");
            CheckKeys(c, {"normal", "highlighted", "pressed", "disabled"}, "colors");
            if (c.contains("normal")) s->colors.normal = ColorOf(c["normal"], "normal");
            if (c.contains("highlighted")) s->colors.highlighted = ColorOf(c["highlighted"], "highlighted");
            if (c.contains("pressed")) s->colors.pressed = ColorOf(c["pressed"], "pressed");
            if (c.contains("disabled")) s->colors.disabled = ColorOf(c["disabled"], "disabled");
        }
    }

    // A reference to another node of the screen, resolved when the whole screen is built.
    void LinkTo(std::vector<Link>& links, GameObject* obj, const json& n, const char* key,
                std::function<void(GameObject*)> set) {
        if (!n.contains(key)) return;
        // Only the name is kept for now. A target is often a child, and children are built after
        // their parent's components, so there may be nothing to point to yet.
        links.push_back({obj, key, String(n[key], key), std::move(set)});
    }

    // Adds the component for the node's kind and reads that kind's keys; a plain "node" matches no
    // branch and gets nothing. Since Node checks keys against one list for all kinds, a key of
    // another kind, such as "isOn" on a button, passes without a message and isn't read.
    void Control(GameObject* obj, const std::string& kind, const json& n, std::vector<Link>& links) {
        std::string arg;
        if (kind == "button") {
            auto* b = obj->AddComponent<Button>();
            Selectable(b, n);
            if (n.contains("onClick")) {
                const std::string name = Handler(n, "onClick", arg);
                // A press carries no value, so there is nothing to put into the arguments besides
                // the text and the node.
                b->AddListener(CallsHandler<>(name, arg, obj, [](HandlerArgs&) {}));
            }
        } else if (kind == "toggle") {
            auto* t = obj->AddComponent<Toggle>();
            Selectable(t, n);
            // Set through the quiet setter and before the listener is added, so the starting state
            // isn't reported to the handler as a change.
            if (n.contains("isOn")) t->SetIsOnWithoutNotify(Bool(n["isOn"], "isOn"));
            // An image is preferred to a text when the target has both. A target with neither
            // leaves the checkmark as it was.
            LinkTo(links, obj, n, "checkmark", [t](GameObject* o) {
                if (auto* g = o->GetComponent<Image>()) t->checkmark = static_cast<Graphic*>(g);
                else if (auto* tx = o->GetComponent<UIText>()) t->checkmark = static_cast<Graphic*>(tx);
            });
            if (n.contains("onChange")) {
                const std::string name = Handler(n, "onChange", arg);
                t->AddListener(CallsHandler<bool>(name, arg, obj, [](HandlerArgs& a, bool on) { a.isOn = on; }));
            }
        } else if (kind == "slider") {
            auto* s = obj->AddComponent<Slider>();
            Selectable(s, n);
            if (n.contains("min")) s->minValue = Number(n["min"], "min");
            if (n.contains("max")) s->maxValue = Number(n["max"], "max");
            // Compares what the slider ends up with, so a screen that gives just one bound has it
            // tested against the component's default for the other. Equal bounds are allowed.
            if (s->minValue > s->maxValue) Fail("'min' must not exceed 'max'");
            if (n.contains("whole")) s->wholeNumbers = Bool(n["whole"], "whole");
            if (n.contains("direction"))
                s->direction = EnumOf<Slider::Direction>(n["direction"], "direction",
                                                        {{"left-to-right", Slider::Direction::LeftToRight},
                                                         {"right-to-left", Slider::Direction::RightToLeft},
                                                         {"bottom-to-top", Slider::Direction::BottomToTop},
                                                         {"top-to-bottom", Slider::Direction::TopToBottom}});
            // Comes after the range and "whole", so the setter works with the final limits.
            if (n.contains("value")) s->SetValueWithoutNotify(Number(n["value"], "value"));
            LinkTo(links, obj, n, "fillRect", [s](GameObject* o) { s->fillRect = RectTransform::Of(o); });
            LinkTo(links, obj, n, "handleRect", [s](GameObject* o) { s->handleRect = RectTransform::Of(o); });
            if (n.contains("onChange")) {
                const std::string name = Handler(n, "onChange", arg);
                s->AddListener(CallsHandler<float>(name, arg, obj, [](HandlerArgs& a, float v) { a.value = v; }));
            }
        } else if (kind == "input") {
            auto* f = obj->AddComponent<InputField>();
            Selectable(f, n);
            if (n.contains("limit")) f->characterLimit = Whole(n["limit"], "limit", 0, 100000);
            if (n.contains("contentType"))
                f->contentType = EnumOf<InputField::ContentType>(n["contentType"], "contentType",
                                                                {{"standard", InputField::ContentType::Standard},
                                                                 {"integer", InputField::ContentType::IntegerNumber},
                                                                 {"decimal", InputField::ContentType::DecimalNumber},
                                                                 {"password", InputField::ContentType::Password}});
            if (n.contains("value")) f->SetTextWithoutNotify(String(n["value"], "value"));
            LinkTo(links, obj, n, "textNode", [f](GameObject* o) { f->textComponent = o->GetComponent<UIText>(); });
            // Tries the text before the image, the reverse of a toggle's checkmark.
            LinkTo(links, obj, n, "placeholder", [f](GameObject* o) {
                if (auto* tx = o->GetComponent<UIText>()) f->placeholder = static_cast<Graphic*>(tx);
                else if (auto* im = o->GetComponent<Image>()) f->placeholder = static_cast<Graphic*>(im);
            });
            // Both events take the edited text and differ just in the list they join. Handler sets
            // or clears "arg" at each call, so the second event can't inherit the argument of the
            // first.
            for (const char* key : {"onChange", "onEndEdit"}) {
                if (!n.contains(key)) continue;
                const std::string name = Handler(n, key, arg);
                auto fn = CallsHandler<const std::string&>(name, arg, obj,
                                                           [](HandlerArgs& a, const std::string& text) { a.text = text; });
                if (std::string(key) == "onChange") f->onValueChanged.push_back(fn);
                else f->onEndEdit.push_back(fn);
            }
        } else if (kind == "colorpicker") {
            // The picker draws itself: it is the node's one graphic.
            if (obj->GetComponent<Graphic>()) Fail("a colour picker takes no 'image' or 'text' of its own");
            auto* p = obj->AddComponent<ColorPicker>();
            if (n.contains("onChange")) {
                const std::string name = Handler(n, "onChange", arg);
                p->AddListener(CallsHandler<Color>(name, arg, obj, [](HandlerArgs& a, Color c) { a.color = c; }));
            }
        } else if (kind == "scroll") {
            // A scroll area has no handler and isn't passed to Selectable, so "interactable" and
            // "colors" have no effect on it.
            auto* s = obj->AddComponent<ScrollRect>();
            if (n.contains("horizontal")) s->horizontal = Bool(n["horizontal"], "horizontal");
            if (n.contains("vertical")) s->vertical = Bool(n["vertical"], "vertical");
            if (n.contains("inertia")) s->inertia = Bool(n["inertia"], "inertia");
            if (n.contains("movement"))
                s->movementType = EnumOf<ScrollRect::MovementType>(n["movement"], "movement",
                                                                  {{"elastic", ScrollRect::MovementType::Elastic},
                                                                   {"clamped", ScrollRect::MovementType::Clamped},
                                                                   {"unrestricted", ScrollRect::MovementType::Unrestricted}});
            LinkTo(links, obj, n, "content", [s](GameObject* o) { s->content = RectTransform::Of(o); });
            LinkTo(links, obj, n, "viewport", [s](GameObject* o) { s->viewport = RectTransform::Of(o); });
        }
    }

    // Creates the group for the type and then sets padding and alignment through the common base.
    // The keys of both families pass the check, but just those of the chosen type are read: a
    // "cell" in a vertical layout changes nothing.
    void LayoutPart(GameObject* obj, const json& l) {
        if (!l.is_object()) Fail("'layout' must be an object");
        CheckKeys(l, {"type", "spacing", "padding", "align", "controlWidth", "controlHeight", "expandWidth",
                      "expandHeight", "cell", "constraint", "count"},
                  "layout");
        // A missing type becomes an empty string and ends in the same error as an unknown one.
        const std::string type = l.contains("type") ? String(l["type"], "type") : "";
        LayoutGroup* group = nullptr;
        if (type == "vertical" || type == "horizontal") {
            // The casts give both sides of the conditional one type; two different pointer classes
            // wouldn't compile there.
            LinearLayoutGroup* g = type == "vertical" ? static_cast<LinearLayoutGroup*>(obj->AddComponent<VerticalLayoutGroup>())
                                                      : static_cast<LinearLayoutGroup*>(obj->AddComponent<HorizontalLayoutGroup>());
            if (l.contains("spacing")) g->spacing = Number(l["spacing"], "spacing");
            if (l.contains("controlWidth")) g->childControlWidth = Bool(l["controlWidth"], "controlWidth");
            if (l.contains("controlHeight")) g->childControlHeight = Bool(l["controlHeight"], "controlHeight");
            if (l.contains("expandWidth")) g->childForceExpandWidth = Bool(l["expandWidth"], "expandWidth");
            if (l.contains("expandHeight")) g->childForceExpandHeight = Bool(l["expandHeight"], "expandHeight");
            group = g;
        } else if (type == "grid") {
            auto* g = obj->AddComponent<GridLayoutGroup>();
            if (l.contains("cell")) g->cellSize = Pair(l["cell"], "cell");
            // A pair here, for the gaps along both axes, whereas the linear layouts take a single
            // number under the same key.
            if (l.contains("spacing")) g->spacing = Pair(l["spacing"], "spacing");
            if (l.contains("constraint"))
                g->constraint = EnumOf<GridLayoutGroup::Constraint>(l["constraint"], "constraint",
                                                                   {{"flexible", GridLayoutGroup::Constraint::Flexible},
                                                                    {"columns", GridLayoutGroup::Constraint::FixedColumnCount},
                                                                    {"rows", GridLayoutGroup::Constraint::FixedRowCount}});
            if (l.contains("count")) g->constraintCount = Whole(l["count"], "count", 0, 1000);
            group = g;
        } else {
            Fail("'type' of a layout must be \"vertical\", \"horizontal\" or \"grid\"");
        }
        // One number pads all sides; a list goes left, right, top, bottom, unlike an image's
        // border.
        if (l.contains("padding")) {
            const json& p = l["padding"];
            if (p.is_number()) {
                const float all = Number(p, "padding");
                group->padding = {all, all, all, all};
            } else if (p.is_array() && p.size() == 4 &&
                       std::all_of(p.begin(), p.end(), [](const json& x) { return x.is_number(); })) {
                group->padding = {Number(p[0], "padding"), Number(p[1], "padding"), Number(p[2], "padding"),
                                  Number(p[3], "padding")};
            } else {
                Fail("'padding' must be a number or four numbers [left, right, top, bottom]");
            }
        }
        if (l.contains("align")) group->childAlignment = AlignOf(l["align"], "align");
    }

    void FitterPart(GameObject* obj, const json& f) {
        if (!f.is_object()) Fail("'fitter' must be an object");
        CheckKeys(f, {"horizontal", "vertical"}, "fitter");
        static const std::map<std::string, ContentSizeFitter::FitMode> modes = {
            {"none", ContentSizeFitter::FitMode::Unconstrained},
            {"min", ContentSizeFitter::FitMode::MinSize},
            {"preferred", ContentSizeFitter::FitMode::PreferredSize}};
        auto* fit = obj->AddComponent<ContentSizeFitter>();
        // The two axes are independent, so a node can fit its height to the content and keep a
        // fixed width.
        if (f.contains("horizontal")) fit->horizontalFit = EnumOf(f["horizontal"], "horizontal", modes);
        if (f.contains("vertical")) fit->verticalFit = EnumOf(f["vertical"], "vertical", modes);
    }

    void ElementPart(GameObject* obj, const json& e) {
        if (!e.is_object()) Fail("'element' must be an object");
        CheckKeys(e, {"ignore", "minWidth", "minHeight", "preferredWidth", "preferredHeight", "flexibleWidth",
                      "flexibleHeight"},
                  "element");
        auto* le = obj->AddComponent<LayoutElement>();
        if (e.contains("ignore")) le->ignoreLayout = Bool(e["ignore"], "ignore");
        // Writes just when the key is there, so the field keeps the default that LayoutElement
        // gives it.
        auto num = [&](const char* key, float& out) {
            if (e.contains(key)) out = Number(e[key], key);
        };
        num("minWidth", le->minWidth);
        num("minHeight", le->minHeight);
        num("preferredWidth", le->preferredWidth);
        num("preferredHeight", le->preferredHeight);
        num("flexibleWidth", le->flexibleWidth);
        num("flexibleHeight", le->flexibleHeight);
    }

    void GroupPart(GameObject* obj, const json& g) {
        if (!g.is_object()) Fail("'group' must be an object");
        CheckKeys(g, {"alpha", "interactable", "blocksRaycasts", "ignoreParentGroups"}, "group");
        auto* cg = obj->AddComponent<CanvasGroup>();
        // The limits are inclusive, so 0 and 1 are valid; 1.5 is a fault of the node and isn't
        // clamped.
        if (g.contains("alpha")) cg->alpha = Number(g["alpha"], "alpha", 0, 1);
        if (g.contains("interactable")) cg->interactable = Bool(g["interactable"], "interactable");
        if (g.contains("blocksRaycasts")) cg->blocksRaycasts = Bool(g["blocksRaycasts"], "blocksRaycasts");
        if (g.contains("ignoreParentGroups")) cg->ignoreParentGroups = Bool(g["ignoreParentGroups"], "ignoreParentGroups");
    }

    // Builds one node and its children; a bad node is logged and left out with its subtree.
    GameObject* Node(const json& n, GameObject* parent, const std::string& path, std::vector<Link>& links,
                     int depth = 1) {
        std::string name = path;
        GameObject* obj = nullptr;
        // Marks where this node's references begin. The tree is built depth first, so what is
        // added from here until the node returns belongs to it or its descendants.
        const size_t linksBefore = links.size();
        try {
            // The root is at depth 1, so depth 32 is still built and the nodes at 33 are dropped.
            // Their parents remain.
            if (depth > kMaxScreenDepth)
                Fail("it lies deeper than " + std::to_string(kMaxScreenDepth) + " levels of nodes");
            if (!n.is_object()) Fail("a node must be a JSON object");
            if (!n.contains("name") || !n["name"].is_string() || n["name"].get<std::string>().empty())
                Fail("a node needs a \"name\"");
            name = n["name"].get<std::string>();
            // Lists the keys of all kinds together. A new key must be added here as well as where
            // it is read, or nodes using it are left out. "comment" is allowed so that a screen
            // can carry notes; it is not read.
            CheckKeys(n, {"name", "kind", "anchor", "anchorMin", "anchorMax", "pivot", "pos", "size", "fill", "inset",
                          "scale", "rotation", "active", "image", "text", "layout", "fitter", "element", "group",
                          "mask", "canvas", "components", "children", "onClick", "onChange", "onEndEdit",
                          "interactable", "colors", "isOn", "checkmark", "min", "max", "whole", "value", "direction",
                          "fillRect", "handleRect", "limit", "contentType", "textNode", "placeholder", "horizontal",
                          "vertical", "movement", "inertia", "content", "viewport", "comment"},
                      "");
            const std::string kind = n.contains("kind") ? String(n["kind"], "kind") : "node";
            static const std::set<std::string> kinds = {"node", "button", "toggle", "slider", "input", "scroll",
                                                        "colorpicker"};
            if (!kinds.count(kind)) Fail("unknown node kind '" + kind + "'");
            // Built switched off and switched on at the end, so its components wake complete.
            obj = Engine::Get().CreateObject(name, parent);
            obj->SetActive(false);
            Rect(obj, n);
            if (n.contains("canvas")) {
                const json& c = n["canvas"];
                if (!c.is_object() || !c.contains("order")) Fail("'canvas' must be {\"order\": N}");
                auto* cv = obj->AddComponent<vm::Canvas>();
                // Goes through Whole, so an order with a fraction or outside these limits drops
                // the node and isn't rounded or cut.
                cv->sortingOrder = Whole(c["order"], "order", -32768, 32767);
                cv->overrideSorting = true;
            }
            if (n.contains("group")) GroupPart(obj, n["group"]);
            if (n.contains("mask") && Bool(n["mask"], "mask")) obj->AddComponent<RectMask>();
            if (n.contains("image")) ImagePart(obj, n["image"]);
            if (n.contains("text")) TextPart(obj, n["text"]);
            // Must follow the image and text parts: the colour picker refuses a node that already
            // has a graphic, and it can see one only if it was added before.
            Control(obj, kind, n, links);
            if (n.contains("layout")) LayoutPart(obj, n["layout"]);
            if (n.contains("fitter")) FitterPart(obj, n["fitter"]);
            if (n.contains("element")) ElementPart(obj, n["element"]);
            if (n.contains("components")) {
                const json& cs = n["components"];
                if (!cs.is_array()) Fail("'components' must be a list of names");
                // Added in the order listed, after the node's own parts, so an extra component
                // finds the image, text and control in place. A name listed twice adds two
                // components.
                for (const json& c : cs) {
                    const std::string cname = String(c, "components");
                    auto it = ComponentTable().find(cname);
                    if (it == ComponentTable().end()) Fail("unknown component '" + cname + "'");
                    it->second(obj);
                }
            }
            if (n.contains("children")) {
                const json& kids = n["children"];
                if (!kids.is_array()) Fail("'children' must be a list of nodes");
                for (size_t i = 0; i < kids.size(); ++i) {
                    std::string childPath = path + "/";
                    // The path is for messages. A child without a usable name is shown by its
                    // place counted from 1, so the first one under "Menu" becomes "Menu/#1".
                    childPath += kids[i].is_object() && kids[i].contains("name") && kids[i]["name"].is_string()
                                     ? kids[i]["name"].get<std::string>()
                                     : "#" + std::to_string(i + 1);
                    // The result is not needed: a failed child has logged its fault and removed
                    // itself, and its siblings are still built.
                    Node(kids[i], obj, childPath, links, depth + 1);
                }
            }
            // Read last, so a wrong value here still drops the node with the children already
            // built.
            const bool active = n.contains("active") ? Bool(n["active"], "active") : true;
            obj->SetActive(active);
            return obj;
        } catch (const BadNode& bad) {
            // Once per fault: a screen built again (another language, another scene) says nothing new.
            static std::set<std::string> told;
            // The set lives as long as the program, and the key joins file, path and fault: two
            // faults in one node found in separate builds are both logged.
            if (told.insert(file + "\n" + path + "\n" + bad.what).second)
                Log::Warn("screen %s, node '%s': %s; the node is left out", file.c_str(), path.c_str(), bad.what.c_str());
            // Must come with the destruction below, because the dropped entries hold pointers into
            // this subtree and BuildFromText would follow them later.
            links.resize(linksBefore);
            // Runs while the parent is still being built, so the failed node must be gone at once
            // and not linger among its children.
            if (obj) Engine::Get().DestroyImmediate(obj);
            return nullptr;
        }
    }
};

// "ok" tells whether the file could be opened. An empty file counts as read and gives an empty
// text, which BuildFromText then refuses as JSON.
std::string ReadFile(const std::filesystem::path& p, bool& ok) {
    std::ifstream in(p, std::ios::binary);
    ok = static_cast<bool>(in);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

std::string Folder() { return ContentPath("content/screens").string(); }

// Builds in two passes: first the tree, then the references between its nodes. Returns null if the
// text or the root node is unusable; faults deeper down cost their own subtree and the rest is
// returned.
GameObject* BuildFromText(const std::string& file, const std::string& text, GameObject* parent, bool checkHandlers) {
    // The flags ask for no exceptions, so bad text gives a discarded value to test for, and for
    // comments in the JSON to be skipped.
    json doc = json::parse(text, nullptr, false, true);
    if (doc.is_discarded()) {
        Log::Warn("screen %s: not valid JSON; the screen is not built", file.c_str());
        return nullptr;
    }
    if (!doc.is_object() || !doc.contains("root")) {
        Log::Warn("screen %s: needs an object with a \"root\" node; the screen is not built", file.c_str());
        return nullptr;
    }
    Builder b;
    b.file = file;
    b.checkHandlers = checkHandlers;
    std::vector<Builder::Link> links;
    // Needed before Node has checked anything, so it is read with care; a root without a string
    // name is called "root" in the messages.
    const std::string rootName =
        doc["root"].is_object() && doc["root"].contains("name") && doc["root"]["name"].is_string()
            ? doc["root"]["name"].get<std::string>()
            : "root";
    GameObject* root = b.Node(doc["root"], parent, rootName, links);
    if (!root) return nullptr;
    for (const auto& link : links) {
        GameObject* owner = link.node;
        // The node's own subtree is searched first and the whole screen after it. Two sliders may
        // thus both have a child named "Fill", and each gets its own.
        GameObject* target = Find(owner, link.target);
        if (!target) target = Find(root, link.target);
        if (!target) {
            Log::Warn("screen %s, node '%s': '%s' names no node '%s'; left unset", file.c_str(), owner->name.c_str(),
                      link.field.c_str(), link.target.c_str());
            // The control stays, with this one reference unset; the target may be missing because
            // its node was left out for a fault.
            continue;
        }
        link.set(target);
    }
    return root;
}

// The shorter form checks handlers, so a control naming an unregistered one is left out.
GameObject* BuildFromText(const std::string& file, const std::string& text, GameObject* parent) {
    return BuildFromText(file, text, parent, true);
}

// An empty folder in the options means the standard one. The name is given without its extension,
// and the file name with it is what the messages show.
GameObject* Build(const std::string& name, GameObject* parent, const BuildOptions& opt) {
    const std::filesystem::path dir = opt.folder.empty() ? std::filesystem::path(Folder()) : std::filesystem::path(opt.folder);
    const std::filesystem::path path = dir / (name + ".json");
    bool ok = false;
    const std::string text = ReadFile(path, ok);
    const std::string file = name + ".json";
    if (!ok) {
        Log::Warn("screen %s: cannot read %s; the screen is not built", file.c_str(), path.string().c_str());
        return nullptr;
    }
    return BuildFromText(file, text, parent, opt.checkHandlers);
}

// Depth first, parents before children, the root itself included. With duplicate names the first
// one in that order wins. A null root gives null, so the result of a failed build can be passed
// in.
GameObject* Find(GameObject* root, const std::string& name) {
    if (!root) return nullptr;
    if (root->name == name) return root;
    for (GameObject* c : root->children())
        if (GameObject* hit = Find(c, name)) return hit;
    return nullptr;
}

// Like Find, but a missing node is logged. The caller must still handle null. A null root stays
// silent here.
GameObject* Require(GameObject* root, const std::string& name) {
    GameObject* hit = Find(root, name);
    if (!hit && root) {
        static std::set<std::string> told;
        // Keyed by names and not by pointers, so a screen that is built again doesn't repeat the
        // message.
        if (told.insert(root->name + "/" + name).second)
            Log::Warn("screen '%s' has no node '%s'; what it shows is left out", root->name.c_str(), name.c_str());
    }
    return hit;
}

namespace {
// The classes a component of a screen node can be taken as: what the loader puts on nodes and
// their bases. A field holding another class has no node to come from.
using KindTest = Component* (*)(Component*);
// Pairs a class with a test that casts a component to it and gives null if it is something else.
// The lambda captures nothing, so it can be stored as a plain function pointer.
template <class T> std::pair<const ComponentKind, KindTest> Kind() {
    return {KindOf<T>(), [](Component* c) -> Component* { return ComponentAs<T>(c); }};
}
// Base classes such as Graphic and Selectable have their own rows, so a field of the base type can
// take an Image or a Button. A class without a row can't be bound: BindVisitor reports its field
// and leaves it unset.
const std::map<ComponentKind, KindTest>& ScreenKinds() {
    static const std::map<ComponentKind, KindTest> kinds = {
        Kind<RectTransform>(), Kind<Canvas>(), Kind<CanvasGroup>(), Kind<RectMask>(), Kind<Graphic>(),
        Kind<Image>(), Kind<UIText>(), Kind<Outline>(), Kind<Selectable>(), Kind<Button>(), Kind<Toggle>(),
        Kind<Slider>(), Kind<InputField>(), Kind<ScrollRect>(), Kind<ColorPicker>(), Kind<LayoutElement>(),
        Kind<HorizontalLayoutGroup>(), Kind<VerticalLayoutGroup>(), Kind<GridLayoutGroup>(),
        Kind<ContentSizeFitter>(), Kind<ButtonBlink>(), Kind<ColorLogoGem>(), Kind<SetHeightToSumOfChildrenHeight>(),
    };
    return kinds;
}

// Fills the reference fields of a component from nodes of the same name. The component's Fields
// method presents them to Visit, lists are announced through BeginList and EndList, and what
// couldn't be filled gathers in "missing". It keeps references to the owner and the names, so it
// must not outlive the call to Bind.
class BindVisitor : public FieldVisitor {
public:
    BindVisitor(const Component& owner, GameObject* root, const BindNames& names)
        : owner_(owner), root_(root), names_(names) {}
    using FieldVisitor::Visit;
    void Visit(const char* name, ObjRef& r) override {
        if (Skipped(name)) return;
        // A field without a node keeps the value it had.
        if (GameObject* o = Node(name)) r = o;
    }
    void Visit(const char* name, CompRefBase& r, ComponentKind kind) override {
        if (Skipped(name)) return;
        GameObject* o = Node(name);
        if (!o) return;
        auto test = ScreenKinds().find(kind);
        std::vector<Component*> all;
        // For a class unknown to the table the list stays empty. The loop below then does nothing,
        // which also keeps it from using the end iterator, and the field is reported.
        if (test != ScreenKinds().end()) o->GetComponents(all);
        for (Component* c : all) // the first that is one, as GetComponent takes it
            if (Component* hit = test->second(c)) {
                // The reference is known here just by its base class, so its handle is written
                // directly as index and generation.
                r.idx = hit->handleIndex();
                r.gen = hit->handleGen();
                return;
            }
        Report(o->name, false);
    }
    // Gets an entry for each failure, whether or not it was logged.
    std::vector<std::string> missing;

protected:
    void BeginList(const char* name, size_t) override {
        // Items are then recognised by carrying the list's own name, and numbering starts again at
        // 0 for each list.
        list_ = name;
        item_ = 0;
    }
    void EndList(const char*) override { list_.clear(); }

private:
    // Fields listed as not on the screen are neither looked up nor counted as missing.
    bool Skipped(const char* name) const {
        const auto& skip = names_.notOnScreen;
        return std::find(skip.begin(), skip.end(), name) != skip.end();
    }
    // The node for a field (or for the next item of the list being visited).
    GameObject* Node(const char* field) {
        field_ = field;
        std::string node = field;
        // There is no break, so if a field is listed twice the last entry wins.
        for (const auto& [f, n] : names_.nodeOf)
            if (f == field) node = n;
        // The number follows the mapped name: a list "slots" mapped to "Slot" looks for "Slot0",
        // "Slot1" and so on. The counter moves on even when a node is missing, so the later items
        // keep their numbers.
        if (!list_.empty() && list_ == field) node += std::to_string(item_++);
        GameObject* o = Find(root_, node);
        if (!o) Report(node, true);
        return o;
    }
    void Report(const std::string& node, bool noNode) {
        // Comes before the early returns, so the caller gets the full list even with no screen or
        // when the warning was already given.
        missing.push_back(node);
        if (!root_) return; // Bind said it once
        static std::set<std::string> told;
        // The key is the class, the screen and the node, without the field: two fields that want
        // the same node give one warning.
        if (!told.insert(std::string(owner_.TypeName()) + "/" + root_->name + "/" + node).second) return;
        if (noNode)
            Log::Warn("screen '%s' has no node '%s' for %s.%s; the field is left unset", root_->name.c_str(),
                      node.c_str(), owner_.TypeName(), field_.c_str());
        else
            Log::Warn("screen '%s': node '%s' has no component of the kind %s.%s holds; the field is left unset",
                      root_->name.c_str(), node.c_str(), owner_.TypeName(), field_.c_str());
    }
    const Component& owner_;
    GameObject* root_;
    const BindNames& names_;
    std::string list_, field_;
    size_t item_ = 0;
};
} // namespace

// With a null root each field that isn't skipped ends up in the result and none is set. An empty
// result means that all the fields asked for were found.
std::vector<std::string> Bind(Component& owner, GameObject* root, const BindNames& names) {
    if (!root) Log::Warn("%s has no screen to take its nodes from; its fields are left unset", owner.TypeName());
    BindVisitor v(owner, root, names);
    owner.Fields(v);
    // The explicit move is needed: this is a member of the visitor and not a local variable, so a
    // plain return would copy it.
    return std::move(v.missing);
}

// Gives the names without extension, as Build expects them. A missing folder gives an empty list,
// and subfolders are not entered.
std::vector<std::string> List(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    const std::filesystem::path dir = folder.empty() ? std::filesystem::path(Folder()) : std::filesystem::path(folder);
    for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
        if (it->path().extension() == ".json") out.push_back(it->path().stem().string());
    // The order of a directory walk is not specified, so sorting keeps the list the same from run
    // to run.
    std::sort(out.begin(), out.end());
    return out;
}

// Reads the optional "preview" part of a screen file, which BuildFromText ignores. An unreadable
// file, bad JSON or a file without that part gives an empty Preview and no message. It looks in
// the standard folder, with no option for another.
Preview ReadPreview(const std::string& name) {
    Preview p;
    bool ok = false;
    const std::string text = ReadFile(std::filesystem::path(Folder()) / (name + ".json"), ok);
    // An unread file becomes a null value and bad JSON a discarded one; neither is an object, so
    // one test below covers both.
    json doc = ok ? json::parse(text, nullptr, false, true) : json();
    if (!doc.is_object() || !doc.contains("preview") || !doc["preview"].is_object()) return p;
    const json& pv = doc["preview"];
    if (pv.contains("background") && pv["background"].is_string()) p.background = pv["background"];
    if (pv.contains("layer") && pv["layer"].is_string()) p.parent = pv["layer"];
    if (pv.contains("show") && pv["show"].is_array())
        for (const json& s : pv["show"])
            if (s.is_string()) p.show.push_back(s);
    if (pv.contains("variants") && pv["variants"].is_array())
        for (const json& v : pv["variants"]) {
            // A variant can't do without a name and is passed over; its other keys are optional.
            if (!v.is_object() || !v.contains("name") || !v["name"].is_string()) continue;
            Preview::Variant var;
            var.name = v["name"];
            if (v.contains("show") && v["show"].is_array())
                for (const json& s : v["show"])
                    if (s.is_string()) var.show.push_back(s);
            // Pairs of node and position. Entries that aren't two numbers are skipped one by one,
            // so the rest of the variant survives.
            if (v.contains("pos") && v["pos"].is_object())
                for (const auto& [node, at] : v["pos"].items())
                    if (at.is_array() && at.size() == 2 && at[0].is_number() && at[1].is_number())
                        var.pos.emplace_back(node, Vec2{at[0].get<float>(), at[1].get<float>()});
            p.variants.push_back(std::move(var));
        }
    // All three keys are needed for a copy to be taken. The count must be an integer and is then
    // held within 0 to 200, so 500 becomes 200 and -3 becomes 0.
    if (pv.contains("copies") && pv["copies"].is_array())
        for (const json& c : pv["copies"])
            if (c.is_object() && c.contains("node") && c["node"].is_string() && c.contains("into") &&
                c["into"].is_string() && c.contains("count") && c["count"].is_number_integer())
                p.copies.push_back({c["node"], c["into"], std::clamp(c["count"].get<int>(), 0, 200)});
    // "screen" and "into" are required, while "mirror" may be left out and then counts as false.
    if (pv.contains("builds") && pv["builds"].is_array())
        for (const json& b : pv["builds"])
            if (b.is_object() && b.contains("screen") && b["screen"].is_string() && b.contains("into") &&
                b["into"].is_string())
                p.builds.push_back({b["screen"], b["into"], b.value("mirror", false)});
    if (pv.contains("texts") && pv["texts"].is_object())
        for (const auto& [node, v] : pv["texts"].items()) {
            // A single string is stored as a list of one, so the reader of the preview has one
            // form to deal with.
            std::vector<std::string> langs;
            if (v.is_string()) langs = {v.get<std::string>()};
            else if (v.is_array())
                for (const json& s : v)
                    if (s.is_string()) langs.push_back(s);
            // A node left without any string gets no entry at all.
            if (!langs.empty()) p.texts.emplace_back(node, langs);
        }
    return p;
}

} // namespace screens
