/*
 * Turns the weapons table, a JSON document, into object templates: one per catalogue position,
 * each with its picture, colliders, muzzle, grip and whatever it launches. BuildWeaponTemplates
 * reads the table and hands each usable row to a Builder. The Builder takes anchor points from the
 * row's SVG picture, lays out children around the grip and copies table values onto components by
 * name. Shells, debris, explosions and the lightning bolt are cached in the Builder and shared
 * between items of one build. A separate part keeps two file-wide templates, a puff and a bullet
 * hole, for surfaces hit by projectiles.
 */
#include "scenes/WeaponTemplates.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <cctype>
#include <cstring>
#include <sstream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/core/ContentFiles.h"
#include "engine/core/ContentNumbers.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics.h"
#include "engine/render/LightningBolt.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TrailRenderer.h"
#include "progression/CatalogueTables.h"
#include "progression/ManagerContent.h"
#include "rules/Names.h"
#include "world/Disassembler.h"
#include "world/Eater.h"
#include "world/Item.h"
#include "world/LightningHitter.h"
#include "world/Projectile.h"
#include "world/ProjectileHitsSurfaceCollisionEffect.h"
#include "world/PutsOnFire.h"

using namespace vm;
using nlohmann::json;

namespace {

// Positions in the table run from 1 to this number and land at index position - 1, so the result
// has this many slots however many rows are usable.
constexpr int kItemCount = 51;
// Converts picture pixels to world units before an item's own scale: a picture 100 pixels wide at
// scale 0.45 comes out 0.45 units wide.
constexpr float kPixelsPerUnit = 100;
constexpr const char* kIconFolder = "content/pictures/catalogue/items/";

json ReadTable(const std::string& relative) {
    return ReadContentTable(relative, LogLevel::Error, "weapons table", "no weapon templates are built");
}

// ---- Reading values ----

// A colour entry: "#rrggbb" or "#rrggbbaa". Anything else keeps the default and is one line naming
// the file and the entry; the templates are built again with every arena, the line is not.
bool ReadColor(const json& v, Color& out, const std::string& file, const std::string& where, const char* key) {
    // The colour counts as read only when this succeeds. Callers use the result to decide whether
    // to assign a tint, so a bad entry leaves the sprite's own colour in place.
    if (ContentColor(v, out)) return true;
    static std::set<std::string> told;
    if (told.insert(file + "/" + where + "/" + key).second)
        Log::Error("weapons table %s: %s value '%s' is %s, not %s; the default is kept", file.c_str(), where.c_str(),
                   key, v.dump().c_str(), kContentColorForm);
    return false;
}

// Both numbers go into a temporary first, so a pair with one bad half leaves the caller's default
// whole rather than half replaced.
bool ReadVec2(const json& v, Vec2& out) {
    Vec2 r;
    if (!v.is_array() || v.size() != 2 || !ContentFloat(v[0], r.x) || !ContentFloat(v[1], r.y)) return false;
    out = r;
    return true;
}

// A missing key, or a table value that is not an object, gives the fallback silently. A key that
// is there but does not hold a usable number also gives the fallback, with an error line. Optional
// entries therefore need no check by the caller.
float Number(const json& obj, const char* key, float fallback) {
    if (!obj.is_object()) return fallback;
    auto it = obj.find(key);
    if (it == obj.end()) return fallback;
    float v = fallback;
    if (!ContentFloat(*it, v)) {
        // The offending value is cut to 40 characters, so a large nested object put where a number
        // belongs does not flood the log.
        Log::Error("weapons table: '%s' = %s is not a number that fits; the default is kept", key,
                   it->dump().substr(0, 40).c_str());
        return fallback;
    }
    return v;
}
// Unlike Number, a value of the wrong type is not reported here: a text "true" or the number 1
// quietly gives the fallback. TableText treats non-text values the same way.
bool Flag(const json& obj, const char* key, bool fallback = false) {
    if (!obj.is_object()) return fallback;
    auto it = obj.find(key);
    return it != obj.end() && it->is_boolean() ? it->get<bool>() : fallback;
}
std::string TableText(const json& obj, const char* key, const std::string& fallback = {}) {
    if (!obj.is_object()) return fallback;
    auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Sets a component's plain fields from a table object, by the names the component lists.
// Keys the component does not list are reported, so a typo in the table does not pass unseen.
class TableFields : public FieldVisitor {
public:
    // The values and the file name are held by reference, so both must outlive the visitor.
    // ApplyValues keeps it as a local, which lasts no longer than its own arguments. The
    // description of the place is stored by value.
    TableFields(const json& values, const std::string& file, std::string where)
        : values_(values), file_(file), where_(std::move(where)) {}
    using FieldVisitor::Visit;

    // The Visit overloads share one pattern: Take marks the name as known and finds its value, a
    // missing value leaves the component's default alone, and a value of the wrong type is
    // reported through Bad. The marking has to happen even when the table has no such key.
    void Visit(const char* name, int& v) override {
        if (const json* j = Take(name); j && !ContentInt(*j, v)) Bad(name, "a whole number");
    }
    void Visit(const char* name, float& v) override {
        if (const json* j = Take(name); j && !ContentFloat(*j, v)) Bad(name, "a number");
    }
    void Visit(const char* name, bool& v) override {
        if (const json* j = Take(name); j && j->is_boolean()) v = j->get<bool>();
        else if (j) Bad(name, "true or false");
    }
    void Visit(const char* name, std::string& v) override {
        if (const json* j = Take(name); j && j->is_string()) v = j->get<std::string>();
        else if (j) Bad(name, "a text");
    }
    void Visit(const char* name, Vec2& v) override {
        if (const json* j = Take(name); j && !ReadVec2(*j, v)) Bad(name, "two numbers");
    }
    void Visit(const char* name, Vec3& v) override {
        const json* j = Take(name);
        if (!j) return;
        // Filled first and copied only when the three numbers have been read, so a damaged entry
        // cannot change part of the vector.
        Vec3 r;
        if (j->is_array() && j->size() == 3 && ContentFloat((*j)[0], r.x) && ContentFloat((*j)[1], r.y) &&
            ContentFloat((*j)[2], r.z))
            v = r;
        else Bad(name, "three numbers");
    }
    void Visit(const char* name, Color& v) override {
        if (const json* j = Take(name)) ReadColor(*j, v, file_, where_, name);
    }

    // Keys nobody asked for.
    void ReportUnknown() const {
        // Call this only after the component has listed its fields. Before that nothing has been
        // marked as seen, and each key in the table would be reported as unknown.
        if (!values_.is_object()) return;
        for (auto it = values_.begin(); it != values_.end(); ++it)
            if (!seen_.count(it.key()))
                Log::Warn("weapons table: %s has no value named '%s'; ignored", where_.c_str(), it.key().c_str());
    }

protected:
    // A list arrives through this call rather than through a plain Visit. Marking its name here
    // keeps ReportUnknown from calling the key a typo.
    void BeginList(const char* name, size_t) override { seen_.insert(name); }

private:
    // Gives a pointer into the table, or null when the key is missing. The name is recorded before
    // the lookup, so seen_ holds what the component asked for, not what the table happened to
    // supply.
    const json* Take(const char* name) {
        seen_.insert(name);
        if (!values_.is_object()) return nullptr;
        auto it = values_.find(name);
        return it == values_.end() ? nullptr : &*it;
    }
    void Bad(const char* name, const char* want) {
        Log::Error("weapons table: %s value '%s' should be %s; the default is kept", where_.c_str(), name, want);
    }
    const json& values_;
    const std::string& file_;
    std::string where_;
    std::set<std::string> seen_;
};

// Does nothing for a null component or for values that are not an object. The order matters:
// Fields makes the component offer its names to the visitor, and only then can the leftover keys
// be told apart.
void ApplyValues(Component* c, const json& values, const std::string& file, const std::string& where) {
    if (!c || !values.is_object()) return;
    TableFields fields(values, file, where);
    c->Fields(fields);
    fields.ReportUnknown();
}

// ---- Pictures ----

// What the builder needs of a weapon picture: its size and its anchor circles, in picture
// pixels with y down.
struct Anchors {
    // Stands in when the picture gives no usable width and height, and is large enough that sizes
    // derived from it are never zero.
    Vec2 size{100, 100};
    bool hasGrip = false, hasGrip2 = false, hasMuzzle = false;
    Vec2 grip, grip2, muzzle;
};

// Each opening tag <name ...> in the text, in order (comments skipped).
template <class Fn>
void ForEachTag(const std::string& text, const char* name, Fn&& fn) {
    const size_t n = std::strlen(name);
    // Steps from one '<' to the next. After a comment the search goes on from its "-->", and after
    // a matching tag from its '>', so text inside either is not taken for a tag. An unclosed
    // comment or tag ends the scan. The view handed to fn points into the text and must not be
    // kept longer than it.
    for (size_t pos = text.find('<'); pos != std::string::npos; pos = text.find('<', pos + 1)) {
        if (text.compare(pos, 4, "<!--") == 0) {
            pos = text.find("-->", pos);
            if (pos == std::string::npos) return;
            continue;
        }
        if (text.compare(pos + 1, n, name) != 0) continue;
        // The character after the name must end it, otherwise a search for "svg" would also accept
        // a longer name that starts with those letters. At the very end of the text a '>' is
        // assumed, which keeps the read within bounds.
        const char after = pos + 1 + n < text.size() ? text[pos + 1 + n] : '>';
        if (!std::isspace(static_cast<unsigned char>(after)) && after != '>' && after != '/') continue;
        const size_t end = text.find('>', pos);
        if (end == std::string::npos) return;
        fn(std::string_view(text).substr(pos, end - pos + 1));
        pos = end;
    }
}

// The value of an attribute of one tag (name="value", after a space, so "stroke-width" is not
// "width"); false when the tag has none.
bool TagAttribute(std::string_view tag, std::string_view name, std::string& out) {
    // Each place where the name occurs is tried until one has a space before it and an equals sign
    // and quote after it. Spaces around the equals sign are allowed, as are both kinds of quote.
    // From cx="30" the result is 30 without the quotes.
    for (size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
        if (at == 0 || !std::isspace(static_cast<unsigned char>(tag[at - 1]))) continue;
        size_t i = at + name.size();
        while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
        if (i >= tag.size() || tag[i] != '=') continue;
        ++i;
        while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
        if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) continue;
        const char quote = tag[i];
        const size_t close = tag.find(quote, i + 1);
        // Without a closing quote the value has no end, so the tag is treated as lacking the
        // attribute instead of taking the rest of its text.
        if (close == std::string_view::npos) return false;
        out.assign(tag.substr(i + 1, close - i - 1));
        return true;
    }
    return false;
}

// Scans the picture's text twice: once for the size on its svg tag, once for the circles whose id
// is grip, grip2 or muzzle. Other circles are ordinary drawing and are passed over. The points
// stay in picture pixels; FromCentre converts them later.
Anchors ReadAnchors(const std::string& picture) {
    Anchors a;
    const auto path = ContentPath(std::string(kIconFolder) + picture + ".svg");
    std::ifstream in(path);
    if (!in) {
        Log::Warn("weapon picture %s not found; its anchors are guessed", path.c_str());
        return a;
    }
    std::stringstream buf;
    buf << in.rdbuf();
    const std::string text = buf.str();
    // The picture's own numbers are checked: a damaged file gives a line, and the builder
    // carries on without the value (a guessed size, an anchor left out).
    constexpr float kMaxPixels = 100000;
    // Writes the result only when the text is a number no larger than the limit in either
    // direction. Sizes must also be above zero, because they scale colliders and offsets; an
    // anchor may be zero or negative, since it can lie on or beyond the picture's edge.
    auto number = [&](const std::string& text, const char* attribute, const char* consequence, bool positive,
                      float& out) {
        float v = 0;
        if (ParseContentFloat(text, v) && std::fabs(v) <= kMaxPixels && (!positive || v > 0)) {
            out = v;
            return true;
        }
        Log::Error("weapon picture %s: %s=\"%s\" is not a number of pixels; %s", path.c_str(), attribute,
                   text.substr(0, 40).c_str(), consequence);
        return false;
    };
    // The first svg tag with both attributes settles the matter, even if its numbers turn out bad,
    // so a nested svg cannot supply the size of the whole picture.
    bool sized = false;
    ForEachTag(text, "svg", [&](std::string_view tag) {
        std::string w, h;
        if (sized || !TagAttribute(tag, "width", w) || !TagAttribute(tag, "height", h)) return;
        sized = true;
        // Width and height are taken together or not at all. With a good width and a damaged
        // height, the size stays at its default instead of mixing a real number with a guessed
        // one.
        Vec2 read = a.size;
        if (number(w, "width", "its size is guessed", true, read.x) && number(h, "height", "its size is guessed", true, read.y))
            a.size = read;
    });
    ForEachTag(text, "circle", [&](std::string_view tag) {
        std::string id, cx, cy;
        if (!TagAttribute(tag, "id", id) || (id != "grip" && id != "grip2" && id != "muzzle")) return;
        // A circle with only one coordinate is ignored without a log line; a coordinate that is
        // present but damaged is reported by the number check below.
        if (!TagAttribute(tag, "cx", cx) || !TagAttribute(tag, "cy", cy)) return;
        const std::string what = "its " + id + " anchor is left out";
        Vec2 p;
        if (!number(cx, (id + " cx").c_str(), what.c_str(), false, p.x) ||
            !number(cy, (id + " cy").c_str(), what.c_str(), false, p.y))
            return;
        // When an id occurs more than once, the last circle with usable numbers wins.
        if (id == "grip") a.grip = p, a.hasGrip = true;
        else if (id == "grip2") a.grip2 = p, a.hasGrip2 = true;
        else a.muzzle = p, a.hasMuzzle = true;
    });
    // Done after the scans, because the centre depends on the size read from the svg tag. With the
    // grip at the centre, the item's picture is not shifted at all.
    if (!a.hasGrip) a.grip = a.size * 0.5f;
    return a;
}

// A picture point relative to the picture's centre, in world units at `scale` (y up).
Vec2 FromCentre(const Anchors& a, Vec2 px, float scale) {
    // Flips y, since pictures count downwards and the world upwards. For a 100 by 60 picture at
    // scale 0.45, the pixel (30, 40) is 20 left of the centre and 10 below it, which gives (-0.09,
    // -0.045).
    return Vec2{px.x - a.size.x * 0.5f, a.size.y * 0.5f - px.y} * (scale / kPixelsPerUnit);
}

// Sets only the sprite, its sorting layer and its order, and returns the renderer so that callers
// can add a tint or a blend mode.
SpriteRenderer* Picture(GameObject* obj, const std::string& sprite, const std::string& layer, int order) {
    auto* sr = obj->AddComponent<SpriteRenderer>();
    sr->sprite = sprite;
    sr->sortingLayerName = layer;
    sr->sortingOrder = order;
    return sr;
}

// ---- The builder ----

class Builder {
public:
    // Needs a running engine; BuildWeaponTemplates checks Engine::Exists before it makes a
    // Builder. The document and the file name are kept by reference and must outlive it.
    Builder(const json& doc, const std::string& file) : doc_(doc), file_(file), engine_(Engine::Get()) {
        defaultScale_ = Number(doc_.value("defaults", json::object()), "pictureScale", 0.45f);
    }

