// The fighter assembly: which weapons, stowed melee weapon, pose, clothes and body material a new
// fighter gets, by side, running mode, game mode, the random-equipment switch and the opponent
// setting.
#include "fighters/BuildCharacter.h"

#include <algorithm>
#include <vector>

#include "engine/core/Events.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/physics/Collider.h"
#include "platform/Preferences.h"

#include <cmath>
#include "flow/ManagerGameplay.h"
#include "flow/ManagerScene.h"
#include "progression/ManagerContent.h"
#include "progression/ManagerData.h"
#include "progression/SaveDataBundle.h"
#include "rules/ManagerSettings.h"

using namespace vm;
using Loadout = ManagerGameplay::Loadout;
using Clothing = ManagerGameplay::Loadout::Clothing;

namespace {

// Random::Range leaves out its upper bound for whole numbers, so the draw is 0 or 1 and each side
// comes up half the time.
bool Coin() { return Random::Range(0, 2) == 1; }

// The value returned is the catalogue position stored in the list, not the index into the list:
// from {2, 5, 9} it gives 2, 5 or 9. An empty list gives -1, which poseOf and wholeSkin both
// accept as "nothing".
int Pick(const std::vector<int>& positions) {
    return positions.empty() ? -1 : positions[static_cast<size_t>(Random::Range(0, static_cast<int>(positions.size())))];
}

// Falls back to the engine's own scene index, so the scene checks below still work when no
// ManagerScene is alive.
int CurrentScene() {
    return ManagerScene::instance ? ManagerScene::instance->currentSceneIndex : Engine::Get().activeSceneIndex();
}

} // namespace

