/*
 * Keeps typed values in a map from key to variant. The getters look a key up through Find and
 * accept only a value of the type asked for, without converting; the setters go through Set.
 */
#include "platform/MemoryPreferences.h"

namespace vm {

bool MemoryPreferences::HasKey(const std::string& key) const { return values_.count(key) != 0; }

// The pointer leads into the map: it holds until the key is deleted, and a later Set on that key
// changes what it shows.
const MemoryPreferences::Value* MemoryPreferences::Find(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

int MemoryPreferences::GetInt(const std::string& key, int defaultValue) const {
    const Value* v = Find(key);
    const int* i = v ? std::get_if<int>(v) : nullptr;
    return i ? *i : defaultValue;
}

float MemoryPreferences::GetFloat(const std::string& key, float defaultValue) const {
    const Value* v = Find(key);
    const float* f = v ? std::get_if<float>(v) : nullptr;
    return f ? *f : defaultValue;
}

std::string MemoryPreferences::GetString(const std::string& key, const std::string& defaultValue) const {
    const Value* v = Find(key);
    const std::string* s = v ? std::get_if<std::string>(v) : nullptr;
    return s ? *s : defaultValue;
}

// Replaces value and type together: after SetInt and then SetString on one key, GetInt gives its
// default.
void MemoryPreferences::Set(const std::string& key, Value value) { values_[key] = std::move(value); }
void MemoryPreferences::SetInt(const std::string& key, int value) { Set(key, value); }
void MemoryPreferences::SetFloat(const std::string& key, float value) { Set(key, value); }
void MemoryPreferences::SetString(const std::string& key, const std::string& value) { Set(key, value); }
void MemoryPreferences::DeleteKey(const std::string& key) { values_.erase(key); }
void MemoryPreferences::DeleteAll() { values_.clear(); }
bool MemoryPreferences::Flush() { return true; }

std::vector<std::string> MemoryPreferences::Keys() const {
    std::vector<std::string> keys;
    keys.reserve(values_.size());
    // The map's own order makes the list sorted, by byte value, so "B" comes before "a".
    for (const auto& [k, v] : values_) keys.push_back(k);
    return keys;
}

} // namespace vm
