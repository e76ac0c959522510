#pragma once
// The fixed rows of the content catalogue: every entry, its identifier, unlock name and price.
// The display names are texts (content/texts), keyed by list and unlock name (NameKey).
//
// The rows are a compiled table rather than a data file on purpose: list positions are stored
// in every save, so the order must never drift, and a table the compiler checks cannot be
// missing, half-read or edited on a device. Pictures and templates are scene content and are
// joined to these rows by position when the catalogue is built (ManagerContent::Initialize).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "rules/SaveData.h"

// The picture slots of one skin's picture set, in the set's fixed order.
enum class SkinSlot : int {
    backFoot = 0,
    backForearm,
    backHand,
    backHead,
    backShin,
    backThigh,
    backUpperArm,
    chest,
    frontFoot,
    frontForearm,
    frontHand,
    frontHead,
    frontShin,
    frontThigh,
    frontUpperArm,
    face,
    hips,
    neck,
    spine,
};

struct CatalogueTables {
    static constexpr int kSkinSlotCount = 19;
    using OwnedField = bool SaveData::*; // nullptr: owned from the start, no unlock key

    // The fixed English name: it forms the unlock key, and with its list's name the key of the
    // display name in content/texts ("item.Turtler").
    struct Names {
        const char* unlockName;
    };
    struct ItemRow {
        int id;
        Names names;
        int souls;
        OwnedField owned;
        bool isMelee;
        bool isTwoHanded;
    };
    struct PoseRow {
        int id;
        Names names;
        int souls;
        OwnedField owned;
        int pose;
    };
    struct SkinRow {
        int id;
        Names names;
        int souls;
        OwnedField owned;
        std::uint32_t slots; // bit (1 << SkinSlot) for every body part the skin dresses
    };
    struct DestructibleRow {
        Names names;
        int souls;
    };
    struct ArenaRow {
        int id;
        Names names;
        int souls;
        OwnedField owned;
        int buildIndex;
    };
    struct CodedRow { // gems and body materials
        int id;
        int code;
        Names names;
        int souls;
        OwnedField owned;
    };
    // A goal kind (goal-pick numbering: items, poses, skins, arenas, gems, materials). Its name
    // is in the events log and keys its texts: "group.item", "banner.item".
    struct KindTexts {
        const char* kind;
    };

    static std::span<const ItemRow> Items();
    static std::span<const PoseRow> Poses();
    static std::span<const SkinRow> Skins();
    static std::span<const DestructibleRow> Destructibles();
    static std::span<const ArenaRow> Arenas();
    static std::span<const CodedRow> Gems();
    static std::span<const CodedRow> Materials();
    static std::span<const KindTexts> Kinds();

    // Each list's name in the keys of its display names.
    static constexpr const char* kItemList = "item";
    static constexpr const char* kPoseList = "pose";
    static constexpr const char* kSkinList = "skin";
    static constexpr const char* kPropList = "prop";
    static constexpr const char* kArenaList = "arena";
    static constexpr const char* kGemList = "gem";
    static constexpr const char* kMaterialList = "material";

    // The key of an entry's display name: its list's name, a dot and the unlock name.
    static std::string NameKey(std::string_view list, const Names& names);
    static std::string GroupKey(const KindTexts& kind);  // "group.item"
    static std::string BannerKey(const KindTexts& kind); // "banner.item"
    // Texts in the stored `language`: English, Russian, or "" for any other language.
    static std::string_view LocalizedName(std::string_view list, const Names& names, const std::string& language);
    static std::string_view GroupName(const KindTexts& kind, const std::string& language);
    static std::string_view BannerTitle(const KindTexts& kind, const std::string& language);
};
