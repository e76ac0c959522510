// libFuzzer target: the save record's byte form on arbitrary bytes. Nothing may crash, and a
// stream the reader takes must give a record that writes and reads back unchanged.
// Built and run by scripts/fuzz-save.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/core/Log.h"
#include "platform/Nrbf.h"
#include "progression/SaveDataBundle.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vm::Log::SetSink([](vm::LogLevel, const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);

    // The reader alone, for another class too: a result is a whole object.
    vm::nrbf::ClassObject object;
    std::string error;
    if (vm::nrbf::Read(bytes, "Other", object, error) && object.className != "Other") __builtin_trap();

    static const SaveData before = SaveData::Defaults();
    SaveDataBundle::saveData = before;
    if (!SaveDataBundle::FromByteArray(bytes)) {
        if (!(SaveDataBundle::saveData == before)) __builtin_trap(); // a failed load keeps the record
        return 0;
    }
    const SaveData loaded = SaveDataBundle::saveData;
    const auto again = SaveDataBundle::ToByteArray(loaded);
    if (!again || !SaveDataBundle::FromByteArray(*again) || !(SaveDataBundle::saveData == loaded)) __builtin_trap();
    return 0;
}
