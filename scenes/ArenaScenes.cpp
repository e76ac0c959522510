#include "scenes/ArenaScenes.h"
#include "rules/Names.h"
#include "scenes/WeaponTemplates.h"
#include "engine/core/ContentNumbers.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "engine/anim/CameraFollow.h"
#include "engine/core/Camera.h"
#include "engine/core/ContentFiles.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics2D.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "fighters/CharacterFinder.h"
#include "progression/CatalogueTables.h"
#include "world/ScreenBoundaries.h"
#include "world/SpriteStretcher.h"

using namespace vm;

namespace {

constexpr float kViewHalfHeight = 5;   // the customization arena's orthographic size
constexpr float kFloorWidth = 200;
constexpr float kFloorDepth = 4;
constexpr float kWallThickness = 2;
constexpr float kWallLength = 60;

// A fight arena is one screen whose walls are its edges, and the view is framed to show a field
// of the same width on every screen shape: a wider phone sees a lower strip of the arena, larger
// fighters, not a wider fight (knocked to the edges of a wide field, two dolls end up out of each
// other's range and a round drags on).
float FightViewHalfHeight() {
    const float w = static_cast<float>(std::max(1, Screen::width()));
    const float h = static_cast<float>(std::max(1, Screen::height()));
    return std::clamp(kFightFieldHalfWidth * h / w, 2.0f, 8.0f);
}

nlohmann::json ReadTable(const std::string& relative) {
    return ReadContentTable(relative, LogLevel::Warn, "Content table", "built-in values are used");
}

const std::map<int, ArenaLook>& Looks() {
    static const std::map<int, ArenaLook> looks = [] {
        std::map<int, ArenaLook> out;
        // Built in, as the pictures were drawn.
        const char* names[] = {"Customization", "Field", "Mountains", "Desert", "Cave", "Sunset"};
        for (int i = 0; i < 6; ++i) {
            ArenaLook look;
            look.buildIndex = 3 + i;
            look.background = std::string("Background ") + names[i];
            out[look.buildIndex] = look;
        }
        const nlohmann::json doc = ReadTable("content/arenas.json");
        auto arenas = doc.is_object() ? doc.find("arenas") : doc.end();
        if (!doc.is_object() || arenas == doc.end() || !arenas->is_object()) return out;
        for (const auto& [name, row] : arenas->items()) {
            ArenaLook look;
            if (!row.is_object() || !row.contains("buildIndex") || !row["buildIndex"].is_number_integer() ||
                !ContentInt(row["buildIndex"], look.buildIndex)) {
                Log::Warn("Arena table: entry '%s' has no build index; skipped", name.c_str());
                continue;
            }
            if (auto it = out.find(look.buildIndex); it != out.end()) look = it->second;
            if (row.contains("background") && row["background"].is_string())
                look.background = row["background"].get<std::string>();
            if (row.contains("floorLine") && row["floorLine"].is_number()) {
                float f = -1;
                ContentFloat(row["floorLine"], f);
                if (f >= 0 && f <= 1) look.floorLine = f;
                else Log::Warn("Arena table: floor line %g of '%s' is outside 0..1; kept %g", f, name.c_str(), look.floorLine);
            }
            if (row.contains("floorColor") && !ContentColor(row["floorColor"], look.floorColor))
                Log::Warn("content/arenas.json: arena '%s' has floorColor %s, not %s; the built-in colour is kept",
                          name.c_str(), row["floorColor"].dump().c_str(), kContentColorForm);
            out[look.buildIndex] = look;
        }
        return out;
    }();
    return looks;
}

GameObject* MakeArenaCamera(bool fight, float halfHeight) {
    GameObject* cam = Engine::Get().CreateObject("Main Camera");
    cam->tag = Names::Tag::MainCamera;
    cam->transform.localPosition = {0, 0, -10};
    auto* c = cam->AddComponent<Camera>();
    c->orthographicSize = halfHeight;
    c->backgroundColor = {0.09f, 0.1f, 0.14f, 1};
    if (fight) {
        // The body parts register with the camera package and it shakes the view, but the view
        // stays put: its edges are the arena's walls.
        auto* f = cam->AddComponent<CameraFollow>();
        f->followHorizontal = false;
        f->followVertical = false;
        f->zoomToFit = false;
    }
    return cam;
}

void MakeBackground(const ArenaLook& look) {
    GameObject* bg = Engine::Get().CreateObject("Background");
    auto* sr = bg->AddComponent<SpriteRenderer>();
    sr->sprite = look.background;
    sr->sortingLayerName = Names::Sorting::Background;
    sr->sortingOrder = 0;
    bg->AddComponent<SpriteStretcher>()->spriteRenderer = sr;
}

void MakeArenaSolid(GameObject* obj) {
    obj->tag = Names::Tag::Arena;
    const int layer = Layers::NameToLayer(Names::Layer::Arena);
    obj->layer = layer >= 0 ? layer : 0;
    AddProjectileSurfaceEffect(obj); // dust, sound and marks where shots land
}

// The floor and the three walls. The floor's top edge is its object's position.
void MakeBounds(const ArenaLook& look, float halfHeight) {
    Engine& eng = Engine::Get();
    const float floorY = -halfHeight + look.floorLine * 2 * halfHeight;

    GameObject* surface = eng.CreateObject(Names::Object::Surface);
    surface->transform.localPosition = {0, floorY, 0};
    MakeArenaSolid(surface);
    auto* floor = surface->AddComponent<BoxCollider2D>();
    floor->SetSize({kFloorWidth, kFloorDepth});
    floor->SetOffset({0, -kFloorDepth / 2});
    GameObject* strip = eng.CreateObject("Floor Strip", surface);
    auto* stripSprite = strip->AddComponent<SpriteRenderer>();
    stripSprite->sprite = "Floor Strip";
    stripSprite->color = look.floorColor;
    stripSprite->sortingLayerName = Names::Sorting::Background;
    stripSprite->sortingOrder = 1;
    strip->transform.localScale = {kFloorWidth / 4, 1, 1}; // the strip picture is 4 units wide

    // Laid out switched off, so the boundaries wake with their walls in place however the
    // scene is being built.
    GameObject* bounds = eng.CreateObject("Screen Boundaries");
    bounds->SetActive(false);
    auto* sb = bounds->AddComponent<ScreenBoundaries>();
    sb->surfaceCollider = floor;
    auto wall = [&](const char* name, Vec2 size, Vec2 offset) {
        GameObject* w = eng.CreateObject(name, bounds);
        MakeArenaSolid(w);
        w->AddComponent<Rigidbody2D>()->SetBodyType(RigidbodyType2D::Static);
        auto* box = w->AddComponent<BoxCollider2D>();
        box->SetSize(size);
        box->SetOffset(offset);
        return w;
    };
    // Each wall lies just outside its screen edge.
    sb->topBoundary = wall("Top Boundary", {kWallLength, kWallThickness}, {0, kWallThickness / 2});
    sb->leftBoundary = wall("Left Boundary", {kWallThickness, kWallLength}, {-kWallThickness / 2, 0});
    sb->rightBoundary = wall("Right Boundary", {kWallThickness, kWallLength}, {kWallThickness / 2, 0});
    bounds->SetActive(true);
}

} // namespace

