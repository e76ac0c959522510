/*
 * Keeps the one web view factory, storage choice and game window area that the program sets and
 * reads back.
 */
#include "platform/WebView.h"

namespace vm {
namespace {
WebViewFactory& Factory() {
    static WebViewFactory f;
    return f;
}
WindowArea& Area() {
    static WindowArea a;
    return a;
}
WebViewStorage& Storage() {
    static WebViewStorage s;
    return s;
}
} // namespace

WebViewStorage GetWebViewStorage() { return Storage(); }
void SetWebViewStorage(const WebViewStorage& storage) { Storage() = storage; }
// The factory is tested first, since calling an empty std::function throws.
std::unique_ptr<WebView> CreateWebView() { return Factory() ? Factory()() : nullptr; }
void SetWebViewFactory(WebViewFactory factory) { Factory() = std::move(factory); }
WindowArea GameWindowArea() { return Area(); }
void SetGameWindowArea(const WindowArea& area) { Area() = area; }

} // namespace vm
