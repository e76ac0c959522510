/*
 * Loads, saves and compares the save record by walking one table generated from the field list. A
 * table row joins a preferences key to a pointer to member, and std::visit picks the code for that
 * member's type. Loading starts from Defaults and lays the stored values over it, with the
 * owned-flags read last by the same LoadUnlocks that can refresh them later. Save writes the
 * fields back under the same keys, so a field added to the list joins all of these paths.
 */
#include "rules/SaveData.h"

#include <bit>
#include <cstdint>
#include <type_traits>

#include "platform/AppServices.h"
#include "platform/Preferences.h"

namespace {

// INT(souls, "Souls", 0) becomes {"souls", "Souls", SaveFieldKind::Int, &SaveData::souls}. The
// default is dropped here because the member initializers in the class carry it.
#define VELMORA_SAVE_ENTRY_INT(name, key, value) {#name, key, SaveFieldKind::Int, &SaveData::name},
#define VELMORA_SAVE_ENTRY_FLOAT(name, key, value) {#name, key, SaveFieldKind::Float, &SaveData::name},
#define VELMORA_SAVE_ENTRY_STRING(name, key, value) {#name, key, SaveFieldKind::String, &SaveData::name},
#define VELMORA_SAVE_ENTRY_SETTING(name, key, value) {#name, key, SaveFieldKind::Setting, &SaveData::name},
#define VELMORA_SAVE_ENTRY_OWNED(name, key) {#name, key, SaveFieldKind::Owned, &SaveData::name},
// kFieldCount must match the list's length: an extra row fails to compile, but a shortfall leaves
// empty rows with null member pointers.
const std::array<SaveDataField, SaveData::kFieldCount> kFields{{VELMORA_SAVE_DATA_FIELDS(
    VELMORA_SAVE_ENTRY_INT, VELMORA_SAVE_ENTRY_FLOAT, VELMORA_SAVE_ENTRY_STRING, VELMORA_SAVE_ENTRY_SETTING,
    VELMORA_SAVE_ENTRY_OWNED)}};
#undef VELMORA_SAVE_ENTRY_INT
#undef VELMORA_SAVE_ENTRY_FLOAT
#undef VELMORA_SAVE_ENTRY_STRING
#undef VELMORA_SAVE_ENTRY_SETTING
#undef VELMORA_SAVE_ENTRY_OWNED

// Must be spelled as in the field list, since the presence check looks these keys up directly.
constexpr const char* kColorKeys[] = {"Color R", "Color G", "Color B"};

bool IsColor(const SaveDataField& f) {
    // get_if gives null for a member that is not a float, which ends the test before the
    // comparisons.
    const auto* p = std::get_if<float SaveData::*>(&f.member);
    return p && (*p == &SaveData::color_r || *p == &SaveData::color_g || *p == &SaveData::color_b);
}

void ReadField(SaveData& data, const SaveDataField& f, const vm::Preferences& store) {
    const std::string key(f.key);
    std::visit(
        [&](auto member) {
            auto& value = data.*member;
            using T = std::remove_reference_t<decltype(value)>;
            if constexpr (std::is_same_v<T, int>) {
                // The field's present value is passed as the default, so a missing key leaves it
                // unchanged.
                value = store.GetInt(key, value);
            } else if constexpr (std::is_same_v<T, float>) {
                value = store.GetFloat(key, value);
            } else if constexpr (std::is_same_v<T, std::string>) {
                value = store.GetString(key, value);
            } else if (f.kind == SaveFieldKind::Owned) {
                // The default is 0, not the present value, so a missing key clears a flag that was
                // set in memory. A stored 2 counts as owned, whereas a setting holding 2 is off.
                value = store.GetInt(key, 0) != 0;
            } else {
                // Settings: anything but exactly 1 is off; only a missing key gives the default.
                value = store.GetInt(key, value ? 1 : 0) == 1;
            }
        },
        f.member);
}

} // namespace

std::span<const SaveDataField, SaveData::kFieldCount> SaveData::Fields() { return kFields; }

SaveData SaveData::Defaults() {
    // The Blank tag avoids the default constructor, which itself goes through Defaults and would
    // recurse without end. It also keeps the store and the field table out of this path, so
    // SaveData::current can be built during static initialization.
    SaveData data{Blank{}};
    data.chosenLanguage = vm::SystemLanguage();
    return data;
}

SaveData::SaveData() : SaveData(vm::Prefs()) {}

SaveData::SaveData(const vm::Preferences& store) : SaveData(Defaults()) {
    // The colour is all or nothing: a partly stored colour falls back to the default green.
    const bool hasColor = store.HasKey(kColorKeys[0]) && store.HasKey(kColorKeys[1]) && store.HasKey(kColorKeys[2]);
    for (const SaveDataField& f : kFields) {
        if (f.kind == SaveFieldKind::Owned) continue;
        // With just "Color R" stored as 1, reading it over the default (0, 1, 0) would give yellow
        // (1, 1, 0).
        if (IsColor(f) && !hasColor) continue;
        ReadField(*this, f, store); // a missing "Language" keeps the system language
    }
    LoadUnlocks(store);
}

void SaveData::LoadUnlocks() { LoadUnlocks(vm::Prefs()); }

void SaveData::LoadUnlocks(const vm::Preferences& store) {
    for (const SaveDataField& f : kFields)
        if (f.kind == SaveFieldKind::Owned) ReadField(*this, f, store);
}

void SaveData::Save() const { Save(vm::Prefs()); }

// Numbers go out as held, even out of range. Bools become 1 or 0, which both the exact-1 rule for
// settings and the non-zero rule for owned-flags read back correctly.
void SaveData::Save(vm::Preferences& store) const {
    for (const SaveDataField& f : kFields) {
        const std::string key(f.key);
        std::visit(
            [&](auto member) {
                const auto& value = this->*member;
                using T = std::remove_cvref_t<decltype(value)>;
                if constexpr (std::is_same_v<T, int>)
                    store.SetInt(key, value);
                else if constexpr (std::is_same_v<T, float>)
                    store.SetFloat(key, value);
                else if constexpr (std::is_same_v<T, std::string>)
                    store.SetString(key, value);
                else
                    store.SetInt(key, value ? 1 : 0);
            },
            f.member);
    }
}

bool SaveData::operator==(const SaveData& other) const {
    for (const SaveDataField& f : kFields) {
        // std::visit needs one return type for all member types, so both branches yield bool.
        const bool same = std::visit(
            [&](auto member) {
                const auto& a = this->*member;
                const auto& b = other.*member;
                // By bits, a NaN equals its own copy, which == would deny, while 0.0 and -0.0
                // count as different.
                if constexpr (std::is_same_v<std::remove_cvref_t<decltype(a)>, float>)
                    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
                else
                    return a == b;
            },
            f.member);
        if (!same) return false;
    }
    return true;
}