ArenaLook ArenaLookFor(int buildIndex) {
    const auto& looks = Looks();
    if (auto it = looks.find(buildIndex); it != looks.end()) return it->second;
    Log::Dev("No arena look for scene %d; using the first fight arena's", buildIndex);
    auto first = looks.find(4);
    return first != looks.end() ? first->second : ArenaLook{};
}

void BuildArenaScene(int buildIndex) {
    const ArenaLook look = ArenaLookFor(buildIndex);
    const float halfHeight = FightViewHalfHeight();
    MakeArenaCamera(true, halfHeight);
    MakeBackground(look);
    MakeBounds(look, halfHeight);
}

void BuildCustomizationScene() {
    const ArenaLook look = ArenaLookFor(3);
    MakeArenaCamera(false, kViewHalfHeight);
    MakeBackground(look);
    MakeBounds(look, kViewHalfHeight); // its floor is switched off by the boundaries in this scene
    GameObject* spawn = Engine::Get().CreateObject(Names::Object::SpawnPoint);
    spawn->transform.localPosition = {0, -kViewHalfHeight + look.floorLine * 2 * kViewHalfHeight, 0};
}

GameObject* BuildCharacterFinders(GameObject* hudRoot) {
    if (!hudRoot) {
        Log::Warn("BuildCharacterFinders needs a HUD root");
        return nullptr;
    }
    Engine& eng = Engine::Get();
    auto make = [&](const char* name, bool isPlayer, float height) {
        // A strip along the bottom edge; its marker slides sideways under the gem.
        GameObject* strip = eng.CreateObject(name, hudRoot);
        RectTransform* rt = RectTransform::Of(strip);
        rt->anchorMin = {0, 0};
        rt->anchorMax = {1, 0};
        rt->pivot = {0.5f, 0};
        rt->anchoredPosition = {0, height};
        rt->sizeDelta = {0, 100};
        GameObject* marker = eng.CreateObject(Names::Object::Marker, strip);
        RectTransform* mt = RectTransform::Of(marker);
        mt->anchorMin = mt->anchorMax = {0, 0.5f};
        mt->sizeDelta = {100, 100};
        GameObject* arrowObj = eng.CreateObject(Names::Object::Arrow, marker);
        RectTransform* at = RectTransform::Of(arrowObj);
        at->anchorMin = {0, 0};
        at->anchorMax = {1, 1};
        auto* arrow = arrowObj->AddComponent<Image>();
        arrow->sprite = "UI Icon Arrow Up";
        arrow->raycastTarget = false;
        marker->SetActive(false); // shown once its fighter is there
        auto* finder = strip->AddComponent<CharacterFinder>();
        finder->isPlayerFinder = isPlayer;
        finder->arrow = arrow;
        finder->name = marker;
        return finder;
    };
    CharacterFinder* player = make("Player Finder", true, 8);
    CharacterFinder* opponent = make("Opponent Finder", false, 8);
    player->otherFinder = opponent;
    opponent->otherFinder = player;
    return player->gameObject();
}

