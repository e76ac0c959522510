#pragma once
// The names that scene content and code share: tags, physics layers, sorting layers and the
// object names code looks up. The builders and the content files set them and the game finds
// things by them, so each is written once here; a name changed here changes both ends (the
// content files under content/ spell them as they stand here).

namespace Names {

// GameObject::tag.
namespace Tag {
inline constexpr const char* Untagged = "Untagged";
inline constexpr const char* MainCamera = "MainCamera"; // the engine's Camera::Main looks for it
inline constexpr const char* Arena = "Arena";
inline constexpr const char* Limb = "Limb";
inline constexpr const char* Gem = "Gem";
inline constexpr const char* Item = "Item";
inline constexpr const char* Melee = "Melee";
inline constexpr const char* Projectile = "Projectile";
inline constexpr const char* Damager = "Damager"; // the sharp part of a thrown weapon
inline constexpr const char* GiftGem = "Gift Gem";
} // namespace Tag

// Physics layers (the engine's standard table defines them).
namespace Layer {
inline constexpr const char* Arena = "Arena";
inline constexpr const char* Limb = "Limb";
inline constexpr const char* Gem = "Gem";
inline constexpr const char* Item = "Item";
inline constexpr const char* Melee = "Melee";
inline constexpr const char* Projectile = "Projectile";
inline constexpr const char* InactiveLimb = "Inactive Limb";
inline constexpr const char* InactiveItem = "Inactive Item";
inline constexpr const char* MissedProjectile = "Missed Projectile";
inline constexpr const char* Garbage = "Garbage";
} // namespace Layer

// Sorting layers of renderers (the engine's sorting table orders them).
namespace Sorting {
inline constexpr const char* Background = "Background";
inline constexpr const char* Default = "Default";
inline constexpr const char* Garbage = "Garbage";
inline constexpr const char* InactiveLimb = "Inactive Limb";
inline constexpr const char* PlayerLimb = "Player Limb";
inline constexpr const char* OpponentLimb = "Opponent Limb";
inline constexpr const char* Projectile = "Projectile";
inline constexpr const char* Effects = "Effects";
inline constexpr const char* Foreground = "Foreground";
} // namespace Sorting

// Objects the builders or the screens make and the game finds by name.
namespace Object {
inline constexpr const char* SpawnPoint = "Spawn Point"; // an arena's spawn line
inline constexpr const char* Surface = "Surface";        // an arena's ground
inline constexpr const char* Gem = "Gem";                // a fighter's gem, child of a limb
inline constexpr const char* GemBlink = "Gem Blink";
inline constexpr const char* BackHand = "B Hand";        // the fighter's back hand (skeleton.json)
inline constexpr const char* Grip = "Grip";              // where a hand holds a weapon
inline constexpr const char* Muzzle = "Muzzle";
inline constexpr const char* Ejector = "Ejector";
inline constexpr const char* AmmoCount = "Ammo Count";
inline constexpr const char* SurfacePuff = "Surface Puff";
inline constexpr const char* BulletHole = "Bullet Hole";
inline constexpr const char* Marker = "Marker"; // the HUD's arena strip (hud.json)
inline constexpr const char* Arrow = "Arrow";
inline constexpr const char* Spinner = "Spinner"; // cloud_save.json
inline constexpr const char* Play = "Play";       // menu.json
inline constexpr const char* Rope = "Rope";       // the rope template of a fighter
} // namespace Object

// Words inside the names of a fighter's parts (skeleton.json) that code tells parts apart by.
namespace Part {
inline constexpr const char* Chest = "Chest";
inline constexpr const char* Skin = "Skin";
inline constexpr const char* Cracks = "Cracks";
} // namespace Part

} // namespace Names
