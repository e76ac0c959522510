#pragma once
// The arena scenes as an editor would lay them out: the five fight arenas and the customization
// arena, the physics layer matrix the game plays with, and the destructible prop templates.
#include <string>
#include <vector>

#include "engine/core/Engine.h"

// One arena's look, from content/arenas.json (built-in values when the table is missing).
struct ArenaLook {
    int buildIndex = 4;
    std::string background = "Background Field";
    float floorLine = 0.28f; // fraction of the view's height from its bottom
    vm::Color floorColor{0.34f, 0.65f, 0.24f, 1};
};

// The look of a scene of the build list; the first fight arena's when the table has no entry.
ArenaLook ArenaLookFor(int buildIndex);

// Half the width of a fight arena in world units: the view is framed to show exactly this much,
// whatever the screen's shape, and the side walls stand on its edges.
inline constexpr float kFightFieldHalfWidth = 6;

// A fight arena (build index 4 and up).
void BuildArenaScene(int buildIndex);
// The customization arena (build index 3) with its "Spawn Point".
void BuildCustomizationScene();

// The two HUD markers that follow the fighters' gems along the bottom edge of the screen (player
// and opponent), laid out under a full-screen HUD root. Returns the player's marker.
vm::GameObject* BuildCharacterFinders(vm::GameObject* hudRoot);
// The same behaviour on markers laid out by the HUD screen: the strips "Player Finder" and
// "Opponent Finder" under root, each with "Marker" and its "Arrow". Returns the player's strip.
vm::GameObject* WireCharacterFinders(vm::GameObject* root);

// Which physics layers touch which. Once per run (the matrix outlives scene loads).
void SetUpLayerCollisions();

// The prop templates in the order of the catalogue's props (Vase, Box), from content/props.json.
// A prop missing from the table leaves an empty entry (logged).
std::vector<vm::ObjRef> BuildDestructiblesTemplates();
