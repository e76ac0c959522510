/*
 * Turns a skeleton description into the template object of a fighter and wires its pieces into one
 * Character component. Load() reads the JSON into plain data, Valid() checks it, and the built-in
 * doll stands in when either step fails. The builder then makes the object tree first, because
 * bodies, hinges, overlays, gems and arms are looked up in it by field name, such as "chest". The
 * overload without arguments keeps the finished template for as long as the current engine lives.
 */
#include "scenes/FighterTemplate.h"
#include "fighters/Emoji.h"
#include "engine/core/ContentFiles.h"
#include "engine/core/ContentNumbers.h"

#include "rules/Names.h"
#include "world/Rope.h"

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/anim/Animator.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics2D.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/SpriteRenderer.h"
#include "fighters/Arm.h"
#include "fighters/Character.h"
#include "fighters/Limb.h"

namespace {

using vm::Vec2;

const char* const kSkeletonPath = "content/fighter/skeleton.json";

// Ties a part's field name in the data to the Character member that receives the part's object.
struct FieldSlot {
    const char* field;
    vm::ObjRef Character::*member;
};
// Valid() wants each of these rows exactly once, so a new row makes every skeleton without that
// part invalid, BuiltIn() included. The number in the "expected 17 parts" message is plain text
// and has to follow this table.
const FieldSlot kFields[] = {
    {"hips", &Character::hips},
    {"spine", &Character::spine},
    {"chest", &Character::chest},
    {"neck", &Character::neck},
    {"head", &Character::head},
    {"backUpperArm", &Character::backUpperArm},
    {"backForearm", &Character::backForearm},
    {"backHand", &Character::backHand},
    {"frontUpperArm", &Character::frontUpperArm},
    {"frontForearm", &Character::frontForearm},
    {"frontHand", &Character::frontHand},
    {"backThigh", &Character::backThigh},
    {"backShin", &Character::backShin},
    {"backFoot", &Character::backFoot},
    {"frontThigh", &Character::frontThigh},
    {"frontShin", &Character::frontShin},
    {"frontFoot", &Character::frontFoot},
};

// The size is the full width and height, and the angle is in degrees; AddCollider() halves the one
// and converts the other.
FighterSkeleton::Shape Box(Vec2 center, Vec2 size, float angle) {
    FighterSkeleton::Shape s;
    s.type = "box";
    s.center = center;
    s.size = size;
    s.angle = angle;
    return s;
}
// a and b are the centres of the round ends, not the tips, so the whole shape is longer than the
// segment by twice the radius.
FighterSkeleton::Shape Capsule(Vec2 a, Vec2 b, float radius) {
    FighterSkeleton::Shape s;
    s.type = "capsule";
    s.a = a;
    s.b = b;
    s.radius = radius;
    return s;
}
// Size and angle keep their defaults, which AddCollider() does not read for a circle.
FighterSkeleton::Shape Circle(Vec2 center, float radius) {
    FighterSkeleton::Shape s;
    s.type = "circle";
    s.center = center;
    s.radius = radius;
    return s;
}

// One row of the built-in table. The position is relative to the parent part, and lo and hi count
// only when limits is true, which is why the hips can pass zeros.
FighterSkeleton::Part P(const char* field, const char* name, const char* parent, Vec2 pos, float rotation,
                        FighterSkeleton::Shape shape, float mass, int order, int cracksOrder, bool limits, float lo,
                        float hi) {
    FighterSkeleton::Part p;
    p.field = field;
    p.name = name;
    p.parentField = parent;
    p.position = pos;
    p.rotation = rotation;
    p.collider = shape;
    p.mass = mass;
    p.order = order;
    p.cracksOrder = cracksOrder;
    p.hasLimits = limits;
    p.lower = lo;
    p.upper = hi;
    return p;
}

// Safe readers: a missing or mistyped value gives the fallback, never an exception; a value that
// is there but is no number that fits is named in a line.
void BadNumber(const nlohmann::json& j, const char* key) {
    // The caller must have found the key already, since operator[] on a const JSON object does not
    // allow a missing one. The value's text is cut to 40 characters to keep the line short.
    vm::Log::Error("fighter skeleton %s: '%s' = %s is not a number that fits; the default is used", kSkeletonPath, key,
               j[key].dump().substr(0, 40).c_str());
}
// Takes both numbers or neither: if one of them does not convert, the whole fallback is returned
// and not a half-read pair. Elements after the second are ignored, so [1, 2, 3] reads as (1, 2).
Vec2 ReadVec2(const nlohmann::json& j, const char* key, Vec2 fallback) {
    if (!j.is_object() || !j.contains(key)) return fallback;
    const auto& v = j[key];
    Vec2 r;
    if (v.is_array() && v.size() >= 2 && vm::ContentFloat(v[0], r.x) && vm::ContentFloat(v[1], r.y)) return r;
    // Only a pair of real numbers that failed to convert is logged. A short array or one holding
    // text falls back in silence.
    if (v.is_array() && v.size() >= 2 && v[0].is_number() && v[1].is_number()) BadNumber(j, key);
    return fallback;
}
// The result starts out as the fallback, and a conversion that fails is logged before it is
// returned.
float ReadFloat(const nlohmann::json& j, const char* key, float fallback) {
    if (!j.is_object() || !j.contains(key) || !j[key].is_number()) return fallback;
    float v = fallback;
    if (!vm::ContentFloat(j[key], v)) BadNumber(j, key);
    return v;
}
// The value passes through a float and is cut toward zero, so 12.7 gives 12 and -12.7 gives -12.
// Whole numbers beyond 16777216 may lose their last digits on the way.
int ReadInt(const nlohmann::json& j, const char* key, int fallback) {
    if (!j.is_object() || !j.contains(key) || !j[key].is_number()) return fallback;
    float f = 0;
    // Casting a float outside the range of int is undefined behaviour, and a limit of one billion
    // stays well inside a 32-bit int.
    if (!vm::ContentFloat(j[key], f) || f < -1e9f || f > 1e9f) {
        BadNumber(j, key);
        return fallback;
    }
    return static_cast<int>(f);
}
// A JSON null is not a string and gives the fallback, but an empty string that is present is
// returned as it stands.
std::string ReadString(const nlohmann::json& j, const char* key, const std::string& fallback) {
    if (!j.is_object() || !j.contains(key) || !j[key].is_string()) return fallback;
    return j[key].get<std::string>();
}

// Each key is optional on its own: the copy starts as the fallback, so an entry holding only
// "rotation" changes the rotation and keeps the rest. Anything but an object returns the fallback
// whole.
FighterSkeleton::Spot ReadSpot(const nlohmann::json& j, const FighterSkeleton::Spot& fallback) {
    if (!j.is_object()) return fallback;
    FighterSkeleton::Spot s = fallback;
    s.parentField = ReadString(j, "parent", fallback.parentField);
    s.object = ReadString(j, "object", fallback.object);
    s.position = ReadVec2(j, "position", fallback.position);
    s.rotation = ReadFloat(j, "rotation", fallback.rotation);
    s.scale = ReadFloat(j, "scale", fallback.scale);
    s.order = ReadInt(j, "sortingOrder", fallback.order);
    return s;
}

// ---- Hit effects ----

struct ChipLook {
    const char* name;     // template object name
    const char* picture;  // "Chip <Material>"
    // Number of pieces thrown in the single burst; BuildChips() caps the system at 64.
    int count;
    // Each is a range with a low and a high end, given in that order in the table.
    vm::MinMax speed, lifetime, size, spin;
    // The two ends of the starting colour, handed over as startColor and startColorMax.
    vm::Color from, to;
    float gravity, drag, arc;
    vm::BlendMode blend;
};

// Makes a separate template for one material. What differs between materials comes from the look;
// what is set as a literal here is shared by all of them.
vm::GameObject* BuildChips(const ChipLook& look) {
    vm::GameObject* root = vm::Engine::Get().CreateTemplate(look.name);
    auto* ps = root->AddComponent<vm::ParticleSystem>();
    ps->duration = 0.5f;
    ps->looping = false;
    ps->playOnAwake = true;
    // With no steady emission, the burst on the next line is the whole effect.
    ps->rateOverTime = 0;
    ps->bursts = {vm::ParticleBurst{0, look.count}};
    ps->startSpeed = look.speed;
    ps->startLifetime = look.lifetime;
    ps->startSize = look.size;
    ps->startRotation = vm::MinMax{0, 360};
    ps->angularVelocity = look.spin;
    ps->startColor = look.from;
    ps->startColorMax = look.to;
    ps->gravityModifier = look.gravity;
    ps->drag = look.drag;
    ps->shapeRadius = 0.05f;
    ps->shapeArc = look.arc;
    ps->shapeDirection = 90;
    ps->sizeAtEnd = 0.6f;
    // The end colour has zero alpha, so pieces fade away instead of vanishing at full strength.
    ps->colorAtEnd = vm::Color{1, 1, 1, 0};
    // In world space the pieces fly on by themselves and do not follow the emitter after they are
    // thrown.
    ps->simulationSpace = vm::SimulationSpace::World;
    // A played effect removes itself when it stops, so whoever spawns one need not keep track of
    // it.
    ps->stopAction = vm::StopAction::Destroy;
    // The largest burst in the table is 14, far under this cap. A look with more than 64 pieces
    // would need it raised.
    ps->maxParticles = 64;
    ps->picture = look.picture;
    ps->blend = look.blend;
    ps->sortingLayerName = Names::Sorting::Effects;
    ps->sortingOrder = 10;
    return root;
}

// Builds one chip template per row and stores each in its own Character member. They are templates
// in their own right, not children of the fighter.
void BuildHitEffects(Character& c) {
    using vm::Color;
    using vm::MinMax;
    const vm::BlendMode A = vm::BlendMode::Alpha;
    // The row order is part of the contract: row 0 goes to woodenChips, row 1 to metalSparks and
    // so on, by position and not by name.
    const ChipLook looks[] = {
        {"Wooden Chips", "Chip Wood", 9, {2, 5}, {0.5f, 0.9f}, {0.06f, 0.12f}, {-720, 720},
         Color{0.62f, 0.42f, 0.22f}, Color{0.85f, 0.65f, 0.4f}, 1.0f, 0.3f, 200, A},
        // Sparks: bright, fast and short.
        {"Metal Sparks", "Chip Metal", 14, {6, 12}, {0.08f, 0.22f}, {0.03f, 0.06f}, {0, 0},
         Color{1, 0.95f, 0.6f}, Color{1, 0.75f, 0.3f}, 0.3f, 1.5f, 360, vm::BlendMode::Additive},
        {"Grass Pieces", "Chip Grass", 10, {1.5f, 4}, {0.6f, 1.1f}, {0.05f, 0.11f}, {-540, 540},
         Color{0.3f, 0.62f, 0.22f}, Color{0.55f, 0.82f, 0.3f}, 0.5f, 1.2f, 220, A},
        {"Rubber Pieces", "Chip Rubber", 7, {2, 5}, {0.5f, 0.8f}, {0.06f, 0.1f}, {-360, 360},
         Color{0.2f, 0.2f, 0.22f}, Color{0.35f, 0.33f, 0.36f}, 1.4f, 0.2f, 200, A},
        {"Plastic Pieces", "Chip Plastic", 8, {2.5f, 5.5f}, {0.4f, 0.8f}, {0.05f, 0.1f}, {-900, 900},
         Color{0.95f, 0.95f, 0.95f}, Color{0.85f, 0.9f, 1.0f}, 1.0f, 0.3f, 220, A},
        {"Glass Pieces", "Chip Glass", 12, {3, 7}, {0.4f, 0.8f}, {0.04f, 0.09f}, {-900, 900},
         Color{0.7f, 0.9f, 1.0f, 0.8f}, Color{0.9f, 1.0f, 1.0f, 0.9f}, 1.2f, 0.2f, 240, A},
        {"Rock Pieces", "Chip Rock", 8, {1.5f, 4}, {0.5f, 0.9f}, {0.07f, 0.13f}, {-360, 360},
         Color{0.45f, 0.44f, 0.42f}, Color{0.62f, 0.6f, 0.56f}, 1.6f, 0.1f, 180, A},
        {"Carton Pieces", "Chip Carton", 8, {1.5f, 3.5f}, {0.6f, 1.0f}, {0.06f, 0.12f}, {-540, 540},
         Color{0.72f, 0.56f, 0.36f}, Color{0.84f, 0.7f, 0.48f}, 0.7f, 0.8f, 200, A},
        {"Cotton Pieces", "Chip Cotton", 10, {0.8f, 2.2f}, {0.9f, 1.5f}, {0.07f, 0.14f}, {-180, 180},
         Color{0.97f, 0.97f, 0.95f}, Color{0.9f, 0.9f, 0.88f}, 0.15f, 2.0f, 300, A},
    };
    // Must keep the same order and length as looks. The loop below counts the rows of looks, so a
    // tenth row without a tenth slot would read past the end of this array.
    vm::ObjRef Character::*slots[] = {&Character::woodenChips,   &Character::metalSparks,  &Character::grassPieces,
                                      &Character::rubberPieces,  &Character::plasticPieces, &Character::glassPieces,
                                      &Character::rockPieces,    &Character::cartonPieces, &Character::cottonPieces};
    for (size_t i = 0; i < std::size(looks); ++i) c.*slots[i] = BuildChips(looks[i]);
    // Starts on wood because the parts are also given their wood pictures when the template is
    // built.
    c.chipsParticlesTemplate = c.woodenChips;
}

// The band drawn between the two ends of a joint when it is pulled apart; hidden until then.
// Its behaviour keeps it on the joint and in the fighter's colour.
vm::GameObject* BuildRope() {
    vm::GameObject* rope = vm::Engine::Get().CreateTemplate(Names::Object::Rope);
    auto* line = rope->AddComponent<vm::LineRenderer>();
    // Two points at the same place give the line its two ends but no length yet.
    line->positions = {{0, 0}, {0, 0}};
    line->startWidth = line->endWidth = 0.05f;
    line->startColor = line->endColor = vm::Color{0.35f, 0.3f, 0.28f, 1};
    line->sortingLayerName = Names::Sorting::PlayerLimb;
    // Lower than the lowest part of the built-in doll, the back thigh at 10, so the band is drawn
    // behind the limbs on the same sorting layer.
    line->sortingOrder = 5;
    // Only the line is switched off, not its object, so the Rope component added next can still
    // run.
    line->SetEnabled(false);
    rope->AddComponent<Rope>(); // finds its band on waking
    return rope;
}

// Adds exactly one collider. Any type other than "circle" or "capsule" is treated as a box.
void AddCollider(vm::GameObject* o, const FighterSkeleton::Shape& s) {
    if (s.type == "circle") {
        auto* c = o->AddComponent<vm::CircleCollider2D>();
        c->SetRadius(s.radius);
        c->SetOffset(s.center);
    } else if (s.type == "capsule") {
        // The segment a-b swept by the radius, along whichever axis the segment runs.
        const Vec2 d = s.b - s.a;
        // The longer axis wins and a tie counts as vertical. If a equals b the length comes out as
        // twice the radius, so the capsule is simply a circle.
        const bool vertical = std::fabs(d.y) >= std::fabs(d.x);
        auto* c = o->AddComponent<vm::CapsuleCollider2D>();
        // Adds both round caps. The built-in spine has a segment of 0.34 and a radius of 0.12,
        // giving a length of 0.34 + 0.24 = 0.58 and a width of 0.24.
        const float length = d.Length() + 2 * s.radius;
        c->SetDirection(vertical ? vm::CapsuleDirection2D::Vertical : vm::CapsuleDirection2D::Horizontal);
        c->SetSize(vertical ? Vec2{2 * s.radius, length} : Vec2{length, 2 * s.radius});
        // The collider is centred on the middle of the segment: ends at y -0.02 and -0.54 put it
        // at -0.28.
        c->SetOffset((s.a + s.b) * 0.5f);
    } else if (std::fabs(s.angle) > 1e-3f) {
        // A tilted box is built as a four-cornered polygon, because the box branch below sets only
        // a size and an offset. Tilts of up to 0.001 degrees count as straight.
        auto* p = o->AddComponent<vm::PolygonCollider2D>();
        const float r = s.angle * vm::kDeg2Rad, cs = std::cos(r), sn = std::sin(r);
        std::vector<Vec2> pts;
        // The corners run counter-clockwise from the lower left, so the outline does not cross
        // itself.
        for (Vec2 k : {Vec2{-1, -1}, Vec2{1, -1}, Vec2{1, 1}, Vec2{-1, 1}}) {
            const Vec2 q{k.x * s.size.x * 0.5f, k.y * s.size.y * 0.5f};
            // Turns the corner about the box's own centre first and moves it into place
            // afterwards. With size (2, 1), angle 90 and centre (0, 0), the corner (-1, -0.5)
            // lands on (0.5, -1).
            pts.push_back(s.center + Vec2{q.x * cs - q.y * sn, q.x * sn + q.y * cs});
        }
        p->SetPoints(pts);
    } else {
        auto* b = o->AddComponent<vm::BoxCollider2D>();
        b->SetSize(s.size);
        b->SetOffset(s.center);
    }
}

// Exact match, so case matters; an empty name is not in the table and is refused.
bool KnownField(const std::string& f) {
    for (const auto& k : kFields)
        if (f == k.field) return true;
    return false;
}

// The two members only mean something together: the root is handed out only while the token can
// still be locked.
struct TemplateCache {
    vm::ObjRef root;
    std::weak_ptr<int> engineToken; // expires with the engine that holds the template
};
// One cache for the whole process with no lock around it, so the template has to be asked for from
// one thread.
TemplateCache g_cache;

} // namespace