Loadout ManagerGameplay::PlanLoadout(bool isPlayer) {
    Loadout out;
    out.isPlayer = isPlayer;
    const ManagerContent* content = ManagerContent::instance;
    if (!content) {
        Log::Warn("No content catalogue: the fighter keeps its template's dress");
        return out;
    }
    const auto& items = content->items;
    const auto& poses = content->poses;
    const auto& skins = content->skins;
    const SaveData& saved = SaveDataBundle::saveData;
    const bool customization = CurrentScene() == kCustomizationArena;
    const bool randomEquipment = ManagerSettings::playerAppearsWithRandomUnlockedEquipment();
    const bool randomClothesPieces = ManagerSettings::opponentAppearsWithRandomClothesParts();
    // A duel's right fighter is the second person's: the pause menu's opponent setup dresses it.
    const int setting = isDuel ? 1 : ManagerSettings::opponentSetting();
    const int itemCount = static_cast<int>(items.size());
    const int poseCount = static_cast<int>(poses.size());
    const int skinCount = static_cast<int>(skins.size());
    const int materialCount = std::min(static_cast<int>(content->materials.size()), Character::kMaterialCount);

    // The filtered lists, in catalogue order (positions into the catalogue lists).
    std::vector<int> guns, unlockedGuns, melee, unlockedMelee, allPoses, unlockedPoses, allSkins, unlockedSkins;
    for (int i = 0; i < itemCount; ++i) {
        auto& list = items[i].isMelee ? melee : guns;
        auto& owned = items[i].isMelee ? unlockedMelee : unlockedGuns;
        list.push_back(i);
        if (items[i].isUnlocked) owned.push_back(i);
    }
    for (int i = 0; i < poseCount; ++i) {
        allPoses.push_back(i);
        if (poses[i].isUnlocked) unlockedPoses.push_back(i);
    }
    for (int i = 0; i < skinCount; ++i) {
        allSkins.push_back(i);
        if (skins[i].isUnlocked) unlockedSkins.push_back(i);
    }

    auto itemAt = [&](int stored, int fallback, const char* what) {
        return ManagerData::CheckedPosition(stored, itemCount, fallback, what);
    };
    auto poseOf = [&](int position) { return position >= 0 && position < poseCount ? poses[position].pose : 0; };
    auto storedPose = [&](int stored, const char* what) {
        return poseOf(ManagerData::CheckedPosition(stored, poseCount, 0, what));
    };
    auto storedMaterial = [&](int stored, const char* what) {
        const int m = ManagerData::CheckedPosition(stored, Character::kMaterialCount, Character::Wood, what);
        return m < 0 ? static_cast<int>(Character::Wood) : m;
    };
    auto wholeSkin = [&](int position) {
        if (position < 0 || position >= skinCount) return;
        out.clothing = Clothing::WholeSkin;
        out.skin = position;
    };
    // Back gun never the empty hand; a two-handed back gun leaves the front hand free.
    struct Pair {
        int back = -1, front = -1;
        bool frontTwoHanded = false;
    };
    auto randomGunPair = [&](const std::vector<int>& list) {
        Pair p;
        const int n = static_cast<int>(list.size());
        if (n < 2) {
            Log::Dev("Only %d gun(s) to choose from: no random gun", n);
            return p;
        }
        p.back = list[static_cast<size_t>(Random::Range(1, n))];
        out.backItem = p.back;
        if (!items[p.back].isTwoHanded) {
            p.front = list[static_cast<size_t>(Random::Range(0, n))];
            p.frontTwoHanded = items[p.front].isTwoHanded;
            if (!p.frontTwoHanded) out.frontItem = p.front;
        }
        return p;
    };
    auto randomPieces = [&] {
        if (skinCount == 0) return;
        out.clothing = Clothing::RandomPieces;
        for (int& piece : out.pieces) piece = Random::Range(0, skinCount);
    };
    auto playerClothing = [&] {
        if (saved.selectedSkin < 0) out.clothing = Clothing::PlayerPieces;
        else wholeSkin(ManagerData::CheckedPosition(saved.selectedSkin, skinCount, 0, "skin"));
    };
    auto randomOpponentClothes = [&] {
        if (randomClothesPieces) randomPieces();
        else wholeSkin(Pick(allSkins));
    };
    auto customOpponentClothes = [&] {
        if (randomClothesPieces) randomPieces();
        else wholeSkin(ManagerData::CheckedPosition(saved.selectedOpponentSkin, skinCount, 0, "opponent skin"));
    };
    auto copyMelee = [&] {
        if (randomEquipment) {
            out.meleeItem = playerRandomMeleePosition_;
        } else if (saved.selectedMeleeItem != 0) {
            const int m = itemAt(saved.selectedMeleeItem, 0, "melee item");
            if (m > 0) out.meleeItem = m;
        }
    };
    auto copyLook = [&] {
        out.pose = randomEquipment ? playerRandomPose : storedPose(saved.selectedPose, "pose");
        if (randomEquipment && hasPlayerRandomSkin) {
            wholeSkin(playerRandomSkinPosition_);
        } else {
            if (randomEquipment) Log::Dev("Copycat: the player never got random clothes; copying the chosen ones");
            playerClothing();
        }
        out.AddMaterial(storedMaterial(saved.selectedBodyMaterial, "body material"));
    };
    auto customMelee = [&] {
        if (saved.selectedOpponentMeleeItem == 0) return;
        const int m = itemAt(saved.selectedOpponentMeleeItem, 0, "opponent melee item");
        if (m > 0) out.meleeItem = m;
    };
    auto customLook = [&] {
        out.pose = storedPose(saved.selectedOpponentPose, "opponent pose");
        customOpponentClothes();
        out.AddMaterial(storedMaterial(saved.selectedOpponentMaterial, "opponent material"));
    };
    auto tutorialDress = [&] {
        if (guns.size() > 1) out.backItem = guns[1];
        out.pose = poseOf(0);
        wholeSkin(0);
        out.AddMaterial(Character::Wood);
    };

    if (isPlayer) {
        if (isTutorial) {
            tutorialDress();
        } else if (randomEquipment && CurrentScene() > kCustomizationArena) {
            if (gameMode != 1) {
                const Pair p = randomGunPair(unlockedGuns);
                if (p.back >= 0) {
                    playerRandomBackPosition_ = p.back;
                    playerRandomBackWeapon = items[p.back].template_;
                    // A two-handed back gun takes both hands: nothing in front to copy either.
                    playerRandomFrontPosition_ = p.front >= 0 && !p.frontTwoHanded ? p.front : -1;
                    playerRandomFrontWeapon =
                        playerRandomFrontPosition_ >= 0 ? items[playerRandomFrontPosition_].template_ : ObjRef();
                }
            }
            playerRandomMeleeWeapon.reset();
            playerRandomMeleePosition_ = -1;
            if (Coin() && gameMode != 2 && !unlockedMelee.empty()) {
                const int m = Pick(unlockedMelee);
                out.meleeItem = m;
                playerRandomMeleePosition_ = m;
                playerRandomMeleeWeapon = items[m].template_;
            }
            if (!unlockedPoses.empty()) {
                out.pose = poseOf(Pick(unlockedPoses));
                playerRandomPose = out.pose;
            }
            if (!unlockedSkins.empty()) {
                const int k = Pick(unlockedSkins);
                playerRandomSkin = skins[k];
                playerRandomSkinPosition_ = k;
                hasPlayerRandomSkin = true;
                wholeSkin(k);
            }
        } else {
            if (gameMode != 1 || customization) {
                out.backItem = itemAt(saved.selectedBackItem, 1, "back item");
                out.frontItem = itemAt(saved.selectedFrontItem, 0, "front item");
            }
            if (saved.selectedMeleeItem != 0 && (gameMode != 2 || customization)) {
                const int m = itemAt(saved.selectedMeleeItem, 0, "melee item");
                if (m > 0) out.meleeItem = m;
            }
            out.pose = storedPose(saved.selectedPose, "pose");
            playerClothing();
        }
    } else if (isDemo && !isDuel) {
        randomGunPair(guns);
        if (Coin() && !melee.empty()) out.meleeItem = Pick(melee);
        out.pose = poseOf(Pick(allPoses));
        wholeSkin(Pick(allSkins));
        if (materialCount > 0) out.AddMaterial(Random::Range(0, materialCount));
    } else if (isTutorial && !isDuel) {
        tutorialDress();
    } else if (gameMode == 1) {
        if (setting == 3) {
            if (Coin() && !melee.empty()) out.meleeItem = Pick(melee);
            out.pose = poseOf(Pick(allPoses));
            randomOpponentClothes();
        } else if (setting == 2) {
            copyMelee();
            copyLook();
        } else if (setting == 1) {
            customMelee();
            customLook();
        }
    } else {
        if (setting == 3) {
            randomGunPair(guns);
            if (Coin() && gameMode != 2 && !melee.empty()) out.meleeItem = Pick(melee);
            out.pose = poseOf(Pick(allPoses));
            randomOpponentClothes();
        } else if (setting == 2) {
            if (randomEquipment) {
                out.backItem = playerRandomBackPosition_;
                out.frontItem = playerRandomFrontPosition_;
            } else {
                out.backItem = itemAt(saved.selectedBackItem, 1, "back item");
                out.frontItem = itemAt(saved.selectedFrontItem, 0, "front item");
            }
            if (gameMode != 2) copyMelee();
            copyLook();
        } else if (setting == 1) {
            out.backItem = itemAt(saved.selectedOpponentBackItem, 1, "opponent back item");
            out.frontItem = itemAt(saved.selectedOpponentFrontItem, 0, "opponent front item");
            if (gameMode != 2) customMelee();
            customLook();
        }
    }

    // The body material comes last.
    if (isTutorial) out.AddMaterial(Character::Wood);
    else if (isPlayer) out.AddMaterial(storedMaterial(saved.selectedBodyMaterial, "body material"));
    else if (setting == 3 && materialCount > 0) out.AddMaterial(Random::Range(0, materialCount));
    return out;
}

