#pragma once
// The key-value preferences store: ints, floats and strings under string keys.
// Writes stay in memory until Flush(); a flush is all-or-nothing.
#include <memory>
#include <string>

namespace vm {

class Preferences {
public:
    virtual ~Preferences() = default;
    virtual bool HasKey(const std::string& key) const = 0;
    virtual int GetInt(const std::string& key, int defaultValue = 0) const = 0;
    virtual float GetFloat(const std::string& key, float defaultValue = 0.0f) const = 0;
    virtual std::string GetString(const std::string& key, const std::string& defaultValue = "") const = 0;
    virtual void SetInt(const std::string& key, int value) = 0;
    virtual void SetFloat(const std::string& key, float value) = 0;
    virtual void SetString(const std::string& key, const std::string& value) = 0;
    virtual void DeleteKey(const std::string& key) = 0;
    virtual void DeleteAll() = 0;
    // Writes every pending change in one transaction. False when the store could not be written
    // (the changes stay pending for the next flush); the store itself logs why, once for a run
    // of the same failure, so callers add no line of their own.
    virtual bool Flush() = 0;
};

// The process-wide store the game uses; app/ installs one at start, tests may install their own.
Preferences& Prefs();
void SetPrefs(std::shared_ptr<Preferences> prefs);

} // namespace vm
