#pragma once
// The holder of the one current save record, and the record's byte form for the cloud save.
// The scene component's wake, pause and quit hooks forward to CreateRecord, HandlePause and
// HandleQuit; everything here works without a scene.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "platform/Nrbf.h"
#include "rules/SaveData.h"

// As a scene component it must wake before every reader of the record (first on the managers' object).
class SaveDataBundle : public vm::Component {
    VM_COMPONENT(SaveDataBundle)
    void Awake() override { CreateRecord(); }
    void OnApplicationPause(bool paused) override { HandlePause(paused); }
    void OnApplicationQuit() override { HandleQuit(); }

    // The library our byte form names for the class SaveData. The reader accepts any library,
    // so records written under another name still load.
    static constexpr const char* kLibraryName = "Velmora.Save, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";
    static constexpr const char* kClassName = "SaveData";

    // The current record: the one SaveData::current, named here as the bundle's own. Do not
    // keep a reference across a cloud load, which replaces it.
    static inline ::SaveData& saveData = ::SaveData::current;
    static ::SaveData& SaveData() { return saveData; }

    // Wake: the record is built from the preferences store.
    static void CreateRecord();
    // Sent to the background (paused true): save and flush. Coming back: nothing.
    static void HandlePause(bool paused);
    // Quitting: save; the store is flushed as the application ends.
    static void HandleQuit();

    // Writes the whole record and flushes the store now (checkpoints between rounds, so a killed
    // process loses at most the round in progress).
    static void SaveAndFlush(const char* reason);

    // Reads the owned-flags of the current record again (the catalogue calls it on every build).
    static void Reinitialize();

    // The record as one MS-NRBF object; nothing when it cannot be serialized.
    static std::optional<std::vector<std::uint8_t>> ToByteArray(const ::SaveData& data);
    // Makes the record read from the bytes the current record, and writes it to the
    // preferences store (flushed) so that store and record agree. A missing array (nullptr),
    // an empty one or bytes that are not a record leave record and store as they are.
    // True when the record was replaced.
    static bool FromByteArray(const std::vector<std::uint8_t>* array);
    static bool FromByteArray(std::span<const std::uint8_t> array);

    // The two halves of the byte form, for tools and tests.
    static vm::nrbf::ClassObject ToObject(const ::SaveData& data);
    static bool FromObject(const vm::nrbf::ClassObject& object, ::SaveData& out, std::string& error);

    // Development builds only: deletes every key of the preferences store. The record in
    // memory stays as it is.
    static void DeleteAllPreferences();
};