GameObject* WireCharacterFinders(GameObject* root) {
    auto wire = [&](const char* name, bool isPlayer) -> CharacterFinder* {
        Transform* strip = root ? root->transform.Find(name) : nullptr;
        Transform* marker = strip ? strip->Find(Names::Object::Marker) : nullptr;
        Transform* arrow = marker ? marker->Find(Names::Object::Arrow) : nullptr;
        if (!arrow) {
            Log::Warn("The HUD has no '%s' with a Marker and an Arrow; that fighter has no marker", name);
            return nullptr;
        }
        auto* finder = strip->gameObject()->AddComponent<CharacterFinder>();
        finder->isPlayerFinder = isPlayer;
        finder->arrow = arrow->gameObject()->GetComponent<Image>();
        finder->name = marker->gameObject();
        return finder;
    };
    CharacterFinder* player = wire("Player Finder", true);
    CharacterFinder* opponent = wire("Opponent Finder", false);
    if (player && opponent) {
        player->otherFinder = opponent;
        opponent->otherFinder = player;
    }
    return player ? player->gameObject() : nullptr;
}

void SetUpLayerCollisions() {
    Physics2D::Install();
    // Clutter (dead parts, dropped items, spent throws, debris) lies on the arena and on other
    // clutter, but never gets in the way of the fight.
    const char* clutter[] = {Names::Layer::InactiveLimb, Names::Layer::InactiveItem, Names::Layer::MissedProjectile,
                             Names::Layer::Garbage};
    const char* fight[] = {Names::Layer::Limb, Names::Layer::Item, Names::Layer::Projectile, Names::Layer::Melee,
                           Names::Layer::Gem};
    for (const char* a : clutter)
        for (const char* b : fight) {
            const int la = Layers::NameToLayer(a), lb = Layers::NameToLayer(b);
            if (la < 0 || lb < 0) {
                Log::Warn("Physics layer '%s' or '%s' is not defined", a, b);
                continue;
            }
            Physics2D::IgnoreLayerCollision(la, lb, true);
        }
    // A gun in a hand does not soak up the shots aimed at the doll behind it (melee weapons,
    // which parry, are on their own layer).
    const int item = Layers::NameToLayer(Names::Layer::Item), projectile = Layers::NameToLayer(Names::Layer::Projectile);
    if (item >= 0 && projectile >= 0) Physics2D::IgnoreLayerCollision(item, projectile, true);
}