// Hangs a copy of the melee weapon on the fighter as a child of its holder, so it moves with the
// body. The template is tested before the holder, so a fighter that has neither causes no warning.
void ManagerGameplay::StowMeleeWeapon(Character& fighter, const GameObject* meleeTemplate) {
    GameObject* holder = fighter.meleeSpawn.get();
    if (!meleeTemplate) return;
    if (!holder) {
        Log::Warn("Fighter '%s' has no melee holder: its melee weapon is not stowed", fighter.gameObject()->name.c_str());
        return;
    }
    GameObject* copy =
        Engine::Get().Instantiate(meleeTemplate, holder->transform.position(), holder->transform.rotation(), holder);
    if (!copy) return;
    // Only a prop: it must not hit anything until the fighter takes a real one.
    for (Collider* c : copy->GetComponentsInChildren<Collider>(true)) c->SetEnabled(false);
}

// Carries out a plan in a fixed order: guns, stowed weapon, pose, clothes, materials. Without a
// catalogue nothing can be looked up, and the fighter keeps its template's look.
void ManagerGameplay::ApplyLoadout(Character& fighter, const Loadout& loadout) {
    const ManagerContent* content = ManagerContent::instance;
    if (!content) return;
    const auto& items = content->items;
    const auto& skins = content->skins;
    // Gives null for any position outside the catalogue, so a planned -1 and a bad position both
    // end as "no item".
    auto templateOf = [&](int position) -> const GameObject* {
        return position >= 0 && position < static_cast<int>(items.size()) ? items[position].template_.get() : nullptr;
    };

    if (const GameObject* t = templateOf(loadout.backItem))
        if (Arm* arm = fighter.backArm.get()) arm->GiveItem(t);
    if (const GameObject* t = templateOf(loadout.frontItem))
        if (Arm* arm = fighter.frontArm.get()) arm->GiveItem(t);
    StowMeleeWeapon(fighter, templateOf(loadout.meleeItem));

    // Pose 0 isn't applied; the fighter stays in the pose its template has.
    if (loadout.pose > 0) fighter.ApplyPose(loadout.pose);

    // An empty picture name means the skin has nothing for that part; the layer then keeps what it
    // shows.
    auto partially = [&](const std::string& picture) {
        if (!picture.empty()) fighter.ApplySkinPartially(picture);
    };
    const int skinCount = static_cast<int>(skins.size());
    switch (loadout.clothing) {
    case Clothing::Keep: break;
    case Clothing::WholeSkin:
        // ApplySkin rewrites the layers and empties those the skin has no picture for. The
        // piecewise cases below touch just the layers their pictures fit.
        if (loadout.skin >= 0 && loadout.skin < skinCount) fighter.ApplySkin(skins[loadout.skin].sprites);
        break;
    case Clothing::PlayerPieces:
        for (const auto& p : ManagerData::selectedHeadSkinSprites) partially(p);
        for (const auto& p : ManagerData::selectedFaceSkinSprites) partially(p);
        for (const auto& p : ManagerData::selectedTorsoSkinSprites) partially(p);
        for (const auto& p : ManagerData::selectedHandsSkinSprites) partially(p);
        for (const auto& p : ManagerData::selectedLegsSkinSprites) partially(p);
        for (const auto& p : ManagerData::selectedFeetSkinSprites) partially(p);
        break;
    // The six entries stand for head, face, torso, hands, legs and feet, in that order, and each
    // is a skin position. With pieces {2, 0, 2, 5, 1, 1} the head and torso come from skin 2, the
    // face from 0, the hands from 5, and the legs and feet from 1.
    case Clothing::RandomPieces: {
        auto skin = [&](int which) -> const ManagerContent::SkinStruct* {
            const int at = loadout.pieces[static_cast<size_t>(which)];
            return at >= 0 && at < skinCount ? &skins[at] : nullptr;
        };
        if (auto* a = skin(0)) { partially(a->backHead); partially(a->frontHead); }
        if (auto* b = skin(1)) partially(b->face);
        if (auto* c = skin(2)) {
            partially(c->backUpperArm);
            partially(c->backForearm);
            partially(c->frontUpperArm);
            partially(c->frontForearm);
            partially(c->chest);
            partially(c->spine);
        }
        if (auto* d = skin(3)) { partially(d->backHand); partially(d->frontHand); }
        if (auto* e = skin(4)) {
            partially(e->hips);
            partially(e->backShin);
            partially(e->backThigh);
            partially(e->frontShin);
            partially(e->frontThigh);
        }
        if (auto* f = skin(5)) { partially(f->backFoot); partially(f->frontFoot); }
        break;
    }
    }

    // Order and count both matter. The last material decides the hit effect, but health changes
    // add up: Metal followed by Rubber ends as Rubber with 5 + 1 = 6 more health on each active
    // limb.
    for (int i = 0; i < loadout.materialCount; ++i) fighter.ChangeMaterial(loadout.materials[static_cast<size_t>(i)]);
}