// ---- Skeleton ----

const FighterSkeleton::Part* FighterSkeleton::Find(const std::string& field) const {
    // The pointer leads into the parts vector. It is good only while this skeleton lives and its
    // parts are not added to or removed.
    for (const auto& p : parts)
        if (p.field == field) return &p;
    return nullptr;
}

// The shipped doll, for when its file cannot be read.
FighterSkeleton FighterSkeleton::BuiltIn() {
    // Must itself pass Valid(), since both Load() and the builder use it as their last resort
    // without checking it again.
    FighterSkeleton s;
    // Positions add up along the chain. The ankle is at 1.51 - 0.06 - 0.68 - 0.62 = 0.15, and the
    // foot box reaches 0.05 + 0.095 lower, so the sole ends at 0.005, just above the root's
    // origin. Changing one leg length means moving the hips as well.
    s.parts = {
        P("hips", "Hips", "", {0.0f, 1.51f}, 0.0f, Box({0.0f, 0.0f}, {0.46f, 0.3f}, 0.0f), 3.0f, 90, 98, false, 0, 0),
        P("spine", "Spine", "hips", {0.0f, 0.12f}, 0.0f, Capsule({0.0f, 0.0f}, {0.0f, 0.34f}, 0.12f), 2.0f, 80, 88, true, -40.0f, 20.0f),
        P("chest", "Chest", "spine", {0.0f, 0.34f}, 0.0f, Box({0.0f, 0.28f}, {0.44f, 0.64f}, 0.0f), 4.0f, 100, 108, true, -30.0f, 20.0f),
        P("neck", "Neck", "chest", {0.03f, 0.6f}, 0.0f, Capsule({0.0f, 0.0f}, {0.0f, 0.12f}, 0.065f), 0.5f, 70, 78, true, -30.0f, 30.0f),
        P("head", "Head", "neck", {0.0f, 0.12f}, 0.0f, Circle({0.04f, 0.25f}, 0.245f), 2.0f, 110, 118, true, -45.0f, 45.0f),
        P("backUpperArm", "B Upper Arm", "chest", {-0.05f, 0.47f}, 0.0f, Capsule({0.0f, -0.02f}, {0.0f, -0.54f}, 0.085f), 1.0f, 40, 48, true, -70.0f, 180.0f),
        P("backForearm", "B Forearm", "backUpperArm", {0.0f, -0.56f}, 0.0f, Capsule({0.0f, -0.02f}, {0.0f, -0.48f}, 0.07f), 0.8f, 50, 58, true, 0.0f, 150.0f),
        P("backHand", "B Hand", "backForearm", {0.0f, -0.5f}, 0.0f, Circle({0.01f, -0.09f}, 0.085f), 0.4f, 60, 68, true, -60.0f, 60.0f),
        P("frontUpperArm", "F Upper Arm", "chest", {0.01f, 0.47f}, 0.0f, Capsule({0.0f, -0.02f}, {0.0f, -0.54f}, 0.085f), 1.0f, 150, 158, true, -70.0f, 180.0f),
        P("frontForearm", "F Forearm", "frontUpperArm", {0.0f, -0.56f}, 0.0f, Capsule({0.0f, -0.02f}, {0.0f, -0.48f}, 0.07f), 0.8f, 160, 168, true, 0.0f, 150.0f),
        P("frontHand", "F Hand", "frontForearm", {0.0f, -0.5f}, 0.0f, Circle({0.01f, -0.09f}, 0.085f), 0.4f, 170, 178, true, -60.0f, 60.0f),
        P("backThigh", "B Thigh", "hips", {-0.03f, -0.06f}, 0.0f, Capsule({0.0f, -0.02f}, {0.0f, -0.66f}, 0.115f), 2.0f, 10, 18, true, -40.0f, 120.0f),
        P("backShin", "B Shin", "backThigh", {0.0f, -0.68f}, 0.0f, Capsule({0.0f, -0.02f}, {0.0f, -0.6f}, 0.09f), 1.5f, 20, 28, true, -150.0f, 0.0f),
        P("backFoot", "B Foot", "backShin", {0.0f, -0.62f}, 0.0f, Box({0.09f, -0.05f}, {0.4f, 0.19f}, 0.0f), 0.6f, 30, 38, true, -35.0f, 30.0f),
        P("frontThigh", "F Thigh", "hips", {0.03f, -0.06f}, 0.0f, Capsule({0.0f, -0.02f}, {0.0f, -0.66f}, 0.115f), 2.0f, 120, 128, true, -40.0f, 120.0f),
        P("frontShin", "F Shin", "frontThigh", {0.0f, -0.68f}, 0.0f, Capsule({0.0f, -0.02f}, {0.0f, -0.6f}, 0.09f), 1.5f, 130, 138, true, -150.0f, 0.0f),
        P("frontFoot", "F Foot", "frontShin", {0.0f, -0.62f}, 0.0f, Box({0.09f, -0.05f}, {0.4f, 0.19f}, 0.0f), 0.6f, 140, 148, true, -35.0f, 30.0f),
    };
    // Drawing orders are spaced by ten per part to leave room for overlays: the chest is 100, its
    // clothing 104, its gem 106 and its cracks 108. The head has three layers, at 112, 114 and
    // 116, under a gem at 117.
    s.layers = {
        {"backFoot", "B Foot", "Skin B Foot", "backFoot", 34},
        {"backForearm", "B Forearm", "Skin B Forearm", "backForearm", 54},
        {"backHand", "B Hand", "Skin B Hand", "backHand", 64},
        {"backHead", "Back Head", "Skin Back Head", "head", 112},
        {"backShin", "B Shin", "Skin B Shin", "backShin", 24},
        {"backThigh", "B Thigh", "Skin B Thigh", "backThigh", 14},
        {"backUpperArm", "B Upper Arm", "Skin B Upper Arm", "backUpperArm", 44},
        {"chest", "Chest", "Skin Chest", "chest", 104},
        {"frontFoot", "F Foot", "Skin F Foot", "frontFoot", 144},
        {"frontForearm", "F Forearm", "Skin F Forearm", "frontForearm", 164},
        {"frontHand", "F Hand", "Skin F Hand", "frontHand", 174},
        {"frontHead", "Front Head", "Skin Front Head", "head", 116},
        {"frontShin", "F Shin", "Skin F Shin", "frontShin", 134},
        {"frontThigh", "F Thigh", "Skin F Thigh", "frontThigh", 124},
        {"frontUpperArm", "F Upper Arm", "Skin F Upper Arm", "frontUpperArm", 154},
        {"face", "Face", "Skin Face", "head", 114},
        {"hips", "Hips", "Skin Hips", "hips", 94},
        {"neck", "Neck", "Skin Neck", "neck", 74},
        {"spine", "Spine", "Skin Spine", "spine", 84},
    };
    // A chest entry is required by Valid(); the other spots are optional.
    s.gems = {
        {"chest", Names::Object::Gem, {0.06f, 0.33f}, 0.0f, 1.0f, 106},
        {"head", Names::Object::Gem, {-0.05f, 0.3f}, 0.0f, 0.8f, 117},
        {"hips", Names::Object::Gem, {0.0f, 0.01f}, 0.0f, 0.85f, 96},
        {"backThigh", Names::Object::Gem, {0.0f, -0.3f}, 0.0f, 0.7f, 16},
        {"frontThigh", Names::Object::Gem, {0.0f, -0.3f}, 0.0f, 0.7f, 126},
        {"backUpperArm", Names::Object::Gem, {0.0f, -0.27f}, 0.0f, 0.55f, 46},
        {"frontUpperArm", Names::Object::Gem, {0.0f, -0.27f}, 0.0f, 0.55f, 156},
    };
    s.gemPicture = "Gem Spot";
    // The parent stays empty because the builder hangs one mount on each hand, and Valid() does
    // not look at it.
    s.mount = {"", "Mount", {0.01f, -0.095f}, -90.0f, 1.0f, 0};
    s.meleeSpawn = {"chest", "Melee Spawn", {-0.2f, 0.36f}, -115.0f, 1.0f, 65};
    return s;
}

