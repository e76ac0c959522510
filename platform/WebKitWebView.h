#pragma once
// The desktop's web view: WebKitGTK in a borderless window over the game window. GTK and WebKit
// start with the first page (they cost some 250 MB while a page shows); GTK's events are pumped
// a bounded number per frame, only while a view exists. WebKit's process sandbox stays on.
// Pages post messages with `window.velmora.post(text)`. Closing the window or Escape closes it.
#include <memory>
#include <string>

#include "platform/WebView.h"

namespace vm {

// False when this build has no WebKit.
bool WebKitAvailable();
// The factory for SetWebViewFactory; none without WebKit.
WebViewFactory WebKitWebViewFactory();
// Headless runs on a simulated clock give a page this long of real time per frame to load.
void SetWebViewWaitPerFrameMs(int ms);

} // namespace vm
