#pragma once
// Builds the templates of the 51 catalogue items from the weapons table (content/weapons.json):
// the item with its values, its picture, the "Muzzle", "Ejector" and "Grip" children, shells,
// muzzle flash and the projectile it launches.
#include <string>
#include <vector>

#include "engine/core/Engine.h"

class ManagerContent;

// Entry k is the template of the item at catalogue position k + 1; a row that cannot be built
// leaves its entry empty (and a log line).
std::vector<vm::ObjRef> BuildWeaponTemplates(const std::string& tablePath = "content/weapons.json");
// Fills the catalogue's itemsTemplates with the templates above.
void BuildWeaponTemplates(ManagerContent& content, const std::string& tablePath = "content/weapons.json");
// Puts the projectile-strike effect (dust, sound, a mark) on an arena surface.
void AddProjectileSurfaceEffect(vm::GameObject* surface);
// The templates behind it, made once per run with the first arena (a recorded round notes
// whether they were there: making them takes visual random seeds).
bool ProjectileSurfaceTemplatesBuilt();
void BuildProjectileSurfaceTemplates();