std::vector<ObjRef> BuildDestructiblesTemplates() {
    std::vector<ObjRef> out;
    const nlohmann::json doc = ReadTable("content/props.json");
    const nlohmann::json* props = nullptr;
    if (doc.is_object()) {
        auto it = doc.find("props");
        if (it != doc.end() && it->is_object()) props = &*it;
    }
    // Sizes and offsets in world units; a damaged value is named and the default used.
    constexpr float kMaxUnits = 100;
    auto pair = [&](const nlohmann::json& row, const char* key, const std::string& who, Vec2 fallback,
                    bool positive) {
        auto it = row.find(key);
        if (it == row.end()) return fallback;
        Vec2 v;
        if (it->is_array() && it->size() == 2 && ContentFloat((*it)[0], v.x) && ContentFloat((*it)[1], v.y) &&
            std::fabs(v.x) <= kMaxUnits && std::fabs(v.y) <= kMaxUnits && (!positive || (v.x > 0 && v.y > 0)))
            return v;
        Log::Error("Prop table content/props.json: '%s' of %s is not two numbers within %g; the default is used",
                   key, who.c_str(), kMaxUnits);
        return fallback;
    };
    auto text = [](const nlohmann::json& row, const char* key, const std::string& fallback) {
        auto it = row.find(key);
        return it != row.end() && it->is_string() ? it->get<std::string>() : fallback;
    };
    Engine& eng = Engine::Get();
    for (const auto& row : CatalogueTables::Destructibles()) {
        const std::string name = row.names.unlockName;
        if (!props || !props->contains(name) || !(*props)[name].is_object()) {
            Log::Warn("Prop table has no '%s'; the prop is left out", name.c_str());
            out.emplace_back();
            continue;
        }
        const nlohmann::json& p = (*props)[name];
        const Vec2 size = pair(p, "size", name, {1, 1}, true);
        // The prop's origin is its bottom centre, so it stands where it is placed.
        GameObject* t = eng.CreateTemplate(name);
        auto* body = t->AddComponent<Rigidbody2D>();
        body->SetUseAutoMass(true);
        auto* box = t->AddComponent<BoxCollider2D>();
        box->SetSize(size);
        box->SetOffset({0, size.y / 2});
        GameObject* picture = eng.CreateObject("Picture", t);
        picture->transform.localPosition = {0, size.y / 2, 0};
        auto* sr = picture->AddComponent<SpriteRenderer>();
        sr->sprite = text(p, "picture", name);
        // The pieces wait, hidden, for the prop to break.
        int k = 0;
        const nlohmann::json pieces = p.contains("pieces") && p["pieces"].is_array() ? p["pieces"] : nlohmann::json::array();
        for (const auto& piece : pieces) {
            if (!piece.is_object()) continue;
            const std::string who = name + " piece " + std::to_string(k + 1);
            const Vec2 psize = pair(piece, "size", who, {0.3f, 0.3f}, true);
            const Vec2 offset = pair(piece, "offset", who, {0, 0}, false);
            GameObject* part = eng.CreateObject(name + " Piece " + std::to_string(++k), t);
            part->transform.localPosition = {offset.x, offset.y + size.y / 2, 0};
            part->AddComponent<Rigidbody2D>()->SetUseAutoMass(true);
            part->AddComponent<BoxCollider2D>()->SetSize(psize);
            auto* psr = part->AddComponent<SpriteRenderer>();
            psr->sprite = text(piece, "picture", std::string());
            part->SetActive(false);
        }
        out.emplace_back(t);
    }
    return out;
}
