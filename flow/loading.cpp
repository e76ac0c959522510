#include "flow/loading.h"

#include "platform/Preferences.h"

void loading::ApplyQuickFixes() {
    vm::Preferences& p = vm::Prefs();
    if (p.GetInt("Settings Quick Fix", 0) == 0) {
        p.SetInt("Settings Quick Fix", 1);
        p.SetInt("Difficulty", 0);
        p.SetFloat("Boundaries Bounce", 2.0f);
        p.SetFloat("Projectiles Knockback", 100.0f);
    }
    if (p.GetInt("Settings Quick Fix 2", 0) == 0) {
        p.SetInt("Settings Quick Fix 2", 1);
        p.SetInt("Talking", 0);
    }
}

const char* loading::NextSceneName() { return vm::Prefs().GetInt("result_gdpr", 0) != 0 ? "Startup" : "GDPR"; }

void loading::Start() {
    ApplyQuickFixes();
    // Straight on at the end of this frame, without the fades of a normal scene change.
    vm::Engine::Get().LoadScene(NextSceneName());
}
