#pragma once
// Physics layers by name (up to 32). Content registers them; physics keeps the collision matrix.
#include <string>

namespace vm::Layers {
int NameToLayer(const std::string& name); // -1 when unknown
std::string LayerToName(int layer);
int Define(const std::string& name);       // returns the layer, adding it if new
int Mask(std::initializer_list<const char*> names);
void ResetToDefaults();                    // "Default" = 0 plus the game's standard layers
} // namespace vm::Layers
