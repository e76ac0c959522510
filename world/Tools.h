#pragma once
// Searches over an object's hierarchy by name. Nothing in the game calls them on a hot path;
// they are here for content set-up and debugging.
#include <string>
#include <vector>

#include "engine/core/GameObject.h"

class Tools {
public:
    // The first object under and including `root` (depth first, in hierarchy order) whose name
    // equals `name`; inactive objects only when asked. None when absent.
    static vm::Transform* FindByExactName(vm::Transform* root, const std::string& name, bool includeInactive);
    // The same, but the name only has to contain `name`.
    static vm::Transform* FindByRoughName(vm::Transform* root, const std::string& name, bool includeInactive);
    // Every direct child of `root` whose name contains `name`, in hierarchy order.
    static std::vector<vm::Transform*> FindAllByRoughName(vm::Transform* root, const std::string& name,
                                                         bool includeInactive);
};
