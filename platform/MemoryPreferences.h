#pragma once
// A preferences store that lives only in memory: the default until the app installs the file
// store, the stand-in for tests, and the read view the file store keeps of its contents.
#include "platform/Preferences.h"

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace vm {

class MemoryPreferences : public Preferences {
public:
    // Each key holds exactly one of these. A getter of another type than the stored one sees
    // the default, the same as a missing key.
    using Value = std::variant<int, float, std::string>;

    bool HasKey(const std::string& key) const override;
    int GetInt(const std::string& key, int defaultValue = 0) const override;
    float GetFloat(const std::string& key, float defaultValue = 0.0f) const override;
    std::string GetString(const std::string& key, const std::string& defaultValue = "") const override;
    void SetInt(const std::string& key, int value) override;
    void SetFloat(const std::string& key, float value) override;
    void SetString(const std::string& key, const std::string& value) override;
    void DeleteKey(const std::string& key) override;
    void DeleteAll() override;
    // Nothing to write: always succeeds.
    bool Flush() override;

    // Sorted, for dumps and tools.
    std::vector<std::string> Keys() const;
    const Value* Find(const std::string& key) const;
    void Set(const std::string& key, Value value);
    size_t Size() const { return values_.size(); }

private:
    std::map<std::string, Value> values_;
};

} // namespace vm
