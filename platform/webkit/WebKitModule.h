#pragma once
// What the program and the WebKit module (libvelmora_webkit.so) share. The module is loaded with
// the first page, so the program itself maps no GTK, WebKit or ICU; it reaches back into the
// program only through the host table (the module keeps no copy of our log or window state).
#include "platform/WebView.h"

namespace vm {

struct WebKitHost {
    int version;
    void (*warn)(const char* text);
    WindowArea (*windowArea)();
    // Real milliseconds lent to a loading page each Pump (simulated clocks run faster).
    int (*waitPerFrameMs)();
    // Where pages keep their data: a folder path, or empty to keep none (ephemeral). The
    // returned text stays valid until the next call.
    const char* (*dataFolder)();
};

constexpr int kWebKitHostVersion = 2;

} // namespace vm

// A new web view, or null; `host` must outlive every view. The name is looked up with dlsym.
extern "C" vm::WebView* velmora_webkit_create(const vm::WebKitHost* host);
#define VELMORA_WEBKIT_ENTRY "velmora_webkit_create"
#define VELMORA_WEBKIT_MODULE "libvelmora_webkit.so"