// Stops at the first problem and puts its text in why, which may be null. On success why is left
// untouched.
bool FighterSkeleton::Valid(std::string* why) const {
    auto fail = [&](const std::string& w) {
        if (why) *why = w;
        return false;
    };
    std::set<std::string> fields;
    for (const auto& p : parts) {
        if (!KnownField(p.field)) return fail("unknown field \"" + p.field + "\"");
        // insert() reports false in second when the name is already in the set, which is how a
        // duplicate shows up.
        if (!fields.insert(p.field).second) return fail("field \"" + p.field + "\" twice");
        if (p.name.empty()) return fail("part \"" + p.field + "\" has no object name");
    }
    // Every name so far is known and different, so an equal count proves that no row of kFields is
    // missing.
    if (fields.size() != std::size(kFields)) return fail("expected 17 parts, found " + std::to_string(fields.size()));
    // A second pass, because a parent may be listed after its child and the set of names is
    // complete only now.
    for (const auto& p : parts) {
        // Only the hips may have no parent. An empty parent on another part fails the test below,
        // as the empty name is never in the set.
        if (p.field == "hips") {
            if (!p.parentField.empty()) return fail("the hips hang on nothing");
        } else if (!fields.count(p.parentField)) {
            return fail("part \"" + p.name + "\" hangs on unknown \"" + p.parentField + "\"");
        }
    }
    // The builder looks these names up with operator[] on a map, which would quietly yield a null
    // object for an unknown part.
    for (const auto& l : layers)
        if (!fields.count(l.partField))
            return fail("clothing layer \"" + l.object + "\" sits on unknown \"" + l.partField + "\"");
    if (!fields.count(meleeSpawn.parentField))
        return fail("the melee spawn sits on unknown \"" + meleeSpawn.parentField + "\"");
    bool chestGem = false;
    for (const auto& g : gems) {
        if (!fields.count(g.parentField)) return fail("a gem spot sits on unknown \"" + g.parentField + "\"");
        chestGem = chestGem || g.parentField == "chest";
    }
    if (!chestGem) return fail("no gem spot on the chest");
    return true;
}