    GameObject* BuildItem(const json& row, int position);

private:
    // What a projectile may borrow from the item that launches it: one whose picture is "@item"
    // takes the item's sprite, scale and size, so a thrown thing looks like the thing in the hand.
    struct ItemLook {
        Anchors anchors;
        std::string sprite;
        float scale = 0.45f;
    };

    // A missing section, or one that is not an object, reads as an empty object, so callers can
    // search the result without a check. The empty object is static because a reference to it is
    // returned.
    const json& Section(const char* name) const {
        static const json empty = json::object();
        auto it = doc_.find(name);
        return it != doc_.end() && it->is_object() ? *it : empty;
    }
    // Returns a pointer into the document, or null after a warning. Callers must handle null: a
    // shell or debris piece is then left out, and an item goes without its projectile.
    const json* Named(const char* section, const std::string& name, const std::string& where) const {
        const json& s = Section(section);
        auto it = s.find(name);
        if (it == s.end() || !it->is_object()) {
            Log::Warn("weapons table: %s names %s '%s', which is not in the table", where.c_str(), section, name.c_str());
            return nullptr;
        }
        return &*it;
    }

    GameObject* Shell(const std::string& name, const std::string& where);
    GameObject* Debris(const std::string& name, const std::string& where);
    GameObject* Explosion(float radius);
    GameObject* Bolt();
    // `entry` names the table's entry for its colour lines: a shared projectile is built once
    // per weapon that fires it.
    GameObject* BuildProjectile(const json& def, const ItemLook& look, const std::string& where, const std::string& entry);
    void AddCollider(GameObject* obj, const json& shape, Vec2 pictureSize, const std::string& where);
    void AddPieces(GameObject* root, const json& breaks, const std::string& where);
    void AddFlameChild(GameObject* root, float size);
    void AddFireParticles(GameObject* root, Vec2 at);

