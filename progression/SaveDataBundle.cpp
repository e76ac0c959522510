/*
 * Moves the one current save record between memory, the preferences store and a byte form. Going
 * out, ToObject turns each entry of SaveData::Fields() into a named member and the NRBF writer
 * makes the bytes. Coming in, the reader and FromObject fill a separate record, and only a
 * complete one replaces saveData and is then saved and flushed. The same field table drives both
 * directions, so a field added to it is written and also demanded on reading.
 */
#include "progression/SaveDataBundle.h"

#include <bitset>
#include <type_traits>
#include <unordered_map>

#include "engine/core/Events.h"
#include "engine/core/Log.h"
#include "platform/Preferences.h"

namespace {

// Serves the type error in FromObject. Whatever is not an int, float or string is called Boolean,
// so a new field kind needs its own case here.
const char* NrbfTypeName(SaveFieldKind kind) {
    switch (kind) {
    case SaveFieldKind::Int: return "Int32";
    case SaveFieldKind::Float: return "Single";
    case SaveFieldKind::String: return "String";
    default: return "Boolean";
    }
}

// The map is built once and keeps views and pointers into the field table, so SaveData::Fields()
// must return the same storage on every call. FromObject relies on that too when it subtracts
// pointers.
const SaveDataField* FindField(std::string_view name) {
    static const auto byName = [] {
        std::unordered_map<std::string_view, const SaveDataField*> map;
        for (const SaveDataField& f : SaveData::Fields()) map.emplace(f.name, &f);
        return map;
    }();
    auto it = byName.find(name);
    return it == byName.end() ? nullptr : it->second;
}

// The failures of the byte form are development diagnostics only.
void DevWarn(const std::string& text) {
    if (vm::Log::IsDevelopmentBuild()) vm::Log::Write(vm::LogLevel::Warn, text);
}
void DevError(const std::string& text) {
    if (vm::Log::IsDevelopmentBuild()) vm::Log::Write(vm::LogLevel::Error, text);
}

// The flushed value tells listeners whether the store had been written out by then: false after a
// failed flush, and false on quitting, where the flush comes later.
void EmitSave(const char* why, bool flushed) {
    vm::Events::Emit("save", {{"keys", ::SaveData::kFieldCount}, {"reason", why}, {"flushed", flushed}});
}

void SaveAndFlushNow(const char* why) {
    SaveDataBundle::saveData.Save();
    // Told once for a run of failed saves: each one after the first has nothing new to say.
    static bool lastFailed = false;
    const bool ok = vm::Prefs().Flush();
    if (!ok && !lastFailed) vm::Log::Warn("The preferences could not be written; they stay pending for the next save.");
    // A success ends the run, so the next failure is told again: ok, fail, fail, ok, fail warns at
    // the second and the fifth save.
    lastFailed = !ok;
    EmitSave(why, ok);
}

} // namespace

// Assigns into the existing object, so saveData, a reference to SaveData::current, goes on naming
// the right record.
void SaveDataBundle::CreateRecord() { saveData = ::SaveData(); }

void SaveDataBundle::HandlePause(bool paused) {
    if (paused) SaveAndFlushNow("pause");
}

void SaveDataBundle::HandleQuit() {
    saveData.Save();
    EmitSave("quit", false); // the application flushes the store as it ends
}

void SaveDataBundle::SaveAndFlush(const char* reason) { SaveAndFlushNow(reason); }

void SaveDataBundle::Reinitialize() { saveData.LoadUnlocks(); }

vm::nrbf::ClassObject SaveDataBundle::ToObject(const ::SaveData& data) {
    vm::nrbf::ClassObject object;
    object.className = kClassName;
    object.libraryName = kLibraryName;
    object.members.reserve(::SaveData::kFieldCount);
    for (const SaveDataField& f : ::SaveData::Fields()) {
        vm::nrbf::Member m;
        m.name = std::string(f.name);
        // Each table entry holds a pointer to member in a variant; visiting it gives the lambda
        // the field's real type, so one body serves all the kinds.
        std::visit(
            [&](auto member) {
                const auto& value = data.*member;
                // An int goes in as std::int32_t, the alternative that FromObject asks for when it
                // reads the value back.
                if constexpr (std::is_same_v<std::remove_cvref_t<decltype(value)>, int>)
                    m.value = static_cast<std::int32_t>(value);
                else
                    m.value = value;
            },
            f.member);
        object.members.push_back(std::move(m));
    }
    return object;
}