// Always returns a skeleton to build from. A missing file, broken JSON or a failed check replaces
// the whole doll, so file parts and built-in parts are not mixed.
FighterSkeleton FighterSkeleton::Load(const std::string& path) {
    std::ifstream in(vm::ContentPath(path));
    if (!in) {
        vm::Log::Warn("fighter skeleton: %s not found, using the built-in doll", path.c_str());
        return BuiltIn();
    }
    // The last argument turns exceptions off; a syntax error then gives a discarded value, which
    // the next test catches.
    const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("parts") || !j["parts"].is_array()) {
        vm::Log::Warn("fighter skeleton: %s is not a skeleton, using the built-in doll", path.c_str());
        return BuiltIn();
    }
    // Serves twice: as the source of single defaults further down and as the full replacement if
    // the check fails.
    const FighterSkeleton builtIn = BuiltIn();
    FighterSkeleton s;
    // An entry that is not an object is not skipped. Its readers all return defaults, and the
    // empty field name then makes Valid() reject the skeleton.
    for (const auto& pj : j["parts"]) {
        Part p;
        p.field = ReadString(pj, "field", "");
        p.name = ReadString(pj, "object", "");
        p.parentField = ReadString(pj, "parent", ""); // null for the hips
        p.position = ReadVec2(pj, "position", {});
        p.rotation = ReadFloat(pj, "rotation", 0);
        p.mass = ReadFloat(pj, "mass", 1);
        p.order = ReadInt(pj, "sortingOrder", 0);
        // Without a "cracks" entry the overlay sits one step above its part: a part at 100 gets
        // cracks at 101. A clothing layer with a higher order would cover them.
        p.cracksOrder = p.order + 1;
        if (pj.is_object() && pj.contains("cracks"))
            p.cracksOrder = ReadInt(pj["cracks"], "sortingOrder", p.cracksOrder);
        // Without this entry the part keeps the default shape of Part. With it, a missing type
        // means a box.
        if (pj.is_object() && pj.contains("collider") && pj["collider"].is_object()) {
            const auto& cj = pj["collider"];
            p.collider.type = ReadString(cj, "type", "box");
            p.collider.center = ReadVec2(cj, "center", {});
            p.collider.size = ReadVec2(cj, "size", p.collider.size);
            p.collider.a = ReadVec2(cj, "a", {});
            p.collider.b = ReadVec2(cj, "b", {});
            p.collider.radius = ReadFloat(cj, "radius", p.collider.radius);
            p.collider.angle = ReadFloat(cj, "angle", 0);
        }
        // The mere presence of the object turns limits on. An empty one gives 0 to 0, which holds
        // the hinge at a single angle.
        if (pj.is_object() && pj.contains("limits") && pj["limits"].is_object()) {
            p.hasLimits = true;
            p.lower = ReadFloat(pj["limits"], "lower", 0);
            p.upper = ReadFloat(pj["limits"], "upper", 0);
        }
        s.parts.push_back(p);
    }
    // A missing list leaves the fighter without clothing layers; the built-in ones are not put in
    // its place.
    if (j.contains("clothingLayers") && j["clothingLayers"].is_array())
        for (const auto& lj : j["clothingLayers"]) {
            Layer l;
            l.slot = ReadString(lj, "slot", "");
            l.layer = ReadString(lj, "layer", "");
            // Uses the layer name read just above, so that line has to come first: "B Foot" gives
            // "Skin B Foot".
            l.object = ReadString(lj, "object", "Skin " + l.layer);
            l.partField = ReadString(lj, "part", "");
            l.order = ReadInt(lj, "sortingOrder", 0);
            s.layers.push_back(l);
        }
    // A missing list leaves no gem on the chest, so Valid() fails and the built-in doll is used.
    if (j.contains("gemSpots") && j["gemSpots"].is_array())
        for (const auto& g : j["gemSpots"]) s.gems.push_back(ReadSpot(g, {"", Names::Object::Gem, {}, 0, 1, 0}));
    s.gemPicture = ReadString(j, "gemPicture", builtIn.gemPicture);
    // When the key is absent, a null value is passed, which makes ReadSpot() return the built-in
    // spot unchanged.
    s.mount = ReadSpot(j.contains("itemMount") ? j["itemMount"] : nlohmann::json(), builtIn.mount);
    s.meleeSpawn = ReadSpot(j.contains("meleeSpawn") ? j["meleeSpawn"] : nlohmann::json(), builtIn.meleeSpawn);
    std::string why;
    if (!s.Valid(&why)) {
        vm::Log::Warn("fighter skeleton: %s: %s; using the built-in doll", path.c_str(), why.c_str());
        return builtIn;
    }
    return s;
}