    const json& doc_;
    const std::string& file_;
    Engine& engine_;
    float defaultScale_ = 0.45f;
    // Templates already built, by name, so items that name the same shell or debris share one.
    // Shells and debris have separate maps because one name may stand for different entries in the
    // two sections.
    std::map<std::string, ObjRef> shells_, debris_;
    // Keyed by radius in hundredths of a unit, because floats that differ by a rounding error
    // would make poor keys.
    std::map<int, ObjRef> explosions_;
    ObjRef bolt_;
};

GameObject* Builder::Shell(const std::string& name, const std::string& where) {
    // A cached handle is used only while it still refers to an object; otherwise the template is
    // built again and the entry is replaced below. Debris, Explosion and Bolt follow the same
    // rule.
    if (auto it = shells_.find(name); it != shells_.end() && it->second) return it->second.get();
    const json* def = Named("shells", name, where);
    if (!def) return nullptr;
    GameObject* t = engine_.CreateTemplate(name);
    t->layer = Layers::NameToLayer(Names::Layer::Garbage);
    auto* rb = t->AddComponent<Rigidbody2D>();
    rb->SetMass(Number(*def, "mass", 0.01f));
    Vec2 size{0.12f, 0.05f};
    if (def->contains("size")) ReadVec2((*def)["size"], size);
    t->AddComponent<BoxCollider2D>()->SetSize(size);
    Picture(t, TableText(*def, "picture", "Shell Casing"), Names::Sorting::Garbage, 0);
    shells_[name] = ObjRef(t);
    return t;
}

GameObject* Builder::Debris(const std::string& name, const std::string& where) {
    if (auto it = debris_.find(name); it != debris_.end() && it->second) return it->second.get();
    const json* def = Named("debris", name, where);
    if (!def) return nullptr;
    GameObject* t = engine_.CreateTemplate("Piece " + name);
    t->layer = Layers::NameToLayer(Names::Layer::Garbage);
    auto* rb = t->AddComponent<Rigidbody2D>();
    rb->SetMass(Number(*def, "mass", 0.05f));
    Vec2 size{0.14f, 0.1f};
    if (def->contains("size")) ReadVec2((*def)["size"], size);
    t->AddComponent<BoxCollider2D>()->SetSize(size);
    Picture(t, TableText(*def, "picture", "Debris Glass"), Names::Sorting::Garbage, 0);
    debris_[name] = ObjRef(t);
    return t;
}

GameObject* Builder::Explosion(float radius) {
    // Rounds to the nearest hundredth: a radius of 1.5 gives 150, and so does 1.502. Radii that
    // share a key share a template, sized for whichever was asked for first.
    const int key = static_cast<int>(radius * 100 + 0.5f);
    if (auto it = explosions_.find(key); it != explosions_.end() && it->second) return it->second.get();
    const json& def = Section("effects").value("explosion", json::object());
    GameObject* t = engine_.CreateTemplate("Explosion");
    Picture(t, TableText(def, "picture", "Explosion Flash"), Names::Sorting::Effects, 50);
    // The flash covers the blast: its picture is `span` world units across at scale 1.
    const float span = Number(def, "span", 1.2f);
    // A radius of 1.5 means a blast 3 units across, so with the default span of 1.2 the picture is
    // scaled by 2.5. A span of zero or less would divide by zero or flip the picture, so the scale
    // falls back to 1.
    const float s = span > 0 ? 2 * radius / span : 1;
    t->transform.localScale = {s, s, 1};
    explosions_[key] = ObjRef(t);
    return t;
}

GameObject* Builder::Bolt() {
    if (bolt_) return bolt_.get();
    GameObject* t = engine_.CreateTemplate("Lightning Bolt");
    auto* bolt = t->AddComponent<LightningBolt>();
    bolt->width = 0.035f;
    bolt->glowWidth = 0.3f;
    bolt_ = ObjRef(t);
    return t;
}

// Picks the shape and sizes it from the picture unless the table gives a size. Without one, a
// circle takes half the shorter side as its radius, a capsule 90 percent of each side, and a box
// the "fill" share, 85 percent by default. The material, trigger and offset steps below are common
// to the three shapes.
void Builder::AddCollider(GameObject* obj, const json& shape, Vec2 pictureSize, const std::string& where) {
    const std::string kind = TableText(shape, "shape", "box");
    Collider* c = nullptr;
    if (kind == "circle") {
        auto* circle = obj->AddComponent<CircleCollider2D>();
        circle->SetRadius(Number(shape, "radius", std::min(pictureSize.x, pictureSize.y) * 0.5f));
        c = circle;
    } else if (kind == "capsule") {
        auto* capsule = obj->AddComponent<CapsuleCollider2D>();
        Vec2 size = pictureSize * 0.9f;
        if (shape.contains("size")) ReadVec2(shape["size"], size);
        // The long side decides which way the capsule lies, so this has to come after the table's
        // size has been read. Equal sides count as horizontal.
        capsule->SetDirection(size.x >= size.y ? CapsuleDirection2D::Horizontal : CapsuleDirection2D::Vertical);
        capsule->SetSize(size);
        c = capsule;
    } else {
        if (kind != "box") Log::Warn("weapons table: %s has an unknown collider shape '%s'; a box is used", where.c_str(), kind.c_str());
        auto* box = obj->AddComponent<BoxCollider2D>();
        Vec2 size = pictureSize * Number(shape, "fill", 0.85f);
        if (shape.contains("size")) ReadVec2(shape["size"], size);
        box->SetSize(size);
        c = box;
    }
    Vec2 offset;
    if (shape.contains("offset") && ReadVec2(shape["offset"], offset)) c->SetOffset(offset);
    if (Flag(shape, "trigger")) c->SetIsTrigger(true);
    // Here -1 means "not given", since zero is a meaningful bounciness and friction. A material is
    // made only when at least one is given; the other then becomes 0.4 for friction or 0 for
    // bounciness.
    const float bounce = Number(shape, "bounciness", -1);
    const float friction = Number(shape, "friction", -1);
    if (bounce >= 0 || friction >= 0)
        c->SetSharedMaterial(PhysicsMaterial2D::Create(friction >= 0 ? friction : 0.4f, bounce >= 0 ? bounce : 0));
    if (shape.contains("density")) {
        const float density = Number(shape, "density", -1);
        // A density of zero or less is ignored and the collider keeps the one it has.
        if (density > 0) c->SetDensity(density);
    }
}

void Builder::AddFlameChild(GameObject* root, float size) {
    // The first child: the flame left burning on a limb it sets on fire. Its PutsOnFire is
    // already used, so the copy only marks the limb as burning.
    GameObject* flame = engine_.CreateObject("Flame", root);
    SpriteRenderer* sr = Picture(flame, "Projectile Flame", Names::Sorting::Effects, 5);
    sr->color = {1, 1, 1, 0.9f};
    flame->transform.localScale = {size, size, 1};
    flame->transform.localEulerAngles = {0, 0, 90};
    flame->AddComponent<PutsOnFire>()->done = true;
}

void Builder::AddFireParticles(GameObject* root, Vec2 at) {
    GameObject* fire = engine_.CreateObject("Fire", root);
    fire->transform.localPosition = {at.x, at.y, 0};
    auto* ps = fire->AddComponent<ParticleSystem>();
    ps->picture = "Soft Dot";
    ps->rateOverTime = 40;
    ps->startLifetime = {0.25f, 0.5f};
    ps->startSpeed = {0.3f, 0.9f};
    ps->startSize = {0.08f, 0.16f};
    ps->startColor = {1, 0.85f, 0.3f, 1};
    ps->startColorMax = {1, 0.45f, 0.1f, 1};
    ps->colorAtEnd = {1, 0.3f, 0.1f, 0};
    ps->sizeAtEnd = 0.3f;
    ps->shapeRadius = 0.08f;
    ps->shapeArc = 60;
    ps->shapeDirection = 90;
    // In world space the particles stay where they were given off, so fire on a moving object
    // leaves a trail instead of travelling rigidly with it.
    ps->simulationSpace = SimulationSpace::World;
    ps->blend = BlendMode::Additive;
}

// Puts ready-made pieces under the root and adds the Disassembler that holds the breaking
// settings. When the debris name is unknown, piece is null and the loop makes no copies, but the
// Disassembler is still added.
void Builder::AddPieces(GameObject* root, const json& breaks, const std::string& where) {
    const std::string kind = TableText(breaks, "debris", "glass");
    GameObject* piece = Debris(kind, where);
    const int count = static_cast<int>(Number(breaks, "pieces", 4));
    const bool burning = Flag(breaks, "burning");
    const Vec2 spread{Number(breaks, "spreadX", 0.15f), Number(breaks, "spreadY", 0.08f)};
    for (int i = 0; piece && i < count; ++i) {
        GameObject* copy = engine_.Instantiate(piece, root);
        copy->name = "Piece";
        // Spreads the pieces evenly from left to right. Four pieces with a spread of 0.15 land at
        // x = -0.15, -0.05, 0.05 and 0.15, alternating below and above the middle and each turned
        // 40 degrees further. A single piece takes f = 0.5 and sits at x = 0, which also avoids
        // dividing by zero.
        const float f = count > 1 ? static_cast<float>(i) / static_cast<float>(count - 1) : 0.5f;
        copy->transform.localPosition = {-spread.x + 2 * spread.x * f, (i % 2 ? spread.y : -spread.y), 0};
        copy->transform.localEulerAngles = {0, 0, 40.0f * static_cast<float>(i)};
        if (burning) {
            // A burning piece sets the first limb that touches it on fire.
            GameObject* flame = engine_.CreateObject("Flame", copy);
            // The flame gets the projectile layer although the piece carrying it is on the garbage
            // layer, so its trigger follows the contact rules for projectiles rather than those
            // for debris.
            flame->layer = Layers::NameToLayer(Names::Layer::Projectile);
            auto* trigger = flame->AddComponent<CircleCollider2D>();
            trigger->SetRadius(0.12f);
            trigger->SetIsTrigger(true);
            Picture(flame, "Projectile Flame", Names::Sorting::Effects, 5)->color = {1, 1, 1, 0.85f};
            flame->transform.localScale = {0.6f, 0.6f, 1};
            flame->transform.localEulerAngles = {0, 0, 90};
            flame->AddComponent<PutsOnFire>();
        }
        // The pieces stay inactive inside the whole object, so they are neither drawn nor hit
        // while it is unbroken.
        copy->SetActive(false);
    }
    auto* d = root->AddComponent<Disassembler>();
    d->firmness = Number(breaks, "firmness", 3);
    d->ignoreFirstCollision = Flag(breaks, "ignoreFirstCollision");
    d->destructionSounds = TableText(breaks, "sound", "Object Break");
    d->garbageVelocity = Number(breaks, "garbageVelocity", 3);
    d->garbageAngularVelocity = Number(breaks, "garbageAngularVelocity", 1500);
}

// Builds what an item launches, along one of three paths chosen by "object". An eater returns
// early with only a trail and its own component. A hitter gets the body and colliders, then
// lightning. Anything else becomes a Projectile, possibly with an explosion and pieces. The result
// is not cached, since it can depend on the look of the item that launches it.
GameObject* Builder::BuildProjectile(const json& def, const ItemLook& look, const std::string& where,
                                     const std::string& entry) {
    const std::string object = TableText(def, "object", "projectile");
    std::string sprite = TableText(def, "picture");
    float scale = Number(def, "pictureScale", 1);
    Vec2 pictureSize{0.2f, 0.1f};
    if (sprite == "@item") {
        sprite = look.sprite;
        // Here "pictureScale" is relative to the item: an item at 0.45 with a value of 2 gives
        // 0.9, so a picture 100 pixels wide becomes 0.9 units wide.
        scale = look.scale * Number(def, "pictureScale", 1);
        pictureSize = look.anchors.size * (scale / kPixelsPerUnit);
    } else if (def.contains("pictureSize")) {
        Vec2 px;
        if (ReadVec2(def["pictureSize"], px)) pictureSize = px * (scale / kPixelsPerUnit);
    }

    GameObject* t = engine_.CreateTemplate(TableText(def, "name", where + " Shot"));
    const bool isProjectile = object == "projectile";
    t->tag = isProjectile ? Names::Tag::Projectile : Names::Tag::Untagged;
    t->layer = Layers::NameToLayer(Names::Layer::Projectile);

    // Children in a fixed order: the flame a fire projectile leaves on limbs comes first.
    if (Flag(def, "flame")) AddFlameChild(t, Number(def, "flameSize", 0.6f));
    if (!sprite.empty()) {
        // The picture is a child so that its scale applies to it alone. Colliders are sized in
        // world units with the scale already worked in, and scaling the root would apply it a
        // second time.
        GameObject* pic = engine_.CreateObject("Picture", t);
        pic->transform.localScale = {scale, scale, 1};
        SpriteRenderer* sr = Picture(pic, sprite, Names::Sorting::Projectile, 0);
        Color tint;
        if (def.contains("color") && ReadColor(def["color"], tint, file_, entry, "color")) sr->color = tint;
        if (def.contains("blend") && def["blend"] == "additive") sr->blend = BlendMode::Additive;
    }

    if (object == "eater") {
        auto* trail = t->AddComponent<TrailRenderer>();
        trail->time = 0.35f;
        trail->startWidth = 0.12f;
        trail->sortingLayerName = Names::Sorting::Projectile;
        auto* e = t->AddComponent<Eater>();
        ApplyValues(e, def.value("values", json::object()), file_, where + " eater");
        return t;
    }

    const json& body = def.value("body", json::object());
    auto* rb = t->AddComponent<Rigidbody2D>();
    rb->SetGravityScale(Number(body, "gravityScale", 1));
    // A mass in the table is used as it stands; without one the body is switched to automatic
    // mass.
    if (body.contains("mass")) rb->SetMass(Number(body, "mass", 0.1f));
    else rb->SetUseAutoMass(true);
    rb->SetDrag(Number(body, "drag", 0));
    rb->SetAngularDrag(Number(body, "angularDrag", 0.05f));
    // On unless the table turns it off. A fast, small shot could otherwise be in front of a thin
    // surface at one physics step and behind it at the next, with no contact found.
    if (Flag(body, "continuous", true)) rb->SetCollisionDetectionMode(CollisionDetectionMode2D::Continuous);
    rb->interpolation = RigidbodyInterpolation2D::Interpolate;

    // A copy, because the tip handling below may write a size and an offset into it, and the table
    // must stay as it was for the next weapon that uses the entry.
    json shape = def.value("collider", json::object());
    const bool hasTip = def.contains("tip") && def["tip"].is_object();
    const float tipLength = hasTip ? Number(def["tip"], "length", 0.25f) * pictureSize.x : 0;
    if (hasTip && TableText(shape, "shape", "box") == "box" && !shape.contains("size")) {
        // The handle only: whatever meets a limb with the sharp end meets it with the tip.
        const float fill = Number(shape, "fill", 0.85f);
        // For a picture 0.45 wide with the default tip length of 0.25, the tip takes 0.1125. The
        // handle is then 0.3375 wide and shifted 0.05625 to the left, so it runs from -0.225 to
        // 0.1125, exactly where an unshifted tip begins.
        shape["size"] = {pictureSize.x - tipLength, pictureSize.y * fill};
        shape["offset"] = {-tipLength * 0.5f, 0.0f};
    }
    if (Flag(shape, "sticky")) {
        // Sticky all over: the one collider is the sharp part.
        GameObject* sticky = engine_.CreateObject("Sticky", t);
        sticky->tag = Names::Tag::Damager;
        sticky->layer = t->layer;
        AddCollider(sticky, shape, pictureSize, where);
    } else {
        AddCollider(t, shape, pictureSize, where);
    }
    if (def.contains("tip")) {
        const json& tip = def["tip"];
        const float length = tipLength;
        const float height = Number(tip, "height", 0.5f) * pictureSize.y;
        GameObject* blade = engine_.CreateObject("Tip", t);
        blade->tag = Names::Tag::Damager;
        blade->layer = t->layer;
        // Centres the tip half its length in from the picture's right edge, so the two ends line
        // up. In the example of the handle above it covers 0.1125 to 0.225. "shift" and "rise"
        // move it from there.
        blade->transform.localPosition = {pictureSize.x * 0.5f - length * 0.5f + Number(tip, "shift", 0), Number(tip, "rise", 0), 0};
        blade->AddComponent<BoxCollider2D>()->SetSize({length, height});
    }
    if (def.contains("area")) {
        GameObject* area = engine_.CreateObject("Area", t);
        area->layer = t->layer;
        auto* circle = area->AddComponent<CircleCollider2D>();
        circle->SetRadius(Number(def["area"], "radius", 1));
        circle->SetIsTrigger(true);
    }
    if (def.contains("trail")) {
        const json& tr = def["trail"];
        auto* trail = t->AddComponent<TrailRenderer>();
        trail->time = Number(tr, "time", 0.12f);
        trail->startWidth = Number(tr, "width", 0.05f);
        trail->endWidth = 0;
        Color c{1, 1, 1, 0.6f};
        if (tr.contains("color")) ReadColor(tr["color"], c, file_, entry, "trail color");
        trail->startColor = c;
        // The tail keeps the same colour with no opacity, so the trail fades out without changing
        // hue. This must follow the reading of the table's colour.
        trail->endColor = {c.r, c.g, c.b, 0};
        trail->sortingLayerName = Names::Sorting::Projectile;
        trail->sortingOrder = -1;
    }
    if (Flag(def, "fireParticles")) AddFireParticles(t, {0, 0});

    if (object == "hitter") {
        auto* h = t->AddComponent<LightningHitter>();
        // The bolt template is shared by the hitters of this Builder, while the values applied
        // next belong to this one alone.
        h->boltTemplate = ObjRef(Bolt());
        ApplyValues(h, def.value("values", json::object()), file_, where + " lightning");
        return t;
    }

    auto* p = t->AddComponent<Projectile>();
    // Must come before the explosion is chosen: the flags and the grenade radius tested below may
    // have just been set from the table.
    ApplyValues(p, def.value("values", json::object()), file_, where + " projectile");
    // An explicit "explosion" number sets the radius. Without one, an explosive projectile with an
    // area uses the area's radius, so the flash matches the trigger circle, and others use
    // grenadeRadius. The contains check has to precede def["area"], because reading a missing key
    // of a constant json object is not allowed.
    if (p->isGrenade || p->isExplosive || def.contains("explosion"))
        p->explosion = ObjRef(Explosion(Number(def, "explosion", p->isExplosive && def.contains("area")
                                                                     ? Number(def["area"], "radius", p->grenadeRadius)
                                                                     : p->grenadeRadius)));
    if (def.contains("breaks")) AddPieces(t, def["breaks"], where);
    return t;
}

// Works outwards from the grip: the picture is read first, since its anchors place the muzzle, the
// second grip, the ejector and the flash. The Item component comes after those children, and the
// projectile last, because it may reuse the look worked out here.
GameObject* Builder::BuildItem(const json& row, int position) {
    const std::string name = TableText(row, "name");
    const std::string where = "item " + std::to_string(position) + " (" + name + ")";
    const std::string kind = TableText(row, "kind", "firearm");

    ItemLook look;
    look.sprite = TableText(row, "picture", "Icon " + name);
    look.scale = Number(row, "scale", defaultScale_);
    look.anchors = ReadAnchors(look.sprite);
    const Anchors& a = look.anchors;
    const float s = look.scale;
    // The grip sits on the item's origin, so the hand holds it where the picture says.
    const Vec2 gripOffset = FromCentre(a, a.grip, s);
    // Gives a picture point relative to the grip. For a 100 by 60 picture at scale 0.45 with the
    // grip at (30, 40), a muzzle at (90, 20) lies at (0.18, 0.045) from the centre and so at
    // (0.27, 0.09) on the item.
    auto toItem = [&](Vec2 px) { return FromCentre(a, px, s) - gripOffset; };

    GameObject* t = engine_.CreateTemplate(name);
    const bool melee = kind == "melee";
    t->tag = melee ? Names::Tag::Melee : Names::Tag::Item;
    t->layer = Layers::NameToLayer(melee ? Names::Layer::Melee : Names::Layer::Item);

    GameObject* pic = engine_.CreateObject("Picture", t);
    pic->tag = Names::Tag::Item;
    // Moving the picture by the opposite of the grip's offset brings the grip pixel onto the
    // origin. With an offset of (-0.09, -0.045) the picture's centre goes to (0.09, 0.045).
    pic->transform.localPosition = {-gripOffset.x, -gripOffset.y, 0};
    pic->transform.localScale = {s, s, 1};
    Picture(pic, look.sprite, Names::Sorting::PlayerLimb, 0);

    // The body of the item, for contacts and for lying loose.
    const Vec2 pictureSize = a.size * (s / kPixelsPerUnit);
    {
        json shape = row.value("collider", json::object());
        // The collider is centred on the picture, not on the grip, unless the table gives an
        // offset. Without this line a weapon held at one end would have its box around the hand.
        if (!shape.contains("offset")) shape["offset"] = {-gripOffset.x, -gripOffset.y};
        AddCollider(t, shape, pictureSize, where);
    }

    if (a.hasMuzzle) {
        GameObject* muzzle = engine_.CreateObject(Names::Object::Muzzle, t);
        const Vec2 m = toItem(a.muzzle);
        muzzle->transform.localPosition = {m.x, m.y, 0};
    } else if (kind != "melee") {
        // A throwable flies from where its picture is, so the thrown copy does not jump.
        GameObject* muzzle = engine_.CreateObject(Names::Object::Muzzle, t);
        muzzle->transform.localPosition = {-gripOffset.x, -gripOffset.y, 0};
    }
    // Read straight from the table because the Item component does not exist yet at this point;
    // the same value reaches it later through ApplyValues.
    const bool twoHanded = Flag(row.value("values", json::object()), "isTwoHanded");
    if (a.hasGrip2 || twoHanded) {
        // A two-handed picture without a second grip is held halfway to its muzzle.
        GameObject* grip = engine_.CreateObject(Names::Object::Grip, t);
        // The picture's own second grip comes first, then the point halfway to the muzzle, and
        // without either a point to the right of the origin by 0.3 of the picture's width.
        const Vec2 g = a.hasGrip2 ? toItem(a.grip2) : (a.hasMuzzle ? toItem(a.muzzle) * 0.5f : Vec2{pictureSize.x * 0.3f, 0});
        grip->transform.localPosition = {g.x, g.y, 0};
    }

    auto* item = t->AddComponent<Item>();
    item->cataloguePosition = position;
    if (kind == "firearm") {
        item->isWeapon = true;
    } else if (kind == "throwable" || kind == "oneThrow" || kind == "fireball") {
        item->isThrowable = true;
        item->isOneThrowThrowable = kind == "oneThrow";
        item->isFireball = kind == "fireball";
    } else if (kind == "melee") {
        item->isMelee = true;
    } else if (kind == "tesler") {
        item->isWeapon = true;
        item->tesler = true;
    } else if (kind == "eater") {
        item->isWeapon = true;
        item->eater = true;
    } else {
        Log::Warn("weapons table: %s has an unknown kind '%s'; it is built as a firearm", where.c_str(), kind.c_str());
        item->isWeapon = true;
    }
    // Applied after the kind has set its flags, so a value in the table that names the same field
    // overrides what the kind chose.
    ApplyValues(item, row.value("values", json::object()), file_, where);

    if (row.contains("shells")) {
        const json& sh = row["shells"];
        // Starts 45 percent of the way from the grip to the muzzle and goes up by 0.3 of the
        // picture's height. With the muzzle at (0.27, 0.09) and a picture 0.27 high, the ejector
        // sits at (0.1215, 0.1215). Without a muzzle it is straight above the grip.
        Vec2 e = a.hasMuzzle ? (toItem(a.muzzle) * 0.45f) : Vec2{};
        e.y += pictureSize.y * 0.3f;
        GameObject* ejector = engine_.CreateObject(Names::Object::Ejector, t);
        ejector->transform.localPosition = {e.x, e.y, 0};
        if (sh.contains("single") && sh["single"].is_string())
            item->containerTemplate = ObjRef(Shell(sh["single"].get<std::string>(), where));
        // Entries that are not text, or that name an unknown shell, are left out, so the list
        // holds only templates that were found.
        if (sh.contains("list") && sh["list"].is_array())
            for (const auto& n : sh["list"])
                if (n.is_string())
                    if (GameObject* shell = Shell(n.get<std::string>(), where)) item->containerTemplates.emplace_back(shell);
        item->containerVelocity = Number(sh, "velocity", 3);
        item->containerAngularVelocity = Number(sh, "angularVelocity", 720);
    }

    // Needs a muzzle marked in the picture; the muzzle object made for pictures without one does
    // not count, and no flash is built for them.
    if (row.contains("muzzleFlash") && a.hasMuzzle) {
        GameObject* flashObj = engine_.CreateObject("Muzzle Flash", t);
        flashObj->tag = Names::Tag::Item;
        // A table value of 2 gives a scale of 1 and puts the flash 0.22 in front of the muzzle; a
        // value of 1 halves both, so the flash keeps its place relative to its own size.
        const float fs = Number(row, "muzzleFlash", 1) * 0.5f;
        const Vec2 m = toItem(a.muzzle);
        flashObj->transform.localPosition = {m.x + 0.22f * fs, m.y, 0};
        flashObj->transform.localScale = {fs, fs, 1};
        SpriteRenderer* flash = Picture(flashObj, TableText(Section("effects").value("muzzleFlash", json::object()), "picture", "Muzzle Flash"),
                                        Names::Sorting::PlayerLimb, 1);
        Color tint;
        if (row.contains("muzzleFlashColor") && ReadColor(row["muzzleFlashColor"], tint, file_, where, "muzzleFlashColor"))
            flash->color = tint;
        flash->blend = BlendMode::Additive;
        item->muzzleFlash = flash;
    }

    if (row.contains("fireParticles")) AddFireParticles(t, {0, pictureSize.y * 0.1f});

    if (row.contains("breaks")) {
        // A part of its own keeps the item's "Item" tag and layer once it lies loose, so a shot
        // can still find it.
        GameObject* body = engine_.CreateObject("Body", t);
        body->tag = Names::Tag::Item;
        body->layer = Layers::NameToLayer(Names::Layer::Item);
        // This part takes 60 percent of the picture, less than the 85 percent an ordinary box
        // covers by default, and is centred on the picture like the main collider.
        json shape = json::object();
        shape["fill"] = 0.6;
        shape["offset"] = {-gripOffset.x, -gripOffset.y};
        AddCollider(body, shape, pictureSize, where);
        AddPieces(t, row["breaks"], where);
    }

    // What it launches.
    if (row.contains("projectile")) {
        const json* def = nullptr;
        // Declared outside the block that fills it, because def may point to it and is still used
        // in the BuildProjectile call.
        json merged;
        std::string entry = where + " projectile";
        if (row["projectile"].is_string()) {
            entry = "projectile '" + row["projectile"].get<std::string>() + "'";
            def = Named("projectiles", row["projectile"].get<std::string>(), where);
        } else if (row["projectile"].is_object()) {
            def = &row["projectile"];
        }
        // Lets one weapon adjust a shared projectile. The entry is copied, the row's values are
        // laid over the copy's and win where a key is in both, and the table's own entry stays
        // unchanged for other weapons.
        if (def && row.contains("projectileValues") && row["projectileValues"].is_object()) {
            merged = *def;
            json values = merged.value("values", json::object());
            for (auto it = row["projectileValues"].begin(); it != row["projectileValues"].end(); ++it)
                values[it.key()] = it.value();
            merged["values"] = values;
            def = &merged;
        }
        if (def) item->projectileTemplate = ObjRef(BuildProjectile(*def, look, name, entry));
    }
    // Checked after the values and the projectile are in place. It covers a row with no projectile
    // as well as one whose projectile name was not found.
    if (item->projectilesPerShot > 0 && !item->projectileTemplate)
        Log::Warn("weapons table: %s launches %d projectiles but has none", where.c_str(), item->projectilesPerShot);
    return t;
}

} // namespace

