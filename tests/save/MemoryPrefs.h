#pragma once
// A preferences store for tests: a map, a count of writes and a switch that makes flushes fail.
#include <map>
#include <string>
#include <variant>

#include "engine/core/Log.h"
#include "platform/Preferences.h"

class MemoryPrefs : public vm::Preferences {
public:
    using Value = std::variant<int, float, std::string>;
    std::map<std::string, Value> values;
    int writes = 0;
    int flushes = 0;
    bool failFlush = false;

    bool HasKey(const std::string& key) const override { return values.count(key) != 0; }
    int GetInt(const std::string& key, int fallback) const override { return Get<int>(key, fallback); }
    float GetFloat(const std::string& key, float fallback) const override { return Get<float>(key, fallback); }
    std::string GetString(const std::string& key, const std::string& fallback) const override {
        return Get<std::string>(key, fallback);
    }
    void SetInt(const std::string& key, int value) override { Put(key, value); }
    void SetFloat(const std::string& key, float value) override { Put(key, value); }
    void SetString(const std::string& key, const std::string& value) override { Put(key, value); }
    void DeleteKey(const std::string& key) override { values.erase(key); }
    void DeleteAll() override { values.clear(); }
    bool Flush() override {
        ++flushes;
        // As the real stores: a failure is told by the store, with its reason.
        if (failFlush) vm::Log::Warn("MemoryPrefs: the test makes this flush fail; the changes stay pending");
        return !failFlush;
    }

private:
    // A key of another kind reads as missing, as in the real stores.
    template <typename T>
    T Get(const std::string& key, const T& fallback) const {
        auto it = values.find(key);
        if (it == values.end()) return fallback;
        // get_if gives null for another alternative: a key stored as int 5 makes GetFloat return
        // its fallback, not 5.0.
        const T* v = std::get_if<T>(&it->second);
        return v ? *v : fallback;
    }
    void Put(const std::string& key, Value value) {
        ++writes;
        // Replaces the kind along with the value, so a key set as int and then as float holds a
        // float.
        values[key] = std::move(value);
    }
};