// ---- The template ----

vm::GameObject* BuildFighterTemplate(const FighterSkeleton& given) {
    // Checked here as well, because a caller may pass a skeleton that did not come from Load().
    std::string why;
    const bool usable = given.Valid(&why);
    if (!usable) vm::Log::Warn("fighter template: %s; using the built-in doll", why.c_str());
    // Has to live until the function ends: skeleton may refer to it, and the pending list points
    // into its parts.
    const FighterSkeleton fallback = usable ? FighterSkeleton{} : FighterSkeleton::BuiltIn();
    const FighterSkeleton& skeleton = usable ? given : fallback;

    vm::Engine& engine = vm::Engine::Get();
    const int limbLayer = vm::Layers::NameToLayer(Names::Layer::Limb);
    vm::GameObject* root = engine.CreateTemplate("Character");
    auto* character = root->AddComponent<Character>();
    auto* animator = root->AddComponent<vm::Animator>();
    animator->controllerName = "fighter";
    // Both arms are created before either is wired, since each one stores a reference to the
    // other.
    auto* backArm = root->AddComponent<Arm>();
    auto* frontArm = root->AddComponent<Arm>();

    // Parts, every parent before its children.
    std::map<std::string, vm::GameObject*> objects; // by field
    std::vector<const FighterSkeleton::Part*> pending;
    for (const auto& p : skeleton.parts) pending.push_back(&p);
    // Sweeps the list until it is empty; a part whose parent has no object yet waits for a later
    // sweep. The built-in table lists parents first and is done in one sweep, while the order
    // shin, thigh, hips would take three.
    while (!pending.empty()) {
        bool progressed = false;
        for (size_t i = 0; i < pending.size();) {
            const auto& p = *pending[i];
            auto parentAt = objects.find(p.parentField);
            // An empty parent name means the root, which is how the hips get placed. A null result
            // means the parent is not made yet.
            vm::GameObject* parent = p.parentField.empty() ? root : (parentAt != objects.end() ? parentAt->second : nullptr);
            if (!parent) {
                ++i;
                continue;
            }
            vm::GameObject* o = engine.CreateObject(p.name, parent);
            o->tag = Names::Tag::Limb;
            o->layer = limbLayer;
            o->transform.localPosition = {p.position.x, p.position.y, 0};
            o->transform.localEulerAngles.z = p.rotation;
            objects[p.field] = o;
            // Erasing moves the next entry into position i, so i is not advanced here. The
            // reference p points at the skeleton's part, not at the erased list entry.
            pending.erase(pending.begin() + static_cast<long>(i));
            progressed = true;
        }
        if (!progressed) break; // Valid() rules this out
    }

    // Bodies, colliders, pictures and the part component, in the skeleton's part order.
    for (const auto& p : skeleton.parts) {
        vm::GameObject* o = objects[p.field];
        auto* rb = o->AddComponent<vm::Rigidbody2D>();
        // Gravity and forces do not move a kinematic body, so the mass and the hinges take effect
        // only once the bodies are made dynamic.
        rb->SetBodyType(vm::RigidbodyType2D::Kinematic);
        rb->SetMass(p.mass);
        rb->SetAngularDrag(0.5f);
        // Must come before the GetComponent call below that collects the collider.
        AddCollider(o, p.collider);
        auto* sr = o->AddComponent<vm::SpriteRenderer>();
        // The picture is found by the part's object name, so renaming a part also changes which
        // picture it asks for.
        sr->sprite = std::string(Character::MaterialName(Character::Wood)) + " " + p.name;
        sr->sortingLayerName = Names::Sorting::PlayerLimb;
        sr->sortingOrder = p.order;
        auto* limb = o->AddComponent<Limb>();
        limb->character = character;

        // Limbs and bodies are pushed in the same turn, so one index means the same part in both
        // lists. The joints list has no entry for the hips and is one shorter.
        character->activeLimbs.push_back(limb);
        character->rigidbodies.push_back(rb);
        if (auto* col = o->GetComponent<vm::Collider>()) character->colliders.push_back(col);
        // Writes the object through the member pointer of the matching row, so "chest" ends up in
        // Character::chest.
        for (const auto& f : kFields)
            if (p.field == f.field) character->*f.member = o;

        if (!p.parentField.empty()) {
            auto* joint = o->AddComponent<vm::HingeJoint2D>();
            // The parent's body was added in an earlier turn of this loop, as the built-in table
            // lists each parent before its children.
            joint->SetConnectedBody(objects[p.parentField]->GetComponent<vm::Rigidbody2D>());
            // The hinge sits at the part's own origin, so a part's position in the skeleton is
            // also its pivot: the forearm turns at the elbow, 0.56 below the origin of the upper
            // arm.
            joint->SetAnchor({0, 0});
            joint->SetAutoConfigureConnectedAnchor(true);
            // Limits are angles that let a joint bend one way: in the built-in doll the elbow goes
            // from 0 to 150 and the knee from -150 to 0. Without them the hinge turns freely.
            if (p.hasLimits) {
                joint->SetUseLimits(true);
                joint->SetLimits(p.lower, p.upper);
            }
            character->joints.push_back(joint);
        }
    }

    // Clothing layers, then the cracks overlays. The back upper arm's second child is its
    // clothing layer: a back-hand item draws just above it, under the forearm and hand.
    for (const auto& l : skeleton.layers) {
        // Creation order decides child order. The forearm was made earlier and this object follows
        // it, so creating cracks or gems before this loop would shift the clothing layer's place
        // among the children.
        vm::GameObject* o = engine.CreateObject(l.object, objects[l.partField]);
        auto* sr = o->AddComponent<vm::SpriteRenderer>();
        sr->sortingLayerName = Names::Sorting::PlayerLimb;
        sr->sortingOrder = l.order;
        // No picture is set here. Entry i of skins belongs to entry i of the skeleton's layers.
        character->skins.push_back(sr);
    }
    for (const auto& p : skeleton.parts) {
        vm::GameObject* cracks = engine.CreateObject(Names::Part::Cracks, objects[p.field]);
        auto* sr = cracks->AddComponent<vm::SpriteRenderer>();
        sr->sprite = "Cracks " + p.name;
        sr->sortingLayerName = Names::Sorting::PlayerLimb;
        sr->sortingOrder = p.cracksOrder;
        // Hidden in two ways: showing the cracks takes both an active object and an alpha above
        // zero.
        sr->color = vm::Color{1, 1, 1, 0};
        cracks->SetActive(false); // shown once the part is hurt
    }

    // Gem spots.
    for (const auto& g : skeleton.gems) {
        // A spot with an empty object name still gets the common gem name.
        vm::GameObject* o = engine.CreateObject(g.object.empty() ? Names::Object::Gem : g.object, objects[g.parentField]);
        o->tag = Names::Tag::Gem;
        o->transform.localPosition = {g.position.x, g.position.y, 0};
        o->transform.localEulerAngles.z = g.rotation;
        o->transform.localScale = {g.scale, g.scale, 1};
        auto* sr = o->AddComponent<vm::SpriteRenderer>();
        sr->sprite = skeleton.gemPicture;
        sr->sortingLayerName = Names::Sorting::PlayerLimb;
        sr->sortingOrder = g.order;
    }

    // Item mounts, the aim targets and the stowed-weapon holder.
    auto makeSpot = [&](const FighterSkeleton::Spot& s, vm::GameObject* parent, const std::string& name) {
        // Uses only the position and rotation of the spot; its scale and sorting order are not
        // applied here.
        vm::GameObject* o = engine.CreateObject(name, parent);
        o->transform.localPosition = {s.position.x, s.position.y, 0};
        o->transform.localEulerAngles.z = s.rotation;
        return o;
    };
    const std::string mountName = skeleton.mount.object.empty() ? "Mount" : skeleton.mount.object;
    // Both hands get the same local offset and angle, so one entry in the data serves the two
    // arms.
    vm::GameObject* backMount = makeSpot(skeleton.mount, objects["backHand"], mountName);
    vm::GameObject* frontMount = makeSpot(skeleton.mount, objects["frontHand"], mountName);
    character->meleeSpawn =
        makeSpot(skeleton.meleeSpawn, objects[skeleton.meleeSpawn.parentField],
                 skeleton.meleeSpawn.object.empty() ? "Melee Spawn" : skeleton.meleeSpawn.object);

    auto wireArm = [&](Arm* arm, Arm* other, const char* up, const char* fore, const char* hand,
                       vm::GameObject* mount, const char* ikName) {
        // Needs the part objects and the mounts to exist, so it runs after both have been made.
        arm->character = character;
        arm->otherArm = other;
        arm->upperArm = objects[up];
        arm->forearm = objects[fore];
        arm->hand = objects[hand];
        arm->mount = mount;
        // The target lives under the root, outside the mirrored hips.
        vm::GameObject* ik = engine.CreateObject(ikName, root);
        // Set in world space, because the target and the hand have different parents. Starting on
        // the hand keeps the arm in its built pose: for the back hand the height is 1.51 + 0.12 +
        // 0.34 + 0.47 - 0.56 - 0.5 = 1.38 above the root.
        ik->transform.SetPosition(arm->hand->transform.position());
        arm->ik = ik;
        arm->isIKInverted = false;
        // The order is upper arm, forearm, hand, so the list runs from shoulder to fingers.
        for (vm::GameObject* o : {arm->upperArm.get(), arm->forearm.get(), arm->hand.get()})
            arm->rigidbodies.push_back(o->GetComponent<vm::Rigidbody2D>());
    };
    wireArm(backArm, frontArm, "backUpperArm", "backForearm", "backHand", backMount, "B IK");
    wireArm(frontArm, backArm, "frontUpperArm", "frontForearm", "frontHand", frontMount, "F IK");
    character->backArm = backArm;
    character->frontArm = frontArm;

    // Pictures per material: "<Material> <part object>".
    character->materialsSprites.resize(Character::kMaterialCount);
    // Each material gets one name per part in the skeleton's part order, so a sprite index matches
    // the index in activeLimbs.
    for (int m = 0; m < Character::kMaterialCount; ++m)
        for (const auto& p : skeleton.parts)
            character->materialsSprites[static_cast<size_t>(m)].sprites.push_back(
                std::string(Character::MaterialName(static_cast<Character::Materials>(m))) + " " + p.name);

    BuildHitEffects(*character);
    character->ropeTemplate = BuildRope();
    character->distanceToFlip = 0.5f;
    character->stabilizerForce = 25; // holds a fallen, armed doll's head about the ray's length off the floor
    Emoji::AddTo(root); // the talking bubble above the head
    return root;
}

vm::GameObject* BuildFighterTemplate() {
    // Both tests are needed: the token shows that the engine is still the one that built the
    // template, and the root shows that the object itself still exists.
    if (auto token = g_cache.engineToken.lock(); token && g_cache.root) return g_cache.root.get();
    vm::GameObject* root = BuildFighterTemplate(FighterSkeleton::Load(kSkeletonPath));
    // The number is never read; only the token's lifetime matters. Once this function returns, the
    // copy captured by the system below is what keeps it alive.
    auto token = std::make_shared<int>(0);
    // The engine's systems own the token: when that engine goes, so does the cached template.
    vm::Engine::Get().AddSystem(vm::Phase::EndOfFrame, [token](float) {});
    // The cache holds only a weak reference. A strong one would keep the token alive after its
    // engine and make a stale template look current.
    g_cache.engineToken = token;
    g_cache.root = root;
    return root;
}