// Returns kItemCount handles whatever happens; a slot stays empty when there is no engine, no item
// list or no usable row for it, so callers must test a handle before using it.
std::vector<ObjRef> BuildWeaponTemplates(const std::string& tablePath) {
    std::vector<ObjRef> out(kItemCount);
    if (!Engine::Exists()) return out;
    const json doc = ReadTable(tablePath);
    auto items = doc.find("items");
    if (items == doc.end() || !items->is_array()) {
        // Logged only for a document that was read as an object but lacks the list. A failed read
        // has its own message in ReadTable.
        if (doc.is_object()) Log::Error("weapons table %s has no item list", tablePath.c_str());
        return out;
    }
    const auto catalogue = CatalogueTables::Items();
    // One Builder serves the whole table, which is what lets rows share shells, debris and
    // explosions. It is made anew on each call, so nothing carries over from an earlier build.
    Builder builder(doc, tablePath);
    for (const auto& row : *items) {
        int position = 0;
        if (!row.is_object() || !row.contains("position") || !ContentInt(row["position"], position)) {
            Log::Warn("weapons table: a row without a catalogue position is skipped");
            continue;
        }
        if (position < 1 || position > kItemCount) {
            Log::Warn("weapons table: position %d is outside 1..%d; skipped", position, kItemCount);
            continue;
        }
        // Works because a filled slot marks a position as taken. Checking before the build also
        // avoids creating a template that nothing would refer to.
        if (out[static_cast<size_t>(position - 1)]) {
            Log::Warn("weapons table: position %d appears twice; the first row is kept", position);
            continue;
        }
        const std::string name = TableText(row, "name");
        // The catalogue is indexed by the position itself, while the result uses position - 1. A
        // name that differs only gives a warning, and the row is still built.
        if (static_cast<size_t>(position) < catalogue.size() && name != catalogue[static_cast<size_t>(position)].names.unlockName)
            Log::Warn("weapons table: position %d is '%s' in the catalogue, not '%s'", position,
                      catalogue[static_cast<size_t>(position)].names.unlockName, name.c_str());
        if (GameObject* t = builder.BuildItem(row, position)) out[static_cast<size_t>(position - 1)] = ObjRef(t);
    }
    for (int i = 0; i < kItemCount; ++i)
        if (!out[static_cast<size_t>(i)]) Log::Warn("weapons table: no template for catalogue position %d", i + 1);
    return out;
}