Character* ManagerGameplay::BuildCharacter(bool isPlayer, Vec2 spawnPosition) {
    const ManagerContent* content = ManagerContent::instance;
    const GameObject* fighterTemplate = content ? content->characterTemplate.get() : nullptr;
    if (!fighterTemplate) {
        Log::Warn("No fighter template in the catalogue: no fighter is built");
        return nullptr;
    }
    GameObject* obj = Engine::Get().Instantiate(fighterTemplate, spawnPosition, 0);
    if (!obj) return nullptr;
    Character* fighter = obj->GetComponent<Character>();
    if (!fighter) {
        Log::Warn("The fighter template has no Character: no fighter is built");
        Engine::Get().Destroy(obj);
        return nullptr;
    }
    fighter->isPlayer = isPlayer;

    Player* playerController = nullptr;
    // In a duel's fight arenas the right-hand fighter is a person's too; no computer wakes.
    const bool secondPlayer = !isPlayer && isDuel && CurrentScene() >= kFirstFightArena;
    if (isPlayer) {
        playerController = obj->AddComponent<Player>();
        player = playerController;
    } else if (secondPlayer) {
        playerController = obj->AddComponent<Player>();
        playerController->side = 1;
        rightPlayer = playerController;
        obj->name = "Computer";
    } else {
        obj->name = "Computer";
    }

    const Loadout loadout = PlanLoadout(isPlayer);
    ApplyLoadout(*fighter, loadout);

    ObjRef meleeTemplate;
    if (content && loadout.meleeItem >= 0 && loadout.meleeItem < static_cast<int>(content->items.size()))
        meleeTemplate = content->items[static_cast<size_t>(loadout.meleeItem)].template_;
    if (playerController) {
        playerController->meleeTemplate = meleeTemplate;
    } else {
        AI* controller = obj->AddComponent<AI>();
        ai = controller;
        controller->meleeTemplate = meleeTemplate;
    }
    ReportBuilt(*fighter, loadout, spawnPosition);
    return fighter;
}

