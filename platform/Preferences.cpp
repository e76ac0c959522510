#include "platform/Preferences.h"

#include "platform/MemoryPreferences.h"

namespace vm {
namespace {
std::shared_ptr<Preferences>& Installed() {
    // Until the app installs the file store, settings work but are not kept.
    static std::shared_ptr<Preferences> prefs = std::make_shared<MemoryPreferences>();
    return prefs;
}
} // namespace

Preferences& Prefs() { return *Installed(); }

void SetPrefs(std::shared_ptr<Preferences> prefs) {
    Installed() = prefs ? std::move(prefs) : std::make_shared<MemoryPreferences>();
}

} // namespace vm
