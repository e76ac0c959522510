#pragma once
// The desktop's web view: WebKitGTK in a borderless window over the game window, built as a
// module (libvelmora_webkit.so) loaded when the first page opens, so runs that show no page map
// none of GTK, WebKit or ICU. The module is looked for beside the program, in the build's module
// folder and in the install's lib folder only. GTK and WebKit start with the first page (they cost some 250 MB while a page shows); GTK's events are pumped
// a bounded number per frame, only while a view exists. WebKit's process sandbox stays on.
// Pages post messages with `window.velmora.post(text)`. Closing the window or Escape closes it.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/WebView.h"

namespace vm {

// False when this build has no WebKit or its module cannot be loaded (this loads it).
bool WebKitAvailable();
// The factory for SetWebViewFactory; none without WebKit. It loads the module on its first call
// and makes no view (one log line) when the module is missing or unloadable.
WebViewFactory WebKitWebViewFactory();
// The module's entry point in `file`, or null with the reason in `why`.
void* LoadWebKitModule(const std::filesystem::path& file, std::string* why);
// A view from an entry point LoadWebKitModule returned; null from a null entry.
std::unique_ptr<WebView> CreateWebViewFromModule(void* entry);
// Headless runs on a simulated clock give a page this long of real time per frame to load.
void SetWebViewWaitPerFrameMs(int ms);

} // namespace vm