void ManagerGameplay::ReportBuilt(const Character& fighter, const Loadout& loadout, Vec2 spawnPosition) {
    const char* side = CurrentScene() == kCustomizationArena ? "customization" : (spawnPosition.x < 0 ? "left" : "right");
    Events::Fields e = {{"side", side},
                        {"isPlayer", loadout.isPlayer},
                        {"back", loadout.backItem},
                        {"front", loadout.frontItem},
                        {"melee", loadout.meleeItem},
                        {"pose", loadout.pose},
                        {"skin", loadout.clothing == Clothing::WholeSkin ? loadout.skin : -1},
                        {"material", static_cast<int>(fighter.material)}};
    if (loadout.clothing == Clothing::PlayerPieces)
        e.push_back({"pieces", Events::Value::List({ManagerData::selectedHeadSkinIndex(), ManagerData::selectedFaceSkinIndex(),
                                                    ManagerData::selectedTorsoSkinIndex(), ManagerData::selectedHandsSkinIndex(),
                                                    ManagerData::selectedLegsSkinIndex(), ManagerData::selectedFeetSkinIndex()})});
    if (loadout.isPlayer) {
        // What else the player chose for this fighter: the gem kind, the colour and the name.
        e.push_back({"gem", ManagerData::chosenGemType()});
        const Color c = ManagerData::color();
        e.push_back({"color", Events::Value::List({std::lround(c.r * 255), std::lround(c.g * 255), std::lround(c.b * 255)})});
        e.push_back({"name", Prefs().GetString("Name", "")});
    }
    Events::Emit("fighter_built", e);
}
