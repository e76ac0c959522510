#pragma once
// What items, projectiles and hazards reach outside their own folder, gathered in one place:
// effect sounds, the debris clean-up, the camera shake and the events log, plus a few
// hierarchy helpers they all share.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/render/SpriteRenderer.h"
#include "rules/ManagerAudio.h"

class Janitor;

namespace weapons {

using SoundGroup = ManagerAudio::mixerGroup;

// One effect from a sound set at the transform's place. An empty set name plays nothing.
void MakeSound(const std::string& set, const vm::Transform& where, SoundGroup group);
// The clash of two weapons: the audio manager's own clash clips, or the "Melee Clash" set.
void MakeMeleeClashSound(const vm::Transform& where);
// Tests listen to the sounds here (set name, place, group); production leaves it empty.
inline std::function<void(const std::string&, vm::Vec2, SoundGroup)> soundListener;

// The clean-up of debris: the existing one, or a new one.
Janitor* AddJanitor(vm::GameObject* obj);
bool HasJanitor(const vm::GameObject* obj);

// Starts the camera shake when screen shaking is on. Preset 0 is the everyday knock.
void Shake(int preset);
void Shake(const std::string& preset);

// The object and everything under it, inactive ones included, on one physics layer.
void SetLayerRecursive(vm::GameObject* obj, int layer);
// Every collider under the object (itself included), inactive ones included, appended.
void CollectColliders(const vm::GameObject* obj, std::vector<vm::Collider*>& out);
// (r, g, b, 1) with each channel uniform in [0.5, 1].
vm::Color RandomLightColor();
// The first object whose name contains `part`, depth first through active objects under `root`
// (root excluded).
vm::GameObject* FindActiveChildContaining(vm::GameObject* root, const char* part);
// Draw order of `sprites` against the first active "Skin" object under `limb`: one above the skin
// when the skin is drawn over the limb's own picture, one below otherwise.
void SortAgainstSkin(vm::GameObject* limb, const std::vector<vm::Ref<vm::SpriteRenderer>>& sprites);

// The events log.
void EmitShot(const char* side, int itemPosition);
void EmitProjectileHit(const char* kind, const char* target);
void EmitExplosion(vm::Vec2 at, float radius);

} // namespace weapons