// Replaces the whole list in the content, including with empty handles when the table cannot be
// used.
void BuildWeaponTemplates(ManagerContent& content, const std::string& tablePath) {
    content.itemsTemplates = BuildWeaponTemplates(tablePath);
}

namespace {
// Kept for the whole file so that surfaces share one puff and one hole. They outlast a single
// arena, which is why the functions below check what a handle refers to and not just that it is
// set.
ObjRef g_surfacePuff, g_surfaceHole;
} // namespace

// Only looks and builds nothing. Both handles must refer to templates carrying the expected names;
// a live handle to some other object counts as not built.
bool ProjectileSurfaceTemplatesBuilt() {
    const GameObject* puff = g_surfacePuff.get();
    const GameObject* hole = g_surfaceHole.get();
    return puff && puff->isTemplate() && puff->name == "Surface Puff" && hole && hole->isTemplate() &&
           hole->name == "Bullet Hole";
}

// Built with the first arena that needs them.
void BuildProjectileSurfaceTemplates() {
    ObjRef& puff = g_surfacePuff;
    ObjRef& hole = g_surfaceHole;
    Engine& e = Engine::Get();
    // Handles kept from an earlier engine may name other objects in this one.
    if (!puff || !puff->isTemplate() || puff->name != Names::Object::SurfacePuff) {
        GameObject* t = e.CreateTemplate(Names::Object::SurfacePuff);
        auto* ps = t->AddComponent<ParticleSystem>();
        ps->looping = false;
        ps->duration = 0.3f;
        // With no steady rate the particles come from the burst alone, so each puff is a single
        // cloud rather than a stream.
        ps->rateOverTime = 0;
        ps->bursts = {ParticleBurst{0, 6}};
        ps->picture = "Smoke Puff";
        ps->startLifetime = {0.25f, 0.5f};
        ps->startSpeed = {0.4f, 1.2f};
        ps->startSize = {0.08f, 0.18f};
        ps->startColor = {0.85f, 0.82f, 0.78f, 0.8f};
        ps->colorAtEnd = {1, 1, 1, 0};
        ps->simulationSpace = SimulationSpace::World;
        // A puff does not loop and is set to destroy itself once it stops, so hits do not leave
        // finished particle objects behind.
        ps->stopAction = StopAction::Destroy;
        ps->sortingLayerName = Names::Sorting::Effects;
        puff = ObjRef(t);
    }
    // Checked apart from the puff, so when only one of the two is gone the other is kept.
    if (!hole || !hole->isTemplate() || hole->name != Names::Object::BulletHole) {
        GameObject* t = e.CreateTemplate(Names::Object::BulletHole);
        Picture(t, "Bullet Hole", Names::Sorting::Default, 5);
        hole = ObjRef(t);
    }
}

// May be called repeatedly for one surface: a surface that already has the effect is left as it
// is, and null is ignored.
void AddProjectileSurfaceEffect(GameObject* surface) {
    if (!surface || surface->GetComponent<ProjectileHitsSurfaceCollisionEffect>()) return;
    // Must run before the handles are copied into the effect below, or the first surface would be
    // given empty ones. When both templates are already there it changes nothing.
    BuildProjectileSurfaceTemplates();
    const ObjRef& puff = g_surfacePuff;
    const ObjRef& hole = g_surfaceHole;
    auto* fx = surface->AddComponent<ProjectileHitsSurfaceCollisionEffect>();
    fx->particlesTemplate = puff;
    fx->graphicsTemplate = hole;
    fx->graphicsColor = {1, 1, 1, 0.8f};
    fx->penetrationSounds = "Penetration";
}
