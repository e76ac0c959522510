/*
 * Finds objects by name in a hierarchy. The two single-result searches share one recursive walk
 * and differ only in the name test they pass to it, while FindAllByRoughName looks at direct
 * children and goes no deeper.
 */
#include "world/Tools.h"

using vm::GameObject;
using vm::Transform;

namespace {
template <class Match>
Transform* FindFirst(Transform* root, bool includeInactive, const Match& match) {
    if (!root) return nullptr;
    GameObject* obj = root->gameObject();
    if (!obj) return nullptr;
    // Templates are never live: their own flags say what counts as active.
    const bool active = obj->isTemplate() ? obj->activeSelf() : obj->activeInHierarchy();
    // Leaving here drops the whole branch: an object below an inactive one isn't reached, even if
    // its own flag is on.
    if (!includeInactive && !active) return nullptr;
    if (match(obj->name)) return root;
    // A match deep under the first child wins over the second child itself.
    for (GameObject* child : obj->children())
        if (Transform* hit = FindFirst(&child->transform, includeInactive, match)) return hit;
    return nullptr;
}
} // namespace

Transform* Tools::FindByExactName(Transform* root, const std::string& name, bool includeInactive) {
    return FindFirst(root, includeInactive, [&](const std::string& n) { return n == name; });
}

// Case matters. An empty name is contained in every name, so it matches the first object visited.
Transform* Tools::FindByRoughName(Transform* root, const std::string& name, bool includeInactive) {
    return FindFirst(root, includeInactive, [&](const std::string& n) { return n.find(name) != std::string::npos; });
}

std::vector<Transform*> Tools::FindAllByRoughName(Transform* root, const std::string& name, bool includeInactive) {
    std::vector<Transform*> out;
    if (!root || !root->gameObject()) return out;
    for (GameObject* child : root->gameObject()->children()) {
        const bool active = child->isTemplate() ? child->activeSelf() : child->activeInHierarchy();
        if (!includeInactive && !active) continue;
        if (child->name.find(name) != std::string::npos) out.push_back(&child->transform);
    }
    return out;
}
