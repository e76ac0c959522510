#include "platform/WebKitWebView.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/core/Log.h"
#include "platform/webkit/WebKitModule.h"

namespace vm {
namespace {

int g_waitMs = 0;

void HostWarn(const char* text) { Log::Warn("%s", text ? text : ""); }
WindowArea HostArea() { return GameWindowArea(); }
int HostWait() { return g_waitMs; }
const char* HostDataFolder() {
    static std::string folder;
    const WebViewStorage s = GetWebViewStorage();
    folder = s.keep ? s.folder : std::string();
    return folder.c_str();
}
const WebKitHost kHost{kWebKitHostVersion, &HostWarn, &HostArea, &HostWait, &HostDataFolder};

using CreateFn = WebView* (*)(const WebKitHost*);

// Only fixed places: beside the program, the build's own module folder, the install's lib.
std::vector<std::filesystem::path> ModulePlaces() {
    std::vector<std::filesystem::path> places;
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) places.push_back(exe.parent_path() / VELMORA_WEBKIT_MODULE);
#ifdef VELMORA_WEBKIT_BUILD_DIR
    places.push_back(std::filesystem::path(VELMORA_WEBKIT_BUILD_DIR) / VELMORA_WEBKIT_MODULE);
#endif
#ifdef VELMORA_INSTALL_LIBDIR
    places.push_back(std::filesystem::path(VELMORA_INSTALL_LIBDIR) / VELMORA_WEBKIT_MODULE);
#endif
    return places;
}

enum class ModuleState { NotTried, Loaded, Failed };
ModuleState g_state = ModuleState::NotTried;
CreateFn g_create = nullptr;

// Loaded once and kept: GTK cannot be unloaded, and views may outlive any one caller.
CreateFn Module() {
    if (g_state != ModuleState::NotTried) return g_create;
    g_state = ModuleState::Failed;
    std::string why = "not found";
    for (const std::filesystem::path& place : ModulePlaces()) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(place, ec)) continue;
        g_create = reinterpret_cast<CreateFn>(LoadWebKitModule(place, &why));
        if (g_create) break;
    }
    if (g_create) g_state = ModuleState::Loaded;
    else Log::Warn("Web view: the web view module could not be loaded (%s)", why.c_str());
    return g_create;
}

} // namespace

void* LoadWebKitModule(const std::filesystem::path& file, std::string* why) {
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (why) {
            const char* err = dlerror();
            *why = err ? err : "dlopen failed";
        }
        return nullptr;
    }
    void* entry = dlsym(handle, VELMORA_WEBKIT_ENTRY);
    if (!entry) {
        if (why) *why = file.string() + " has no " VELMORA_WEBKIT_ENTRY;
        dlclose(handle);
        return nullptr;
    }
    return entry;
}

std::unique_ptr<WebView> CreateWebViewFromModule(void* entry) {
    if (!entry) return nullptr;
    return std::unique_ptr<WebView>(reinterpret_cast<CreateFn>(entry)(&kHost));
}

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
