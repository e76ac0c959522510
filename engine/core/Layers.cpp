/*
 * Maps physics layer names to the numbers 0 to 31 through one table shared by the process. Lookups
 * fill it with the defaults on first use, and Define then hands out free slots.
 */
#include "engine/core/Layers.h"

#include <array>

#include "engine/core/Log.h"

namespace vm::Layers {
namespace {
std::array<std::string, 32> g_names;
bool g_init = false;
void EnsureInit() {
    if (!g_init) ResetToDefaults();
}
} // namespace

void ResetToDefaults() {
    g_init = true;
    g_names = {};
    // Position is the layer number ("UI" is 5), so inserting an entry renumbers those after it.
    const char* standard[] = {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI",
                              "Limb", "Arena", "Item", "Projectile", "Inactive Limb", "Inactive Item",
                              "Missed Projectile", "Garbage", "Gem", "Melee"};
    for (size_t i = 0; i < std::size(standard); ++i) g_names[i] = standard[i];
}

int NameToLayer(const std::string& name) {
    EnsureInit();
    // An empty string marks a free slot; without this test it would match slot 3.
    if (name.empty()) return -1;
    for (int i = 0; i < 32; ++i)
        if (g_names[static_cast<size_t>(i)] == name) return i;
    return -1;
}

std::string LayerToName(int layer) {
    EnsureInit();
    if (layer < 0 || layer >= 32) return {};
    return g_names[static_cast<size_t>(layer)];
}

int Define(const std::string& name) {
    int existing = NameToLayer(name);
    if (existing >= 0) return existing;
    // Slot 3 stays reserved, so the first name added after the defaults gets 16.
    for (int i = 0; i < 32; ++i)
        if (g_names[static_cast<size_t>(i)].empty() && i != 3) {
            g_names[static_cast<size_t>(i)] = name;
            return i;
        }
    Log::Error("no free physics layer for '%s'", name.c_str());
    return 0;
}

int Mask(std::initializer_list<const char*> names) {
    int mask = 0;
    for (const char* n : names) {
        int l = NameToLayer(n);
        // Unknown names add no bit. "Water" and "UI" give 16 + 32 = 48.
        if (l >= 0) mask |= 1 << l;
    }
    return mask;
}
} // namespace vm::Layers