// Either the whole object is accepted or nothing is: an unknown, repeated, wrongly typed or
// missing member fails it, with the reason in error. The caller's record is assigned only after
// the last check, so it is unchanged on false.
bool SaveDataBundle::FromObject(const vm::nrbf::ClassObject& object, ::SaveData& out, std::string& error) {
    if (object.className != kClassName) {
        error = "the object is a '" + object.className + "', not a 'SaveData'";
        return false;
    }
    ::SaveData data = ::SaveData::Defaults();
    // One bit per field in table order. It catches a repeated member at once and a missing one
    // after the loop, while the members themselves may come in any order.
    std::bitset<::SaveData::kFieldCount> seen;
    const SaveDataField* first = ::SaveData::Fields().data();
    for (const vm::nrbf::Member& m : object.members) {
        const SaveDataField* f = FindField(m.name);
        if (!f) {
            error = "unexpected member '" + m.name + "'";
            return false;
        }
        // The distance from the table's start is the bit's index: the third field gives 2.
        const auto index = static_cast<std::size_t>(f - first);
        if (seen[index]) {
            error = "member '" + m.name + "' appears twice";
            return false;
        }
        seen[index] = true;
        const bool ok = std::visit(
            [&](auto member) {
                auto& value = data.*member;
                using T = std::remove_reference_t<decltype(value)>;
                // Types must match exactly and nothing is converted: an Int32 sent for a float
                // field makes get_if return null, and the object is refused. Null is accepted for
                // string fields only.
                if constexpr (std::is_same_v<T, int>) {
                    const auto* v = std::get_if<std::int32_t>(&m.value);
                    if (v) value = *v;
                    return v != nullptr;
                } else if constexpr (std::is_same_v<T, std::string>) {
                    // A string member without a string reads as the empty text.
                    if (std::holds_alternative<vm::nrbf::Null>(m.value)) {
                        value.clear();
                        return true;
                    }
                    const auto* v = std::get_if<std::string>(&m.value);
                    if (v) value = *v;
                    return v != nullptr;
                } else {
                    const auto* v = std::get_if<T>(&m.value);
                    if (v) value = *v;
                    return v != nullptr;
                }
            },
            f->member);
        if (!ok) {
            error = "member '" + m.name + "' is not of type " + NrbfTypeName(f->kind);
            return false;
        }
    }
    if (!seen.all()) {
        // Names just the first missing field in table order, even when several are absent.
        for (std::size_t i = 0; i < seen.size(); ++i)
            if (!seen[i]) {
                error = "member '" + std::string(first[i].name) + "' is missing";
                break;
            }
        return false;
    }
    out = std::move(data);
    return true;
}

// Gives nullopt on failure. That is logged in every build, unlike the failures of reading, which
// only development builds report.
std::optional<std::vector<std::uint8_t>> SaveDataBundle::ToByteArray(const ::SaveData& data) {
    std::string error;
    auto bytes = vm::nrbf::Write(ToObject(data), &error);
    if (!bytes) vm::Log::Error("The save record could not be serialized: %s", error.c_str());
    return bytes;
}

// A null pointer ends here; an empty vector goes on to the span overload.
bool SaveDataBundle::FromByteArray(const std::vector<std::uint8_t>* array) {
    if (!array) {
        DevWarn("Serialization of zero sized array!");
        return false;
    }
    return FromByteArray(std::span<const std::uint8_t>(*array));
}

bool SaveDataBundle::FromByteArray(std::span<const std::uint8_t> array) {
    // Only a warning, with no return: the empty span still goes to the reader, and its failure is
    // what ends the method.
    if (array.empty()) DevWarn("Serialization of zero sized array!");
    vm::nrbf::ClassObject object;
    std::string error;
    ::SaveData loaded = ::SaveData::Defaults();
    // The order matters: FromObject runs only on an object that Read has filled. Both write to the
    // same error string, so the message below tells whichever failed.
    if (!vm::nrbf::Read(array, kClassName, object, error) || !FromObject(object, loaded, error)) {
        DevError("Error when reading stream: " + error);
        return false;
    }
    saveData = std::move(loaded);
    // The store takes the loaded record at once: otherwise the next catalogue rebuild would
    // read the old owned-flags back into it and the next save would make the loss permanent.
    SaveAndFlushNow("load");
    return true;
}

// The record in memory survives, so the next save writes its values back into the emptied store
// unless CreateRecord rebuilds the record first.
void SaveDataBundle::DeleteAllPreferences() {
    if (!vm::Log::IsDevelopmentBuild()) return;
    vm::Prefs().DeleteAll();
    vm::Log::Dev("Every preference was deleted.");
}
