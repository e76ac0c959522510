#pragma once
// The fixed rows of the content catalogue: every entry, its identifier, names and price.
//
// The rows are a compiled table rather than a data file on purpose: list positions are stored
// in every save, so the order must never drift, and a table the compiler checks cannot be
// missing, half-read or edited on a device. Pictures and templates are scene content and are
// joined to these rows by position when the catalogue is built (ManagerContent::Initialize).
#include <cstdint>
#include <span>
#include <string>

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

    struct Names {
        const char* unlockName;
        const char* english;
        const char* russian;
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
    // Texts of a goal kind (goal-pick numbering: items, poses, skins, arenas, gems, materials).
    struct KindTexts {
        const char* kind; // for the events log
        const char* groupEnglish;
        const char* groupRussian;
        const char* bannerEnglish;
        const char* bannerRussian;
    };

    static std::span<const ItemRow> Items();
    static std::span<const PoseRow> Poses();
    static std::span<const SkinRow> Skins();
    static std::span<const DestructibleRow> Destructibles();
    static std::span<const ArenaRow> Arenas();
    static std::span<const CodedRow> Gems();
    static std::span<const CodedRow> Materials();
    static std::span<const KindTexts> Kinds();

    // The display name in `language`: English, Russian, or "" for any other language.
    static const char* LocalizedName(const Names& names, const std::string& language);
};
