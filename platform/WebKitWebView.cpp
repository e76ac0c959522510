/*
 * Loads the WebKit module on first need and makes web views through its entry point, handing the
 * module a table of functions that lead back to the program's log, window area, wait setting and
 * storage folder. The result of the load is remembered for the whole run, failure included. Builds
 * without VELMORA_HAVE_WEBKIT report no web view and give an empty factory.
 */
#include "platform/WebKitWebView.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/core/Log.h"
#include "platform/Modules.h"
#include "platform/webkit/WebKitModule.h"

namespace vm {
namespace {

int g_waitMs = 0;

void HostWarn(const char* text) { Log::Warn("%s", text ? text : ""); }
WindowArea HostArea() { return GameWindowArea(); }
int HostWait() { return g_waitMs; }
// The static string keeps the returned text alive after the return; the next call replaces it.
// With `keep` false it is empty, which the module takes as ephemeral.
const char* HostDataFolder() {
    static std::string folder;
    const WebViewStorage s = GetWebViewStorage();
    folder = s.keep ? s.folder : std::string();
    return folder.c_str();
}
const WebKitHost kHost{kWebKitHostVersion, &HostWarn, &HostArea, &HostWait, &HostDataFolder};

using CreateFn = WebView* (*)(const WebKitHost*);

enum class ModuleState { NotTried, Loaded, Failed };
ModuleState g_state = ModuleState::NotTried;
CreateFn g_create = nullptr;

// Loaded once and kept: GTK cannot be unloaded, and views may outlive any one caller.
CreateFn Module() {
    if (g_state != ModuleState::NotTried) return g_create;
    // Set before the attempt, so a failed load is not tried again: later calls return the null
    // g_create at once.
    g_state = ModuleState::Failed;
    std::string why;
#ifdef VELMORA_WEBKIT_BUILD_DIR
    const std::vector<std::filesystem::path> places = ModulePlaces(VELMORA_WEBKIT_MODULE, VELMORA_WEBKIT_BUILD_DIR, VELMORA_INSTALL_LIBDIR);
#else
    const std::vector<std::filesystem::path> places = ModulePlaces(VELMORA_WEBKIT_MODULE, "", "");
#endif
    g_create = reinterpret_cast<CreateFn>(FirstModuleEntry(places, VELMORA_WEBKIT_ENTRY, &why));
    if (g_create) g_state = ModuleState::Loaded;
    else Log::Warn("Web view: the web view module could not be loaded (%s)", why.c_str());
    return g_create;
}

} // namespace

void* LoadWebKitModule(const std::filesystem::path& file, std::string* why) {
    return LoadModuleEntry(file, VELMORA_WEBKIT_ENTRY, why);
}

std::unique_ptr<WebView> CreateWebViewFromModule(void* entry) {
    if (!entry) return nullptr;
    return std::unique_ptr<WebView>(reinterpret_cast<CreateFn>(entry)(&kHost));
}

// Clamped to 0..100: -5 becomes 0 and 250 becomes 100.
void SetWebViewWaitPerFrameMs(int ms) { g_waitMs = ms < 0 ? 0 : ms > 100 ? 100 : ms; }

bool WebKitAvailable() {
#ifdef VELMORA_HAVE_WEBKIT
    return Module() != nullptr;
#else
    return false;
#endif
}

WebViewFactory WebKitWebViewFactory() {
#ifdef VELMORA_HAVE_WEBKIT
    // Nothing is loaded until the first page asks for a view.
    return []() -> std::unique_ptr<WebView> { return CreateWebViewFromModule(reinterpret_cast<void*>(Module())); };
#else
    return {};
#endif
}

} // namespace vm
